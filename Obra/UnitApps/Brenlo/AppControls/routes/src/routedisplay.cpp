// The route preview; see routedisplay.h.
#include "routes/routedisplay.h"

#include <algorithm>

#include "appcontrols/controlfactory.h"
#include "navcommon/coordtext.h"
#include "items/itemstore.h"
#include "mapscreens/mapmodal.h"
#include "navscreens/tripscreens.h"
#include "ovndataids.h"
#include "ovnguidancerecords.h"
#include "ovnmanager.h"
#include "routes/routemanager.h"

namespace {

// Shows a route on the map, words the current target of the active route for display, and turns a
// route's points into a height profile. The target text comes from the route manager's active
// route, and the place names and heights come from the current map control if there is one.
// Guidance supplies the index of the point it heads for. The profile is one shared object, so
// building a new one replaces the last.
constexpr size_t kTargetChars = 128;

// The index of the point guidance heads for; 0 without guidance.
int32_t GuidanceTargetIndex() {
  ovnBCComponent* owner = ovnCManager::GetComponent(GUIDANCE_OFFROAD_DATA_ID);
  auto* data =
      owner != nullptr
          ? dynamic_cast<ovnCData<ovnOffRoadTarget_t>*>(owner->GetDataPtr(GUIDANCE_OFFROAD_DATA_ID))
          : nullptr;
  // A missing owner and data of another type both count as no guidance.
  if (data == nullptr) return 0;
  ovnOffRoadTarget_t target;
  data->Load(target);
  return target.m_nTargetIndex;
}

// Cuts the text to 127 characters so that the closing zero still fits; out must have room for
// kTargetChars.
void Put(WCHAR* out, const std::u16string& text) {
  const size_t n = std::min(text.size(), kTargetChars - 1);
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), out);
  out[n] = 0;
}

}  // namespace

int32_t ShowRouteOnMap(const CRoute& route, const WCHAR* title) {
  // Go in the route editor goes on only at a result of 2, so an empty route stops there.
  if (route.GetPointCount() == 0) return 0;
  PositionArray positions;  // the current position first
  route.GetPositions(&positions);
  std::vector<std::pair<int32_t, int32_t>> path;
  for (const kxPosition_t& p : positions) path.emplace_back(p.x, p.y);
  return ShowPathOnMap(path, 11, title);
}

// Leaves out untouched when there is no route, no point or no usable kind, so the caller must hand
// in a buffer that is already empty, as GetRouteTargetString does.
void GetRouteTargetText(WCHAR* out) {
  CRouteManager* routes = CRouteManager::Instance();
  if (out == nullptr || !routes->HasActiveRoute()) return;
  const std::shared_ptr<CRoute> route = routes->GetActiveRoute();
  if (!route || route->GetPointCount() == 0) return;
  const int32_t t = GuidanceTargetIndex();
  const size_t count = route->GetPointCount();
  size_t index = t <= 1 || (t == 2 && count == 2) ? 1 : static_cast<size_t>(t);
  index = std::min(index, count - 1);
  if (count > 2) {
    Put(out, route->name);
    return;
  }
  // Here count is 1 or 2, so index is the last point: 0 of one, 1 of two.
  const CRoutePoint& p = route->points[index];
  // This range test relies on the order of the kinds in their enum.
  if (p.kind >= kRoutePointWaypoint && p.kind <= kRoutePointLocation) {
    Put(out, p.name);
    return;
  }
  if (p.kind != kRoutePointPosition && p.kind != kRoutePointCurrent) return;
  // Coordinates are whole hundred-thousandths of a degree: 1234567 is 12.34567.
  const double lon = p.longitude * 1e-5, lat = p.latitude * 1e-5;
  if (CMapControlBase* map = CurrentMapControl()) {
    const std::vector<std::u16string> names = map->NamedPlacesAt(lon, lat);
    if (!names.empty()) {
      Put(out, names.front());
      return;
    }
  }
  // Reached without a map control, or when the map has no named place there.
  WCHAR first[kCoordTextChars] = {}, second[kCoordTextChars] = {};
  FormatPositionForEntry(lat, lon, first, second);
  Put(out, std::u16string(first) + u" " + second);
}

std::u16string GetRouteTargetString() {
  WCHAR text[kTargetChars] = {};
  GetRouteTargetText(text);
  return text;
}

void BuildRouteProfile(const CRoute& route) {
  // The old profile is freed before the size check, so it is gone even when this throws.
  FreeActiveTrackProfile();
  const std::vector<CRoutePoint>& points = route.Points();
  if (points.size() < 2) throw CBrenloException("Invalid route");
  ActiveTrackProfile& profile = TrackProfile();
  profile.points = new ActiveTrackProfile::Point[points.size()]();
  profile.count = static_cast<int32_t>(points.size());
  CMapControlBase* map = CurrentMapControl();
  for (size_t i = 0; i < points.size(); ++i) {
    double metres = 0;
    const float longitude = static_cast<float>(points[i].longitude) * 0.00001f;
    const float latitude = static_cast<float>(points[i].latitude) * 0.00001f;
    if (map == nullptr || !map->GetMapElevationAt(longitude, latitude, &metres)) metres = 0;
    // The second value is the point's number, not a distance: the third point gets 2 however far
    // along it lies. A height the map can't give has become 0.
    profile.points[i] = {static_cast<float>(metres), static_cast<float>(i)};
  }
}
