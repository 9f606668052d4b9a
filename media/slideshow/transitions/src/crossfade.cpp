// Effect 3, the cross-fade: both pictures centred, the new one mixed over
// the old with a weight falling linearly with the progress.
#include <cstring>

#include "media/sys.h"
#include "media/transition.h"
#include "transition_int.h"

using namespace trans;

namespace {

inline uint8_t Blend(int32_t d, int32_t n, int32_t w) {
  return static_cast<uint8_t>(n + (((d - n) * w) >> 8));
}

bool SamePlanes(const TransitionFrame* a, const TransitionFrame* b) {
  return a->planes == b->planes || a->planes[0] == b->planes[0];
}

// 24-bit rows at base + y * pitch; the old picture copied in unless it is
// the output itself.
void FadeRgb(const TransitionFrame* a, const TransitionFrame* b, const TransitionFrame* o,
             uint8_t* base, intptr_t pitch, int32_t w8) {
  const int32_t w = o->width, h = o->height;
  const bool copyA = Present(a) && !SamePlanes(a, o);
  const int32_t ma = copyA ? (3 * w - 3 * a->width) / 6 : 0;
  const int32_t mb = Present(b) ? (3 * w - 3 * b->width) / 6 : 0;
  const size_t rowBytes = 3 * static_cast<size_t>(w);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* dst = base + y * pitch;
    if (copyA) {
      const int32_t ya = ((a->height - h) >> 1) + y;
      if (ya < 0 || ya >= a->height) {
        std::memset(dst, 0, rowBytes);
      } else if (a->width < w) {
        std::memset(dst, 0, rowBytes);
        std::memcpy(dst + 3 * ma, Row(a, 0, ya), 3 * static_cast<size_t>(a->width));
      } else {
        std::memcpy(dst, Row(a, 0, ya) - 3 * ma, rowBytes);
      }
    }
    const int32_t yb = Present(b) ? ((b->height - h) >> 1) + y : -1;
    int32_t begin = 0, end = 0;
    const uint8_t* n = nullptr;
    if (Present(b) && yb >= 0 && yb < b->height) {
      if (b->width < w) {
        begin = mb;
        end = mb + b->width;
        n = Row(b, 0, yb);
      } else {
        end = w;
        n = Row(b, 0, yb) - 3 * mb;
      }
    }
    for (int32_t i = 0; i < 3 * begin; ++i) dst[i] = static_cast<uint8_t>((dst[i] * w8) >> 8);
    uint8_t* d = dst + 3 * begin;
    for (int32_t i = 0; i < 3 * (end - begin); ++i) d[i] = Blend(d[i], n[i], w8);
    for (size_t i = 3 * static_cast<size_t>(end); i < rowBytes; ++i)
      dst[i] = static_cast<uint8_t>((dst[i] * w8) >> 8);
  }
}

bool RgbOk(const TransitionFrame* a, const TransitionFrame* b, const TransitionFrame* o,
           uint32_t outFormat) {
  if (!HasPlane0(o) || o->format != outFormat || o->width < 1 || o->height < 1) return false;
  if (Present(a) && (a->format != kTransRgb24 || !HasPlane0(a))) return false;
  if (Present(b) && (b->format != kTransRgb24 || !HasPlane0(b))) return false;
  return true;
}

}  // namespace

int32_t CrossFadeWeight(int32_t t) { return (256 * (1000 - Clamp(t, 0, 1000))) / 1000; }

int32_t CrossFadeRgb24(const TransitionFrame* a, const TransitionFrame* b,
                       const TransitionFrame* o, int32_t w) {
  if (!RgbOk(a, b, o, kTransRgb24)) return 2;
  FadeRgb(a, b, o, o->planes[0], o->pitches[0], Clamp(w, 0, 256));
  return 0;
}

int32_t CrossFadeRgb24To565(const TransitionFrame* a, const TransitionFrame* b,
                            const TransitionFrame* o, int32_t w) {
  if (!RgbOk(a, b, o, kTransRgb565)) return 2;
  const int32_t pitch = Scratch24Pitch(o->width);
  const size_t bytes = static_cast<size_t>(pitch) * static_cast<size_t>(o->height);
  auto* scratch = static_cast<uint8_t*>(SysMemAlloc(nullptr, bytes));
  if (scratch == nullptr) return 4;
  std::memset(scratch, 0, bytes);
  // The output is 565, never the old picture's own planes.
  FadeRgb(a, b, o, scratch, pitch, Clamp(w, 0, 256));
  Scratch24To565(scratch, pitch, o);
  SysMemFree(nullptr, scratch);
  return 0;
}

