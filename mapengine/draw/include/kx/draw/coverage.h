// A map's coverage and the test that decides, for a view, whether the map is
// drawn and whether its coverage polygon is drawn under or over the maps.
// Boxes and polygon points are degrees (x longitude, y latitude).
#pragma once

#include <cstdint>
#include <vector>

#include "kx/geometry/geometry.h"
#include "kx/view/view_transform.h"

inline constexpr int32_t kxCoverageNameSlots = 8;

struct kxCCoverage {
  uint8_t drawing = 0;   // drawing flag
  uint8_t test = 0;      // test flag; both must be set
  int32_t testKind = 0;  // 2: tested against the view; other: always visible
  kxDblBox_t box{};
  uint8_t boxOnly = 0;
  std::vector<kxDblPoint_t> polygon;
  double scaleLimits[kxCoverageNameSlots] = {};  // per name slot (engine option 0)
  std::vector<kxScreenPoint> screenPoints;       // the polygon on the screen, filled by the test
  std::vector<uint32_t> entries;                 // 4-byte entries by index
};

class kxCCoverageTest {
 public:
  explicit kxCCoverageTest(kxCCoverage* c = nullptr) : coverage(c) {}
  // viewBox in degrees; the view's ground scale is the scale checked.
  bool Test(const kxCViewTransform& view, const kxDblBox_t& viewBox);
  bool Entry(uint32_t index, uint32_t& out) const;
  bool AnyResult() const { return draw || over || under; }

  kxCCoverage* coverage;
  uint8_t draw = 0;   // the area is drawn
  uint8_t over = 0;   // its outline is drawn over the maps
  uint8_t under = 0;  // its polygon is drawn under the maps
  int32_t mode = 0;
};
