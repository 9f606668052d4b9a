// Shape thinning. Output positions never pass input positions, so the
// in-place rewrite reads each point before it can be overwritten.
#include "kx/geometry/thinning.h"

#include <algorithm>
#include <cstdlib>

namespace {
// Drops points that lie strictly within the tolerance of the last kept point on both axes, so a
// tolerance of 0 drops nothing. kxThinArea hands each ring without its closing point to kxThinRun,
// writes the closing point again and moves later rings down by the number removed so far. The run
// works in place and needs its output position at or before its input position.
int64_t Abs(int64_t v) { return v < 0 ? -v : v; }
bool Close(kxIntPoint_t a, kxIntPoint_t b, int64_t tx, int64_t ty) {
  return Abs(int64_t(a.x) - b.x) < tx && Abs(int64_t(a.y) - b.y) < ty;
}
}  // namespace

void kxThinTolerance::Set(kxThinTolerance& t, int32_t x, int32_t y) {
  t.x = x;
  t.y = y;
  auto four = [](int32_t v) {
    // Multiplying in 64 bits and clamping keeps a large tolerance from wrapping to a negative one.
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t(v) * 4, INT32_MIN, INT32_MAX));
  };
  t.x4 = four(x);
  t.y4 = four(y);
}

bool kxThinLine(const kxThinTolerance& t, kxThinLineShape& shape) {
  if (shape.count == 0 || shape.points == nullptr) return true;
  uint32_t kept = 1;
  for (uint32_t j = 1; j < shape.count; ++j) {
    // Measuring from the last kept point stops small steps from adding up unnoticed: x = 0, 4, 9,
    // 12 at equal y with tolerance 10 keeps 0 and 12.
    if (Close(shape.points[kept - 1], shape.points[j], t.x, t.y)) continue;
    shape.points[kept++] = shape.points[j];
  }
  shape.count = kept;
  return true;
}

int32_t kxThinRun(const kxThinTolerance& t, kxThinRunState& run) {
  run.kept = 0;
  const int64_t s = run.start, n = run.examined, o = run.output;
  if (n <= 0 || s < 0 || o < 0 || s + n > int64_t(run.count) || o > s) return 0;
  auto flag = [&](int64_t i) -> uint8_t {
    return (run.flags && i < int64_t(run.count)) ? run.flags[i] : 0;
  };
  run.points[o] = run.points[s];
  if (run.flags) run.flags[o] = run.flags[s];
  int64_t kept = 1;
  int64_t i = s;
  for (int64_t k = 1; k < n; ++k) {
    const int64_t m = i + 1;
    const int64_t last = o + kept - 1;
    // The last examined point stays, and so does a point if it, the last kept one or the next has
    // flag 0; without flags nothing is dropped. The next point must also be within four
    // tolerances: with tolerance 10, kept x = 0 and candidate 5, a next point at 30 lets it go,
    // one at 50 keeps it.
    bool drop = m - s < n - 1 && m + 1 < int64_t(run.count) && flag(last) && flag(m) &&
                flag(m + 1) && Close(run.points[last], run.points[m], t.x, t.y) &&
                Close(run.points[m + 1], run.points[m], t.x4, t.y4);
    if (!drop) {
      run.points[o + kept] = run.points[m];
      if (run.flags) run.flags[o + kept] = run.flags[m];
      ++kept;
    }
    i = m;
  }
  run.kept = static_cast<int32_t>(kept);
  return run.kept;
}

bool kxThinArea(const kxThinTolerance& t, kxThinAreaShape& shape) {
  const uint16_t rings = shape.ringCount;
  if (rings == 0 || shape.points == nullptr || shape.ringStarts == nullptr) return true;
  const uint32_t oldEnd = shape.ringStarts[rings];
  if (oldEnd > shape.count) return true;  // inconsistent part table: leave the shape alone
  int64_t removed = 0;
  int64_t lastOut = 0, lastKept = 0;
  for (uint16_t r = 0; r < rings; ++r) {
    const int64_t sr = shape.ringStarts[r], next = shape.ringStarts[r + 1];
    const int64_t out = sr - removed;
    shape.ringStarts[r] = static_cast<uint16_t>(out);
    if (next - sr < 2) {
      // A ring of fewer than two points has nothing to thin; keep it as it is.
      for (int64_t j = 0; j < next - sr; ++j) {
        shape.points[out + j] = shape.points[sr + j];
        if (shape.flags) shape.flags[out + j] = shape.flags[sr + j];
      }
      lastOut = out;
      lastKept = next - sr - 1;
      if (next - sr == 0) lastKept = -1;
      continue;
    }
    kxThinRunState run{shape.points,
                       shape.flags,
                       shape.count,
                       int32_t(sr),
                       int32_t(next - sr - 1),
                       int32_t(out),
                       0};
    // For a ring at indices 0..5, five points are examined. If three are kept, the closing copy
    // goes to index 3, removed grows by 2 and a ring starting at 6 moves to 4.
    const int64_t kept = kxThinRun(t, run);
    // Single rings are closed the same way as rings of a multi-ring shape.
    shape.points[out + kept] = shape.points[out];
    if (shape.flags) shape.flags[out + kept] = 0;
    removed += (next - sr - 1) - kept;
    lastOut = out;
    lastKept = kept;
  }
  // An empty last ring has lastKept -1, which makes the end equal to its start.
  const int64_t newEnd = lastOut + lastKept + 1;
  shape.ringStarts[rings] = static_cast<uint16_t>(newEnd);
  if (rings >= 3) {
    // Up to rings - 2 points stored after the old end move down behind the new one. newEnd is not
    // past oldEnd, so copying forward reads each point before it is overwritten.
    for (int64_t k = 0; k < rings - 2 && oldEnd + k < shape.count; ++k) {
      shape.points[newEnd + k] = shape.points[oldEnd + k];
      if (shape.flags) shape.flags[newEnd + k] = 0;
    }
  }
  shape.count = static_cast<uint32_t>(int64_t(shape.count) - removed);
  return true;
}
