// The drawing half of pan-and-zoom: bilinear scaling of 17.15 source
// rectangles into the output, the new picture blended over the old and
// the old picture's uncovered parts darkened. YUV routines work on 2 x 2
// blocks with one chroma sample each; RGB routines write 24-bit or RGB565.
#include <cstring>

#include "media/transition.h"
#include "transition_int.h"

using namespace trans;

// Samples one byte channel at a 17.15 position; next is the byte distance to the pixel on the
// right, 1 for luma and 3 for 24-bit RGB. For x = 49152 the column is 1 and the fraction 16384, so
// neighbours 10 and 20 give 15.
int32_t PanZoomBilinear(const uint8_t* base, int32_t pitch, int32_t next, int32_t width,
                        int32_t height, int32_t x, int32_t y) {
  int32_t iy = y >> 15, fy = y & 0x7FFF;
  int32_t ix = x >> 15, fx = x & 0x7FFF;
  // Positions outside the picture snap to the edge pixel, and the fraction is dropped with them so
  // that nothing is blended in from beyond the edge.
  if (iy < 0) iy = 0, fy = 0;
  if (iy > height - 1) iy = height - 1, fy = 0;
  if (ix < 0) ix = 0, fx = 0;
  if (ix > width - 1) ix = width - 1, fx = 0;
  // The last column pairs with itself: rows carry no padding here.
  const int32_t nx = ix < width - 1 ? next : 0;
  const uint8_t* r0 = base + static_cast<intptr_t>(iy) * pitch + static_cast<intptr_t>(ix) * next;
  // The row below is used only when it exists and counts; otherwise the row pairs with itself and
  // the vertical step adds nothing.
  const uint8_t* r1 = (fy != 0 && iy < height - 1) ? r0 + pitch : r0;
  const int32_t a0 = r0[0] + (((r0[nx] - r0[0]) * fx) >> 15);
  const int32_t a1 = r1[0] + (((r1[nx] - r1[0]) * fx) >> 15);
  return a0 + (((a1 - a0) * fy) >> 15);
}

