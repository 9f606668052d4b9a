// The image engine's converter interface over the pixel pipeline's row
// converters: equal formats copy, other pairs go through LineConv; blits
// pick the nearest source pixel of each destination pixel. This is the one
// file to replace when the pipeline's own converters and blit contexts
// serve these calls.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "media/imgconvert.h"
#include "media/lineconv.h"
#include "media/pixfmt.h"

// Turns pixel rows of one format into another and builds two whole-picture operations on that. A
// converter is created for a pair of ids, optionally configured, run over any number of rows and
// then destroyed by its owner. The blit and the scaler each build one output row in a temporary
// buffer with nearest sampling, then hand it to a converter or copy it straight out. The scaler
// uses 24-bit blue, green, red as its meeting format, so it may need one converter on the way in
// and another on the way out. Status 0 means success throughout.
struct ImgRowConverter {
  LineConv* line;  // null: a copy of bytesPerPixel × width per row
  int32_t srcBits;
};

// Returns 2 for a null out, 3 when either id has no known pixel size, 4 when memory runs out, and
// otherwise the line converter's own status. On failure *out stays null; on success the caller
// owns the result and releases it with ImgConvDestroy.
int32_t ImgConvCreate(uint32_t srcId, uint32_t dstId, ImgRowConverter** out) {
  if (!out) return 2;
  *out = nullptr;
  const int32_t bits = PixFmtBitsPerPixel(srcId);
  if (bits == 0 || PixFmtBitsPerPixel(dstId) == 0) return 3;
  // The zeroed allocation leaves line null, which is what selects the copy path when both ids are
  // equal.
  auto* c = static_cast<ImgRowConverter*>(std::calloc(1, sizeof(ImgRowConverter)));
  if (!c) return 4;
  c->srcBits = bits;
  if (srcId != dstId) {
    const int32_t st = LineConvCreate(LineConvPair(srcId, dstId), &c->line);
    if (st != 0) {
      std::free(c);
      return st;
    }
  }
  *out = c;
  return 0;
}

int32_t ImgConvSetPalette(ImgRowConverter* c, const uint8_t* palette) {
  if (!c || !palette) return 2;
  // A plain copy needs no palette, so the call succeeds without storing anything.
  return c->line ? LineConvSetPalettes(c->line, palette, nullptr) : 0;
}

void ImgConvSetAlphaSense(ImgRowConverter* c, int32_t sense) {
  if (c && c->line) LineConvSetAlphaSense(c->line, sense);
}

void ImgConvSetAlphaBlend(ImgRowConverter* c, int32_t on) {
  if (c && c->line) LineConvSetAlphaBlend(c->line, on);
}

// Unlike the palette call, this one reports 3 on a copying converter, because there is no line
// converter to take the mode.
int32_t ImgConvSetMode(ImgRowConverter* c, int32_t mode) {
  if (!c) return 2;
  if (!c->line) return 3;
  return LineConvSelectMode1(c->line, mode);
}

int32_t ImgConvRows(ImgRowConverter* c, const uint8_t* src, int32_t srcStride, uint8_t* dst,
                    int32_t dstStride, int32_t width, int32_t rows) {
  if (!c || !src || !dst) return 2;
  // Rounds up to whole bytes for formats below 8 bits: 12 pixels of 1 bit give (12 + 7) / 8 = 2
  // bytes. A negative width would wrap here, so the copy below runs only for positive widths.
  const size_t copyBytes = (static_cast<size_t>(width) * c->srcBits + 7) / 8;
  for (int32_t y = 0; y < rows; ++y) {
    // The offset is computed in signed pointer width, so a negative stride walks a bottom-up image
    // when src points at its first row to be read.
    const uint8_t* s = src + static_cast<ptrdiff_t>(y) * srcStride;
    uint8_t* d = dst + static_cast<ptrdiff_t>(y) * dstStride;
    if (c->line)
      LineConvRow(s, d, width, c->line);
    else if (width > 0)
      std::memcpy(d, s, copyBytes);
  }
  return 0;
}

void ImgConvDestroy(ImgRowConverter* c) {
  if (!c) return;
  LineConvDestroy(c->line);
  std::free(c);
}

int32_t ImgConvLine(const void* src, void* dst, uint32_t srcId, uint32_t dstId, int32_t count) {
  ImgRowConverter* c = nullptr;
  const int32_t st = ImgConvCreate(srcId, dstId, &c);
  if (st != 0) return st;
  // Zero strides are enough because a single row never advances.
  ImgConvRows(c, static_cast<const uint8_t*>(src), 0, static_cast<uint8_t*>(dst), 0, count, 1);
  ImgConvDestroy(c);
  return 0;
}

