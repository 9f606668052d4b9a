// Spatial cell index: numbering, cell geometry, the rectangle cursor (range
// mode ascending, point mode descending) and the radius cursor (rings of
// growing distance over the finest shifted grid). Cell arithmetic is done in
// 64 bits and numbers are unsigned so the deepest level cannot overflow.
#include "kx/records/cell_index.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>

namespace {

// Holds the first number of each grid, in the order the numbers run: level 0 aligned, level 0
// shifted, level 1 aligned and so on. Level 0 takes 0 and 1, level 1 takes 2 to 5 aligned and 6 to
// 14 shifted, and level 2 starts at 15.
struct Bases {
  std::array<uint32_t, kxCellMaxLevel + 2> aligned{};
  std::array<uint32_t, kxCellMaxLevel + 1> shifted{};
  Bases() {
    uint64_t next = 0;
    for (int k = 0; k <= kxCellMaxLevel; ++k) {
      aligned[k] = static_cast<uint32_t>(next);
      next += uint64_t(1) << (2 * k);
      shifted[k] = static_cast<uint32_t>(next);
      // The shifted grid of level 0 is a single cell like the aligned one; 2^k + 1 applies from
      // level 1 on. Side must follow the same rule, or decoded numbers land in the wrong cell.
      const uint64_t side = k == 0 ? 1 : (uint64_t(1) << k) + 1;
      next += side * side;
    }
    aligned[kxCellMaxLevel + 1] = static_cast<uint32_t>(next);  // end of the deepest grid
  }
};

// Built on first use, so a caller running during static initialisation still gets a filled table.
const Bases& B() {
  static const Bases b;
  return b;
}

int64_t Side(int level, bool shifted) {
  if (level == 0) return 1;
  return (int64_t(1) << level) + (shifted ? 1 : 0);
}

int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Cell size at a level, at least one unit so that narrow bounds cannot
// divide by zero.
int64_t CellSize(int32_t lo, int32_t hi, int level) {
  const int64_t s = (int64_t(hi) - lo) / (int64_t(1) << level);
  return s < 1 ? 1 : s;
}

}  // namespace

uint32_t kxCellAlignedBase(int level) {
  // One level past the deepest is accepted here: its entry is the end of level 15.
  return (level < 0 || level > kxCellMaxLevel + 1) ? kxCellNone : B().aligned[level];
}

uint32_t kxCellShiftedBase(int level) {
  return (level < 0 || level > kxCellMaxLevel) ? kxCellNone : B().shifted[level];
}

kxCellIndex* kxCellIndexCreate(const kxIntRect_t& bounds, int highestLevel, bool pointMode,
                               kxCellCursorPool* pool) {
  if (highestLevel < 0 || highestLevel > kxCellMaxLevel) return nullptr;
  kxCellIndex* d = new (std::nothrow) kxCellIndex();
  if (!d) return nullptr;
  d->pool = pool;
  d->bounds = bounds;
  d->levelCount = static_cast<uint16_t>(highestLevel + 1);
  // Number 0 is left out because cell 1, the shifted grid of level 0, covers the same rectangle.
  // With highestLevel 2 the range is cells 1 to 55 and level codes 1 to 5, a level code being 2 *
  // level, plus 1 for the shifted grid.
  d->firstCell = 1;
  d->lastCell = B().aligned[d->levelCount] - 1;
  d->firstLevelCode = 1;
  d->lastLevelCode = static_cast<uint16_t>(2 * d->levelCount - 1);
  d->flags = pointMode ? 1 : 0;
  return d;
}

void kxCellIndexDestroy(kxCellIndex* d) {
  if (!d) return;
  if (d->cursor) d->cursor->Destroy();
  delete d;
}

// Both ends are inclusive, and both are decoded before anything is written, so a refused call
// leaves the index as it was. The range 6 to 14 gives level code 3 at both ends, the shifted grid
// of level 1 alone.
bool kxCellIndexSetRange(kxCellIndex& d, uint32_t first, uint32_t last) {
  if (first == kxCellNone || last == kxCellNone || last < first) return false;
  int32_t x, y;
  bool s1, s2;
  const int l1 = kxCellOfNumber(first, x, y, s1), l2 = kxCellOfNumber(last, x, y, s2);
  if (l1 < 0 || l2 < 0) return false;
  d.firstCell = first;
  d.lastCell = last;
  d.firstLevelCode = static_cast<uint16_t>(2 * l1 + (s1 ? 1 : 0));
  d.lastLevelCode = static_cast<uint16_t>(2 * l2 + (s2 ? 1 : 0));
  return true;
}

