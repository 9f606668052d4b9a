// Recordings through the recorder component, from the synthetic camera and
// microphone on the virtual clock into MP4, 3GP and AMR files that ffprobe
// and ffmpeg read; the limits, pause, and the ends a recording can have.
#include "reckit.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "ce/bytes.h"
#include "ce/files.h"
#include "ce/utf.h"

namespace {

using namespace camrec;
using namespace rectest;

struct ClipCase {
  const char* name;
  int32_t format;
  uint32_t width, height;
  const char* video;
};
const ClipCase kClips[] = {{"mp4", 0, 320, 240, "mpeg4"}, {"3gp", 1, 160, 120, "h263"}};

class Clips : public RecordingTest, public ::testing::WithParamInterface<ClipCase> {};

TEST_P(Clips, RecordStopAndTheFileHoldsVideoAndSoundOfMatchingLength) {
  const ClipCase& c = GetParam();
  Component comp;
  const std::u16string path = c.format == 0 ? u"\\SDMMC\\clip.mp4" : u"\\SDMMC\\clip.3gp";
  RecordParams p = ClipParams(c.format, c.width, c.height);
  ASSERT_EQ(RecorderRecord(comp.o, path.c_str(), &p), 0);
  Tick(3010, 2);
  RecorderEvent e{};
  EXPECT_TRUE(Eventually([&] { return comp.events.Last(2, &e) && e.time >= 2900; })) << e.time;
  EXPECT_EQ(e.width, c.width);
  WithClockRunning([&] { EXPECT_EQ(RecorderStop(comp.o), 0); });
  ASSERT_TRUE(comp.events.Last(1, &e));
  EXPECT_EQ(e.result, 0u);
  EXPECT_EQ(e.finalTime, e.time);
  uint32_t info[15] = {};
  ASSERT_EQ(RecorderGetInfo(comp.o, info), 0);
  EXPECT_GT(info[0], 10000u) << "recorded size";
  EXPECT_EQ(info[1 + 4], c.width);
  EXPECT_EQ(info[1 + 6], 0xFFFFFFFFu) << "no duration limit";
  EXPECT_EQ(info[11], 1u) << "last event: stopped";
  EXPECT_EQ(info[13], 1u) << "preview started";
  EXPECT_EQ(info[14], 1u) << "with the camera";
  EXPECT_GE(e.finalTime, 3000u);
  // Times reported while recording never go back.
  uint32_t last = 0;
  for (const RecorderEvent& x : comp.events.Copy())
    if (x.state == 2) {
      EXPECT_GE(x.time, last);
      last = x.time;
    }
  // The camera's calls in their order: a held frame goes back before the
  // next is taken, and the handle closes after the last release.
  const std::vector<std::string> cam = ce::synthcam::call_log();
  bool held = false;
  for (const std::string& call : cam) {
    if (call == "CamGetFrame") {
      EXPECT_FALSE(held) << "a frame taken while one is held";
      held = true;
    }
    if (call == "CamReleaseFrame") held = false;
  }
  const std::vector<std::string> wave = ce::audio::wave_in_log();
  auto at = [&](const char* name) {
    for (size_t i = 0; i < wave.size(); ++i)
      if (wave[i] == name) return int(i);
    return -1;
  };
  EXPECT_LT(at("waveInOpen"), at("waveInStart"));
  EXPECT_LT(at("waveInReset"), at("waveInClose"));

  if (!HaveTool("ffprobe") || !HaveTool("ffmpeg")) GTEST_SKIP() << "needs ffprobe and ffmpeg";
  const std::string file = Host(std::string("SDMMC/clip.") + c.name);
  const std::vector<Stream> s = Probe(file);
  ASSERT_EQ(s.size(), 2u) << Shell("ffprobe " + file, true);
  const Stream& v = s[0].codec == "amr_nb" ? s[1] : s[0];
  const Stream& a = s[0].codec == "amr_nb" ? s[0] : s[1];
  EXPECT_EQ(v.codec, c.video);
  EXPECT_EQ(v.width, int(c.width));
  EXPECT_EQ(a.codec, "amr_nb");
  EXPECT_EQ(a.sampleRate, 8000);
  EXPECT_EQ(a.channels, 1);
  EXPECT_NEAR(v.duration, 3.0, 0.3);
  EXPECT_LT(std::abs(v.duration - a.duration), 0.2) << v.duration << " " << a.duration;
  EXPECT_EQ(Shell("ffmpeg -v error -i " + file + " -fps_mode passthrough -f null -", true), "");
  // Paced at 15 frames a second: no two pictures closer than half a frame
  // period, and no more of them than the time holds.
  std::istringstream pts(Shell(
      "ffprobe -v error -select_streams v -show_entries packet=pts_time -of csv=p=0 " + file));
  std::vector<double> times;
  for (std::string line; std::getline(pts, line);)
    if (!line.empty()) times.push_back(std::atof(line.c_str()));
  ASSERT_GT(times.size(), 30u);
  std::sort(times.begin(), times.end());
  for (size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], 0.033) << i;
  EXPECT_LE(double(times.size()), v.duration * 15 + 2);
}

