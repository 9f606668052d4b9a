// "Voxcap.dll" as its host drives it: loaded by name, the six functions
// looked up by name, the window's messages in order, and the files the
// recordings leave, read back by ffprobe, faad, mediainfo and AtomicParsley.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "ce/bytes.h"
#include "voxhost.h"

using voxtest::Inbox;
using voxtest::Posted;
using voxtest::Voxcap;
using voxtest::VoxcapHostTest;

namespace {

std::vector<uint8_t> ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// ADTS frames of a file: their count, and whether every header is an
// AAC-LC, 16000 Hz, mono one.
struct AdtsScan {
  size_t frames = 0;
  bool allMono16k = true;
  bool wholeFile = false;
};
AdtsScan ScanAdts(const std::vector<uint8_t>& b) {
  AdtsScan s;
  size_t at = 0;
  while (at + 7 <= b.size() && b[at] == 0xFF && (b[at + 1] & 0xF6) == 0xF0) {
    const uint32_t profile = b[at + 2] >> 6, rate = (b[at + 2] >> 2) & 0xF;
    const uint32_t channels = ((b[at + 2] & 1) << 2) | (b[at + 3] >> 6);
    const size_t length =
        (size_t(b[at + 3] & 3) << 11) | (size_t(b[at + 4]) << 3) | (b[at + 5] >> 5);
    if (profile != 1 || rate != 8 || channels != 1) s.allMono16k = false;
    if (length < 7) break;
    at += length;
    ++s.frames;
  }
  s.wholeFile = at == b.size();
  return s;
}

// 16 kHz mono speech, looped by the microphone; empty without the tools.
std::string SpeechWav(const std::string& dir) {
  if (!rectest::HaveTool("espeak-ng") || !rectest::HaveTool("sox")) return {};
  const std::string raw = dir + "/speech22.wav", wav = dir + "/speech.wav";
  const std::string cmd = "espeak-ng -w " + raw +
                          " 'Turn left at the cairn and follow the ridge path down to the lake."
                          " The hut is two kilometres beyond the bridge.' >/dev/null 2>&1 && sox " +
                          raw + " -r 16000 -c 1 -b 16 " + wav + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0 ? wav : std::string();
}

// The power of one frequency in 16-bit samples (Goertzel).
double PowerAt(const std::vector<int16_t>& s, double hz, double rate) {
  const double k = 2 * std::cos(2 * M_PI * hz / rate);
  double a = 0, b = 0;
  for (int16_t x : s) {
    const double c = x + k * a - b;
    b = a;
    a = c;
  }
  return a * a + b * b - k * a * b;
}

size_t IndexOf(const std::vector<Posted>& m, UINT message, size_t from = 0) {
  for (size_t i = from; i < m.size(); ++i)
    if (m[i].message == message) return i;
  return m.size();
}

}  // namespace

TEST_F(VoxcapHostTest, BeforeInitTheFunctionsDoNothing) {
  const auto& v = Voxcap();
  EXPECT_EQ(v.refresh(), 0);
  EXPECT_EQ(v.pause(), 1);
  EXPECT_EQ(v.resume(), 1);
  EXPECT_EQ(v.record(u"\\SDMMC\\early.aac", 7), 0) << "not initialised: nothing done, 0";
  EXPECT_EQ(v.stop(), 1);
  EXPECT_EQ(v.stop(), 1);
  EXPECT_FALSE(std::filesystem::exists(Host("SDMMC/early.aac")));
  EXPECT_TRUE(Pump().empty());
}

TEST_F(VoxcapHostTest, InitPostsOneStoppedAndStopPostsClosed) {
  const auto& v = Voxcap();
  ASSERT_EQ(v.init(window_), 1);
  ASSERT_TRUE(PumpUntil([](const std::vector<Posted>& m) { return !m.empty(); }));
  EXPECT_EQ(v.init(window_), 1) << "a second init only takes the window";
  EXPECT_EQ(v.refresh(), 1);
  EXPECT_EQ(Pump(), (std::vector<Posted>{{0x0700, 0, 0}}));
  EXPECT_EQ(v.stop(), 1);
  ASSERT_TRUE(PumpUntil([](const std::vector<Posted>& m) { return m.size() >= 2; }));
  EXPECT_EQ(Pump(), (std::vector<Posted>{{0x0700, 0, 0}, {0x0705, 0, 0}}));
  EXPECT_EQ(v.refresh(), 0);
  EXPECT_EQ(v.stop(), 1);
  // Released: init makes a new recorder.
  EXPECT_EQ(v.init(window_), 1);
  EXPECT_EQ(v.refresh(), 1);
}