int32_t CrossFadeYuv420(const TransitionFrame* a, const TransitionFrame* b,
                        const TransitionFrame* o, uint8_t* const dst[3], int32_t dx, int32_t dy,
                        int32_t w8) {
  const int32_t w = o->width, h = o->height, p = Up16(w), cp = p / 2;
  if (!HasYuvPlanes(a) || !HasYuvPlanes(b) || w < 1 || h < 1) return 2;
  // Pictures larger than the output are not placed here (nothing drawn).
  if (a->width > w || a->height > h || b->width > w || b->height > h) return 2;
  w8 = Clamp(w8, 0, 256);
  const bool scratch = dst[0] != o->planes[0];
  if (scratch) ClearYuv(dst, w, h);
  const int32_t xa = ((w - a->width) >> 1) & ~1, ya = ((h - a->height) >> 1) & ~1;
  const int32_t xb = xa + dx, yb = ya + dy;
  const bool copyA = a->planes[0] != o->planes[0];
  for (int32_t y = 0; y + 1 < h; y += 2) {
    uint8_t* y0 = dst[0] + static_cast<size_t>(y) * p;
    uint8_t* y1 = y0 + p;
    uint8_t* u = dst[1] + static_cast<size_t>(y / 2) * cp;
    uint8_t* v = dst[2] + static_cast<size_t>(y / 2) * cp;
    if (copyA && y >= ya && y < a->height + ya) {
      const int32_t r = y - ya, r1 = r + 1 < a->height ? r + 1 : r;
      std::memcpy(y0 + xa, Row(a, 0, r), a->width);
      std::memcpy(y1 + xa, Row(a, 0, r1), a->width);
      const int32_t cx = (w - a->width) >> 2;
      std::memcpy(u + cx, Row(a, 1, r >> 1), (a->width + 1) / 2);
      std::memcpy(v + cx, Row(a, 2, r >> 1), (a->width + 1) / 2);
    }
    if (y < yb || y >= b->height + yb) continue;
    const int32_t r = y - yb, r1 = r + 1 < b->height ? r + 1 : r;
    const uint8_t *n0 = Row(b, 0, r), *n1 = Row(b, 0, r1), *nu = Row(b, 1, r >> 1),
                  *nv = Row(b, 2, r >> 1);
    for (int32_t x = 0; x < w; x += 2) {
      if (x < xb || x >= b->width + xb) continue;
      const int32_t c = x - xb, c1 = c + 1 < b->width ? c + 1 : c;
      y0[x] = Blend(y0[x], n0[c], w8);
      y0[x + 1] = Blend(y0[x + 1], n0[c1], w8);
      y1[x] = Blend(y1[x], n1[c], w8);
      y1[x + 1] = Blend(y1[x + 1], n1[c1], w8);
      u[x / 2] = Blend(u[x / 2], nu[c >> 1], w8);
      v[x / 2] = Blend(v[x / 2], nv[c >> 1], w8);
    }
  }
  return 0;
}

int32_t CrossFadeDraw(const TransitionFrame* a, const TransitionFrame* b,
                      const TransitionFrame* o, int32_t dx, int32_t dy, int32_t t) {
  if (!Present(a) || !Present(b) || !Present(o)) return 2;
  const int32_t w8 = CrossFadeWeight(t);
  if (IsYuv(b->format)) {
    if (IsYuv(o->format)) {
      if (!HasYuvPlanes(o)) return 0;
      CrossFadeYuv420(a, b, o, o->planes, dx, dy, w8);
      return 0;
    }
    if (!HasPlane0(o) || o->width < 1 || o->height < 1) return 0;
    const size_t n = static_cast<size_t>(Up16(o->width)) * static_cast<size_t>(Up16(o->height));
    auto* buf = static_cast<uint8_t*>(SysMemAlloc(nullptr, n + n / 2));
    if (buf == nullptr) return 4;
    uint8_t* planes[3] = {buf, buf + n, buf + n + n / 4};
    if (CrossFadeYuv420(a, b, o, planes, dx, dy, w8) == 0)
      TransitionConvertOut(o->planes[0], planes, o->width, o->height, o->pitches[0],
                           kTransYuv420Alt, o->format);
    SysMemFree(nullptr, buf);
    return 0;
  }
  if (b->format == kTransRgb24 && o->format == kTransRgb24) {
    CrossFadeRgb24(a, b, o, w8);
  } else if (b->format == kTransRgb24 && o->format == kTransRgb565) {
    CrossFadeRgb24To565(a, b, o, w8);
  }
  return 0;
}

int32_t CrossFadeRun(TransitionCtx* ctx) {
  if (ctx == nullptr || !Present(ctx->oldFrame) || !Present(ctx->newFrame)) return 2;
  const TransitionFrame *a = ctx->oldFrame, *b = ctx->newFrame;
  const int32_t t = ctx->oldMotion != nullptr ? ctx->oldMotion->elapsed : 0;
  CrossFadeDraw(a, b, ctx->outFrame, (a->width - b->width) >> 1, (a->height - b->height) >> 1,
                t);
  return 0;
}
