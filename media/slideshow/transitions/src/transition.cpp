// The transition engine: the context, its working buffer and column
// table, the routine table with its hooks, per-frame dispatch to the
// effects and the output conversion through a blit context.
#include "media/transition.h"

#include <cstring>
#include <mutex>
#include <utility>

#include "media/blitter.h"
#include "media/sys.h"
#include "transition_int.h"

using namespace trans;

namespace trans {

// Each chroma plane has half the pitch and half the rows, hence a quarter of the luma bytes. For
// 100 x 50 the rounded size is 112 x 64, so 7168 luma and 1792 bytes per chroma plane are written.
void ClearYuv(uint8_t* const planes[3], int32_t width, int32_t height) {
  const size_t p = static_cast<size_t>(Up16(width)), r = static_cast<size_t>(Up16(height));
  std::memset(planes[0], 0, p * r);
  std::memset(planes[1], 128, p * r / 4);
  std::memset(planes[2], 128, p * r / 4);
}

// Red, green and blue keep their top 5, 6 and 5 bits, and the low byte goes first. Blue 0, green
// 128, red 255 gives 0xFC00, stored as 00 FC.
TRANS_HOT void Pack565Row(uint8_t* dst, const uint8_t* src, int32_t width) {
  for (int32_t x = 0; x < width; ++x) {
    const uint32_t v =
        ((src[3 * x + 2] >> 3) << 11) | ((src[3 * x + 1] >> 2) << 5) | (src[3 * x] >> 3);
    dst[2 * x] = static_cast<uint8_t>(v);
    dst[2 * x + 1] = static_cast<uint8_t>(v >> 8);
  }
}

void Scratch24To565(const uint8_t* scratch, int32_t scratchPitch, const TransitionFrame* out) {
  for (int32_t y = 0; y < out->height; ++y)
    Pack565Row(Row(out, 0, y), scratch + static_cast<size_t>(y) * scratchPitch, out->width);
}

}  // namespace trans

namespace {

// The second and third planes point into the first one's allocation, so only the first is freed.
// Clearing the pointers lets this run again without a double free.
void FreeWork(TransitionCtx* c) {
  if (c->work[0] != nullptr) SysMemFree(nullptr, c->work[0]);
  if (c->columns != nullptr) SysMemFree(nullptr, c->columns);
  c->work[0] = c->work[1] = c->work[2] = nullptr;
  c->columns = nullptr;
}

// The conversion entry is left out because TransitionStep chooses it per step.
void FillRoutines(TransitionRoutines* t) {
  t->scaleCopy.routine = PanZoomScaleYuv;
  t->scaleBlend.routine = PanZoomScaleBlendYuv;
  t->dimOutside.routine = PanZoomDimOutsideYuv;
  t->maskWipe.routine = MaskWipeYuv420;
}

}  // namespace

int32_t TransitionCreate(TransitionCtx** out, const TransitionParams* params) {
  if (out == nullptr) return 2;
  *out = nullptr;
  auto* c = static_cast<TransitionCtx*>(SysMemAlloc(nullptr, sizeof(TransitionCtx)));
  if (c == nullptr) return 4;
  // The zero fill is what later checks rely on: null pointers mean not set, and kept sizes of 0
  // mean not measured.
  std::memset(c, 0, sizeof *c);
  c->workFormat = kTransYuv420Alt;
  if (params != nullptr) {
    // A format of 0 keeps the default. Other values are stored unchecked here and TransitionStep
    // returns 3 for one it does not support.
    if (params->workFormat != 0) c->workFormat = params->workFormat;
    c->acquire = params->acquire;
    c->release = params->release;
    c->user = params->user;
  }
  c->routines = static_cast<TransitionRoutines*>(SysMemAlloc(nullptr, sizeof(TransitionRoutines)));
  if (c->routines == nullptr) {
    SysMemFree(nullptr, c);
    return 4;
  }
  std::memset(c->routines, 0, sizeof(TransitionRoutines));
  // A non-zero result from the acquire hook abandons the context, and the release hook is not
  // called for it.
  if (c->acquire != nullptr && c->acquire(c->routines, 0) != 0) {
    SysMemFree(nullptr, c->routines);
    SysMemFree(nullptr, c);
    return 4;
  }
  // Filled after the hook has run, so these entries replace whatever it may have written to them.
  FillRoutines(c->routines);
  *out = c;
  return 0;
}

