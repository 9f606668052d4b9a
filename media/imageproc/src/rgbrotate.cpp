// Same-scale quarter turns of planar 4:2:0 images written straight as
// RGB565 with the error carries of the 4:2:0-to-RGB565 conversion. Carries
// follow SOURCE rows (from column 0, restarting every row), so they run
// down destination columns at 90, right to left at 180 and up at 270.
// Only the word variant takes the equal-luma short cut; the byte and
// halfword variants convert every pixel, and they alone meet odd heights.
#include <cstddef>

#include "imgkernels.h"

namespace {

// Destination offset, in pixels, of source (column c, row r).
template <int A>
inline ptrdiff_t DestAt(int32_t c, int32_t r, int32_t w, int32_t h, int32_t dp) {
  if constexpr (A == 90) return static_cast<ptrdiff_t>(c) * dp + (h - 1 - r);
  if constexpr (A == 180) return static_cast<ptrdiff_t>(h - 1 - r) * dp + (w - 1 - c);
  return static_cast<ptrdiff_t>(w - 1 - c) * dp + r;
}

struct Ctx {
  uint8_t* out;
  const ImgPlanes* src;
  int32_t dp, sp, csp;
};

// Source rows r and r + 1 with chroma row cr; the chroma terms of each
// sample serve the four pixels of its block.
template <int A, bool Shortcut>
void RowPair(const Ctx& x, int32_t r, int32_t cr) {
  const ImgPlanes* s = x.src;
  const int32_t w = s->width, h = s->height;
  const uint8_t* y0 = s->y + static_cast<ptrdiff_t>(r) * x.sp;
  const uint8_t* y1 = y0 + x.sp;
  const uint8_t* u = s->u + static_cast<ptrdiff_t>(cr) * x.csp;
  const uint8_t* v = s->v + static_cast<ptrdiff_t>(cr) * x.csp;
  ImgCarry k0, k1;
  int32_t c = 0;
  for (; c + 1 < w; c += 2) {
    const ImgChroma ch = ImgChromaTerms(u[c / 2], v[c / 2]);
    uint16_t a0, a1, b0, b1;
    ImgRgb565Pair(y0[c], y0[c + 1], ch, k0, Shortcut, a0, a1);
    ImgRgb565Pair(y1[c], y1[c + 1], ch, k1, Shortcut, b0, b1);
    ImgStore565(x.out + 2 * DestAt<A>(c, r, w, h, x.dp), a0);
    ImgStore565(x.out + 2 * DestAt<A>(c + 1, r, w, h, x.dp), a1);
    ImgStore565(x.out + 2 * DestAt<A>(c, r + 1, w, h, x.dp), b0);
    ImgStore565(x.out + 2 * DestAt<A>(c + 1, r + 1, w, h, x.dp), b1);
  }
  if (c < w) {
    const ImgChroma ch = ImgChromaTerms(u[c / 2], v[c / 2]);
    ImgStore565(x.out + 2 * DestAt<A>(c, r, w, h, x.dp), ImgRgb565Pixel(y0[c], ch, k0));
    ImgStore565(x.out + 2 * DestAt<A>(c, r + 1, w, h, x.dp), ImgRgb565Pixel(y1[c], ch, k1));
  }
}

// The lone row of an odd-height source, fresh carries, every pixel in full.
template <int A>
void LoneRow(const Ctx& x, int32_t r, int32_t cr) {
  const ImgPlanes* s = x.src;
  const int32_t w = s->width, h = s->height;
  const uint8_t* y = s->y + static_cast<ptrdiff_t>(r) * x.sp;
  const uint8_t* u = s->u + static_cast<ptrdiff_t>(cr) * x.csp;
  const uint8_t* v = s->v + static_cast<ptrdiff_t>(cr) * x.csp;
  ImgCarry k;
  for (int32_t c = 0; c < w; ++c)
    ImgStore565(x.out + 2 * DestAt<A>(c, r, w, h, x.dp),
                ImgRgb565Pixel(y[c], ImgChromaTerms(u[c / 2], v[c / 2]), k));
}

template <int A>
int32_t Rotate(ImgPlanes* dst, const ImgPlanes* src) {
  const Ctx x{dst->pixels, src, dst->pitch, src->pitch, ImgChromaPitch(src->pitch)};
  const int32_t h = src->height;
  const bool word = reinterpret_cast<uintptr_t>(dst->pixels) % 4 == 0 &&
                    reinterpret_cast<uintptr_t>(src->y) % 2 == 0 && src->width % 2 == 0 &&
                    h % 2 == 0 && dst->pitch % 2 == 0 && src->pitch % 2 == 0;
  if (word) {
    for (int32_t r = 0; r + 1 < h; r += 2) RowPair<A, true>(x, r, r / 2);
    return 0;
  }
  // At 90 the lone row is the first, and the pairs after it take chroma
  // rows 1, 2, ...; at 180 and 270 it is the last, with chroma row h / 2.
  int32_t first = 0, cr = 0;
  if (A == 90 && (h & 1)) LoneRow<A>(x, 0, 0), first = 1, cr = 1;
  for (int32_t r = first; r + 1 < h; r += 2, ++cr) RowPair<A, false>(x, r, cr);
  if (A != 90 && (h & 1)) LoneRow<A>(x, h - 1, h / 2);
  return 0;
}

bool AngleOk(int32_t a) { return a == 90 || a == 180 || a == 270; }

int32_t RotateInto(ImgPlanes* dst, const ImgPlanes* src, int32_t angle, int32_t format) {
  if (format == IMG_FMT_RGB565) {
    if (angle == 90) return ImgRgb565Rotate90(dst, src);
    if (angle == 270) return ImgRgb565Rotate270(dst, src);
    return ImgRgb565Rotate180(dst, src);
  }
  if (angle == 90) return ImgYuv422Rotate90(dst, src);
  if (angle == 270) return ImgYuv422Rotate270(dst, src);
  return ImgYuv422Rotate180(dst, src);
}

// The source window a crop of the rotated image selects, rotated into dst.
int32_t WindowConvert(ImgPlanes* dst, const ImgPlanes* src, const ImgRect* rect, int32_t angle,
                      int32_t format) {
  const int32_t w = dst->width, h = dst->height, sw = src->width, sh = src->height;
  int32_t row, col, ww, wh;
  if (angle == 90) {
    row = sh - rect->right, col = rect->top, ww = h, wh = w;
  } else if (angle == 270) {
    row = rect->left, col = sw - rect->bottom, ww = h, wh = w;
  } else {
    row = sh - rect->bottom, col = sw - rect->right, ww = w, wh = h;
  }
  if (row < 0 || col < 0 || row + wh > sh || col + ww > sw) return 1;
  const ImgPlanes win = ImgWindow(src, col, row, ww, wh);
  return RotateInto(dst, &win, angle, format);
}

}  // namespace

int32_t ImgRgb565Rotate90(ImgPlanes* dst, const ImgPlanes* src) { return Rotate<90>(dst, src); }
int32_t ImgRgb565Rotate180(ImgPlanes* dst, const ImgPlanes* src) { return Rotate<180>(dst, src); }
int32_t ImgRgb565Rotate270(ImgPlanes* dst, const ImgPlanes* src) { return Rotate<270>(dst, src); }

int32_t ImgYuvRotateConvert(ImgPlanes* dst, const ImgPlanes* src, int32_t angle, int32_t layout,
                            int32_t format) {
  if (layout != IMG_FMT_YUV420 || !AngleOk(angle)) return 5;
  return RotateInto(dst, src, angle, format);
}

int32_t ImgYuvRotateCropConvert(const ImgTransformRequest* req,
                                const ImgTransformSource* source) {
  if (source->format != IMG_FMT_YUV420 || !AngleOk(req->angle)) return 8;
  return WindowConvert(req->dst, source->image, req->crop, req->angle, req->format);
}
