// The image engine's converter interface over the pixel pipeline: pairs go
// through a pixel converter (PixConv: line converters for the RGB, palette
// and grey pairs, an unscaled blit context for planar layouts); pictures
// are blitted by a blit context built for their two sizes and orientation.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "media/blitter.h"
#include "media/imgconvert.h"
#include "media/pixconv.h"
#include "media/pixfmt.h"

struct ImgRowConverter {
  PixConv* conv;  // null: equal single-plane ids copy bytesPerPixel x width per row
  int32_t srcBits;
};

namespace {

// The converter's area: any frame the session converts fits inside it.
constexpr int32_t kArea[4] = {0, 0, 25600, 25600};

bool planar_id(uint32_t id) { return PixFmtColourClass(id) == 3; }

}  // namespace

int32_t ImgConvCreate(uint32_t srcId, uint32_t dstId, ImgRowConverter** out) {
  if (!out) return 2;
  *out = nullptr;
  const bool planar = planar_id(srcId) || planar_id(dstId);
  const int32_t bits = PixFmtBitsPerPixel(srcId);
  if (!planar && (bits == 0 || PixFmtBitsPerPixel(dstId) == 0)) return 3;
  PixFmtInfo srcInfo{}, dstInfo{};
  if (PixFmtDescribe(srcId, &srcInfo) != 0 || PixFmtDescribe(dstId, &dstInfo) != 0) return 3;
  auto* c = static_cast<ImgRowConverter*>(std::calloc(1, sizeof(ImgRowConverter)));
  if (!c) return 4;
  c->srcBits = bits;
  if (srcId != dstId || planar || srcId == 29) {
    c->conv = PixConvCreate(nullptr, 0, kArea, &dstInfo, kArea, &srcInfo);
    if (!c->conv) {
      std::free(c);
      return 3;
    }
  }
  *out = c;
  return 0;
}

int32_t ImgConvSetPalette(ImgRowConverter* c, const uint8_t* palette) {
  if (!c || !palette) return 2;
  if (!c->conv || !c->conv->useLine) return 0;
  return PixConvSetPalettes(c->conv, palette, nullptr);
}

void ImgConvSetAlphaSense(ImgRowConverter* c, int32_t sense) {
  if (c && c->conv) PixConvSetAlphaSense(c->conv, sense);
}

void ImgConvSetAlphaBlend(ImgRowConverter* c, int32_t on) {
  if (c && c->conv) PixConvSetAlphaBlend(c->conv, on);
}

int32_t ImgConvSetMode(ImgRowConverter* c, int32_t mode) {
  if (!c) return 2;
  if (!c->conv) return 3;
  return PixConvSetMode(c->conv, mode);
}

int32_t ImgConvRows(ImgRowConverter* c, const uint8_t* src, int32_t srcStride, uint8_t* dst,
                    int32_t dstStride, int32_t width, int32_t rows) {
  if (!c || !src || !dst) return 2;
  if (width <= 0 || rows <= 0) return 0;
  if (c->conv) {
    uint8_t* sp[3] = {const_cast<uint8_t*>(src), nullptr, nullptr};
    uint8_t* dp[3] = {dst, nullptr, nullptr};
    const int32_t sPitch[3] = {srcStride, 0, 0}, dPitch[3] = {dstStride, 0, 0};
    // Strides of 0 (one row) stay valid for the line converter; the blit
    // context steps by them per row, so a single row is all it is given.
    const int32_t rect[4] = {0, 0, width, rows};
    return PixConvRun(c->conv, dp, rect, dPitch, 0, sp, sPitch) == 0 ? 0 : 3;
  }
  const size_t copyBytes = (static_cast<size_t>(width) * c->srcBits + 7) / 8;
  for (int32_t y = 0; y < rows; ++y)
    std::memcpy(dst + static_cast<ptrdiff_t>(y) * dstStride,
                src + static_cast<ptrdiff_t>(y) * srcStride, copyBytes);
  return 0;
}

