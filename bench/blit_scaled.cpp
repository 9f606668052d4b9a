// bench-links: media_pixel_blit
// A 640 x 480 YUV 4:2:0 frame scaled bilinearly onto a 240 x 320 RGB565
// screen with a quarter turn, against the unscaled 240 x 320 4:2:0 blit to
// RGB565 in the same run (medians of alternating rounds; held to 3x).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "benchstats.h"
#include "media/blitter.h"

namespace {

// Builds two blitters, one that scales and turns a 640 x 480 frame and one that converts a frame
// of the screen's own size, and times batches of ten frames of each in turn. Both write into one
// RGB565 buffer whose contents are not read back, as only the times count. The medians per frame
// give the ratio that is reported beside its limit.
constexpr int kRounds = 15, kFrames = 10;

// Chroma is halved both ways: 640 x 480 gives 307200 luma bytes and 76800 for each chroma plane.
// Width and height must be even for these sizes to match the half-width pitch.
struct Yuv420 {
  int w, h;
  std::vector<uint8_t> y, u, v;
  Yuv420(int width, int height)
      : w(width), h(height), y(width * height), u(width * height / 4), v(width * height / 4) {
    for (size_t i = 0; i < y.size(); ++i) y[i] = static_cast<uint8_t>(i * 2654435761u >> 11);
    for (size_t i = 0; i < u.size(); ++i) u[i] = static_cast<uint8_t>(i * 40503u >> 5);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(i * 9176u >> 3);
  }
};

// Holds bare pointers into the caller's vectors, which must outlive it and not be resized. It does
// not destroy the blitter; the benchmark does that.
struct Run {
  Blitter* b = nullptr;
  uint8_t* dp[3];
  uint8_t* sp[3];
  int32_t dPitch[3], sPitch[3];
  void operator()() { BlitterRun(b, dp, nullptr, dPitch, sp, sPitch); }
};

Run Make(Yuv420& src, std::vector<uint8_t>& rgb, int32_t sampling, int32_t orientation) {
  Run r;
  const BlitImageDesc dst{0x15000454, 240, 320, nullptr}, s{0x50000811, src.w, src.h, nullptr};
  BlitParams p{};
  p.level = 256;
  p.sampling = sampling;
  p.orientation = orientation;
  if (BlitterCreate(&dst, &s, &p, &r.b) != 0) r.b = nullptr;
  r.dp[0] = rgb.data(), r.dp[1] = r.dp[2] = nullptr;
  r.sp[0] = src.y.data(), r.sp[1] = src.u.data(), r.sp[2] = src.v.data();
  // Pitches are bytes per row: 480 for the target, 640 and 320 for the planes of the large source.
  r.dPitch[0] = 240 * 2, r.dPitch[1] = r.dPitch[2] = 0;
  r.sPitch[0] = src.w, r.sPitch[1] = r.sPitch[2] = src.w / 2;
  return r;
}

void BM_Scaled420TurnedAgainstUnscaled(benchmark::State& state) {
  Yuv420 big(640, 480), screen(240, 320);
  std::vector<uint8_t> rgb(240 * 320 * 2);
  Run scaled = Make(big, rgb, 2, 1), plain = Make(screen, rgb, 0, 0);
  if (!scaled.b || !plain.b) {
    state.SkipWithError("blitter");
    BlitterDestroy(scaled.b);
    BlitterDestroy(plain.b);
    return;
  }
  double ratio = 0;
  for (auto _ : state) {
    std::vector<double> s, u;
    for (int r = 0; r < kRounds; ++r) {
      s.push_back(Seconds([&] {
        for (int i = 0; i < kFrames; ++i) scaled();
        benchmark::ClobberMemory();
      }));
      u.push_back(Seconds([&] {
        for (int i = 0; i < kFrames; ++i) plain();
        benchmark::ClobberMemory();
      }));
    }
    const double st = Median(s) / kFrames, ut = Median(u) / kFrames;
    ratio = st / ut;
    state.counters["scaled_us"] = st * 1e6;
    state.counters["unscaled_us"] = ut * 1e6;
  }
  BlitterDestroy(scaled.b);
  BlitterDestroy(plain.b);
  state.counters["scaled_vs_unscaled"] = ratio;
  state.counters["limit"] = 3.0;
  state.counters["within_limit"] = ratio <= 3.0;
}
BENCHMARK(BM_Scaled420TurnedAgainstUnscaled)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
