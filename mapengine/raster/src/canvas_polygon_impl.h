// Polygon fills of kxCCanvasT: an edge table sorted by top row, an active
// edge list kept in x order, runs between pairs of active edges. Included
// once by canvas.cpp.
#pragma once

#include <memory>
#include <new>

#include "canvas_state_impl.h"
#include "kx/raster/raster_math.h"

namespace kx_raster_detail {

// Fills polygons row by row, as a plain colour, a tiled pattern or a vertical gradient. Build
// turns the closed outline into downward edge records, sorted and cut at the clip top; Scan then
// walks the rows, moves edges in and out of the active list and hands clipped column ranges to a
// callback. The three fill methods differ in that callback, which writes pixels through At or
// FillSpan. Build must return true before FirstRow, LastRow or Scan is used, since these read the
// state it leaves.
struct PolyEdge {  // edge table record: rows [yTop, yBottom)
  int32_t yTop;
  int32_t yBottom;
  int32_t xTop;
  int32_t xBottom;
};
// x is the crossing on the row about to be drawn; Scan adds slope once per row, so no division is
// needed after the edge enters.
struct ActiveEdge {
  int32_t yBottom;
  int64_t x;      // 16.16
  int64_t slope;  // 16.16 per row
};

// Scanline state of one fill. Build() returns false when nothing is drawn;
// then Scan() calls row(y) before each row and run(y, left, right) for each
// non-empty run (both columns inside the clip rectangle).
class PolygonScan {
 public:
  // The outline closes itself: the last point joins the first. Two points give the same record
  // twice, which cancels, so a plain line draws nothing.
  bool Build(const kxPoint_t* points, int32_t count, int32_t clipTop, int32_t clipBottom) {
    if (points == nullptr || count < 2) return false;
    // One work allocation per call: the edge table and the active list.
    edges_.reset(new (std::nothrow) PolyEdge[count]);
    // Room for count entries is enough, because an edge enters the active list at most once. A
    // failed allocation ends as an undrawn polygon, not an exception.
    active_.reset(new (std::nothrow) ActiveEdge[count]);
    if (!edges_ || !active_) return false;
    n_ = 0;
    for (int32_t i = 0; i < count; ++i) {
      const kxPoint_t& a = points[i];
      const kxPoint_t& b = points[i + 1 < count ? i + 1 : 0];
      // A horizontal edge crosses no row; its neighbours bound the fill there.
      if (a.y == b.y) continue;
      if (a.y < clipTop && b.y < clipTop) continue;
      if (a.y >= clipBottom && b.y >= clipBottom) continue;
      // Ends are swapped so that yTop < yBottom, which keeps the later divisions by the height
      // nonzero and drops the drawing direction.
      edges_[n_++] = a.y < b.y ? PolyEdge{a.y, b.y, a.x, b.x} : PolyEdge{b.y, a.y, b.x, a.x};
    }
    if (n_ < 2) return false;
    // The sort brings equal tops together, so the duplicate search below can stop at the first
    // different yTop, and Scan can take edges from the front.
    std::stable_sort(edges_.get(), edges_.get() + n_,
                     [](const PolyEdge& l, const PolyEdge& r) { return l.yTop < r.yTop; });
    // Equal records with the same top row cancel in pairs: a spur that runs
    // out and back along one line leaves no trace.
    int32_t kept = 0;
    for (int32_t i = 0; i < n_; ++i) {
      bool cancelled = false;
      for (int32_t j = kept - 1; j >= 0 && edges_[j].yTop == edges_[i].yTop; --j) {
        const PolyEdge& e = edges_[j];
        if (e.yBottom == edges_[i].yBottom && e.xTop == edges_[i].xTop &&
            e.xBottom == edges_[i].xBottom) {
          // Closing the hole by shifting keeps the remaining records sorted. Both copies vanish:
          // the earlier one here, the current one by not being appended.
          std::copy(edges_.get() + j + 1, edges_.get() + kept, edges_.get() + j);
          --kept;
          cancelled = true;
          break;
        }
      }
      if (!cancelled) edges_[kept++] = edges_[i];
    }
    n_ = kept;
    // Top clip; the product is 64-bit so tall, wide edges clip exactly.
    kept = 0;
    for (int32_t i = 0; i < n_; ++i) {
      PolyEdge e = edges_[i];
      if (e.yTop < clipTop) {
        // The bottom row is exclusive, so an edge ending on the clip top covers no visible row.
        if (e.yBottom == clipTop) continue;
        // Example: an edge from (0, -10) to (20, 10) with clipTop 0 gets xTop = 0 + 10 * 20 / 20 =
        // 10. Records cut here were at the front and now share clipTop, so the sort order still
        // holds.
        e.xTop += static_cast<int32_t>(int64_t{clipTop - e.yTop} * (int64_t{e.xBottom} - e.xTop) /
                                       (int64_t{e.yBottom} - e.yTop));
        e.yTop = clipTop;
      }
      edges_[kept++] = e;
    }
    n_ = kept;
    if (n_ < 2) return false;
    int32_t maxBottom = edges_[0].yBottom;
    for (int32_t i = 1; i < n_; ++i) maxBottom = std::max(maxBottom, edges_[i].yBottom);
    firstRow_ = edges_[0].yTop;
    // Without bottom clipping this is maxBottom itself, a row on which no edge is active; Scan
    // still calls row() for it.
    lastRow_ = std::min(maxBottom, clipBottom - 1);
    return true;
  }
  int32_t FirstRow() const { return firstRow_; }
  int32_t LastRow() const { return lastRow_; }

