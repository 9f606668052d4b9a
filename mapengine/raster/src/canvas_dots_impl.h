// Filled dots and bitmap blits of kxCCanvasT. Included once by canvas.cpp.
#pragma once

#include "canvas_state_impl.h"

namespace kx_raster_detail {

// Dot masks by diameter 3-7, centred, row by row: 0 untouched, 1 = 25 %,
// 2 = 50 %, 3 = 75 %, 4 = 100 %.
struct DotMask {
  // Cells on each side of the centre; the mask is a square of 2 * half + 1 cells a side, so half =
  // 2 means 25 cells.
  int half;
  const uint8_t* cells;
};
// Returns null outside 3 to 7, which sends DrawDot on to its computed disc. The tables are static,
// so the pointer stays valid after the call.
inline const DotMask* FindDotMask(int32_t diameter) {
  static const uint8_t k3[] = {1, 3, 1, 3, 4, 3, 1, 3, 1};
  // Diameter 4 keeps the 3 x 3 footprint of diameter 3 and looks larger only through heavier edge
  // cells; 6 does the same with the 5 x 5 footprint of 5.
  static const uint8_t k4[] = {3, 4, 3, 4, 4, 4, 3, 4, 3};
  static const uint8_t k5[] = {0, 1, 3, 1, 0, 1, 4, 4, 4, 1, 3, 4, 4,
                               4, 3, 1, 4, 4, 4, 1, 0, 1, 3, 1, 0};
  static const uint8_t k6[] = {1, 3, 4, 3, 1, 3, 4, 4, 4, 3, 4, 4, 4,
                               4, 4, 3, 4, 4, 4, 3, 1, 3, 4, 3, 1};
  static const uint8_t k7[] = {0, 1, 2, 3, 2, 1, 0, 1, 3, 4, 4, 4, 3, 1, 2, 4, 4,
                               4, 4, 4, 2, 3, 4, 4, 4, 4, 4, 3, 2, 4, 4, 4, 4, 4,
                               2, 1, 3, 4, 4, 4, 3, 1, 0, 1, 2, 3, 2, 1, 0};
  // Entries must stay in diameter order, since the lookup is diameter - 3, and each half must
  // match the length of its cell array.
  static const DotMask kMasks[] = {{1, k3}, {1, k4}, {2, k5}, {2, k6}, {3, k7}};
  if (diameter < 3 || diameter > 7) return nullptr;
  return &kMasks[diameter - 3];
}

}  // namespace kx_raster_detail

