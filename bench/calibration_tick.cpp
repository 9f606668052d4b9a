// bench-links: sensorscreens platform_sensors platform_display
// One working tick of the compass calibration run (the sensors' update, the
// acceptance tests and the sector, then the redraw of the dial, 20 filled
// wedges and the arrow) against a plain full-frame fill, over the simulated
// drivers. Medians of rounds, alternating. Held to
// 4x.
#include <benchmark/benchmark.h>

#include "kitfill.h"
#include "sensors/calibrationrun.h"
#include "sensors/sensormanager.h"
#include "ce/sensordevices.h"

namespace {

constexpr int kSteps = 20;
constexpr int kRounds = 9;

void BM_CalibrationTickAgainstPlainFill(benchmark::State& state) {
  ce::sensors::reset();
  // Without the reader thread Update reads the drivers itself, so every
  // tick sees the unit's new heading at once.
  if (!SensorsOpen(false)) {
    state.SkipWithError("sensors do not open");
    return;
  }
  CSensorManager* m = SensorManager();
  for (int dev = 0; dev < 2; ++dev) {
    const ce::sensors::Chip c = ce::sensors::chip(static_cast<ce::sensors::Device>(dev));
    for (int a = 0; a < 3; ++a) {
      m->Model(dev)->m_zeroOffset[a] = c.offset[a];
      m->Model(dev)->m_range[a] = 450 * c.gain[a];
    }
  }
  for (int i = 0; i < 200 && !m->Update(-1, nullptr); ++i) Sleep(10);
  PegKit kit(240, 297);
  auto* run = new CCompassCalibrationScreen(3117, {0, 0, 239, 296}, nullptr, nullptr);
  kit.Presentation().Add(run);
  run->Tick();  // the first working tick: the offsets measured, the log opened
  // Every sector filled: the redraw draws all 20 wedges.
  CRawSampleArray& bins = m->Compass()->m_bins;
  for (int32_t k = 0; k < bins.Count(); ++k) bins[k].x = 1;
  const PegRect frame{0, 0, 239, 296};
  double ratio = 0;
  for (auto _ : state) {
    double heading = 0;
    const KitTimes t = TimeAgainstPlainFill(kit, frame, kSteps, kRounds, [&] {
      for (int i = 0; i < kSteps; ++i) {
        heading += 18;
        ce::sensors::set_heading(heading);
        run->SetTicks(12 * (1 + i % 18));
        run->Tick();
        for (int32_t k = 0; k < bins.Count(); ++k) bins[k].x = 1;
        run->Draw();
      }
    });
    ratio = t.work / t.fill;
    state.counters["tick_us"] = t.work / kSteps * 1e6;
    state.counters["fill_us"] = t.fill / kSteps * 1e6;
  }
  state.counters["ratio"] = ratio;
  state.counters["limit"] = 4.0;
  kit.Presentation().Remove(run);
  delete run;
  SensorsClose();
}
BENCHMARK(BM_CalibrationTickAgainstPlainFill)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