// Recordings that cannot start say so and leave nothing on the card.
TEST_F(VoxcapHostTest, RefusedRecordingsLeaveNoFile) {
  const auto& v = Voxcap();
  ASSERT_EQ(v.init(window_), 1);
  const struct {
    const char16_t* path;
    const char* host;
    int32_t rate;
    int32_t result;
  } cases[] = {
      {u"\\SDMMC\\r8.aac", "SDMMC/r8.aac", 8, 2}, {u"\\SDMMC\\rm.aac", "SDMMC/rm.aac", -1, 2},
      {u"\\SDMMC\\v.avi", "SDMMC/v.avi", 7, 4},   {u"\\SDMMC\\v.asf", "SDMMC/v.asf", 7, 4},
      {u"\\SDMMC\\v.wav", "SDMMC/v.wav", 7, 4},   {u"\\NoCard\\v.aac", "NoCard/v.aac", 7, 0x101},
  };
  for (const auto& c : cases) {
    const size_t before = Pump().size();
    int32_t rc = -1;
    rectest::WithClockRunning([&] { rc = v.record(c.path, c.rate); });
    EXPECT_EQ(rc, c.result) << c.host;
    EXPECT_FALSE(std::filesystem::exists(Host(c.host))) << c.host;
    // Refused before a recorder opens: the window hears nothing.
    EXPECT_EQ(Pump().size(), before) << c.host;
  }
}

TEST_F(VoxcapHostTest, TheWindowHearsOpeningProgressPauseAndStop) {
  const auto& v = Voxcap();
  ASSERT_EQ(v.init(window_), 1);
  ASSERT_EQ(v.record(u"\\SDMMC\\memo.aac", 7), 0);
  rectest::Tick(1000, 2);
  EXPECT_EQ(v.pause(), 1);
  rectest::Tick(500, 1);
  EXPECT_EQ(v.resume(), 1);
  rectest::Tick(1000, 2);
  rectest::WithClockRunning([&] { EXPECT_EQ(v.stop(), 1); });
  ASSERT_TRUE(PumpUntil(
      [](const std::vector<Posted>& m) { return !m.empty() && m.back().message == 0x0705; }));
  const std::vector<Posted> m = Pump();
  ASSERT_GE(m.size(), 5u);
  EXPECT_EQ(m.front(), (Posted{0x0700, 0, 0})) << "the preview report of init";
  const size_t opened = IndexOf(m, 0x0703), paused = IndexOf(m, 0x0701);
  ASSERT_LT(opened, m.size());
  EXPECT_EQ(m[opened].w, 0u) << "the recording opened at 0 ms";
  EXPECT_EQ(m[opened].l, 0);
  ASSERT_LT(paused, m.size());
  EXPECT_GT(paused, opened);
  EXPECT_GE(m[paused].w, 900u);
  EXPECT_EQ(m[paused].l, 0);
  // Progress runs forward, the pause included.
  WPARAM last = 0;
  for (const Posted& p : m)
    if (p.message == 0x0703 || p.message == 0x0701) {
      EXPECT_GE(p.w, last);
      last = p.w;
    }
  EXPECT_GT(IndexOf(m, 0x0703, paused), paused) << "progress again after the resume";
  const Posted& closed = m.back();
  EXPECT_EQ(closed, (Posted{0x0705, 0, 0}));
  // The recording's end: stopped with the time twice, no limit.
  const auto stopped =
      std::find_if(m.rbegin(), m.rend(), [](const Posted& p) { return p.message == 0x0700; });
  ASSERT_NE(stopped, m.rend());
  EXPECT_GE(stopped->w, 1900u);
  EXPECT_EQ(LPARAM(stopped->w), stopped->l);
  EXPECT_EQ(IndexOf(m, 0x0702), m.size());
  EXPECT_EQ(IndexOf(m, 0x0704), m.size());
  EXPECT_TRUE(std::filesystem::exists(Host("SDMMC/memo.aac")));
}

