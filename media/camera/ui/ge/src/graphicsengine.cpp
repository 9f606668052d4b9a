// Primitives, blits and text drawing of the graphics engine, and its error
// report. Every call works out the effective clip and the colour's
// pre-multiplied channels once, then runs over raw rows.
#include <cstdlib>
#include <cstring>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#define GE_WIDE 1
#endif

#include "geinternal.h"

namespace camui {
namespace {

using ge::Blender;
using ge::Clip;

const char* message(int32_t code) {
  switch (code) {
    case 1: return "Invalid parameter given to function.";
    case 2: return "Can not allocate memory.";
    case 3: return "Operation failed.";
    case 4: return "Module not intiialized.";
    case 5: return "Functionality not supported.";
    case 17: return "Default character missing.";
    case 18: return "Glyph currently in use.";
    case 19: return "Resource is corrupted.";
    case 20: return "Glyph cache is corrupted.";
    case 32: return "Unsupported color format.";
    case 33: return "Incompatible bitmap format.";
    default: return nullptr;
  }
}

// How a plain primitive paints: nothing, copy, or blend with the colour's
// alpha. An opaque colour always copies.
enum class Paint { kNone, kCopy, kBlend };

Paint paint_of(uint32_t colour, int32_t mode) {
  if (mode != kGeCopy && mode != kGeBlend) return Paint::kNone;
  const uint32_t a = colour >> 24;
  if (mode == kGeCopy || a == 255) return Paint::kCopy;
  return a == 0 ? Paint::kNone : Paint::kBlend;
}

bool usable(GeBitmap* target) {
  if (!target) {
    GE_REPORT(1);
    return false;
  }
  if (target->format != 0) GE_REPORT(32);
  return true;
}

// The blend rule over n pixels, four at a time: Blender::over in 16-bit
// lanes (blue|green and red|alpha of each pixel), each product of two 8-bit
// values filling one lane; the rest one by one.
typedef uint16_t Lanes8 __attribute__((vector_size(16)));

void blend_run(uint32_t* px, int32_t n, const Blender& bl) {
  const uint16_t low = uint16_t(bl.premultiplied), high = uint16_t(bl.premultiplied >> 16);
  const uint16_t k = uint16_t(bl.inv);
  const Lanes8 alpha = {0, 0xFF00, 0, 0xFF00, 0, 0xFF00, 0, 0xFF00};
  const Lanes8 add = {low, high, low, high, low, high, low, high};
  const Lanes8 inv = {k, k, k, k, k, k, k, k};
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    Lanes8 v;
    std::memcpy(&v, px + i, 16);
    v ^= alpha;
    const Lanes8 even = ((v & 0x00FF) * inv) >> 8;
    const Lanes8 odd = ((v >> 8) * inv) & 0xFF00;
    v = ((even | odd) ^ alpha) + add;
    std::memcpy(px + i, &v, 16);
  }
  for (; i < n; ++i) px[i] = bl.over(px[i]);
}

#if GE_WIDE
// The same rules sixteen pixels a step in AVX-512 registers, the last step
// masked: the packed blend in 16-bit lanes, each pixel with its own
// inverse and pre-multiplied colour where the caller gives them per lane.
#define GE_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl")))
// GCC 12 takes the intrinsics' undefined pass-through operand for a read.
#define GE_QUIET_BEGIN \
  _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wmaybe-uninitialized\"")
#define GE_QUIET_END _Pragma("GCC diagnostic pop")
GE_QUIET_BEGIN

bool have_wide() {
  static const bool have = __builtin_cpu_supports("avx512f") &&
                           __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
  return have;
}

GE_AVX512 inline __mmask16 first_lanes(int32_t n) {
  return n >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << n) - 1);
}

// Blender::over with inv in both 16-bit halves of each pixel's lane.
GE_AVX512 inline __m512i over16(__m512i px, __m512i inv, __m512i add) {
  const __m512i alpha = _mm512_set1_epi32(int32_t(0xFF000000u));
  const __m512i p = _mm512_xor_si512(px, alpha);
  const __m512i even =
      _mm512_srli_epi16(_mm512_mullo_epi16(_mm512_and_si512(p, _mm512_set1_epi16(0x00FF)), inv), 8);
  const __m512i odd = _mm512_and_si512(_mm512_mullo_epi16(_mm512_srli_epi16(p, 8), inv),
                                       _mm512_set1_epi16(int16_t(0xFF00)));
  return _mm512_add_epi32(_mm512_xor_si512(_mm512_or_si512(even, odd), alpha), add);
}

