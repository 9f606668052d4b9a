// Journeys over the booted device (journey/README.md) with the media
// application Sonapix, which the shell starts beside Trekmoor: Trekmoor's
// View menu hands the screen to its main menu, and back hands it to
// Trekmoor again; the card going and coming turns its card buttons off
// and on; a camera photo onto a full card is told and kept out of the
// library. Snapshots
// go to <build>/snapshots/sonapix/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "ce/framebuffer.h"
#include "journey.h"
#include "journeyfixture.h"
#include "testimages/writers.h"

namespace {

namespace fs = std::filesystem;
using journey::Journal;
using journey::SqlRows;
using journey::Text;

// The camera's stand-in takes the photo this file names when it starts;
// the programs the broker starts are given the setting. One file a
// process: the suites run side by side, each starting with its own file
// gone.
const std::string kCaptureFile =
    (fs::current_path() / ("sonapix_stub_capture." + std::to_string(::getpid()) + ".txt")).string();
[[maybe_unused]] const bool kCaptureGone = fs::remove(kCaptureFile);
const std::string kStubFolder = (fs::current_path() / "sonapix_stubs").string();

// exiftool's numeric latitude and longitude of a photo; false without them.
bool ReadGps(const std::string& photo, double* lat, double* lon) {
  const std::string command =
      "exiftool -n -s3 -GPSLatitude -GPSLongitude '" + photo + "' 2>/dev/null";
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    ::pclose(p);
  }
  std::istringstream values(out);
  return static_cast<bool>(values >> *lat >> *lon);
}

uint16_t To565(uint32_t rgb) {
  return uint16_t(((rgb >> 19) & 31) << 11 | ((rgb >> 10) & 63) << 5 | ((rgb >> 3) & 31));
}

// A text the media application shows, with the screen rectangle
// (inclusive) of the control that draws it.
struct Placed {
  std::string text, control;
  int32_t left, top, right, bottom;
  int32_t past = 1;  // rows its whole line may stand past the frame
};

// The media application's texts in reading order (top to bottom, then left
// to right), each with its control's frame.
std::vector<Placed> ReadingOrder(const Journal& j) {
  std::vector<Placed> out;
  for (size_t i = 0; i < j.texts.size() && i < j.drawn.size(); ++i) {
    const journey::Drawn& d = j.drawn[i];
    out.push_back({j.texts[i].text, j.texts[i].control, d.left, d.top, d.right, d.bottom});
  }
  std::stable_sort(out.begin(), out.end(), [](const Placed& a, const Placed& b) {
    return a.top != b.top ? a.top < b.top : a.left < b.left;
  });
  return out;
}

// Each expected text once, in its control (the frame the journal gives, at
// the expected place), its visible part inside that frame and its whole
// line within it; the texts in reading order as expected and no others.
void ExpectTexts(const Journal& j, const std::vector<Placed>& expected) {
  std::vector<std::string> got, want;
  for (const Placed& p : ReadingOrder(j)) got.push_back(p.text);
  for (const Placed& p : expected) want.push_back(p.text);
  EXPECT_EQ(got, want) << j.Dump();
  for (const Placed& e : expected) {
    size_t found = 0;
    for (size_t i = 0; i < j.texts.size() && i < j.drawn.size(); ++i) {
      const Text& t = j.texts[i];
      const journey::Drawn& d = j.drawn[i];
      if (t.text != e.text || d.top != e.top) continue;
      ++found;
      EXPECT_EQ(t.control, e.control) << e.text;
      EXPECT_EQ(std::vector<int32_t>({d.left, d.top, d.right, d.bottom}),
                std::vector<int32_t>({e.left, e.top, e.right, e.bottom}))
          << "the frame of " << e.text;
      EXPECT_TRUE(t.left >= d.left && t.right <= d.right && t.top >= d.top && t.bottom <= d.bottom)
          << e.text << " stands outside its control";
      EXPECT_TRUE(d.whole.left >= d.left - e.past && d.whole.top >= d.top - e.past &&
                  d.whole.right <= d.right + e.past && d.whole.bottom <= d.bottom + e.past)
          << e.text << " is cut by its control: " << d.whole.left << " " << d.whole.top << " "
          << d.whole.right << " " << d.whole.bottom;
    }
    EXPECT_EQ(found, 1u) << "\"" << e.text << "\" at " << e.top << ":\n" << j.Dump();
  }
}

// The whole line of a text, by its text and its frame's top; null if none.
const journey::Drawn* LineOf(const Journal& j, const std::string& text, int32_t frameTop) {
  for (const journey::Drawn& d : j.drawn)
    if (d.whole.text == text && d.top == frameTop) return &d;
  return nullptr;
}

