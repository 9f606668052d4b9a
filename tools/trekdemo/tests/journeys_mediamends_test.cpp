// Journeys over the media application's screens on the booted device
// (journey/README.md), with the demo card as scripts/run.sh boots the
// device: Escape on a video's page after a card change and a photo shown
// on Trekmoor's map at the place it was taken. Snapshots go to
// <build>/snapshots/mediamends/.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "journey.h"
#include "journeyfixture.h"
#include "trekdemo/boot.h"

namespace {

namespace fs = std::filesystem;
using journey::Journal;
using journey::kMedia;
using journey::Text;

// Pixels of an area holding ink of `is`.
int32_t Count(const std::vector<uint16_t>& area, bool (*is)(uint16_t)) {
  int32_t n = 0;
  for (uint16_t p : area) n += is(p) ? 1 : 0;
  return n;
}

class MediaMendsJourney : public journey::Fixture {
 protected:
  // The media application keeps its screens open behind Trekmoor: each
  // journey on a device of its own.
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
  std::string SnapFolder() const override { return "mediamends"; }
  // The photo list's rows top to bottom.
  std::vector<std::string> Rows() {
    std::vector<std::string> out;
    for (const Text& t : Media().texts)
      if (t.control.rfind("ThumbnailView", 0) == 0) out.push_back(t.text);
    return out;
  }
  // Main menu, Photos & Videos, once the first scan has listed the card's
  // four photos and videos (the same rows over two looks).
  bool OpenPhotoList() {
    if (!d->OpenMedia() || !d->TapText("Photos & Videos", "SimpleBmpButton", "Sonapix.exe"))
      return false;
    std::vector<std::string> last;
    return d->WaitFor(
        [&] {
          const std::vector<std::string> now = Rows();
          const bool settled = now.size() == 4 && now == last;
          last = now;
          return settled;
        },
        30000);
  }
  // Opens the list's row `row` (a first tap makes it current, the next
  // opens it) and pages the photo view to it should the list have moved
  // under the pen.
  bool OpenRow(const std::string& row) {
    const Journal list = Media();
    const Text* t = list.Find(row);
    if (!t) return false;
    const int32_t x = (t->left + t->right) / 2, y = (t->top + t->bottom) / 2;
    const uint32_t listWindow = d->Foreground();
    d->Tap(x, y);
    d->Wait(500);
    if (d->Foreground() == listWindow) d->Tap(x, y);
    if (!d->WaitFor([&] { return d->Foreground() != listWindow && Media().Has("/", true); }, 5000))
      return false;
    for (uint32_t key : {journey::kRight, journey::kLeft})
      for (int i = 0; i < 4 && !Media().Has(row); ++i) {
        d->Press(key);
        d->Wait(700);
      }
    return Media().Has(row);
  }
};

// The card's video open on its page in the photo view, the card pulled and
// put back: the page keeps the keys, and Escape leaves it at once, without
// the play button being tapped first.
TEST_F(MediaMendsJourney, EscapeAfterACardChange) {
  ASSERT_TRUE(OpenPhotoList()) << Media().Dump();
  const uint32_t list = d->Foreground();
  ASSERT_TRUE(OpenRow("Harbour Walk")) << Media().Dump();
  d->WaitIdle();
  const uint32_t page = d->Foreground();
  ASSERT_NE(page, list);
  ASSERT_TRUE(d->Card(false));
  d->Wait(2000);
  ASSERT_TRUE(d->Card(true));
  d->Wait(3000);
  d->WaitIdle();
  ASSERT_EQ(d->Foreground(), page) << "the page went with the card";
  // The list under the page did not take the focus.
  const Journal shown = Media();
  EXPECT_EQ(shown.focus.rfind("Photo Viewer", 0), 0u) << shown.Dump();
  ASSERT_TRUE(d->Press(journey::kEscape));
  EXPECT_TRUE(d->WaitFor([&] { return d->Foreground() != page; }, 3000)) << "Escape did nothing\n"
                                                                         << Media().Dump();
}

// A photo of the card that carries its own position and is attached to no
// place: its information shows the position with the map button on, and
// the button hands it to Trekmoor's map at the place the photo was taken,
// not at the fix 3 km away.
TEST_F(MediaMendsJourney, ShowOnMapAtThePhotosPlace) {
  ASSERT_TRUE(OpenPhotoList()) << Media().Dump();
  BackToTrekmoor();
  // A waypoint where "Ridge" was taken (its GPS fields give 46.9985 N
  // 7.9950 E), the photo attached to nothing; then the device carried on.
  ASSERT_TRUE(d->BackToMap());
  d->StandAt(46.9985, 7.9950);
  d->Wait(2000);
  d->Hold(journey::kMenu, 2500);
  for (const char* step : {"Create", "Waypoint", "Current Location"}) {
    ASSERT_TRUE(d->WaitFor([&] { return d->Texts().Has(step); }, 3000)) << d->Texts().Dump();
    ASSERT_TRUE(d->TapText(step));
  }
  ASSERT_TRUE(d->WaitFor([&] { return d->Texts().Has("WP0", true); }, 3000));
  const std::string waypoint = d->Texts().Find("WP0", true)->text;
  ASSERT_TRUE(d->TapText("Save")) << d->Texts().Dump();
  ASSERT_TRUE(d->WaitFor([&] { return d->OnMap(); }, 3000)) << d->Texts().Dump();
  d->StandAt(47.0100, 8.0300);
  ASSERT_TRUE(d->WaitFor([&] { return d->Texts().Has("47.01000\u00B0 N"); }, 5000))
      << d->Texts().Dump();
  ASSERT_TRUE(OpenPhotoList()) << Media().Dump();
  ASSERT_TRUE(OpenRow("Ridge")) << Media().Dump();
  d->Wait(1000);
  d->WaitIdle();
  ASSERT_TRUE(d->Press(journey::kMenu));
  d->WaitIdle();
  ASSERT_TRUE(d->Press(journey::kEnter));
  ASSERT_TRUE(Shows("Photo information", 5000, kMedia)) << Media().Dump();
  d->Wait(500);
  d->WaitIdle();
  Snap("photo_info_unattached");
  EXPECT_TRUE(Media().Has("046\u00B059'54\"")) << Media().Dump();
  const uint32_t info = d->Foreground();
  // The map button: its face, not the grey of a button that is off.
  const std::vector<uint16_t> button = d->Area(6, 70, 38, 101);
  EXPECT_GT(Count(button, [](uint16_t p) { return (p & 31) > 2 * (p >> 11) + 4; }), 200)
      << "the map button is off";
  ASSERT_TRUE(d->Tap(22, 85));
  ASSERT_TRUE(d->WaitFor([&] { return d->TrekmoorInFront(); }, 5000)) << Media().Dump();
  ASSERT_TRUE(d->WaitFor([&] { return d->Texts().Has("Press ESC to exit"); }, 3000))
      << d->Texts().Dump();
  // The map's middle is the photo's place: the pen there labels the
  // waypoint made at it. (The media application waits for the map's end in
  // its request, so every step takes its full settling time: few steps.)
  d->Wait(600);
  ASSERT_TRUE(d->Tap(120, 171));
  const auto labelled = [&] {
    const Journal j = d->Texts();
    const Text* t = j.Find(waypoint);
    return t && t->control.starts_with("CMapWidget") &&
           std::abs((t->left + t->right) / 2 - 120) <= 2 && t->bottom < 171 && t->bottom > 130;
  };
  EXPECT_TRUE(d->WaitFor(labelled, 2000)) << waypoint << "\n" << d->Texts().Dump();
  Snap("show_on_map_photo");
  ASSERT_TRUE(d->Press(journey::kEscape));
  ASSERT_TRUE(d->WaitFor([&] { return d->Foreground() == info; }, 5000));
  EXPECT_TRUE(Media().Has("Photo information")) << Media().Dump();
}

}  // namespace
