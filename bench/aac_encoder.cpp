// bench-links: voxcap_aac voxcap_aac_refs
// 60 s of 16 kHz mono speech (espeak-ng through sox) through the recording
// library's AAC encoder against FFmpeg's native aac encoder at the bit rate
// our stream reached, same input and run, held to 2x; libvo-aacenc's time
// beside. Each stream is decoded by libavcodec and its SNR against the
// input printed as the quality figure. Medians of alternating rounds.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "aacrefs.h"
#include "aactest_support.h"
#include "benchstats.h"

namespace {

constexpr int kRounds = 5;
constexpr int kRate = 16000;

aactest::Pcm SixtySecondsOfSpeech(const std::string& folder) {
  const aactest::Pcm once = aactest::Speech(kRate, 1, folder);
  aactest::Pcm out;
  if (once.empty()) return out;
  while (out.size() < 60u * kRate) out.insert(out.end(), once.begin(), once.end());
  out.resize(60u * kRate);
  return out;
}

double DecodedSnr(const aacref::Bytes& adts, const aactest::Pcm& input) {
  aacref::Pcm decoded;
  int rate = 0, channels = 0;
  if (!aacref::FfmpegAacDecode(adts, &decoded, &rate, &channels) || channels != 1) return -1;
  return aactest::Snr(input, decoded, 1);
}

void BM_AacEncoderAgainstFfmpegAac(benchmark::State& state) {
  const std::string folder = aactest::FreshFolder();
  const aactest::Pcm speech = SixtySecondsOfSpeech(folder);
  std::filesystem::remove_all(folder);
  if (speech.empty()) {
    state.SkipWithError("needs espeak-ng and sox");
    return;
  }
  aactest::Stream ours;
  aacref::Bytes theirs, vo;
  for (auto _ : state) {
    ours = aactest::Encode(kRate, 1, 1, 1, speech);
    const int bitRate = static_cast<int>(static_cast<double>(ours.bytes.size()) * 8 / 60);
    std::vector<double> ourTimes, ffmpegTimes, voTimes;
    for (int r = 0; r < kRounds; ++r) {
      ourTimes.push_back(Seconds([&] { ours = aactest::Encode(kRate, 1, 1, 1, speech); }));
      ffmpegTimes.push_back(
          Seconds([&] { aacref::FfmpegAacEncode(speech, kRate, 1, bitRate, &theirs); }));
      if (aacref::HaveVoAac())
        voTimes.push_back(Seconds([&] { aacref::VoAacEncode(speech, kRate, 1, bitRate, &vo); }));
    }
    state.counters["kbit_s"] = bitRate / 1000.0;
    state.counters["ours_ms"] = Median(ourTimes) * 1e3;
    state.counters["ffmpeg_aac_ms"] = Median(ffmpegTimes) * 1e3;
    state.counters["aac_vs_ffmpeg"] = Median(ourTimes) / Median(ffmpegTimes);
    state.counters["limit"] = 2.0;
    if (!voTimes.empty()) state.counters["voaac_ms"] = Median(voTimes) * 1e3;
  }
  state.counters["ours_snr_db"] = DecodedSnr(ours.bytes, speech);
  state.counters["ffmpeg_aac_snr_db"] = DecodedSnr(theirs, speech);
  if (aacref::HaveVoAac()) state.counters["voaac_snr_db"] = DecodedSnr(vo, speech);
}
BENCHMARK(BM_AacEncoderAgainstFfmpegAac)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