GE_AVX512 void blend_run_wide(uint32_t* px, int32_t n, const Blender& bl) {
  const __m512i inv = _mm512_set1_epi16(int16_t(bl.inv));
  const __m512i add = _mm512_set1_epi32(int32_t(bl.premultiplied));
  for (int32_t i = 0; i < n; i += 16) {
    const __mmask16 k = first_lanes(n - i);
    const __m512i v = _mm512_maskz_loadu_epi32(k, px + i);
    _mm512_mask_storeu_epi32(px + i, k, over16(v, inv, add));
  }
}
GE_QUIET_END
#endif

void blend_pixels(uint32_t* px, int32_t n, const Blender& bl) {
#if GE_WIDE
  if (have_wide()) return blend_run_wide(px, n, bl);
#endif
  blend_run(px, n, bl);
}

// Paints the columns [a, b) of row y, already inside the clip.
inline void span(GeBitmap* t, int32_t y, int32_t a, int32_t b, uint32_t colour, Paint p,
                 const Blender& bl) {
  uint32_t* row = t->pixels + size_t(y) * size_t(t->width);
  if (p == Paint::kCopy)
    for (int32_t x = a; x < b; ++x) row[x] = colour;
  else
    blend_pixels(row + a, b - a, bl);
}

// An inclusive run between u and v (either order) on row y, cut to the clip.
inline void row_run(GeBitmap* t, const Clip& c, int32_t y, int32_t u, int32_t v, uint32_t colour,
                    Paint p, const Blender& bl) {
  if (y < c.T || y >= c.B) return;
  int32_t a = u < v ? u : v, b = (u < v ? v : u) + 1;
  if (a < c.L) a = c.L;
  if (b > c.R) b = c.R;
  if (a < b) span(t, y, a, b, colour, p, bl);
}

inline void column_run(GeBitmap* t, const Clip& c, int32_t x, int32_t u, int32_t v, uint32_t colour,
                       Paint p, const Blender& bl) {
  int32_t a = u < v ? u : v, b = (u < v ? v : u) + 1;
  if (a < c.T) a = c.T;
  if (b > c.B) b = c.B;
  uint32_t* px = t->pixels + size_t(a) * size_t(t->width) + size_t(x);
  for (int32_t y = a; y < b; ++y, px += t->width) *px = p == Paint::kCopy ? colour : bl.over(*px);
}

}  // namespace

void GeReportError(int32_t code, const char* source_path, int32_t line) {
  const char* module = source_path ? source_path : "";
  if (const char* slash = std::strrchr(module, '/'))
    module = slash + 1;
  else if (const char* back = std::strrchr(module, '\\'))
    module = back + 1;
  if (const char* text = message(code))
    DebugPrint("\nERROR: %s Module %s at line %d\n", text, module, int(line));
  else
    DebugPrint("\nERROR: Error code 0x%02X in module %s at line %d\n", unsigned(code), module,
               int(line));
}

int32_t GeColorsDiffer(uint32_t a, uint32_t b) { return a != b; }

uint32_t GeBlend(uint32_t pixel, uint32_t colour, uint32_t a) {
  return Blender(colour, a & 255).over(pixel);
}

void GeSetPixel(GeBitmap* t, const Rect* clip, uint32_t colour, int32_t x, int32_t y,
                int32_t mode) {
  if (!usable(t)) return;
  Clip c = ge::effective_clip(t, clip);
  Paint p = paint_of(colour, mode);
  if (p == Paint::kNone || x < c.L || x >= c.R || y < c.T || y >= c.B) return;
  span(t, y, x, x + 1, colour, p, Blender(colour, colour >> 24));
}

