/*
 * Expresses one road line as a chain of segments taken from other lines that share its points, and
 * converts between map units and metres. Match walks the line from its first point: at each step
 * it finds another line running along the same points, adds that line's segments for the common
 * stretch and jumps to where the stretch ends. The conversions are free functions and share no
 * state with the matcher.
 */
#include "kx/network/matcher.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "kx/core/metric.h"

namespace {

constexpr double kMetresPerDegree = 111177.473352039;

bool Same(kxIntPoint_t a, kxIntPoint_t b) { return a.x == b.x && a.y == b.y; }

// Frees the decoded points on every way out of the scope, including the early returns inside
// Match's loops.
struct OwnedLine {
  kxRoadLine line;
  ~OwnedLine() { delete[] line.points; }
};

}  // namespace

// Fails as a whole when some stretch has no partner line, but segments added for earlier stretches
// stay in the output list.
bool kxCSegmentMatcher::Match(const kxLineKey& key, uint16_t roadLevel, kxISegIDList* out) {
  OwnedLine own;
  if (!m_pData || !m_pSegments || !out || !m_pData->DecodeLine(key, &own.line)) return false;
  const kxIntPoint_t* p = own.line.points;
  const int32_t n = own.line.count;
  int32_t d = 0;
  std::vector<kxLineKey> candidates;
  while (d + 1 < n) {
    m_pData->LinesAtPoint(key.map, roadLevel, p[d], &candidates);
    bool found = false;
    int32_t s = 0, e = 0, next = 0;
    kxLineKey object;
    for (const kxLineKey& c : candidates) {
      if (c == key) continue;
      OwnedLine other;
      if (!m_pData->DecodeLine(c, &other.line)) return false;
      const kxIntPoint_t* q = other.line.points;
      const int32_t m = other.line.count;
      int32_t i = 0;
      bool forward = false;
      // Looks for the place where the other line holds both the current point and the next one. If
      // the next one follows, the two lines run the same way; if it comes before, the other line
      // is travelled backward.
      for (; i < m; ++i) {
        if (!Same(q[i], p[d])) continue;
        if (i + 1 < m && Same(q[i + 1], p[d + 1])) {
          forward = true;
          break;
        }
        if (i > 0 && Same(q[i - 1], p[d + 1])) break;
      }
      if (i == m) continue;
      // The common run: to the own line's end when the object holds its
      // last two points, else to the object's far end.
      int32_t end = -1, own = -1;
      if (n >= 2) {
        // Searches from the far end of the other line. With own points A B C D and the other line
        // X A B C D Y, i is 1 and the hit comes at k = 4, so the stretch runs from 1 to 4 and the
        // own line is finished.
        for (int32_t k = forward ? m - 1 : 0; forward ? k > i : k < i; k += forward ? -1 : 1) {
          const int32_t prev = forward ? k - 1 : k + 1;
          if (Same(q[k], p[n - 1]) && Same(q[prev], p[n - 2])) {
            end = k;
            own = n - 1;
            break;
          }
        }
      }
      if (end < 0) {
        const int32_t far = forward ? m - 1 : 0, near = forward ? m - 2 : 1;
        if (near < 0 || near >= m) continue;
        // Here the other line stops inside the own one. As k stays above d, the next step starts
        // further on and the outer loop must end.
        for (int32_t k = n - 1; k > d; --k) {
          if (Same(p[k], q[far]) && Same(p[k - 1], q[near])) {
            end = far;
            own = k;
            break;
          }
        }
      }
      if (end < 0) continue;
      found = true;
      object = c;
      s = i;
      e = end;
      next = own;
      break;
    }
    if (!found) return false;
    kxCSegIDList segments;
    if (!m_pSegments->EnumerateObjectSegments(object, roadLevel, &segments)) return false;
    const bool backward = e < s;
    const int32_t lo = std::min(s, e), hi = std::max(s, e);
    const uint16_t count = segments.GetCount();
    for (uint16_t k = 0; k < count; ++k) {
      kxSegID_t seg = *segments.GetAt(backward ? count - 1 - k : k);
      const int32_t a = std::min(seg.StartIndex(), seg.EndIndex());
      const int32_t b = std::max(seg.StartIndex(), seg.EndIndex());
      // Segments that merely touch the stretch at one end are left out: for a stretch from 3 to 7,
      // a segment from 1 to 3 is skipped and one from 2 to 4 is kept.
      if (b <= lo || a >= hi) continue;
      if (backward) seg.Reverse();
      if (!out->Add(seg)) return false;
    }
    d = next;
  }
  return true;
}

double kxMetresToSquaredDegrees(uint32_t metres) {
  const double d = metres / kMetresPerDegree;
  return d * d;
}

int32_t kxMapDistanceXMetres(const kxUnitTransform_t& t, kxIntPoint_t a, kxIntPoint_t b) {
  const double latitude = a.y * t.yScale + t.yOrigin;
  int32_t w = std::abs(static_cast<int32_t>(std::lround(latitude))) % 180;
  // Folds the whole degrees into 0 to 90: 120 becomes 60, and the cosine is then read from the
  // sine table at index 30.
  if (w > 90) w = 180 - w;
  const double cosine = kxSineTable[90 - w];
  const double dx = std::fabs((static_cast<double>(b.x) - a.x) * t.xScale);
  return static_cast<int32_t>(dx * kMetresPerDegree * cosine + 0.5);
}

int32_t kxMapDistanceYMetres(const kxUnitTransform_t& t, int32_t ya, int32_t yb) {
  const double dy = std::fabs((static_cast<double>(yb) - ya) * t.yScale);
  return static_cast<int32_t>(dy * kMetresPerDegree + 0.5);
}

int32_t kxMetresToMapUnitsY(const kxUnitTransform_t& t, uint32_t metres) {
  // Cuts off the fraction and uses another factor than the distance functions, so converting there
  // and back need not give the same number.
  return static_cast<int32_t>(metres / (t.yScale * 111120.0));
}
