// Journeys over the booted device (journey/README.md) with the media
// application Sonapix, which the shell starts beside Trekmoor: Trekmoor's
// View menu hands the screen to its main menu, and back hands it to
// Trekmoor again; the card going and coming turns its card buttons off
// and on. Snapshots
// go to <build>/snapshots/sonapix/.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ce/framebuffer.h"
#include "journey.h"
#include "journeyfixture.h"

namespace {

namespace fs = std::filesystem;
using journey::Journal;
using journey::Text;

uint16_t To565(uint32_t rgb) {
  return uint16_t(((rgb >> 19) & 31) << 11 | ((rgb >> 10) & 63) << 5 | ((rgb >> 3) & 31));
}

class SonapixJourney : public journey::Fixture {
 protected:
  void SetUp() override {
    journey::Fixture::SetUp();
    if (HasFatalFailure()) return;
    const char* bin = std::getenv("TREK_SYSTEM_DIR");
    if (!bin || !fs::exists(fs::path(bin) / "Sonapix")) GTEST_SKIP() << "the build has no Sonapix";
    std::vector<std::string> found;
    ASSERT_TRUE(d->WaitFor(
        [&] {
          found = d->Ask({"win_find", "Sonapix", "Sonapix"});
          return found.size() >= 2 && found[0] == "ok";
        },
        5000))
        << "the shell started no media application:\n"
        << d->Log();
    media_ = static_cast<uint32_t>(std::stoul(found[1]));
  }
  bool TapText(const std::string& text) {
    const Journal j = d->Texts();
    const Text* t = j.Find(text);
    if (!t) {
      ADD_FAILURE() << "no \"" << text << "\" on the screen:\n" << j.Dump();
      return false;
    }
    return d->Tap((t->left + t->right) / 2, (t->top + t->bottom) / 2);
  }
  bool Shows(const std::string& text, uint32_t ms = 3000) {
    return d->WaitFor([&] { return d->Texts().Has(text); }, ms);
  }
  bool MediaInFront(uint32_t ms = 3000) {
    return d->WaitFor([&] { return d->Foreground() == media_; }, ms);
  }
  // The snapshot through the broker, under the build's snapshots; its path.
  std::string Snap(const std::string& name) {
    const fs::path dir = fs::path(d->Out()).parent_path().parent_path() / "snapshots" / "sonapix";
    fs::create_directories(dir);
    const std::string path = (dir / (name + ".png")).string();
    EXPECT_TRUE(d->AskOk({"snap", path}));
    return path;
  }
  // White pixels (an enabled button's text) in a screen rectangle of a
  // snapshot; -1 when it cannot be read.
  int32_t WhiteIn(const std::string& png, int32_t left, int32_t top, int32_t right,
                  int32_t bottom) {
    std::vector<uint16_t> px;
    int32_t w = 0, h = 0;
    if (!ce::read_png_565(png, &px, &w, &h)) return -1;
    int32_t n = 0;
    for (int32_t y = top; y < bottom && y < h; ++y)
      for (int32_t x = left; x < right && x < w; ++x) n += px[size_t(y) * w + x] == 0xFFFF;
    return n;
  }
  // The Camera button's face on the screen.
  int32_t CameraWhite(const std::string& png) { return WhiteIn(png, 28, 24 + 42, 120, 24 + 121); }
  bool OpenFromViewMenu() {
    d->Hold(journey::kMenu, 2500);
    if (!d->WaitFor([&] { return d->Texts().Has("View"); }, 3000)) return false;
    return TapText("View") && Shows("Media") && TapText("Media") && MediaInFront();
  }
  uint32_t media_ = 0;
};

TEST_F(SonapixJourney, TheViewMenusMediaShowsTheMainMenuAndBackReturnsToTrekmoor) {
  ASSERT_TRUE(OpenFromViewMenu()) << d->Texts().Dump();
  d->WaitIdle();
  Snap("main_menu");
  // The menu's background and the Camera button's face, as res.dat has them.
  EXPECT_EQ(d->Pixel(4, 24 + 4), To565(0xEEF2F6));
  EXPECT_EQ(d->Pixel(28 + 46, 24 + 42 + 10), To565(0x3A7FB4));
  EXPECT_EQ(d->WindowClass(d->Foreground()), "Sonapix");
  // Back hands the screen to Trekmoor.
  ASSERT_TRUE(d->Press(journey::kEscape));
  EXPECT_TRUE(d->WaitFor([&] { return d->TrekmoorInFront(); }, 3000));
  // Its View menu as it was left.
  EXPECT_TRUE(Shows("Media")) << d->Texts().Dump();
}

TEST_F(SonapixJourney, TheCardGoingAndComingTurnsTheCameraButtonsOffAndOn) {
  ASSERT_TRUE(OpenFromViewMenu()) << d->Texts().Dump();
  d->WaitIdle();
  EXPECT_GT(CameraWhite(Snap("card_before")), 0);
  // Without the card the camera buttons are off (their texts grey).
  ASSERT_TRUE(d->Card(false));
  d->Wait(1500);
  EXPECT_EQ(d->Foreground(), media_);
  EXPECT_EQ(CameraWhite(Snap("card_out")), 0);
  ASSERT_TRUE(d->Card(true));
  d->Wait(2500);
  EXPECT_EQ(d->Foreground(), media_);
  EXPECT_GT(CameraWhite(Snap("card_in")), 0);
  ASSERT_TRUE(d->Press(journey::kEscape));
  EXPECT_TRUE(d->WaitFor([&] { return d->TrekmoorInFront(); }, 3000));
}

}  // namespace
