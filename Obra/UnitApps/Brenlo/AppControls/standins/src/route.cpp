// Stand-in route record.
#include "standins/route.h"

#include <string>

#include "navcommon/position.h"

// The index counts from zero and the name from one: index 0 gives "Point 1".
std::u16string CRoute::DefaultPointName(size_t index) const {
  std::u16string out = u"Point ";
  for (char c : std::to_string(index + 1)) out += static_cast<char16_t>(c);
  return out;
}

void CRoute::Append(CRoutePoint point) {
  // The name is taken before the push, so size() is still the new point's own index: with two
  // points held, the third becomes "Point 3". A name already given is kept.
  if (point.name.empty()) point.name = DefaultPointName(points.size());
  points.push_back(std::move(point));
  changed = true;
}

void CRoute::ResetNames(const char16_t* text) {
  // A null text empties every name.
  for (std::u16string& n : names) n = text ? text : u"";
  changed = true;
}

std::vector<std::pair<int32_t, int32_t>> CRoute::PointPositions() const {
  std::vector<std::pair<int32_t, int32_t>> out;
  for (const CRoutePoint& p : points) out.emplace_back(p.longitude, p.latitude);
  return out;
}

void CRoute::AppendPosition(int32_t longitude, int32_t latitude) {
  CRoutePoint p;
  p.longitude = longitude;
  p.latitude = latitude;
  Append(std::move(p));
}

namespace {
// The flag only chooses the kind; both kinds take the current position, rounded to map units.
CRoutePoint CurrentPoint(bool other) {
  PositionTriple here;
  GetCurrentPosition(&here, nullptr);
  CRoutePoint p;
  p.kind = other ? kRoutePointCurrent : kRoutePointPosition;
  p.longitude = RoundToMapUnit(here.longitude);
  p.latitude = RoundToMapUnit(here.latitude);
  return p;
}
}  // namespace

void CRoute::AppendCurrentPosition(bool other) { Append(CurrentPoint(other)); }

void CRoute::InsertCurrentPosition() {
  CRoutePoint p = CurrentPoint(false);
  // This path bypasses Append, which fills in empty names, so the name for the front place is set
  // here.
  p.name = DefaultPointName(0);
  points.insert(points.begin(), std::move(p));
}
