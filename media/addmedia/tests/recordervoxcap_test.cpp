// The recorder screen over the recording library itself ("Voxcap.dll" as
// the build makes it) hearing a WAV file through wave in: a take recorded,
// sought and saved as Rec_0001.aac, the position asked for (1325) before
// the file is handed over (205); ffprobe reads the file as AAC of the
// take's length and the sqlite3 client reads its record; a save onto a
// full card keeps temp.aac, adds no record and says so.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "ce/clock.h"
#include "ce/mmsystem.h"
#include "recorder.h"
#include "support/inprocess.h"

namespace {

using RecorderImportly::RecorderWnd;

std::string VxShell(const std::string& command) {
  std::string out;
  if (FILE* p = popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}
bool VxHaveTool(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Two seconds of a 440 Hz tone at 16 kHz, 16-bit mono.
std::vector<uint8_t> VxToneWav() {
  const uint32_t samples = 32000, data = samples * 2;
  std::vector<uint8_t> out;
  auto put = [&](const char* s) { out.insert(out.end(), s, s + 4); };
  put("RIFF");
  imgw::Le32(out, 36 + data);
  put("WAVE");
  put("fmt ");
  imgw::Le32(out, 16);
  out.push_back(1), out.push_back(0), out.push_back(1), out.push_back(0);
  imgw::Le32(out, 16000);
  imgw::Le32(out, 32000);
  out.push_back(2), out.push_back(0), out.push_back(16), out.push_back(0);
  put("data");
  imgw::Le32(out, data);
  for (uint32_t i = 0; i < samples; ++i) {
    const int16_t s = int16_t(9000.0 * std::sin(2.0 * M_PI * 440.0 * i / 16000.0));
    out.push_back(uint8_t(s & 0xFF)), out.push_back(uint8_t((s >> 8) & 0xFF));
  }
  return out;
}

class RecorderOverVoxcap : public amtest::InProcessTest {
 protected:
  void SetUp() override {
    InProcessTest::SetUp();
    const char* env = std::getenv("TREK_SYSTEM_DIR");
    const std::filesystem::path built =
        std::filesystem::path(env ? env : ce::system_dir()) / "Voxcap.dll";
    if (!std::filesystem::exists(built)) GTEST_SKIP() << "the build has no Voxcap.dll";
    std::filesystem::copy_file(built, system_ / "Voxcap.dll",
                               std::filesystem::copy_options::overwrite_existing);
    // Held by the test as well: the library's fnStop can return while one
    // of its threads is still leaving (inside its event set), and the
    // screen's unload right after the stop would pull the code from under
    // it. Seen twice in whole-program runs; the screen's own order is the
    // one its callers expect.
    held_ = LoadLibraryW(u"Voxcap.dll");
    ASSERT_NE(held_, nullptr);
    WriteBytes(Host("mic.wav"), VxToneWav());
    ce::audio::set_wave_source(Host("mic.wav").string());
  }
  void TearDown() override {
    ce::audio::set_wave_source("");
    InProcessTest::TearDown();
    if (held_) FreeLibrary(held_);
  }
  HMODULE held_ = nullptr;
  static void Tap(int32_t x, int32_t y) { TapAt(x, y); }
  // The real clock: the library's engine runs its own threads on it.
  static void Wait(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    ce::wait_ui_idle(5000);
  }
  bool HostExists(const std::string& rel) { return std::filesystem::exists(Host(rel)); }
  std::string Catalogued() {
    return VxShell("sqlite3 '" + Host("HDD/USER/Sonapix.db").string() +
                   "' \"SELECT group_concat(Name) FROM ORVIK_MEDIA_BASE WHERE Name LIKE "
                   "'%rec_%'\"");
  }
};

TEST_F(RecorderOverVoxcap, ATakeOfTheMicrophoneIsSavedAsAnAacRecordingOfItsLength) {
  RecorderWnd screen;
  int32_t recording = -1, playing = -1, sought = 0;
  uint32_t elapsed = 0;
  bool told = false, kept = false;
  std::string afterFailure = "?";
  size_t sentAfterFailure = 99;
  script_ = std::thread([&] {
    if (!Top(1)) return;
    Tap(93, 202);
    Wait(1500);
    recording = screen.GetState();
    Tap(151, 202);  // stop
    elapsed = screen.Elapsed();
    Tap(151, 202);  // play
    Wait(300);
    playing = screen.GetState();
    // Fast-forward held past its first second.
    const int32_t before = screen.Position();
    TransButton* forward = screen.ButtonAt(RecorderWnd::kForward);
    PostMessageW(Top(1), kPvMsgButtonPressed, 0, reinterpret_cast<LPARAM>(forward));
    Wait(1200);
    sought = screen.Position() - before;
    PostMessageW(Top(1), kPvMsgButtonReleased, 0, reinterpret_cast<LPARAM>(forward));
    ce::wait_ui_idle(5000);
    Tap(150, 300);  // save
    if (!Top(2)) return CloseAll();
    ce::fail_file_writes_from(1);
    Tap(120, 158);
    told = Top(3) != nullptr;
    ce::fail_file_writes_from(0);
    PostMessageW(UiOpenDialogs().back(), WM_COMMAND, IDOK, 0);
    ce::wait_ui_idle(5000);
    kept = HostExists("SDMMC/My Music/Recordings/temp.aac");
    sentAfterFailure = nav_.Count();
    if (VxHaveTool("sqlite3")) afterFailure = Catalogued();
    Tap(120, 158);
  });
  const INT_PTR result = screen.DoModal(resources_, kUiDialogTemplate, nullptr);
  script_.join();
  ce::fail_file_writes_from(0);
  EXPECT_EQ(recording, RecorderWnd::kRecording);
  EXPECT_EQ(playing, RecorderWnd::kPlaying);
  EXPECT_GT(sought, 0) << "the held button moved the take on";
  EXPECT_TRUE(told) << "the failed save says so";
  EXPECT_TRUE(kept) << "the take stays for the next try";
  EXPECT_EQ(sentAfterFailure, 0u);
  if (VxHaveTool("sqlite3")) {
    EXPECT_EQ(afterFailure, "");
    EXPECT_EQ(Catalogued(), "\\sdmmc\\my music\\recordings\\rec_0001.aac");
  }
  EXPECT_EQ(result, kRecorderSaved);
  const auto requests = nav_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].code, 1325);
  EXPECT_EQ(requests[1].code, 205);
  ASSERT_TRUE(HostExists("SDMMC/My Music/Recordings/Rec_0001.aac"));
  ASSERT_GT(elapsed, 1000u);
  if (!VxHaveTool("ffprobe")) GTEST_SKIP() << "needs ffprobe";
  const std::string file = "'" + Host("SDMMC/My Music/Recordings/Rec_0001.aac").string() + "'";
  EXPECT_EQ(VxShell("ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of "
                    "csv=p=0 " +
                    file),
            "aac");
  const std::string packets = VxShell(
      "ffprobe -v error -count_packets -select_streams a:0 -show_entries "
      "stream=sample_rate,nb_read_packets -of csv=p=0 " +
      file);
  int rate = 0, frames = 0;
  ASSERT_EQ(std::sscanf(packets.c_str(), "%d,%d", &rate, &frames), 2) << packets;
  const double ms = double(frames) * 1024.0 * 1000.0 / double(rate);
  EXPECT_NEAR(ms, double(elapsed), 100.0) << "the take's last progress notice against its frames";
}

}  // namespace
