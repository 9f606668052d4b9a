// The media player library over FFmpeg: files made by ffmpeg, lame and
// sox played to the WAV sink under the virtual clock, their lengths held
// against ffprobe's.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ce/bytes.h"
#include "ce/clock.h"
#include "ce/mmsystem.h"
#include "ce/module.h"
#include "ce/utf.h"
#include "ce/winuser.h"
#include "cetest/deviceroot.h"
#include "playcore/playcore.h"

namespace {

bool Have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

bool Shell(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// ffprobe's duration of the file in ms, -1 when it gives none.
int32_t Probe(const std::filesystem::path& file) {
  const std::string cmd =
      "ffprobe -v error -show_entries format=duration -of csv=p=0 '" + file.string() + "'";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  char line[64] = {};
  const bool got = fgets(line, sizeof line, p) != nullptr;
  pclose(p);
  return got ? int32_t(std::atof(line) * 1000 + 0.5) : -1;
}

// What ffmpeg itself decodes of the file, in ms at the file's own rate.
int32_t Decoded(const std::filesystem::path& file) {
  const std::string cmd =
      "ffmpeg -v error -i '" + file.string() + "' -f s16le -ac 1 -ar 48000 - 2>/dev/null | wc -c";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  char line[64] = {};
  const bool got = fgets(line, sizeof line, p) != nullptr;
  pclose(p);
  return got ? int32_t(std::atoll(line) / 96) : -1;
}

struct Notice {
  UINT message;
  int32_t position, duration;
};
std::vector<Notice> g_seen;
LRESULT Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m >= kPlayerMsgProgress && m <= kPlayerMsgEnd)
    g_seen.push_back({m, int32_t(wp), int32_t(lp)});
  return DefWindowProcW(w, m, wp, lp);
}

class PlaycoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"ffmpeg", "ffprobe", "lame", "sox"})
      if (!Have(tool)) GTEST_SKIP() << "needs " << tool;
    root_ = std::make_unique<cetest::TempDeviceRoot>("playcore");
    dir_ = root_->path() / "SDMMC" / "Music";
    std::filesystem::create_directories(dir_);
    const char* env = std::getenv("TREK_SYSTEM_DIR");
    if (env) ce::set_system_dir(env);
    lib_ = LoadLibraryW(u"Playcore.dll");
    ASSERT_NE(lib_, nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = &Proc;
    wc.lpszClassName = u"PlaycoreTestNotify";
    RegisterClassW(&wc);
    notify_ = CreateWindowExW(0, u"PlaycoreTestNotify", u"", 0, 0, 0, 0, 0, nullptr, nullptr,
                              nullptr, nullptr);
    reinterpret_cast<PlaycoreInitFn>(GetProcAddress(lib_, "Init"))(notify_, nullptr, nullptr, 0);
    ce::virtual_clock_enable(1000);
    g_seen.clear();
  }
  void TearDown() override {
    if (lib_) {
      reinterpret_cast<PlaycoreFn0>(GetProcAddress(lib_, "ClosePlayer"))();
      FreeLibrary(lib_);
    }
    if (notify_) DestroyWindow(notify_);
    ce::virtual_clock_disable();
    ce::audio::set_wave_sink("");
    ce::set_system_dir("");
    root_.reset();
  }
  std::u16string Device(const std::string& name) {
    return u"\\SDMMC\\Music\\" + ce::from_utf8(name);
  }
  int32_t PlayName(const std::string& name) {
    return reinterpret_cast<PlaycorePlayNameFn>(GetProcAddress(lib_, "PlayName"))(
        Device(name).c_str(), 0);
  }
  int32_t Duration(const std::string& name) {
    return reinterpret_cast<PlaycoreDurationFn>(GetProcAddress(lib_, "GetMediaDuration"))(
        Device(name).c_str());
  }
  bool Ended() {
    for (const Notice& n : g_seen)
      if (n.message == kPlayerMsgEnd) return true;
    return false;
  }
  // Runs the clock (the device and the decoder on their own threads) until
  // the end notice, at most `ms`.
  void PlayOut(int32_t ms) {
    for (int32_t t = 0; t < ms && !Ended(); t += 10) {
      ce::virtual_clock_advance(10);
      std::this_thread::sleep_for(std::chrono::microseconds(500));
      MSG m;
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    }
  }
  // The sink's length in ms.
  int32_t SinkMs(const std::string& sink) {
    std::ifstream f(sink, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), {});
    if (b.size() < 44) return -1;
    const uint32_t rate = ce::get_le32(b.data() + 28);
    return rate ? int32_t(uint64_t(b.size() - 44) * 1000 / rate) : -1;
  }
  std::unique_ptr<cetest::TempDeviceRoot> root_;
  std::filesystem::path dir_;
  HMODULE lib_ = nullptr;
  HWND notify_ = nullptr;
};