INSTANTIATE_TEST_SUITE_P(Formats, Clips, ::testing::ValuesIn(kClips),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

using namespace camrec;
using namespace rectest;

// A limit ends the recording by itself: the final event says so.
TEST_F(RecordingTest, ASizeOrDurationLimitEndsTheRecordingWithTheLimitResult) {
  struct Case {
    const char* name;
    uint32_t maxDuration, maxSize;
    uint32_t endsBefore;  // ms of recording time: the clock waits for the worker
  } const cases[] = {{"duration", 1500, 0, 1550}, {"size", 0, 30000, 1500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Component comp;
    RecordParams p = ClipParams(0, 160, 120);
    p.maxDuration = c.maxDuration, p.maxSize = c.maxSize;
    ASSERT_EQ(RecorderRecord(comp.o, u"\\SDMMC\\limit.mp4", &p), 0);
    // Each step waits for the worker and the microphone's thread, so the
    // clock is never ahead of the limit check however slow they run.
    RecorderEvent e{};
    auto limited = [&] { return comp.events.Last(1, &e) && e.result == uint32_t(kRecLimitEvent); };
    ASSERT_TRUE(TickUntil(4000, 2, limited));
    EXPECT_LT(e.finalTime, c.endsBefore);
    if (c.maxDuration) {
      EXPECT_GE(e.finalTime, c.maxDuration);
    }
    const auto bytes = std::filesystem::file_size(Host("SDMMC/limit.mp4"));
    if (c.maxSize) {
      EXPECT_LE(bytes, c.maxSize);
    }
    EXPECT_GT(bytes, 1000u);
    WithClockRunning([&] { RecorderStop(comp.o); });
  }
}

// A recording stopped before anything reached the file leaves no file and
// no clip: the final event carries "nothing recorded". (Pictures only: the
// sound heard up to a stop is always kept.)
TEST_F(RecordingTest, AStopBeforeTheFirstSampleRemovesTheEmptyFile) {
  ce::synthcam::set_switches({.empty = true});
  Component comp;
  RecordParams p = ClipParams(0, 160, 120);
  p.audioCodec = 0;
  ASSERT_EQ(RecorderRecord(comp.o, u"\\SDMMC\\empty.mp4", &p), 0);
  Tick(100, 1);  // the recorder's thread alone
  EXPECT_TRUE(std::filesystem::exists(Host("SDMMC/empty.mp4")));
  WithClockRunning([&] { RecorderStop(comp.o); });
  RecorderEvent e{};
  ASSERT_TRUE(comp.events.Last(1, &e));
  EXPECT_EQ(e.result, uint32_t(kRecNothingRecorded));
  EXPECT_FALSE(std::filesystem::exists(Host("SDMMC/empty.mp4")));
}

// A file that cannot be finished (the card fails as the movie box is
// written) is a failed recording, not a clip.
TEST_F(RecordingTest, AFileThatCannotBeFinishedIsReportedAsFailed) {
  Component comp;
  RecordParams p = ClipParams(0, 160, 120);
  ASSERT_EQ(RecorderRecord(comp.o, u"\\SDMMC\\broken.mp4", &p), 0);
  Tick(1000, 2);
  ce::fail_file_writes_from(1);
  WithClockRunning([&] { RecorderStop(comp.o); });
  ce::fail_file_writes_from(0);
  RecorderEvent e{};
  ASSERT_TRUE(comp.events.Last(1, &e));
  EXPECT_NE(e.result, 0u);
  EXPECT_NE(e.result, uint32_t(kRecLimitEvent));
  EXPECT_NE(e.result, uint32_t(kRecNothingRecorded));
}

// Paused, the media clock stands still: the clip lasts the time recorded.
TEST_F(RecordingTest, PauseAndResumeLeaveThePausedTimeOutOfTheClip) {
  Component comp;
  RecordParams p = ClipParams(0, 160, 120);
  ASSERT_EQ(RecorderRecord(comp.o, u"\\SDMMC\\paused.mp4", &p), 0);
  Tick(1000, 2);
  WithClockRunning([&] { EXPECT_EQ(RecorderPause(comp.o), 0); });
  RecorderEvent paused{};
  ASSERT_TRUE(comp.events.Last(3, &paused));
  Tick(2000, 1);
  WithClockRunning([&] { EXPECT_EQ(RecorderResume(comp.o), 0); });
  Tick(1000, 2);
  RecorderEvent e{};
  EXPECT_TRUE(Eventually([&] { return comp.events.Last(2, &e) && e.time >= paused.time + 900; }));
  EXPECT_LT(e.time, paused.time + 1300);
  EXPECT_GE(e.time, paused.time + 900);
  WithClockRunning([&] { RecorderStop(comp.o); });
  int starts = 0;
  for (const std::string& call : ce::synthcam::call_log()) starts += call == "CamStartCapture";
  EXPECT_EQ(starts, 2) << "the camera stream starts again on resume";
  if (!HaveTool("ffprobe")) GTEST_SKIP() << "needs ffprobe";
  for (const Stream& s : Probe(Host("SDMMC/paused.mp4"))) {
    EXPECT_NEAR(s.duration, 2.0, 0.35) << s.codec;
  }
}

// The same engine writes .amr files: the header, then opencore-amr's
// 12.2 kbit/s frames (the bit rate selects the mode), 8000 Hz mono.
TEST_F(RecordingTest, AnAmrRecordingHoldsTheHeaderAndTheEncodersFrames) {
  Component comp(false);
  const RecordParams p{4, 0, 2, 0, 0, 0, 0, 0, 128000, 15000};
  ASSERT_EQ(RecorderRecord(comp.o, u"\\SDMMC\\voice.amr", &p), 0);
  Tick(2000, 2);
  WithClockRunning([&] { RecorderStop(comp.o); });
  RecorderEvent e{};
  ASSERT_TRUE(comp.events.Last(1, &e));
  EXPECT_EQ(e.result, 0u);
  std::ifstream in(Host("SDMMC/voice.amr"), std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(bytes.size(), 6u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "#!AMR\n");
  ASSERT_EQ((bytes.size() - 6) % 32, 0u);
  // Whole 200 ms chunks that cover the recorded time (the last one
  // completed with silence); a buffer the microphone filled while the stop
  // was on its way is kept too, so at most one chunk more.
  const size_t frames = (bytes.size() - 6) / 32;
  EXPECT_EQ(frames % 10, 0u);
  EXPECT_GE(frames * 20, e.finalTime);
  EXPECT_LE(frames * 20, e.finalTime + 200);
  EXPECT_GE(e.finalTime, 2000u);
  for (size_t i = 0; i < frames; ++i) ASSERT_EQ(bytes[6 + 32 * i], 0x3C) << "frame " << i;
  if (!HaveTool("ffprobe")) GTEST_SKIP() << "needs ffprobe";
  const std::vector<Stream> s = Probe(Host("SDMMC/voice.amr"));
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].codec, "amr_nb");
  EXPECT_EQ(s[0].sampleRate, 8000);
  EXPECT_EQ(s[0].channels, 1);
  const double seconds = double(frames) * 0.02;
  if (s[0].duration > 0) {
    EXPECT_NEAR(s[0].duration, seconds, 0.1);  // ffprobe estimates it from the bit rate
  }
}

// The parameter record as the engine's records.
TEST(RecordParamsSplit, FileVideoAndAudioRecordsFollowTheWords) {
  struct Case {
    RecordParams p;
    int32_t result;
    uint32_t container, frameMs, fps, video, audio, rate, hasAudio, hasVideo;
  } const cases[] = {
      {{1, 2, 2, 0, 320, 240, 0xFFFFFFFFu, 0, 393216, 15000},
       0,
       FourCC("mp4 "),
       66,
       15,
       FourCC("m4vs"),
       FourCC("amrn"),
       8000,
       1,
       1},
      {{2, 3, 2, 0, 160, 120, 0xFFFFFFFFu, 0, 128000, 10000},
       0,
       FourCC("3gp "),
       100,
       10,
       FourCC("263 "),
       FourCC("amrn"),
       8000,
       1,
       1},
      {{4, 0, 2, 0, 0, 0, 0, 0, 12200, 0}, 0, FourCC("amr "), 0, 0, 0, FourCC("amrn"), 8000, 1, 0},
      {{1, 2, 4, 0, 320, 240, 0, 0, 0, 30000},
       0,
       FourCC("mp4 "),
       33,
       30,
       FourCC("m4vs"),
       FourCC("aac "),
       16000,
       1,
       1},
      {{1, 1, 0, 0, 320, 240, 0, 0, 0, 15000}, 0, FourCC("mp4 "), 66, 0, 0, 0, 0, 0, 0},
      {{1, 2, 9, 0, 320, 240, 0, 0, 0, 15000},
       1,
       FourCC("mp4 "),
       66,
       15,
       FourCC("m4vs"),
       0,
       0,
       1,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p.container * 100 + c.p.videoCodec * 10 + c.p.audioCodec);
    FileParams f{};
    VideoParams v{};
    AudioParams a{};
    EXPECT_EQ(SplitRecordParams(c.p, &f, &v, &a), c.result);
    EXPECT_EQ(f.container, c.container);
    EXPECT_EQ(f.frameMs, c.frameMs);
    EXPECT_EQ(f.hasAudio, c.hasAudio);
    EXPECT_EQ(f.hasVideo, c.hasVideo);
    EXPECT_EQ(v.codec, c.video);
    EXPECT_EQ(v.frameRate, c.fps);
    EXPECT_EQ(a.codec, c.audio);
    EXPECT_EQ(a.sampleRate, c.rate);
    if (c.audio) {
      EXPECT_EQ(a.channels, 1u);
    }
    if (c.video) {
      EXPECT_EQ(v.bitRate, c.p.bitRate);
    }
  }
}

}  // namespace

