// bench-links: sensors platform_sensors
// A compass refresh's sensor work against the device reads it stands on:
// Update of all sensors plus ComputeHeadingVector, with the reader thread
// running, against the three device reads ("GSR1:", "ECM1:", "BAR1:") of
// one read cycle, over the simulated drivers; median of several rounds,
// alternating. Held to 3x.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "benchstats.h"
#include "ce/deviceio.h"
#include "ce/sensordevices.h"
#include "sensors/sensormanager.h"

namespace {

constexpr int kCalls = 2000;
constexpr int kRounds = 7;

HANDLE Open(const char16_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

void BM_UpdateAndHeadingAgainstDeviceReads(benchmark::State& state) {
  ce::sensors::reset();
  if (!SensorsOpen(false) || !StartReaderThread()) {
    state.SkipWithError("sensors do not open");
    return;
  }
  CSensorManager* m = SensorManager();
  for (int dev = 0; dev < 2; ++dev) {
    const ce::sensors::Chip c = ce::sensors::chip(static_cast<ce::sensors::Device>(dev));
    for (int a = 0; a < 3; ++a) {
      m->Model(dev)->m_zeroOffset[a] = c.offset[a];
      m->Model(dev)->m_range[a] = c.gain[a];
    }
  }
  // The reader's first cycle comes after its first 45 ms wait.
  for (int i = 0; i < 200 && !m->Update(-1, nullptr); ++i) Sleep(10);
  HANDLE devices[3] = {Open(u"GSR1:"), Open(u"ECM1:"), Open(u"BAR1:")};
  const DWORD codes[3] = {ce::sensors::kAccelRead, ce::sensors::kCompassRead,
                          ce::sensors::kBaroRead};
  double ratio = 0;
  int failed = 0;
  for (auto _ : state) {
    std::vector<double> ours, reads;
    for (int r = 0; r < kRounds; ++r) {
      ours.push_back(Seconds([&] {
        double p = 0, q = 0;
        for (int i = 0; i < kCalls; ++i) {
          if (!m->Update(-1, nullptr) ||
              !m->Compass()->ComputeHeadingVector(&p, &q, m->Accelerometer(), 0.7, 3, 0))
            ++failed;
        }
        benchmark::DoNotOptimize(p);
      }));
      reads.push_back(Seconds([&] {
        uint8_t out[12];
        DWORD got = 0;
        for (int i = 0; i < kCalls; ++i)
          for (int d = 0; d < 3; ++d)
            DeviceIoControl(devices[d], codes[d], nullptr, 0, out, sizeof out, &got, nullptr);
        benchmark::DoNotOptimize(out);
      }));
    }
    ratio = Median(ours) / Median(reads);
    state.counters["update_heading_us"] = Median(ours) / kCalls * 1e6;
    state.counters["device_reads_us"] = Median(reads) / kCalls * 1e6;
  }
  state.counters["ratio"] = ratio;
  state.counters["limit"] = 3.0;
  state.counters["failed_calls"] = failed;
  for (HANDLE h : devices) CloseHandle(h);
  SensorsClose();
}
BENCHMARK(BM_UpdateAndHeadingAgainstDeviceReads)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
