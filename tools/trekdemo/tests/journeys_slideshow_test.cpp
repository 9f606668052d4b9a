// Journeys over the add-media pick view's slideshow on the booted device
// (journey/README.md), with the demo card as the device has it: a photo of
// the pick list tapped shows alone between its arrows, and left so for
// five seconds the card's photos play one after another full screen; Back
// ends the show on the photo it stopped at. Snapshots go to
// <build>/snapshots/slideshow/.
#include <gtest/gtest.h>

#include <cstdio>
// After <cstdio>: libjpeg's header wants FILE and size_t.
#include <jpeglib.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "journey.h"
#include "journeyfixture.h"
#include "trekdemo/boot.h"

namespace {

namespace fs = std::filesystem;
using journey::kMedia;

using Rgb = std::array<double, 3>;

// The mean colour of a JPEG file, 0 to 255 a channel; {-1, ...} when it
// does not decode.
Rgb JpegMean(const fs::path& file) {
  Rgb mean{-1, -1, -1};
  FILE* f = std::fopen(file.string().c_str(), "rb");
  if (!f) return mean;
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, f);
  if (jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK) {
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    std::vector<uint8_t> row(size_t(info.output_width) * 3);
    double sum[3] = {};
    while (info.output_scanline < info.output_height) {
      JSAMPROW rows[1] = {row.data()};
      jpeg_read_scanlines(&info, rows, 1);
      for (size_t i = 0; i < row.size(); ++i) sum[i % 3] += row[i];
    }
    const double n = double(info.output_width) * double(info.output_height);
    for (int c = 0; c < 3; ++c) mean[c] = sum[c] / n;
    jpeg_finish_decompress(&info);
  }
  jpeg_destroy_decompress(&info);
  std::fclose(f);
  return mean;
}

// The mean colour of RGB565 pixels, 0 to 255 a channel.
Rgb Mean(const std::vector<uint16_t>& area) {
  double sum[3] = {};
  for (uint16_t p : area) {
    sum[0] += (p >> 11) * 255.0 / 31;
    sum[1] += ((p >> 5) & 63) * 255.0 / 63;
    sum[2] += (p & 31) * 255.0 / 31;
  }
  const double n = area.empty() ? 1 : double(area.size());
  return {sum[0] / n, sum[1] / n, sum[2] / n};
}

double Distance(const Rgb& a, const Rgb& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                   (a[2] - b[2]) * (a[2] - b[2]));
}

struct Box {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

class SlideshowJourney : public journey::Fixture {
 protected:
  // Each journey on a device of its own: one leaves a waypoint made, and
  // the media application keeps its screens behind Trekmoor.
  bool FreshEachJourney() const override { return true; }
  journey::BootOptions Options() const override {
    journey::BootOptions o;
    const std::string b = Bin();
    o.prepare = [b](const std::string& root, std::string* error) {
      return trekdemo::InstallDemoCard(root, b, error);
    };
    return o;
  }
  void SetUp() override {
    if (!fs::exists(fs::path(Bin()) / "Sonapix")) GTEST_SKIP() << "the build has no Sonapix";
    journey::Fixture::SetUp();
  }
  std::string SnapFolder() const override { return "slideshow"; }
  static std::string Bin() {
    const char* bin = std::getenv("TREK_SYSTEM_DIR");
    return bin ? fs::absolute(bin).string() : "";
  }

  // The window in front: its title and its box on the screen.
  std::string FrontTitle(Box* box = nullptr) {
    const std::vector<std::string> a = d->Ask({"win_info", std::to_string(d->Foreground())});
    if (a.size() < 5 || a[0] != "ok") return "?";
    std::string rest;
    for (size_t i = 5; i < a.size(); ++i) rest += a[i] + " ";
    Box b;
    std::istringstream(rest) >> b.left >> b.top >> b.right >> b.bottom;
    if (box) *box = b;
    return a[4];
  }

