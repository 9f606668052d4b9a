// Stand-in for the route screens' route object until those screens are
// built: route points (kind, name, position in 1e-5 degree units, alarm
// flag) and the route's three names.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct CRoutePoint {
  int32_t kind = 5;  // 5 a plain position
  std::u16string name;
  int32_t longitude = 0, latitude = 0;
  uint8_t alarm = 0;
};

class CRoute {
 public:
  // The three names from `text`, or cleared for null; marks the route changed.
  void ResetNames(const char16_t* text);
  void Append(CRoutePoint point);
  const std::vector<CRoutePoint>& Points() const { return m_points; }
  // (longitude, latitude) of each point, in order.
  std::vector<std::pair<int32_t, int32_t>> PointPositions() const;

  std::u16string names[3];
  bool changed = false;

 private:
  std::vector<CRoutePoint> m_points;
};
