// Nearest-neighbour resampling of planar 4:2:0 images in the eight
// orientations, optionally keeping a rectangle of the result. A resized
// pixel (X, Y) takes the source sample at ((X hstep) >> 10, (Y vstep) >> 10):
// left-aligned, no half-pixel offset, so a downscale may skip the last
// source column or row. One general walk serves every kernel; the kernels
// differ in orientation, rectangle and where their chroma comes from.
#include <algorithm>
#include <cstddef>

#include "imgkernels.h"

namespace {

// Resized (X, Y) of the oriented pixel (xo, yo).
inline void Unorient(ImgOrientation o, int32_t xo, int32_t yo, int32_t wr, int32_t hr, int32_t& x,
                     int32_t& y) {
  // wr and hr are the resized size before orientation. With wr = 4 and hr = 3, ROT90 takes its top
  // left pixel from (0, 2), the bottom left, which is a clockwise turn; ROT270 takes it from (3,
  // 0).
  switch (o) {
    case ORIENT_IDENTITY: x = xo, y = yo; break;
    case ORIENT_MIRROR_LR: x = wr - 1 - xo, y = yo; break;
    case ORIENT_MIRROR_TB: x = xo, y = hr - 1 - yo; break;
    case ORIENT_ROT180: x = wr - 1 - xo, y = hr - 1 - yo; break;
    case ORIENT_ROT90: x = yo, y = hr - 1 - xo; break;
    case ORIENT_ROT270: x = wr - 1 - yo, y = xo; break;
    case ORIENT_TRANSPOSE: x = yo, y = xo; break;
    case ORIENT_ANTITRANSPOSE: x = wr - 1 - yo, y = hr - 1 - xo; break;
  }
}

// Depends on the enum placing the four orientations that exchange width and height at ORIENT_ROT90
// and above, and the others below it.
inline bool Swaps(ImgOrientation o) { return o >= ORIENT_ROT90; }

// left and top count in the oriented image, wr and hr in the resized image before orientation, and
// the steps are source samples per resized pixel times 1024.
struct Sampler {
  ImgOrientation o;
  int32_t left, top, wr, hr, hstep, vstep;
  // Source column and row for destination (x, y).
  void At(int32_t x, int32_t y, int32_t& sx, int32_t& sy) const {
    int32_t rx = 0, ry = 0;
    // The order matters: the crop offset is added first, in oriented space, then the orientation
    // is undone, then the scale. With hstep = 2048, rx = 3 reads column 6. The products are
    // 32-bit, so rx * hstep must stay below 2^31.
    Unorient(o, x + left, y + top, wr, hr, rx, ry);
    sx = (rx * hstep) >> 10;
    sy = (ry * vstep) >> 10;
  }
};

void ScalePlane(uint8_t* dst, int32_t dp, int32_t w, int32_t h, const uint8_t* src, int32_t sp,
                const Sampler& s) {
  // Nothing here checks bounds, so the sampler must stay inside the source plane. The planes must
  // not overlap, as samples are read after others have been written.
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      int32_t sx, sy;
      s.At(x, y, sx, sy);
      dst[static_cast<ptrdiff_t>(y) * dp + x] = src[static_cast<ptrdiff_t>(sy) * sp + sx];
    }
}

ImgOrientation OrientOf(int32_t angle, int32_t mirror) {
  static const ImgOrientation kTab[4][4] = {
      {ORIENT_IDENTITY, ORIENT_MIRROR_LR, ORIENT_MIRROR_TB, ORIENT_ROT180},
      {ORIENT_ROT90, ORIENT_TRANSPOSE, ORIENT_ANTITRANSPOSE, ORIENT_ROT270},
      {ORIENT_ROT180, ORIENT_MIRROR_TB, ORIENT_MIRROR_LR, ORIENT_IDENTITY},
      {ORIENT_ROT270, ORIENT_ANTITRANSPOSE, ORIENT_TRANSPOSE, ORIENT_ROT90}};
  // The entries mean turn first, then mirror the turned image: 90 with left-right mirroring is a
  // transpose. Neither index is checked, so callers validate angle and mirror beforehand.
  return kTab[angle / 90][mirror];
}