namespace {

using namespace camrec;
using namespace rectest;

std::u16string ReadUtf16(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> b((std::istreambuf_iterator<char>(in)), {});
  std::u16string s;
  for (size_t i = 0; i + 1 < b.size(); i += 2)
    s.push_back(char16_t(ce::get_le16(reinterpret_cast<const uint8_t*>(b.data()) + i)));
  return s;
}

// With "\sdmmc\bench.txt" on the card, each recording appends its path
// and, at its stop, the timing report; without it nothing is written.
TEST_F(RecordingTest, TheBenchFileGetsThePathAndTheReportOfEachRecording) {
  {
    Component comp;
    RecordParams p = ClipParams(0, 320, 240);
    ASSERT_EQ(RecorderRecord(comp.o, u"\\SDMMC\\nobench.mp4", &p), 0);
    Tick(500, 2);
    WithClockRunning([&] { RecorderStop(comp.o); });
  }
  EXPECT_FALSE(std::filesystem::exists(Host("SDMMC/bench.txt")));
  std::ofstream(Host("SDMMC/bench.txt")).close();
  Component comp;
  RecordParams p = ClipParams(0, 320, 240);
  ASSERT_EQ(RecorderRecord(comp.o, u"\\SDMMC\\bench.mp4", &p), 0);
  Tick(1000, 2);
  WithClockRunning([&] { RecorderStop(comp.o); });
  const std::u16string text = ReadUtf16(Host("SDMMC/bench.txt"));
  const std::u16string head =
      u"\\SDMMC\\bench.mp4\r\n"
      u"video:m4vs,320X240, audio:amrn,channel[1],bitpersample[16],SampleRate[8000]\r\n"
      u"1.File IO Perf(ms/s):";
  ASSERT_EQ(text.substr(0, head.size()), head) << ce::to_utf8(text);
  const char16_t* const lines[] = {u"\t1.1 Audio IO Perf(ms/s):",
                                   u"\t1.2 Video IO Perf(ms/s):",
                                   u"2.Frames (Encode/Capture):",
                                   u"3.Video Encode(FPS):",
                                   u"4.Video Capture(FPS):",
                                   u"\t4.1 Video PP(FPS):",
                                   u"5.Audio Dec Perf.(ms/s):",
                                   u"6.Audio PP Perf.(ms/s):",
                                   u"7.We can record without skip(fps):"};
  size_t at = head.size();
  for (const char16_t* line : lines) {
    const size_t found = text.find(std::u16string(u"\r\n") + line, at);
    ASSERT_NE(found, std::u16string::npos) << ce::to_utf8(line);
    at = found + 2;
  }
  EXPECT_EQ(text.substr(text.size() - 4), u"\r\n\r\n");
  // Frames encoded and captured were counted.
  const size_t frames = text.find(u"2.Frames (Encode/Capture):");
  EXPECT_NE(text.substr(frames, 30).find_first_of(u"123456789"), std::u16string::npos);
}

TEST(BenchReport, ARecordingWithoutPicturesHasNoFramesAndNoRate) {
  const VideoParams v{};
  const AudioParams a{FourCC("amrn"), 0, 1, 16, 0, 8000, 12200, 32};
  EngineStatsRequest t{};
  t.slot[0].count = 2000;  // 2 s of sound written in 12 ms
  t.slot[0].ms = 12;
  t.slot[4].count = 32000;  // 2 s of PCM encoded in 40 ms
  t.slot[4].ms = 40;
  const std::u16string r = BenchReportText(v, a, t);
  EXPECT_NE(r.find(u"1.File IO Perf(ms/s):6\r\n"), std::u16string::npos) << ce::to_utf8(r);
  EXPECT_NE(r.find(u"2.Frames (Encode/Capture):0/0\r\n"), std::u16string::npos);
  EXPECT_NE(r.find(u"5.Audio Dec Perf.(ms/s):20\r\n"), std::u16string::npos);
  EXPECT_NE(r.find(u"7.We can record without skip(fps):0.0\r\n\r\n"), std::u16string::npos);
}

}  // namespace