void GeFillRect(GeBitmap* t, const Rect* clip, uint32_t colour, int32_t x0, int32_t y0, int32_t x1,
                int32_t y1, int32_t mode) {
  if (!usable(t)) return;
  Clip c = ge::effective_clip(t, clip);
  Paint p = paint_of(colour, mode);
  if (p == Paint::kNone) return;
  // A reversed axis covers x1 + 1 .. x0, so either way the first point is in.
  int32_t a = x1 < x0 ? x1 + 1 : x0, b = x1 < x0 ? x0 + 1 : x1;
  int32_t top = y1 < y0 ? y1 + 1 : y0, bottom = y1 < y0 ? y0 + 1 : y1;
  if (a < c.L) a = c.L;
  if (b > c.R) b = c.R;
  if (top < c.T) top = c.T;
  if (bottom > c.B) bottom = c.B;
  if (a >= b || top >= bottom) return;
  Blender bl(colour, colour >> 24);
  for (int32_t y = top; y < bottom; ++y) span(t, y, a, b, colour, p, bl);
}

void GeDrawLine(GeBitmap* t, const Rect* clip, uint32_t colour, int32_t x0, int32_t y0, int32_t x1,
                int32_t y1, int32_t mode) {
  if (!usable(t)) return;
  Clip c = ge::effective_clip(t, clip);
  Paint p = paint_of(colour, mode);
  if (p == Paint::kNone || c.empty()) return;
  Blender bl(colour, colour >> 24);
  // The first end point is drawn and the last never, so joined lines do not
  // paint their shared point twice.
  if (y0 == y1) {
    if (x0 == x1) return;
    row_run(t, c, y0, x0, x0 < x1 ? x1 - 1 : x1 + 1, colour, p, bl);
    return;
  }
  if (x0 == x1) {
    if (x0 < c.L || x0 >= c.R) return;
    column_run(t, c, x0, y0, y0 < y1 ? y1 - 1 : y1 + 1, colour, p, bl);
    return;
  }
  bool reversed = false;
  if (y1 < y0) {
    std::swap(x0, x1);
    std::swap(y0, y1);
    reversed = true;
  }
  const int32_t xs = x0, ys = y0, xe = x1, ye = y1;
  if (ys >= c.B || ye < c.T) return;
  const int32_t adx = std::abs(xe - xs), ady = ye - ys;
  if (adx > ady) {
    // One horizontal run per row, 16.16 fixed point.
    const int32_t k = int32_t((int64_t(xe - xs) * 65536) / ady);
    const int32_t s = k >= 0 ? 1 : -1;
    int64_t m = int64_t(xs) * 65536 + k / 2 + (k < 0 ? 0xFFFF : 0);
    int32_t start = reversed ? xs + s : xs;
    for (int32_t y = ys; y <= ye && y < c.B; ++y) {
      int32_t end;
      if (y == ye) {
        end = reversed ? xe : xe - s;
      } else {
        end = int32_t(m >> 16);
        m += k;
      }
      // A run that came out empty (start one step past its end) draws nothing.
      if ((end - start) * s >= 0) row_run(t, c, y, start, end, colour, p, bl);
      start = end + s;
    }
    return;
  }
  // One vertical run per column.
  const int32_t k = int32_t((int64_t(ady) * 65536) / adx);
  const int32_t s = xs <= xe ? 1 : -1;
  int64_t m = int64_t(ys) * 65536 + k / 2;
  int32_t start = reversed ? ys + 1 : ys;
  bool inside = false;
  for (int32_t x = xs;; x += s) {
    int32_t end;
    if (x == xe) {
      end = reversed ? ye : ye - 1;
    } else {
      end = int32_t(m >> 16);
      m += k;
    }
    if (x >= c.L && x < c.R) {
      inside = true;
      if (end >= start) column_run(t, c, x, start, end, colour, p, bl);
    } else if (inside) {
      break;
    }
    start = end + 1;
    if (x == xe) break;
  }
}