  template <class RowFn, class RunFn>
  void Scan(int32_t xShift, int32_t clipLeft, int32_t clipRight, RowFn&& row, RunFn&& run) {
    int32_t next = 0, nActive = 0;
    for (int64_t y = firstRow_; y <= lastRow_; ++y) {
      int32_t keep = 0;
      for (int32_t i = 0; i < nActive; ++i) {
        // Finished edges leave before new ones enter. At a vertex where one edge ends and the next
        // begins, just one of them counts, which keeps crossings of a closed outline even in
        // number.
        if (active_[i].yBottom > y) active_[keep++] = active_[i];
      }
      nActive = keep;
      while (next < n_ && edges_[next].yTop <= y) {
        const PolyEdge& e = edges_[next++];
        if (e.yBottom <= y) continue;
        ActiveEdge a;
        a.yBottom = e.yBottom;
        a.slope = (int64_t{e.xBottom} - e.xTop) * 65536 / (int64_t{e.yBottom} - e.yTop);
        // Rows advance by one from the smallest top, so an edge enters on its own top row and x
        // starts at xTop plus the shift.
        a.x = (int64_t{e.xTop} + xShift) * 65536 + (y - e.yTop) * a.slope;
        int32_t at = nActive;
        for (int32_t i = 0; i < nActive; ++i) {
          // Edges that start at one point are ordered by slope, so the one heading further left
          // comes first and the pair opens the right way round on the next row.
          if (active_[i].x > a.x || (active_[i].x == a.x && active_[i].slope >= a.slope)) {
            at = i;
            break;
          }
        }
        std::copy_backward(active_.get() + at, active_.get() + nActive,
                           active_.get() + nActive + 1);
        active_[at] = a;
        ++nActive;
      }
      row(static_cast<int32_t>(y));
      for (int32_t i = 0; i + 1 < nActive; i += 2) {
        const int64_t xl = active_[i].x, xr = active_[i + 1].x;
        // Both edges step before the width test, so a pair that meets in a point on this row still
        // moves on.
        active_[i].x += active_[i].slope;
        active_[i + 1].x += active_[i + 1].slope;
        // Zero width draws nothing, even on a whole column where the rounding below would give one
        // pixel.
        if (xl == xr) continue;
        // Left rounds up and right rounds down, both inclusive: 2.25 to 5.75 gives columns 3 to 5,
        // and 2.0 to 5.0 gives 2 to 5.
        const int64_t left = std::max<int64_t>((xl + 65535) >> 16, clipLeft);
        const int64_t right = std::min<int64_t>(xr >> 16, int64_t{clipRight} - 1);
        if (left <= right) {
          run(static_cast<int32_t>(y), static_cast<int32_t>(left), static_cast<int32_t>(right));
        }
      }
    }
  }

