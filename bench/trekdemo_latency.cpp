// bench-links: trekdemo_run
// Fix-in to frame-out of the demo tool: 60 fixes of the drive through the
// demo town written into the receiver's pty unpaced, each timed from its
// sentences written to its frame's PNG written (the engine's UART thread,
// decoder and publications, nav info, the view drawn, the PNG encoded),
// against the map renderer's own full redraw of the same 60 views in the
// same run (the frames' drawer). The counters give the medians over the
// fixes and the ratio latency/redraw. The engine starts once per process,
// so the run is one round.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "benchstats.h"
#include "trekdemo/runner.h"
#include "trekdemo/view.h"

namespace {

void BM_FixToFrameAgainstFullRedraw(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("bench_trekdemo_" + std::to_string(::getpid()));
  trekdemo::Options o;
  o.device = (dir / "device").string();
  o.out = (dir / "out").string();
  o.speed = 0;
  o.fixes = 60;
  o.progress = 0;
  trekdemo::RunReport report;
  double latency = 0, redraw = 0;
  for (auto _ : state) {
    std::ostringstream out, err;
    if (trekdemo::Run(o, out, err, &report) != 0 || report.frames == 0) {
      state.SkipWithError(err.str().c_str());
      break;
    }
    std::vector<double> latencies;
    for (const trekdemo::FixRecord& f : report.fixes)
      if (!f.frame.empty()) latencies.push_back(f.latencyMs);
    latency = Median(latencies);

    // The reference: the same run's full redraws of the same views by the
    // drawer that made the frames (the loaded map set's engine view).
    redraw = report.medianDrawMs;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  state.counters["fix_to_frame_ms"] = latency;
  state.counters["full_redraw_ms"] = redraw;
  state.counters["ratio"] = redraw > 0 ? latency / redraw : 0;
  state.counters["frames"] = report.frames;
  state.counters["to_engine_fix_ms"] = report.medianEngineMs;
}

}  // namespace

BENCHMARK(BM_FixToFrameAgainstFullRedraw)->Iterations(1)->Unit(benchmark::kMillisecond);
