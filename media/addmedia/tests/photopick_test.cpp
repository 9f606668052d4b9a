// The photo pick list over twelve photos the tests write with libjpeg and
// an Exif GPS segment of their own (exiftool reads the places back): the
// grid shows their thumbnails, the window is found by its text, and the
// item menu attaches with 206 (twice) and 205.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "media/imageview.h"
#include "photopick.h"
#include "support/inprocess.h"

// media/slideshow.h and media/imageview.h both name their effect codes.
int32_t SlidePlayerRegister(SysCompMgr* manager);

namespace {

using amtest::NavRequest;

// An Exif APP1 segment holding only a GPS IFD: latitude north and
// longitude east as degrees, minutes and seconds (rationals of /1, /1,
// /100), little-endian TIFF.
std::vector<uint8_t> GpsApp1(double latitude, double longitude) {
  std::vector<uint8_t> t;
  auto u16 = [&](uint32_t v) { imgw::Le16(t, v); };
  auto u32 = [&](uint32_t v) { imgw::Le32(t, v); };
  auto entry = [&](uint32_t tag, uint32_t type, uint32_t count, uint32_t value) {
    u16(tag), u16(type), u32(count), u32(value);
  };
  t.insert(t.end(), {'I', 'I', 0x2A, 0x00});
  u32(8);
  u16(1);  // IFD0: the GPS pointer only
  entry(0x8825, 4, 1, 26);
  u32(0);
  u16(5);  // the GPS IFD at 26, its data from 92
  entry(0x0000, 1, 4, 0x00000202);
  entry(0x0001, 2, 2, 'N');
  entry(0x0002, 5, 3, 92);
  entry(0x0003, 2, 2, 'E');
  entry(0x0004, 5, 3, 116);
  u32(0);
  for (double v : {latitude, longitude}) {
    const uint32_t degrees = uint32_t(v), minutes = uint32_t((v - degrees) * 60);
    const uint32_t centiseconds = uint32_t(((v - degrees) * 60 - minutes) * 6000 + 0.5);
    u32(degrees), u32(1), u32(minutes), u32(1), u32(centiseconds), u32(100);
  }
  std::vector<uint8_t> out = {0xFF, 0xE1};
  const size_t length = 2 + 6 + t.size();
  out.push_back(uint8_t(length >> 8)), out.push_back(uint8_t(length));
  out.insert(out.end(), {'E', 'x', 'i', 'f', 0, 0});
  out.insert(out.end(), t.begin(), t.end());
  return out;
}

// A photo of its own colours with its place after the start marker.
std::vector<uint8_t> PlacedPhoto(int n, double latitude, double longitude) {
  std::vector<uint8_t> jpeg = pvtest::Photo(320, 240, n);
  const std::vector<uint8_t> app1 = GpsApp1(latitude, longitude);
  jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
  return jpeg;
}

std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
  }
  return out;
}

class PhotoPick : public amtest::InProcessTest {
 protected:
  void SetUp() override {
    InProcessTest::SetUp();
    for (int i = 0; i < 12; ++i) {
      const std::string rel = "SDMMC/DCIM/IMG_" + std::to_string(1000 + i) + ".jpg";
      latitudes_.push_back(45 + i * 0.25);
      longitudes_.push_back(7 + i * 0.5);
      ids_.push_back(AddFile(rel, PlacedPhoto(i, latitudes_.back(), longitudes_.back())));
      files_.push_back(Host(rel));
    }
    thumbs_ = std::make_unique<ThumbEngineClient>(manager_);
    ASSERT_EQ(thumbs_->Setup(kPickThumbFormat, kPickThumbWidth, kPickThumbHeight), 1);
  }
  void TearDown() override {
    if (script_.joinable()) script_.join();
    thumbs_.reset();  // the engine goes before its manager
    InProcessTest::TearDown();
  }
  // The screen point in the middle of item i's picture, when visible.
  static bool ImageMiddle(PhotoPickListDlg& dlg, int32_t i, POINT* at) {
    RECT cell{}, box{};
    if (!dlg.Grid()->GetItemViewRect(&cell, i)) return false;
    dlg.Grid()->GetImageRect(&box, &cell);
    RECT grid{};
    GetWindowRect(dlg.Grid()->GetHandle(), &grid);
    at->x = grid.left + (box.left + box.right) / 2;
    at->y = grid.top + (box.top + box.bottom) / 2;
    return at->y >= grid.top && at->y < grid.bottom;
  }
  // Items whose picture is a photo's (many colours), not the placeholder.
  static int32_t Shown(PhotoPickListDlg& dlg, int32_t from, int32_t to) {
    int32_t n = 0;
    for (int32_t i = from; i < to; ++i) {
      POINT m{};
      if (!ImageMiddle(dlg, i, &m)) continue;
      std::set<uint16_t> colours;
      for (int32_t dy = -20; dy <= 20; dy += 4)
        for (int32_t dx = -30; dx <= 30; dx += 4)
          colours.insert(kittest::ScreenPixel(m.x + dx, m.y + dy));
      n += colours.size() > 20;
    }
    return n;
  }

