// Map objects measured in the searches' frame.
#include "searchgeometry.h"

#include <algorithm>
#include <cmath>

#include "kx/core/metric.h"
#include "kx/view/map_axes.h"

namespace kxsearch {

// Turns the integer points of map objects into the searches' frame, degrees with the latitude
// mapped to view y, and measures them there. Bounds and nearest points both start from this
// conversion, so their results can be compared directly with a search centre but not with plain
// latitudes. For areas a containment test comes first, then the edges are searched for the nearest
// point.
kxDblPoint_t kxUnitToFrame(const kxUnitTransform_t* t, kxIntPoint_t p) {
  const kxDblPoint_t d = kxUnitToDegrees(t, p);
  return {d.x, kxViewYFromLatitude(d.y)};
}

float kxFrameCosine(double frameY) {
  const double lat = std::min(std::fabs(frameY), 90.0);
  const int32_t d = std::min(static_cast<int32_t>(lat + 0.5), 90);
  return static_cast<float>(kxSineTable[90 - d]);
}

// An empty shape gives a box of zeros, and a single point gives a box without extent.
kxDblBox_t kxObjectBounds(const kxSearchObject_t& object, const kxUnitTransform_t* t) {
  kxDblBox_t b{0, 0, 0, 0};
  bool first = true;
  for (const kxIntPoint_t& u : object.shape) {
    const kxDblPoint_t p = kxUnitToFrame(t, u);
    if (first) {
      b = {p.x, p.x, p.y, p.y};
      first = false;
      continue;
    }
    b.xmin = std::min(b.xmin, p.x);
    b.xmax = std::max(b.xmax, p.x);
    b.ymin = std::min(b.ymin, p.y);
    b.ymax = std::max(b.ymax, p.y);
  }
  return b;
}

namespace {

// Counts the edges crossed to the right of p; an odd count means inside. A horizontal edge fails
// the first comparison, which also avoids dividing by zero. The ring must not be empty, as j
// starts at n - 1.
bool Inside(const std::vector<kxDblPoint_t>& ring, kxDblPoint_t p) {
  bool in = false;
  const size_t n = ring.size();
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const kxDblPoint_t a = ring[i], b = ring[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) {
      in = !in;
    }
  }
  return in;
}

}  // namespace

bool kxMeasureObject(const kxSearchObject_t& object, const kxUnitTransform_t* t, kxDblPoint_t ref,
                     bool centreKinds, kxDblPoint_t* at) {
  if (object.shape.empty()) return false;
  const uint8_t type = object.recordType;
  if (centreKinds && (type == kxRecordPointA || type == kxRecordPoi || type == kxRecordLineD)) {
    *at = kxBoxCentre(kxObjectBounds(object, t));
    return true;
  }
  std::vector<kxDblPoint_t> pts;
  pts.reserve(object.shape.size());
  for (const kxIntPoint_t& u : object.shape) pts.push_back(kxUnitToFrame(t, u));
  if (type == kxRecordArea && pts.size() >= 3 && Inside(pts, ref)) {
    *at = ref;
    return true;
  }
  if (pts.size() == 1) {
    *at = pts[0];
    return true;
  }
  // Nearest point on the polyline (a closed ring for areas), the longitude
  // scaled by the reference latitude's cosine.
  const double c = kxFrameCosine(ref.y);
  // An area has one more segment, from the last point back to the first.
  const size_t segments = type == kxRecordArea ? pts.size() : pts.size() - 1;
  double best = -1;
  for (size_t i = 0; i < segments; ++i) {
    const kxDblPoint_t a = pts[i], b = pts[(i + 1) % pts.size()];
    const double ax = (a.x - ref.x) * c, ay = a.y - ref.y;
    const double bx = (b.x - ref.x) * c, by = b.y - ref.y;
    const double dx = bx - ax, dy = by - ay;
    const double len = dx * dx + dy * dy;
    // f is where the perpendicular from ref meets the segment, limited to its ends. From (2,-1) to
    // (2,3), relative to ref, it is 4 / 16 = 0.25, the point (2,0). A segment without length uses
    // its start.
    double f = len > 0 ? -(ax * dx + ay * dy) / len : 0.0;
    f = std::clamp(f, 0.0, 1.0);
    const double px = ax + f * dx, py = ay + f * dy;
    const double d = px * px + py * py;
    if (best < 0 || d < best) {
      best = d;
      *at = {a.x + f * (b.x - a.x), a.y + f * (b.y - a.y)};
    }
  }
  return true;
}

}  // namespace kxsearch