namespace {

// The drawn area of a blit after folding negative source positions into the
// destination; false when nothing is left.
struct BlitArea {
  int32_t x0, x1, y0, y1;  // destination, ends excluded
  int32_t sx, sy, dx, dy;
};

bool blit_area(const Clip& c, int32_t sw, int32_t sh, int32_t dx, int32_t dy, int32_t sx,
               int32_t sy, int32_t w, int32_t h, BlitArea* a) {
  if (sx < 0) {
    dx -= sx;
    w += sx;
    sx = 0;
  }
  if (sy < 0) {
    dy -= sy;
    h += sy;
    sy = 0;
  }
  const int32_t cw = w < sw - sx ? w : sw - sx, ch = h < sh - sy ? h : sh - sy;
  a->x0 = dx > c.L ? dx : c.L;
  a->x1 = dx + cw < c.R ? dx + cw : c.R;
  a->y0 = dy > c.T ? dy : c.T;
  a->y1 = dy + ch < c.B ? dy + ch : c.B;
  a->sx = sx;
  a->sy = sy;
  a->dx = dx;
  a->dy = dy;
  return cw > 0 && ch > 0 && a->x1 > a->x0 && a->y1 > a->y0;
}

// Source words onto pixels in the blit's mode and opacity. Pictures repeat
// their words, so the blender of the last word is kept for the next.
template <class Fetch>
void blit(GeBitmap* t, const BlitArea& a, int32_t mode, uint32_t alpha, Fetch fetch) {
  uint32_t last = 0;
  Blender bl(0, 0);  // the blender of word 0 at any opacity
  for (int32_t y = a.y0; y < a.y1; ++y) {
    uint32_t* row = t->pixels + size_t(y) * size_t(t->width);
    const int32_t srow = a.sy + y - a.dy;
    for (int32_t x = a.x0; x < a.x1; ++x) {
      const uint32_t src = fetch(a.sx + x - a.dx, srow);
      const uint32_t sa = src >> 24;
      if (mode == kGeCopy || (alpha == 255 && sa == 255)) {
        row[x] = src;
        continue;
      }
      if (src != last) {
        bl = Blender(src, alpha == 255 ? sa : (sa * alpha) >> 8);
        last = src;
      }
      row[x] = bl.over(row[x]);
    }
  }
}

#if GE_WIDE
GE_QUIET_BEGIN
// The blend of blit() for colour-word sources, sixteen pixels a step: each
// lane makes its word's blender (coverage, inverse, pre-multiplied colour)
// and opaque words at full opacity are copied.
GE_AVX512 void blit_blend_wide(GeBitmap* t, const BlitArea& a, uint32_t alpha, const uint32_t* sp,
                               size_t sw) {
  const int32_t n = a.x1 - a.x0;
  const __m512i low = _mm512_set1_epi32(0x00FF00FF), green = _mm512_set1_epi32(0xFF);
  const __m512i high = _mm512_set1_epi32(0xFF00), full = _mm512_set1_epi16(255);
  const __m512i op = _mm512_set1_epi32(int32_t(alpha));
  for (int32_t y = a.y0; y < a.y1; ++y) {
    uint32_t* d = t->pixels + size_t(y) * size_t(t->width) + size_t(a.x0);
    const uint32_t* s = sp + size_t(a.sy + y - a.dy) * sw + size_t(a.sx + a.x0 - a.dx);
    for (int32_t i = 0; i < n; i += 16) {
      const __mmask16 k = first_lanes(n - i);
      const __m512i src = _mm512_maskz_loadu_epi32(k, s + i);
      const __m512i sa = _mm512_srli_epi32(src, 24);
      __m512i cover = sa;
      __mmask16 copy = 0;
      if (alpha == 255)
        copy = _mm512_cmpeq_epi32_mask(sa, green);
      else
        cover = _mm512_srli_epi32(_mm512_mullo_epi32(sa, op), 8);
      const __m512i c16 = _mm512_or_si512(cover, _mm512_slli_epi32(cover, 16));
      const __m512i pre = _mm512_or_si512(
          _mm512_srli_epi16(_mm512_mullo_epi16(_mm512_and_si512(src, low), c16), 8),
          _mm512_and_si512(
              _mm512_mullo_epi16(_mm512_and_si512(_mm512_srli_epi32(src, 8), green), c16), high));
      const __m512i out =
          over16(_mm512_maskz_loadu_epi32(k, d + i), _mm512_sub_epi16(full, c16), pre);
      _mm512_mask_storeu_epi32(d + i, k, _mm512_mask_mov_epi32(out, copy, src));
    }
  }
}
GE_QUIET_END
#endif

// The checks and the drawn area common to both blits; false when nothing
// is to be drawn. A source format other than 0 is reported and drawn as 0.
template <class Source>
bool blit_start(GeBitmap* t, const Rect* clip, const Source* source, int32_t source_format,
                int32_t dx, int32_t dy, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t mode,
                uint32_t op, BlitArea* a) {
  if (!t || !source) {
    GE_REPORT(1);
    return false;
  }
  if (t->format != 0 || source_format != 0) GE_REPORT(32);
  if ((mode != kGeCopy && mode != kGeBlend) || (mode == kGeBlend && op == 0)) return false;
  return blit_area(ge::effective_clip(t, clip), source->width, source->height, dx, dy, sx, sy, w, h,
                   a);
}

}  // namespace

