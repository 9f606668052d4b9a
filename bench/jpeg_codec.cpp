// bench-links: media_jpeg_testdriver
// A 1600 x 1200 4:2:0 photo-like picture: decoded to planes by the JPEG
// pieces (accurate IDCT, through the test driver) against libjpeg-turbo's
// raw decode (JDCT_ISLOW) of the same file, and encoded from planes
// (q85) against libjpeg-turbo's raw encode (JDCT_IFAST), in the same run.
// Medians of rounds, alternating. Held to 3x.
#include <benchmark/benchmark.h>

#include <vector>

#include "benchstats.h"
#include "jpegdriver.h"
#include "turbo_oracle.h"

namespace {

constexpr int kRounds = 15;
constexpr int32_t kW = 1600, kH = 1200;

void BM_DecodeToPlanesAgainstLibjpegTurbo(benchmark::State& state) {
  const TestPlanes p = MakePlanes(1, kW, kH, 0, 11);
  const std::vector<uint8_t> bytes = TurboEncodeRaw(p, 85);
  double ratio = 0;
  for (auto _ : state) {
    std::vector<double> ours, turbo;
    for (int r = 0; r < kRounds; ++r) {
      ours.push_back(Seconds([&] {
        JpegDriverImage image;
        benchmark::DoNotOptimize(JpegDriverDecodeBytes(bytes, 1, true, &image, 65536));
        benchmark::ClobberMemory();
      }));
      turbo.push_back(Seconds([&] {
        TurboRaw raw = TurboDecodeRaw(bytes);
        benchmark::DoNotOptimize(raw.ok);
        benchmark::ClobberMemory();
      }));
    }
    const double o = Median(ours), t = Median(turbo);
    ratio = o / t;
    state.counters["ours_ms"] = o * 1e3;
    state.counters["turbo_ms"] = t * 1e3;
  }
  state.counters["ratio"] = ratio;
  state.counters["limit"] = 3.0;
}
BENCHMARK(BM_DecodeToPlanesAgainstLibjpegTurbo)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_EncodeFromPlanesAgainstLibjpegTurbo(benchmark::State& state) {
  const TestPlanes p = MakePlanes(1, kW, kH, 0, 11);
  JpegDriverEncodeParams params;
  params.width = kW;
  params.height = kH;
  double ratio = 0;
  for (auto _ : state) {
    std::vector<double> ours, turbo;
    for (int r = 0; r < kRounds; ++r) {
      ours.push_back(Seconds([&] {
        std::vector<uint8_t> out;
        benchmark::DoNotOptimize(JpegDriverEncodeToBytes(&out, params, p.ptr, p.pitch));
        benchmark::ClobberMemory();
      }));
      turbo.push_back(Seconds([&] {
        std::vector<uint8_t> out = TurboEncodeRaw(p, 85);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
      }));
    }
    const double o = Median(ours), t = Median(turbo);
    ratio = o / t;
    state.counters["ours_ms"] = o * 1e3;
    state.counters["turbo_ms"] = t * 1e3;
  }
  state.counters["ratio"] = ratio;
  state.counters["limit"] = 3.0;
}
BENCHMARK(BM_EncodeFromPlanesAgainstLibjpegTurbo)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