// Finds the deepest level whose aligned base is not above the number, then the grid within it. For
// 10 the level is 1 (2 <= 10 < 15), the grid is shifted (10 >= 6), and offset 4 on a side of 3
// gives x 1, y 1. The outputs stay unwritten when the result is -1.
int kxCellOfNumber(uint32_t a, int32_t& x, int32_t& y, bool& shifted) {
  if (a >= B().aligned[kxCellMaxLevel + 1]) return -1;
  int k = kxCellMaxLevel;
  while (k > 0 && B().aligned[k] > a) --k;
  shifted = a >= B().shifted[k];
  const uint32_t off = a - (shifted ? B().shifted[k] : B().aligned[k]);
  const int64_t side = Side(k, shifted);
  x = static_cast<int32_t>(off % side);
  y = static_cast<int32_t>(off / side);
  return k;
}

uint32_t kxCellNumber(int32_t x, int32_t y, int level, bool shifted) {
  if (level < 0 || level > kxCellMaxLevel) return kxCellNone;
  const int64_t side = Side(level, shifted);
  // Without this check an x equal to the side would name the first cell of the next row.
  if (x < 0 || y < 0 || x >= side || y >= side) return kxCellNone;
  const uint64_t base = shifted ? B().shifted[level] : B().aligned[level];
  return static_cast<uint32_t>(base + uint64_t(y) * side + x);
}

kxIntRect_t kxCellRect(const kxIntRect_t& b, int level, bool shifted, int32_t x, int32_t y) {
  const int64_t w = (int64_t(b.xmax) - b.xmin) / (int64_t(1) << level);
  const int64_t h = (int64_t(b.ymax) - b.ymin) / (int64_t(1) << level);
  int64_t x0 = b.xmin + w * x, y0 = b.ymin + h * y;
  // Shifted cells straddle the aligned borders: over bounds 0..1000 at level 2, column 0 spans
  // -125..125 and column 4 spans 875..1125.
  if (shifted && level > 0) {
    x0 -= w / 2;
    y0 -= h / 2;
  }
  return {Clamp32(x0), Clamp32(y0), Clamp32(x0 + w), Clamp32(y0 + h)};
}

bool kxCellRectOfNumber(uint32_t number, const kxIntRect_t& b, kxIntRect_t& out) {
  int32_t x, y;
  bool shifted;
  const int level = kxCellOfNumber(number, x, y, shifted);
  if (level < 0) return false;
  kxIntRect_t r = kxCellRect(b, level, shifted, x, y);
  r.xmin = std::max(r.xmin, b.xmin);
  r.ymin = std::max(r.ymin, b.ymin);
  r.xmax = std::min(r.xmax, b.xmax);
  r.ymax = std::min(r.ymax, b.ymax);
  out = r;
  return true;
}

bool kxCCellCursor::ClippedRect(kxIntRect_t& r) {
  // The rectangle is worked out on first request and kept until a move to another cell clears bit
  // 0.
  if (!(state & 1)) {
    if (index == nullptr || !kxCellRectOfNumber(number, index->bounds, rect_)) return false;
    state |= 1;
  }
  r = rect_;
  return true;
}

// ---------------------------------------------------------------- rectangle cursor

void kxCRectCellCursor::Destroy() {
  // A pooled cursor is an element of its pool's array and must not be deleted by itself;
  // kxCellCursorPoolRelease gives its slot back.
  if (!pooled) delete this;
}

void kxCRectCellCursor::SetCell(int32_t cx, int32_t cy, int32_t code) {
  x = cx;
  y = cy;
  levelCode_ = code;
  number = kxCellNumber(cx, cy, code / 2, (code & 1) != 0);
  state &= ~1;
}