int32_t ImgConvPlanes(ImgRowConverter* c, uint8_t* const dstPlanes[3], const int32_t dstStrides[3],
                      uint8_t* const srcPlanes[3], const int32_t srcStrides[3],
                      const int32_t rect[4]) {
  if (!c || !dstPlanes || !dstStrides || !srcPlanes || !srcStrides || !rect) return 2;
  if (rect[2] <= rect[0] || rect[3] <= rect[1]) return 0;
  if (!c->conv)
    return ImgConvRows(c, srcPlanes[0], srcStrides[0], dstPlanes[0], dstStrides[0],
                       rect[2] - rect[0], rect[3] - rect[1]);
  return PixConvRun(c->conv, dstPlanes, rect, dstStrides, 0, srcPlanes, srcStrides) == 0 ? 0 : 3;
}

void ImgConvDestroy(ImgRowConverter* c) {
  if (!c) return;
  PixConvDestroy(c->conv);
  std::free(c);
}

int32_t ImgConvLine(const void* src, void* dst, uint32_t srcId, uint32_t dstId, int32_t count) {
  ImgRowConverter* c = nullptr;
  const int32_t st = ImgConvCreate(srcId, dstId, &c);
  if (st != 0) return st;
  ImgConvRows(c, static_cast<const uint8_t*>(src), 0, static_cast<uint8_t*>(dst), 0, count, 1);
  ImgConvDestroy(c);
  return 0;
}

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
  const bool same = same_layout(src->code) == same_layout(dst->code);
  if (same && sb != db) return 3;
  // Equal layouts copy pixels whole (the alpha byte of 0x37 codes too).
  const uint32_t srcCode = same_layout(src->code);
  const BlitImageDesc d{same ? srcCode : dst->code, dst->width, dst->height, nullptr};
  const BlitImageDesc s{srcCode, src->width, src->height, nullptr};
  BlitParams p{};
  p.level = 1;
  p.orientation = orientation & 7;
  Blitter* b = nullptr;
  const int32_t st = BlitterCreate(&d, &s, &p, &b);
  if (st != 0) return st == 4 ? 4 : 3;
  uint8_t* dp[3] = {dst->plane, nullptr, nullptr};
  uint8_t* sp[3] = {src->plane, nullptr, nullptr};
  const int32_t dPitch[3] = {dst->stride, 0, 0}, sPitch[3] = {src->stride, 0, 0};
  const int32_t run = BlitterRun(b, dp, nullptr, dPitch, sp, sPitch);
  BlitterDestroy(b);
  return run == 0 ? 0 : 3;
}

// ---- scaled rectangles ------------------------------------------------------------

namespace {

bool empty(const ImgRect* r) { return !r || r->right <= r->left || r->bottom <= r->top; }

// The blit context's sampling of a resampling mode: 2 filters, 0 and 1
// both take the nearest source pixel (the blitter has no other kind).
int32_t sampling_of(int32_t mode) { return mode == 2 ? 2 : 0; }

// 32-bit alpha layouts travel as their plain twins; the alpha byte of a
// destination is then set opaque.
uint32_t blit_code(uint32_t id, bool* alpha) {
  const uint32_t code = PixFmtIdToCode(id);
  *alpha = (code >> 24) == 0x37;
  return *alpha ? same_layout(code) : code;
}

// A context scaling `from` (source coordinates shifted by the source
// view's origin) onto `to` (shifted by the destination view's origin),
// reading only inside `clip`.
int32_t make_scaler(uint32_t dstCode, uint32_t srcCode, const ImgRect& to, const ImgRect& from,
                    const int32_t clip[4], int32_t mode, Blitter** out) {
  const BlitImageDesc d{dstCode, to.right - to.left, to.bottom - to.top, nullptr};
  const BlitImageDesc s{srcCode, from.right - from.left, from.bottom - from.top, nullptr};
  BlitParams p{};
  p.sampling = sampling_of(mode);
  // Level 1: the single-pixel routine keeps every read inside the clip.
  p.level = 1;
  p.srcX = from.left, p.srcY = from.top;
  p.dstX = to.left, p.dstY = to.top;
  for (int32_t i = 0; i < 4; ++i) p.srcRect[i] = clip[i];
  const int32_t st = BlitterCreate(&d, &s, &p, out);
  return st == 0 ? 0 : st == 4 ? 4 : 3;
}

ImgRect shifted(const ImgRect& r, int32_t x, int32_t y) {
  return {r.left - x, r.top - y, r.right - x, r.bottom - y};
}

}  // namespace