// Only the top byte of the code decides the size. Zero marks an unsupported code, which the blit
// turns into status 3.
int32_t ImgCodeBytesPerPixel(uint32_t code) {
  switch (code >> 24) {
    case 0x15: return 2;
    case 0x16: return 3;
    case 0x17:
    case 0x37: return 4;
    case 0x44: return 1;
    default: return 0;
  }
}

namespace {

// 32-bit codes without an id of their own travel as copies of themselves.
uint32_t same_layout(uint32_t code) {
  // Moves 0x37 codes onto the matching 0x17 code, so the blit sees a pair that differs only in
  // this byte as equal and copies its pixels unconverted.
  if ((code >> 24) == 0x37) return (code & 0x00FFFFFFu) | 0x17000000u;
  return code;
}

}  // namespace

int32_t ImgBlitPicture(const ImgPicture* dst, const ImgPicture* src, int32_t orientation) {
  if (!dst || !src || !dst->plane || !src->plane || dst->width <= 0 || dst->height <= 0 ||
      src->width <= 0 || src->height <= 0)
    return 2;
  const int32_t sb = ImgCodeBytesPerPixel(src->code), db = ImgCodeBytesPerPixel(dst->code);
  if (sb == 0 || db == 0) return 3;
  ImgRowConverter* conv = nullptr;
  if (same_layout(src->code) != same_layout(dst->code)) {
    const int32_t st = ImgConvCreate(PixFmtCodeToId(src->code), PixFmtCodeToId(dst->code), &conv);
    if (st != 0) return st;
  } else if (sb != db) {
    return 3;
  }
  const bool swap = orientation & 1, mirrorH = orientation & 2, mirrorV = orientation & 4;
  // Mirrors apply in the destination, then bit 0 exchanges the axes, so 3
  // gives d(x, y) = s(y, W - 1 - x): a quarter turn clockwise.
  const int64_t uw = swap ? dst->height : dst->width, uh = swap ? dst->width : dst->height;
  std::vector<uint8_t> gathered(static_cast<size_t>(dst->width) * sb);
  for (int32_t y = 0; y < dst->height; ++y) {
    for (int32_t x = 0; x < dst->width; ++x) {
      const int64_t mx = mirrorH ? dst->width - 1 - x : x, my = mirrorV ? dst->height - 1 - y : y;
      const int64_t u = swap ? my : mx, v = swap ? mx : my;
      // Since u < uw and v < uh, the floored result stays inside the source. Shrinking 4 columns
      // to 2 reads columns 0 and 2. The 64-bit product cannot overflow for 32-bit sizes.
      const int64_t sx = u * src->width / uw, sy = v * src->height / uh;
      std::memcpy(&gathered[static_cast<size_t>(x) * sb], src->plane + sy * src->stride + sx * sb,
                  static_cast<size_t>(sb));
    }
    uint8_t* row = dst->plane + static_cast<ptrdiff_t>(y) * dst->stride;
    if (conv)
      ImgConvRows(conv, gathered.data(), 0, row, 0, dst->width, 1);
    else
      std::memcpy(row, gathered.data(), gathered.size());
  }
  ImgConvDestroy(conv);
  return 0;
}

// ---- scaled rectangles ------------------------------------------------------------