// Works out the span of cells meeting the query for each level code, then places the cursor on the
// first of them within the index's number range. The cursor keeps a pointer to d, which must
// outlive the walk. Each early return leaves the cursor inactive.
void kxCRectCellCursor::Start(const kxIntRect_t& q, const kxCellIndex& d) {
  index = &d;
  query_ = q;
  mask_ = 0;
  state = 0;
  number = kxCellNone;
  mode_ = ((d.flags & 1) && q.xmin == q.xmax && q.ymin == q.ymax) ? 2 : 0;
  for (auto& r : ranges_) r[0] = r[1] = r[2] = r[3] = -1;
  const int L = d.levelCount;
  if (L < 1 || L > kxCellMaxLevel + 1) return;
  const kxIntRect_t& b = d.bounds;
  const int64_t wF = CellSize(b.xmin, b.xmax, L - 1), hF = CellSize(b.ymin, b.ymax, L - 1);
  auto store = [&](int code, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t side) {
    // Clamped to the grid: cells beyond it hold nothing.
    x0 = std::max<int64_t>(x0, 0);
    y0 = std::max<int64_t>(y0, 0);
    x1 = std::min<int64_t>(x1, side - 1);
    y1 = std::min<int64_t>(y1, side - 1);
    if (x0 > x1 || y0 > y1) return;
    ranges_[code][0] = int32_t(x0);
    ranges_[code][1] = int32_t(y0);
    ranges_[code][2] = int32_t(x1);
    ranges_[code][3] = int32_t(y1);
  };
  for (int k = L - 1; k >= 0; --k) {
    const int64_t w = wF << (L - 1 - k), h = hF << (L - 1 - k);
    const int64_t qx0 = q.xmin, qy0 = q.ymin, qx1 = q.xmax, qy1 = q.ymax;
    // The - 1 on the low side also takes in the cell that ends exactly at the query's edge: with w
    // = 250 and a query starting 500 units in, 499 / 250 gives column 1, spanning 250..500.
    store(2 * k, (qx0 - b.xmin - 1) / w, (qy0 - b.ymin - 1) / h,
          (qx1 - b.xmin) / w - (q.xmax == b.xmax ? 1 : 0),
          (qy1 - b.ymin) / h - (q.ymax == b.ymax ? 1 : 0), Side(k, false));
    if (k > 0) {
      // Adding half a cell makes up for the shift: 500 units in, (500 + 125 - 1) / 250 gives
      // column 2, which spans 375..625.
      store(2 * k + 1, (qx0 + w / 2 - b.xmin - 1) / w, (qy0 + h / 2 - b.ymin - 1) / h,
            (qx1 + w / 2 - b.xmin) / w, (qy1 + h / 2 - b.ymin) / h, Side(k, true));
    } else {
      // Both grids of level 0 have one cell, and the default range starts at code 1, so code 1
      // needs the span too.
      for (int n = 0; n < 4; ++n) ranges_[1][n] = ranges_[0][n];
    }
  }

  int32_t cx, cy;
  bool shifted;
  if (!(mode_ & 2)) {
    const int level = kxCellOfNumber(d.firstCell, cx, cy, shifted);
    int32_t code = level < 0 ? d.lastLevelCode + 1 : 2 * level + (shifted ? 1 : 0);
    // Move forward to the first cell of the ranges at or after the first cell.
    while (code <= d.lastLevelCode) {
      const int32_t* r = ranges_[code];
      if (r[0] < 0 || cy > r[3]) {
        ++code;
        // The lowest values send the next pass through the cy < r[1] branch, which lands on the
        // first cell of the new grid's span.
        cx = INT32_MIN;
        cy = INT32_MIN;
        continue;
      }
      if (cy < r[1]) {
        cx = r[0];
        cy = r[1];
      } else if (cx < r[0]) {
        cx = r[0];
      } else if (cx > r[2]) {
        ++cy;
        cx = r[0];
        continue;
      }
      break;
    }
    if (code > d.lastLevelCode) return;
    SetCell(cx, cy, code);
    // Numbers only rise during this walk, so a first hit beyond the last cell means there is
    // nothing to visit.
    if (number == kxCellNone || number > d.lastCell) return;
  } else {
    // Point mode mirrors the search above from the other end, so the finest cells come first and
    // level 0 last.
    const int level = kxCellOfNumber(d.lastCell, cx, cy, shifted);
    int32_t code = level < 0 ? d.lastLevelCode : 2 * level + (shifted ? 1 : 0);
    if (level < 0) cx = cy = INT32_MAX;
    // Move backward to the last cell of the ranges at or before the last cell.
    while (code >= d.firstLevelCode) {
      const int32_t* r = ranges_[code];
      if (r[0] < 0 || cy < r[1]) {
        --code;
        cx = INT32_MAX;
        cy = INT32_MAX;
        continue;
      }
      if (cy > r[3]) {
        cx = r[2];
        cy = r[3];
      } else if (cx > r[2]) {
        cx = r[2];
      } else if (cx < r[0]) {
        --cy;
        cx = r[2];
        continue;
      }
      break;
    }
    if (code < d.firstLevelCode) return;
    SetCell(cx, cy, code);
    if (number == kxCellNone || number < d.firstCell) return;
  }
  state |= 2;
}

