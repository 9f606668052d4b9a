// Whole-image conversions between planar 4:2:0, planar 4:2:2, packed YUYV,
// BGR24 and RGB565, with the colour tables the kernels share. Every
// routine is pure and reads the pointers as given; accesses of any
// alignment give the same bytes, so there is one path per routine.
#include "imageproc/imgplanes.h"

#include <cstring>

#include "imgkernels.h"

namespace {

// Entry s holds k * (s - zero), so a sample equal to zero contributes nothing. CoefTab(298, 16)
// runs from -4768 at s = 0 to 71222 at s = 255, hence the signed 32-bit entries.
constexpr std::array<int32_t, 256> CoefTab(int32_t k, int32_t zero) {
  std::array<int32_t, 256> t{};
  for (int32_t s = 0; s < 256; ++s) t[static_cast<size_t>(s)] = k * (s - zero);
  return t;
}

// Saturation by lookup: value i sits at index i + 512, so -512 gives 0 and 1535, the last entry,
// gives 255. Values beyond that range have no entry. A luma entry plus a Cb blue entry, shifted
// right by 8, spans -278 to 534 and fits.
constexpr std::array<uint8_t, 2048> MakeClampTab() {
  std::array<uint8_t, 2048> t{};
  for (int32_t i = -512; i < 1536; ++i)
    t[static_cast<size_t>(i + 512)] = static_cast<uint8_t>(i < 0 ? 0 : i > 255 ? 255 : i);
  return t;
}

// Row start of a packed image whose pitch counts pixels of `bpp` bytes.
inline uint8_t* PackedRow(const ImgPlanes* p, int32_t row, int32_t bpp) {
  // Widening row before multiplying does the whole product in ptrdiff_t instead of int32_t. The
  // pitch counts pixels here, but bytes in PlaneAt.
  return p->pixels + static_cast<ptrdiff_t>(row) * p->pitch * bpp;
}
inline uint8_t* PlaneAt(uint8_t* base, int32_t pitch, int32_t row, int32_t col) {
  return base + static_cast<ptrdiff_t>(row) * pitch + col;
}

// Needs no clamp: the weights add up to 220, so white gives (220 * 255) >> 8 = 219, plus 16 = 235,
// and black gives 16.
inline uint8_t LumaOf(int32_t r, int32_t g, int32_t b) {
  return static_cast<uint8_t>(((66 * r + 129 * g + 25 * b) >> 8) + 16);
}
// Cb and Cr of n pixels' sums: floor division by 256 n, n = 1, 2 or 4.
inline uint8_t CbOf(int32_t sr, int32_t sg, int32_t sb, int32_t shift) {
  // The weights cancel (112 - 38 - 74 = 0), so any grey gives exactly 128. Pure blue gives 239 and
  // pure yellow 16, because the shift rounds negative totals down (-28560 >> 8 = -112); no clamp
  // is needed.
  return static_cast<uint8_t>(((112 * sb - 38 * sr - 74 * sg) >> shift) + 128);
}
// The weights cancel here too (112 - 94 - 18 = 0), and the result again stays within 16..239.
inline uint8_t CrOf(int32_t sr, int32_t sg, int32_t sb, int32_t shift) {
  return static_cast<uint8_t>(((112 * sr - 94 * sg - 18 * sb) >> shift) + 128);
}

struct Rgb {
  int32_t r, g, b;
};

// The low bits are left at zero, not filled from the high ones, so full 565 white widens to 248,
// 252, 248 and its luma comes out as 231, where BGR24 white gives 235.
inline Rgb Widen565(const uint8_t* p) {
  const uint16_t v = ImgLoad565(p);
  return {((v >> 11) & 31) << 3, ((v >> 5) & 63) << 2, (v & 31) << 3};
}

// The terms are scaled by 256 and floored by the shift: with zero chroma terms, y = 235 gives 298
// * 219 = 65262, >> 8 = 254. The sum can leave 0..255 on either side, so every channel goes
// through the clamp.
inline void StoreBgr(uint8_t* p, uint8_t y, const ImgChroma& c) {
  const int32_t l = YuvLumaTab[y];
  p[0] = ImgClamp((l + c.tb) >> 8);
  p[1] = ImgClamp((l - c.tg) >> 8);
  p[2] = ImgClamp((l + c.tr) >> 8);
}

// One row of 4:2:0 luma into RGB565 with its chroma row, carries from 0.
void Rgb565Row(uint8_t* out, const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t width) {
  // Lives for one call, so each row starts afresh and rows can be converted in any order. Within
  // the row, pixels must go left to right because each one uses the carries left by the one
  // before.
  ImgCarry k;
  int32_t x = 0;
  for (; x + 1 < width; x += 2) {
    const ImgChroma c = ImgChromaTerms(u[x / 2], v[x / 2]);
    uint16_t p0, p1;
    // The true turns on the equal-luma short cut: when both lumas match, the second pixel repeats
    // the first. ImgYuyvToRgb565 passes false, so the two can give different pixels for the same
    // samples.
    ImgRgb565Pair(y[x], y[x + 1], c, k, true, p0, p1);
    ImgStore565(out + 2 * x, p0);
    ImgStore565(out + 2 * x + 2, p1);
  }
  // An odd last column has a chroma sample of its own: width 5 reads u[2] and v[2], so chroma rows
  // need (width + 1) / 2 samples. The carries continue from the last pair.
  if (x < width)
    ImgStore565(out + 2 * x, ImgRgb565Pixel(y[x], ImgChromaTerms(u[x / 2], v[x / 2]), k));
}

}  // namespace