int32_t TransitionDestroy(TransitionCtx* ctx) {
  if (ctx == nullptr) return 2;
  // The release hook gets the routine table, so it has to run before the table is freed. Frames,
  // motions and the mask belong to the caller and are left alone.
  if (ctx->release != nullptr) ctx->release(ctx->routines, 0);
  SysMemFree(nullptr, ctx->routines);
  FreeWork(ctx);
  SysMemFree(nullptr, ctx);
  return 0;
}

int32_t TransitionSetWorkFormat(TransitionCtx* ctx, uint32_t format) {
  if (ctx == nullptr) return 2;
  if (format != kTransRgb24 && !IsYuv(format)) return 2;
  ctx->workFormat = format;
  return 0;
}

int32_t TransitionSetSize(TransitionCtx* ctx, int32_t width, int32_t height) {
  if (ctx == nullptr) return 2;
  if (width < 0 || height < 0) return 2;
  // An unchanged size keeps the buffer, which makes repeated calls cheap.
  if (width == ctx->workWidth && height == ctx->workHeight && ctx->work[0] != nullptr) return 0;
  FreeWork(ctx);
  // The size is zeroed before allocating, so a failure leaves a context with no buffer and no
  // size, which PanZoomRun refuses when it needs to convert.
  ctx->workWidth = ctx->workHeight = 0;
  // The buffer's size is a 32-bit quantity on the device; a size whose
  // buffer would not fit is refused rather than allocated short.
  const uint64_t n = static_cast<uint64_t>(Up16(width)) * static_cast<uint64_t>(Up16(height));
  const uint64_t bytes = n + n / 2;
  if (bytes > 0xFFFFFFFFull) return 4;
  // A zero-sized buffer still gets a few bytes, so that a non-null pointer goes on meaning that a
  // size was set.
  auto* buf = static_cast<uint8_t*>(SysMemAlloc(nullptr, bytes == 0 ? 16 : bytes));
  if (buf == nullptr) return 4;
  auto* cols = static_cast<int32_t*>(
      SysMemAlloc(nullptr, sizeof(int32_t) * static_cast<size_t>(width == 0 ? 1 : width)));
  if (cols == nullptr) {
    SysMemFree(nullptr, buf);
    return 4;
  }
  // One allocation holds all three planes. For 640 x 480, n is 307200, so the second plane starts
  // at 307200, the third at 384000, and the total is 460800.
  ctx->work[0] = buf;
  ctx->work[1] = buf + n;
  ctx->work[2] = buf + n + n / 4;
  ctx->columns = cols;
  ctx->workWidth = width;
  ctx->workHeight = height;
  return 0;
}

int32_t TransitionSetMask(TransitionCtx* ctx, TransitionMask* mask) {
  if (ctx == nullptr || mask == nullptr) return 2;
  ctx->mask = mask;
  return 0;
}

int32_t TransitionSetMotion(TransitionCtx* ctx, TransitionMotion* oldMotion,
                            TransitionMotion* newMotion) {
  if (ctx == nullptr || oldMotion == nullptr || newMotion == nullptr) return 2;
  // Only the pointers are kept: the motions must outlive their use, and each step reads their
  // current elapsed values.
  ctx->oldMotion = oldMotion;
  ctx->newMotion = newMotion;
  return 0;
}

int32_t TransitionSetFrames(TransitionCtx* ctx, const TransitionFrame* oldFrame,
                            const TransitionFrame* newFrame, const TransitionFrame* out) {
  if (ctx == nullptr) return 2;
  // Nothing is checked here because a null old frame is valid for a lone picture; each step tests
  // what it needs.
  ctx->oldFrame = oldFrame;
  ctx->newFrame = newFrame;
  ctx->outFrame = out;
  return 0;
}

int32_t TransitionStep(TransitionCtx* ctx, int32_t effect) {
  if (ctx == nullptr || ctx->outFrame == nullptr) return 2;
  const uint32_t wf = ctx->workFormat, of = ctx->outFrame->format;
  if (wf != kTransRgb24 && !IsYuv(wf)) return 3;
  if (wf == kTransRgb24 && of != kTransRgb24 && of != kTransRgb565) return 3;
  // Chosen anew on each call, since the output frame or the working format may have changed. An
  // RGB working format needs no conversion because its drawing packs RGB565 itself.
  ctx->routines->convert.routine = (IsYuv(wf) && wf != of) ? TransitionConvertOut : nullptr;
  switch (effect) {
    case 1: return MaskWipeRun(ctx);
    case 2: return PanZoomRun(ctx);
    case 3: return CrossFadeRun(ctx);
    default: return 3;
  }
}