// Ten seconds of speech with one pause, into each container.
TEST_F(VoxcapHostTest, SpeechBecomesAacMp4And3gpFilesThatToolsRead) {
  const std::string wav = SpeechWav(root_->path().string());
  if (wav.empty()) GTEST_SKIP() << "needs espeak-ng and sox";
  ce::audio::set_wave_source(wav);
  const auto& v = Voxcap();
  for (const char* ext : {"aac", "mp4", "3gp"}) {
    SCOPED_TRACE(ext);
    Inbox().clear();
    ASSERT_EQ(v.init(window_), 1);
    const std::string name = std::string("SDMMC/speech.") + ext;
    std::u16string path = u"\\SDMMC\\speech.";
    for (const char* c = ext; *c; ++c) path.push_back(char16_t(*c));
    ASSERT_EQ(v.record(path.c_str(), 7), 0);
    rectest::Tick(5000, 2);
    v.pause();
    rectest::Tick(1000, 1);
    v.resume();
    rectest::Tick(5000, 2);
    rectest::WithClockRunning([&] { v.stop(); });
    ASSERT_TRUE(PumpUntil(
        [](const std::vector<Posted>& m) { return !m.empty() && m.back().message == 0x0705; }));
    const std::vector<Posted> m = Pump();
    const auto stopped =
        std::find_if(m.rbegin(), m.rend(), [](const Posted& p) { return p.message == 0x0700; });
    ASSERT_NE(stopped, m.rend());
    const double recorded = double(stopped->w) / 1000.0;
    EXPECT_NEAR(recorded, 10.0, 0.3);
    const std::string file = Host(name);
    const std::vector<uint8_t> bytes = ReadHostFile(file);
    ASSERT_GT(bytes.size(), 100u);
    const double frame = 1024.0 / 16000.0;
    if (std::string(ext) == "aac") {
      const AdtsScan s = ScanAdts(bytes);
      EXPECT_TRUE(s.wholeFile) << "nothing but ADTS frames, from the first byte";
      EXPECT_TRUE(s.allMono16k);
      EXPECT_NEAR(double(s.frames) * frame, recorded, frame);
      if (rectest::HaveTool("faad")) {
        EXPECT_EQ(std::system(("faad -q -o /dev/null " + file + " >/dev/null 2>&1").c_str()), 0);
      } else {
        std::printf("faad decoding left out: needs faad\n");
      }
    } else {
      ASSERT_GE(bytes.size(), 12u);
      EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 8), "ftyp");
      if (rectest::HaveTool("AtomicParsley")) {
        const std::string tree = rectest::Shell("AtomicParsley " + file + " -T");
        EXPECT_NE(tree.find("mp4a"), std::string::npos) << tree;
        EXPECT_EQ(tree.find("vmhd"), std::string::npos) << tree;
      } else {
        std::printf("AtomicParsley left out: needs AtomicParsley\n");
      }
      if (rectest::HaveTool("mediainfo")) {
        const std::string info = rectest::Shell("mediainfo " + file);
        EXPECT_NE(info.find("AAC"), std::string::npos) << info;
        EXPECT_EQ(info.find("Video"), std::string::npos) << info;
      } else {
        std::printf("mediainfo left out: needs mediainfo\n");
      }
    }
    if (!rectest::HaveTool("ffprobe") || !rectest::HaveTool("ffmpeg")) {
      std::printf("ffprobe and ffmpeg left out\n");
      continue;
    }
    const std::vector<rectest::Stream> streams = rectest::Probe(file);
    ASSERT_EQ(streams.size(), 1u) << "one sound stream, no video";
    EXPECT_EQ(streams[0].codec, "aac");
    EXPECT_EQ(streams[0].sampleRate, 16000);
    EXPECT_EQ(streams[0].channels, 1);
    const std::string errors =
        rectest::Shell("ffmpeg -nostdin -v error -i " + file + " -f null - 2>&1", true);
    EXPECT_EQ(errors, "") << "decodes cleanly";
    // ffprobe guesses an ADTS file's length from its bit rate; the frames
    // were counted above.
    if (std::string(ext) != "aac") {
      EXPECT_NEAR(streams[0].duration, recorded, 2 * frame);
    }
  }
}

