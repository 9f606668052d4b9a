// bench-links: voxcap_amr
// 20 s of a chirp with pauses in MR122 and MR475, DTX on: the frame
// encoder against opencore's Encoder_Interface_Encode on the same frames
// (with the copy its in-place input needs), in the same run. Medians of
// alternating rounds; held to 1.1x.
#include <benchmark/benchmark.h>
#include <opencore-amrnb/interf_enc.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "benchstats.h"
#include "voxcap/amrenc.h"

namespace {

constexpr int kFrames = 1000, kRounds = 9;

std::vector<int16_t> Signal() {
  std::vector<int16_t> p(size_t(160 * kFrames));
  for (size_t i = 0; i < p.size(); ++i) {
    const double t = double(i % 16000) / 8000.0;
    p[i] = (i / 16000) % 3 == 2 ? 0 : int16_t(9000 * std::sin(2 * M_PI * (200 * t + 400 * t * t)));
  }
  return p;
}

void BM_AmrAgainstOpencore(benchmark::State& state) {
  const int mode = int(state.range(0));
  const std::vector<int16_t> pcm = Signal();
  double ratio = 0;
  for (auto _ : state) {
    std::vector<double> ours, theirs;
    for (int r = 0; r < kRounds; ++r) {
      ours.push_back(Seconds([&] {
        AmrEncState* e = nullptr;
        AmrEncCreate(&e, 1);
        uint8_t out[32], used;
        for (int n = 0; n < kFrames; ++n)
          benchmark::DoNotOptimize(AmrEncEncodeFrame(e, mode, pcm.data() + 160 * n, out, &used));
        AmrEncDestroy(&e);
      }));
      theirs.push_back(Seconds([&] {
        void* s = Encoder_Interface_init(1);
        uint8_t out[32];
        int16_t speech[160];
        for (int n = 0; n < kFrames; ++n) {
          std::copy(pcm.begin() + 160 * n, pcm.begin() + 160 * (n + 1), speech);
          benchmark::DoNotOptimize(Encoder_Interface_Encode(s, Mode(mode), speech, out, 0));
        }
        Encoder_Interface_exit(s);
      }));
    }
    const double o = Median(ours), t = Median(theirs);
    ratio = o / t;
    state.counters["ours_us_per_frame"] = o * 1e6 / kFrames;
    state.counters["opencore_us_per_frame"] = t * 1e6 / kFrames;
  }
  state.counters["ratio"] = ratio;
  state.counters["limit"] = 1.1;
}
BENCHMARK(BM_AmrAgainstOpencore)->Arg(7)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
