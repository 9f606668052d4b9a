// bench-links: camera_recorder
// 300 frames of 320 x 240 from the synthetic camera through the camera
// object, the stream writer's MPEG-4 encoder and the MP4 muxer into a
// file, against the encoder wrapper alone on the same frames, in the same
// run. Medians of rounds, alternating. Held to 1.25x.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "benchstats.h"
#include "camera/encoders.h"
#include "camera/recengine.h"
#include "ce/clock.h"
#include "ce/files.h"
#include "ce/synthcam.h"

namespace {

using namespace camrec;

constexpr int kRounds = 5, kFrames = 300;
constexpr uint32_t kW = 320, kH = 240, kFps = 15;

// Frames written by the last recording: all 300, or the ratio flatters.
int g_written = 0;

void Record() {
  CMisWriter w;
  const FileParams f{FourCC("mp4 "), 0xFFFFFFFFu, kW, kH, 393216, 1000 / kFps, 0, 1, 0};
  w.SetFileParam(&f);
  w.Open(u"\\bench.mp4");
  VideoParams v{FourCC("m4vs"), 0xFFFFFFFFu, kW, kH, kFps, 393216, 0};
  w.SetVideoParam(&v);
  const uint32_t one = 1;
  w.SetProperty(kPropPrepareEncoders, &one);
  CCameraInput cam;
  const uint32_t size[3] = {kW, kH, kFps};
  cam.SetCamParam(size);
  cam.StartCapture();
  g_written = 0;
  for (int i = 0; i < kFrames; ++i) {
    ce::virtual_clock_advance(1000 / kFps + 1);
    const uint8_t* data = nullptr;
    FrameInfo info{};
    uint32_t stamp = 0;
    if (cam.CaptureFrame(&data, &info, &stamp) == 0 && data &&
        w.WriteVideoFrame(data, int32_t(info.length), stamp) == 0)
      ++g_written;
  }
  cam.StopCapture();
  w.Close();
}

void EncodeOnly(const std::vector<std::vector<uint8_t>>& frames) {
  CEngineObject* o = nullptr;
  CreateEngineObject(FourCC("encd"), FourCC("m4vs"), &o);
  auto* e = static_cast<CEncoder*>(o);
  const VideoParams v{FourCC("m4vs"), 0xFFFFFFFFu, kW, kH, kFps, 393216, 0};
  e->SetProperty(kPropVideoParams, &v);
  std::vector<uint8_t> out(size_t(kW) * kH * 3);
  for (const auto& frame : frames) {
    int32_t produced = 0, key = 0;
    benchmark::DoNotOptimize(e->Encode(frame.data(), int32_t(frame.size()), out.data(),
                                       int32_t(out.size()), &produced, &key));
  }
  DestroyEngineObject(FourCC("encd"), FourCC("m4vs"), e);
}

void BM_RecordAgainstEncoder(benchmark::State& state) {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("bench_record_" + std::to_string(::getpid()));
  std::filesystem::create_directories(root);
  ce::set_device_root(root.string());
  ce::virtual_clock_enable(0);
  ce::synthcam::reset();
  RecorderInit();
  // The frames the camera hands out, numbered as it numbers them.
  std::vector<std::vector<uint8_t>> frames(kFrames, std::vector<uint8_t>(kW * kH * 3 / 2));
  for (int i = 0; i < kFrames; ++i)
    ce::synthcam::make_frame(i + 1, int32_t(kW), int32_t(kH), frames[size_t(i)].data());
  double ratio = 0;
  for (auto _ : state) {
    std::vector<double> ours, alone;
    for (int r = 0; r < kRounds; ++r) {
      ours.push_back(Seconds([&] { Record(); }));
      alone.push_back(Seconds([&] { EncodeOnly(frames); }));
    }
    const double o = Median(ours), a = Median(alone);
    ratio = o / a;
    state.counters["record_ms"] = o * 1e3;
    state.counters["encoder_ms"] = a * 1e3;
  }
  if (g_written != kFrames) state.SkipWithError("the recording did not write every frame");
  state.counters["frames"] = g_written;
  state.counters["ratio"] = ratio;
  state.counters["limit"] = 1.25;
  ce::virtual_clock_disable();
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_RecordAgainstEncoder)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
