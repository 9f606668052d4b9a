// Bitmap-font text, rotated labels and bitmap conversion of kxCCanvasT.
// Included once by canvas.cpp, which instantiates the classes.
#pragma once

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "canvas_state_impl.h"
#include "glyph_walk.h"
#include "kx/raster/raster_math.h"
#include "kx/raster/view_services.h"

// Draws bitmap-font text, level or turned, onto a 16-bit canvas and converts bitmaps to the
// canvas's pixel format. For level text, WalkGlyphs hands glyph pixels to a callback that stores
// or blends the colour. Turned text is first rendered into a coverage image, rotated by quarter
// turns and three passes of ShearLine, then blended four times as a halo and once as the text. The
// pixels of m_RotatedLabel are set only while that label is being drawn. ConvertBitmap is
// independent of the text code and returns null, its own argument or a new malloc block.
template <class F, bool kT>
void kxCCanvasT<F, kT>::DrawText(const char* text, const kxFont_t* font, int32_t x, int32_t y,
                                 uint32_t colour, uint32_t secondColour) {
  if (font == nullptr) return;
  const uint32_t sc = F::Spread(colour & 0xFFFF);
  const uint32_t sc2 = F::Spread(secondColour & 0xFFFF);
  const bool nibbles = font->kind == 4 || font->kind == 5;
  auto plot = [&](int32_t px, int32_t py, uint32_t v) {
    uint16_t* p = At(px, py);
    if (nibbles) {
      // Sixteenths; the green field's lowest bit comes out 0.
      const uint32_t k = kT ? (v * static_cast<uint32_t>(m_nOpacity)) >> 8 : v;
      const uint32_t sd = F::Spread(*p);
      // Green sits in the upper half of a spread value, so one 32-bit multiplication blends all
      // three channels without spilling between them. With k = 15 the sum is 15 parts colour and 1
      // part background.
      const uint32_t blend = sd * 16u + k * (sc - sd);
      if constexpr (F::kGreenBits == 6) {
        *p = static_cast<uint16_t>(((blend >> 4) & 0xF81F) + ((blend >> 20) & 0x0FC0));
      } else {
        *p = static_cast<uint16_t>(((blend >> 4) & 0x7C1F) + ((blend >> 19) & 0x07C0));
      }
      return;
    }
    // Kind 2 alone uses the second colour, from value 2 upward. On a blending canvas the weight is
    // in thirty-seconds: an opacity of 128 becomes 16, an even mix.
    const bool second = font->kind == 2 && v >= 2;
    if constexpr (kT) {
      *p = BlendValue(*p, second ? sc2 : sc, m_nOpacity >> 3);
    } else {
      *p = static_cast<uint16_t>(second ? secondColour : colour);
    }
  };
  kx_raster::WalkGlyphs(text, font, x, y, m_nClipLeft, m_nClipRight, m_nClipTop, m_nClipBottom, kT,
                        plot);
}

namespace kx_raster {

// One shear step along a line: each value keeps g/32 of itself and hands the
// rest on to the next position. Returns the carry left after the line.
inline uint32_t ShearLine(const uint8_t* src, ptrdiff_t srcStep, int32_t count, uint8_t* dst,
                          ptrdiff_t dstStep, int32_t dstCount, int64_t k, int64_t* whole) {
  // The shift rounds towards minus infinity, so f stays within 0..4095 for negative offsets too.
  // For k = -1 this gives q = -1, f = 4095 and g = 0, and each value passes wholly to the
  // following position.
  const int64_t q = k >> 12;
  const int64_t f = k - q * 4096;
  // g is at most 31, so even a whole-pixel offset passes a little on: 255 splits into 247 and a
  // carry of 8.
  const uint32_t g = static_cast<uint32_t>((4095 - f) >> 7);
  uint32_t carry = 0;
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t a = src[i * srcStep];
    // Blank pixels are skipped without a write, so dst must be zeroed beforehand.
    if (a == 0 && carry == 0) continue;
    const uint32_t part = (a * g) >> 5;
    const int64_t pos = q + i;
    // Values outside dst are dropped, yet the carry is still updated so that the next position
    // inside comes out right. As g is constant along the line, part plus carry cannot exceed 255.
    if (pos >= 0 && pos < dstCount)
      dst[pos * dstStep] = static_cast<uint8_t>((part + carry) & 0xFF);
    carry = (a - part) & 0xFF;
  }
  *whole = q;
  return carry;
}

}  // namespace kx_raster

