// Recording in the camera window on the virtual clock: Enter records from
// the synthetic camera and microphone, the counter runs, Enter stops, and
// the clip on the card is played with the player and read by ffprobe; a
// duration limit stops the recording by itself; the parameter record.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <thread>

#include "ce/clock.h"
#include "ce/mmsystem.h"
#include "camera/recengine.h"
#include "hostfixture.h"
#include "reckit.h"

namespace {

// Moves the virtual clock in 10 ms steps, letting the recorder's threads
// (its worker, the microphone's and the preview painter) and the window's
// posted messages follow each step.
void RunClock(uint64_t ms) {
  for (uint64_t t = 0; t < ms; t += 10) {
    ce::virtual_clock_advance(10);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    ce::await_timed_waiters(3);
    camtest::Pump();
  }
}

struct ClipCase {
  const char* name;
  int32_t format;
  const char* ext;
  const char* video;
};
const ClipCase kClips[] = {{"mp4", 0, ".mp4", "mpeg4"}, {"3gp", 1, ".3gp", "h263"}};

class RecordingWindow : public camtest::HostTest, public ::testing::WithParamInterface<ClipCase> {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    ce::audio::set_wave_source("");
    DefaultLibrary();
    Library("PicshowCam.dll", "Picshow.dll");
  }
  std::string HostPath(const std::u16string& device) {
    std::string s = ce::to_utf8(device);
    for (char& c : s)
      if (c == '\\') c = '/';
    return (root_->path() / s.substr(1)).string();
  }
};

TEST_P(RecordingWindow, EnterRecordsTheCounterRunsAndTheClipPlays) {
  const ClipCase& c = GetParam();
  camtest::WriteIni(Device("HDD/USER/Camera.ini"),
                    u"[VIDEO_PARAM]\r\nVideoFileFormat=" +
                        std::u16string(1, char16_t('0' + c.format)) +
                        u"\r\nVideoResolution=1\r\nVideoDisplay=1\r\n");
  ce::VirtualClockScope clock(1000);
  HWND w = Init(0, 1);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(State()->ViewState, 3);
  Key(w, 13);
  ASSERT_EQ(State()->ViewState, 4);
  const std::u16string path = State()->CurrentFile;
  EXPECT_EQ(path, u"\\SDMMC\\My Video\\Video_00001" + std::u16string(c.ext, c.ext + 4));
  RunClock(1100);
  EXPECT_TRUE(rectest::Eventually([&] { return State()->ShownSeconds == 1; }))
      << State()->ShownSeconds;
  Snapshot(std::string("recording_1s_") + c.name);
  RunClock(2000);
  EXPECT_TRUE(rectest::Eventually([&] { return State()->ShownSeconds == 3; }))
      << State()->ShownSeconds;
  Snapshot(std::string("recording_3s_") + c.name);
  calls_.clear();
  rectest::WithClockRunning([&] { Key(w, 13); });
  EXPECT_EQ(State()->ViewState, 6);
  EXPECT_TRUE(Calls(kCamMsgHostMessage).empty()) << "a saved clip brings no message";
  Action(w, 2061);
  HMODULE player = GetModuleHandleW(u"Picshow.dll");
  ASSERT_NE(player, nullptr);
  auto last =
      reinterpret_cast<const char16_t* (*)(int*)>(GetProcAddress(player, "PicshowLastPath"));
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(std::u16string(last(nullptr)), path);
  CameraApp_Uninit(0, 1);

  if (!rectest::HaveTool("ffprobe") || !rectest::HaveTool("ffmpeg"))
    GTEST_SKIP() << "needs ffprobe and ffmpeg";
  const std::string file = "'" + HostPath(path) + "'";
  std::istringstream in(
      rectest::Shell("ffprobe -v error -show_entries stream=codec_name,duration -of "
                     "csv=p=0 " +
                     file));
  std::map<std::string, double> durations;
  for (std::string line; std::getline(in, line);) {
    const size_t comma = line.find(',');
    if (comma != std::string::npos)
      durations[line.substr(0, comma)] = std::atof(line.c_str() + comma + 1);
  }
  ASSERT_EQ(durations.size(), 2u) << rectest::Shell("ffprobe " + file, true);
  ASSERT_TRUE(durations.count(c.video));
  ASSERT_TRUE(durations.count("amr_nb"));
  EXPECT_NEAR(durations[c.video], 3.1, 0.3);
  EXPECT_LT(std::abs(durations[c.video] - durations["amr_nb"]), 0.2);
  // The clip keeps its frames' capture times: ffmpeg checks them as they
  // are rather than re-timed to a constant rate, under which two frames a
  // loaded machine delivered close together share an output tick.
  EXPECT_EQ(rectest::Shell("ffmpeg -v error -i " + file + " -fps_mode passthrough -f null -", true),
            "");
}