TEST_F(PlaycoreTest, EveryFormatPlaysWholeToTheSinkAtItsLength) {
  const std::string d = "'" + dir_.string() + "/";
  ASSERT_TRUE(Shell("sox -n -r 22050 -c 2 -b 16 " + d + "tone.wav' synth 2.5 sine 440"));
  ASSERT_TRUE(Shell("lame --quiet -b 128 " + d + "tone.wav' " + d + "tone.mp3'"));
  ASSERT_TRUE(
      Shell("ffmpeg -y -i " + d + "tone.wav' -c:a aac -b:a 64k -f adts " + d + "tone.aac'"));
  ASSERT_TRUE(Shell("sox -n -r 8000 -c 1 " + d + "voice.wav' synth 2 sine 300"));
  ASSERT_TRUE(Shell("sox " + d + "voice.wav' -t amr-nb " + d + "voice.amr'"));
  ASSERT_TRUE(Shell("ffmpeg -y -i " + d + "voice.amr' -c copy " + d + "voice.3gp'"));
  ASSERT_TRUE(Shell("ffmpeg -y -i " + d + "tone.wav' -c:a wmav2 -b:a 64k " + d + "tone.wma'"));
  ASSERT_TRUE(Shell("ffmpeg -y -i " + d + "tone.wav' -c:a libvorbis " + d + "tone.ogg'"));
  for (const char* name :
       {"tone.wav", "tone.mp3", "tone.aac", "voice.3gp", "tone.wma", "tone.ogg"}) {
    SCOPED_TRACE(name);
    const int32_t probed = Probe(dir_ / name);
    ASSERT_GT(probed, 0);
    EXPECT_NEAR(Duration(name), probed, 50);
    const std::string sink = (root_->path() / (std::string(name) + ".sink.wav")).string();
    ce::audio::set_wave_sink(sink);
    g_seen.clear();
    ASSERT_EQ(PlayName(name), 0);
    PlayOut(probed + 3000);
    ASSERT_TRUE(Ended());
    reinterpret_cast<PlaycoreFn0>(GetProcAddress(lib_, "SetStop"))();
    // ffprobe counts the MP3's and WMA's encoder delay and padding; the
    // sink holds what a decoder gives, as ffmpeg's own decode does.
    const std::string n = name;
    EXPECT_NEAR(SinkMs(sink), n == "tone.mp3" || n == "tone.wma" ? Decoded(dir_ / name) : probed,
                50);
    // Progress rose to the end.
    int32_t last = -1;
    for (const Notice& n : g_seen)
      if (n.message == kPlayerMsgProgress) {
        EXPECT_GE(n.position, last);
        last = n.position;
      }
    EXPECT_NEAR(last, probed, 260);
  }
}

TEST_F(PlaycoreTest, CutFilesPlayWhatTheyHoldAndAnEmptyFileDoesNotOpen) {
  const std::string d = "'" + dir_.string() + "/";
  ASSERT_TRUE(Shell("sox -n -r 44100 -c 1 -b 16 " + d + "long.wav' synth 4 sine 500"));
  ASSERT_TRUE(Shell("lame --quiet -b 128 " + d + "long.wav' " + d + "cut.mp3'"));
  ASSERT_TRUE(Shell("ffmpeg -y -i " + d + "long.wav' -c:a aac -b:a 64k -movflags +faststart " + d +
                    "cut.mp4'"));
  for (const char* name : {"cut.mp3", "cut.mp4"}) {
    SCOPED_TRACE(name);
    const auto size = std::filesystem::file_size(dir_ / name);
    std::filesystem::resize_file(dir_ / name, size / 2);
    const std::string sink = (root_->path() / (std::string(name) + ".sink.wav")).string();
    ce::audio::set_wave_sink(sink);
    g_seen.clear();
    ASSERT_EQ(PlayName(name), 0);
    PlayOut(8000);
    EXPECT_TRUE(Ended());
    reinterpret_cast<PlaycoreFn0>(GetProcAddress(lib_, "SetStop"))();
    const int32_t heard = SinkMs(sink);
    EXPECT_GT(heard, 1000);
    EXPECT_LT(heard, 3000);
  }
  std::ofstream(dir_ / "empty.mp3").close();
  EXPECT_NE(PlayName("empty.mp3"), 0);
  EXPECT_NE(PlayName("missing.mp3"), 0);
  uint8_t info[kMediaInfoBytes] = {};
  EXPECT_EQ(reinterpret_cast<PlaycoreMediaInfoFn>(GetProcAddress(lib_, "GetMediaInfo"))(
                Device("empty.mp3").c_str(), info),
            0);
}

}  // namespace
