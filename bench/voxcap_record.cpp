// bench-links: voxcap_engine voxcap_aac_refs
// 60 s of 16 kHz mono speech (espeak-ng through sox; a synthetic voice
// without them) through the recording library's AAC encoder adapter and
// AAC file muxer into a file, against the bare AAC encoder on the same PCM
// in the same run, held to 1.2x. Medians of alternating rounds.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "aactest_support.h"
#include "benchstats.h"
#include "ce/files.h"
#include "voxcap/aacenc.h"
#include "voxcap/engineobjects.h"

namespace {

constexpr int kRounds = 7;
constexpr int kRate = 16000;
constexpr size_t kFrameSamples = 1024;

aactest::Pcm SixtySeconds(const std::string& folder) {
  aactest::Pcm once = aactest::Speech(kRate, 1, folder);
  if (once.empty()) {
    once.resize(kRate * 3);
    for (size_t i = 0; i < once.size(); ++i) {
      const double t = double(i) / kRate;
      once[i] =
          int16_t(7000 * std::sin(2 * M_PI * 180 * t) * (0.5 + 0.5 * std::sin(2 * M_PI * 4 * t)) +
                  2500 * std::sin(2 * M_PI * 1400 * t));
    }
  }
  aactest::Pcm out;
  while (out.size() < 60u * kRate) out.insert(out.end(), once.begin(), once.end());
  out.resize(60u * kRate);
  return out;
}

// The bare encoder: ADTS frames into memory.
size_t Bare(const aactest::Pcm& pcm) {
  AacEncHandle* h = nullptr;
  if (AacEncCreate(&h) != 0) return 0;
  AacEncConfig c{};
  AacEncGetConfig(h, &c, 0);
  c.sampleRate = kRate, c.channels = 1, c.outputFormat = 1, c.qualityIndex = 1, c.auxFlag = 1;
  AacEncSetConfig(h, &c, 0);
  std::vector<uint8_t> out(768);
  size_t total = 0;
  for (size_t at = 0; at + kFrameSamples <= pcm.size(); at += kFrameSamples) {
    AacEncInput in{pcm.data() + at, int32_t(kFrameSamples * 2), 0};
    AacEncOutput o{out.data(), int32_t(out.size()), 0};
    AacEncEncode(h, &in, &o);
    total += size_t(o.written);
  }
  AacEncDestroy(h);
  return total;
}

// The recording path: the engine's adapter and the AAC file muxer.
size_t ThroughTheEngine(const aactest::Pcm& pcm) {
  camrec::AacEncoderAdapter adapter;
  camrec::AacFileMuxer muxer;
  const camrec::AudioParams sound{camrec::FourCC("aac "), 0xFFFFFFFFu, 1, 16, 0, kRate, 12492, 32};
  adapter.SetProperty(camrec::kPropAudioParams, &sound);
  const uint32_t adts = 1;
  adapter.SetProperty(camrec::kPropAacOutputFormat, &adts);
  if (muxer.Create(u"\\bench.aac") != 0) return 0;
  muxer.SetAudioParam(&sound);
  std::vector<uint8_t> out(768);
  for (size_t at = 0; at + kFrameSamples <= pcm.size(); at += kFrameSamples) {
    int32_t produced = 0;
    adapter.Encode(reinterpret_cast<const uint8_t*>(pcm.data() + at), int32_t(kFrameSamples * 2),
                   out.data(), int32_t(out.size()), &produced, nullptr);
    if (produced > 0) muxer.WriteAudio(out.data(), produced, 64);
  }
  uint32_t size = 0;
  muxer.GetSize(&size);
  muxer.Close();
  return size;
}

void BM_RecordingPathAgainstTheBareEncoder(benchmark::State& state) {
  const std::string folder = aactest::FreshFolder();
  const aactest::Pcm pcm = SixtySeconds(folder);
  const std::string saved = ce::device_root();
  ce::set_device_root(folder);
  size_t bare = 0, ours = 0;
  for (auto _ : state) {
    std::vector<double> bareTimes, ourTimes;
    for (int r = 0; r < kRounds; ++r) {
      bareTimes.push_back(Seconds([&] { bare = Bare(pcm); }));
      ourTimes.push_back(Seconds([&] { ours = ThroughTheEngine(pcm); }));
    }
    state.counters["bare_ms"] = Median(bareTimes) * 1e3;
    state.counters["engine_ms"] = Median(ourTimes) * 1e3;
    state.counters["engine_vs_bare"] = Median(ourTimes) / Median(bareTimes);
    state.counters["limit"] = 1.2;
  }
  state.counters["bytes_equal"] = bare == ours ? 1 : 0;
  ce::set_device_root(saved);
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_RecordingPathAgainstTheBareEncoder)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
