// bench-links: camera_mp4 media_platform
// The MP4 writer against a plain write of the same sample bytes, measured
// in the same run, median of rounds: ten minutes of 320 x 240 video at
// 15 frames a second (one key frame a second) with AMR-NB in 200 ms samples,
// written through Mp4Mux including the close (tables spilled and read back,
// moov written), against fwrite of the sample bytes to a file. Limit 1.5.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "benchstats.h"
#include "camera/mp4mux.h"
#include "ce/files.h"

namespace {

constexpr int kRounds = 5;
constexpr int kFrames = 10 * 60 * 15;
constexpr int kAmrSamples = 10 * 60 * 5;

struct Clip {
  std::vector<std::vector<uint8_t>> video;
  std::vector<uint8_t> amr;  // ten 12.2 kbit/s frames
  Clip() {
    for (int i = 0; i < kFrames; ++i) {
      const size_t size = i % 15 == 0 ? 6000 : 1200 + size_t(i * 37 % 900);
      std::vector<uint8_t> f(size, uint8_t(i));
      f[0] = 0;
      f[1] = 0;
      f[2] = 0x80;
      video.push_back(std::move(f));
    }
    amr.assign(320, 0x55);
    for (int k = 0; k < 10; ++k) amr[size_t(k) * 32] = 0x3C;
  }
};

double MuxSeconds(const Clip& c) {
  return Seconds([&] {
    Mp4Mux* m = nullptr;
    Mp4MuxCreate(u"\\bench.mp4", &m);
    Mp4ContainerInfo info{};
    info.hasVideo = info.hasSound = 1;
    Mp4MuxSetContainerInfo(m, &info);
    Mp4VideoInfo v{};
    v.codec = Mp4FourCC("263 ");
    v.width = 320;
    v.height = 240;
    Mp4MuxSetVideoInfo(m, &v);
    Mp4AudioInfo a{};
    a.codec = Mp4FourCC("amrn");
    a.channels = 1;
    a.bitsPerSample = 16;
    a.sampleRate = 8000;
    Mp4MuxSetAudioInfo(m, &a);
    const uint32_t ms = 200;
    Mp4MuxSetParam(m, kMp4ParamAmrMsPerSample, &ms);
    int audio = 0;
    for (int i = 0; i < kFrames; ++i) {
      const uint32_t stamp = uint32_t(i * 1000 / 15);
      Mp4MuxWriteVideo(m, c.video[size_t(i)].data(), int32_t(c.video[size_t(i)].size()),
                       i % 15 != 0, stamp);
      for (; audio < kAmrSamples && audio * 200 <= int(stamp); ++audio)
        Mp4MuxWriteAudio(m, c.amr.data(), int32_t(c.amr.size()), 200);
    }
    Mp4MuxClose(m);
  });
}

double FwriteSeconds(const Clip& c, const std::string& path) {
  return Seconds([&] {
    FILE* f = std::fopen(path.c_str(), "wb");
    int audio = 0;
    for (int i = 0; i < kFrames; ++i) {
      std::fwrite(c.video[size_t(i)].data(), 1, c.video[size_t(i)].size(), f);
      for (; audio < kAmrSamples && audio * 200 <= i * 1000 / 15; ++audio)
        std::fwrite(c.amr.data(), 1, c.amr.size(), f);
    }
    std::fclose(f);
  });
}

void BM_Mp4WriterAgainstFwrite(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("bench_mp4_" + std::to_string(::getpid()));
  fs::create_directories(root);
  ce::set_device_root(root.string());
  const Clip clip;
  double ratio = 0;
  for (auto _ : state) {
    std::vector<double> ours, reference;
    for (int r = 0; r < kRounds; ++r) {
      ours.push_back(MuxSeconds(clip));
      reference.push_back(FwriteSeconds(clip, (root / "plain.bin").string()));
    }
    ratio = Median(ours) / Median(reference);
    state.counters["mux_ms"] = Median(ours) * 1000;
    state.counters["fwrite_ms"] = Median(reference) * 1000;
    state.counters["file_mb"] = double(fs::file_size(root / "bench.mp4")) / 1e6;
  }
  state.counters["ratio"] = ratio;
  state.counters["limit"] = 1.5;
  fs::remove_all(root);
}
BENCHMARK(BM_Mp4WriterAgainstFwrite)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