// Dots centred on (x, y): one pixel below diameter 3, fixed masks for 3-7, a
// disc fading with the squared distance from 8 on (64-bit, so any diameter
// draws a true disc).
template <class F, bool kT>
void kxCCanvasT<F, kT>::DrawDot(int32_t x, int32_t y, int32_t diameter, uint32_t colour) {
  if (diameter < 1) return;
  const uint32_t spread = F::Spread(colour);
  const int32_t o = m_nOpacity;
  if (diameter <= 2) {
    SolidPixel(x, y, colour);
    return;
  }
  if (const kx_raster_detail::DotMask* mask = kx_raster_detail::FindDotMask(diameter)) {
    const int side = 2 * mask->half + 1;
    const uint32_t s = colour & 0xFFFF;
    for (int row = 0; row < side; ++row) {
      for (int col = 0; col < side; ++col) {
        const uint8_t cell = mask->cells[row * side + col];
        // Computed in 64 bits so that a centre near the int32_t limits cannot overflow before the
        // clip test; the casts below are made only after the pixel is known to be inside.
        const int64_t px = int64_t{x} + col - mask->half, py = int64_t{y} + row - mask->half;
        if (cell == 0 || px < m_nClipLeft || px >= m_nClipRight || py < m_nClipTop ||
            py >= m_nClipBottom) {
          continue;
        }
        uint16_t* p = At(static_cast<int32_t>(px), static_cast<int32_t>(py));
        const uint32_t d = *p;
        if constexpr (kT) {
          // Shifts indexed by cell value, giving weights out of 32. Opacity 128 yields 4, 8 and 16
          // for cells 1, 2 and 4. Cell 3 has no matching shift and uses 191/2048 instead, which
          // yields 11; entries 0 and 3 are placeholders.
          static constexpr int kShift[] = {0, 5, 4, 0, 3};
          const int32_t weight = cell == 3 ? (o * 191) >> 11 : o >> kShift[cell];
          *p = BlendValue(*p, spread, weight);
        } else {
          // Mixes all channels in one integer. The mask drops bits that the shift pushes into the
          // neighbouring channel; without it the colours would bleed into each other.
          const uint32_t q = F::kQuarter;
          switch (cell) {
            // A quarter of the dot plus three quarters of the background: channel values 20 and 8
            // give 8 + 5 - 2 = 11.
            case 1: *p = static_cast<uint16_t>(d + ((s >> 2) & q) - ((d >> 2) & q)); break;
            // Each half loses its lowest bit, so the last term adds one back where both had it
            // set: 5 and 3 give 2 + 1 + 1 = 4.
            case 2:
              *p = static_cast<uint16_t>(((s >> 1) & F::kHalf) + ((d >> 1) & F::kHalf) +
                                         (s & d & F::kHalfCarry));
              break;
            case 3: *p = static_cast<uint16_t>(s - ((s >> 2) & q) + ((d >> 2) & q)); break;
            default: *p = static_cast<uint16_t>(s); break;
          }
        }
      }
    }
    return;
  }
  // Half the diameter rounded down, so 8 and 9 both reach 4 pixels each way from the centre.
  const int64_t h = ((int64_t{diameter} + 2) >> 1) - 1;
  const int64_t left = std::max<int64_t>(x - h, m_nClipLeft);
  const int64_t right = std::min<int64_t>(x + h, m_nClipRight - 1);
  const int64_t top = std::max<int64_t>(y - h, m_nClipTop);
  const int64_t bottom = std::min<int64_t>(y + h, m_nClipBottom - 1);
  if (left > right || top > bottom) return;
  // At least 16, because diameters below 8 have returned by now, so the division below cannot be
  // by zero.
  const int64_t r2 = int64_t{diameter} * diameter / 4;
  for (int64_t py = top; py <= bottom; ++py) {
    for (int64_t px = left; px <= right; ++px) {
      const int64_t D = (px - x) * (px - x) + (py - y) * (py - y);
      // Coverage falls linearly with squared distance: solid up to 3/4 of r2, half at r2, nothing
      // from 5/4. For diameter 8, r2 is 16: D = 12 gives 128 (solid), D = 16 gives 64 (weight 16
      // of 32), D = 20 gives 0 (skipped).
      const int64_t i = 320 + (-256 * D) / r2;
      if (i <= 0) continue;
      uint16_t* p = At(static_cast<int32_t>(px), static_cast<int32_t>(py));
      if (i >= 128) {
        if constexpr (kT) {
          *p = BlendValue(*p, spread, o >> 3);
        } else {
          *p = static_cast<uint16_t>(colour);
        }
      } else {
        // Both scales meet the solid case at i = 128, where i * o >> 10 equals o >> 3, so the rim
        // shows no step.
        const int32_t weight =
            kT ? static_cast<int32_t>((i * o) >> 10) : static_cast<int32_t>(i >> 2);
        *p = BlendValue(*p, spread, weight);
      }
    }
  }
}

namespace kx_raster_detail {

// The part of a w x h bitmap at (x, y) that lies in the clip rectangle.
struct BlitWindow {
  // x and y are the first visible canvas pixel, skip and skipRows the source columns and rows to
  // pass over, columns and rows the visible size.
  int32_t x, y, skip, skipRows, columns, rows;
};
// Returns false and leaves out untouched when nothing is visible. Width 10 at x = -3 in a clip
// from 0 to 5 gives x = 0, skip = 3 and columns = min(7, 5) = 5.
inline bool ClipBlit(int32_t x, int32_t y, int32_t w, int32_t h, int32_t clipLeft,
                     int32_t clipRight, int32_t clipTop, int32_t clipBottom, BlitWindow* out) {
  if (x >= clipRight || y >= clipBottom) return false;
  int32_t skip = 0, skipRows = 0;
  if (x < clipLeft) {
    // Widened because the distance from a far negative x may not fit 32 bits; the narrowing below
    // is fine once s is less than w.
    const int64_t s = int64_t{clipLeft} - x;
    if (s >= w) return false;
    skip = static_cast<int32_t>(s);
    x = clipLeft;
  }
  if (y < clipTop) {
    const int64_t s = int64_t{clipTop} - y;
    if (s >= h) return false;
    skipRows = static_cast<int32_t>(s);
    y = clipTop;
  }
  // Uses x after it was moved to the clip edge. The test that follows also rejects an empty bitmap
  // or an empty clip.
  const int32_t columns = std::min(w - skip, clipRight - x);
  if (columns < 1) return false;
  const int32_t rows = std::min(h - skipRows, clipBottom - y);
  if (rows <= 0) return false;
  *out = {x, y, skip, skipRows, columns, rows};
  return true;
}

}  // namespace kx_raster_detail

