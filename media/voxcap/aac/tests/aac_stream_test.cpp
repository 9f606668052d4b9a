// Whole streams checked by outside decoders: every stream parses in
// ffprobe and decodes in ffmpeg and faad without a message, and the decoded
// signal's SNR meets the row's bound. The figures of FFmpeg's native aac
// encoder and vo-aacenc at our stream's bit rate are printed beside ours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "aacrefs.h"
#include "aactest_support.h"

namespace {

using namespace aactest;

enum Kind { kSine, kChirp, kNoise, kSilence, kSpeech };

struct Row {
  const char* legend;
  Kind kind;
  int rate;
  int channels;
  int quality;
  double minSnr;  // dB
};

// The bounds sit a few dB under what the per-band target rule reaches
// (about 20 dB on tones and speech, 12 dB on dense noise at the coarsest
// quality): a broken filterbank, quantiser or stereo path falls far below.
const Row kRows[] = {
    {"sine 8 kHz mono q0", kSine, 8000, 1, 0, 14},
    {"sine 16 kHz stereo q1", kSine, 16000, 2, 1, 14},
    {"sine 44.1 kHz mono q2", kSine, 44100, 1, 2, 14},
    {"sine 48 kHz stereo q0", kSine, 48000, 2, 0, 14},
    {"sine 96 kHz mono q1", kSine, 96000, 1, 1, 14},
    {"chirp 11.025 kHz mono q1", kChirp, 11025, 1, 1, 15},
    {"chirp 22.05 kHz stereo q2", kChirp, 22050, 2, 2, 15},
    {"chirp 32 kHz mono q0", kChirp, 32000, 1, 0, 15},
    {"chirp 44.1 kHz stereo q1", kChirp, 44100, 2, 1, 15},
    {"chirp 88.2 kHz stereo q0", kChirp, 88200, 2, 0, 15},
    {"noise 8 kHz stereo q2", kNoise, 8000, 2, 2, 9},
    {"noise 16 kHz mono q0", kNoise, 16000, 1, 0, 9},
    {"noise 24 kHz mono q1", kNoise, 24000, 1, 1, 9},
    {"noise 48 kHz stereo q1", kNoise, 48000, 2, 1, 9},
    {"noise 64 kHz mono q2", kNoise, 64000, 1, 2, 9},
    {"silence 12 kHz mono q0", kSilence, 12000, 1, 0, 0},
    {"silence 44.1 kHz stereo q1", kSilence, 44100, 2, 1, 0},
    {"silence 96 kHz stereo q2", kSilence, 96000, 2, 2, 0},
    {"speech 8 kHz mono q1", kSpeech, 8000, 1, 1, 13},
    {"speech 16 kHz mono q0", kSpeech, 16000, 1, 0, 13},
    {"speech 16 kHz stereo q2", kSpeech, 16000, 2, 2, 13},
    {"speech 22.05 kHz mono q2", kSpeech, 22050, 1, 2, 13},
    {"speech 44.1 kHz mono q1", kSpeech, 44100, 1, 1, 13},
    {"speech 48 kHz stereo q0", kSpeech, 48000, 2, 0, 13},
};

Pcm Signal(const Row& row, const std::string& folder) {
  switch (row.kind) {
    case kSine: return Sine(row.rate, row.channels, 440, 8000, 1.5);
    case kChirp: return Chirp(row.rate, row.channels, 1.5);
    case kNoise: return Noise(row.rate, row.channels, 1.5, 7);
    case kSilence: return Pcm(static_cast<size_t>(row.rate * 3 / 2) * row.channels, 0);
    case kSpeech: return Speech(row.rate, row.channels, folder);
  }
  return {};
}

// Reference coder's SNR at our bit rate, or NAN when it refuses.
double ReferenceSnr(bool (*encode)(const aacref::Pcm&, int, int, int, aacref::Bytes*),
                    const Pcm& pcm, const Row& row, int bitRate) {
  aacref::Bytes adts;
  aacref::Pcm decoded;
  int rate = 0, channels = 0;
  if (!encode(pcm, row.rate, row.channels, bitRate, &adts) || adts.empty()) return NAN;
  if (!aacref::FfmpegAacDecode(adts, &decoded, &rate, &channels) || channels != row.channels)
    return NAN;
  return Snr(pcm, decoded, row.channels);
}

// faad treats low-rate LC streams as implicit SBR (twice the rate) and may
// write mono as two channels; bring its output back to the input's layout.
Pcm FromFaad(const Pcm& wav, int rate, int channels, const Row& row) {
  const int step = rate == 2 * row.rate ? 2 : 1;
  Pcm out;
  for (size_t i = 0; i + static_cast<size_t>(channels) <= wav.size();
       i += static_cast<size_t>(channels * step))
    for (int c = 0; c < row.channels; ++c)
      out.push_back(wav[i + static_cast<size_t>(std::min(c, channels - 1))]);
  return out;
}

class AacStream : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"ffprobe", "ffmpeg", "faad"})
      if (!HaveTool(tool)) GTEST_SKIP() << "needs " << tool;
    folder_ = FreshFolder();
  }
  void TearDown() override {
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }
  std::string folder_;
};