INSTANTIATE_TEST_SUITE_P(Formats, RecordingWindow, ::testing::ValuesIn(kClips),
                         [](const auto& info) { return std::string(info.param.name); });

// The time limit ends the recording by itself as the OK key does: the
// window goes to the clip's review and the clip lasts the limit.
TEST_F(RecordingWindow, TheTimeLimitStopsTheRecording) {
  camtest::WriteIni(Device("HDD/USER/Camera.ini"), u"[VIDEO_PARAM]\r\nVideoResolution=0\r\n");
  ce::VirtualClockScope clock(1000);
  HWND w = Init(0, 1);
  ASSERT_NE(w, nullptr);
  Key(w, 13);
  ASSERT_EQ(State()->ViewState, 4);
  State()->LimitSeconds = 2;
  const std::u16string path = State()->CurrentFile;
  for (int i = 0; i < 300 && State()->ViewState == 4; ++i) {
    // The posted key is handled on this thread, which then waits for the
    // recorder: the clock runs meanwhile.
    ce::virtual_clock_advance(10);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    ce::await_timed_waiters(2);
    rectest::WithClockRunning([] { camtest::Pump(); });
  }
  EXPECT_EQ(State()->ViewState, 6);
  EXPECT_TRUE(std::filesystem::exists(HostPath(path)));
  CameraApp_Uninit(0, 1);
  if (!rectest::HaveTool("ffprobe")) GTEST_SKIP() << "needs ffprobe";
  const double seconds =
      std::atof(rectest::Shell("ffprobe -v error -show_entries format=duration -of csv=p=0 '" +
                               HostPath(path) + "'")
                    .c_str());
  EXPECT_NEAR(seconds, 2.1, 0.3);
}

// Counting down, a recording that goes on past its limit before the window
// has handled the posted stop shows 0 seconds left, never a wrapped count.
TEST_F(RecordingWindow, ACountdownPastItsLimitStaysAtZero) {
  camtest::WriteIni(Device("HDD/USER/Camera.ini"),
                    u"[VIDEO_PARAM]\r\nVideoResolution=0\r\nVideoDisplay=0\r\n");
  ce::VirtualClockScope clock(1000);
  HWND w = Init(0, 1);
  ASSERT_NE(w, nullptr);
  Key(w, 13);
  ASSERT_EQ(State()->ViewState, 4);
  State()->LimitSeconds = 1;
  // No messages are handled here, so the posted stop waits.
  for (int i = 0; i < 1000 && State()->ElapsedSeconds < 3; ++i) {
    ce::virtual_clock_advance(10);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    ce::await_timed_waiters(2);
  }
  ASSERT_GE(State()->ElapsedSeconds, 3u);
  EXPECT_EQ(State()->ShownSeconds, 0u);
  for (int i = 0; i < 300 && State()->ViewState == 4; ++i) {
    ce::virtual_clock_advance(10);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    ce::await_timed_waiters(2);
    rectest::WithClockRunning([] { camtest::Pump(); });
  }
  EXPECT_EQ(State()->ViewState, 6);
  CameraApp_Uninit(0, 1);
}

TEST(RecordingParams, FormatsBitRatesAndTheSizeLimitBelowFourGiB) {
  struct Case {
    int32_t format, width;
    uint64_t free;
    uint32_t container, video, bitRate, maxSize;
  } const cases[] = {
      {0, 320, 64ull << 20, 1, 2, 393216, 64u << 20},
      {1, 160, 64ull << 20, 2, 3, 128000, 64u << 20},
      {0, 320, 5ull << 30, 1, 2, 393216, camrec::kMaxClipBytes},  // 5 GiB would wrap to 1
      {0, 320, 1ull << 32, 1, 2, 393216, camrec::kMaxClipBytes},  // 4 GiB would wrap to 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.free);
    cetest::TempDeviceRoot root("recparams");
    std::filesystem::create_directories(root.path() / "SDMMC");
    ce::set_store_size(u"DSK2:", c.free + (1ull << 20), 1, c.free);
    const camrec::RecordParams p =
        camapp::RecordingParams(c.format, true, c.width, c.width * 3 / 4, 15);
    EXPECT_EQ(p.container, c.container);
    EXPECT_EQ(p.videoCodec, c.video);
    EXPECT_EQ(p.audioCodec, 2u);
    EXPECT_EQ(p.bitRate, c.bitRate);
    EXPECT_EQ(p.frameRate1000, 15000u);
    EXPECT_EQ(p.maxSize, c.maxSize);
    EXPECT_EQ(p.maxDuration, 0u);
    ce::set_store_size(u"DSK2:", 0, 512, 0);
  }
}

}  // namespace