struct ImgScaler {
  Blitter* blitter;
  uint32_t dstId, srcId;
  bool dstAlpha;
  ImgRect to, from;
  int32_t mode;
};

namespace {

// The last scaler's blit context, kept per thread for the next one of the
// same formats, rectangles and mode: a run binds its planes and band
// afresh, so a context serves any number of decodes, and one picture after
// another (thumbnails, bands) skips building its routines again.
struct ParkedScaler {
  Blitter* blitter = nullptr;
  uint32_t dstCode = 0, srcCode = 0;
  ImgRect to{}, from{};
  int32_t clip[4] = {};
  int32_t mode = 0;
  ~ParkedScaler() { BlitterDestroy(blitter); }
  bool same(uint32_t d, uint32_t s, const ImgRect& t, const ImgRect& f, const int32_t c[4],
            int32_t m) const {
    return blitter && d == dstCode && s == srcCode && m == mode &&
           std::memcmp(&t, &to, sizeof t) == 0 && std::memcmp(&f, &from, sizeof f) == 0 &&
           std::memcmp(c, clip, sizeof clip) == 0;
  }
  // Takes the parked context when it fits, else builds one.
  int32_t take(uint32_t d, uint32_t s, const ImgRect& t, const ImgRect& f, const int32_t c[4],
               int32_t m, Blitter** out) {
    if (same(d, s, t, f, c, m)) {
      *out = blitter;
      blitter = nullptr;
      return 0;
    }
    return make_scaler(d, s, t, f, c, m, out);
  }
  // Keeps b for the next call (the one parked before is destroyed).
  void park(Blitter* b, uint32_t d, uint32_t s, const ImgRect& t, const ImgRect& f,
            const int32_t c[4], int32_t m) {
    BlitterDestroy(blitter);
    blitter = b, dstCode = d, srcCode = s, to = t, from = f, mode = m;
    std::memcpy(clip, c, sizeof clip);
  }
};
// One for the scaler objects (a decode's bands), one for the one-shot
// rectangle scales (a viewer's strips and thumbnails of one size), so that
// neither pushes the other's out.
thread_local ParkedScaler t_parked, t_parkedRect;

}  // namespace

namespace {

// Bytes of one sample of plane 0 (chroma planes hold bytes).
int32_t sample_bytes(uint32_t id, int32_t planes) {
  if (planes == 3 || id == 29) return 1;
  bool alpha = false;
  return ImgCodeBytesPerPixel(blit_code(id, &alpha));
}

// The view's planes moved back to address pixel (0, 0) of the picture's
// coordinates (the context's); the blitter adds the origin back before
// reading or writing, so no byte outside the view is addressed.
bool planes_at_zero(const ImgPlaneView& v, uint8_t* out[3], int32_t pitch[3]) {
  int32_t hs = 1, vs = 1, count = 1;
  PixFmtGeometry(v.id, &hs, &vs, nullptr, &count);
  const int32_t bytes = sample_bytes(v.id, count);
  if (bytes == 0 || !v.plane[0] || v.originX % hs || v.originY % vs) return false;
  for (int32_t i = 0; i < 3; ++i) {
    out[i] = nullptr, pitch[i] = v.stride[i];
    if (i >= count) continue;
    if (!v.plane[i]) return false;
    const intptr_t back = i == 0 ? intptr_t{v.originY} * v.stride[0] + intptr_t{v.originX} * bytes
                                 : intptr_t{v.originY / vs} * v.stride[i] + v.originX / hs;
    out[i] = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(v.plane[i]) - back);
  }
  return true;
}

}  // namespace

int32_t ImgScalerCreate(uint32_t dstId, const ImgRect* to, uint32_t srcId, const ImgRect* from,
                        int32_t mode, ImgScaler** scaler) {
  if (!scaler) return 2;
  *scaler = nullptr;
  if (empty(to) || empty(from)) return 2;
  bool srcAlpha = false, dstAlpha = false;
  const uint32_t srcCode = blit_code(srcId, &srcAlpha), dstCode = blit_code(dstId, &dstAlpha);
  const int32_t clip[4] = {from->left, from->top, from->right, from->bottom};
  Blitter* b = nullptr;
  if (int32_t st = t_parked.take(dstCode, srcCode, *to, *from, clip, mode, &b)) return st;
  auto* s = static_cast<ImgScaler*>(std::malloc(sizeof(ImgScaler)));
  if (!s) {
    BlitterDestroy(b);
    return 4;
  }
  *s = {b, dstId, srcId, dstAlpha, *to, *from, mode};
  *scaler = s;
  return 0;
}