// The initialisers of these tables are constant expressions, so the tables are filled before any
// dynamic initialisation and other static initialisers can read them.
const std::array<int32_t, 256> YuvLumaTab = CoefTab(298, 16);
const std::array<int32_t, 256> YuvCbBlueTab = CoefTab(517, 128);
const std::array<int32_t, 256> YuvCbGreenTab = CoefTab(100, 128);
const std::array<int32_t, 256> YuvCrGreenTab = CoefTab(208, 128);
const std::array<int32_t, 256> YuvCrRedTab = CoefTab(409, 128);
const std::array<uint8_t, 2048> ClampTab = MakeClampTab();

void ImgCopyRow(const uint8_t* src, uint8_t* dst, int32_t count) {
  // The test also stops a negative count, which would turn into a huge size_t. The rows must not
  // overlap, as memcpy requires.
  if (count > 0) std::memcpy(dst, src, static_cast<size_t>(count));
}

void ImgCopyPlane(const uint8_t* src, uint8_t* dst, int32_t width, int32_t rows, int32_t src_pitch,
                  int32_t dst_pitch) {
  // Goes row by row because the pitches may differ; bytes between width and dst_pitch keep their
  // old contents.
  for (int32_t r = 0; r < rows; ++r)
    ImgCopyRow(src + static_cast<ptrdiff_t>(r) * src_pitch,
               dst + static_cast<ptrdiff_t>(r) * dst_pitch, width);
}

// Repeats each 4:2:0 chroma row for two luma rows, without interpolation. Height 5 sends source
// row 0 to rows 0 and 1, row 1 to rows 2 and 3, and row 2 to row 4 alone, so the source needs
// (luma_height + 1) / 2 rows.
void ImgChromaRowsDouble(const uint8_t* src, uint8_t* dst, int32_t chroma_width,
                         int32_t luma_height, int32_t src_pitch, int32_t dst_pitch) {
  for (int32_t c = 0; c < luma_height / 2; ++c) {
    const uint8_t* s = src + static_cast<ptrdiff_t>(c) * src_pitch;
    ImgCopyRow(s, dst + static_cast<ptrdiff_t>(2 * c) * dst_pitch, chroma_width);
    ImgCopyRow(s, dst + static_cast<ptrdiff_t>(2 * c + 1) * dst_pitch, chroma_width);
  }
  if (luma_height & 1)
    ImgCopyRow(src + static_cast<ptrdiff_t>(luma_height / 2) * src_pitch,
               dst + static_cast<ptrdiff_t>(luma_height - 1) * dst_pitch, chroma_width);
}

