// kxPosition_t's degree form; see kx/segid.h.
#include "kx/core/mapcoords.h"
#include "kx/segid.h"

int32_t kxPosition_t::ToDegrees(double degrees[2]) const {
  const kxDblPoint_t d = MapCoordToDegrees(kxIntPoint_t{x, y});
  degrees[0] = d.x;
  degrees[1] = d.y;
  return 0;
}
