// bench-links: media_transitions
// One 240 x 320 cross-fade frame into an RGB565 screen, drawn from two
// 24-bit pictures (the RGB working format: blend into a 24-bit scratch
// image, then pack), against a memcpy of a 240 x 320 RGB565 frame into
// the frame buffer in the same run (medians of alternating rounds; held to
// 6x). The YUV working format's frame (scratch 4:2:0, blit to 565) is
// printed beside it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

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

double FadeSeconds(uint32_t work, const Picture& a, const Picture& b, const Picture& out) {
  TransitionParams p{nullptr, nullptr, nullptr, work};
  TransitionCtx* ctx = nullptr;
  if (TransitionCreate(&ctx, &p) != 0) return -1;
  TransitionMotion om{{}, {}, 1000, 400}, nm{};
  TransitionSetMotion(ctx, &om, &nm);
  TransitionSetSize(ctx, kW, kH);
  TransitionSetFrames(ctx, &a.frame, &b.frame, &out.frame);
  const double t = Seconds([&] {
    for (int i = 0; i < kFrames; ++i) TransitionStep(ctx, 3);
    benchmark::ClobberMemory();
  });
  TransitionDestroy(ctx);
  return t;
}

void BM_CrossFade565AgainstAMemcpy(benchmark::State& state) {
  const Picture a(kTransRgb24, 1), b(kTransRgb24, 2), ya(kTransYuv420Alt, 3),
      yb(kTransYuv420Alt, 4), screen(kTransRgb565, 0), frame(kTransRgb565, 5);
  std::vector<uint8_t> fb(screen.bytes.size());
  double ratio = 0;
  for (auto _ : state) {
    std::vector<double> fades, yuvFades, copies;
    for (int r = 0; r < kRounds; ++r) {
      fades.push_back(FadeSeconds(kTransRgb24, a, b, screen));
      yuvFades.push_back(FadeSeconds(kTransYuv420Alt, ya, yb, screen));
      copies.push_back(Seconds([&] {
        for (int i = 0; i < kFrames; ++i) std::memcpy(fb.data(), frame.bytes.data(), fb.size());
        benchmark::ClobberMemory();
      }));
    }
    const double ft = Median(fades) / kFrames, yt = Median(yuvFades) / kFrames,
                 ct = Median(copies) / kFrames;
    ratio = ft / ct;
    state.counters["fade_us"] = ft * 1e6;
    state.counters["yuv_fade_us"] = yt * 1e6;
    state.counters["memcpy_us"] = ct * 1e6;
    state.counters["yuv_fade_vs_memcpy"] = yt / ct;
  }
  state.counters["fade_vs_memcpy"] = ratio;
  state.counters["limit"] = 6.0;
}
BENCHMARK(BM_CrossFade565AgainstAMemcpy)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