// Copies a bitmap in the canvas's format: 32-bit pixels with 5-bit alpha,
// a colour key, or plain rows. No opacity on any class.
template <class F, bool kT>
void kxCCanvasT<F, kT>::DrawBitmap(int32_t x, int32_t y, const kxBitmap_t* bitmap) {
  if (bitmap == nullptr || bitmap->pixels == nullptr) return;
  kx_raster_detail::BlitWindow win;
  if (!kx_raster_detail::ClipBlit(x, y, bitmap->width, bitmap->height, m_nClipLeft, m_nClipRight,
                                  m_nClipTop, m_nClipBottom, &win)) {
    return;
  }
  // Rows are packed with no padding, so the width is the stride in pixels; 64 bits keep the row
  // product from overflowing.
  const int64_t stride = bitmap->width;
  for (int32_t r = 0; r < win.rows; ++r) {
    uint16_t* dst = At(win.x, win.y + r);
    const int64_t first = (win.skipRows + r) * stride + win.skip;
    // Tested first, so a bitmap carrying both flags is drawn by alpha and its colour key is
    // ignored.
    if (bitmap->flags & kBitmapAlpha32) {
      const uint32_t* src = static_cast<const uint32_t*>(bitmap->pixels) + first;
      for (int32_t i = 0; i < win.columns; ++i) {
        const uint32_t u = src[i];
        int32_t a = static_cast<int32_t>(u >> 27);
        // Weights count to 32 but five bits stop at 31; the bump lets a fully opaque pixel replace
        // the background completely.
        if (a == 31) a = 32;
        if (a != 0) dst[i] = BlendValue(dst[i], F::Spread(u & 0xFFFF), a);
      }
    } else if (bitmap->flags & kBitmapColourKey) {
      const uint16_t* src = static_cast<const uint16_t*>(bitmap->pixels) + first;
      const uint16_t key = static_cast<uint16_t>(bitmap->colourKey);
      for (int32_t i = 0; i < win.columns; ++i) {
        if (src[i] != key) dst[i] = src[i];
      }
    } else {
      const uint16_t* src = static_cast<const uint16_t*>(bitmap->pixels) + first;
      std::copy(src, src + win.columns, dst);
    }
  }
}

// Reads 16-bit pixels and looks at no flag but the colour key, so the source must not hold 32-bit
// pixels. The strength is the opacity argument, not the canvas's own m_nOpacity.
template <class F, bool kT>
void kxCCanvasT<F, kT>::DrawBitmapBlended(int32_t x, int32_t y, const kxBitmap_t* bitmap,
                                          int32_t opacity) {
  if (bitmap == nullptr || bitmap->pixels == nullptr) return;
  kx_raster_detail::BlitWindow win;
  if (!kx_raster_detail::ClipBlit(x, y, bitmap->width, bitmap->height, m_nClipLeft, m_nClipRight,
                                  m_nClipTop, m_nClipBottom, &win)) {
    return;
  }
  // The added 1 makes 255 reach the full 32 (31 + 1); 128 gives 17, and 0 to 7 give 1.
  const int32_t weight = (opacity >> 3) + 1;
  const bool keyed = (bitmap->flags & kBitmapColourKey) != 0;
  const uint16_t key = static_cast<uint16_t>(bitmap->colourKey);
  for (int32_t r = 0; r < win.rows; ++r) {
    uint16_t* dst = At(win.x, win.y + r);
    const uint16_t* src = static_cast<const uint16_t*>(bitmap->pixels) +
                          (win.skipRows + r) * int64_t{bitmap->width} + win.skip;
    for (int32_t i = 0; i < win.columns; ++i) {
      if (keyed && src[i] == key) continue;
      dst[i] = BlendValue(dst[i], F::Spread(src[i]), weight);
    }
  }
}