namespace {

using namespace camrec;
using namespace rectest;

// A camera that delivers MPEG-4 itself: its frames go into the file as
// they come (no encoder), their key frames found from their bytes.
TEST_F(RecordingTest, ACameraDeliveringMpeg4IsWrittenWithoutEncoding) {
  CEngineObject* o = nullptr;
  ASSERT_EQ(CreateEngineObject(FourCC("encd"), FourCC("m4vs"), &o), 0);
  std::unique_ptr<CEncoder, void (*)(CEncoder*)> enc(static_cast<CEncoder*>(o), [](CEncoder* e) {
    DestroyEngineObject(FourCC("encd"), FourCC("m4vs"), e);
  });
  const VideoParams v{FourCC("m4vs"), 0, 160, 120, 15, 128000, 0};
  ASSERT_EQ(enc->SetProperty(kPropVideoParams, &v), 0);
  std::mutex m;
  int made = 0;
  ce::synthcam::set_switches({.compressed = FourCC("m4vs"), .frames = [&](int32_t n) {
                                std::lock_guard<std::mutex> g(m);
                                std::vector<uint8_t> yuv(160 * 120 * 3 / 2), out(160 * 120 * 3);
                                ce::synthcam::make_frame(n, 160, 120, yuv.data());
                                int32_t produced = 0, key = 0;
                                enc->Encode(yuv.data(), int32_t(yuv.size()), out.data(),
                                            int32_t(out.size()), &produced, &key);
                                out.resize(size_t(produced));
                                ++made;
                                return out;
                              }});
  {
    Component comp;
    RecordParams p = ClipParams(0, 160, 120);
    ASSERT_EQ(RecorderRecord(comp.o, u"\\SDMMC\\direct.mp4", &p), 0);
    Tick(2000, 2);
    WithClockRunning([&] { RecorderStop(comp.o); });
    RecorderEvent e{};
    ASSERT_TRUE(comp.events.Last(1, &e));
    EXPECT_EQ(e.result, 0u);
  }
  ce::synthcam::set_switches({});  // the frame maker goes before the encoder it uses
  EXPECT_GT(made, 20);
  if (!HaveTool("ffprobe") || !HaveTool("ffmpeg")) GTEST_SKIP() << "needs ffprobe and ffmpeg";
  const std::string file = Host("SDMMC/direct.mp4");
  const std::vector<Stream> s = Probe(file);
  ASSERT_EQ(s.size(), 2u) << Shell("ffprobe " + file, true);
  bool video = false;
  for (const Stream& x : s) video = video || (x.codec == "mpeg4" && x.width == 160);
  EXPECT_TRUE(video);
  EXPECT_EQ(Shell("ffprobe -v error -select_streams v -show_entries packet=flags -of csv=p=0 " +
                  file + " | head -1"),
            "K_\n");
  EXPECT_EQ(Shell("ffmpeg -v error -i " + file + " -fps_mode passthrough -f null -", true), "");
}

}  // namespace