 private:
  std::unique_ptr<PolyEdge[]> edges_;
  std::unique_ptr<ActiveEdge[]> active_;
  int32_t n_ = 0;
  // With these defaults the loop in Scan is empty until a Build succeeds.
  int32_t firstRow_ = 0;
  int32_t lastRow_ = -1;
};

}  // namespace kx_raster_detail

// Runs have inclusive ends, hence the length r - l + 1. FillSpan decides between storing and
// blending.
template <class F, bool kT>
void kxCCanvasT<F, kT>::FillPolygon(const kxPoint_t* points, int32_t count, uint32_t colour) {
  kx_raster_detail::PolygonScan scan;
  if (!scan.Build(points, count, m_nClipTop, m_nClipBottom)) return;
  scan.Scan(
      0, m_nClipLeft, m_nClipRight, [](int32_t) {},
      [&](int32_t y, int32_t l, int32_t r) { FillSpan(At(l, y), r - l + 1, colour); });
}

// Pattern tiled from the canvas origin; every edge one pixel further right.
template <class F, bool kT>
void kxCCanvasT<F, kT>::FillPolygonPattern(const kxPoint_t* points, int32_t count,
                                           const kxFillPattern_t* pattern, uint32_t colour,
                                           uint8_t) {
  // Rows and columns are divisors below, so zero must be turned away here.
  if (pattern == nullptr || pattern->pixels == nullptr || pattern->rows <= 0 ||
      pattern->columns <= 0) {
    return;
  }
  kx_raster_detail::PolygonScan scan;
  if (!scan.Build(points, count, m_nClipTop, m_nClipBottom)) return;
  const uint32_t spread = F::Spread(colour);
  scan.Scan(
      1, m_nClipLeft, m_nClipRight, [](int32_t) {},
      [&](int32_t y, int32_t l, int32_t r) {
        // Using canvas coordinates lets neighbouring polygons continue one pattern: with 8 rows, y
        // = 19 reads pattern row 3.
        const uint16_t* row = pattern->pixels + int64_t{y % pattern->rows} * pattern->columns;
        uint16_t* p = At(l, y);
        for (int32_t x = l; x <= r; ++x, ++p) {
          const uint16_t v = row[x % pattern->columns];
          if constexpr (kT) {
            // Here the pattern is a mask: 0x7FFF leaves the pixel alone, and other values blend in
            // colour, not the pattern's own value. The flags are not consulted.
            if (v != 0x7FFF) *p = BlendValue(*p, spread, m_nOpacity >> 3);
          } else {
            // The key test comes before the stencil choice, so key pixels stay untouched in both
            // modes.
            if ((pattern->flags & kPatternColourKey) && v == static_cast<uint16_t>(pattern->key)) {
              continue;
            }
            *p = (pattern->flags & kPatternStencil) ? static_cast<uint16_t>(colour) : v;
          }
        }
      });
}