namespace {

// w is the share of d, the value already there: 256 keeps d, 0 gives v, and d = 200, v = 100, w =
// 64 gives 125.
inline uint8_t Mix(int32_t d, int32_t v, int32_t w) {
  return static_cast<uint8_t>(v + (((d - v) * w) >> 8));
}

// Where a walk along one axis of a source rectangle starts: a mirrored
// axis (right below left) starts on the last pixel inside its left edge,
// which is exclusive there, so the walk is the forward one reflected.
int32_t WalkStart(int32_t from, int32_t to) { return to < from ? from - 32768 : from; }

// Shifting by 16 rather than 15 also halves the luma position, so luma column 5 (163840) reads
// chroma column 2. Chroma is taken from the nearest lower sample without interpolation, and the
// plane sizes round up so that an odd picture side keeps its last sample.
inline uint8_t Chroma(const TransitionFrame* pic, int p, int32_t x, int32_t y) {
  const int32_t cw = (pic->width + 1) / 2, ch = (pic->height + 1) / 2;
  return Row(pic, p, Clamp(y >> 16, 0, ch - 1))[Clamp(x >> 16, 0, cw - 1)];
}

// weight < 0: copy; else blend with that weight.
void ScaleYuv(const TransitionFrame* pic, const int32_t src[4], const int32_t dst[4], int32_t sx,
              int32_t sy, uint8_t* const planes[3], int32_t p, int32_t weight) {
  const int32_t cp = p / 2;
  // Halving drops an odd last row or column of dst, which is left as it was.
  const int32_t rows = (dst[3] - dst[1]) >> 1, cols = (dst[2] - dst[0]) >> 1;
  // For a picture 100 pixels high and mirrored, src[1] is 3276800 and the walk begins at 3244032,
  // which is pixel 99; the negative step then leads down to pixel 0.
  int32_t y = WalkStart(src[1], src[3]);
  for (int32_t r = 0; r < rows; ++r, y += 2 * sy) {
    const int32_t top = dst[1] + 2 * r;
    uint8_t* l0 = planes[0] + static_cast<size_t>(top) * p + dst[0];
    uint8_t* l1 = l0 + p;
    // The chroma cell is the one holding the rectangle's corner: a left edge of 3 starts luma at
    // column 3 and chroma at column 1.
    const size_t crow = static_cast<size_t>((dst[1] >> 1) + r) * cp + (dst[0] >> 1);
    uint8_t* u = planes[1] + crow;
    uint8_t* v = planes[2] + crow;
    int32_t x = WalkStart(src[0], src[2]);
    for (int32_t c = 0; c < cols; ++c, x += 2 * sx) {
      const uint8_t* base = pic->planes[0];
      const int32_t pitch = pic->pitches[0], w = pic->width, h = pic->height;
      const int32_t s[4] = {PanZoomBilinear(base, pitch, 1, w, h, x, y),
                            PanZoomBilinear(base, pitch, 1, w, h, x + sx, y),
                            PanZoomBilinear(base, pitch, 1, w, h, x, y + sy),
                            PanZoomBilinear(base, pitch, 1, w, h, x + sx, y + sy)};
      uint8_t* d[4] = {l0 + 2 * c, l0 + 2 * c + 1, l1 + 2 * c, l1 + 2 * c + 1};
      // One chroma sample serves the whole block, read at the position of its top left pixel.
      const uint8_t cu = Chroma(pic, 1, x, y), cv = Chroma(pic, 2, x, y);
      if (weight < 0) {
        for (int i = 0; i < 4; ++i) *d[i] = static_cast<uint8_t>(s[i]);
        u[c] = cu;
        v[c] = cv;
      } else {
        for (int i = 0; i < 4; ++i) *d[i] = Mix(*d[i], s[i], weight);
        u[c] = Mix(u[c], cu, weight);
        v[c] = Mix(v[c], cv, weight);
      }
    }
  }
}

// The destination of the YUV routines and whether it needs converting.
uint8_t* const* YuvTarget(TransitionCtx* ctx) {
  // TransitionStep sets or clears the conversion routine on each call, so the answer holds for the
  // current step only.
  return ctx->routines->convert.routine != nullptr ? ctx->work : ctx->outFrame->planes;
}

// Has to run after the last drawing step, since it converts the whole working buffer and not just
// the rectangles drawn.
void ConvertIfNeeded(TransitionCtx* ctx) {
  TransitionRoutines* t = ctx->routines;
  if (t->convert.routine == nullptr) return;
  const TransitionFrame* o = ctx->outFrame;
  t->convert.routine(o->planes[0], ctx->work, o->width, o->height, o->pitches[0], ctx->workFormat,
                     o->format);
}

// Bytes are stored blue first in both formats. A format other than RGB565 is written as three
// bytes, so the callers' pixel advance has to follow the same test.
void Put(const TransitionFrame* out, uint8_t* d, int32_t b, int32_t g, int32_t r) {
  if (out->format == kTransRgb565) {
    Put565(d, b, g, r);
  } else {
    d[0] = static_cast<uint8_t>(b);
    d[1] = static_cast<uint8_t>(g);
    d[2] = static_cast<uint8_t>(r);
  }
}

// One picture's sample for the RGB routines: false where it draws black.
struct RgbSampler {
  // The start already includes the mirrored-axis adjustment, and the steps carry the direction in
  // their sign. The two tests have to pass before sample is called, because the bilinear read
  // would otherwise repeat the edge pixel where black is wanted.
  const TransitionFrame* pic;
  int32_t x0, y0, sx, sy;
  bool rowOk(int32_t y) const { return y >= 0 && (y >> 15) <= pic->height - 1; }
  bool colOk(int32_t x) const { return x >= 0 && (x >> 15) < pic->width - 1; }
  void sample(int32_t x, int32_t y, int32_t c[3]) const {
    for (int i = 0; i < 3; ++i)
      c[i] = PanZoomBilinear(pic->planes[0] + i, pic->pitches[0], 3, pic->width, pic->height, x, y);
  }
};

// Steps come from the full source rectangle over the full output, so out must be at least one
// pixel each way; PanZoomRun checks that. A step of 0 is harmless to the arithmetic here, as
// nothing divides by it.
RgbSampler SamplerOf(const TransitionFrame* pic, const TransitionFrame* out, const int32_t s[4]) {
  return {pic, WalkStart(s[0], s[2]), WalkStart(s[1], s[3]), (s[2] - s[0]) / out->width,
          (s[3] - s[1]) / out->height};
}

}  // namespace

int32_t PanZoomScaleYuv(const TransitionFrame* pic, const int32_t src[4], const int32_t dst[4],
                        int32_t sx, int32_t sy, uint8_t* const planes[3], int32_t p) {
  ScaleYuv(pic, src, dst, sx, sy, planes, p, -1);
  return 0;
}

