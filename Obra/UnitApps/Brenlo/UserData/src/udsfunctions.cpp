// Waypoints, positions, places and categories as the screens store, find,
// list and delete them; see udsfunctions.h.
#include "userdata/udsfunctions.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "ovnudsapi.h"
#include "udsshared.h"

namespace {

// A double as a signed 32-bit whole number, saturated (NaN gives 0).
int32_t WholeOf(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  if (value <= static_cast<double>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

using uds_detail::HasAny;
using uds_detail::SetOrThrow;
using uds_detail::TextVariant;

void SetPosition(LatLonRecord& position, UdsMapPosition at) {
  SetOrThrow(position.GetField1().Set(UdsDegreesOf(at.lat)));
  SetOrThrow(position.GetField2().Set(UdsDegreesOf(at.lon)));
}

void SetWaypointFields(WaypointRecord& waypoint, const WaypointDetails& details) {
  SetOrThrow(waypoint.GetField5().Set(details.comment.c_str()));
  if (details.hasTime) SetOrThrow(waypoint.GetField12().Set(details.time));
  // The store converts the double to the field's own type.
  SetOrThrow(waypoint.GetField3().SetFromDouble(details.alert ? kWaypointAlertOn : 0));
}

// Another record than the waypoint itself holds the position.
bool PositionShared(LatLonRecord& position, int32_t waypointOid) {
  WaypointRecordSet waypoints = position.GetWaypoints();
  while (waypoints.Next())
    if (waypoints.GetCurrent().GetOID() != waypointOid) return true;
  return HasAny(position.GetPOIs()) || HasAny(position.GetAddresses()) ||
         HasAny(position.GetMedia());
}

bool RoutePointUses(const UdsContextPtr& context, int32_t positionOid) {
  RoutePointRecordSet points;
  OpenRoutePointSet(context, points);
  while (points.Next()) {
    UdsIntField field = points.GetCurrent().GetField1();
    if (!field.IsNull() && field.Get() == positionOid) return true;
  }
  return false;
}

bool AskSink(UdsCollectionSink* sink, ovnCUDSRecord* record, int32_t code, int32_t table,
             const UdsRecord& typed) {
  if (sink == nullptr) return false;
  ovnCUDSObjectPtr<ovnCUDSContext> context;
  record->GetContext(context.Receive());
  const UdsContextPtr holder(context.get());
  return code == ovnNotifyBeforeDelete ? sink->RefuseDelete(holder, typed, table)
                                       : sink->RefuseWrite(holder, typed, table);
}

// The guard shared by waypoints and points of interest.
template <class R>
int32_t CheckCollection(UdsCollectionSink* sink, ovnCUDSEventArgs* args) {
  if (args == nullptr || args->GetRecord() == nullptr) return UDS_E_INVALIDARG;
  ovnCUDSRecord* record = args->GetRecord();
  if (record->GetObjectType() != R::kTableId) return 0;
  const int32_t code = args->GetCode();
  if (code != ovnNotifyBeforeDelete && code != ovnNotifyBeforeWrite) return 0;
  const R typed(record);
  // Tracks first: a record in both collections is asked about tracks only.
  for (const int32_t table : {1017, 1015}) {
    const int32_t status = UDSIsObjectInCollection(record, table, true);
    if (status < 0) return status;
    if (status == 0) return AskSink(sink, record, code, table, typed) ? UDS_S_CANCEL : 0;
  }
  return 0;
}

}  // namespace

double UdsDegreesOf(int32_t value) { return static_cast<double>(value) * 1e-5; }

int32_t WaypointRecord::CheckCollectionUse(UdsCollectionSink* sink, ovnCUDSEventArgs* args) {
  return CheckCollection<WaypointRecord>(sink, args);
}

int32_t POIRecord::CheckCollectionUse(UdsCollectionSink* sink, ovnCUDSEventArgs* args) {
  return CheckCollection<POIRecord>(sink, args);
}

ItemRecord TrackPointRecord::GetItem() const { return ItemRecord(); }

// --- waypoints and positions ---

WaypointRecordSet FindWaypointsByName(const UdsContextPtr& context, ovnSeekType seek,
                                      const ovnCStdVariant& name) {
  UdsQuery query = UdsIndexQuery(seek, u"IX_WayPointName", {name});
  WaypointRecordSet set;
  OpenWaypointSet(context, set, &query);
  return set;
}

LatLonRecordSet FindPositionsByLatLon(const UdsContextPtr& context, ovnSeekType seek,
                                      const ovnCStdVariant& first, const ovnCStdVariant& second) {
  UdsQuery query = UdsIndexQuery(seek, u"IX_LatLon", {first, second});
  LatLonRecordSet set;
  OpenLatLonSet(context, set, &query);
  return set;
}

WaypointRecord FindWaypointByName(const UdsContextPtr& context, const char16_t* name) {
  WaypointRecordSet set = FindWaypointsByName(context, ovnSeekEqual, TextVariant(name));
  return set.Next() ? set.GetCurrent() : WaypointRecord();
}

bool StorePositionDetails(const UdsContextPtr* context, double elevation, LatLonRecord& position) {
  if (context == nullptr) return false;
  Table1002Record details;
  UdsThrowIfFailed(CreateTable1002Record(*context, details));
  UdsThrowIfFailed(details.GetRef100201().Bind(position));
  SetOrThrow(details.GetField9().Set(WholeOf(elevation)));
  details.WriteOrThrow();
  return true;
}

void StoreNewWaypoint(const WaypointDetails& details, const UdsContextPtr& context,
                      const char16_t* name, UdsMapPosition position, const char16_t* symbol,
                      WaypointRecord& out) {
  WaypointRecord waypoint;
  UdsThrowIfFailed(CreateWaypointRecord(context, waypoint));
  SetOrThrow(waypoint.GetName().Set(name));
  SetWaypointFields(waypoint, details);

  LatLonRecord where;
  UdsThrowIfFailed(CreateLatLonRecord(context, where));
  SetPosition(where, position);
  where.WriteOrThrow();
  StorePositionDetails(&context, details.elevation, where);
  waypoint.GetRef100502().BindOrThrow(where);

  CategoryRecord category;
  IconRecord icon;
  UdsThrowIfFailed(CreateCategoryRecord(context, category));
  UdsThrowIfFailed(CreateIconRecord(context, icon));
  icon.WriteOrThrow();
  category.GetRef100803().BindOrThrow(icon);
  category.WriteOrThrow();
  waypoint.GetRef100503().BindOrThrow(category);

  SetOrThrow(waypoint.GetField8().Set(u"WP"));
  SetOrThrow(waypoint.GetField9().Set(symbol));
  waypoint.WriteOrThrow();
  out = waypoint;
}

void UpdateWaypoint(const WaypointDetails& details, const char16_t* name, UdsMapPosition position,
                    const char16_t* symbol, WaypointRecord& waypoint) {
  if (waypoint.IsNull()) throw std::runtime_error("Internal error: UDS object not found");
  if (name != nullptr) SetOrThrow(waypoint.GetName().Set(name));
  LatLonRecord where = waypoint.GetRef100502().GetTarget();
  if (!where.IsNull()) {
    SetPosition(where, position);
    // The new latitude and longitude are lost unless the position itself
    // is written.
    where.WriteOrThrow();
  }
  SetOrThrow(waypoint.GetField9().Set(symbol));
  SetWaypointFields(waypoint, details);
  waypoint.WriteOrThrow();
  if (where.IsNull()) return;
  Table1002Record stored = where.GetRef100201().GetTarget();
  if (stored.IsNull()) {
    const UdsContextPtr context = waypoint.GetContext();
    StorePositionDetails(&context, details.elevation, where);
    return;
  }
  SetOrThrow(stored.GetField9().Set(WholeOf(details.elevation)));
  stored.WriteOrThrow();
}

void ReadWaypointDetails(const WaypointRecord& waypoint, WaypointDetails& out) {
  out = WaypointDetails();
  out.oid = waypoint.GetOID();
  UdsFileTimeField time = waypoint.GetField12();
  out.hasTime = !time.IsNull();
  if (out.hasTime) out.time = time.Get();
  UdsIntField alert = waypoint.GetField3();
  out.alert = !alert.IsNull() && alert.Get() != 0;
  UdsStringField comment = waypoint.GetField5();
  out.hasComment = !comment.IsNull();
  if (out.hasComment) {
    const ovnstring_t& text = comment.Get();
    out.comment = text.c_str() != nullptr ? text.c_str() : u"";
  }
  LatLonRecord where = waypoint.GetRef100502().GetTarget();
  if (where.IsNull()) return;
  UdsInt64Field lat = where.GetField1();
  UdsInt64Field lon = where.GetField2();
  if (!lat.IsNull()) out.latitude = lat.Get();
  if (!lon.IsNull()) out.longitude = lon.Get();
  Table1002Record stored = where.GetRef100201().GetTarget();
  if (stored.IsNull()) return;
  UdsIntField elevation = stored.GetField9();
  if (!elevation.IsNull()) out.elevation = elevation.Get();
}

std::vector<std::pair<std::u16string, WaypointRecord>> ListWaypoints(const UdsContextPtr& context) {
  std::vector<std::pair<std::u16string, WaypointRecord>> out;
  WaypointRecordSet set;
  OpenWaypointSet(context, set);
  while (set.Next()) {
    WaypointRecord waypoint = set.GetCurrent();
    if (HasAny(waypoint.GetGeocaches())) continue;
    UdsStringField name = waypoint.GetName();
    std::u16string text;
    if (!name.IsNull() && name.Get().c_str() != nullptr) text = name.Get().c_str();
    out.emplace_back(std::move(text), waypoint);
  }
  return out;
}

void DeleteWaypoint(WaypointRecord& waypoint, bool spareRoutePositions) {
  if (waypoint.IsNull()) return;
  LatLonRecord where = waypoint.GetRef100502().GetTarget();
  CategoryRecord category = waypoint.GetRef100503().GetTarget();
  bool deleted = false;
  if (!where.IsNull()) {
    // A position another record holds stays; deleting it would take that
    // record's link (and, for waypoints, the waypoints themselves).
    bool spared = PositionShared(where, waypoint.GetOID());
    if (!spared && spareRoutePositions)
      spared = RoutePointUses(waypoint.GetContext(), where.GetOID());
    if (!spared) {
      Table1002Record details = where.GetRef100201().GetTarget();
      if (!details.IsNull()) details.DeleteOrThrow();
      where.DeleteOrThrow();
      deleted = true;
    }
  }
  if (!category.IsNull()) {
    IconRecord icon = category.GetRef100803().GetTarget();
    if (!icon.IsNull())
      icon.DeleteOrThrow();
    else
      category.DeleteOrThrow();
    deleted = true;
  }
  // Otherwise the waypoint went with its position or its category.
  if (!deleted) waypoint.DeleteOrThrow();
}

// --- places, addresses, contacts, categories, icons ---

POIRecordSet& OpenPOISetByName(const UdsContextPtr& context, POIRecordSet& set, ovnSeekType seek,
                               const ovnCStdVariant& k1, const ovnCStdVariant& k2,
                               const ovnCStdVariant& k3) {
  UdsQuery query = UdsIndexQuery(seek, u"IX_POIName", {k1, k2, k3});
  return OpenPOISet(context, set, &query);
}

AddressRecordSet& OpenAddressSetByKey(const UdsContextPtr& context, AddressRecordSet& set,
                                      ovnSeekType seek, const ovnCStdVariant& k1,
                                      const ovnCStdVariant& k2, const ovnCStdVariant& k3,
                                      const ovnCStdVariant& k4, const ovnCStdVariant& k5) {
  UdsQuery query = UdsIndexQuery(seek, u"UQ_Address", {k1, k2, k3, k4, k5});
  return OpenAddressSet(context, set, &query);
}

AddressRecordSet& OpenAddressSetByUid(const UdsContextPtr& context, AddressRecordSet& set,
                                      ovnSeekType seek, const ovnCStdVariant& key) {
  UdsQuery query = UdsIndexQuery(seek, u"UQ_Address_UID", {key});
  return OpenAddressSet(context, set, &query);
}

ContactRecordSet& OpenContactSetByUid(const UdsContextPtr& context, ContactRecordSet& set,
                                      ovnSeekType seek, const ovnCStdVariant& key) {
  UdsQuery query = UdsIndexQuery(seek, u"UQ_Contact_UID", {key});
  return OpenContactSet(context, set, &query);
}

IconRecordSet& OpenIconSetByKey(const UdsContextPtr& context, IconRecordSet& set, ovnSeekType seek,
                                const ovnCStdVariant& key) {
  UdsQuery query = UdsIndexQuery(seek, u"UQ_Icons", {key});
  return OpenIconSet(context, set, &query);
}

POIRecord FindOrCreatePOI(const UdsContextPtr& context, const char16_t* name,
                          UdsMapPosition position, const char16_t* const addressTexts[4]) {
  const ovnstring_t wanted(name);
  POIRecordSet all;
  OpenPOISet(context, all);
  while (all.Next()) {
    POIRecord poi = all.GetCurrent();
    UdsStringField stored = poi.GetName();
    if (!stored.IsNull() && stored.Get() == wanted) return poi;
  }
  POIRecord poi;
  UdsThrowIfFailed(CreatePOIRecord(context, poi));
  LatLonRecord where;
  UdsThrowIfFailed(CreateLatLonRecord(context, where));
  SetPosition(where, position);
  where.WriteOrThrow();
  poi.GetRef100602().BindOrThrow(where);
  SetOrThrow(poi.GetName().Set(name));
  SetOrThrow(poi.GetField7().Set(name));
  AddressRecord address;
  UdsThrowIfFailed(CreateAddressRecord(context, address));
  const uint16_t ordinals[4] = {6, 7, 12, 3};
  for (int i = 0; i < 4; ++i)
    if (addressTexts != nullptr && addressTexts[i] != nullptr)
      SetOrThrow(UdsStringField(address.GetRecord(), ordinals[i]).Set(addressTexts[i]));
  poi.GetRef100603().BindOrThrow(address);
  poi.WriteOrThrow();
  return poi;
}

CategoryRecord FindCategoryByName(const UdsContextPtr& context, const char16_t* name) {
  const ovnstring_t wanted(name);
  CategoryRecordSet all;
  OpenCategorySet(context, all);
  while (all.Next()) {
    CategoryRecord category = all.GetCurrent();
    UdsStringField stored = category.GetName();
    if (!stored.IsNull() && stored.Get() == wanted) return category;
  }
  return CategoryRecord();
}

void FlushUserStore(UdsContextSource& source) {
  UdsContextPtr* holder = source.GetUDSContext();
  if (holder == nullptr) return;
  const int32_t status = holder->Flush();
  source.ReleaseUDSContext(holder);
  UdsThrowIfFailed(status);
}