namespace {

// A recorder component that previews and records but never tells the end
// of a recording: the window's stop gives up after its 10 s wait.
struct SilentRecorder {
  SysComponent base;
  CamHandle camera = 0;
};
int32_t SrInit(void*, const void*) { return 0; }
int32_t SrRelease(void* o) {
  auto* r = static_cast<SilentRecorder*>(o);
  if (r->camera) CamClose(r->camera);
  delete r;
  return 0;
}
int32_t SrZero(void*) { return 0; }
int32_t SrStartPreview(void* o, int32_t) {
  auto* r = static_cast<SilentRecorder*>(o);
  r->camera = CamOpen();
  return r->camera ? 0 : 3;
}
int32_t SrRecord(void*, const WCHAR*, const camrec::RecordParams*) { return 0; }
int32_t SrGetParam(void* o, int32_t type, uintptr_t* a, uintptr_t*, uintptr_t*) {
  if (type != 9 || !a) return 2;
  *a = static_cast<SilentRecorder*>(o)->camera;
  return 0;
}
const SysEntry kSilentTable[19] = {
    reinterpret_cast<SysEntry>(&SrInit),     reinterpret_cast<SysEntry>(&SrRelease),
    reinterpret_cast<SysEntry>(&SrZero),     reinterpret_cast<SysEntry>(&SrZero),
    reinterpret_cast<SysEntry>(&SrZero),     reinterpret_cast<SysEntry>(&SrZero),
    reinterpret_cast<SysEntry>(&SrZero),     reinterpret_cast<SysEntry>(&SrZero),
    reinterpret_cast<SysEntry>(&SrZero),     reinterpret_cast<SysEntry>(&SrStartPreview),
    reinterpret_cast<SysEntry>(&SrZero),     reinterpret_cast<SysEntry>(&SrRecord),
    reinterpret_cast<SysEntry>(&SrZero),     reinterpret_cast<SysEntry>(&SrZero),
    reinterpret_cast<SysEntry>(&SrZero),     reinterpret_cast<SysEntry>(&SrZero),
    reinterpret_cast<SysEntry>(&SrZero),     reinterpret_cast<SysEntry>(&SrZero),
    reinterpret_cast<SysEntry>(&SrGetParam),
};
int32_t SilentFactory(SysCompMgr* manager, void** out) {
  auto* r = new SilentRecorder;
  r->base.entries = kSilentTable;
  r->base.manager = manager;
  *out = r;
  return 0;
}

TEST_F(RecordingWindow, AStopTheRecorderNeverConfirmsIsReportedAfterItsWait) {
  struct Restore {
    ~Restore() { camapp::SetRecorderFactory(nullptr); }
  } restore;
  camapp::SetRecorderFactory(&SilentFactory);
  ce::VirtualClockScope clock(1000);
  HWND w = Init(0, 1);
  ASSERT_NE(w, nullptr);
  Key(w, 13);
  ASSERT_EQ(State()->ViewState, 4);
  calls_.clear();
  const uint64_t before = ce::clock_now_ms();
  rectest::WithClockRunning([&] { Key(w, 13); });
  EXPECT_GE(ce::clock_now_ms() - before, 10000u) << "the stop waited its 10 s";
  EXPECT_EQ(State()->ViewState, 3) << "no review of a clip that may not exist";
  const auto messages = Calls(kCamMsgHostMessage);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, u"Camera error");
  CameraApp_Uninit(0, 1);
}

}  // namespace

namespace {

// Enter starts a recording only when a minute of video and the 300 KB
// reserve fit with a second to spare: at exactly 61 s the window shows its
// message and stays in the preview; one byte more and it records.
TEST_F(RecordingWindow, AStartNeedsSixtyOneSecondsOfRoom) {
  struct Restore {
    ~Restore() { ce::set_store_size(u"DSK2:", 0, 512, 0); }
  } restore;
  camtest::WriteIni(Device("HDD/USER/Camera.ini"),
                    u"[VIDEO_PARAM]\r\nVideoFileFormat=0\r\nVideoResolution=1\r\n");
  const uint64_t edge = 61ull * 31744 + 307200;
  struct Case {
    uint64_t free;
    int32_t viewState;
    size_t messages;
  } const cases[] = {{edge, 3, 1}, {edge + 1, 4, 0}};
  ce::VirtualClockScope clock(1000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.free);
    ce::set_store_size(u"DSK2:", c.free + (1ull << 20), 1, c.free);
    HWND w = Init(0, 1);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(State()->ViewState, 3);
    calls_.clear();
    Key(w, 13);
    EXPECT_EQ(State()->ViewState, c.viewState);
    const auto messages = Calls(kCamMsgHostMessage);
    ASSERT_EQ(messages.size(), c.messages);
    if (c.messages) {
      EXPECT_EQ(messages[0].title, u"Video camera");
      EXPECT_EQ(messages[0].text, u"Not enough room on the card");
      EXPECT_FALSE(std::filesystem::exists(root_->path() / "SDMMC/My Video/Video_00001.mp4"));
    }
    if (State()->ViewState == 4) rectest::WithClockRunning([&] { Key(w, 13); });
    CameraApp_Uninit(0, 1);
    camtest::Pump();
  }
}

}  // namespace
