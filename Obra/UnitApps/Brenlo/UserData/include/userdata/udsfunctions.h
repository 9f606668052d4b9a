// The application's operations on the user store: record creation, the
// stores, reads, finds, lists and deletes of waypoints with their
// positions, the index openers of places, addresses, contacts and icons,
// and the user store flush. Failures throw ovnCUDSException unless an
// operation returns a status.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "userdata/udstables.h"

// A map position in 1e-5 degree: longitude, then latitude.
struct UdsMapPosition {
  int32_t lon = 0;
  int32_t lat = 0;
};

// Degrees of a 1e-5-degree integer, computed in double.
double UdsDegreesOf(int32_t value);

// What the detail screens keep of a waypoint besides its name and symbol.
struct WaypointDetails {
  int32_t oid = 0;          // read only
  std::u16string comment;   // field 5
  bool hasComment = false;  // read: field 5 held a value
  bool hasTime = false;     // field 12 present
  FILETIME time{};          // field 12
  bool alert = false;       // field 3: 11001100 on, 0 off
  double elevation = 0;     // position details, field 9
  double latitude = 0;      // read only, degrees
  double longitude = 0;     // read only, degrees
};

// Field 3 of a waypoint whose alert is on.
constexpr int32_t kWaypointAlertOn = 11001100;

// A new unsaved record of the class's table: the store's status, the out
// record left as it was on a failure.
template <class R>
int32_t CreateTypedRecord(const UdsContextPtr& context, R& out) {
  ovnCUDSRecordPtr record;
  const int32_t status = context.CreateObject(R::kTableId, record.Receive());
  if (status < 0) return status;
  out.Attach(record.get());
  return status;
}
inline int32_t CreateTable1002Record(const UdsContextPtr& c, Table1002Record& r) {
  return CreateTypedRecord(c, r);
}
inline int32_t CreateLatLonRecord(const UdsContextPtr& c, LatLonRecord& r) {
  return CreateTypedRecord(c, r);
}
inline int32_t CreateWaypointRecord(const UdsContextPtr& c, WaypointRecord& r) {
  return CreateTypedRecord(c, r);
}
inline int32_t CreatePOIRecord(const UdsContextPtr& c, POIRecord& r) {
  return CreateTypedRecord(c, r);
}
inline int32_t CreateAddressRecord(const UdsContextPtr& c, AddressRecord& r) {
  return CreateTypedRecord(c, r);
}
inline int32_t CreateCategoryRecord(const UdsContextPtr& c, CategoryRecord& r) {
  return CreateTypedRecord(c, r);
}
inline int32_t CreateIconRecord(const UdsContextPtr& c, IconRecord& r) {
  return CreateTypedRecord(c, r);
}
inline int32_t CreateGeocacheRecord(const UdsContextPtr& c, GeocacheRecord& r) {
  return CreateTypedRecord(c, r);
}
inline int32_t CreateRouteRecord(const UdsContextPtr& c, RouteRecord& r) {
  return CreateTypedRecord(c, r);
}
inline int32_t CreateTable1016Record(const UdsContextPtr& c, Table1016Record& r) {
  return CreateTypedRecord(c, r);
}
inline int32_t CreateTrackRecord(const UdsContextPtr& c, TrackRecord& r) {
  return CreateTypedRecord(c, r);
}
inline int32_t CreateTrackSegmentRecord(const UdsContextPtr& c, TrackSegmentRecord& r) {
  return CreateTypedRecord(c, r);
}
inline int32_t CreateTrackPointRecord(const UdsContextPtr& c, TrackPointRecord& r) {
  return CreateTypedRecord(c, r);
}
inline int32_t CreateRoutePointRecord(const UdsContextPtr& c, RoutePointRecord& r) {
  return CreateTypedRecord(c, r);
}
inline int32_t CreateMediaRecord(const UdsContextPtr& c, MediaRecord& r) {
  return CreateTypedRecord(c, r);
}

// --- waypoints and positions ---