void GeBlitBitmap(GeBitmap* t, const Rect* clip, const GeBitmap* source, int32_t dx, int32_t dy,
                  int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t mode, int32_t alpha) {
  const uint32_t op = uint32_t(alpha) & 255;
  BlitArea a;
  if (!blit_start(t, clip, source, source ? source->format : 0, dx, dy, sx, sy, w, h, mode, op, &a))
    return;
  if (mode == kGeCopy) {
    for (int32_t y = a.y0; y < a.y1; ++y)
      std::memmove(t->pixels + size_t(y) * size_t(t->width) + size_t(a.x0),
                   source->pixels + size_t(a.sy + y - a.dy) * size_t(source->width) +
                       size_t(a.sx + a.x0 - a.dx),
                   size_t(a.x1 - a.x0) * 4);
    return;
  }
  const uint32_t* sp = source->pixels;
  const size_t sw = size_t(source->width);
#if GE_WIDE
  if (have_wide()) return blit_blend_wide(t, a, op, sp, sw);
#endif
  blit(t, a, mode, op, [sp, sw](int32_t x, int32_t y) { return sp[size_t(y) * sw + size_t(x)]; });
}

void GeBlitBitmap8(GeBitmap* t, const Rect* clip, const GeBitmap8* source, int32_t dx, int32_t dy,
                   int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t mode, int32_t alpha) {
  const uint32_t op = uint32_t(alpha) & 255;
  BlitArea a;
  if (!blit_start(t, clip, source, 0, dx, dy, sx, sy, w, h, mode, op, &a)) return;
  const uint8_t* sp = source->pixels;
  const uint32_t* pal = source->palette;
  const size_t stride = size_t(source->width) + size_t(source->rowSkip);
  blit(t, a, mode, op,
       [sp, pal, stride](int32_t x, int32_t y) { return pal[sp[size_t(y) * stride + size_t(x)]]; });
}

// ---- text ---------------------------------------------------------------------

