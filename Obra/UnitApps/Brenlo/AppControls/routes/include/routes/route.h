// The application's route: a name, a comment and points in visiting order,
// each a stored waypoint, a stored geocache, a place, a bare position or the
// current-position start marker. Positions are 1e-5 degree, longitude first.
// The route reads itself from and writes itself to the user store (the
// route record 1015, one point list 1016 and its chain of route points
// 1020), and hands its points to guidance. UI thread; no lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kx/segid.h"
#include "userdata/udstables.h"

class UdsContextPtr;

// Point kinds.
enum : uint32_t {
  kRoutePointUnset = 0,
  kRoutePointWaypoint = 1,
  kRoutePointGeocache = 2,
  kRoutePointLocation = 4,  // a place
  kRoutePointPosition = 5,  // a bare position
  kRoutePointCurrent = 6,   // the current-position start marker
};

// The four address texts of a place point, stored with the place as a POI.
struct RoutePointAddress {
  std::u16string texts[4];
};

struct CRoutePoint {
  CRoutePoint() = default;
  CRoutePoint(uint32_t k, std::u16string text, int32_t lon, int32_t lat, uint8_t alarmFlag = 0)
      : kind(k), name(std::move(text)), longitude(lon), latitude(lat), alarm(alarmFlag) {}
  CRoutePoint(const CRoutePoint& other) { *this = other; }
  CRoutePoint& operator=(const CRoutePoint& other);
  CRoutePoint(CRoutePoint&&) = default;
  CRoutePoint& operator=(CRoutePoint&&) = default;

  uint32_t kind = kRoutePointUnset;
  std::u16string name;
  std::u16string identifier;  // a geocache's identifier
  int32_t longitude = 0;
  int32_t latitude = 0;
  uint8_t alarm = 0;                           // the item's waypoint has its alert value
  int32_t itemOid = 0;                         // the waypoint, geocache or POI read from
  int32_t storedOid = 0;                       // the route-point record, while `stored`
  std::unique_ptr<RoutePointAddress> address;  // places only; never shared
  uint8_t stored = 0;
};

using PositionArray = std::vector<kxPosition_t>;

class CRoute {
 public:
  CRoute() = default;
  // Position points named "Route Point %02d" by their place (from 1); the
  // automatic name counter stays 0.
  explicit CRoute(const PositionArray& positions);
  // The stored route; throws CBrenloException "Error during route creation"
  // when the record cannot be read.
  CRoute(UdsContextPtr* context, const RouteRecord& record, bool withPoints);

  // Counter 0, both names the text (empty for null), comment emptied, all
  // three flags set; the points stay.
  void Reset(const char16_t* name);

  std::u16string GetName() const { return name; }
  std::u16string GetComment() const { return comment; }
  // Null changes nothing.
  void SetName(const char16_t* text);
  void SetComment(const char16_t* text);
  bool IsChanged() const { return isNew || name != storedName; }

  size_t GetPointCount() const { return points.size(); }
  bool GetPointName(size_t index, std::u16string* out) const;
  // Copies the point; an unnamed position point takes the next automatic
  // name.
  void Append(const CRoutePoint& point);
  void InsertFirst(const CRoutePoint& point);
  void AddPosition(const kxPosition_t& position);
  void AddNamedPosition(const kxPosition_t& position, const char16_t* name);
  // The forms the map's and the item pages' callers use.
  void AppendPosition(int32_t longitude, int32_t latitude) { AddPosition({longitude, latitude}); }
  void ResetNames(const char16_t* text) { Reset(text); }
  const std::vector<CRoutePoint>& Points() const { return points; }
  std::vector<std::pair<int32_t, int32_t>> PointPositions() const {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const CRoutePoint& p : points) out.emplace_back(p.longitude, p.latitude);
    return out;
  }
  bool ErasePoint(size_t index);
  bool SwapPoints(size_t i, size_t j);
  bool MovePointDown(size_t i);
  bool MovePointUp(size_t i);
  // The points go and the points-loaded flag is cleared.
  void ClearPoints();
  void GetPointPositions(PositionArray* out) const;
  // The current position first, then each point; empty for an empty route.
  void GetPositions(PositionArray* out) const;
  // Sum of the legs' integer distances in single precision.
  float GetLength() const;

  // An independent copy keeping the stored identities.
  std::unique_ptr<CRoute> Clone() const;
  // A new, unstored copy under the new name (a never-stored source's copy
  // takes the new name too); null when a stored source is gone.
  std::unique_ptr<CRoute> Duplicate(const char16_t* newName) const;

  // Hands the points to guidance (GUIDANCE_WAYPOINT_ID); the action's result.
  int32_t StartGuidance() const;

  // --- the store ---
  static bool FindByName(const UdsContextPtr& context, RouteRecord* out, const char16_t* name);
  static bool FindByObjectId(const UdsContextPtr& context, RouteRecord* out, int32_t oid);
  static bool FindWaypointByName(const UdsContextPtr& context, const char16_t* name,
                                 WaypointRecord* out);
  static bool FindGeocacheByCacheID(const UdsContextPtr& context, const char16_t* identifier,
                                    GeocacheRecord* out);
  // Exact, case-sensitive name; an empty wrapper when none.
  static POIRecord FindPOIByName(const UdsContextPtr& context, const char16_t* name);

  bool LoadHeader(const RouteRecord& record);
  bool LoadFromRecord(UdsContextPtr* context, const RouteRecord& record, bool withPoints);
  bool LoadPoints(const RouteRecord& record);
  // The chain's points; a point whose waypoint or geocache vanished becomes
  // a position and its record is repaired.
  bool ReadPoints(const RouteRecord& record, std::vector<CRoutePoint>* out, bool dropIdentities,
                  uint32_t* counter) const;
  bool LoadByObjectId(int32_t oid, bool withPoints);
  bool LoadByName(const char16_t* name, bool withPoints);
  bool EnsurePointsLoaded();
  // One transaction; refusals throw CBrenloException (texts 848, 849, 851),
  // store failures ovnCUDSException; nothing of a failed save stays.
  void Save();
  // True when the route is no longer stored.
  bool Delete();
  // The "RouteCtg" category, made on first use.
  static CategoryRecord GetRouteCategory(const UdsContextPtr& context);

  // Read by the alarm glue and the map.
  std::vector<CRoutePoint> points;
  std::u16string name;

  uint8_t modified = 1;
  uint8_t isNew = 1;
  uint8_t pointsLoaded = 0;
  std::u16string comment;
  std::u16string storedName;
  int32_t objectId = 0;
  uint32_t counter = 0;

 private:
  void NameIfUnnamed(CRoutePoint& point);
  // The points of the stored route of that name, without stored
  // identities, named by this route's counter; false when it is gone.
  bool ReadStoredPointsOf(const std::u16string& routeName);
};

// "Route Point %02d" of the number.
std::u16string AutomaticPointName(uint32_t number);
// Route coordinates to stored degrees, in single precision.
double E5ToStoredDegrees(int32_t value);
