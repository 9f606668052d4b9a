// The route preview; see routedisplay.h.
#include "routes/routedisplay.h"

#include "navscreens/pathview.h"

int32_t ShowRouteOnMap(const CRoute& route, const WCHAR* title) {
  if (route.GetPointCount() == 0) return 0;
  PositionArray positions;  // the current position first
  route.GetPositions(&positions);
  std::vector<std::pair<int32_t, int32_t>> path;
  for (const kxPosition_t& p : positions) path.emplace_back(p.x, p.y);
  return ShowPathOnMap(path, 11, title);
}