namespace {

constexpr int32_t kNoLimit = 65535;

int32_t limit_of(int32_t count) { return count == 0 ? kNoLimit : count; }

// Runs f (character, glyph) for each character from text[index] up to count
// of them or the terminator; a character without a glyph is reported and
// skipped. Each glyph is released after its call.
template <class F>
void each_glyph(GeFont* font, const char16_t* text, int32_t index, int32_t count, F f) {
  if (index < 0) index = 0;
  const int32_t n = limit_of(count);
  for (int32_t i = 0; i < n && text[index + i]; ++i) {
    const char16_t ch = text[index + i];
    GeGlyph* g = GenFontGetGlyph(font, ch);
    if (!g) {
      GE_REPORT(3);
      continue;
    }
    f(ch, g);
    GenFontReleaseGlyph(g);
  }
}

// What each level does to a pixel, from the colour's alpha and the mode:
// keep it, write a word, or blend with the level's coverage (coverage of
// 112 and above counts as opaque). Built once per call.
struct Levels {
  enum : uint8_t { kKeep, kWrite, kMix };
  uint8_t how[16] = {};
  uint32_t word[16] = {};
  Blender blend[16];
  Levels(uint32_t kind, uint32_t colour, int32_t mode) {
    const uint32_t a = colour >> 24, rgb = colour & 0x00FFFFFFu;
    for (uint32_t i = 1; i < 16; ++i) {
      uint32_t c;
      if (kind == 13)
        c = i == 1 ? a : 0;
      else if (kind == 12)
        c = i < 4 ? i * (a / 3) : 0;
      else  // kind 11, and what another kind falls back to after its report
        c = i * (a / 15);
      if (c >= 112) c = 255;
      if (mode == kGeCopy) {
        how[i] = kWrite;  // every level but 0, its coverage as the alpha
        word[i] = c << 24 | rgb;
      } else if (c == 255) {
        how[i] = kWrite;
        word[i] = 0xFF000000u | rgb;
      } else if (c > 0) {
        how[i] = kMix;
        blend[i] = Blender(colour, c);
      }
    }
  }
};

#if GE_WIDE
GE_QUIET_BEGIN
// Each level as a blender of sixteen lanes, for glyph rows of up to sixteen
// pixels. A written word is the blend with inverse 0, which leaves
// 0xFF000000 plus the pre-multiplied part whatever the pixel was, so its
// pre-multiplied part is the word less 0xFF000000 (the sum wraps).
struct WideLevels {
  __m512i inv, add;
  __m128i draws;  // per level: nonzero where its pixels change
  GE_AVX512 explicit WideLevels(const Levels& lv) {
    alignas(64) uint32_t v[16], p[16];
    alignas(16) uint8_t d[16];
    for (int i = 0; i < 16; ++i) {
      const bool write = lv.how[i] == Levels::kWrite;
      const uint32_t inv = write ? 0 : lv.blend[i].inv;
      v[i] = inv | inv << 16;
      p[i] = write ? lv.word[i] - 0xFF000000u : lv.blend[i].premultiplied;
      d[i] = lv.how[i] != Levels::kKeep;
    }
    inv = _mm512_load_si512(v);
    add = _mm512_load_si512(p);
    draws = _mm_load_si128(reinterpret_cast<const __m128i*>(d));
  }
};

// Column blocks of sixteen outside, rows inside: a block's lane mask is
// made once. Levels are below 16, which is all a permute index reads.
GE_AVX512 void draw_glyph_wide(GeBitmap* t, const Clip& c, const GeGlyph* g, int32_t x, int32_t y,
                               const WideLevels& lv) {
  int32_t x0 = x + g->xOffset, y0 = y + g->yOffset;
  int32_t a = x0 > c.L ? x0 : c.L, b = x0 + g->width < c.R ? x0 + g->width : c.R;
  int32_t top = y0 > c.T ? y0 : c.T, bottom = y0 + g->height < c.B ? y0 + g->height : c.B;
  if (a >= b || top >= bottom) return;
  const size_t gw = size_t(g->width), tw = size_t(t->width);
  const uint8_t* first = const_cast<GeGlyph*>(g)->levels() + size_t(top - y0) * gw - x0;
  for (int32_t xx = a; xx < b; xx += 16) {
    const __mmask16 k = first_lanes(b - xx);
    const uint8_t* src = first + xx;
    uint32_t* row = t->pixels + size_t(top) * tw + size_t(xx);
    for (int32_t yy = top; yy < bottom; ++yy, src += gw, row += tw) {
      const __m128i bytes = _mm_maskz_loadu_epi8(k, src);
      const __m128i draws = _mm_shuffle_epi8(lv.draws, bytes);
      const __mmask16 m = _mm_mask_test_epi8_mask(k, draws, draws);
      const __m512i level = _mm512_cvtepu8_epi32(bytes);
      const __m512i out =
          over16(_mm512_maskz_loadu_epi32(m, row), _mm512_permutexvar_epi32(level, lv.inv),
                 _mm512_permutexvar_epi32(level, lv.add));
      _mm512_mask_storeu_epi32(row, m, out);
    }
  }
}
GE_QUIET_END
#endif

void draw_glyph(GeBitmap* t, const Clip& c, const GeGlyph* g, int32_t x, int32_t y,
                const Levels& lv) {
  int32_t x0 = x + g->xOffset, y0 = y + g->yOffset;
  int32_t a = x0 > c.L ? x0 : c.L, b = x0 + g->width < c.R ? x0 + g->width : c.R;
  int32_t top = y0 > c.T ? y0 : c.T, bottom = y0 + g->height < c.B ? y0 + g->height : c.B;
  if (a >= b || top >= bottom) return;
  const uint8_t* levels = const_cast<GeGlyph*>(g)->levels();
  for (int32_t yy = top; yy < bottom; ++yy) {
    uint32_t* row = t->pixels + size_t(yy) * size_t(t->width);
    const uint8_t* src = levels + size_t(yy - y0) * size_t(g->width) - x0;
    for (int32_t xx = a; xx < b; ++xx) {
      const uint32_t level = src[xx] & 15;
      if (level == 0) continue;  // most of a glyph's box
      if (lv.how[level] == Levels::kWrite)
        row[xx] = lv.word[level];
      else if (lv.how[level] == Levels::kMix)
        row[xx] = lv.blend[level].over(row[xx]);
    }
  }
}

// Draws the characters; with justify >= 0 the spaces share the room left
// in that width.
void draw_text(GeBitmap* t, const Rect* clip, int32_t x, int32_t y, int32_t justify, GeFont* font,
               const char16_t* text, int32_t index, int32_t count, uint32_t colour, int32_t mode) {
  if (!t || !font || !text) {
    GE_REPORT(1);
    return;
  }
  if (t->format != 0) GE_REPORT(32);
  if (font->kind < 11 || font->kind > 13) GE_REPORT(32);
  if (index < 0) index = 0;
  const int32_t n = limit_of(count);
  int32_t extra = 0, spaces = 0;
  if (justify >= 0) {
    for (int32_t i = 0; i < n && text[index + i]; ++i) spaces += text[index + i] == 32;
    extra = justify - GeGetTextWidth(font, text, index, count);
    if (extra < 0) extra = 0;
  }
  if (font->kind == 13 && (colour >> 24) == 255) mode = kGeCopy;
  const Clip c = ge::effective_clip(t, clip);
  const Levels lv(font->kind, colour, mode);
  const bool paint = mode == kGeCopy || mode == kGeBlend;
  auto walk = [&](auto draw) {
    each_glyph(font, text, index, count, [&](char16_t ch, GeGlyph* g) {
      draw(g, x, y);
      x += g->xAdvance;
      y += g->yAdvance;
      if (ch == 32 && extra > 0 && spaces > 0) {
        const int32_t add = extra / spaces;
        x += add;
        extra -= add;
        --spaces;
      }
    });
  };
#if GE_WIDE
  if (paint && have_wide()) {
    const WideLevels wide(lv);
    walk([&](GeGlyph* g, int32_t gx, int32_t gy) { draw_glyph_wide(t, c, g, gx, gy, wide); });
    return;
  }
#endif
  walk([&](GeGlyph* g, int32_t gx, int32_t gy) {
    if (paint) draw_glyph(t, c, g, gx, gy, lv);
  });
}

}  // namespace