namespace kx_raster_detail {

// Vertical gradient channels in 16.16 with the scale of 8-bit values.
template <class F>
struct GradientChannels {
  static constexpr int64_t kGreenScale = F::kGreenBits == 6 ? 4 : 8;
  int64_t c[3];
  // A channel of 31 becomes 248; Pack may add noise up to 7, and 255 / 8 is still 31, so noise
  // cannot carry a full channel over.
  static GradientChannels Of(uint32_t colour) {
    return {{int64_t{F::Red(colour)} * 8 * 65536, int64_t{F::Green(colour)} * kGreenScale * 65536,
             int64_t{F::Blue(colour)} * 8 * 65536}};
  }
  uint16_t Pack(uint32_t noiseR = 0, uint32_t noiseG = 0, uint32_t noiseB = 0) const {
    return F::FromChannels(static_cast<uint32_t>(((c[0] >> 16) + noiseR) / 8),
                           static_cast<uint32_t>(((c[1] >> 16) + noiseG) / kGreenScale),
                           static_cast<uint32_t>(((c[2] >> 16) + noiseB) / 8));
  }
};

}  // namespace kx_raster_detail

// The translucent class draws nothing. Otherwise the colour runs from colourFrom at rowFrom to
// about colourTo at rowTo and stays flat outside that range.
template <class F, bool kT>
void kxCCanvasT<F, kT>::FillPolygonGradient(const kxPoint_t* points, int32_t count,
                                            uint32_t colourFrom, uint32_t colourTo, uint8_t dither,
                                            int32_t rowFrom, int32_t rowTo) {
  if constexpr (kT) return;
  using Channels = kx_raster_detail::GradientChannels<F>;
  // A fixed seed gives the same dither noise on every call; it also resets the generator when the
  // polygon turns out empty.
  kxSeedRandom(0);
  kx_raster_detail::PolygonScan scan;
  if (!scan.Build(points, count, m_nClipTop, m_nClipBottom)) return;
  // The default range is taken after clipping, so it follows the visible rows and changes with the
  // clip rectangle.
  if (rowFrom == kGradientRowDefault) rowFrom = scan.FirstRow();
  if (rowTo == kGradientRowDefault) rowTo = scan.LastRow();
  const Channels from = Channels::Of(colourFrom), to = Channels::Of(colourTo);
  int64_t step[3] = {0, 0, 0};
  const int64_t rows = int64_t{rowTo} - rowFrom;
  // The division truncates, so the last row can fall slightly short of colourTo. A one-row range
  // has no step.
  for (int i = 0; i < 3; ++i) step[i] = rows == 0 ? 0 : (to.c[i] - from.c[i]) / rows;
  Channels current = from;
  // A shape starting below the range is flat colourTo; one starting inside it skips ahead by the
  // rows it misses.
  if (scan.FirstRow() > rowTo) {
    current = to;
  } else if (scan.FirstRow() > rowFrom) {
    for (int i = 0; i < 3; ++i) current.c[i] += (int64_t{scan.FirstRow()} - rowFrom) * step[i];
  }
  uint16_t rowColour = current.Pack();
  bool started = false;
  int32_t lastY = 0;
  constexpr uint32_t kGreenNoise = F::kGreenBits == 6 ? 3 : 7;
  scan.Scan(
      0, m_nClipLeft, m_nClipRight,
      [&](int32_t y) {
        // The step belongs to the move from the previous row. With rowFrom 10, rowTo 14 and first
        // row 8, rows 8 to 10 show colourFrom, rows 11 to 14 each add one step, and row 15 adds
        // none.
        if (started && lastY >= rowFrom && lastY < rowTo) {
          for (int i = 0; i < 3; ++i) current.c[i] += step[i];
        }
        started = true;
        lastY = y;
        rowColour = current.Pack();
      },
      [&](int32_t y, int32_t l, int32_t r) {
        uint16_t* p = At(l, y);
        if (!dither) {
          FillSpan(p, r - l + 1, rowColour);
          return;
        }
        for (int32_t x = l; x <= r; ++x) {
          // One random number serves all three channels through separate bit groups starting at
          // bits 0, 4 and 8.
          const uint32_t h = kxRandom();
          *p++ = current.Pack(h & 7, (h >> 4) & kGreenNoise, (h >> 8) & 7);
        }
      });
}
