// Journeys over how the shell's screens look on the booted device
// (journey/README.md): the volume and brightness levels drawn as the
// screen opens, the screens' background picture, the controls' default
// ground under black texts, the toolbar strip over the shell's screens and
// the low-battery warning's text below its title.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "journey.h"
#include "journeyfixture.h"
#include "trekdemo/boot.h"

namespace {

using journey::kShell;
using journey::Text;

class ShellLooksJourney : public journey::Fixture {
 protected:
  bool FreshEachJourney() const override { return true; }
  std::string SnapFolder() const override { return "shelllooks"; }

  // Trekmoor's Settings menu, then one of its shell screens in front.
  bool OpenShellScreen(const std::string& item, const std::string& shown) {
    if (!MainMenu() || !TapText("View") || !Shows("Settings") || !TapText("Settings") ||
        !Shows(item) || !TapText(item))
      return false;
    if (!d->WaitFor([&] { return !d->TrekmoorInFront(); }, 5000)) return false;
    return Shows(shown, 3000, kShell);
  }
  bool BackFromShell() {
    return d->Press(journey::kEscape) && d->WaitFor([&] { return d->TrekmoorInFront(); }, 5000) &&
           d->BackToMap();
  }
  // The middle of a level bar's segment `i` (from 0): 18 wide, 5 apart.
  static int32_t SegmentX(int i) { return 4 + i * 23 + 9; }
};

// Settings -> Volume & Brightness as it opens: the brightness bar shows
// the factory's full level, all ten segments, and the volume bar its half,
// five lit and the sixth not (both bars showed empty until tapped, and the
// screen turned the backlight down as it opened).
TEST_F(ShellLooksJourney, VolumeAndBrightnessShowsItsLevelsAsItOpens) {
  ASSERT_TRUE(OpenShellScreen("Volume & Brightness", "Volume")) << d->Texts(kShell).Dump();
  Snap("volume_brightness");
  constexpr int32_t kBrightnessY = 82, kVolumeY = 157;
  const uint16_t lit = d->Pixel(SegmentX(0), kVolumeY);
  EXPECT_EQ(d->Pixel(SegmentX(4), kVolumeY), lit) << "the fifth of the volume's segments";
  EXPECT_NE(d->Pixel(SegmentX(5), kVolumeY), lit) << "the sixth is unlit";
  for (int i : {0, 5, 9}) EXPECT_EQ(d->Pixel(SegmentX(i), kBrightnessY), lit) << "segment " << i;
  // A tap sets the volume; OK stores it, and the screen opens on it again.
  ASSERT_TRUE(d->Tap(SegmentX(7), kVolumeY));
  ASSERT_TRUE(d->Tap(118, 224));  // OK
  ASSERT_TRUE(d->WaitFor([&] { return d->TrekmoorInFront(); }, 5000));
  ASSERT_TRUE(d->BackToMap());
  ASSERT_TRUE(OpenShellScreen("Volume & Brightness", "Volume")) << d->Texts(kShell).Dump();
  EXPECT_EQ(d->Pixel(SegmentX(7), kVolumeY), lit);
  EXPECT_NE(d->Pixel(SegmentX(8), kVolumeY), lit);
  EXPECT_EQ(d->Pixel(SegmentX(9), kBrightnessY), lit) << "the brightness kept";
  ASSERT_TRUE(BackFromShell());
}

// The toolbar strip (battery, title, signal) stands over the shell's
// screens as over the map.
TEST_F(ShellLooksJourney, ShellScreensHaveTheStrip) {
  ASSERT_TRUE(d->BackToMap());
  // The strip's battery at the left, as the map shows it.
  const std::vector<uint16_t> battery = d->Area(0, 0, 30, 23);
  ASSERT_FALSE(battery.empty());
  struct Screen {
    const char* item;
    const char* shown;
  } screens[] = {{"Volume & Brightness", "Volume"}, {"Memory", "View Usage"}};
  for (const Screen& s : screens) {
    SCOPED_TRACE(s.item);
    ASSERT_TRUE(OpenShellScreen(s.item, s.shown)) << d->Texts(kShell).Dump();
    EXPECT_EQ(d->Area(0, 0, 30, 23), battery) << "the strip over the shell's screen";
    ASSERT_TRUE(BackFromShell());
  }
}

// The shell's controls stand on their default ground (kit bitmap 36),
// which the pack holds: the Memory and Copyright Info screens look up no
// missing picture, and the copyright's black lines stand out from it.
TEST_F(ShellLooksJourney, TheControlsGroundIsThereAndKeepsBlackTextsReadable) {
  const auto noneMissing = [&] {
    d->Texts(kShell);
    const std::string raw = d->RawJournal(kShell);
    return raw.find("image 36 missing") == std::string::npos;
  };
  ASSERT_TRUE(OpenShellScreen("Memory", "View Usage")) << d->Texts(kShell).Dump();
  EXPECT_TRUE(noneMissing()) << d->RawJournal(kShell);
  ASSERT_TRUE(BackFromShell());
  ASSERT_TRUE(OpenShellScreen("About", "Copyright Info")) << d->Texts(kShell).Dump();
  ASSERT_TRUE(TapText("Copyright Info", kShell));
  ASSERT_TRUE(Shows("reserved.", 3000, kShell)) << d->Texts(kShell).Dump();
  d->WaitIdle();
  Snap("copyright");
  const journey::Journal j = d->Texts(kShell);
  EXPECT_NE(d->RawJournal(kShell).find("image 36 found"), std::string::npos)
      << d->RawJournal(kShell);
  EXPECT_EQ(d->RawJournal(kShell).find("image 36 missing"), std::string::npos);
  // Each line of the notice: dark letters on a light ground.
  int32_t lines = 0;
  for (const Text& t : j.texts) {
    if (!t.control.starts_with("CFramedTextBox")) continue;
    ++lines;
    int32_t dark = 255, light = 0;
    for (uint16_t p : d->Area(t.left, t.top, t.right + 1, t.bottom + 1)) {
      const int32_t grey =
          (299 * ((p >> 11) << 3) + 587 * (((p >> 5) & 63) << 2) + 114 * ((p & 31) << 3)) / 1000;
      dark = std::min(dark, grey), light = std::max(light, grey);
    }
    EXPECT_LT(dark, 96) << t.text;
    EXPECT_GT(light, 200) << t.text;
  }
  EXPECT_GE(lines, 5) << j.Dump();
  // Back through the about menu.
  for (int i = 0; i < 3 && !d->TrekmoorInFront(); ++i) {
    ASSERT_TRUE(d->Press(journey::kEscape));
    d->WaitFor([&] { return d->TrekmoorInFront(); }, 2000);
  }
  EXPECT_TRUE(d->TrekmoorInFront()) << d->Texts(kShell).Dump();
}

// The battery runs low: the warning's text starts below its title, its
// first line whole.
TEST_F(ShellLooksJourney, TheLowBatteryWarningsFirstLineShowsWhole) {
  ASSERT_TRUE(d->Battery(5));
  ASSERT_TRUE(d->WaitFor([&] { return !d->TrekmoorInFront(); }, 8000));
  ASSERT_TRUE(Shows("Warning", 3000, kShell)) << d->Texts(kShell).Dump();
  Snap("low_battery");
  const journey::Journal j = d->Texts(kShell);
  const Text* title = j.Find("Warning");
  const Text* first = j.Find("Battery Level", true);
  ASSERT_NE(title, nullptr) << j.Dump();
  ASSERT_NE(first, nullptr) << j.Dump();
  for (size_t i = 0; i < j.texts.size(); ++i) {
    // Below the title's band (the band is drawn over what it covers).
    if (&j.texts[i] == title) {
      EXPECT_GT(first->top, j.drawn[i].bottom) << j.Dump();
    }
    if (&j.texts[i] == first) {
      const Text& whole = j.drawn[i].whole;
      EXPECT_EQ(first->top, whole.top) << "the line's top is cut\n" << j.Dump();
      EXPECT_EQ(first->bottom, whole.bottom) << j.Dump();
    }
  }
  ASSERT_TRUE(d->Battery(80));
  ASSERT_TRUE(d->Tap(120, 267));  // OK
  EXPECT_TRUE(d->WaitFor([&] { return d->TrekmoorInFront(); }, 5000));
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// The media application's photo information over the demo card.
class MediaLooksJourney : public journey::Fixture {
 protected:
  bool FreshEachJourney() const override { return true; }
  journey::BootOptions Options() const override {
    journey::BootOptions o;
    const char* bin = std::getenv("TREK_SYSTEM_DIR");
    const std::string b = bin ? fs::absolute(bin).string() : "";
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
  std::string SnapFolder() const override { return "shelllooks"; }
};

// A photo's information: its captions "Position" and "Details" whole over
// the photo, under the name's and the coordinates' boxes (the box of the
// pack's taller coordinates picture covered the top of "Details"), and both
// coordinate rows shown.
TEST_F(MediaLooksJourney, ThePhotoInformationsCaptionsStandClearOfTheBoxes) {
  ASSERT_TRUE(d->OpenMedia()) << Media().Dump();
  ASSERT_TRUE(d->TapText("Photos & Videos", "SimpleBmpButton", journey::kMedia));
  ASSERT_TRUE(d->WaitFor([&] { return Media().Has("Ridge"); }, 30000)) << Media().Dump();
  d->Wait(2000);  // the list settles
  const journey::Journal list = Media();
  const Text* row = list.Find("Ridge");
  ASSERT_NE(row, nullptr);
  const uint32_t listWindow = d->Foreground();
  const int32_t x = (row->left + row->right) / 2, y = (row->top + row->bottom) / 2;
  ASSERT_TRUE(d->Tap(x, y));
  d->Wait(500);
  if (d->Foreground() == listWindow) d->Tap(x, y);
  ASSERT_TRUE(d->WaitFor([&] { return d->Foreground() != listWindow; }, 5000));
  for (int i = 0; i < 4 && !Media().Has("Ridge"); ++i) {
    d->Press(journey::kRight);
    d->Wait(700);
  }
  ASSERT_TRUE(d->Press(journey::kMenu));
  d->WaitIdle();
  ASSERT_TRUE(d->Press(journey::kEnter));
  ASSERT_TRUE(Shows("Photo information", 5000, journey::kMedia)) << Media().Dump();
  d->WaitIdle();
  Snap("photo_information");
  const journey::Journal info = Media();
  // Both rows of the position, each with its hemisphere and its value.
  EXPECT_TRUE(info.Has("N") && info.Has("E")) << info.Dump();
  int32_t values = 0;
  for (const Text& t : info.texts) values += t.text.find("\u00B0") != std::string::npos;
  EXPECT_EQ(values, 2) << info.Dump();
  const Text* north = info.Find("N");
  ASSERT_NE(north, nullptr) << info.Dump();
  // The coordinates' box colour, left of its first row's letter.
  const uint16_t box = d->Pixel(north->left - 2, (north->top + north->bottom) / 2);
  for (const char* caption : {"Position", "Details"}) {
    SCOPED_TRACE(caption);
    size_t at = info.texts.size();
    for (size_t i = 0; i < info.texts.size(); ++i)
      if (info.texts[i].text == caption) at = i;
    ASSERT_LT(at, info.texts.size()) << info.Dump();
    const Text& whole = info.drawn[at].whole;
    // No row of the caption's line covered by a box from side to side.
    const std::vector<uint16_t> line =
        d->Area(whole.left, whole.top, whole.right + 1, whole.bottom + 1);
    const int32_t width = whole.right + 1 - whole.left;
    int32_t covered = 0;
    for (size_t r = 0; r + size_t(width) <= line.size(); r += size_t(width)) {
      bool all = true;
      for (int32_t c = 0; c < width && all; ++c) all = line[r + size_t(c)] == box;
      covered += all;
    }
    EXPECT_EQ(covered, 0) << "rows of the line under the box";
  }
  BackToTrekmoor();
}

}  // namespace

namespace {

class WaypointLooksJourney : public journey::Fixture {
 protected:
  bool FreshEachJourney() const override { return true; }
  std::string SnapFolder() const override { return "shelllooks"; }
};

// Create -> Waypoint -> Current Location: the new waypoint's page offers
// Save alone (a stray "GO" stood beside it).
TEST_F(WaypointLooksJourney, ANewWaypointsPageOffersSaveAndNoGo) {
  ASSERT_TRUE(d->BackToMap());
  ASSERT_TRUE(MainMenu() && TapText("Create") && Shows("Waypoint") && TapText("Waypoint") &&
              Shows("Current Location") && TapText("Current Location") &&
              Shows("WP0", 3000, journey::kTrekmoor, true))
      << d->Texts().Dump();
  Snap("new_waypoint");
  const journey::Journal page = d->Texts();
  EXPECT_TRUE(page.Has("Save")) << page.Dump();
  EXPECT_FALSE(page.Has("GO")) << page.Dump();
  ASSERT_TRUE(TapText("Save"));
  ASSERT_TRUE(d->BackToMap());
}

}  // namespace
