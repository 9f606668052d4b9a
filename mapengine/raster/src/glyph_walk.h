// The glyph walk shared by the canvas text, the rotated label's coverage image
// and text measuring: characters left to right from a top-left position, each
// glyph a run of strip columns, clipped to a half-open rectangle.
#pragma once

#include <algorithm>
#include <cstdint>

#include "kx/raster/canvas.h"

namespace kx_raster {

// GlyphPixel for one kind, from the row's first byte.
template <int Kind>
inline uint32_t RowPixel(const uint8_t* row, int32_t u) {
  if constexpr (Kind == 1) {
    return (row[u >> 3] >> (7 - (u & 7))) & 1u;
  } else if constexpr (Kind == 2) {
    return (row[u >> 2] >> (6 - 2 * (u & 3))) & 3u;
  } else {
    return (u & 1) == 0 ? row[u >> 1] >> 4 : row[u >> 1] & 15u;
  }
}

// The raw strip value of column u, row r: a bit, two bits or a nibble; 0 for
// kinds the canvas does not draw.
inline uint32_t GlyphPixel(const kxFont_t& font, int32_t u, int32_t r) {
  const uint8_t* row = font.strip + static_cast<size_t>(r) * font.bytesPerRow;
  switch (font.kind) {
    case 1: return RowPixel<1>(row, u);
    case 2: return RowPixel<2>(row, u);
    case 4:
    case 5: return RowPixel<4>(row, u);
    default: return 0;
  }
}

// One glyph's rows, the kind fixed: the row found once a row, not once a
// pixel.
template <int Kind, class Plot>
inline void WalkGlyphRows(const kxFont_t& font, int64_t u, int64_t firstRow, int64_t n,
                          int64_t start, int64_t end, int64_t y, Plot& plot) {
  for (int64_t r = 0; r < n; ++r) {
    const uint8_t* row =
        font.strip + static_cast<size_t>(static_cast<int32_t>(firstRow + r)) * font.bytesPerRow;
    for (int64_t cx = start; cx < end; ++cx) {
      const int32_t at = static_cast<int32_t>(u + (cx - start));
      if constexpr (Kind == 1) {
        // A blank byte is eight blank pixels: on to the next byte.
        if (row[at >> 3] == 0) {
          cx += 7 - (at & 7);
          continue;
        }
      }
      const uint32_t v = RowPixel<Kind>(row, at);
      if (v != 0) plot(static_cast<int32_t>(cx), static_cast<int32_t>(y + r), v);
    }
  }
}

// Character code as the caller reads it: unsigned bytes, or signed bytes (the
// translucent canvas and the rotated label), where 128..255 fall below any
// first code.
inline int32_t CharCode(char c, bool signedCodes) {
  return signedCodes ? static_cast<int32_t>(static_cast<int8_t>(c))
                     : static_cast<int32_t>(static_cast<uint8_t>(c));
}

// Calls plot(x, y, value) for every non-zero strip pixel that falls inside the
// clip rectangle. Positions are worked in 64 bits so that far-off anchors
// cannot wrap.
template <class Plot>
void WalkGlyphs(const char* text, const kxFont_t* font, int64_t x, int64_t y, int32_t clipLeft,
                int32_t clipRight, int32_t clipTop, int32_t clipBottom, bool signedCodes,
                Plot&& plot) {
  if (text == nullptr || font == nullptr || font->glyphOffsets == nullptr ||
      font->strip == nullptr) {
    return;
  }
  if (font->kind != 1 && font->kind != 2 && font->kind != 4 && font->kind != 5) return;
  int64_t n = font->height;
  int64_t firstRow = 0;
  if (y < clipTop) {
    n -= clipTop - y;
    if (n < 0) return;
    firstRow = clipTop - y;
    y = clipTop;
  }
  if (y + n > clipBottom) n = clipBottom - y;
  for (const char* p = text; *p != 0; ++p) {
    if (x >= clipRight) return;
    const int32_t c = CharCode(*p, signedCodes);
    if (c < font->firstCode || c > font->lastCode) continue;
    int64_t u = font->glyphOffsets[c - font->firstCode];
    int64_t w = int64_t{font->glyphOffsets[c - font->firstCode + 1]} - u;
    int64_t start = x;
    if (x < clipLeft) {
      const int64_t cut = clipLeft - x;
      if (w - cut <= 0) {
        x += w;
        continue;
      }
      w -= cut;
      u += cut;
      start = clipLeft;
    }
    const int64_t end = std::min<int64_t>(start + w, clipRight);
    switch (font->kind) {
      case 1: WalkGlyphRows<1>(*font, u, firstRow, n, start, end, y, plot); break;
      case 2: WalkGlyphRows<2>(*font, u, firstRow, n, start, end, y, plot); break;
      default: WalkGlyphRows<4>(*font, u, firstRow, n, start, end, y, plot); break;
    }
    x = start + w;
  }
}

}  // namespace kx_raster