// Waypoints whose "IX_WayPointName" key is the name (one key).
WaypointRecordSet FindWaypointsByName(const UdsContextPtr& context, ovnSeekType seek,
                                      const ovnCStdVariant& name);
// Positions by "IX_LatLon" with the two keys in the order given.
LatLonRecordSet FindPositionsByLatLon(const UdsContextPtr& context, ovnSeekType seek,
                                      const ovnCStdVariant& first, const ovnCStdVariant& second);
// The first waypoint of that name, or an empty one.
WaypointRecord FindWaypointByName(const UdsContextPtr& context, const char16_t* name);

// Waypoint, position with its details, category with its icon, linked and
// written; the caller that began a transaction commits it.
void StoreNewWaypoint(const WaypointDetails& details, const UdsContextPtr& context,
                      const char16_t* name, UdsMapPosition position, const char16_t* symbol,
                      WaypointRecord& out);
// A details record linked to the position (100201) with field 9 from the
// elevation; false without a holder.
bool StorePositionDetails(const UdsContextPtr* context, double elevation, LatLonRecord& position);
// Throws std::runtime_error "Internal error: UDS object not found" for an
// empty waypoint; a null name keeps the stored one.
void UpdateWaypoint(const WaypointDetails& details, const char16_t* name, UdsMapPosition position,
                    const char16_t* symbol, WaypointRecord& waypoint);
void ReadWaypointDetails(const WaypointRecord& waypoint, WaypointDetails& out);
// Every waypoint no geocache links to, with its name.
std::vector<std::pair<std::u16string, WaypointRecord>> ListWaypoints(const UdsContextPtr& context);
// Deletes the waypoint with its position (unless another record uses it),
// the position's details and its category's icon; positions that a route
// point uses are spared when asked.
void DeleteWaypoint(WaypointRecord& waypoint, bool spareRoutePositions);

// --- places, addresses, contacts, categories, icons ---

POIRecordSet& OpenPOISetByName(const UdsContextPtr& context, POIRecordSet& set, ovnSeekType seek,
                               const ovnCStdVariant& k1, const ovnCStdVariant& k2,
                               const ovnCStdVariant& k3);
AddressRecordSet& OpenAddressSetByKey(const UdsContextPtr& context, AddressRecordSet& set,
                                      ovnSeekType seek, const ovnCStdVariant& k1,
                                      const ovnCStdVariant& k2, const ovnCStdVariant& k3,
                                      const ovnCStdVariant& k4, const ovnCStdVariant& k5);
AddressRecordSet& OpenAddressSetByUid(const UdsContextPtr& context, AddressRecordSet& set,
                                      ovnSeekType seek, const ovnCStdVariant& key);
ContactRecordSet& OpenContactSetByUid(const UdsContextPtr& context, ContactRecordSet& set,
                                      ovnSeekType seek, const ovnCStdVariant& key);
IconRecordSet& OpenIconSetByKey(const UdsContextPtr& context, IconRecordSet& set, ovnSeekType seek,
                                const ovnCStdVariant& key);

// The stored point of interest of that name (exact comparison), else a
// new one with its position and an address from the four texts (null
// entries stay unset), written.
POIRecord FindOrCreatePOI(const UdsContextPtr& context, const char16_t* name,
                          UdsMapPosition position, const char16_t* const addressTexts[4]);
// The first category of that exact name ("RouteCtg" for routes), or an
// empty one; categories without a name are skipped.
CategoryRecord FindCategoryByName(const UdsContextPtr& context, const char16_t* name);

// --- flush ---

// Where the application takes a context holder from and gives it back.
class UdsContextSource {
 public:
  virtual ~UdsContextSource() = default;
  virtual UdsContextPtr* GetUDSContext() = 0;
  virtual int32_t ReleaseUDSContext(UdsContextPtr* holder) = 0;
};

// Flushes the store through a holder taken from the source (nothing when
// it gives none); a failed flush throws after the holder went back.
void FlushUserStore(UdsContextSource& source);