class SonapixJourney : public journey::Fixture {
 protected:
  // Each journey on a device of its own: the main menu gives the focus back
  // to the button that had it when it was left, and the photos, the
  // catalogue and the card's state stay from one journey to the next.
  bool FreshEachJourney() const override { return true; }
  journey::BootOptions Options() const override {
    journey::BootOptions o;
    o.env = {{"SONAPIX_STUB_CAPTURE", kCaptureFile}};
    return o;
  }
  void SetUp() override {
    journey::Fixture::SetUp();
    if (HasFatalFailure()) return;
    const char* bin = std::getenv("TREK_SYSTEM_DIR");
    if (!bin || !fs::exists(fs::path(bin) / "Sonapix")) GTEST_SKIP() << "the build has no Sonapix";
    FindMedia();
  }
  std::string SnapFolder() const override { return "sonapix"; }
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
  // The camera library the device carries beside the media application
  // (the build's own), or none.
  bool RealCamera() { return fs::exists(d->HostPath("\\HDD\\App\\Sonapix\\Snapcore.dll")); }
  std::vector<std::string> Photos() {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(d->HostPath("\\SDMMC\\My Pictures"), ec))
      if (e.path().extension() == ".jpg" || e.path().extension() == ".JPG")
        out.push_back(e.path().string());
    return out;
  }
  // From the main menu: Camera opens the camera window, Enter takes a
  // photo, Down and Enter keep it (the host adds it to the library and asks
  // Trekmoor for the position), Escape closes the camera. The new photo's
  // host path, empty when none appeared.
  std::string TakePhotoWithTheCamera(const std::string& snapPrefix = "") {
    const std::vector<std::string> before = Photos();
    if (!d->Tap(28 + 46, 24 + 42 + 40)) return {};
    if (!d->WaitFor([&] { return d->WindowClass(d->Foreground()) == "LUMIVEX_CAMERA"; }, 8000)) {
      ADD_FAILURE() << "no camera window in front (" << d->WindowClass(d->Foreground()) << "):\n"
                    << d->Log();
      return {};
    }
    d->WaitIdle();
    if (!snapPrefix.empty()) Snap(snapPrefix + "_preview");
    if (!d->Press(journey::kEnter)) return {};
    d->WaitIdle();
    if (!snapPrefix.empty()) Snap(snapPrefix + "_review");
    if (!d->Press(journey::kDown) || !d->Press(journey::kEnter)) return {};
    std::string added;
    d->WaitFor(
        [&] {
          for (const std::string& p : Photos())
            if (std::find(before.begin(), before.end(), p) == before.end()) added = p;
          return !added.empty();
        },
        8000);
    // The host's "Saved" notice over the camera closes by itself.
    std::string front;
    d->WaitFor(
        [&] {
          front = d->WindowClass(d->Foreground());
          return front == "LUMIVEX_CAMERA";
        },
        8000);
    d->WaitIdle();
    if (!snapPrefix.empty()) Snap(snapPrefix + "_kept");
    if (!d->Press(journey::kEscape)) return {};
    return added;
  }
};

// View -> Media: the main menu in front, its pictures and the words on it
// (the media application's text journal) in place; Back to Trekmoor.
TEST_F(SonapixJourney, TheViewMenusMediaShowsTheMainMenuAndBackReturnsToTrekmoor) {
  ASSERT_TRUE(OpenMedia()) << d->Texts().Dump();
  d->WaitIdle();
  Snap("main_menu");
  // The menu's background, and the Camera button's face as the device's
  // artwork has it (above the button's text).
  EXPECT_EQ(d->Pixel(4, 24 + 4), To565(0xEEF2F6));
  std::vector<uint16_t> face;
  int32_t fw = 0, fh = 0;
  const char* bin = std::getenv("TREK_SYSTEM_DIR");
  ASSERT_TRUE(
      ce::read_png_565((fs::path(bin) / "art" / "media" / "1226.png").string(), &face, &fw, &fh));
  ASSERT_EQ(fw, 92);
  std::vector<uint16_t> screen;
  int32_t sw = 0, sh = 0;
  ASSERT_TRUE(ce::read_png_565(Snap("main_menu_face"), &screen, &sw, &sh));
  // The picture's way into res.dat rounds its colours once more: a step of
  // each 5-6-5 field is the same colour.
  auto near = [](uint16_t a, uint16_t b) {
    return std::abs((a >> 11) - (b >> 11)) <= 1 &&
           std::abs(((a >> 5) & 63) - ((b >> 5) & 63)) <= 1 && std::abs((a & 31) - (b & 31)) <= 1;
  };
  int32_t same = 0, compared = 0;
  for (int32_t y = 0; y < 55; ++y)
    for (int32_t x = 0; x < fw; ++x, ++compared)
      same += near(screen[size_t(24 + 42 + y) * sw + 28 + x], face[size_t(y) * fw + x]);
  EXPECT_GE(same * 100, compared * 99) << same << " of " << compared;
  EXPECT_EQ(d->WindowClass(d->Foreground()), "Sonapix");
  // What a person reads on the menu, from the media application's journal:
  // the two headings and the five buttons' captions, in the language
  // library's words, each inside its control (screen rectangles, the window
  // at (0, 24)).
  const Journal menu = d->Texts("Sonapix.exe");
  ASSERT_FALSE(menu.screens.empty()) << "the media application wrote no journal";
  EXPECT_EQ(menu.screens.front(), "Sonapix#0");
  ExpectTexts(menu, {
                        {"Capture", "simple label#0", 29, 43, 210, 65},
                        {"Camera", "SimpleBmpButton#10", 28, 66, 119, 144},
                        {"Video", "SimpleBmpButton#9", 120, 66, 211, 144},
                        {"Voice Recorder", "SimpleBmpButton#12", 28, 145, 213, 182},
                        {"Play", "simple label#0", 29, 197, 210, 220},
                        {"Photos & Videos", "SimpleBmpButton#12", 28, 221, 213, 258},
                        {"Music", "SimpleBmpButton#4", 28, 259, 213, 296},
                    });
  // The captions centred across their buttons; Camera's and Video's under
  // their faces' artwork (55 rows) on the bottom row, the others centred in
  // the height; the headings after their icons.
  for (const auto& [text, top] :
       std::vector<std::pair<std::string, int32_t>>{{"Camera", 66},
                                                    {"Video", 66},
                                                    {"Voice Recorder", 145},
                                                    {"Photos & Videos", 221},
                                                    {"Music", 259}}) {
    const journey::Drawn* line = LineOf(menu, text, top);
    ASSERT_TRUE(line) << text;
    EXPECT_LE(std::abs((line->whole.left + line->whole.right) - (line->left + line->right)), 1)
        << text;
    if (top == 66) {
      EXPECT_EQ(line->whole.bottom, line->bottom) << text;
      EXPECT_GE(line->whole.top, top + 55) << text;
    } else {
      EXPECT_LE(std::abs((line->whole.top + line->whole.bottom) - (line->top + line->bottom)), 1)
          << text;
    }
  }
  for (const auto& [text, top] :
       std::vector<std::pair<std::string, int32_t>>{{"Capture", 43}, {"Play", 197}}) {
    const journey::Drawn* line = LineOf(menu, text, top);
    ASSERT_TRUE(line) << text;
    EXPECT_GT(line->whole.left, line->left + 10) << text << " over its icon";
  }
  // Back hands the screen to Trekmoor.
  ASSERT_TRUE(d->Press(journey::kEscape));
  EXPECT_TRUE(d->WaitFor([&] { return d->TrekmoorInFront(); }, 3000));
  // Its View menu as it was left.
  EXPECT_TRUE(Shows("Media")) << d->Texts().Dump();
}

