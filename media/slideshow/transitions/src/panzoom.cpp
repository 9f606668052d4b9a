// Effect 2, pan-and-zoom: each picture's source rectangle glides from its
// motion's start to its end and is scaled over the output; during a change
// the new picture blends over the old one with a falling weight. This file
// turns the motions into clipped, placed rectangles; panzoomdraw.cpp draws.
#include <cmath>
#include <cstdlib>

#include "media/transition.h"
#include "transition_int.h"

using namespace trans;

// Unbounded linear step: a = 0, b = 100, duration 40 and elapsed 10 give 25, and an elapsed beyond
// duration carries on past b. A duration of 0 returns a, which keeps the division defined.
float PanZoomLerp(float a, float b, int32_t duration, int32_t elapsed) {
  if (duration == 0) return a;
  return a + (b - a) * static_cast<float>(elapsed) / static_cast<float>(duration);
}

PanZoomPoint PanZoomCentre(const int32_t r[4]) {
  return {static_cast<float>(r[0] + r[2]) / 2.0f, static_cast<float>(r[1] + r[3]) / 2.0f};
}

// Centre and size are interpolated separately and the edges rebuilt from them in 17.15 fixed
// point, 32768 to a pixel. Halfway from {0, 0, 100, 100} to {100, 0, 300, 100} the centre x is 125
// and the width 150, so the side edges are pixels 50 and 200, stored as 1638400 and 6553600. A
// mirrored motion has a negative width and comes out with right below left.
void PanZoomRectAt(const TransitionMotion* m, int32_t out[4]) {
  const PanZoomPoint s = PanZoomCentre(m->start), e = PanZoomCentre(m->end);
  const float sw = static_cast<float>(m->start[2] - m->start[0]);
  const float sh = static_cast<float>(m->start[3] - m->start[1]);
  const float ew = static_cast<float>(m->end[2] - m->end[0]);
  const float eh = static_cast<float>(m->end[3] - m->end[1]);
  const float cx = PanZoomLerp(s.x, e.x, m->duration, m->elapsed);
  const float cy = PanZoomLerp(s.y, e.y, m->duration, m->elapsed);
  const float w = PanZoomLerp(sw, ew, m->duration, m->elapsed);
  const float h = PanZoomLerp(sh, eh, m->duration, m->elapsed);
  out[0] = static_cast<int32_t>((cx - w / 2) * 32768.0f);
  out[1] = static_cast<int32_t>((cy - h / 2) * 32768.0f);
  out[2] = static_cast<int32_t>((cx + w / 2) * 32768.0f);
  out[3] = static_cast<int32_t>((cy + h / 2) * 32768.0f);
}

void PanZoomClipRect(const int32_t r[4], const int32_t b[4], int32_t out[4]) {
  for (int axis = 0; axis < 2; ++axis) {
    const int32_t lo = r[axis], hi = r[axis + 2];
    const int32_t blo = b[axis] * 32768, bhi = b[axis + 2] * 32768;
    // A mirrored axis runs downwards, so its first edge is held against the upper bound and its
    // second against the lower; the direction survives the clipping.
    if (hi < lo) {
      out[axis] = lo < bhi ? lo : bhi;
      out[axis + 2] = hi > blo ? hi : blo;
    } else {
      out[axis] = lo > blo ? lo : blo;
      out[axis + 2] = hi < bhi ? hi : bhi;
    }
  }
}

void PanZoomPlace(const int32_t r[4], const int32_t c[4], const int32_t d[4], int32_t* fixedW,
                  int32_t* fixedH, int32_t* stepX, int32_t* stepY, int32_t out[4]) {
  int32_t* fixed[2] = {fixedW, fixedH};
  int32_t* steps[2] = {stepX, stepY};
  for (int axis = 0; axis < 2; ++axis) {
    // The right edge doubles as the size, so d has to start at 0, as the rectangle from PanZoomRun
    // does.
    const int32_t size = d[axis + 2] > 0 ? d[axis + 2] : 1;
    int32_t step = (r[axis + 2] - r[axis]) / size;
    // A source thinner than one destination pixel would divide by zero
    // below; it gets the smallest step of its direction.
    if (step == 0) step = r[axis + 2] < r[axis] ? -1 : 1;
    *steps[axis] = step;
    const float as = static_cast<float>(std::abs(step));
    // Turns a clipped-off source length into destination pixels, rounded up. With a step of 65536
    // (two source pixels) a gap of ten source pixels, 327680, skips 5.
    const auto skip = [&](int64_t gap) {
      return static_cast<int32_t>(static_cast<float>(gap + std::abs(step) - 1) / as);
    };
    int32_t lo = d[axis] + skip(std::llabs(static_cast<int64_t>(c[axis]) - r[axis]));
    int32_t hi;
    // A kept size of 0 means none is set: the right edge is then computed and the size stored.
    // Later frames reuse it, so rounding cannot make a picture of constant size vary by a pixel as
    // it glides.
    if (fixed[axis] != nullptr && *fixed[axis] != 0) {
      hi = lo + *fixed[axis];
    } else {
      hi = d[axis + 2] - skip(std::llabs(static_cast<int64_t>(r[axis + 2]) - c[axis + 2]));
      if (fixed[axis] != nullptr) *fixed[axis] = hi - lo;
    }
    // A kept size can reach past the output once the left edge moves on.
    lo = Clamp(lo, d[axis], d[axis + 2]);
    hi = Clamp(hi, lo, d[axis + 2]);
    out[axis] = lo;
    out[axis + 2] = hi;
  }
}