TEST_F(AacStream, EveryStreamParsesAndDecodesCleanlyWithinItsSnrBound) {
  std::printf("%-28s %8s %8s %8s %8s %8s\n", "stream", "kbit/s", "ours", "faad", "ffmpeg",
              "vo-aac");
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.legend);
    const Pcm pcm = Signal(row, folder_);
    if (pcm.empty()) {
      std::printf("%-28s skipped: needs espeak-ng and sox\n", row.legend);
      continue;
    }
    const Stream s = Encode(row.rate, row.channels, row.quality, 1, pcm);
    ASSERT_EQ(s.frameSizes.size(), pcm.size() / (1024u * static_cast<size_t>(row.channels)));
    const std::string aac = folder_ + "/s.aac";
    WriteFile(aac, s.bytes);

    std::string errors;
    ASSERT_EQ(
        RunCommand(
            "ffprobe -v error -show_entries stream=codec_name,profile,sample_rate,channels -of "
            "csv=p=0 " +
                aac + " > " + folder_ + "/probe.txt",
            &errors),
        0);
    EXPECT_EQ(errors, "");
    const Bytes probe = ReadFile(folder_ + "/probe.txt");
    const std::string line(probe.begin(), probe.end());
    EXPECT_EQ(line,
              "aac,LC," + std::to_string(row.rate) + "," + std::to_string(row.channels) + "\n");

    ASSERT_EQ(RunCommand("ffmpeg -v error -y -i " + aac + " -f s16le " + folder_ + "/ffmpeg.raw",
                         &errors),
              0);
    EXPECT_EQ(errors, "");
    const Pcm viaFfmpeg = ToPcm(ReadFile(folder_ + "/ffmpeg.raw"));
    ASSERT_EQ(RunCommand("faad -q -o " + folder_ + "/faad.wav " + aac, &errors), 0);
    EXPECT_EQ(errors, "");
    int faadRate = 0, faadChannels = 0;
    const Pcm wav = ReadWav(folder_ + "/faad.wav", &faadRate, &faadChannels);
    ASSERT_GT(faadChannels, 0);
    const Pcm viaFaad = FromFaad(wav, faadRate, faadChannels, row);

    const double seconds = static_cast<double>(pcm.size()) / row.channels / row.rate;
    const double kbps = static_cast<double>(s.bytes.size()) * 8 / seconds / 1000;
    if (row.kind == kSilence) {
      for (int16_t v : viaFfmpeg) ASSERT_LE(std::abs(v), 1);
      for (int16_t v : viaFaad) ASSERT_LE(std::abs(v), 1);
      std::printf("%-28s %8.1f %8s\n", row.legend, kbps, "silent");
      continue;
    }
    int delay = 0;
    const double ours = Snr(pcm, viaFfmpeg, row.channels, &delay);
    if (row.kind != kSine) {
      EXPECT_EQ(delay, 1024);  // one frame, the decoder's overlap (a tone is periodic)
    }
    const double faad = Snr(pcm, viaFaad, row.channels);
    EXPECT_GE(ours, row.minSnr);
    EXPECT_GE(faad, row.minSnr - 3);  // faad's implicit-SBR path at low rates costs a little
    const int bitRate = static_cast<int>(kbps * 1000);
    std::printf("%-28s %8.1f %8.2f %8.2f %8.2f %8.2f\n", row.legend, kbps, ours, faad,
                ReferenceSnr(aacref::FfmpegAacEncode, pcm, row, bitRate),
                aacref::HaveVoAac() ? ReferenceSnr(aacref::VoAacEncode, pcm, row, bitRate) : NAN);
  }
}

TEST(AacQuality, Quality25GivesLargerFramesThan100) {
  for (int channels : {1, 2}) {
    const Pcm pcm = Chirp(16000, channels, 1.0);
    const Stream fine = Encode(16000, channels, 2, 1, pcm);
    const Stream middle = Encode(16000, channels, 1, 1, pcm);
    const Stream coarse = Encode(16000, channels, 0, 1, pcm);
    EXPECT_GT(fine.bytes.size(), middle.bytes.size());
    EXPECT_GT(middle.bytes.size(), coarse.bytes.size());
  }
}

}  // namespace

namespace {

// Full-scale and degenerate inputs: the filterbank's and quantiser's
// intermediate values must stay inside their integer widths (the
// sanitizers watch) and the streams must still decode.
TEST(AacExtremes, FullScaleAndDegenerateInputsDecode) {
  const struct {
    const char* legend;
    int16_t (*sample)(int i, int c);
  } cases[] = {
      {"full-scale square",
       [](int i, int c) { return static_cast<int16_t>((i / 37 + c) % 2 ? 32767 : -32768); }},
      {"alternating at the Nyquist rate",
       [](int i, int) { return static_cast<int16_t>(i % 2 ? 32767 : -32768); }},
      {"DC at full scale", [](int, int c) { return static_cast<int16_t>(c ? -32768 : 32767); }},
      {"lone impulses",
       [](int i, int) { return static_cast<int16_t>(i % 1500 == 0 ? -32768 : 0); }},
      {"one count of noise",
       [](int i, int c) { return static_cast<int16_t>(((i * 7919 + c * 31) >> 3) % 3 - 1); }},
  };
  for (const auto& c : cases)
    for (int rate : {8000, 44100, 96000})
      for (int channels : {1, 2})
        for (int quality : {0, 2}) {
          SCOPED_TRACE(::testing::Message()
                       << c.legend << ", " << rate << " Hz, " << channels << " ch, q" << quality);
          Pcm pcm(static_cast<size_t>(8 * 1024 * channels));
          for (size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = c.sample(static_cast<int>(i) / channels, static_cast<int>(i) % channels);
          const Stream s = Encode(rate, channels, quality, 1, pcm);
          ASSERT_EQ(s.frameSizes.size(), 8u);
          for (int32_t size : s.frameSizes) ASSERT_LE(size, 768 * channels);
          aacref::Pcm decoded;
          int decodedRate = 0, decodedChannels = 0;
          ASSERT_TRUE(aacref::FfmpegAacDecode(s.bytes, &decoded, &decodedRate, &decodedChannels));
          EXPECT_EQ(decoded.size(), pcm.size());
          EXPECT_EQ(decodedChannels, channels);
        }
}

}  // namespace