void GeDrawText(GeBitmap* target, const Rect* clip, int32_t x, int32_t y, GeFont* font,
                const char16_t* text, int32_t index, int32_t count, uint32_t colour, int32_t mode,
                int32_t system) {
  if (system) {
    GeDrawSystemText(target, clip, x, y, font, text, index, count, colour, mode);
    return;
  }
  draw_text(target, clip, x, y, -1, font, text, index, count, colour, mode);
}

void GeDrawJustifiedText(GeBitmap* target, const Rect* clip, int32_t x, int32_t y, int32_t width,
                         GeFont* font, const char16_t* text, int32_t index, int32_t count,
                         uint32_t colour, int32_t mode) {
  draw_text(target, clip, x, y, width < 0 ? 0 : width, font, text, index, count, colour, mode);
}

void GeDrawSystemText(GeBitmap* target, const Rect* clip, int32_t, int32_t, GeFont* font,
                      const char16_t* text, int32_t, int32_t, uint32_t colour, int32_t) {
  if (!target || !font || !text) {
    GE_REPORT(1);
    return;
  }
  if (target->format != 0) GE_REPORT(32);
  // As the wide-text-to-integer conversion reads it: blanks, a sign, digits.
  const char16_t* p = text;
  while (*p == u' ' || (*p >= 9 && *p <= 13)) ++p;
  int32_t sign = 1;
  if (*p == u'+' || *p == u'-') sign = *p++ == u'-' ? -1 : 1;
  int64_t number = 0;
  while (*p >= u'0' && *p <= u'9' && number < 0x7FFFFFFF) number = number * 10 + (*p++ - u'0');
  const Clip c = ge::effective_clip(target, clip);
  if (c.empty()) return;
  SysTextRender(target->pixels, Point{target->width, target->height}, int32_t(sign * number),
                Rect{c.L, c.T, c.R, c.B}, 13, colour, 1);
}

