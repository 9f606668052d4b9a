// A map position's degree form; see kx/positiondegrees.h.
#include "kx/positiondegrees.h"

#include "kx/core/mapcoords.h"

int32_t kxPositionToDegrees(const kxPosition_t& position, double degrees[2]) {
  const kxDblPoint_t d = MapCoordToDegrees(kxIntPoint_t{position.x, position.y});
  degrees[0] = d.x;
  degrees[1] = d.y;
  return 0;
}
