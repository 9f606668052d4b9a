// bench-links: media_slideshow
// One 76 ms step of a 240 x 320 cross-fade slide, present included, drawn
// by the transition slide player into an RGB565 surface, against a plain
// blit of a decoded 240 x 320 YUV 4:2:0 frame into the surface plus the
// same present, in the same run; held to 8x. The present copies the
// surface into a frame buffer, as the host's does.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "benchstats.h"
#include "media/blitter.h"
#include "media/frameroutines.h"
#include "media/slideshow.h"

namespace {

constexpr int32_t kW = 240, kH = 320, kRounds = 31, kFrames = 13;

struct Screen {
  ImageFrame frame{0x15000454, kW, kH, {}, {}};
  std::vector<uint8_t> fb;
  SlideSurface record{};
  Screen() {
    FrameAllocPlanes(&frame);
    fb.resize(static_cast<size_t>(frame.strides[0]) * kH);
    record = SlideSurface{kW, kH, 0x15000454, 0, &Present, &Lock, &Unlock, this};
  }
  ~Screen() { FrameFreePlanes(&frame); }
  static int32_t Present(ImageFrame* b, const int32_t*, void* u) {
    auto* s = static_cast<Screen*>(u);
    std::memcpy(s->fb.data(), b->planes[0], s->fb.size());
    benchmark::ClobberMemory();
    return 0;
  }
  static int32_t Lock(ImageFrame** out, int32_t, int32_t, void* u) {
    *out = &static_cast<Screen*>(u)->frame;
    return 0;
  }
  static int32_t Unlock(ImageFrame*, void*) { return 0; }
};

ImageFrame* Decoded(int seed) {
  ImageFrame* f = SlideFrameAlloc(0x50001811, kW, kH);
  if (!f) return nullptr;
  const int32_t bytes = FrameByteSize(0x50001811, kW, kH);
  for (int32_t i = 0; i < bytes; ++i) f->planes[0][i] = static_cast<uint8_t>(i * seed + i / 977);
  return f;
}

void BM_CrossFadeStepAgainstABlit(benchmark::State& state) {
  Screen screen;
  SysCompMgr* manager = nullptr;
  SysCompMgrCreate(nullptr, &manager);
  ImageFrame* a = Decoded(3);
  ImageFrame* b = Decoded(7);
  CTransitionPlayer player(kFitNoTurn, 0);
  if (!a || !b || player.Open(&screen.record, nullptr, manager) != 0) {
    state.SkipWithError("no player");
    return;
  }
  player.SetFps(13);
  player.SetTiming(4000, 1000);
  const TransitionRequest first{4, 1, 0, a}, second{4, 1, 0, b};
  player.Prepare(&first);
  player.Step();
  player.Prepare(&second);
  const BlitImageDesc dst{0x15000454, kW, kH, nullptr}, src{0x50001811, kW, kH, nullptr};
  BlitParams params{};
  params.sampling = 2;
  params.level = 256;
  // The reference's blit context is made once: only its run is timed.
  Blitter* blit = nullptr;
  if (BlitterCreate(&dst, &src, &params, &blit) != 0) {
    state.SkipWithError("no blit context");
    return;
  }
  for (auto _ : state) {
    std::vector<double> steps, blits;
    for (int r = 0; r < kRounds; ++r) {
      // Steps within the transition: the first 13 frames blend both.
      player.Prepare(r % 2 ? &second : &first);
      for (int i = 0; i < kFrames; ++i) steps.push_back(Seconds([&] { player.Step(); }));
      for (int i = 0; i < kFrames; ++i)
        blits.push_back(Seconds([&] {
          BlitterRun(blit, screen.frame.planes, nullptr, screen.frame.strides, a->planes,
                     a->strides);
          const int32_t full[4] = {0, 0, kW, kH};
          Screen::Present(&screen.frame, full, &screen);
        }));
    }
    const double st = Median(steps), bt = Median(blits);
    state.counters["step_us"] = st * 1e6;
    state.counters["blit_us"] = bt * 1e6;
    state.counters["step_vs_blit"] = st / bt;
    state.counters["output_yuv"] = player.OutputFormat() == kTransYuv420Alt ? 1 : 0;
  }
  state.counters["limit"] = 8.0;
  BlitterDestroy(blit);
  SlideFrameFree(a);
  SlideFrameFree(b);
  SysCompMgrDestroy(manager);
}
BENCHMARK(BM_CrossFadeStepAgainstABlit)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