template <class F, bool kT>
void kxCCanvasT<F, kT>::DrawRotatedText(const char* text, const kxFont_t* font, int32_t x,
                                        int32_t y, int32_t dx, int32_t dy, uint32_t colour,
                                        uint32_t haloColour) {
  if constexpr (!kT) {
    (void)text, (void)font, (void)x, (void)y, (void)dx, (void)dy, (void)colour, (void)haloColour;
  } else {
    // Released and cleared before the early returns, so none of them leaves an old pointer in the
    // field.
    delete[] static_cast<uint8_t*>(m_RotatedLabel.pixels);
    m_RotatedLabel.pixels = nullptr;
    if (text == nullptr || font == nullptr) return;

    // Coverage image of the text (signed codes, as this class draws text).
    int64_t w64 = 0;
    for (const char* p = text; *p != 0; ++p) {
      // Codes must be read as WalkGlyphs reads them below, or the measured width would not fit the
      // glyphs drawn.
      const int32_t c = kx_raster::CharCode(*p, true);
      if (c < font->firstCode || c > font->lastCode) continue;
      w64 += font->glyphOffsets[c - font->firstCode + 1] - font->glyphOffsets[c - font->firstCode];
    }
    // w is also the right clip edge for WalkGlyphs, so wider text is cut at column 32767.
    const int32_t w = static_cast<int32_t>(std::min<int64_t>(w64, 0x7FFF));
    const int32_t h = font->height;
    if (w <= 0 || h <= 0) return;
    uint8_t* source = new (std::nothrow) uint8_t[static_cast<size_t>(w) * h]();
    if (source == nullptr) return;
    // The clip rectangle is exactly the image; the callback relies on that, as it indexes source
    // without a bounds test.
    kx_raster::WalkGlyphs(text, font, 0, 0, 0, w, 0, h, true,
                          [&](int32_t px, int32_t py, uint32_t v) {
                            uint8_t value = 0;
                            if (font->kind == 1)
                              value = 255;
                            else if (font->kind == 2)
                              value = v == 1 ? 255 : 0;
                            else
                              value = static_cast<uint8_t>(v * 16);
                            source[static_cast<size_t>(py) * w + px] = value;
                          });

    // Direction: a zero vector has no angle and is drawn level; vectors too
    // long for the 32-bit root are shortened keeping their direction.
    int64_t vx = dx, vy = dy;
    if (vx == 0 && vy == 0) vx = 1;
    // (100000, 0) has a squared length of 10000000000; one halving brings it to 2500000000, which
    // fits 32 bits.
    while (vx * vx + vy * vy > int64_t{UINT32_MAX}) {
      vx /= 2;
      vy /= 2;
    }
    const double len = kxIntSqrtRound(static_cast<uint32_t>(vx * vx + vy * vy));
    const double c = static_cast<double>(vx) / len, s = static_cast<double>(vy) / len;
    const double k45 = std::sin(45 / 57.3);

    // Whole quarter turns, then a residual of at most about 45 degrees.
    int32_t w1src = w, h1src = h;
    double cr = c, sr = s;
    int turn = 0;
    // Turns 1 and 3 exchange width and height. For the direction (0, 5), s is 1, so turn 1 is
    // taken with cr = 1 and sr = 0, and no shear remains.
    if (s > k45) {
      turn = 1, w1src = h, h1src = w, cr = s, sr = -c;
    } else if (c < -k45) {
      turn = 2, cr = -c, sr = -s;
    } else if (s < -k45) {
      turn = 3, w1src = h, h1src = w, cr = -s, sr = c;
    }
    // Fixed point with 12 fraction bits. T is the tangent of half the residual angle; shearing
    // rows by T, columns by S and rows by T again adds up to a rotation.
    const int64_t S = static_cast<int64_t>(sr * 4095), C = static_cast<int64_t>(cr * 4095);
    const int64_t T = static_cast<int64_t>(sr / (cr + 1) * 4095);
    const int64_t wt = w1src, ht = h1src;
    // The added 1 makes up for C being 4095 rather than 4096: a level text of 100 by 10 gets H2 =
    // 9 + 1 and W3 = 99 + 1.
    const int64_t W1 = wt + ((std::llabs(T) * ht) >> 12);
    const int64_t H2 = ((std::llabs(S) * wt) >> 12) + ((C * ht) >> 12) + 1;
    const int64_t W3 = ((std::llabs(S) * ht) >> 12) + ((C * wt) >> 12) + 1;
    // The label's width and height are stored as 16-bit values, so larger results are refused.
    if (W1 <= 0 || H2 <= 0 || W3 <= 0 || W3 > 0xFFFF || H2 > 0xFFFF) {
      delete[] source;
      return;
    }
    const size_t turnedBytes = turn != 0 ? static_cast<size_t>(w) * h : 0;
    // One zeroed block holds the turned copy, if any, followed by the results of the first and
    // second shear.
    uint8_t* scratch = new (std::nothrow)
        uint8_t[turnedBytes + static_cast<size_t>(W1) * ht + static_cast<size_t>(W1) * H2]();
    uint8_t* label = new (std::nothrow) uint8_t[static_cast<size_t>(W3) * H2]();
    if (scratch == nullptr || label == nullptr) {
      delete[] source;
      delete[] scratch;
      delete[] label;
      return;
    }
    const uint8_t* turned = source;
    if (turn != 0) {
      uint8_t* t = scratch;
      for (int32_t row = 0; row < h1src; ++row) {
        for (int32_t col = 0; col < w1src; ++col) {
          int32_t oc = col, orow = row;
          // Turn 1 puts source column 0 in the last row, so the text runs from the last row to the
          // first. Turn 3 puts it in row 0, and turn 2 reverses both axes.
          if (turn == 1) oc = w - 1 - row, orow = col;
          if (turn == 2) oc = w - 1 - col, orow = h - 1 - row;
          if (turn == 3) oc = row, orow = h - 1 - col;
          t[static_cast<size_t>(row) * w1src + col] = source[static_cast<size_t>(orow) * w + oc];
        }
      }
      turned = t;
    }
    uint8_t* first = scratch + turnedBytes;
    uint8_t* second = first + static_cast<size_t>(W1) * ht;
    int64_t q = 0;
    for (int64_t j = 0; j < ht; ++j) {
      // Each row shifts by the lean at its middle, hence the odd factor halved. A negative T is
      // measured from the last row instead, which keeps k from going below zero for either sign.
      const int64_t k = T >= 0 ? (T * (2 * j + 1)) >> 1 : (T * (2 * j + 1 - 2 * ht)) >> 1;
      uint8_t* dst = first + j * W1;
      const uint32_t carry = kx_raster::ShearLine(turned + j * wt, 1, static_cast<int32_t>(wt), dst,
                                                  1, static_cast<int32_t>(W1), k, &q);
      if (q + wt >= 0 && q + wt < W1) dst[q + wt] = static_cast<uint8_t>(carry);
    }
    // The shift shrinks by S from column to column. With S = 2047 and wt = 100, column 0 moves
    // down 99 * 2047 >> 12 = 49 whole rows.
    int64_t k = S > 0 ? (wt - 1) * S : (W1 - wt) * S;
    for (int64_t col = 0; col < W1; ++col, k -= S) {
      uint8_t* dst = second + col;
      const uint32_t carry =
          kx_raster::ShearLine(first + col, static_cast<ptrdiff_t>(W1), static_cast<int32_t>(ht),
                               dst, static_cast<ptrdiff_t>(W1), static_cast<int32_t>(H2), k, &q);
      if (q + ht >= 0 && q + ht < H2) dst[(q + ht) * W1] = static_cast<uint8_t>(carry);
    }
    // For S >= 0, k comes to about zero at row (wt - 1) * S >> 12, where the image's top left
    // corner now lies, so that corner lands in column 0.
    k = S >= 0 ? (-(wt - 1) * T * S) >> 12 : (((1 - H2) * 4096 - (wt - 1) * S) * T) >> 12;
    for (int64_t row = 0; row < H2; ++row, k += T) {
      kx_raster::ShearLine(second + row * W1, 1, static_cast<int32_t>(W1), label + row * W3, 1,
                           static_cast<int32_t>(W3), k, &q);
    }
    delete[] scratch;
    delete[] source;
    m_RotatedLabel.width = static_cast<uint16_t>(W3);
    m_RotatedLabel.height = static_cast<uint16_t>(H2);
    m_RotatedLabel.pixels = label;

    // Four halo copies one pixel off, then the text; the first copy that lies
    // wholly outside the clip rectangle ends the drawing.
    const int64_t x0 = int64_t{x} - W3 / 2, y0 = int64_t{y} - H2 / 2;
    // The text goes at (1, 1) and the halo copies on its four direct neighbours. It has to come
    // last to cover them.
    static constexpr int kOffsets[5][2] = {{1, 0}, {1, 2}, {0, 1}, {2, 1}, {1, 1}};
    for (int copy = 0; copy < 5; ++copy) {
      const int64_t X = x0 + kOffsets[copy][0], Y = y0 + kOffsets[copy][1];
      if (X + W3 < m_nClipLeft || X > m_nClipRight || Y + H2 < m_nClipTop || Y > m_nClipBottom)
        break;
      // A side that is cut gives up one more pixel: X = -3 with a clip edge of 0 gives c0 = 4, so
      // drawing begins at column 1.
      const int64_t c0 = X < m_nClipLeft ? m_nClipLeft - X + 1 : 0;
      const int64_t c1 = X + W3 > m_nClipRight ? m_nClipRight - X - 1 : W3;
      const int64_t r0 = Y < m_nClipTop ? m_nClipTop - Y + 1 : 0;
      const int64_t r1 = Y + H2 > m_nClipBottom ? m_nClipBottom - Y - 1 : H2;
      const uint32_t sc = F::Spread((copy == 4 ? colour : haloColour) & 0xFFFF);
      for (int64_t r = r0; r < r1; ++r) {
        for (int64_t cl = c0; cl < c1; ++cl) {
          const uint8_t a = label[r * W3 + cl];
          // Coverage below 8 would give weight 0. The canvas opacity plays no part in this blend.
          if (a < 8) continue;
          uint16_t* p = At(static_cast<int32_t>(X + cl), static_cast<int32_t>(Y + r));
          *p = BlendValue(*p, sc, a >> 3);
        }
      }
    }
    delete[] label;
    m_RotatedLabel.pixels = nullptr;
  }
}