TEST_F(SonapixJourney, TheCardGoingAndComingTurnsTheCameraButtonsOffAndOn) {
  ASSERT_TRUE(OpenMedia()) << d->Texts().Dump();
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

// The camera's photo goes into the library, Trekmoor (its own process)
// answers the position request, and the photo carries that position to the
// arc-second.
TEST_F(SonapixJourney, ACameraPhotoIsGeotaggedWithTrekmoorsPosition) {
  if (std::system("exiftool -ver > /dev/null 2>&1") != 0) GTEST_SKIP() << "needs exiftool";
  const double lat = 39.3621, lon = -75.8344;
  auto whole = [](double degrees) { return std::trunc(degrees * 3600) / 3600; };
  if (RealCamera()) {
    // The device's own camera takes the photo.
    d->StandAt(lat, lon);
    d->Wait(3000);
    ASSERT_TRUE(OpenMedia()) << d->Texts().Dump();
    const std::string photo = TakePhotoWithTheCamera();
    ASSERT_FALSE(photo.empty()) << d->Log();
    double gotLat = 0, gotLon = 0;
    ASSERT_TRUE(d->WaitFor([&] { return ReadGps(photo, &gotLat, &gotLon); }, 5000)) << d->Log();
    EXPECT_NEAR(gotLat, whole(lat), 1e-9);
    EXPECT_NEAR(gotLon, whole(lon), 1e-9);
    EXPECT_TRUE(MediaInFront());
    ASSERT_TRUE(d->Press(journey::kEscape));
    EXPECT_TRUE(d->WaitFor([&] { return d->TrekmoorInFront(); }, 3000));
    d->Drive(true);
    return;
  }
  const fs::path stub = fs::path(kStubFolder) / "Snapcore.dll";
  const fs::path installed = d->HostPath("\\Windows\\Snapcore.dll");
  if (!fs::exists(installed)) {
    ASSERT_TRUE(fs::exists(stub)) << "no camera library for the device";
    fs::copy_file(stub, installed);
  }
  // A new name each time: the library keeps one record a path.
  static int taken = 0;
  const std::string capture = "\\SDMMC\\My Pictures\\geotag" + std::to_string(++taken) + ".jpg";
  std::ofstream(kCaptureFile, std::ios::trunc) << capture << "\n";
  const std::string photo = d->HostPath(capture);
  fs::create_directories(fs::path(photo).parent_path());
  {
    const std::vector<uint8_t> jpeg = imgw::Jpeg(32, 24, 3, std::vector<uint8_t>(32 * 24 * 3, 140));
    std::ofstream(photo, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
  }
  d->StandAt(lat, lon);
  d->Wait(3000);
  ASSERT_TRUE(OpenMedia()) << d->Texts().Dump();
  // Camera: the stand-in takes the photo and closes again.
  ASSERT_TRUE(d->Tap(28 + 46, 24 + 42 + 40));
  double gotLat = 0, gotLon = 0;
  ASSERT_TRUE(d->WaitFor([&] { return ReadGps(photo, &gotLat, &gotLon); }, 5000)) << d->Log();
  EXPECT_NEAR(gotLat, whole(lat), 1e-9);
  EXPECT_NEAR(gotLon, whole(lon), 1e-9);
  // The menu is back and Escape hands the screen to Trekmoor.
  EXPECT_TRUE(MediaInFront());
  ASSERT_TRUE(d->Press(journey::kEscape));
  EXPECT_TRUE(d->WaitFor([&] { return d->TrekmoorInFront(); }, 3000));
  fs::remove(kCaptureFile);
  d->Drive(true);
}

// The device's camera over its synthetic camera driver: the photo it keeps
// is a JPEG on the card that djpeg decodes whole, at the camera's size.
TEST_F(SonapixJourney, TheCameraKeepsAPhotoAsAJpegOnTheCard) {
  if (std::system("command -v djpeg > /dev/null 2>&1") != 0) GTEST_SKIP() << "needs djpeg";
  if (!RealCamera()) GTEST_SKIP() << "the build has no camera library";
  ASSERT_TRUE(OpenMedia()) << d->Texts().Dump();
  const std::string photo = TakePhotoWithTheCamera("camera");
  ASSERT_FALSE(photo.empty()) << d->Log();
  const std::string command = "djpeg -pnm '" + photo + "' 2>&1 | head -c 20";
  std::string head;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[32] = {};
    head.assign(buffer, std::fread(buffer, 1, 20, p));
    ::pclose(p);
  }
  std::istringstream words(head);
  std::string magic;
  int32_t width = 0, height = 0;
  words >> magic >> width >> height;
  EXPECT_EQ(magic, "P6") << head;
  // One of the camera's capture sizes, in its 4:3 shape.
  EXPECT_GE(width, 160);
  EXPECT_EQ(width * 3, height * 4) << head;
  // djpeg decodes every row: the whole picture is there.
  const std::string rows = "djpeg -pnm '" + photo + "' 2>/dev/null | wc -c";
  int64_t bytes = 0;
  if (FILE* p = ::popen(rows.c_str(), "r")) {
    char count[32] = {};
    if (std::fgets(count, sizeof count, p)) bytes = std::atoll(count);
    ::pclose(p);
  }
  EXPECT_GE(bytes, int64_t(width) * height * 3);
  EXPECT_TRUE(MediaInFront());
  Snap("camera_left");
  ASSERT_TRUE(d->Press(journey::kEscape));
  EXPECT_TRUE(d->WaitFor([&] { return d->TrekmoorInFront(); }, 3000));
}

// A person's way through the photos: a photo taken where Trekmoor stands
// (its own process answers the camera's position request), Photos & Videos
// lists it, a tap opens it, the Menu key's Information shows its place
// from the catalogue, and the name button's rename dialog renames it on
// the card and in the catalogue (the sqlite3 client reads the row).
TEST_F(SonapixJourney, APhotoIsListedViewedItsInformationShownAndRenamed) {
  if (!RealCamera()) GTEST_SKIP() << "the build has no camera library";
  if (std::system("sqlite3 -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "needs sqlite3";
  const double lat = 39.3567, lon = -75.8412;
  d->StandAt(lat, lon);
  d->Wait(3000);
  ASSERT_TRUE(OpenMedia()) << d->Texts().Dump();
  const std::string photo = TakePhotoWithTheCamera();
  ASSERT_FALSE(photo.empty()) << d->Log();
  ASSERT_TRUE(MediaInFront());
  d->WaitIdle();
  const std::string db = d->HostPath("\\HDD\\USER\\Sonapix.db");
  const std::string stem = fs::path(photo).stem().string();
  const std::string renamed = "a" + stem;
  // The catalogue holds the photo at Trekmoor's position, in arc-seconds.
  const std::string where =
      "SELECT A8, A7 FROM ORVIK_MEDIA_BASE WHERE Name LIKE '%" + stem + ".jpg'";
  const std::string expected =
      std::to_string(int32_t(lat * 3600)) + "|" + std::to_string(int32_t(lon * 3600));
  ASSERT_TRUE(d->WaitFor(
      [&] {
        const std::vector<std::string> rows = SqlRows(db, where);
        return rows.size() == 1 && rows[0] == expected;
      },
      5000))
      << ::testing::PrintToString(SqlRows(db, where));
  // And the camera's pixel size, read from the JPEG's frame header (the
  // information screen showed "0 X 0" for camera photos).
  if (std::system("exiftool -ver > /dev/null 2>&1") == 0) {
    std::string size;
    if (FILE* p =
            ::popen(("exiftool -n -s3 -ImageWidth -ImageHeight '" + photo + "'").c_str(), "r")) {
      char buffer[64];
      while (std::fgets(buffer, sizeof buffer, p)) size += buffer;
      ::pclose(p);
    }
    std::istringstream wh(size);
    int32_t w = 0, h = 0;
    ASSERT_TRUE(static_cast<bool>(wh >> w >> h)) << size;
    EXPECT_EQ(SqlRows(db, "SELECT A11 || '|' || A12 FROM ORVIK_MEDIA_BASE WHERE Name LIKE '%" +
                              stem + ".jpg'"),
              std::vector<std::string>{std::to_string(w) + "|" + std::to_string(h)});
  }
  auto step = [&](const std::string& name) {
    d->Wait(1500);
    d->WaitIdle();
    return Snap(name);
  };
  // Photos & Videos: the list, newest first; a tap selects the first row,
  // another opens it.
  ASSERT_TRUE(d->Tap(120, 240));
  step("photo_list");
  // The sort box opens its list over the rows; Escape closes it and the
  // rows show whole again.
  const std::string listed = Snap("photo_list_rows");
  ASSERT_TRUE(d->Tap(120, 64));
  const std::string open = step("photo_sort_open");
  ASSERT_TRUE(d->Press(journey::kEscape));
  const std::string closed = step("photo_sort_closed");
  {
    std::vector<uint16_t> a, b, c;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(ce::read_png_565(listed, &a, &w, &h));
    ASSERT_TRUE(ce::read_png_565(open, &b, &w, &h));
    ASSERT_TRUE(ce::read_png_565(closed, &c, &w, &h));
    // Below the photo's row (the selection goes with the focus to the
    // box): the open list covers it, the closed list leaves it as it was.
    auto differing = [&](const std::vector<uint16_t>& x, const std::vector<uint16_t>& y) {
      int32_t n = 0;
      for (int32_t row = 156; row < 172; ++row)
        for (int32_t col = 100; col < 220; ++col)
          n += x[size_t(row) * w + col] != y[size_t(row) * w + col];
      return n;
    };
    EXPECT_GT(differing(a, b), 16 * 120 / 2) << "the sort list lay under the rows";
    EXPECT_EQ(differing(a, c), 0) << "the sort list left its pixels over the rows";
  }
  // The grid (a tap on the mode label at the lower right), then its
  // calendar label at the lower left: the photo's month, its day marked.
  // Back to the grid, and the rows again.
  const uint32_t list = d->Foreground();
  ASSERT_TRUE(d->Tap(200, 310));
  step("photo_grid");
  ASSERT_TRUE(d->Tap(60, 310));
  ASSERT_TRUE(d->WaitFor([&] { return d->Foreground() != list; }, 3000)) << "no calendar";
  step("photo_calendar");
  ASSERT_TRUE(d->Press(journey::kEscape));
  ASSERT_TRUE(d->WaitFor([&] { return d->Foreground() == list; }, 3000));
  ASSERT_TRUE(d->Tap(200, 310));
  step("photo_list_again");
  ASSERT_TRUE(d->Tap(120, 112));
  d->Wait(500);
  ASSERT_TRUE(d->Tap(120, 112));
  step("photo_view");
  // The Menu key's first item: the information screen.
  ASSERT_TRUE(d->Press(journey::kMenu));
  step("photo_menu");
  ASSERT_TRUE(d->Press(journey::kEnter));
  step("photo_info");
  // The name button opens the rename dialog; "a" in front, OK.
  ASSERT_TRUE(d->Tap(132, 85));
  step("photo_rename");
  ASSERT_TRUE(d->Tap(18, 153));
  step("photo_rename_typed");
  ASSERT_TRUE(d->Tap(154, 299));
  step("photo_renamed");
  const std::string moved = (fs::path(photo).parent_path() / (renamed + ".jpg")).string();
  EXPECT_TRUE(d->WaitFor([&] { return fs::exists(moved) && !fs::exists(photo); }, 5000)) << moved;
  const std::vector<std::string> rows =
      SqlRows(db, "SELECT Name FROM ORVIK_MEDIA_BASE WHERE Name LIKE '%" + stem + ".jpg'");
  ASSERT_EQ(rows.size(), 1u) << ::testing::PrintToString(rows);
  // The catalogue keeps paths in lower case.
  std::string lower = renamed + ".jpg";
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_TRUE(rows[0].ends_with("\\" + lower)) << rows[0];
  // Back through the screens to the main menu and Trekmoor.
  ASSERT_TRUE(d->Tap(173, 302));
  step("photo_info_left");
  ASSERT_TRUE(d->Press(journey::kEscape));
  step("photo_view_left");
  ASSERT_TRUE(d->Press(journey::kEscape));
  step("photo_list_left");
  EXPECT_TRUE(MediaInFront());
  ASSERT_TRUE(d->Press(journey::kEscape));
  EXPECT_TRUE(d->WaitFor([&] { return d->TrekmoorInFront(); }, 3000));
  d->Drive(true);
}

// A photo the card cannot take: the card fills while the camera is open
// (`card full`: every write of data to it fails), Enter takes a photo and
// Down and Enter keep it; the camera says the card does not take it (its
// message, a dialog of the media application's taking the front from the
// camera's review), no JPEG appears on the card and the catalogue (the
// sqlite3 client) gains no row. Its own suite: the journey ends with the
// camera's message open.
class SonapixFullCardJourney : public SonapixJourney {};
TEST_F(SonapixFullCardJourney, APhotoOntoAFullCardIsToldAndNotAddedToTheLibrary) {
  if (!RealCamera()) GTEST_SKIP() << "the build has no camera library";
  if (std::system("sqlite3 -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "needs sqlite3";
  ASSERT_TRUE(OpenMedia()) << d->Texts().Dump();
  d->WaitIdle();
  const std::string db = d->HostPath("\\HDD\\USER\\Sonapix.db");
  const std::string count = "SELECT COUNT(*) FROM ORVIK_MEDIA_BASE";
  const std::vector<std::string> rowsBefore = SqlRows(db, count);
  ASSERT_EQ(rowsBefore.size(), 1u) << ::testing::PrintToString(rowsBefore);
  const fs::path pictures = d->HostPath("\\SDMMC\\My Pictures");
  auto files = [&] {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(pictures, ec)) out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
  };
  ASSERT_TRUE(d->Tap(28 + 46, 24 + 42 + 40));
  ASSERT_TRUE(d->WaitFor([&] { return d->WindowClass(d->Foreground()) == "LUMIVEX_CAMERA"; }, 8000))
      << d->Log();
  const uint32_t camera = d->Foreground();
  d->WaitIdle();
  const std::vector<std::string> before = files();
  ASSERT_TRUE(d->AskOk({"card", "full"}));
  ASSERT_TRUE(d->Press(journey::kEnter));
  d->WaitIdle();
  Snap("full_card_review");
  // The review's choices (the camera window's own) over the photo; Down
  // and Enter: Keep.
  ASSERT_TRUE(d->Press(journey::kDown));
  d->WaitIdle();
  ASSERT_TRUE(d->Press(journey::kEnter));
  // The camera's message, another window of the media application's over
  // the camera.
  uint32_t message = 0;
  ASSERT_TRUE(d->WaitFor(
      [&] {
        message = d->Foreground();
        return message && message != camera && message != media_ &&
               d->WindowProgram(message) == d->WindowProgram(media_);
      },
      8000))
      << "no message in front (" << d->WindowClass(d->Foreground()) << ")\n"
      << d->Log();
  d->WaitIdle();
  const std::string shown = Snap("full_card_message");
  // A dialog of the kit's, shown.
  EXPECT_EQ(d->WindowClass(message), "#32770");
  const std::vector<std::string> info = d->Ask({"win_info", std::to_string(message)});
  EXPECT_TRUE(info.size() >= 7 && info[6] == "1") << "the message is hidden";
  // At its picture's size (220 x 160), in the screen's middle (the
  // device's picture pack lacked the dialogs' pictures: a 1 x 1 dialog no
  // one could see held the camera).
  ASSERT_GE(info.size(), 6u);
  EXPECT_EQ(info[5], "10 80 230 240");
  {
    std::vector<uint16_t> px;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(ce::read_png_565(shown, &px, &w, &h));
    int32_t ground = 0, ink = 0;
    for (int32_t y = 80; y < 240 && y < h; ++y)
      for (int32_t x = 10; x < 230 && x < w; ++x)
        ground += px[size_t(y) * w + x] == To565(0x9DB4CC);
    // The body's text, dark on the dialog's ground.
    for (int32_t y = 140; y < 190 && y < h; ++y)
      for (int32_t x = 20; x < 220 && x < w; ++x) {
        const uint16_t p = px[size_t(y) * w + x];
        ink += (p >> 11) < 6 && ((p >> 5) & 63) < 12 && (p & 31) < 6;
      }
    EXPECT_GT(ground, 220 * 160 / 2);
    EXPECT_GT(ink, 30) << "no text in the message";
  }
  // What it says, wrapped in the dialog: the card has no room (not that
  // it is locked).
  const journey::Journal words = d->Texts("Sonapix.exe");
  EXPECT_TRUE(words.Has("Camera")) << words.Dump();
  EXPECT_TRUE(words.Has("Not enough room on the") && words.Has("card")) << words.Dump();
  // Nothing of the photo on the card, nothing in the catalogue.
  EXPECT_EQ(files(), before);
  EXPECT_EQ(SqlRows(db, count), rowsBefore);
  // Its button (lower right) closes it: the camera's preview is in front
  // again; with room on the card Escape closes the camera, and Escape the
  // main menu.
  ASSERT_TRUE(d->Tap(177, 213));
  EXPECT_TRUE(d->WaitFor([&] { return d->Foreground() == camera; }, 5000))
      << d->WindowClass(d->Foreground());
  ASSERT_TRUE(d->AskOk({"card", "room"}));
  d->WaitIdle();
  Snap("full_card_preview");
  ASSERT_TRUE(d->Press(journey::kEscape));
  EXPECT_TRUE(MediaInFront(5000)) << d->WindowClass(d->Foreground());
  EXPECT_EQ(files(), before);
  EXPECT_EQ(SqlRows(db, count), rowsBefore);
  ASSERT_TRUE(d->Press(journey::kEscape));
  EXPECT_TRUE(d->WaitFor([&] { return d->TrekmoorInFront(); }, 3000));
}

// The shell formats the card (Settings, Memory, Format SD Card, OK): the
// media application reads its counts again, so the Photos & Videos button
// a photo turned on is off again when the person comes back to the menu.
TEST_F(SonapixJourney, TheShellsCardFormatTurnsThePhotosButtonOff) {
  if (!RealCamera()) GTEST_SKIP() << "the build has no camera library";
  auto photosWhite = [&](const std::string& png) {
    return WhiteIn(png, 28, 24 + 197, 214, 24 + 235);
  };
  ASSERT_TRUE(OpenMedia()) << d->Texts().Dump();
  ASSERT_FALSE(TakePhotoWithTheCamera().empty()) << d->Log();
  ASSERT_TRUE(MediaInFront());
  d->WaitIdle();
  EXPECT_GT(photosWhite(Snap("format_before")), 0);
  ASSERT_TRUE(d->Press(journey::kEscape));
  ASSERT_TRUE(d->WaitFor([&] { return d->TrekmoorInFront(); }, 3000));
  // Trekmoor's Settings, Memory: the shell's memory screen.
  ASSERT_TRUE(Shows("Settings")) << d->Texts().Dump();
  ASSERT_TRUE(TapText("Settings"));
  ASSERT_TRUE(Shows("Memory")) << d->Texts().Dump();
  // The shell's screens never answer idle, so every slice of device time
  // waits its bound there: short waits, and no snapshot (it waits for every
  // program to settle).
  ASSERT_TRUE(TapText("Memory"));
  d->Wait(300);
  ASSERT_TRUE(d->Tap(120, 278));  // Format SD Card
  d->Wait(300);
  ASSERT_TRUE(d->Tap(166, 266));  // OK
  ASSERT_TRUE(d->WaitFor(
      [&] { return d->Log().find("HubdeckV: card formatted") != std::string::npos; }, 10000))
      << d->Log();
  EXPECT_TRUE(Photos().empty());
  // Back to Trekmoor, and through its View menu to the media menu.
  for (int i = 0; i < 4 && !d->TrekmoorInFront(); ++i) {
    d->Press(journey::kEscape);
    d->Wait(300);
  }
  ASSERT_TRUE(d->TrekmoorInFront());
  ASSERT_TRUE(d->BackToMap()) << d->Texts().Dump();
  ASSERT_TRUE(OpenMedia()) << d->Texts().Dump();
  d->WaitIdle();
  EXPECT_EQ(photosWhite(Snap("format_after")), 0);
  ASSERT_TRUE(d->Press(journey::kEscape));
  EXPECT_TRUE(d->WaitFor([&] { return d->TrekmoorInFront(); }, 3000));
}

// The card format notice alone (1724, as the shell sends it) makes the
// media application read its counts again: photo files taken off the card
// behind the catalogue's back leave the Photos & Videos button on until
// the notice comes, and off after it.
TEST_F(SonapixJourney, TheFormatNoticeAloneReadsTheCountsAgain) {
  if (!RealCamera()) GTEST_SKIP() << "the build has no camera library";
  auto photosWhite = [&](const std::string& png) {
    return WhiteIn(png, 28, 24 + 197, 214, 24 + 235);
  };
  ASSERT_TRUE(OpenMedia()) << d->Texts().Dump();
  const std::string photo = TakePhotoWithTheCamera();
  ASSERT_FALSE(photo.empty()) << d->Log();
  ASSERT_TRUE(MediaInFront());
  d->WaitIdle();
  EXPECT_GT(photosWhite(Snap("notice_before")), 0);
  ASSERT_TRUE(d->Press(journey::kEscape));
  ASSERT_TRUE(d->WaitFor([&] { return d->TrekmoorInFront(); }, 3000));
  // The files go from the card, with no word to the media application.
  for (const std::string& p : Photos()) fs::remove(p);
  ASSERT_TRUE(Photos().empty());
  d->Wait(2000);
  ASSERT_TRUE(OpenMedia()) << d->Texts().Dump();
  d->WaitIdle();
  EXPECT_GT(photosWhite(Snap("notice_files_gone")), 0) << "the catalogue still counts the photo";
  ASSERT_TRUE(d->Press(journey::kEscape));
  ASSERT_TRUE(d->WaitFor([&] { return d->TrekmoorInFront(); }, 3000));
  // The shell's notice, with the media application behind Trekmoor.
  ASSERT_TRUE(d->AskOk({"msg_post", std::to_string(media_), "1724", "0", "0"}));
  d->Wait(1500);
  d->WaitIdle();
  ASSERT_TRUE(OpenMedia()) << d->Texts().Dump();
  d->WaitIdle();
  EXPECT_EQ(photosWhite(Snap("notice_after")), 0);
  ASSERT_TRUE(d->Press(journey::kEscape));
  EXPECT_TRUE(d->WaitFor([&] { return d->TrekmoorInFront(); }, 3000));
}

// Music on the main menu opens the music menu: its white title on the
// title bar's picture (it stood white on the page's light background), its
// buttons below, and their words in place; Escape goes back to the main
// menu.
TEST_F(SonapixJourney, MusicOpensTheMusicMenuWithItsTitleOnItsBar) {
  ASSERT_TRUE(OpenMedia()) << d->Texts().Dump();
  d->WaitIdle();
  ASSERT_TRUE(d->Tap(120, 282));
  ASSERT_TRUE(d->WaitFor([&] { return d->WindowClass(d->Foreground()) == "#32770"; }, 5000))
      << d->WindowClass(d->Foreground());
  d->Wait(500);
  d->WaitIdle();
  const std::string menu = Snap("music_menu");
  // The title bar (picture 1245, 22 rows under the strip at 23) behind the
  // title's white letters.
  EXPECT_EQ(d->Pixel(230, 24 + 23 + 11), To565(0x23415E)) << menu;
  EXPECT_GT(WhiteIn(menu, 0, 24 + 23, 120, 24 + 45), 20) << "the title's letters";
  // The Music button's face below the subtitle.
  EXPECT_NE(d->Pixel(120, 24 + 67 + 16), To565(0xEEF2F6)) << menu;
  // Its words, the dialog over the main menu hiding the menu's: the title
  // on its bar, the subtitle and the four buttons (audiobooks on, as the
  // settings file has them by default).
  const Journal words = d->Texts("Sonapix.exe");
  ASSERT_FALSE(words.screens.empty()) << "the media application wrote no journal";
  EXPECT_EQ(words.screens.front(), "#32770#0");
  ExpectTexts(words, {
                         {"Music", "simple label#0", 0, 47, 239, 68},
                         // Its label has 13 rows for a 12-point line: the line's
                         // leading stands past them, the letters inside.
                         {"Choose from the card", "simple label#0", 0, 77, 239, 89, 2},
                         {"Music", "SimpleBmpButton#12", 3, 91, 231, 123},
                         {"Audiobooks", "SimpleBmpButton#12", 3, 129, 231, 161},
                         {"Recordings", "SimpleBmpButton#12", 3, 167, 231, 199},
                         {"Music Settings", "SimpleBmpButton#12", 3, 205, 231, 237},
                     });
  ASSERT_TRUE(d->Press(journey::kEscape));
  EXPECT_TRUE(MediaInFront()) << d->WindowClass(d->Foreground());
  ASSERT_TRUE(d->Press(journey::kEscape));
  EXPECT_TRUE(d->WaitFor([&] { return d->TrekmoorInFront(); }, 3000));
}

// The main menu takes the keys as it comes up: the focus on its Music
// button (not on the menu's window), Down moving it from button to button
// and round to Music again, and Enter there opening the music menu.
TEST_F(SonapixJourney, TheMainMenuComesUpWithAButtonFocusedAndTheKeysWorkIt) {
  ASSERT_TRUE(OpenMedia()) << d->Texts().Dump();
  d->WaitIdle();
  const std::string music = "SimpleBmpButton#4";
  Journal j = d->Texts("Sonapix.exe");
  EXPECT_EQ(j.focus, music) << j.Dump();
  EXPECT_EQ(j.within, music + " < Sonapix#0") << j.Dump();
  // Down from Music goes round to Camera, then down the column back to Music.
  ASSERT_TRUE(d->Press(journey::kDown));
  j = d->Texts("Sonapix.exe");
  EXPECT_EQ(j.focus, "SimpleBmpButton#10") << j.Dump();
  std::vector<std::string> visited{j.focus};
  for (int i = 0; i < 4 && visited.back() != music; ++i) {
    ASSERT_TRUE(d->Press(journey::kDown));
    visited.push_back(d->Texts("Sonapix.exe").focus);
    ASSERT_NE(visited.back(), visited[visited.size() - 2]) << "Down left the focus in place";
  }
  ASSERT_EQ(visited.back(), music) << ::testing::PrintToString(visited);
  ASSERT_TRUE(d->Press(journey::kEnter));
  ASSERT_TRUE(d->WaitFor([&] { return d->WindowClass(d->Foreground()) == "#32770"; }, 5000))
      << d->WindowClass(d->Foreground());
  d->WaitIdle();
  j = d->Texts("Sonapix.exe");
  ASSERT_FALSE(j.screens.empty());
  EXPECT_EQ(j.screens.front(), "#32770#0");
  EXPECT_TRUE(j.Has("Choose from the card")) << j.Dump();
  ASSERT_TRUE(d->Press(journey::kEscape));
  EXPECT_TRUE(MediaInFront()) << d->WindowClass(d->Foreground());
  ASSERT_TRUE(d->Press(journey::kEscape));
  EXPECT_TRUE(d->WaitFor([&] { return d->TrekmoorInFront(); }, 3000));
}

// The main menu's Voice Recorder opens the recorder (Voxdeck over the
// recording library): Enter records from the device's microphone for three
// seconds of device time and again pauses; the take lies on the card as an
// AAC file that ffprobe reads.
TEST_F(SonapixJourney, TheVoiceRecorderRecordsATakeOnTheCard) {
  if (std::system("ffprobe -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "needs ffprobe";
  ASSERT_TRUE(OpenMedia()) << d->Texts().Dump();
  d->WaitIdle();
  ASSERT_TRUE(d->Tap(120, 166));
  ASSERT_TRUE(d->WaitFor([&] { return d->WindowClass(d->Foreground()) == "#32770"; }, 5000))
      << d->WindowClass(d->Foreground());
  d->WaitIdle();
  Snap("recorder_ready");
  const std::string take = d->HostPath("\\SDMMC\\My Music\\Recordings\\temp.aac");
  ASSERT_TRUE(d->Press(journey::kEnter));
  d->Wait(3000);
  d->WaitIdle();
  Snap("recorder_recording");
  ASSERT_TRUE(d->Press(journey::kEnter));
  d->Wait(500);
  d->WaitIdle();
  ASSERT_TRUE(fs::exists(take)) << take << "\n" << d->Log();
  EXPECT_GT(fs::file_size(take), 1000u);
  const std::string probe =
      "ffprobe -v error -show_entries stream=codec_name,sample_rate -of "
      "csv=p=0 '" +
      take + "' 2>&1";
  std::string out;
  if (FILE* f = ::popen(probe.c_str(), "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f)) out += line;
    ::pclose(f);
  }
  EXPECT_NE(out.find("aac"), std::string::npos) << out;
  EXPECT_NE(out.find("16000"), std::string::npos) << out;
  ASSERT_TRUE(d->Press(journey::kEscape));
  d->WaitIdle();
}

}  // namespace
