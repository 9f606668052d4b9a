// Nearest-neighbour resize of planar 4:2:0 images, optionally turned by a
// quarter turn and cropped, written straight as RGB565. The walk is over
// RESIZED positions in 2x2 blocks: each block takes the chroma of its
// lower resized row and left column, and the carries follow resized rows
// (so, in the destination, along rows at 0 and 180 and along columns at
// 90 and 270). Every block row restarts its carries.
#include <cstddef>

#include "imgkernels.h"

namespace {

struct Walk {
  uint8_t* out;
  int32_t dp;
  const ImgPlanes* src;
  int32_t sp, csp, hstep, vstep;
  int32_t angle, l, t, wr, hr;

  ptrdiff_t DestAt(int32_t x, int32_t y) const {
    int32_t dx, dy;
    switch (angle) {
      case 90: dx = hr - 1 - y - l, dy = x - t; break;
      case 180: dx = wr - 1 - x - l, dy = hr - 1 - y - t; break;
      case 270: dx = y - l, dy = wr - 1 - x - t; break;
      default: dx = x - l, dy = y - t; break;
    }
    return 2 * (static_cast<ptrdiff_t>(dy) * dp + dx);
  }
  const uint8_t* LumaRow(int32_t y) const {
    return src->y + static_cast<ptrdiff_t>((y * vstep) >> 10) * sp;
  }
  ImgChroma ChromaAt(int32_t srow, int32_t scol) const {
    const ptrdiff_t at = static_cast<ptrdiff_t>(srow / 2) * csp + scol / 2;
    return ImgChromaTerms(src->u[at], src->v[at]);
  }
  int32_t Col(int32_t x) const { return (x * hstep) >> 10; }

  // Resized row y (and y + 1 when two) over columns x0..x1, chroma from
  // source row `crow`; carries per row from 0.
  void Rows(int32_t y, int32_t rows, int32_t x0, int32_t x1, int32_t crow) const {
    const uint8_t* ya = LumaRow(y);
    const uint8_t* yb = rows == 2 ? LumaRow(y + 1) : ya;
    ImgCarry ka, kb;
    int32_t x = x0;
    for (; x + 1 <= x1; x += 2) {
      const int32_t ca = Col(x), cb = Col(x + 1);
      const ImgChroma c = ChromaAt(crow, ca);
      uint16_t p0, p1;
      ImgRgb565Pair(ya[ca], ya[cb], c, ka, true, p0, p1);
      ImgStore565(out + DestAt(x, y), p0);
      ImgStore565(out + DestAt(x + 1, y), p1);
      if (rows == 2) {
        ImgRgb565Pair(yb[ca], yb[cb], c, kb, true, p0, p1);
        ImgStore565(out + DestAt(x, y + 1), p0);
        ImgStore565(out + DestAt(x + 1, y + 1), p1);
      }
    }
    if (x == x1) {
      const int32_t ca = Col(x);
      const ImgChroma c = ChromaAt(crow, ca);
      ImgStore565(out + DestAt(x, y), ImgRgb565Pixel(ya[ca], c, ka));
      if (rows == 2) ImgStore565(out + DestAt(x, y + 1), ImgRgb565Pixel(yb[ca], c, kb));
    }
  }
};

int32_t Kernel(ImgPlanes* dst, const ImgPlanes* src, const ImgRect& rc, int32_t wr, int32_t hr,
               int32_t angle) {
  const Walk w{dst->pixels,
               dst->pitch,
               src,
               src->pitch,
               ImgChromaPitch(src->pitch),
               ImgStep(src->width, wr),
               ImgStep(src->height, hr),
               angle,
               rc.left,
               rc.top,
               wr,
               hr};
  int32_t y0, y1, x0, x1;  // covered resized rows and columns, inclusive
  switch (angle) {
    case 90: y0 = hr - rc.right, y1 = hr - rc.left - 1, x0 = rc.top, x1 = rc.bottom - 1; break;
    case 180:
      y0 = hr - rc.bottom, y1 = hr - rc.top - 1, x0 = wr - rc.right, x1 = wr - rc.left - 1;
      break;
    case 270: y0 = rc.left, y1 = rc.right - 1, x0 = wr - rc.bottom, x1 = wr - rc.top - 1; break;
    default: y0 = rc.top, y1 = rc.bottom - 1, x0 = rc.left, x1 = rc.right - 1; break;
  }
  int32_t y = y0;
  for (; y + 1 <= y1; y += 2) w.Rows(y, 2, x0, x1, ((y + 1) * w.vstep) >> 10);
  if (y == y1) w.Rows(y, 1, x0, x1, (y * w.vstep) >> 10);
  return 0;
}

}  // namespace

int32_t ImgRgb565ResizeRotate(ImgPlanes* dst, const ImgPlanes* src, const ImgRect* rect, int32_t wr,
                              int32_t hr, int32_t angle, int32_t crop_flag) {
  if (angle != 90 && angle != 180 && angle != 270) return 8;
  const ImgRect whole{0, 0, dst->width, dst->height};
  return Kernel(dst, src, crop_flag ? *rect : whole, wr, hr, angle);
}

int32_t ImgYuvResizeConvert(ImgPlanes* dst, const ImgPlanes* src, const ImgRect* rect, int32_t wr,
                            int32_t hr, int32_t crop_flag, int32_t format) {
  const ImgRect whole{0, 0, dst->width, dst->height};
  if (!crop_flag) rect = &whole;
  if (format == IMG_FMT_RGB565) return Kernel(dst, src, *rect, wr, hr, 0);
  return ImgYuv422Resize(dst, src, rect, wr, hr);
}