// The device's rates: a lower one is stretched to the requested 16000 Hz,
// so the file lasts as long as the sound heard; a device with only higher
// rates cannot record.
TEST_F(VoxcapHostTest, ADeviceWithOnlyALowerRateRecordsAndOneWithHigherRatesFails) {
  const auto& v = Voxcap();
  ASSERT_EQ(v.init(window_), 1);
  ce::audio::set_wave_in_formats({8000});
  ASSERT_EQ(v.record(u"\\SDMMC\\low.aac", 3), 0);
  rectest::Tick(2000, 2);
  rectest::WithClockRunning([&] { v.stop(); });
  const AdtsScan s = ScanAdts(ReadHostFile(Host("SDMMC/low.aac")));
  EXPECT_TRUE(s.wholeFile);
  EXPECT_TRUE(s.allMono16k) << "stamped as the requested 16000 Hz";
  // 2 s of 8000 Hz sound make 2 s of 16000 Hz sound, not 1 s played fast.
  EXPECT_NEAR(double(s.frames) * 1024 / 16000, 2.0, 0.15);

  ASSERT_EQ(v.init(window_), 1);
  ce::audio::set_wave_in_formats({22050, 44100, 48000});
  Inbox().clear();
  int32_t rc = 0;
  rectest::WithClockRunning([&] { rc = v.record(u"\\SDMMC\\high.aac", 3); });
  EXPECT_EQ(rc, 2) << "no usable rate";
  EXPECT_FALSE(std::filesystem::exists(Host("SDMMC/high.aac")));
}

// A path ending in .amr, in any case, records the microphone as AMR-NB: the
// file header, then one storage-format frame every 20 ms in the mode the
// rate index's bit rate picks, which ffprobe reads as AMR-NB at 8000 Hz and
// ffmpeg decodes back into the microphone's 440 Hz tone.
TEST_F(VoxcapHostTest, AnAmrPathRecordsAmrNbFramesInTheRatesMode) {
  const auto& v = Voxcap();
  const struct {
    const char16_t* path;
    const char* host;
    int32_t rate;
    uint8_t header;  // the frame type and quality bit of the mode
    size_t frameBytes;
  } cases[] = {
      {u"\\SDMMC\\memo.amr", "SDMMC/memo.amr", 7, 0x3C, 32},  // 12.2 kbit/s
      {u"\\SDMMC\\low.AMR", "SDMMC/low.AMR", 4, 0x24, 20},    // 7.40 kbit/s
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    Inbox().clear();
    ASSERT_EQ(v.init(window_), 1);
    ASSERT_EQ(v.record(c.path, c.rate), 0);
    rectest::Tick(2000, 2);
    rectest::WithClockRunning([&] { v.stop(); });
    ASSERT_TRUE(PumpUntil(
        [](const std::vector<Posted>& m) { return !m.empty() && m.back().message == 0x0705; }));
    const std::vector<Posted> m = Pump();
    const auto stopped =
        std::find_if(m.rbegin(), m.rend(), [](const Posted& p) { return p.message == 0x0700; });
    ASSERT_NE(stopped, m.rend());
    const std::string file = Host(c.host);
    const std::vector<uint8_t> bytes = ReadHostFile(file);
    ASSERT_GT(bytes.size(), 6u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "#!AMR\n");
    size_t frames = 0, at = 6;
    for (; at + c.frameBytes <= bytes.size() && bytes[at] == c.header; at += c.frameBytes) ++frames;
    EXPECT_EQ(at, bytes.size()) << "nothing but frames of the one mode";
    EXPECT_NEAR(double(frames) * 20, double(stopped->w), 200) << "a frame for every 20 ms";
    EXPECT_GE(frames, 50u);
    if (!rectest::HaveTool("ffprobe") || !rectest::HaveTool("ffmpeg")) {
      std::printf("ffprobe and ffmpeg left out\n");
      continue;
    }
    const std::vector<rectest::Stream> streams = rectest::Probe(file);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].codec, "amr_nb");
    EXPECT_EQ(streams[0].sampleRate, 8000);
    EXPECT_EQ(streams[0].channels, 1);
    const std::string raw = file + ".raw";
    ASSERT_EQ(rectest::Shell("ffmpeg -nostdin -v error -i " + file +
                                 " -f s16le -ac 1 -ar 8000 -y " + raw + " 2>&1",
                             true),
              "");
    const std::vector<uint8_t> pcm = ReadHostFile(raw);
    std::vector<int16_t> samples(pcm.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(ce::get_le16(&pcm[2 * i]));
    ASSERT_GT(samples.size(), 8000u);
    // The coder's first frames settle; the tone is read after them.
    samples.erase(samples.begin(), samples.begin() + 1600);
    const double tone = PowerAt(samples, 440, 8000);
    for (double other : {250.0, 700.0, 1500.0})
      EXPECT_GT(tone, 20 * PowerAt(samples, other, 8000)) << other << " Hz";
  }
}