// The inverse of the doubling, averaging row pairs and rounding down: 10 and 13 give 11. At height
// 5, row 4 has no partner and is copied to row 2 as it is.
void ImgChromaRowsHalve(const uint8_t* src, uint8_t* dst, int32_t chroma_width, int32_t luma_height,
                        int32_t src_pitch, int32_t dst_pitch) {
  for (int32_t c = 0; c < luma_height / 2; ++c) {
    const uint8_t* a = src + static_cast<ptrdiff_t>(2 * c) * src_pitch;
    const uint8_t* b = a + src_pitch;
    uint8_t* d = dst + static_cast<ptrdiff_t>(c) * dst_pitch;
    for (int32_t x = 0; x < chroma_width; ++x) d[x] = static_cast<uint8_t>((a[x] + b[x]) >> 1);
  }
  if (luma_height & 1)
    ImgCopyRow(src + static_cast<ptrdiff_t>(luma_height - 1) * src_pitch,
               dst + static_cast<ptrdiff_t>(luma_height / 2) * dst_pitch, chroma_width);
}

// Only whole 2x2 blocks: an odd last column or row stays unwritten.
int32_t ImgBgr24ToYuv420(ImgPlanes* dst, const ImgPlanes* src) {
  const int32_t cp = ImgChromaPitch(dst->pitch);
  for (int32_t r = 0; r + 1 < src->height; r += 2) {
    const uint8_t* s0 = PackedRow(src, r, 3);
    const uint8_t* s1 = PackedRow(src, r + 1, 3);
    for (int32_t x = 0; x + 1 < src->width; x += 2) {
      int32_t sr = 0, sg = 0, sb = 0;
      for (int32_t i = 0; i < 4; ++i) {
        // Bit 0 of i picks the column and i / 2 the row, so i = 3 is the lower right pixel.
        const uint8_t* p = (i < 2 ? s0 : s1) + 3 * (x + (i & 1));
        // Bytes are in B, G, R order. The sums stay undivided until CbOf and CrOf, whose shift of
        // 10 is 8 for the weights plus 2 for four pixels, so rounding happens once per block.
        sb += p[0], sg += p[1], sr += p[2];
        *PlaneAt(dst->y, dst->pitch, r + i / 2, x + (i & 1)) = LumaOf(p[2], p[1], p[0]);
      }
      *PlaneAt(dst->u, cp, r / 2, x / 2) = CbOf(sr, sg, sb, 10);
      *PlaneAt(dst->v, cp, r / 2, x / 2) = CrOf(sr, sg, sb, 10);
    }
  }
  return 0;
}

// Every pixel; an incomplete block takes its chroma from the pixels present.
int32_t ImgRgb565ToYuv420(ImgPlanes* dst, const ImgPlanes* src) {
  const int32_t cp = ImgChromaPitch(dst->pitch);
  for (int32_t r = 0; r < src->height; r += 2) {
    const int32_t rows = r + 1 < src->height ? 2 : 1;
    for (int32_t x = 0; x < src->width; x += 2) {
      const int32_t cols = x + 1 < src->width ? 2 : 1;
      int32_t sr = 0, sg = 0, sb = 0;
      for (int32_t i = 0; i < rows; ++i)
        for (int32_t j = 0; j < cols; ++j) {
          const Rgb c = Widen565(PackedRow(src, r + i, 2) + 2 * (x + j));
          sr += c.r, sg += c.g, sb += c.b;
          *PlaneAt(dst->y, dst->pitch, r + i, x + j) = LumaOf(c.r, c.g, c.b);
        }
      // A 3x3 image has blocks of 4, 2, 2 and 1 pixels, giving shifts 10, 9, 9 and 8. A count of 3
      // cannot occur, since rows and cols are each 1 or 2.
      const int32_t shift = rows * cols == 4 ? 10 : rows * cols == 2 ? 9 : 8;
      *PlaneAt(dst->u, cp, r / 2, x / 2) = CbOf(sr, sg, sb, shift);
      *PlaneAt(dst->v, cp, r / 2, x / 2) = CrOf(sr, sg, sb, shift);
    }
  }
  return 0;
}