int32_t PanZoomScaleBlendYuv(const TransitionFrame* pic, const int32_t src[4], const int32_t dst[4],
                             int32_t sx, int32_t sy, uint8_t* const planes[3], int32_t p,
                             int32_t weight) {
  // The clamp also keeps a negative weight from selecting the plain copy in ScaleYuv.
  ScaleYuv(pic, src, dst, sx, sy, planes, p, Clamp(weight, 0, 256));
  return 0;
}

// a is where the old picture was placed and b the new one. Pixels in a that the new picture did
// not blend over are scaled by w / 256, so they fade out in step with the blend. w is used as
// given and has to lie in 0 to 256, the range PanZoomWeight returns.
int32_t PanZoomDimOutsideYuv(uint8_t* const planes[3], const int32_t a[4], const int32_t b[4],
                             int32_t p, int32_t w) {
  // With the old picture wholly inside the new one there is nothing left over to darken.
  if (a[0] >= b[0] && a[2] <= b[2] && a[1] >= b[1] && a[3] <= b[3]) return 0;
  const int32_t cp = p / 2;
  for (int32_t y = a[1]; y < a[3]; ++y) {
    for (int32_t x = a[0]; x < a[2]; ++x) {
      if (!(x < b[0] || x >= b[2] - 1 || y < b[1] || y >= b[3] - 1)) continue;
      uint8_t* l = planes[0] + static_cast<size_t>(y) * p + x;
      *l = static_cast<uint8_t>((*l * w) >> 8);
      // Chroma is shared by four pixels, so it is scaled at one of them; doing it for each would
      // darken it repeatedly. It moves towards the neutral 128 and not towards 0: at w = 128 a
      // value of 200 becomes 164.
      if (((x - a[0]) & 1) == 0 && ((y - a[1]) & 1) == 0) {
        const size_t ci = static_cast<size_t>(y >> 1) * cp + (x >> 1);
        for (int pl = 1; pl < 3; ++pl)
          planes[pl][ci] = static_cast<uint8_t>(128 + (((planes[pl][ci] - 128) * w) >> 8));
      }
    }
  }
  return 0;
}

int32_t PanZoomDrawOneYuv(TransitionCtx* ctx, const int32_t clipped[4], const int32_t dst[4],
                          int32_t sx, int32_t sy) {
  const TransitionFrame* o = ctx->outFrame;
  uint8_t* const* planes = YuvTarget(ctx);
  // An odd output side is never drawn in full (2 x 2 blocks): its last
  // column or row is cleared too rather than left from an earlier frame.
  if (dst[2] - dst[0] < o->width || dst[3] - dst[1] < o->height || (o->width & 1) != 0 ||
      (o->height & 1) != 0)
    ClearYuv(planes, o->width, o->height);
  // The steps and the clipped rectangle come from the same PanZoomPlace call as dst, and the pitch
  // has to be the rounded-up width because both kinds of target use that layout.
  ctx->routines->scaleCopy.routine(ctx->newFrame, clipped, dst, sx, sy, planes, Up16(o->width));
  ConvertIfNeeded(ctx);
  return 0;
}

int32_t PanZoomDrawTwoYuv(TransitionCtx* ctx, const int32_t oldClipped[4],
                          const int32_t newClipped[4], const int32_t oldDst[4],
                          const int32_t newDst[4], const int32_t oldSteps[2],
                          const int32_t newSteps[2], int32_t w) {
  const TransitionFrame* o = ctx->outFrame;
  uint8_t* const* planes = YuvTarget(ctx);
  const int32_t p = Up16(o->width);
  TransitionRoutines* t = ctx->routines;
  // The order matters: the clear gives black where the old picture does not reach, the copy lays
  // the old picture down, and the blend reads what is there as its old value. The darkening comes
  // last and touches old pixels beside the new picture. At w = 64 the new picture contributes 192
  // of 256 parts.
  ClearYuv(planes, o->width, o->height);
  t->scaleCopy.routine(ctx->oldFrame, oldClipped, oldDst, oldSteps[0], oldSteps[1], planes, p);
  t->scaleBlend.routine(ctx->newFrame, newClipped, newDst, newSteps[0], newSteps[1], planes, p, w);
  t->dimOutside.routine(planes, oldDst, newDst, p, w);
  ConvertIfNeeded(ctx);
  return 0;
}

