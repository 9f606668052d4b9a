// The route in the user store: lookups, reading, saving and deleting; see
// route.h.
#include <cmath>
#include <limits>
#include <map>

#include "items/itemstore.h"
#include "storecontext.h"
#include "ce/utf.h"
#include "items/itemstore.h"
#include "navcommon/navtexts.h"
#include "navcommon/position.h"
#include "ovnudsapi.h"
#include "routes/route.h"
#include "routes/routetexts.h"
#include "userdata/udsgeocache.h"
#include "userdata/udsroute.h"

namespace {

// Finds, reads, saves and deletes routes in the user store. A load copies the header from the
// route record, then walks its point lists and turns each stored record into a waypoint, place,
// geocache or plain position. A save checks the route, translates its points into a RouteEditor,
// hands that to SaveRoute and copies the resulting object ids back. The pointsLoaded flag links
// the two: a route loaded by its header alone is saved by its header alone. Methods that are not
// given a context take a RouteStoreContext for the length of the call.
std::u16string TextOf(UdsStringField field) {
  if (field.IsNull()) return {};
  const ovnstring_t& text = field.Get();
  return text.c_str() != nullptr ? std::u16string(text.c_str()) : std::u16string();
}

// The store's record of that table and object id, or an empty one.
template <class R>
R RecordById(const UdsContextPtr& context, int32_t oid) {
  ovnCUDSRecordPtr record;
  // Object id 0 stands for no known object, so the store is not asked.
  if (oid == 0 || context.GetContext() == nullptr) return R();
  const int32_t status =
      context.GetContext()->GetObjectListEntry(oid, R::kTableId, record.Receive());
  // A failed read and an absent record both come back as an empty record, so callers need only
  // test IsNull.
  return status < 0 || !record ? R() : R(record.get());
}

// A coordinate left NULL (the PC side may store a position so) reads as 0.
double DegreesOr0(UdsInt64Field field) { return field.IsNull() ? 0.0 : field.Get(); }

// A value taken as 1e-5-degree units, truncated; one past the int32 range
// (a damaged or foreign record) ends at the range's end instead of an
// undefined conversion.
int32_t StoredUnits(double v) {
  // This has to come before the range tests: NaN would fail both of them and reach the cast.
  // Infinities become 0 as well and do not end at the range's ends.
  if (!std::isfinite(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// A position stored in degrees; one stored as 1e-5-degree units (out of
// the degree ranges) is taken as it stands.
void ReadPoiPosition(LatLonRecord where, CRoutePoint* point) {
  if (where.IsNull()) return;
  const double lat = DegreesOr0(where.GetField1()), lon = DegreesOr0(where.GetField2());
  // Both values must lie within the degree ranges, or both are taken as units: 4512345 and 712345
  // stay as they are. NaN fails the comparison too and ends as 0 in StoredUnits.
  if (std::fabs(lat) < 90.0 && std::fabs(lon) < 180.0) {
    point->latitude = RoundToMapUnit(lat);
    point->longitude = RoundToMapUnit(lon);
  } else {
    point->latitude = StoredUnits(lat);
    point->longitude = StoredUnits(lon);
  }
}

bool HasValue(UdsField&& field) { return !field.IsNull(); }

// The route's points from one route-point record; false without a position.
bool ReadPointRecord(RoutePointRecord record, CRoutePoint* point) {
  LatLonRecord where = record.GetRef102004().GetTarget();
  // ReadPoints drops a record that gets false here.
  if (where.IsNull()) return false;
  point->latitude = RoundToMapUnit(DegreesOr0(where.GetField1()));
  point->longitude = RoundToMapUnit(DegreesOr0(where.GetField2()));
  // The point starts as a plain position, and a case below changes the kind only once its item has
  // been read. A link that cannot be followed thus still leaves a usable point.
  point->kind = kRoutePointPosition;
  UdsItemLink link = record.GetRef102006();
  ItemRecord item = link.GetTarget();
  if (item.IsNull()) return true;
  // The item's object is gone: the point stays a position, and its record
  // no longer points at it.
  auto repair = [&] {
    // Loading a route can therefore write to the store, and an exception from either call ends the
    // load.
    record.GetRef102006().UnbindOrThrow();
    record.WriteOrThrow();
  };
  switch (item.GetType()) {
    case WaypointRecord::kTableId: {
      WaypointRecord wp;
      if (item.IsTargetMissing() || record.GetRef102006().GetWaypoint(wp) < 0 || wp.IsNull()) {
        repair();
        break;
      }
      point->itemOid = wp.GetOID();
      if (!wp.GetName().IsNull()) point->name = TextOf(wp.GetName());
      point->kind = kRoutePointWaypoint;
      point->alarm = HasValue(wp.GetField3()) ? 1 : 0;
      break;
    }
    case POIRecord::kTableId: {
      POIRecord poi;
      // Unlike the waypoint and geocache cases, a place that cannot be read keeps its link; the
      // point is just read as a position.
      if (record.GetRef102006().GetPOI(poi) < 0 || poi.IsNull()) break;
      point->itemOid = poi.GetOID();
      point->name = TextOf(poi.GetName());
      point->kind = kRoutePointLocation;
      // The place's own position replaces the one read above, which stays only if the place has
      // none.
      ReadPoiPosition(poi.GetRef100602().GetTarget(), point);
      break;
    }
    case GeocacheRecord::kTableId: {
      GeocacheRecord gc;
      if (item.IsTargetMissing() || record.GetRef102006().GetGeocache(gc) < 0 || gc.IsNull()) {
        repair();
        break;
      }
      point->itemOid = gc.GetOID();
      // Identifier and name are set together or not at all, depending on the first field alone.
      if (!gc.GetField1().IsNull()) {
        point->identifier = TextOf(gc.GetField1());
        point->name = TextOf(gc.GetField2());
      }
      point->kind = kRoutePointGeocache;
      WaypointRecord own = gc.GetRef101402().GetTarget();
      point->alarm = !own.IsNull() && HasValue(own.GetField3()) ? 1 : 0;
      break;
    }
    default: break;  // an address, or anything else: a position
  }
  return true;
}

std::u16string Formatted(uint16_t id, const std::u16string& name) {
  // The texts have to be registered before NavText can be asked for one of them.
  RegisterRouteTexts();
  std::u16string text = NavText(id);
  // The name is put in by search and replace, not by printf formatting, so a percent sign in it
  // stays plain text. With the name Loop, "Route %s cannot be Saved." becomes "Route Loop cannot
  // be Saved."
  const size_t at = text.find(u"%s");
  if (at != std::u16string::npos) text.replace(at, 2, name);
  if (text.size() > 127) text.resize(127);  // the message buffer's 128 characters
  return text;
}

[[noreturn]] void Refuse(uint16_t id, const std::u16string& name) {
  throw CBrenloException(ce::to_utf8(Formatted(id, name)));
}

}  // namespace

// A null text is looked up as the empty name. A null `out` makes this a mere test for existence,
// which is how Save uses it.
bool CRoute::FindByName(const UdsContextPtr& context, RouteRecord* out, const char16_t* text) {
  RouteRecord found = FindRouteByName(context, text != nullptr ? text : u"");
  if (found.IsNull()) return false;
  if (out) *out = found;
  return true;
}

bool CRoute::FindByObjectId(const UdsContextPtr& context, RouteRecord* out, int32_t oid) {
  RouteListFilter filter(RouteListFilter::ById, oid, u"");
  UdsQuery query;
  query.SetParameters(filter);
  RouteRecordSet set;
  OpenRouteSet(context, set, &query);
  // The filter selects by object id, so the first record is taken as the answer.
  if (!set.Next()) return false;
  if (out) *out = set.GetCurrent();
  return true;
}

bool CRoute::FindWaypointByName(const UdsContextPtr& context, const char16_t* text,
                                WaypointRecord* out) {
  // The leading :: is needed, because the member of the same name would otherwise hide the free
  // function.
  WaypointRecord found = ::FindWaypointByName(context, text != nullptr ? text : u"");
  if (found.IsNull()) return false;
  if (out) *out = found;
  return true;
}

bool CRoute::FindGeocacheByCacheID(const UdsContextPtr& context, const char16_t* identifier,
                                   GeocacheRecord* out) {
  GeocacheRecord found = FindGeocacheByCacheId(context, identifier != nullptr ? identifier : u"");
  if (found.IsNull()) return false;
  if (out) *out = found;
  return true;
}

POIRecord CRoute::FindPOIByName(const UdsContextPtr& context, const char16_t* text) {
  const std::u16string wanted = text != nullptr ? text : u"";
  // Every place, compared whole and case-sensitively: the name index
  // compares without case and is not in every store's layout.
  POIRecordSet set;
  OpenPOISet(context, set);
  while (set.Next()) {
    POIRecord poi = set.GetCurrent();
    // The first match in the set's order wins if several places share the name.
    if (TextOf(poi.GetName()) == wanted) return poi;
  }
  return POIRecord();
}

bool CRoute::LoadHeader(const RouteRecord& record) {
  RouteRecord r = record;
  counter = 0;
  isNew = 0;
  points.clear();
  modified = 0;
  name = TextOf(r.GetName());
  // Kept apart from `name`, which may be edited afterwards; Delete looks the route up by this one.
  storedName = name;
  if (!r.GetField3().IsNull()) comment = TextOf(r.GetField3());
  objectId = r.GetOID();
  return true;
}

bool CRoute::LoadFromRecord(UdsContextPtr* context, const RouteRecord& record, bool withPoints) {
  if (context == nullptr || record.IsNull()) return false;
  LoadHeader(record);
  // The flag must be cleared before LoadPoints, which sets it again. Without points it stays 0,
  // and Save then leaves the points out.
  modified = isNew = pointsLoaded = 0;
  if (withPoints) LoadPoints(record);
  return true;
}

CRoute::CRoute(UdsContextPtr* context, const RouteRecord& record, bool withPoints) {
  if (!LoadFromRecord(context, record, withPoints))
    throw CBrenloException("Error during route creation");
}

bool CRoute::ReadPoints(const RouteRecord& record, std::vector<CRoutePoint>* out,
                        bool dropIdentities, uint32_t* names) const {
  out->clear();
  Table1016RecordSet lists = record.GetPointLists();
  while (lists.Next()) {
    UdsLinkedList chain = lists.GetCurrent().GetRoutePointList();
    // The linked list gives the points in route order.
    while (chain.NextOrThrow()) {
      RoutePointRecord stored(chain.GetCurrent().GetRecord());
      CRoutePoint point;
      if (!ReadPointRecord(stored, &point)) continue;
      // With dropIdentities the points come out as if never stored, so that a later save treats
      // them as new ones.
      if (!dropIdentities) {
        point.storedOid = stored.GetOID();
        point.stored = 1;
      }
      // Only plain positions get an automatic name and use up a number: position, waypoint,
      // position gives 01, the waypoint's own name, then 02.
      if (point.kind == kRoutePointPosition && names != nullptr)
        point.name = AutomaticPointName(++*names);
      out->push_back(std::move(point));
    }
  }
  return true;
}

bool CRoute::LoadPoints(const RouteRecord& record) {
  // Numbering restarts, so a second load gives the same names; afterwards the counter holds the
  // number of positions read.
  counter = 0;
  ReadPoints(record, &points, false, &counter);
  pointsLoaded = 1;
  return true;
}

// Fills this route with the points of the route stored under the given name, without their object
// ids. On false the points are as they were.
bool CRoute::ReadStoredPointsOf(const std::u16string& routeName) {
  RouteStoreContext context;
  RouteRecord record;
  if (context.get() == nullptr || !FindByName(*context.get(), &record, routeName.c_str()))
    return false;
  return ReadPoints(record, &points, true, &counter);
}

// When the object id is not found, this route is left unchanged.
bool CRoute::LoadByObjectId(int32_t oid, bool withPoints) {
  RouteStoreContext context;
  RouteRecord record;
  if (context.get() == nullptr || !FindByObjectId(*context.get(), &record, oid)) return false;
  return LoadFromRecord(context.get(), record, withPoints);
}

bool CRoute::LoadByName(const char16_t* text, bool withPoints) {
  RouteStoreContext context;
  // Cleared before the lookup, so a miss does not leave the points of an earlier route behind.
  points.clear();
  RouteRecord record;
  if (context.get() == nullptr || !FindByName(*context.get(), &record, text)) return false;
  return LoadFromRecord(context.get(), record, withPoints);
}

bool CRoute::EnsurePointsLoaded() {
  // A new route has no record to read points from.
  if (isNew) return false;
  if (pointsLoaded) return true;
  RouteStoreContext context;
  RouteRecord record;
  if (context.get() == nullptr || !FindByName(*context.get(), &record, name.c_str())) return false;
  return LoadPoints(record);
}

// Refusals are thrown before anything is written, and this object changes only after SaveRoute has
// returned. A failed save thus leaves its ids and flags as they were.
void CRoute::Save() {
  RouteStoreContext holder;
  if (holder.get() == nullptr) throw ovnCUDSException(UDS_E_INTERNAL);
  UdsContextPtr& context = *holder.get();
  if (name.empty()) Refuse(kTextRouteNotSaved, name);
  // Only a new route is tested, since a stored one would find its own record under the name.
  if (isNew && FindByName(context, nullptr, name.c_str())) Refuse(kTextRouteExists, name);
  if (isNew && !pointsLoaded) Refuse(kTextRouteNotMade, name);
  // A route needs two points, but the rule is applied only if the points are in memory; a
  // header-only route has none here.
  if (pointsLoaded && points.size() < 2) Refuse(kTextRouteNotMade, name);

  RouteEditor editor;
  // Id 0 stands for a new route. After SaveRoute the field is read back as the route's object id.
  editor.routeOid = isNew ? 0 : objectId;
  editor.name = name;
  editor.carried = comment;
  // The editor's entry of each route point, or -1 for a point not stored.
  std::vector<int> entries(points.size(), -1);
  if (pointsLoaded) {
    for (size_t i = 0; i < points.size(); ++i) {
      const CRoutePoint& p = points[i];
      RouteEditorPoint e;
      e.position = {p.longitude, p.latitude};
      // A point already stored is named by its own record id, and its item is not looked up again.
      if (p.stored) {
        e.storedOid = p.storedOid;
      } else {
        switch (p.kind) {
          case kRoutePointPosition: break;
          case kRoutePointWaypoint:
            // By its object when known: a waypoint renamed since it joined
            // the route is still the one meant.
            e.waypoint = RecordById<WaypointRecord>(context, p.itemOid);
            if (e.waypoint.IsNull()) FindWaypointByName(context, p.name.c_str(), &e.waypoint);
            // An item found neither by id nor by name is left out of the save, and its entry stays
            // -1.
            if (e.waypoint.IsNull()) continue;
            break;
          case kRoutePointGeocache:
            e.geocache = RecordById<GeocacheRecord>(context, p.itemOid);
            if (e.geocache.IsNull())
              FindGeocacheByCacheID(context, p.identifier.c_str(), &e.geocache);
            if (e.geocache.IsNull()) continue;
            break;
          case kRoutePointLocation:
            // A place is not looked up here; its name and up to four address texts go along in the
            // entry.
            e.place = true;
            e.placeName = p.name;
            if (p.address)
              for (int k = 0; k < 4; ++k) e.placeAddress[k] = p.address->texts[k];
            break;
          default: continue;  // the current-position marker is not stored
        }
      }
      // Skipped points make the two lists differ in length. If the second of three points is
      // skipped, the entries are 0, -1 and 1.
      entries[i] = static_cast<int>(editor.points.size());
      editor.points.push_back(std::move(e));
    }
  }
  try {
    SaveRoute(context, editor);
  } catch (const UdsScreenError& e) {
    // An error that carries a message id becomes that text with the route's name in it; other
    // exceptions pass through unchanged.
    Refuse(static_cast<uint16_t>(e.GetMessageId()), name);
  }
  objectId = editor.routeOid;
  if (!pointsLoaded) return;  // the header alone
  for (size_t i = 0; i < points.size(); ++i) {
    if (entries[i] < 0) continue;
    // With its record id taken back, the point goes by that id in the next save.
    points[i].storedOid = editor.points[static_cast<size_t>(entries[i])].savedOid;
    points[i].stored = 1;
  }
  isNew = 0;
  modified = 0;
  storedName = name;
}

bool CRoute::Delete() {
  // A route that was never stored counts as deleted, and the store is not opened.
  if (objectId == 0) return true;
  RouteStoreContext holder;
  if (holder.get() == nullptr) return false;
  UdsContextPtr& context = *holder.get();
  RouteRecord record;
  // Looked up by the stored name, so an edit of `name` that was not saved does not matter.
  if (!FindByName(context, &record, storedName.c_str())) return false;
  context.BeginTransOrThrow();
  try {
    // The point lists and their points belong to this route alone.
    std::vector<Table1016Record> lists;
    // The records are gathered into vectors first, so nothing is deleted from a set while it is
    // being walked. Points go before their list, and lists before the route.
    Table1016RecordSet set = record.GetPointLists();
    while (set.Next()) lists.push_back(set.GetCurrent());
    for (Table1016Record& list : lists) {
      std::vector<RoutePointRecord> owned;
      RoutePointRecordSet members = list.GetRoutePoints();
      while (members.Next()) owned.push_back(members.GetCurrent());
      for (RoutePointRecord& p : owned) p.DeleteOrThrow();
      list.DeleteOrThrow();
    }
    record.DeleteOrThrow();
    context.CommitOrThrow();
  } catch (...) {
    // The transaction is undone and the exception passed on. The members below are cleared only
    // after the commit, so a failed delete leaves this object intact.
    context.Abort();
    throw;
  }
  points.clear();
  objectId = 0;
  name.clear();
  comment.clear();
  Reset(nullptr);
  return true;
}

CategoryRecord CRoute::GetRouteCategory(const UdsContextPtr& context) {
  // The category is made on first use and found by its name from then on.
  CategoryRecord found = FindCategoryByName(context, u"RouteCtg");
  if (!found.IsNull()) return found;
  CategoryRecord category;
  IconRecord icon;
  UdsThrowIfFailed(CreateCategoryRecord(context, category));
  UdsThrowIfFailed(CreateIconRecord(context, icon));
  icon.WriteOrThrow();
  category.GetRef100803().BindOrThrow(icon);
  if (!category.GetName().Set(u"RouteCtg")) throw ovnCUDSException(UDS_E_NOFIELDORDINAL);
  // Written last, once both the icon link and the name are set. No transaction is begun here.
  category.WriteOrThrow();
  return category;
}