void GeGetTextExtent(GeFont* font, const char16_t* text, int32_t index, int32_t count, Rect* out) {
  if (!font || !text) {
    GE_REPORT(1);
    return;
  }
  int32_t left = 65535, top = 65535, right = -65535, bottom = -65535, x = 0, y = 0;
  each_glyph(font, text, index, count, [&](char16_t, GeGlyph* g) {
    const int32_t x0 = x + g->xOffset, y0 = y + g->yOffset;
    if (x0 < left) left = x0;
    if (y0 < top) top = y0;
    if (x0 + g->width > right) right = x0 + g->width;
    if (y0 + g->height > bottom) bottom = y0 + g->height;
    x += g->xAdvance;
    y += g->yAdvance;
  });
  if (out) *out = Rect{left, top, right, bottom};
}

int32_t GeGetTextWidth(GeFont* font, const char16_t* text, int32_t index, int32_t count) {
  if (!font || !text) {
    GE_REPORT(1);
    return 0;
  }
  int32_t width = 0;
  each_glyph(font, text, index, count, [&](char16_t, GeGlyph* g) { width += g->xAdvance; });
  return width;
}

uint16_t* GeWrapText(GeFont* font, const char16_t* text, int32_t index, int32_t maxWidth,
                     int32_t maxHeight) {
  if (!font || !text) {
    GE_REPORT(1);
    return nullptr;
  }
  if (index < 0) index = 0;
  const char16_t* s = text + index;
  uint32_t n = 0;
  while (s[n] && n < 0xFFFF) ++n;
  // Each line takes at least one character and at most three words per
  // character, so count + records + closing word fit in 3n + 2 words.
  auto* out = static_cast<uint16_t*>(EngineAlloc(size_t(n) * 6 + 4));
  if (!out) {
    GE_REPORT(2);
    return nullptr;
  }
  const int32_t line_height = font->ascent + font->descent + font->extLeading;
  uint32_t w = 1, lines = 0, pos = 0;
  int32_t height = maxHeight;
  while (height > 0 && pos < n) {
    const uint32_t start = pos;
    uint32_t i = pos, end = n, last_space = UINT32_MAX;
    int32_t sum = 0;
    bool stop = false;
    for (; i < n; ++i) {
      const char16_t ch = s[i];
      if (ch == 10) {
        end = i + 1;
        break;
      }
      GeGlyph* g = GenFontGetGlyph(font, ch);
      if (!g) {
        GE_REPORT(3);
        continue;
      }
      const int32_t advance = g->xAdvance;
      GenFontReleaseGlyph(g);
      if (ch == 32) {
        sum += advance;
        last_space = i;
        continue;
      }
      if (sum + advance > maxWidth) {
        if (i == start)
          stop = true;
        else
          end = last_space != UINT32_MAX ? last_space + 1 : i;
        break;
      }
      sum += advance;
    }
    if (stop) break;
    if (i == n) end = n;
    bool feed = false;
    uint32_t kept = end;
    while (kept > start && (s[kept - 1] == 32 || s[kept - 1] == 10)) feed |= s[--kept] == 10;
    out[w++] = uint16_t(2 + (kept - start) + (feed ? 1 : 0));
    out[w++] = uint16_t(end - start);
    for (uint32_t k = start; k < kept; ++k) out[w++] = s[k];
    if (feed) out[w++] = 10;
    ++lines;
    height -= line_height;
    pos = end;
  }
  out[0] = uint16_t(lines);
  out[w] = 0;
  return out;
}

void GeFreeWrappedText(uint16_t* lines) {
  if (!lines) {
    GE_REPORT(1);
    return;
  }
  EngineFree(lines);
}

}  // namespace camui
