// A 480x272 north-up view at 100 pixels per degree centred on (10 E, 50 N),
// over a layer whose map units are thousandths of a degree: one pixel is ten
// units, and pixel (x, y) is unit (10000 + 10 (x - 240), 50000 - 10 (y - 136)).
#pragma once

#include <vector>

#include "kx/draw/clipper.h"
#include "kx/view/view_transform.h"

namespace drawtest {

inline constexpr kxIntRect_t kScreen{0, 0, 479, 271};
inline constexpr kxUnitTransform_t kUnits{0.001, 0.001, 0, 0};

inline kxCViewTransform MakeView() {
  kxCViewTransform t;
  t.SetMatrix({100, 0, 240 - 10.0 * 100, 0, 100, 136 - kxViewYFromLatitude(50) * 100}, 0);
  t.mapUnitLength = kxMetresPerDegree;  // ground scale in metres per pixel
  t.ComputeGroundScale();
  t.SetVisibleArea(0, 0, 479, 271);
  return t;
}

inline kxIntPoint_t Unit(int32_t px, int32_t py) {
  return {10000 + 10 * (px - 240), 50000 - 10 * (py - 136)};
}

// A shape over pixel positions given in map units.
struct UnitShape {
  std::vector<kxIntPoint_t> pts;
  std::vector<uint8_t> flags;
  kxCShape shape;
  explicit UnitShape(std::initializer_list<kxIntPoint_t> pixels, bool area = false) {
    for (kxIntPoint_t p : pixels) pts.push_back(Unit(p.x, p.y));
    if (area) flags.assign(pts.size(), 1);
    shape.SetPoints(pts.data(), uint32_t(pts.size()), nullptr, 0, area ? flags.data() : nullptr);
  }
};

}  // namespace drawtest