int32_t ImgScalerRun(ImgScaler* scaler, const ImgPlaneView* dst, const ImgPlaneView* src,
                     const ImgRect* run) {
  if (!scaler || !dst || !src || empty(run) || dst->id != scaler->dstId ||
      src->id != scaler->srcId || src->width <= 0 || src->height <= 0)
    return 2;
  const ImgRect& to = scaler->to;
  int32_t rect[4] = {std::max({run->left, to.left, dst->originX}),
                     std::max({run->top, to.top, dst->originY}),
                     std::min({run->right, to.right, dst->originX + dst->width}),
                     std::min({run->bottom, to.bottom, dst->originY + dst->height})};
  if (rect[2] <= rect[0] || rect[3] <= rect[1]) return 0;
  int32_t dstRect[4] = {rect[0], rect[1], rect[2], rect[3]}, reads[4] = {};
  if (BlitterMapRect(scaler->blitter, dstRect, reads) != 0) return 2;
  const ImgRect& from = scaler->from;
  const int32_t r0 = std::max(reads[0], from.left), r1 = std::max(reads[1], from.top);
  const int32_t r2 = std::min(reads[2], from.right), r3 = std::min(reads[3], from.bottom);
  if (r0 < src->originX || r1 < src->originY || r2 > src->originX + src->width ||
      r3 > src->originY + src->height)
    return 2;
  uint8_t *dp[3], *sp[3];
  int32_t dPitch[3], sPitch[3];
  if (!planes_at_zero(*dst, dp, dPitch) || !planes_at_zero(*src, sp, sPitch)) return 2;
  if (BlitterRun(scaler->blitter, dp, rect, dPitch, sp, sPitch) != 0) return 3;
  if (scaler->dstAlpha)
    for (int32_t y = rect[1]; y < rect[3]; ++y) {
      uint8_t* row = dst->plane[0] + static_cast<ptrdiff_t>(y - dst->originY) * dst->stride[0];
      for (int32_t x = rect[0]; x < rect[2]; ++x)
        row[static_cast<ptrdiff_t>(x - dst->originX) * 4 + 3] = 255;
    }
  return 0;
}

void ImgScalerMapRect(ImgScaler* scaler, const ImgRect* run, ImgRect* needed) {
  if (!needed) return;
  *needed = {0, 0, 0, 0};
  if (!scaler || empty(run)) return;
  const ImgRect& to = scaler->to;
  int32_t dstRect[4] = {std::max(run->left, to.left), std::max(run->top, to.top),
                        std::min(run->right, to.right), std::min(run->bottom, to.bottom)};
  int32_t srcRect[4] = {};
  if (dstRect[2] <= dstRect[0] || dstRect[3] <= dstRect[1] ||
      BlitterMapRect(scaler->blitter, dstRect, srcRect) != 0)
    return;
  const ImgRect& from = scaler->from;
  *needed = {std::max(srcRect[0], from.left), std::max(srcRect[1], from.top),
             std::min(srcRect[2], from.right), std::min(srcRect[3], from.bottom)};
  if (empty(needed)) *needed = {0, 0, 0, 0};
}

void ImgScalerDestroy(ImgScaler* scaler) {
  if (!scaler) return;
  bool alpha = false;
  const ImgRect& f = scaler->from;
  const int32_t clip[4] = {f.left, f.top, f.right, f.bottom};
  t_parked.park(scaler->blitter, blit_code(scaler->dstId, &alpha), blit_code(scaler->srcId, &alpha),
                scaler->to, f, clip, scaler->mode);
  std::free(scaler);
}