template <class F, bool kT>
kxBitmap_t* kxCCanvasT<F, kT>::ConvertBitmap(const kxBitmap_t* bitmap, int32_t dither) {
  if (bitmap == nullptr || (bitmap->flags & ~(kBitmapColourKey | kBitmapRgbOrder555)) != 0) {
    return nullptr;
  }
  constexpr bool k555 = F::kGreenBits == 5;
  const bool source555 = (bitmap->flags & kBitmapRgbOrder555) != 0;
  // The result can be the argument itself, so a caller must compare the pointers before freeing
  // it.
  if (bitmap->bitsPerPixel == 16 && source555 == k555) return const_cast<kxBitmap_t*>(bitmap);
  if (bitmap->bitsPerPixel != 16 && bitmap->bitsPerPixel != 24) return nullptr;
  if (bitmap->pixels == nullptr) return nullptr;
  // One allocation: the record, then the pixels just past it.
  const size_t count = static_cast<size_t>(bitmap->width) * bitmap->height;
  // Record and pixels share this block, so one std::free of the returned pointer releases both.
  void* block = std::malloc(sizeof(kxBitmap_t) + count * 2);
  if (block == nullptr) return nullptr;
  kxBitmap_t* out = static_cast<kxBitmap_t*>(block);
  uint16_t* dst = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(block) + sizeof(kxBitmap_t));
  out->bitsPerPixel = 16;
  out->width = bitmap->width;
  out->height = bitmap->height;
  out->colourKey = bitmap->colourKey;
  out->pixels = dst;
  if (bitmap->bitsPerPixel == 16) {
    // Bitmaps in the canvas's own order have already returned, so flipping the bit always yields
    // the canvas's order.
    out->flags = bitmap->flags ^ kBitmapRgbOrder555;
    const uint16_t* src = static_cast<const uint16_t*>(bitmap->pixels);
    for (size_t i = 0; i < count; ++i) {
      const uint32_t p = src[i];
      // Red and green move by one bit while blue stays in place. White survives both ways: 0xFFFF
      // becomes 0x7FFF, and 0x7FFF becomes 0xFFFF.
      dst[i] = static_cast<uint16_t>(k555 ? ((p >> 1) & 0xFFE0) | (p & 0x1F)
                                          : ((p << 1) & 0xFFE0) | (p & 0x1F));
    }
    return out;
  }
  out->flags = k555 ? (bitmap->flags | kBitmapRgbOrder555) : (bitmap->flags & ~kBitmapRgbOrder555);
  const bool keyed = (bitmap->flags & kBitmapColourKey) != 0;
  const uint8_t* src = static_cast<const uint8_t*>(bitmap->pixels);
  for (size_t i = 0; i < count; ++i, src += 3) {
    // The bytes 1, 0, 0 are kept as pixel value 1 and bypass the dither. The shifts below would
    // reduce them to 0, the same as black.
    if (keyed && src[0] == 1 && src[1] == 0 && src[2] == 0) {
      dst[i] = 1;
      continue;
    }
    // For 24-bit pixels the order flag tells which byte comes first: red when it is set, blue
    // otherwise.
    uint32_t r = source555 ? src[0] : src[2], g = src[1], b = source555 ? src[2] : src[0];
    if (dither != 0) {
      // The noise spans just the bits that the packing drops, so a value between two levels goes
      // to either in proportion: 60 becomes level 7 or 8 equally often. Without the cap at 255, a
      // bright channel would spill into its neighbour.
      r = std::min<uint32_t>(r + (std::rand() & 7), 255);
      g = std::min<uint32_t>(g + (std::rand() & (k555 ? 7 : 3)), 255);
      b = std::min<uint32_t>(b + (std::rand() & 7), 255);
    }
    dst[i] = k555 ? static_cast<uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3))
                  : static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
  }
  return out;
}