// The chroma block pixel each orientation's kernels read (rule L).
ImgChromaRule RuleOf(ImgOrientation o) {
  // With even resized sizes and even crop offsets, each offset pair maps back to an even resized
  // column and row, the top left pixel of a resized block. For ROT90, block (0, 0) uses pixel (1,
  // 0), which comes from (0, hr - 2).
  switch (o) {
    case ORIENT_MIRROR_LR: return {true, 1, 0};
    case ORIENT_MIRROR_TB: return {true, 0, 1};
    case ORIENT_ROT180: return {true, 1, 1};
    case ORIENT_ROT90: return {true, 1, 0};
    case ORIENT_ROT270: return {true, 0, 1};
    case ORIENT_TRANSPOSE: return {true, 0, 0};
    case ORIENT_ANTITRANSPOSE: return {true, 1, 1};
    default: return {false, 0, 0};
  }
}

// A kernel without a rectangle: the whole destination, resized size the
// destination's mapped back through the orientation. The rotating ones
// take rule L on their word path and rule P otherwise.
int32_t Whole(ImgPlanes* dst, const ImgPlanes* src, ImgOrientation o) {
  const ImgRect whole{0, 0, dst->width, dst->height};
  // A 480x640 destination turned by a quarter comes from a 640x480 resize.
  const int32_t wr = Swaps(o) ? dst->height : dst->width;
  const int32_t hr = Swaps(o) ? dst->width : dst->height;
  ImgChromaRule rule = RuleOf(o);
  if (o == ORIENT_ROT90 || o == ORIENT_ROT270) {
    // This test affects the output, not just speed: the same image can get different chroma when
    // the address of dst->y, a pitch or the width changes.
    const bool word = src->pitch % 2 == 0 && dst->pitch % 4 == 0 &&
                      reinterpret_cast<uintptr_t>(dst->y) % 4 == 0 && dst->width % 4 == 0;
    if (!word) rule = {false, 0, 0};
  }
  ImgScaleOriented(dst, src, whole, wr, hr, o, rule, false);
  return 0;
}

int32_t Windowed(const ImgTransformRequest* req, const ImgTransformSource* source,
                 ImgOrientation o) {
  // The request's width and height are the resized size before the turn. Quarter turns keep rule L
  // here whatever the alignment, unlike in Whole.
  ImgScaleOriented(req->dst, source->image, *req->crop, req->width, req->height, o, RuleOf(o),
                   false);
  return 0;
}

bool AngleOk(int32_t a) { return a == 90 || a == 180 || a == 270; }
// Keeps the mirror within the columns of kTab; 0, meaning no mirroring, is refused.
bool ModeOk(int32_t m) { return m >= 1 && m <= 3; }

}  // namespace

// Only left and top of rect are read; the extent comes from dst, so its size has to agree with the
// crop.
void ImgScaleOriented(ImgPlanes* dst, const ImgPlanes* src, const ImgRect& rect, int32_t wr,
                      int32_t hr, ImgOrientation orient, ImgChromaRule rule, bool yuv422) {
  const int32_t w = dst->width, h = dst->height;
  // An empty destination leaves before the steps are computed, since wr or hr may then be 0.
  if (w <= 0 || h <= 0) return;
  const Sampler luma{
      orient, rect.left, rect.top, wr, hr, ImgStep(src->width, wr), ImgStep(src->height, hr)};
  ScalePlane(dst->y, dst->pitch, w, h, src->y, src->pitch, luma);

  const int32_t cw = (w + 1) / 2, ch = yuv422 ? h : (h + 1) / 2;
  const int32_t sp = ImgChromaPitch(src->pitch), dp = ImgChromaPitch(dst->pitch);
  if (!rule.from_luma) {
    // Each chroma plane resampled alone at its own size.
    Sampler s = luma;
    // The luma steps are kept, as chroma scales by the same ratio, and an odd offset rounds down:
    // left 5 becomes 2.
    s.left = rect.left / 2, s.top = rect.top / 2;
    // These sizes derive from dst, so they match the full chroma extent when the rectangle covers
    // the whole image. The identity orientation does not use them.
    s.wr = Swaps(orient) ? ch : cw, s.hr = Swaps(orient) ? cw : ch;
    ScalePlane(dst->u, dp, cw, ch, src->u, sp, s);
    ScalePlane(dst->v, dp, cw, ch, src->v, sp, s);
    return;
  }
  for (int32_t by = 0; by < (h + 1) / 2; ++by)
    for (int32_t bx = 0; bx < cw; ++bx) {
      int32_t sx, sy;
      // The clamp matters at odd edges: with w = 5, block 2 and dx = 1 would ask for column 5 and
      // gets 4.
      luma.At(std::min(2 * bx + rule.dx, w - 1), std::min(2 * by + rule.dy, h - 1), sx, sy);
      const ptrdiff_t at = static_cast<ptrdiff_t>(sy / 2) * sp + sx / 2;
      // For 4:2:2 each block's sample fills two chroma rows, but only one at an odd bottom: h = 5
      // and by = 2 give 1.
      const int32_t rows = yuv422 ? std::min(2, h - 2 * by) : 1;
      for (int32_t i = 0; i < rows; ++i) {
        const ptrdiff_t to = static_cast<ptrdiff_t>(yuv422 ? 2 * by + i : by) * dp + bx;
        dst->u[to] = src->u[at];
        dst->v[to] = src->v[at];
      }
    }
}