namespace {

// hs and vs are how many luma columns and rows share one chroma sample.
struct Layout {
  int32_t planes, hs, vs, bytes;  // bytes per pixel of single-plane ids
};

bool layout_of(uint32_t id, Layout* l) {
  switch (id) {
    case 15: *l = {3, 2, 2, 1}; return true;
    case 19: *l = {3, 1, 2, 1}; return true;
    case 20: *l = {3, 2, 1, 1}; return true;
    case 21: *l = {3, 1, 1, 1}; return true;
    case 29: *l = {1, 1, 1, 1}; return true;
    default: {
      const int32_t bits = PixFmtBitsPerPixel(id);
      // Pixels that do not fill whole bytes, and unknown ids with 0 bits, are refused because the
      // scaler addresses pixels by byte offset.
      if (bits < 8 || bits % 8 != 0) return false;
      *l = {1, 1, 1, bits / 8};
      return true;
    }
  }
}

uint8_t clamp255(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Y Cb Cr to blue, green, red (JFIF, 16 fractional bits).
void ycc_to_bgr(int32_t y, int32_t cb, int32_t cr, uint8_t* out) {
  cb -= 128;
  cr -= 128;
  constexpr int32_t half = 1 << 15;
  out[0] = clamp255(y + ((116130 * cb + half) >> 16));
  out[1] = clamp255(y - ((22554 * cb + 46802 * cr - half) >> 16));
  out[2] = clamp255(y + ((91881 * cr + half) >> 16));
}

// The luma weights sum to 65536 and each chroma row sums to 0, so a grey of 200 becomes exactly
// 200, 128, 128. The chroma bias of 32767 lets pure blue reach (32768 × 255 + 32767) >> 16 = 127,
// plus 128 = 255, without needing the clamp.
void bgr_to_ycc(const uint8_t* bgr, uint8_t* ycc) {
  const int32_t b = bgr[0], g = bgr[1], r = bgr[2];
  ycc[0] = clamp255((19595 * r + 38470 * g + 7471 * b + 32768) >> 16);
  ycc[1] = clamp255(((-11059 * r - 21709 * g + 32768 * b + 32767) >> 16) + 128);
  ycc[2] = clamp255(((32768 * r - 27439 * g - 5329 * b + 32767) >> 16) + 128);
}

// Maps the centre of pixel d, doubling everything to keep the half pixel in integers. Shrinking 4
// to 2 picks 1 and 3; growing 2 to 4 picks 0, 0, 1, 1. toSize must be positive.
int64_t map_coord(int64_t d, int64_t toStart, int64_t toSize, int64_t fromStart, int64_t fromSize) {
  return fromStart + ((2 * (d - toStart) + 1) * fromSize) / (2 * toSize);
}

bool empty(const ImgRect* r) { return !r || r->right <= r->left || r->bottom <= r->top; }

}  // namespace

// Reports the source area that ImgScaleRect samples for a run, using the same mapping so the two
// agree. Empty or null input yields an all-zero rectangle.
void ImgScaleMapRect(const ImgRect* to, const ImgRect* from, const ImgRect* run, ImgRect* needed) {
  if (!needed) return;
  *needed = {0, 0, 0, 0};
  if (empty(to) || empty(from) || empty(run)) return;
  const int64_t tw = to->right - to->left, th = to->bottom - to->top;
  const int64_t fw = from->right - from->left, fh = from->bottom - from->top;
  needed->left = static_cast<int32_t>(map_coord(run->left, to->left, tw, from->left, fw));
  needed->top = static_cast<int32_t>(map_coord(run->top, to->top, th, from->top, fh));
  // Right edges are exclusive, so the last included pixel is mapped and 1 added. For 4 columns
  // shrunk to 2, the full run needs columns 1 to 4, not 0 to 4.
  needed->right = static_cast<int32_t>(map_coord(run->right - 1, to->left, tw, from->left, fw)) + 1;
  needed->bottom = static_cast<int32_t>(map_coord(run->bottom - 1, to->top, th, from->top, fh)) + 1;
}

int32_t ImgScaleRect(const ImgPlaneView* dst, const ImgRect* to, const ImgPlaneView* src,
                     const ImgRect* from, const ImgRect* run, int32_t) {
  if (!dst || !src || empty(to) || empty(from) || empty(run) || !src->plane[0] || !dst->plane[0] ||
      src->width <= 0 || src->height <= 0)
    return 2;
  Layout sl, dl;
  if (!layout_of(src->id, &sl) || !layout_of(dst->id, &dl)) return 3;
  // Other single-plane sources pass through 24-bit blue, green, red rows.
  ImgRowConverter* toBgr = nullptr;
  // Id 2 already is the meeting format and id 29 is expanded from its single grey byte in the
  // loop, so neither needs an input converter.
  if (sl.planes == 1 && src->id != 29 && src->id != 2) {
    const int32_t st = ImgConvCreate(src->id, 2, &toBgr);
    if (st != 0) return st;
  }
  if ((sl.planes == 3 && (!src->plane[1] || !src->plane[2])) ||
      (dl.planes == 3 && (!dst->plane[1] || !dst->plane[2])))
    return 2;
  ImgRowConverter* conv = nullptr;
  if (dl.planes == 1 && dst->id != 2) {
    const int32_t st = ImgConvCreate(2, dst->id, &conv);
    if (st != 0) {
      ImgConvDestroy(toBgr);
      return st;
    }
  }
  const int64_t tw = to->right - to->left, th = to->bottom - to->top;
  const int64_t fw = from->right - from->left, fh = from->bottom - from->top;
  // The run is clipped to the target rectangle, and nothing left to draw counts as success.
  // Scaling still uses the full rectangles, so separately drawn bands line up.
  const int32_t x0 = std::max(run->left, to->left), x1 = std::min(run->right, to->right);
  const int32_t y0 = std::max(run->top, to->top), y1 = std::min(run->bottom, to->bottom);
  if (x1 <= x0 || y1 <= y0) {
    ImgConvDestroy(conv);
    ImgConvDestroy(toBgr);
    return 0;
  }
  std::vector<uint8_t> sourceRow(toBgr ? static_cast<size_t>(src->width) * 3 : 0);
  std::vector<int32_t> columns(static_cast<size_t>(x1 - x0));
  // Column positions are the same for every row, so they are worked out once. They are relative to
  // the view's origin, and clamping repeats the edge pixel where the view holds less than the
  // mapping asks for.
  for (int32_t x = x0; x < x1; ++x) {
    int64_t sx = map_coord(x, to->left, tw, from->left, fw) - src->originX;
    columns[static_cast<size_t>(x - x0)] =
        static_cast<int32_t>(std::clamp<int64_t>(sx, 0, src->width - 1));
  }
  std::vector<uint8_t> bgr(static_cast<size_t>(x1 - x0) * 3);
  for (int32_t y = y0; y < y1; ++y) {
    const int64_t sy = std::clamp<int64_t>(map_coord(y, to->top, th, from->top, fh) - src->originY,
                                           0, src->height - 1);
    const uint8_t* luma = src->plane[0] + sy * src->stride[0];
    if (toBgr) {
      ImgConvRows(toBgr, luma, 0, sourceRow.data(), 0, src->width, 1);
      luma = sourceRow.data();
    }
    const uint8_t* cb = nullptr;
    const uint8_t* cr = nullptr;
    if (sl.planes == 3) {
      // Chroma rows follow absolute picture coordinates, not view ones. With originY = 3, sy = 1
      // and vs = 2, this gives 4 / 2 - 3 / 2 = 1, whereas sy / vs would give 0 and take the wrong
      // sample.
      const int64_t cy = (sy + src->originY) / sl.vs - src->originY / sl.vs;
      cb = src->plane[1] + cy * src->stride[1];
      cr = src->plane[2] + cy * src->stride[2];
    }
    for (size_t i = 0; i < columns.size(); ++i) {
      const int32_t sx = columns[i];
      uint8_t* out = &bgr[i * 3];
      if (sl.planes == 3) {
        const int32_t cx = (sx + src->originX) / sl.hs - src->originX / sl.hs;
        ycc_to_bgr(luma[sx], cb[cx], cr[cx], out);
      } else if (src->id == 29) {
        out[0] = out[1] = out[2] = luma[sx];
      } else {
        std::memcpy(out, luma + static_cast<ptrdiff_t>(sx) * 3, 3);
      }
    }
    const int64_t dy = y - dst->originY;
    if (dl.planes == 3) {
      uint8_t* dluma = dst->plane[0] + dy * dst->stride[0];
      // Chroma is not averaged: each block takes it from the pixel whose absolute coordinates
      // divide evenly by vs and hs. A run starting at an odd row with vs = 2 therefore leaves that
      // block's chroma to the run covering the row above.
      const bool chromaRow = y % dl.vs == 0;
      const int64_t cy = y / dl.vs - dst->originY / dl.vs;
      for (int32_t x = x0; x < x1; ++x) {
        uint8_t ycc[3];
        bgr_to_ycc(&bgr[static_cast<size_t>(x - x0) * 3], ycc);
        dluma[x - dst->originX] = ycc[0];
        if (chromaRow && x % dl.hs == 0) {
          const int64_t cx = x / dl.hs - dst->originX / dl.hs;
          dst->plane[1][cy * dst->stride[1] + cx] = ycc[1];
          dst->plane[2][cy * dst->stride[2] + cx] = ycc[2];
        }
      }
    } else {
      uint8_t* row =
          dst->plane[0] + dy * dst->stride[0] + static_cast<int64_t>(x0 - dst->originX) * dl.bytes;
      // conv is null here only for destination id 2, whose rows already have the buffer's layout.
      if (conv)
        ImgConvRows(conv, bgr.data(), 0, row, 0, x1 - x0, 1);
      else
        std::memcpy(row, bgr.data(), bgr.size());
    }
  }
  ImgConvDestroy(conv);
  ImgConvDestroy(toBgr);
  return 0;
}