// Works on whole 2x2 blocks, so an odd last column or row of dst stays unwritten. Sizes come from
// src and are not compared with dst, which must be large enough.
int32_t ImgYuv420ToBgr24(ImgPlanes* dst, const ImgPlanes* src) {
  const int32_t cp = ImgChromaPitch(src->pitch);
  for (int32_t r = 0; r + 1 < src->height; r += 2)
    for (int32_t x = 0; x + 1 < src->width; x += 2) {
      const ImgChroma c =
          ImgChromaTerms(*PlaneAt(src->u, cp, r / 2, x / 2), *PlaneAt(src->v, cp, r / 2, x / 2));
      for (int32_t i = 0; i < 4; ++i)
        StoreBgr(PackedRow(dst, r + i / 2, 3) + 3 * (x + (i & 1)),
                 *PlaneAt(src->y, src->pitch, r + i / 2, x + (i & 1)), c);
    }
  return 0;
}

int32_t ImgYuv420ToRgb565(ImgPlanes* dst, const ImgPlanes* src) {
  const int32_t cp = ImgChromaPitch(src->pitch);
  // Luma rows r and r + 1 share chroma row r / 2. An odd last row is converted as well: at height
  // 5, row 4 reads chroma row 2.
  for (int32_t r = 0; r < src->height; ++r)
    Rgb565Row(PackedRow(dst, r, 2), PlaneAt(src->y, src->pitch, r, 0),
              PlaneAt(src->u, cp, r / 2, 0), PlaneAt(src->v, cp, r / 2, 0), src->width);
  return 0;
}

int32_t ImgYuv420ToYuv422(ImgPlanes* dst, const ImgPlanes* src) {
  if (dst->width != src->width || dst->height != src->height) return 1;
  // Rounded up so that an odd last column keeps its chroma: width 5 has 3 samples per row.
  const int32_t cw = (src->width + 1) / 2;
  ImgCopyPlane(src->y, dst->y, src->width, src->height, src->pitch, dst->pitch);
  ImgChromaRowsDouble(src->u, dst->u, cw, src->height, ImgChromaPitch(src->pitch),
                      ImgChromaPitch(dst->pitch));
  ImgChromaRowsDouble(src->v, dst->v, cw, src->height, ImgChromaPitch(src->pitch),
                      ImgChromaPitch(dst->pitch));
  return 0;
}

// The destination is laid out with the source's pitches, which callers
// rely on; a destination with a smaller pitch cannot hold that, so it is
// refused rather than overrun.
int32_t ImgYuv422ToYuv420(ImgPlanes* dst, const ImgPlanes* src) {
  if (dst->width != src->width || dst->height != src->height) return 1;
  if (dst->pitch < src->pitch) return 2;
  const int32_t cw = (src->width + 1) / 2;
  const int32_t cp = ImgChromaPitch(src->pitch);
  // The source pitch serves both sides: with pitches 64 and 80, the rows written to dst start 64
  // bytes apart. The chroma calls below pass cp twice for the same reason.
  ImgCopyPlane(src->y, dst->y, src->width, src->height, src->pitch, src->pitch);
  ImgChromaRowsHalve(src->u, dst->u, cw, src->height, cp, cp);
  ImgChromaRowsHalve(src->v, dst->v, cw, src->height, cp, cp);
  return 0;
}