int32_t PanZoomWeight(const TransitionMotion* om, const TransitionMotion* nm) {
  // The lead g stays the same while both motions advance together, so the weight falls from 256 to
  // 0 over the old motion's remaining time. With duration 100, old elapsed 90 and new elapsed 10,
  // g is 80, span 20 and the weight 10 * 256 / 20 = 128.
  int32_t g = om->elapsed - nm->elapsed;
  if (g < 0) g = 0;
  const int32_t span = om->duration - g;
  if (span == 0) return 256;
  const int32_t w =
      static_cast<int32_t>(static_cast<int64_t>(om->duration - om->elapsed) * 256 / span);
  return Clamp(w, 0, 256);
}

namespace {

// r is the full source rectangle and c the clipped one, both 17.15; d is in output pixels, and
// step is the signed 17.15 source advance per output pixel.
struct Placed {
  int32_t r[4], c[4], d[4], step[2];
};

bool EqualSizes(const TransitionMotion* m) {
  return std::abs(m->start[2] - m->start[0]) == std::abs(m->end[2] - m->end[0]) &&
         std::abs(m->start[3] - m->start[1]) == std::abs(m->end[3] - m->end[1]);
}

Placed PlaceOne(const TransitionMotion* m, const TransitionFrame* pic, const int32_t dst[4],
                int32_t* fixedW, int32_t* clipW, int32_t* fixedH, int32_t* clipH) {
  Placed p{};
  PanZoomRectAt(m, p.r);
  const int32_t bounds[4] = {0, 0, pic->width, pic->height};
  PanZoomClipRect(p.r, bounds, p.c);
  const int32_t cw = std::abs(p.c[2] - p.c[0]), ch = std::abs(p.c[3] - p.c[1]);
  // A changed clipped extent means the picture is entering or leaving its bounds, so the kept
  // output size no longer applies and is measured again.
  if (cw != *clipW) *fixedW = 0;
  *clipW = cw;
  if (ch != *clipH) *fixedH = 0;
  *clipH = ch;
  if (EqualSizes(m))
    PanZoomPlace(p.r, p.c, dst, fixedW, fixedH, &p.step[0], &p.step[1], p.d);
  else
    PanZoomPlace(p.r, p.c, dst, nullptr, nullptr, &p.step[0], &p.step[1], p.d);
  return p;
}

bool PictureOk(const TransitionFrame* f, uint32_t workFormat) {
  if (!Present(f) || f->width < 1 || f->height < 1) return false;
  return workFormat == kTransRgb24 ? f->format == kTransRgb24 && HasPlane0(f)
                                   : IsYuv(f->format) && HasYuvPlanes(f);
}

}  // namespace

int32_t PanZoomRun(TransitionCtx* ctx) {
  if (ctx == nullptr) return 2;
  const TransitionFrame *o = ctx->outFrame, *a = ctx->oldFrame, *b = ctx->newFrame;
  if (!HasPlane0(o) || o->width < 1 || o->height < 1) return 2;
  if (!Present(b) || ctx->newMotion == nullptr) return 2;
  const uint32_t wf = ctx->workFormat;
  if (!PictureOk(b, wf)) return 2;
  const bool rgb = wf == kTransRgb24;
  if (!rgb) {
    // The YUV routines draw into the P-pitch layout: the working buffer
    // (of the output's size) or a YUV output of the working format.
    if (ctx->routines->convert.routine != nullptr) {
      if (ctx->work[0] == nullptr || ctx->workWidth != o->width || ctx->workHeight != o->height)
        return 2;
    } else if (!DirectYuvOk(o)) {
      return 2;
    }
  }
  const int32_t d[4] = {0, 0, o->width, o->height};
  if (Present(a) && ctx->oldMotion != nullptr) {
    if (!PictureOk(a, wf)) return 2;
    // First frame of a change: the picture that was the new one is now the old one, so its kept
    // sizes move across with it and the incoming picture starts with none.
    if (ctx->twoPictures == 0) {
      ctx->twoPictures = 1;
      ctx->oldFixedW = ctx->newFixedW;
      ctx->oldClipW = ctx->newClipW;
      ctx->oldFixedH = ctx->newFixedH;
      ctx->oldClipH = ctx->newClipH;
      ctx->newFixedW = ctx->newClipW = ctx->newFixedH = ctx->newClipH = 0;
    }
    const int32_t w = PanZoomWeight(ctx->oldMotion, ctx->newMotion);
    const Placed po = PlaceOne(ctx->oldMotion, a, d, &ctx->oldFixedW, &ctx->oldClipW,
                               &ctx->oldFixedH, &ctx->oldClipH);
    const Placed pn = PlaceOne(ctx->newMotion, b, d, &ctx->newFixedW, &ctx->newClipW,
                               &ctx->newFixedH, &ctx->newClipH);
    // RGB drawing takes the unclipped rectangles because its sampler tests the picture's bounds
    // for each pixel; the YUV routines need the clipped and placed ones.
    if (rgb) return PanZoomDrawRgb(a, b, o, po.r, pn.r, d, w);
    return PanZoomDrawTwoYuv(ctx, po.c, pn.c, po.d, pn.d, po.step, pn.step, w);
  }
  const Placed pn = PlaceOne(ctx->newMotion, b, d, &ctx->newFixedW, &ctx->newClipW, &ctx->newFixedH,
                             &ctx->newClipH);
  const int32_t r = rgb ? PanZoomDrawRgb(b, nullptr, o, pn.r, nullptr, d, 256)
                        : PanZoomDrawOneYuv(ctx, pn.c, pn.d, pn.step[0], pn.step[1]);
  // Re-arms the hand-over of kept sizes for the next change.
  ctx->twoPictures = 0;
  return r;
}