// Each output pixel is written, black where the source position falls outside the picture, so no
// clear is needed beforehand.
int32_t PanZoomScaleRgb(const TransitionFrame* pic, const TransitionFrame* out,
                        const int32_t src[4]) {
  const RgbSampler s = SamplerOf(pic, out, src);
  const int32_t bpp = out->format == kTransRgb565 ? 2 : 3;
  for (int32_t row = 0; row < out->height; ++row) {
    uint8_t* d = Row(out, 0, row);
    const int32_t y = s.y0 + row * s.sy;
    int32_t x = s.x0;
    for (int32_t c = 0; c < out->width; ++c, x += s.sx, d += bpp) {
      int32_t v[3] = {0, 0, 0};
      if (s.rowOk(y) && s.colOk(x)) s.sample(x, y, v);
      Put(out, d, v[0], v[1], v[2]);
    }
  }
  return 0;
}

// Used when the source is as many whole pixels wide as the output. Columns then map one to one,
// forwards or mirrored, and the horizontal fraction is dropped, which avoids blurring between
// neighbours; only rows are interpolated.
int32_t PanZoomScaleRowsRgb(const TransitionFrame* pic, const TransitionFrame* out,
                            const int32_t src[4]) {
  const RgbSampler s = SamplerOf(pic, out, src);
  const int32_t bpp = out->format == kTransRgb565 ? 2 : 3;
  const int32_t col0 = s.x0 >> 15, dir = src[2] < src[0] ? -1 : 1;
  for (int32_t row = 0; row < out->height; ++row) {
    uint8_t* d = Row(out, 0, row);
    const int32_t y = s.y0 + row * s.sy;
    for (int32_t c = 0; c < out->width; ++c, d += bpp) {
      int32_t v[3] = {0, 0, 0};
      const int32_t px = col0 + dir * c;
      if (s.rowOk(y) && px >= 0 && px < pic->width) {
        // Whole columns: fraction 0 reads no neighbour.
        for (int i = 0; i < 3; ++i)
          v[i] = PanZoomBilinear(pic->planes[0] + i, pic->pitches[0], 3, pic->width, pic->height,
                                 px << 15, y);
      }
      Put(out, d, v[0], v[1], v[2]);
    }
  }
  return 0;
}

// A position outside either picture contributes black, so an uncovered part of the old picture
// fades with w in the same pass and needs no separate darkening.
int32_t PanZoomBlendRgb(const TransitionFrame* oldPic, const TransitionFrame* newPic,
                        const TransitionFrame* out, const int32_t oldSrc[4],
                        const int32_t newSrc[4], int32_t w) {
  const RgbSampler sa = SamplerOf(oldPic, out, oldSrc), sb = SamplerOf(newPic, out, newSrc);
  const int32_t bpp = out->format == kTransRgb565 ? 2 : 3;
  w = Clamp(w, 0, 256);
  for (int32_t row = 0; row < out->height; ++row) {
    uint8_t* d = Row(out, 0, row);
    const int32_t ya = sa.y0 + row * sa.sy, yb = sb.y0 + row * sb.sy;
    int32_t xa = sa.x0, xb = sb.x0;
    for (int32_t c = 0; c < out->width; ++c, xa += sa.sx, xb += sb.sx, d += bpp) {
      int32_t a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
      if (sa.rowOk(ya) && sa.colOk(xa)) sa.sample(xa, ya, a);
      if (sb.rowOk(yb) && sb.colOk(xb)) sb.sample(xb, yb, b);
      Put(out, d, Mix(a[0], b[0], w), Mix(a[1], b[1], w), Mix(a[2], b[2], w));
    }
  }
  return 0;
}

int32_t PanZoomDrawRgb(const TransitionFrame* oldPic, const TransitionFrame* newPic,
                       const TransitionFrame* out, const int32_t oldSrc[4], const int32_t newSrc[4],
                       const int32_t /*dst*/[4], int32_t w) {
  // At weight 0 the old picture would add nothing, so the new one is drawn alone. A lone picture
  // arrives as oldPic with newPic null, which is how PanZoomRun passes it.
  if (newPic != nullptr && w != 0) return PanZoomBlendRgb(oldPic, newPic, out, oldSrc, newSrc, w);
  const TransitionFrame* pic = newPic != nullptr ? newPic : oldPic;
  const int32_t* src = newPic != nullptr ? newSrc : oldSrc;
  // Whole pixels as wide as the output, either way round.
  const int32_t whole = (src[2] - src[0]) >> 15;
  if (whole == out->width || -whole == out->width) return PanZoomScaleRowsRgb(pic, out, src);
  return PanZoomScaleRgb(pic, out, src);
}
