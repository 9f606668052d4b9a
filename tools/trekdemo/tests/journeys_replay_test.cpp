// Journeys over the demo card as scripts/run.sh boots it: a clip the
// camera records played back twenty times in one boot, with songs and a
// voice recording between (each of them loads and frees view and player
// libraries of its own), the media application alive and the device in
// front at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "journey.h"
#include "journeyfixture.h"
#include "trekdemo/boot.h"

namespace {

namespace fs = std::filesystem;
using journey::kMedia;
using journey::Text;

class ClipReplayJourney : public journey::Fixture {
 protected:
  journey::BootOptions Options() const override {
    journey::BootOptions o;
    const char* bin = std::getenv("TREK_SYSTEM_DIR");
    const std::string b = bin ? fs::absolute(bin).string() : "";
    o.env = {{"TREK_WAVE_OUT",
              (fs::path(b).parent_path() / "journeys" / "ClipReplay" / "sound").string()}};
    o.prepare = [b](const std::string& root, std::string* error) {
      return trekdemo::InstallDemoCard(root, b, error);
    };
    return o;
  }
  void SetUp() override {
    const char* bin = std::getenv("TREK_SYSTEM_DIR");
    if (!bin || !fs::exists(fs::path(bin) / "Sonapix")) GTEST_SKIP() << "the build has no Sonapix";
    journey::Fixture::SetUp();
  }
  std::string SnapFolder() const override { return "clipreplay"; }
  // Escape until the media application's main menu shows again (its
  // Voice Recorder button: the photo list's title is "Photos & Videos" too).
  bool BackToMainMenu() {
    for (int i = 0; i < 6 && !Media().Has("Voice Recorder"); ++i) {
      d->Press(journey::kEscape);
      d->Wait(800);
      d->WaitIdle();
    }
    return Media().Has("Voice Recorder");
  }
  std::vector<std::string> Rows() {
    std::vector<std::string> out;
    for (const Text& t : Media().texts)
      if (t.control.rfind("ThumbnailView", 0) == 0) out.push_back(t.text);
    return out;
  }
  // Photos & Videos, the clip's row opened and played: its picture on the
  // screen. Back on the main menu after it.
  bool PlayClip(const std::string& row) {
    if (!d->TapText("Photos & Videos", "SimpleBmpButton", kMedia)) return false;
    if (!d->WaitFor(
            [&] {
              const std::vector<std::string> rows = Rows();
              return std::count(rows.begin(), rows.end(), row) == 1;
            },
            30000))
      return false;
    const journey::Journal list = Media();
    const Text* t = list.Find(row);
    if (!t) return false;
    const int32_t x = (t->left + t->right) / 2, y = (t->top + t->bottom) / 2;
    const uint32_t listWindow = d->Foreground();
    d->Tap(x, y);
    d->Wait(500);
    if (d->Foreground() == listWindow) d->Tap(x, y);
    if (!d->WaitFor([&] { return d->Foreground() != listWindow; }, 5000)) return false;
    for (uint32_t key : {journey::kRight, journey::kLeft})
      for (int i = 0; i < 4 && !Media().Has(row); ++i) {
        d->Press(key);
        d->Wait(700);
      }
    d->WaitIdle();
    if (!d->Press(journey::kEnter)) return false;
    d->Wait(4500);  // to the clip's end and past it
    d->WaitIdle();
    return BackToMainMenu();
  }
  // Music, All songs, the first song for two seconds; back on the main menu.
  bool PlayASong() {
    if (!d->Tap(120, 282) || !Shows("Choose from the card", 5000, kMedia)) return false;
    if (!TapIn("SimpleBmpButton", "Music", kMedia) || !Shows("All songs", 5000, kMedia))
      return false;
    if (!TapIn("SimpleBmpButton", "All songs", kMedia) || !Shows("Harbour Lights", 5000, kMedia))
      return false;
    if (!TapIn("SimpleCheckList", "Harbour Lights", kMedia)) return false;
    d->Wait(2000);
    d->Tap(120, 290);  // paused
    d->Wait(300);
    return BackToMainMenu();
  }
  // The voice recorder: a take of two seconds saved; back on the main menu.
  bool RecordATake() {
    if (!d->Tap(120, 166)) return false;
    if (!d->WaitFor([&] { return d->WindowClass(d->Foreground()) == "#32770"; }, 5000))
      return false;
    d->WaitIdle();
    d->Press(journey::kEnter);  // record
    d->Wait(2000);
    d->Press(journey::kEnter);  // stop
    d->Wait(1000);
    d->Tap(170, 296);  // Save
    if (!Shows("Rec_0001", 5000, kMedia) || !TapIn("SimpleBmpButton", "Save", kMedia)) return false;
    d->Wait(1000);
    d->WaitIdle();
    return BackToMainMenu();
  }
};

// Found with the media application dying on a camera clip after songs, a
// recording and other screens in the same boot: the video view's canvas
// ran the window procedure of a view library freed before.
TEST_F(ClipReplayJourney, ACameraClipPlaysTwentyTimesBetweenSongsAndARecording) {
  ASSERT_TRUE(d->OpenMedia()) << d->Texts().Dump();
  d->WaitIdle();
  ASSERT_TRUE(d->TapText("Video", "SimpleBmpButton", kMedia));
  ASSERT_TRUE(d->WaitFor([&] { return d->WindowClass(d->Foreground()) == "LUMIVEX_CAMERA"; }, 8000))
      << d->WindowClass(d->Foreground());
  d->WaitIdle();
  ASSERT_TRUE(d->Press(journey::kEnter));  // record
  d->Wait(3000);
  ASSERT_TRUE(d->Press(journey::kEnter));  // stop
  d->Wait(1000);
  d->WaitIdle();
  ASSERT_TRUE(d->Press(journey::kDown));  // Keep
  ASSERT_TRUE(d->Press(journey::kEnter));
  d->Wait(1500);
  d->WaitIdle();
  ASSERT_TRUE(fs::exists(d->HostPath("\\SDMMC\\My Video\\Video_00001.mp4"))) << d->Log();
  ASSERT_TRUE(BackToMainMenu()) << Media().Dump();
  for (int play = 1; play <= 20; ++play) {
    SCOPED_TRACE("play " + std::to_string(play));
    ASSERT_TRUE(PlayClip("Video_00001")) << Media().Dump() << d->Log();
    if (play % 5 == 0) {
      ASSERT_TRUE(PlayASong()) << Media().Dump();
    }
    if (play == 10) {
      ASSERT_TRUE(RecordATake()) << Media().Dump();
    }
  }
  Snap("after_twenty");
  // The media application still runs and answers; Trekmoor takes the keys.
  ASSERT_TRUE(d->MediaInFront()) << d->Log();
  BackToTrekmoor();
  EXPECT_EQ(d->Log().find("SIGSEGV"), std::string::npos) << d->Log();
  EXPECT_EQ(d->Log().find("AddressSanitizer"), std::string::npos) << d->Log();
}

}  // namespace
