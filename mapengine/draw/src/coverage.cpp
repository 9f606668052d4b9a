/*
 * Decides whether a coverage area draws in a given view box. Test compares that box with the
 * coverage's own box or polygon and leaves the answer in draw, over and under; Entry then hands
 * out coverage entries only while those results allow it.
 */
#include "kx/draw/coverage.h"

#include <cstring>

#include "kx/maps/layerareas.h"

namespace {

bool InBox(const kxDblBox_t& c, double x, double y) {
  return x >= c.xmin && x <= c.xmax && y >= c.ymin && y <= c.ymax;
}

}  // namespace

bool kxCCoverageTest::Test(const kxCViewTransform& view, const kxDblBox_t& b) {
  draw = over = under = 0;
  if (coverage == nullptr || !coverage->drawing || !coverage->test) return false;
  kxCCoverage& c = *coverage;
  if (c.testKind != 2) {
    draw = 1;
    return true;
  }
  int32_t option5 = 0;
  kxGetEngineOption(5, &option5);
  if (option5 == 2) return false;

  uint8_t slot = 0;
  kxGetEngineOption(0, &slot);
  const double limit = c.scaleLimits[slot < kxCoverageNameSlots ? slot : kxCoverageNameSlots - 1];
  const bool scaleOk = view.groundScale <= limit;

  const double cx = (b.xmin + b.xmax) / 2, cy = (b.ymin + b.ymax) / 2;
  bool hit = false, inside = false, centre = false;
  const kxDblBox_t& box = c.box;
  if (b.xmax >= box.xmin && b.xmin <= box.xmax && b.ymin <= box.ymax && b.ymax >= box.ymin) {
    hit = true;
    centre = InBox(box, cx, cy);
    inside = b.xmin >= box.xmin && b.xmax <= box.xmax && b.ymin >= box.ymin && b.ymax <= box.ymax;
    if (inside) centre = true;
  }
  // A coverage without polygon points is tested as its box.
  const uint32_t n = static_cast<uint32_t>(c.polygon.size());
  if (!c.boxOnly && n > 0 && hit) {
    // If no polygon edge meets the view box, the box lies wholly inside or wholly outside, and its
    // centre settles which.
    bool edge = false;
    for (uint32_t i = 0; i < n && !edge; ++i)
      edge = kxSegmentHitsBox(c.polygon[i], c.polygon[(i + 1) % n], b);
    centre = n <= 0xFFFF && kxPointInPolygon({cx, cy}, c.polygon.data(), static_cast<uint16_t>(n));
    hit = edge || centre;
    inside = !edge && centre;
  }
  // Mode 0 draws once the view centre is covered, mode 1 on any contact, other modes only on full
  // cover; a ground scale above the limit stops them all. A covered centre with an edge crossing
  // the view draws in mode 0, but in mode 2 sets only over.
  if (mode != 1 && scaleOk)
    draw = mode == 0 ? centre : inside;
  else
    draw = scaleOk && hit;
  over = hit && !inside;
  under = draw;
  if (!under && !over) return false;
  c.screenPoints.resize(n);
  for (uint32_t i = 0; i < n; ++i)
    c.screenPoints[i] = view.MapToScreen(c.polygon[i].x, kxViewYFromLatitude(c.polygon[i].y));
  return true;
}

bool kxCCoverageTest::Entry(uint32_t index, uint32_t& out) const {
  if (coverage == nullptr || !coverage->drawing || !AnyResult()) return false;
  if (index >= coverage->entries.size()) return false;
  out = coverage->entries[index];
  return (out >> 16) != 0 && draw;
}
