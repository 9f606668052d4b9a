// Stand-in for the route screens' route record until those screens are
// built: a name and points in order, each with its kind, name, position
// (1e-5 degree) and alarm flag.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Point kinds.
enum : int32_t {
  kRoutePointWaypoint = 1,
  kRoutePointGeocache = 2,
  kRoutePointLocation = 4,
  kRoutePointPosition = 5,  // a plain position
  kRoutePointCurrent = 6,
};

struct CRoutePoint {
  int32_t kind = kRoutePointPosition;
  std::u16string name;
  int32_t longitude = 0, latitude = 0;
  int32_t alarm = 0;
};

class CRoute {
 public:
  CRoute() = default;
  // A point of kind 5 at the position with the default point name.
  void AppendPosition(int32_t longitude, int32_t latitude);
  // A point of kind 5 (6 with `other`) at the current position.
  void AppendCurrentPosition(bool other = false);
  // Inserts the current position as the first point.
  void InsertCurrentPosition();
  // A point without a name gets the default point name.
  void Append(CRoutePoint point);
  // "Point N", N the point's place from 1.
  std::u16string DefaultPointName(size_t index) const;

  // The three names from `text`, or cleared for null; marks the route changed.
  void ResetNames(const char16_t* text);
  const std::vector<CRoutePoint>& Points() const { return points; }
  // (longitude, latitude) of each point, in order.
  std::vector<std::pair<int32_t, int32_t>> PointPositions() const;

  std::u16string name;
  std::u16string names[3];
  bool changed = false;
  std::vector<CRoutePoint> points;
};