// Bit n of the mask lets the descending walk enter level code n. It takes effect only in point
// mode, once per Start, and while the current grid's span is a single cell; the current cell is
// not tested against it.
void kxCRectCellCursor::SetLevelMask(uint32_t mask) {
  if (mask == 0 || !(mode_ & 2) || (mode_ & 1) || !Active()) return;
  const int32_t* r = ranges_[levelCode_];
  if (r[0] == r[2] && r[1] == r[3]) {
    mask_ = mask;
    mode_ |= 1;
  }
}

bool kxCRectCellCursor::Advance() {
  if (!Active() || index == nullptr) return false;
  const kxCellIndex& d = *index;
  int32_t cx = x, cy = y, code = levelCode_;
  if (!(mode_ & 2)) {
    ++cx;
    if (cx > ranges_[code][2]) {
      ++cy;
      if (cy > ranges_[code][3]) {
        do {
          ++code;
        } while (code <= d.lastLevelCode && RangeEmpty(code));
        if (code > d.lastLevelCode) {
          state &= ~2;
          return false;
        }
        cx = ranges_[code][0];
        cy = ranges_[code][1];
      } else {
        cx = ranges_[code][0];
      }
    }
    SetCell(cx, cy, code);
    if (number == kxCellNone || number > d.lastCell) {
      state &= ~2;
      return false;
    }
    return true;
  }
  --cx;
  if (cx < ranges_[code][0]) {
    --cy;
    if (cy < ranges_[code][1]) {
      // Grids with an empty span or a cleared mask bit are passed over; the lower limit is again
      // tested first, as the code can reach -1.
      do {
        --code;
      } while (code >= d.firstLevelCode &&
               (RangeEmpty(code) || ((mode_ & 1) && !(mask_ & (1u << code)))));
      if (code < d.firstLevelCode) {
        state &= ~2;
        return false;
      }
      cx = ranges_[code][2];
      cy = ranges_[code][3];
    } else {
      cx = ranges_[code][2];
    }
  }
  SetCell(cx, cy, code);
  if (number == kxCellNone || number < d.firstCell) {
    state &= ~2;
    return false;
  }
  return true;
}

// Compares the cell as clipped to the bounds, so a border cell counts as inside even if its
// unclipped half reaches beyond the query. Touching edges count as inside.
bool kxCRectCellCursor::IsCellInside() {
  kxIntRect_t r;
  if (!ClippedRect(r)) return false;
  return r.xmin >= query_.xmin && r.xmax <= query_.xmax && r.ymin >= query_.ymin &&
         r.ymax <= query_.ymax;
}

// ---------------------------------------------------------------- cursor pool

kxCRectCellCursor* kxCellCursorPoolGet(kxCellCursorPool& pool) {
  for (int n = 0; n < 5; ++n) {
    if (!pool.used[n]) {
      pool.used[n] = 1;
      pool.cursors[n].pooled = true;
      return &pool.cursors[n];
    }
  }
  // With all five slots taken the cursor comes from the heap with pooled still false, so Destroy
  // can delete it. The result is null when memory runs out.
  return new (std::nothrow) kxCRectCellCursor();
}

void kxCellCursorPoolRelease(kxCellCursorPool& pool, kxCRectCellCursor* cursor) {
  if (cursor == nullptr) return;
  for (int n = 0; n < 5; ++n) {
    // The address alone tells a pooled cursor from a heap one.
    if (cursor == &pool.cursors[n]) {
      pool.used[n] = 0;
      return;
    }
  }
  delete cursor;
}