int32_t ImgYuv420Resize(const ImgTransformRequest* req, const ImgTransformSource* source,
                        int32_t crop_flag) {
  ImgPlanes* dst = req->dst;
  const ImgRect whole{0, 0, dst->width, dst->height};
  // Without the flag the destination's own size is the resized size, and the request's width,
  // height and crop are not read.
  if (!crop_flag) {
    ImgScaleOriented(dst, source->image, whole, dst->width, dst->height, ORIENT_IDENTITY,
                     {false, 0, 0}, false);
    return 0;
  }
  ImgScaleOriented(dst, source->image, *req->crop, req->width, req->height, ORIENT_IDENTITY,
                   {false, 0, 0}, false);
  return 0;
}

int32_t ImgYuv420ResizeMirror(const ImgTransformRequest* req, const ImgTransformSource* source) {
  if (!ModeOk(req->mirror)) return 8;
  // Mirror 3 flips both axes, so it runs as ORIENT_ROT180.
  return Whole(req->dst, source->image, OrientOf(0, req->mirror));
}

int32_t ImgYuv420ResizeMirrorCrop(const ImgTransformRequest* req,
                                  const ImgTransformSource* source) {
  if (!ModeOk(req->mirror)) return 8;
  return Windowed(req, source, OrientOf(0, req->mirror));
}

int32_t ImgYuv420ResizeRotate(const ImgTransformRequest* req, const ImgTransformSource* source) {
  if (!AngleOk(req->angle)) return 8;
  return Whole(req->dst, source->image, OrientOf(req->angle, 0));
}

int32_t ImgYuv420ResizeRotateCrop(const ImgTransformRequest* req,
                                  const ImgTransformSource* source) {
  if (!AngleOk(req->angle)) return 8;
  return Windowed(req, source, OrientOf(req->angle, 0));
}

int32_t ImgYuv420ResizeRotateMirror(const ImgTransformRequest* req,
                                    const ImgTransformSource* source) {
  if (!AngleOk(req->angle) || !ModeOk(req->mirror)) return 8;
  const ImgOrientation o = OrientOf(req->angle, req->mirror);
  // Among the accepted inputs only 180 with mirror 3 cancels out to the identity; chroma is then
  // resampled on its own, as in a plain resize.
  if (o == ORIENT_IDENTITY) {
    const ImgRect whole{0, 0, req->dst->width, req->dst->height};
    ImgScaleOriented(req->dst, source->image, whole, req->dst->width, req->dst->height, o,
                     {false, 0, 0}, false);
    return 0;
  }
  return Whole(req->dst, source->image, o);
}

int32_t ImgYuv420ResizeRotateMirrorCrop(const ImgTransformRequest* req,
                                        const ImgTransformSource* source) {
  if (!AngleOk(req->angle) || !ModeOk(req->mirror)) return 8;
  return Windowed(req, source, OrientOf(req->angle, req->mirror));
}