// Writes Y, Cb, Y, Cr for each pixel pair and repeats the block's chroma in both rows. An odd last
// column or row stays unwritten.
int32_t ImgYuv420ToYuyv(ImgPlanes* dst, const ImgPlanes* src) {
  if (dst->width != src->width || dst->height != src->height) return 1;
  const int32_t cp = ImgChromaPitch(src->pitch);
  for (int32_t r = 0; r + 1 < src->height; r += 2)
    for (int32_t x = 0; x + 1 < src->width; x += 2) {
      const uint8_t cb = *PlaneAt(src->u, cp, r / 2, x / 2);
      const uint8_t cr = *PlaneAt(src->v, cp, r / 2, x / 2);
      for (int32_t i = 0; i < 2; ++i) {
        uint8_t* o = PackedRow(dst, r + i, 2) + 2 * x;
        o[0] = *PlaneAt(src->y, src->pitch, r + i, x);
        o[1] = cb;
        o[2] = *PlaneAt(src->y, src->pitch, r + i, x + 1);
        o[3] = cr;
      }
    }
  return 0;
}

int32_t ImgYuyvToYuv420(ImgPlanes* dst, const ImgPlanes* src) {
  if (dst->width != src->width || dst->height != src->height) return 1;
  const int32_t cp = ImgChromaPitch(dst->pitch);
  // Two rows at a time, because 4:2:0 keeps one chroma row for both: their samples are averaged,
  // rounding down. An odd last row or column is skipped.
  for (int32_t r = 0; r + 1 < src->height; r += 2)
    for (int32_t x = 0; x + 1 < src->width; x += 2) {
      const uint8_t* a = PackedRow(src, r, 2) + 2 * x;
      const uint8_t* b = PackedRow(src, r + 1, 2) + 2 * x;
      *PlaneAt(dst->y, dst->pitch, r, x) = a[0];
      *PlaneAt(dst->y, dst->pitch, r, x + 1) = a[2];
      *PlaneAt(dst->y, dst->pitch, r + 1, x) = b[0];
      *PlaneAt(dst->y, dst->pitch, r + 1, x + 1) = b[2];
      *PlaneAt(dst->u, cp, r / 2, x / 2) = static_cast<uint8_t>((a[1] + b[1]) >> 1);
      *PlaneAt(dst->v, cp, r / 2, x / 2) = static_cast<uint8_t>((a[3] + b[3]) >> 1);
    }
  return 0;
}

// Every row, carries from 0 per row, no equal-luma short cut; an odd last
// column stays unwritten.
int32_t ImgYuyvToRgb565(ImgPlanes* dst, const ImgPlanes* src) {
  for (int32_t r = 0; r < src->height; ++r) {
    const uint8_t* s = PackedRow(src, r, 2);
    uint8_t* o = PackedRow(dst, r, 2);
    ImgCarry k;
    for (int32_t x = 0; x + 1 < src->width; x += 2) {
      const ImgChroma c = ImgChromaTerms(s[2 * x + 1], s[2 * x + 3]);
      uint16_t p0, p1;
      ImgRgb565Pair(s[2 * x], s[2 * x + 2], c, k, false, p0, p1);
      ImgStore565(o + 2 * x, p0);
      ImgStore565(o + 2 * x + 2, p1);
    }
  }
  return 0;
}

// The type is an index into kConv, so the order of the entries is part of the interface and new
// conversions belong at the end.
int32_t ImgLayoutConvert(ImgPlanes* dst, const ImgPlanes* src, uint32_t type) {
  using Conv = int32_t (*)(ImgPlanes*, const ImgPlanes*);
  static constexpr Conv kConv[] = {ImgBgr24ToYuv420,  ImgRgb565ToYuv420, ImgYuv420ToBgr24,
                                   ImgYuv420ToRgb565, ImgYuv420ToYuv422, ImgYuv422ToYuv420,
                                   ImgYuv420ToYuyv,   ImgYuyvToYuv420,   ImgYuyvToRgb565};
  // Being unsigned, a negative number passed as type becomes large and is refused here.
  // ImgYuv422ToYuv420 also returns 2, for a short destination pitch.
  if (type >= sizeof(kConv) / sizeof(kConv[0])) return 2;
  return kConv[type](dst, src);
}