namespace {

// The last conversion's blit context, kept for the next frame of the same
// size and formats: making one costs several times the blit. A caller
// takes it out while it runs, so threads never share one.
struct KeptBlit {
  std::mutex lock;
  Blitter* blit = nullptr;
  uint32_t srcFormat = 0, dstFormat = 0;
  int32_t width = 0, height = 0;
  ~KeptBlit() { BlitterDestroy(blit); }
};

KeptBlit& Kept() {
  // A function-local static is built on first use, and the language makes that safe between
  // threads.
  static KeptBlit kept;
  return kept;
}

Blitter* TakeBlit(int32_t width, int32_t height, uint32_t srcFormat, uint32_t dstFormat) {
  KeptBlit& k = Kept();
  Blitter* b = nullptr;
  {
    std::lock_guard<std::mutex> hold(k.lock);
    // The swap empties the slot, so a second thread arriving meanwhile finds nothing and makes its
    // own context outside the lock.
    if (k.blit != nullptr && k.width == width && k.height == height && k.srcFormat == srcFormat &&
        k.dstFormat == dstFormat)
      std::swap(b, k.blit);
  }
  if (b != nullptr) return b;
  const BlitImageDesc d{dstFormat, width, height, nullptr}, s{srcFormat, width, height, nullptr};
  BlitParams p{};
  p.sampling = 2;
  p.level = 256;
  return BlitterCreate(&d, &s, &p, &b) == 0 ? b : nullptr;
}

void KeepBlit(Blitter* b, int32_t width, int32_t height, uint32_t srcFormat, uint32_t dstFormat) {
  KeptBlit& k = Kept();
  std::unique_lock<std::mutex> hold(k.lock);
  // After the swap b holds the context that was kept before, if any; it is destroyed once the lock
  // is released, so other threads do not wait for that.
  std::swap(b, k.blit);
  k.width = width, k.height = height, k.srcFormat = srcFormat, k.dstFormat = dstFormat;
  hold.unlock();
  BlitterDestroy(b);
}

}  // namespace

int32_t TransitionConvertOut(uint8_t* dst, uint8_t* const src[3], int32_t width, int32_t height,
                             int32_t dstPitch, uint32_t srcFormat, uint32_t dstFormat) {
  if (dst == nullptr || src == nullptr || width < 1 || height < 1) return 0;
  Blitter* b = TakeBlit(width, height, srcFormat, dstFormat);
  if (b == nullptr) return 0;
  // The source pitches are derived from the width, so src must have the working-buffer layout.
  const int32_t pitch = Up16(width);
  uint8_t* dp[3] = {dst, nullptr, nullptr};
  uint8_t* sp[3] = {src[0], src[1], src[2]};
  const int32_t dPitch[3] = {dstPitch, 0, 0}, sPitch[3] = {pitch, pitch / 2, pitch / 2};
  const int32_t rect[4] = {0, 0, width, height};
  BlitterRun(b, dp, rect, dPitch, sp, sPitch);
  KeepBlit(b, width, height, srcFormat, dstFormat);
  return 0;
}

int32_t FitSizeKeepAspect(int32_t w, int32_t h, int32_t* outW, int32_t* outH, int32_t boxW,
                          int32_t boxH) {
  if (outW == nullptr || outH == nullptr || w < 1 || h < 1) return 2;
  int64_t ow, oh;
  // Compares the two aspect ratios by cross-multiplying in 64 bits, which avoids division and
  // overflow. For 1600 x 900 in 1024 x 768, 1228800 exceeds 921600, so the width is the limit and
  // the height becomes (921600 + 800) / 1600 = 576. Adding half the divisor rounds to nearest, and
  // a side that would round to 0 becomes 1.
  if (static_cast<int64_t>(w) * boxH > static_cast<int64_t>(h) * boxW) {
    ow = boxW;
    oh = (static_cast<int64_t>(h) * boxW + w / 2) / w;
  } else {
    ow = (static_cast<int64_t>(w) * boxH + h / 2) / h;
    oh = boxH;
  }
  *outW = static_cast<int32_t>(ow < 1 ? 1 : ow);
  *outH = static_cast<int32_t>(oh < 1 ? 1 : oh);
  return 0;
}

int32_t FitSizeNoUpscale(int32_t w, int32_t h, int32_t* outW, int32_t* outH, int32_t boxW,
                         int32_t boxH) {
  if (outW == nullptr || outH == nullptr) return 2;
  // A picture that fits both ways keeps its size, so 800 x 600 stays as it is in a 1024 x 768 box;
  // exceeding the box on one side is enough to be scaled down.
  if (w <= boxW && h <= boxH) {
    *outW = w;
    *outH = h;
    return 0;
  }
  return FitSizeKeepAspect(w, h, outW, outH, boxW, boxH);
}