  std::unique_ptr<ThumbEngineClient> thumbs_;
  std::vector<int32_t> ids_;
  std::vector<double> latitudes_, longitudes_;
  std::vector<std::filesystem::path> files_;
};

TEST_F(PhotoPick, ThePhotosWrittenCarryTheirPlacesAsExiftoolReadsThem) {
  if (std::system("command -v exiftool >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs exiftool";
  for (size_t i = 0; i < files_.size(); ++i) {
    SCOPED_TRACE(files_[i].string());
    const std::string out =
        Output("exiftool -n -s3 -GPSLatitude -GPSLongitude '" + files_[i].string() + "'");
    double latitude = 0, longitude = 0;
    ASSERT_EQ(std::sscanf(out.c_str(), "%lf %lf", &latitude, &longitude), 2) << out;
    EXPECT_EQ(latitude, latitudes_[i]);
    EXPECT_EQ(longitude, longitudes_[i]);
  }
}

TEST_F(PhotoPick, TheGridShowsEveryPhotosThumbnailAndTheItemMenuAttaches) {
  PhotoPickListDlg dlg(client_.get(), thumbs_.get());
  std::atomic<bool> found{false};
  std::atomic<int32_t> firstScreen{0}, lastScreen{0}, count{0};
  std::vector<NavRequest> attached;
  script_ = std::thread([&] {
    HWND w = Top(1);
    if (!w) return;
    found = FindWindowW(nullptr, u"LumivexPhotoListWndAddMedia") == w;
    count = dlg.Query()->GetCount();
    // The engine's thumbnails arrive in the dialog's loop.
    amtest::WaitFor([&] { return Shown(dlg, 0, 6) == 6; });
    firstScreen = Shown(dlg, 0, 12);
    Snapshot("photo-pick");
    // Down to the last row: the rest of the twelve.
    for (int k = 0; k < 4; ++k) Key(dlg.Grid()->GetHandle(), VK_DOWN);
    amtest::WaitFor([&] { return Shown(dlg, 9, 12) == 3; });
    lastScreen = Shown(dlg, 6, 12);
    Snapshot("photo-pick-end");
    const int32_t current = dlg.Grid()->GetSelection();
    // The item menu twice with "attach and add more", then "attach".
    for (int choice : {1, 1, 0}) {
      PostMessageW(w, WM_KEYDOWN, 18, 0);
      HWND menu = Top(2);
      if (!menu) {
        ADD_FAILURE() << "no item menu for item " << current << ", open " << UiOpenDialogs().size()
                      << ", requests " << nav_.Count();
        return CloseAll();
      }
      for (int k = 0; k < choice; ++k) Key(menu, VK_DOWN);
      Key(menu, VK_RETURN);
    }
    attached = nav_.Requests();
    EXPECT_GE(current, 0);
  });
  const INT_PTR result = dlg.DoModal(resources_, kUiDialogTemplate, nullptr);
  script_.join();
  EXPECT_TRUE(found);
  EXPECT_EQ(count, 12);
  EXPECT_GE(firstScreen, 6) << "the first screen shows its photos";
  EXPECT_GE(lastScreen, 3) << "and so does the last";
  EXPECT_EQ(result, 1001);
  ASSERT_EQ(attached.size(), 3u);
  const int32_t id = attached[0].id;
  EXPECT_NE(std::find(ids_.begin(), ids_.end(), id), ids_.end());
  EXPECT_EQ(attached, (std::vector<NavRequest>{{206, id}, {206, id}, {205, id}}));
}

TEST_F(PhotoPick, TheHostsSuspendNoticeLetsTheThumbnailEngineGoAndResumeMakesItAgain) {
  PhotoPickListDlg dlg(client_.get(), thumbs_.get());
  std::atomic<bool> released{false}, remade{false};
  std::atomic<int32_t> shownAfter{0};
  script_ = std::thread([&] {
    HWND w = Top(1);
    if (!w) return;
    amtest::WaitFor([&] { return Shown(dlg, 0, 6) == 6; });
    SendMessageW(w, 0x1010, 0, 0);
    released = thumbs_->Engine() == nullptr;
    SendMessageW(w, 0x1010, 1, 0);
    remade = thumbs_->Engine() != nullptr;
    amtest::WaitFor([&] { return Shown(dlg, 0, 6) == 6; });
    shownAfter = Shown(dlg, 0, 6);
    CloseAll();
  });
  dlg.DoModal(resources_, kUiDialogTemplate, nullptr);
  script_.join();
  EXPECT_TRUE(released);
  EXPECT_TRUE(remade);
  EXPECT_EQ(shownAfter, 6);
}

TEST_F(PhotoPick, ADistanceAnswerOrdersTheGridFromTheNavigationPlace) {
  // Each photo's place in the catalogue, as its scan would store it.
  for (size_t i = 0; i < ids_.size(); ++i) {
    SetInt(ids_[i], 0xFF03, int32_t(longitudes_[i] * 3600));
    SetInt(ids_[i], 0xFF04, int32_t(latitudes_[i] * 3600));
  }
  // Nearest the last photo's place: the list runs backwards.
  nav_.AnswerWith(latitudes_.back(), longitudes_.back());
  PhotoPickListDlg dlg(client_.get(), thumbs_.get());
  std::vector<int32_t> order;
  script_ = std::thread([&] {
    HWND w = Top(1);
    if (!w) return;
    // The order box by keys: open, one down, take it.
    HWND box = dlg.OrderBox()->GetHandle();
    for (WPARAM k : {VK_RETURN, VK_DOWN, VK_RETURN}) Key(box, k);
    for (int32_t i = 0; i < dlg.Query()->GetCount(); ++i)
      order.push_back(dlg.Query()->GetItemId(i));
    Key(w, VK_ESCAPE);
  });
  EXPECT_EQ(dlg.DoModal(resources_, kUiDialogTemplate, nullptr), 2);
  script_.join();
  EXPECT_EQ(order, std::vector<int32_t>(ids_.rbegin(), ids_.rend()));
  EXPECT_EQ(nav_.Requests(), (std::vector<NavRequest>{{1325, -1}}));
}

// A tap on a thumbnail shows the photo alone, and left so for five seconds
// the view plays the slideshow over the whole screen; the select key shows
// it with its item menu, which the slideshow never interrupts.
TEST_F(PhotoPick, ATapShowsThePhotoForItsSlideshowAndSelectWithItsMenu) {
  ASSERT_EQ(ImageViewerRegister(manager_), 0);
  ASSERT_EQ(SlidePlayerRegister(manager_), 0);
  const struct {
    const char* how;
    bool tap;
    size_t openAt300, openAt5100;  // the list, the view, a menu or the show
  } cases[] = {{"tap", true, 2, 3}, {"select", false, 3, 3}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.how);
    ce::VirtualClockScope clock(1000);
    PhotoPickListDlg dlg(client_.get(), thumbs_.get());
    std::atomic<size_t> at300{0}, at5100{0};
    std::atomic<bool> fullScreen{false};
    script_ = std::thread([&] {
      HWND w = Top(1);
      if (!w) return;
      POINT m{};
      if (!ImageMiddle(dlg, 1, &m)) return CloseAll();
      if (k.tap) {
        TapAt(m.x, m.y);
      } else {
        Key(dlg.Grid()->GetHandle(), VK_RIGHT);
        Key(dlg.Grid()->GetHandle(), VK_RETURN);
      }
      if (!Top(2)) return CloseAll();
      auto run = [](int ms) {
        for (int t = 0; t < ms && !UiOpenDialogs().empty(); t += 5) {
          ce::virtual_clock_advance(5);
          ce::wait_ui_idle(5000);
        }
      };
      run(300);
      at300 = UiOpenDialogs().size();
      run(4800);
      const auto open = UiOpenDialogs();
      at5100 = open.size();
      RECT r{}, screen{};
      GetWindowRect(open.back(), &r);
      GetWindowRect(w, &screen);
      fullScreen = r.left == screen.left && r.top == screen.top && r.right == screen.right &&
                   r.bottom == screen.bottom;
      CloseAll();
    });
    dlg.DoModal(resources_, kUiDialogTemplate, nullptr);
    script_.join();
    EXPECT_EQ(at300, k.openAt300);
    EXPECT_EQ(at5100, k.openAt5100);
    EXPECT_EQ(fullScreen, k.tap) << "the slideshow covers the list, a menu does not";
  }
}

}  // namespace