  // The card's photos in the pick list's order (newest first, after the
  // video) with their mean colours.
  struct Photo {
    const char* name;
    Rgb mean;
  };
  std::vector<Photo> CardPhotos() {
    std::vector<Photo> photos;
    for (const char* name : {"Ridge", "Old Mill", "Harbour"})
      photos.push_back({name, JpegMean(fs::path(Bin()) / "democard" / "My Pictures" /
                                       (std::string(name) + ".jpg"))});
    return photos;
  }
  // Which photo the middle of the screen shows: the index of the nearest
  // mean colour when it is clearly the nearest, else -1.
  int32_t Showing(const std::vector<Photo>& photos) {
    const Rgb now = Mean(d->Area(40, 100, 200, 220, 2));
    int32_t best = -1;
    double first = 1e9, second = 1e9;
    for (size_t i = 0; i < photos.size(); ++i) {
      const double e = Distance(now, photos[i].mean);
      if (e < first) {
        second = first, first = e, best = int32_t(i);
      } else if (e < second) {
        second = e;
      }
    }
    return first < second * 0.6 ? best : -1;
  }

  // The library's first scan done (the media application's own photo
  // list holds the card's four files), then a new waypoint's media tab,
  // Add Media, Photos and videos: the pick list in front.
  bool OpenPickList() {
    if (!d->OpenMedia() || !d->TapText("Photos & Videos", "SimpleBmpButton", kMedia)) return false;
    std::vector<std::string> last;
    const bool scanned = d->WaitFor(
        [&] {
          std::vector<std::string> now;
          for (const journey::Text& t : Media().texts)
            if (t.control.rfind("ThumbnailView", 0) == 0) now.push_back(t.text);
          const bool settled = now.size() == 4 && now == last;
          last = now;
          return settled;
        },
        30000);
    if (!scanned) return false;
    BackToTrekmoor();
    if (!d->BackToMap()) return false;
    d->Hold(journey::kMenu, 2500);
    for (const char* step : {"Create", "Waypoint", "Current Location"})
      if (!d->WaitFor([&] { return d->Texts().Has(step); }, 3000) || !d->TapText(step))
        return false;
    if (!d->WaitFor([&] { return d->Texts().Has("WP0", true); }, 3000)) return false;
    // The media tab, Add Media: the media application's add-media menu.
    if (!d->Tap(117, 30) || !d->WaitFor([&] { return d->Texts().Has("Add Media"); }, 3000) ||
        !d->TapText("Add Media") || !d->WaitFor([&] { return d->MediaInFront(); }, 5000) ||
        !d->WaitFor([&] { return Media().Has("Photos and videos"); }, 3000) ||
        !d->TapText("Photos and videos", "SimpleBmpButton", kMedia))
      return false;
    return d->WaitFor([&] { return FrontTitle() == "LumivexPhotoListWndAddMedia"; }, 5000) &&
           d->Wait(1500);
  }
  // Taps the grid's second thumbnail (the newest photo, "Ridge"): the
  // pick view in front.
  bool TapRidge() {
    Box list;
    if (FrontTitle(&list) != "LumivexPhotoListWndAddMedia") return false;
    // The grid from y 93 of the list, three 80 x 76 cells a row, each
    // thumbnail 3 pixels below its cell's top.
    if (!d->Tap(list.left + 120, list.top + 93 + 3 + 35)) return false;
    return d->WaitFor([&] { return FrontTitle() == "LumivexPhotoViewWndAddMedia"; }, 3000);
  }
};

// White pixels of the arrow glyph in the box, split at the middle of the
// columns that hold any: an arrow pointing right has its base, the larger
// half, at the left.
struct Halves {
  int32_t left = 0, right = 0;
};
Halves WhiteHalves(journey::Device& d, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  const std::vector<uint16_t> area = d.Area(left, top, right, bottom);
  const int32_t w = right - left;
  auto white = [](uint16_t p) {
    return (p >> 11) >= 28 && ((p >> 5) & 63) >= 56 && (p & 31) >= 28;
  };
  int32_t lo = w, hi = -1;
  for (size_t i = 0; i < area.size(); ++i)
    if (white(area[i])) lo = std::min(lo, int32_t(i % w)), hi = std::max(hi, int32_t(i % w));
  Halves h;
  for (size_t i = 0; i < area.size(); ++i) {
    if (!white(area[i])) continue;
    const int32_t x = int32_t(i % w);
    (2 * x < lo + hi ? h.left : h.right) += 1;
  }
  return h;
}

// A photo tapped in the pick list shows alone, without the item menu,
// between a previous arrow at the left edge pointing left and a next arrow
// at the right edge pointing right.
TEST_F(SlideshowJourney, ATappedPhotoShowsAloneBetweenArrowsPointingOutwards) {
  ASSERT_TRUE(OpenPickList()) << Media().Dump();
  ASSERT_TRUE(TapRidge()) << FrontTitle() << "\n" << Media().Dump();
  d->Wait(1000);
  d->WaitIdle();
  Snap("pick_view");
  Box view;
  // No item menu came over it.
  ASSERT_EQ(FrontTitle(&view), "LumivexPhotoViewWndAddMedia");
  // The arrows (23 x 39) 5 pixels in from each edge, centred.
  const int32_t w = view.right - view.left, h = view.bottom - view.top;
  const int32_t top = view.top + (h - 39) / 2;
  const Halves next = WhiteHalves(*d, view.left + w - 5 - 23, top, view.left + w - 5, top + 39);
  const Halves previous = WhiteHalves(*d, view.left + 5, top, view.left + 5 + 23, top + 39);
  EXPECT_GT(next.left + next.right, 20) << "no arrow at the right edge";
  EXPECT_GT(next.left, next.right * 3 / 2) << "the right-edge arrow points right";
  EXPECT_GT(previous.left + previous.right, 20) << "no arrow at the left edge";
  EXPECT_GT(previous.right, previous.left * 3 / 2) << "the left-edge arrow points left";
  BackToTrekmoor();
}

// Left alone for five seconds the tapped photo's view plays the card's
// photos full screen from it, each in turn (the video skipped) and
// moving while it shows; Back ends the show and the view shows the photo
// the show stopped on.
TEST_F(SlideshowJourney, LeftAloneThePhotosPlayInTurnAndBackStopsOnTheOneShown) {
  const std::vector<Photo> photos = CardPhotos();
  for (const Photo& p : photos) ASSERT_GE(p.mean[0], 0) << p.name << " does not decode";
  ASSERT_TRUE(OpenPickList()) << Media().Dump();
  ASSERT_TRUE(TapRidge()) << FrontTitle() << "\n" << Media().Dump();
  d->Wait(1000);
  d->WaitIdle();
  const int32_t tapped = Showing(photos);
  EXPECT_EQ(tapped, 0) << "the view shows Ridge";
  // Not yet at four seconds alone; the show at five.
  d->Wait(2500);
  EXPECT_EQ(FrontTitle(), "LumivexPhotoViewWndAddMedia");
  Box show;
  ASSERT_TRUE(d->WaitFor([&] { return FrontTitle(&show) != "LumivexPhotoViewWndAddMedia"; }, 3000));
  EXPECT_EQ(show.right - show.left, 240);
  EXPECT_EQ(show.bottom - show.top, 320);
  // A look every second: which photo shows, and whether the frame moved.
  std::vector<int32_t> order;
  std::vector<uint16_t> before;
  int32_t moved = 0, looks = 0;
  for (int32_t t = 0; t < 18000 && order.size() < 4; t += 1000) {
    d->Wait(1000);
    const std::vector<uint16_t> now = d->Area(0, 0, 240, 320, 4);
    moved += !before.empty() && now != before;
    before = now;
    ++looks;
    const int32_t shown = Showing(photos);
    if (shown >= 0 && (order.empty() || order.back() != shown)) {
      order.push_back(shown);
      Snap(std::string("slide_") + std::to_string(order.size()) + "_" + photos[size_t(shown)].name);
    }
  }
  // From Ridge on down the list (Old Mill, Harbour), around past the video.
  ASSERT_GE(order.size(), 3u) << ::testing::PrintToString(order);
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], int32_t(i % 3)) << "slide " << i;
  EXPECT_GT(moved, looks / 2) << "the slides move while they show";
  const int32_t last = order.back();
  // Back: the view again, on the photo the show stopped on.
  ASSERT_TRUE(d->Press(journey::kEscape));
  ASSERT_TRUE(d->WaitFor([&] { return FrontTitle() == "LumivexPhotoViewWndAddMedia"; }, 2000));
  d->Wait(500);
  d->WaitIdle();
  Snap("stopped_on");
  EXPECT_EQ(Showing(photos), last) << "the view shows " << photos[size_t(last)].name;
  BackToTrekmoor();
}

}  // namespace
