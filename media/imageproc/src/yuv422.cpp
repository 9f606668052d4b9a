// Planar 4:2:2 output of the resize and rotation requests. Geometry is
// that of the 4:2:0 kernels; the destination has one chroma row per luma
// row, so each chroma sample taken from the 4:2:0 source is written into
// both chroma rows of its block. Samples are copied, never converted.
#include <cstddef>

#include "imgkernels.h"

namespace {

inline ptrdiff_t Off(int32_t row, int32_t pitch, int32_t col) {
  return static_cast<ptrdiff_t>(row) * pitch + col;
}

// Same-scale rotation of both chroma planes: source chroma (i, j) goes to
// destination column `col(i)` in the rows `rows(j)` names.
template <class Map>
void RotateChroma(ImgPlanes* dst, const ImgPlanes* src, Map map) {
  const int32_t cw = (src->width + 1) / 2, ch = (src->height + 1) / 2;
  const int32_t sp = ImgChromaPitch(src->pitch), dp = ImgChromaPitch(dst->pitch);
  for (int32_t i = 0; i < ch; ++i)
    for (int32_t j = 0; j < cw; ++j) {
      int32_t col, row0, row1;
      map(i, j, col, row0, row1);
      for (int32_t row : {row0, row1}) {
        if (row < 0) continue;
        dst->u[Off(row, dp, col)] = src->u[Off(i, sp, j)];
        dst->v[Off(row, dp, col)] = src->v[Off(i, sp, j)];
      }
    }
}

}  // namespace

int32_t ImgYuv422Resize(ImgPlanes* dst, const ImgPlanes* src, const ImgRect* rect, int32_t wr,
                        int32_t hr) {
  const int32_t w = dst->width, h = dst->height;
  if (w <= 0 || h <= 0) return 0;
  const int32_t hstep = ImgStep(src->width, wr), vstep = ImgStep(src->height, hr);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* s = src->y + Off(((rect->top + y) * vstep) >> 10, src->pitch, 0);
    for (int32_t x = 0; x < w; ++x)
      dst->y[Off(y, dst->pitch, x)] = s[((rect->left + x) * hstep) >> 10];
  }
  // Each row pair takes the chroma of its upper row; an odd last row its own.
  const int32_t sp = ImgChromaPitch(src->pitch), dp = ImgChromaPitch(dst->pitch);
  const int32_t cw = (w + 1) / 2;
  for (int32_t y = 0; y < h; y += 2) {
    const int32_t srow = (((rect->top + y) * vstep) >> 10) / 2;
    for (int32_t row = y; row < y + 2 && row < h; ++row)
      for (int32_t j = 0; j < cw; ++j) {
        const ptrdiff_t at = Off(srow, sp, ((hstep * rect->left) / 2 + j * hstep) >> 10);
        dst->u[Off(row, dp, j)] = src->u[at];
        dst->v[Off(row, dp, j)] = src->v[at];
      }
  }
  return 0;
}

int32_t ImgYuv422ResizeRotate(ImgPlanes* dst, const ImgPlanes* src, const ImgRect* rect, int32_t wr,
                              int32_t hr, int32_t angle, int32_t crop_flag) {
  const ImgRect whole{0, 0, dst->width, dst->height};
  if (!crop_flag) rect = &whole;
  ImgOrientation o;
  ImgChromaRule rule;
  switch (angle) {
    case 90: o = ORIENT_ROT90, rule = {true, 1, 0}; break;
    case 180: o = ORIENT_ROT180, rule = {true, 1, 1}; break;
    case 270: o = ORIENT_ROT270, rule = {true, 0, 1}; break;
    default: return 8;
  }
  ImgScaleOriented(dst, src, *rect, wr, hr, o, rule, true);
  return 0;
}

int32_t ImgYuv422Rotate90(ImgPlanes* dst, const ImgPlanes* src) {
  ImgPlaneRotate90(dst->y, src->y, dst->pitch, src->pitch, src->width, src->height);
  const int32_t ch = (src->height + 1) / 2, rows = src->width;
  // Destination row y is source column y: chroma column j fills rows 2j
  // and 2j + 1 from the top, so an odd width leaves the last row alone
  // (the luma rows' own chroma, as at 180 and in the 4:2:0 turn).
  RotateChroma(dst, src, [&](int32_t i, int32_t j, int32_t& col, int32_t& r0, int32_t& r1) {
    col = ch - 1 - i;
    r0 = 2 * j, r1 = 2 * j + 1 < rows ? 2 * j + 1 : -1;
  });
  return 0;
}

int32_t ImgYuv422Rotate270(ImgPlanes* dst, const ImgPlanes* src) {
  ImgPlaneRotate270(dst->y, src->y, dst->pitch, src->pitch, src->width, src->height);
  const int32_t rows = src->width;
  // Destination row y is source column rows - 1 - y: pairs counted from
  // the bottom, an odd width leaving row 0 alone.
  RotateChroma(dst, src, [&](int32_t i, int32_t j, int32_t& col, int32_t& r0, int32_t& r1) {
    col = i;
    r0 = rows - 1 - 2 * j, r1 = rows - 2 - 2 * j;
  });
  return 0;
}

// Source chroma rows reversed in order and content, two destination rows
// each from the bottom up. With an odd height the top pair has one row in
// the destination; the row above it is not the destination's to write.
int32_t ImgYuv422Rotate180(ImgPlanes* dst, const ImgPlanes* src) {
  if (src->width > 0 && src->height > 0)
    ImgPlaneRotate180(dst->y, src->y + Off(src->height - 1, src->pitch, src->width - 1), dst->pitch,
                      src->pitch, src->height, src->width);
  const int32_t cw = (src->width + 1) / 2, h = src->height;
  RotateChroma(dst, src, [&](int32_t i, int32_t j, int32_t& col, int32_t& r0, int32_t& r1) {
    col = cw - 1 - j;
    r0 = h - 1 - 2 * i, r1 = h - 2 - 2 * i;
  });
  return 0;
}