void ImgScaleMapRect(const ImgRect* to, const ImgRect* from, const ImgRect* run, int32_t mode,
                     ImgRect* needed) {
  if (!needed) return;
  *needed = {0, 0, 0, 0};
  if (empty(to) || empty(from) || empty(run)) return;
  // Any single-plane pair maps alike: the steps come from the sizes alone.
  const int32_t clip[4] = {from->left, from->top, from->right, from->bottom};
  Blitter* b = nullptr;
  if (make_scaler(0x16000777, 0x16000777, *to, *from, clip, mode, &b) != 0) return;
  int32_t dstRect[4] = {std::max(run->left, to->left), std::max(run->top, to->top),
                        std::min(run->right, to->right), std::min(run->bottom, to->bottom)};
  int32_t srcRect[4] = {};
  if (dstRect[2] > dstRect[0] && dstRect[3] > dstRect[1] &&
      BlitterMapRect(b, dstRect, srcRect) == 0) {
    *needed = {srcRect[0], srcRect[1], srcRect[2], srcRect[3]};
    if (empty(needed)) *needed = {0, 0, 0, 0};
  }
  BlitterDestroy(b);
}

int32_t ImgScaleRect(const ImgPlaneView* dst, const ImgRect* to, const ImgPlaneView* src,
                     const ImgRect* from, const ImgRect* run, int32_t mode) {
  if (!dst || !src || empty(to) || empty(from) || empty(run) || !src->plane[0] || !dst->plane[0] ||
      src->width <= 0 || src->height <= 0)
    return 2;
  int32_t srcPlanes = 1, dstPlanes = 1;
  PixFmtGeometry(src->id, nullptr, nullptr, nullptr, &srcPlanes);
  PixFmtGeometry(dst->id, nullptr, nullptr, nullptr, &dstPlanes);
  if ((srcPlanes == 3 && (!src->plane[1] || !src->plane[2])) ||
      (dstPlanes == 3 && (!dst->plane[1] || !dst->plane[2])))
    return 2;
  bool srcAlpha = false, dstAlpha = false;
  const uint32_t srcCode = blit_code(src->id, &srcAlpha), dstCode = blit_code(dst->id, &dstAlpha);
  // Both sides in their views' coordinates, so the planes are used as
  // given: the view's first pixel is (0, 0).
  const ImgRect toV = shifted(*to, dst->originX, dst->originY);
  const ImgRect fromV = shifted(*from, src->originX, src->originY);
  const ImgRect runV = shifted(*run, dst->originX, dst->originY);
  // Reads stay inside both the view and `from`.
  const int32_t clip[4] = {std::max(0, fromV.left), std::max(0, fromV.top),
                           std::min(src->width, fromV.right), std::min(src->height, fromV.bottom)};
  if (clip[2] <= clip[0] || clip[3] <= clip[1]) return 2;
  // Writes stay inside `to`, the run and the destination view.
  const int32_t rect[4] = {std::max({runV.left, toV.left, 0}), std::max({runV.top, toV.top, 0}),
                           std::min({runV.right, toV.right, dst->width}),
                           std::min({runV.bottom, toV.bottom, dst->height})};
  if (rect[2] <= rect[0] || rect[3] <= rect[1]) return 0;
  Blitter* b = nullptr;
  if (int32_t st = t_parkedRect.take(dstCode, srcCode, toV, fromV, clip, mode, &b)) return st;
  uint8_t* dp[3] = {dst->plane[0], dst->plane[1], dst->plane[2]};
  uint8_t* sp[3] = {src->plane[0], src->plane[1], src->plane[2]};
  const int32_t dPitch[3] = {dst->stride[0], dst->stride[1], dst->stride[2]};
  const int32_t sPitch[3] = {src->stride[0], src->stride[1], src->stride[2]};
  const int32_t ran = BlitterRun(b, dp, rect, dPitch, sp, sPitch);
  t_parkedRect.park(b, dstCode, srcCode, toV, fromV, clip, mode);
  if (ran != 0) return 3;
  if (dstAlpha)
    for (int32_t y = rect[1]; y < rect[3]; ++y) {
      uint8_t* row = dst->plane[0] + static_cast<ptrdiff_t>(y) * dst->stride[0];
      for (int32_t x = rect[0]; x < rect[2]; ++x) row[static_cast<ptrdiff_t>(x) * 4 + 3] = 255;
    }
  return 0;
}
