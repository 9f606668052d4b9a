// Chart object pieces: see kx/mapview/chart_draw.h.
#include "kx/mapview/chart_draw.h"

#include <array>
#include <cmath>

#include "kx/mapview/tilt_projection.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

std::array<kxPoint_t, 181> BuildDirections() {
  std::array<kxPoint_t, 181> t{};
  for (int32_t i = 0; i <= 180; ++i) {
    const double a = 2.0 * i * kPi / 180.0;
    t[i] = {static_cast<int32_t>(256 * std::cos(a) + 0.5),
            static_cast<int32_t>(256 * std::sin(a) + 0.5)};
  }
  return t;
}

// A bearing as an index into the direction table: the direction 270 - b,
// halved.
int32_t DirectionIndex(double bearing) {
  double d = 270.0 - std::fmod(bearing, 360.0);
  if (d < 0) d += 360.0;
  if (d >= 360.0) d -= 360.0;
  return static_cast<int32_t>(d) / 2;
}

}  // namespace

const kxPoint_t* kxLightDirections() {
  static const std::array<kxPoint_t, 181> table = BuildDirections();
  return table.data();
}

kxLightColour_t kxLightColourOf(uint8_t code) {
  const bool solid = code >= 1 && code <= 13;
  switch (code) {
    case 1: return {255, 255, 255, solid};
    case 3:
    case 13: return {255, 0, 0, solid};
    case 4: return {0, 255, 0, solid};
    case 5: return {0, 0, 139, solid};
    case 6: return {255, 255, 0, solid};
    case 7: return {169, 169, 169, solid};
    case 8: return {165, 42, 42, solid};
    case 9: return {240, 240, 192, solid};
    case 10: return {0, 0, 255, solid};
    case 11: return {255, 165, 0, solid};
    case 12: return {149, 48, 152, solid};
    default: return {0, 0, 0, solid};
  }
}

void kxDrawLightSector(kxCCanvas* canvas, kxCPerspective* perspective, int32_t x, int32_t y,
                       double startBearing, double endBearing, uint32_t colour, bool solid) {
  if (canvas == nullptr) return;
  int32_t inner = 4, outer = 35;
  if (perspective != nullptr) {
    const double g = (perspective->Tilt() + 1.0) * (perspective->Tilt() + 1.0);
    inner = static_cast<int32_t>(inner * g);
    outer = static_cast<int32_t>(outer * g);
  }
  const kxPoint_t* dir = kxLightDirections();
  // The table's y grows upward (a mathematical angle); the screen's down.
  auto at = [&](int32_t index, int32_t radius) {
    kxPoint_t p{x + radius * dir[index].x / 256, y - radius * dir[index].y / 256};
    if (perspective != nullptr) p = perspective->Project(p.x, p.y);
    return p;
  };
  const int32_t first = DirectionIndex(startBearing), last = DirectionIndex(endBearing);
  for (const int32_t i : {first, last}) {
    const kxPoint_t a = at(i, inner), b = at(i, outer);
    canvas->DrawThinLine(a.x, a.y, b.x, b.y, 0);
  }
  // Bearings grow clockwise, direction indexes the other way: the edge runs
  // from the second limit's index up to the first's, across 360 degrees when
  // it must.
  int32_t steps = first - last;
  if (steps < 0) steps += 180;
  for (int32_t s = 0; s < steps; ++s) {
    if (!solid && (s / 2) % 2 == 1) continue;  // every other pair of segments
    const int32_t i = (last + s) % 180;
    const kxPoint_t a = at(i, outer), b = at(i + 1, outer);
    canvas->DrawThinLine(a.x, a.y, b.x, b.y, colour);
  }
}

int32_t kxDepthRangePalette(double first, double second) {
  if (second <= 0) return 349;
  if (first >= 214748364.6) return 350;
  if (first >= 20) return 349;
  if (first >= 5) return 351;
  return 350;
}
