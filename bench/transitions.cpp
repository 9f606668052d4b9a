// bench-links: media_transitions
// One 240 x 320 cross-fade frame into an RGB565 screen, drawn from two
// 24-bit pictures (the RGB working format: blend into a 24-bit scratch
// image, then pack), against a memcpy of a 240 x 320 RGB565 frame into
// the frame buffer in the same run, held to 6x.
//
// Like with like: the fade touches 613 KB a frame (two 230 KB pictures and
// the screen), more than a core's L2 holds here, while the memcpy's 307 KB
// stay in it when frames are repeated back to back, so repeated frames
// time the fade from L3 against a memcpy from L2. The held ratio times
// each frame of both from the same state, every buffer flushed from the
// caches first, as a slide's pictures and a new frame are met on the
// device; the back-to-back ratio is printed beside it
// (warm_fade_vs_memcpy). The YUV working format's frame (scratch 4:2:0,
// blit to 565) is printed as well.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "benchstats.h"
#include "media/transition.h"

namespace {

constexpr int32_t kW = 240, kH = 320, kRounds = 15, kFrames = 20;

struct Picture {
  std::vector<uint8_t> bytes;
  uint8_t* planes[3] = {};
  int32_t pitches[3] = {};
  TransitionFrame frame{};
  Picture(uint32_t format, int seed) {
    const bool yuv = format == kTransYuv420Alt;
    const size_t n = static_cast<size_t>(kW) * kH;
    bytes.resize(yuv ? n * 3 / 2 : format == kTransRgb24 ? 3 * n : 2 * n);
    for (size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = static_cast<uint8_t>((i + seed) * 2654435761u >> 13);
    planes[0] = bytes.data();
    pitches[0] = format == kTransRgb24 ? 3 * kW : format == kTransRgb565 ? 2 * kW : kW;
    if (yuv) {
      planes[1] = planes[0] + n;
      planes[2] = planes[1] + n / 4;
      pitches[1] = pitches[2] = kW / 2;
    }
    frame = {planes, kW, kH, format, pitches};
  }
};

// Writes back and drops every cache line of the buffers.
void Flush(std::initializer_list<const std::vector<uint8_t>*> buffers) {
#if defined(__x86_64__)
  for (const auto* b : buffers)
    for (size_t i = 0; i < b->size(); i += 64) _mm_clflush(b->data() + i);
  _mm_mfence();
#else
  (void)buffers;
#endif
}

struct Fade {
  TransitionCtx* ctx = nullptr;
  TransitionMotion om{{}, {}, 1000, 400}, nm{};
  Fade(uint32_t work, const Picture& a, const Picture& b, const Picture& out) {
    TransitionParams p{nullptr, nullptr, nullptr, work};
    if (TransitionCreate(&ctx, &p) != 0) return;
    TransitionSetMotion(ctx, &om, &nm);
    TransitionSetSize(ctx, kW, kH);
    TransitionSetFrames(ctx, &a.frame, &b.frame, &out.frame);
  }
  ~Fade() { TransitionDestroy(ctx); }
  void Step() const {
    TransitionStep(ctx, 3);
    benchmark::ClobberMemory();
  }
};

void BM_CrossFade565AgainstAMemcpy(benchmark::State& state) {
  const Picture a(kTransRgb24, 1), b(kTransRgb24, 2), ya(kTransYuv420Alt, 3),
      yb(kTransYuv420Alt, 4), screen(kTransRgb565, 0), frame(kTransRgb565, 5);
  std::vector<uint8_t> fb(screen.bytes.size());
  const Fade fade(kTransRgb24, a, b, screen), yuvFade(kTransYuv420Alt, ya, yb, screen);
  if (fade.ctx == nullptr || yuvFade.ctx == nullptr) {
    state.SkipWithError("no transition context");
    return;
  }
  const auto copy = [&] {
    std::memcpy(fb.data(), frame.bytes.data(), fb.size());
    benchmark::ClobberMemory();
  };
  for (auto _ : state) {
    std::vector<double> fades, copies, warmFades, warmCopies, yuvFades;
    for (int r = 0; r < kRounds; ++r) {
      for (int i = 0; i < kFrames; ++i) {
        Flush({&a.bytes, &b.bytes, &screen.bytes});
        fades.push_back(Seconds([&] { fade.Step(); }));
        Flush({&frame.bytes, &fb});
        copies.push_back(Seconds(copy));
      }
      warmFades.push_back(Seconds([&] {
                            for (int i = 0; i < kFrames; ++i) fade.Step();
                          }) /
                          kFrames);
      warmCopies.push_back(Seconds([&] {
                             for (int i = 0; i < kFrames; ++i) copy();
                           }) /
                           kFrames);
      yuvFades.push_back(Seconds([&] {
                           for (int i = 0; i < kFrames; ++i) yuvFade.Step();
                         }) /
                         kFrames);
    }
    const double ft = Median(fades), ct = Median(copies), wf = Median(warmFades),
                 wc = Median(warmCopies), yt = Median(yuvFades);
    state.counters["fade_us"] = ft * 1e6;
    state.counters["memcpy_us"] = ct * 1e6;
    state.counters["fade_vs_memcpy"] = ft / ct;
    state.counters["warm_fade_us"] = wf * 1e6;
    state.counters["warm_memcpy_us"] = wc * 1e6;
    state.counters["warm_fade_vs_memcpy"] = wf / wc;
    state.counters["yuv_fade_us"] = yt * 1e6;
    state.counters["yuv_fade_vs_memcpy"] = yt / wc;
  }
  // The goal is the flushed frames' ratio alone: the others are shown.
  state.counters["fade_vs_memcpy_limit"] = 6.0;
}
BENCHMARK(BM_CrossFade565AgainstAMemcpy)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