namespace {

using namespace camrec;
using namespace rectest;

// This engine encodes sound only as AMR-NB: a clip asking for QCELP, AAC,
// IMA ADPCM or PCM sound is refused by Record, any final event carries a
// failure, no file is left on the card, and the next clip records.
TEST_F(RecordingTest, SoundCodecsWithoutAnEncoderAreRefusedAndLeaveNoFile) {
  const struct {
    const char* name;
    uint32_t audioCodec;
    int32_t refused;  // QCELP and AAC have MP4 entries but no encoder; the others neither
  } cases[] = {{"qcp", 3, kRecNotSupported},
               {"aac", 4, kRecNotSupported},
               {"imaa", 5, kRecCodecUnsupported},
               {"pcm", 6, kRecCodecUnsupported}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Component comp;
    RecordParams p = ClipParams(0, 160, 120);
    p.audioCodec = c.audioCodec;
    int32_t rc = 0;
    WithClockRunning([&] { rc = RecorderRecord(comp.o, u"\\SDMMC\\sound.mp4", &p); });
    EXPECT_EQ(rc, MapComponentResult(c.refused)) << std::hex << rc;
    RecorderEvent e{};
    if (comp.events.Last(1, &e)) {
      EXPECT_NE(e.result, 0u) << "a final event tells of no clip";
    }
    WithClockRunning([&] { EXPECT_EQ(RecorderStop(comp.o), 0); });
    EXPECT_FALSE(std::filesystem::exists(Host("SDMMC/sound.mp4")));
    // The component records again afterwards.
    RecordParams amr = ClipParams(0, 160, 120);
    ASSERT_EQ(RecorderRecord(comp.o, u"\\SDMMC\\after.mp4", &amr), 0);
    Tick(400, 2);
    WithClockRunning([&] { EXPECT_EQ(RecorderStop(comp.o), 0); });
    EXPECT_TRUE(std::filesystem::exists(Host("SDMMC/after.mp4")));
    std::filesystem::remove(Host("SDMMC/after.mp4"));
  }
}

}  // namespace
