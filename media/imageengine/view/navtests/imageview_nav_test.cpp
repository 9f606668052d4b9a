// The image viewer of the navigation application's build: what it does
// differently from the media application's, through the entry table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ce/files.h"
#include "media/imageview.h"
#include "media/slidestrip.h"
#include "media/thumbengine.h"
#include "viewtest.h"

namespace {

using viewtest::Bytes;
using viewtest::Window;

template <class Fn>
Fn Entry(void* o, int32_t n) {
  return SysCompEntry<Fn>(o, n);
}
using InitFn = int32_t (*)(void*, int32_t);
using SetPropFn = int32_t (*)(void*, uint32_t, const void*, int32_t);
using DisplayFn = int32_t (*)(void*, const ViewDisplay*);
using OpenFn = int32_t (*)(void*, int32_t, int32_t, const void*);
using InfoFn = int32_t (*)(void*, ViewImageInfo*);
using EventFn = int32_t (*)(void*, ViewEventFn, void*);
using RedrawFn = int32_t (*)(void*, int32_t);
using ZoomFn = int32_t (*)(void*, int32_t, const int32_t*);

class NavImageView : public viewtest::ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    ASSERT_EQ(ImageViewerRegister(manager_), kSysOk);
    ASSERT_EQ(SysCompMgrCreateInstance(manager_, kClassImageViewer, &viewer_), kSysOk);
    ASSERT_EQ(Entry<InitFn>(viewer_, 0)(viewer_, 0), kSysOk);
    Entry<EventFn>(viewer_, 8)(viewer_, &Window::Event, &win_);
    dir_ = std::filesystem::temp_directory_path() /
           ("imageview-nav-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    saved_ = ce::device_root();
    ce::set_device_root(dir_.string());
  }
  void TearDown() override {
    if (viewer_) SysCompUninit(viewer_);
    ce::set_device_root(saved_);
    std::filesystem::remove_all(dir_);
    ViewTest::TearDown();
  }
  CIV3View* View() {
    return *reinterpret_cast<CIV3View**>(static_cast<char*>(viewer_) + 2 * sizeof(void*));
  }
  int32_t SetWord(uint32_t id, int32_t v) {
    return Entry<SetPropFn>(viewer_, 7)(viewer_, id, &v, 4);
  }
  void Open(int32_t pictureW, int32_t pictureH, int32_t w, int32_t h) {
    win_.Make(w, h);
    const ViewDisplay d = win_.Display();
    EXPECT_EQ(Entry<DisplayFn>(viewer_, 9)(viewer_, &d), kSysOk);
    const Bytes b = viewtest::Jpeg(pictureW, pictureH);
    std::ofstream(dir_ / "z.jpg", std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    EXPECT_EQ(Entry<OpenFn>(viewer_, 12)(viewer_, 1, 0, u"/z.jpg"), kSysOk);
    Settle(View()->Cache());
  }
  // The rotation the view shows the picture at on a window of w x h.
  int32_t RotationOn(int32_t pictureW, int32_t pictureH, int32_t w, int32_t h) {
    win_.Make(w, h);
    const ViewDisplay d = win_.Display();
    EXPECT_EQ(Entry<DisplayFn>(viewer_, 9)(viewer_, &d), kSysOk);
    const std::string name =
        "p" + std::to_string(pictureW) + "x" + std::to_string(pictureH) + ".jpg";
    const Bytes b = viewtest::Jpeg(pictureW, pictureH);
    std::ofstream(dir_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    const std::u16string path = u"/" + std::u16string(name.begin(), name.end());
    EXPECT_EQ(Entry<OpenFn>(viewer_, 12)(viewer_, 1, 0, path.c_str()), kSysOk);
    Settle(View()->Cache());
    EXPECT_EQ(SetWord(kViewPropOrientation, static_cast<int32_t>(kOrientTurn)), kSysOk);
    EXPECT_EQ(Entry<RedrawFn>(viewer_, 10)(viewer_, 0), kSysOk);
    Settle(View()->Cache());
    ViewImageInfo i{};
    Entry<InfoFn>(viewer_, 5)(viewer_, &i);
    return i.rotation;
  }
  void* viewer_ = nullptr;
  Window win_;
  std::filesystem::path dir_;
  std::string saved_;
};

TEST_F(NavImageView, FitTurnsSquarePicturesAndOntoSquareWindowsToo) {
  const struct {
    const char* legend;
    int32_t pw, ph, ww, wh;
    int32_t rotation;
  } cases[] = {
      {"landscape on portrait", 320, 240, 240, 320, 90},
      {"portrait on portrait", 240, 320, 240, 320, 0},
      // A square counts as not narrower than tall; the media application's
      // build leaves both of these upright.
      {"square on portrait", 256, 256, 240, 320, 90},
      {"portrait on square", 240, 320, 240, 240, 90},
      {"landscape on square", 320, 240, 240, 240, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(RotationOn(c.pw, c.ph, c.ww, c.wh), c.rotation);
  }
}

TEST_F(NavImageView, ZoomKeepsTheViewCentreWhateverPointIsGiven) {
  Open(1024, 768, 240, 320);
  const int32_t corner[2] = {0, 0};
  ASSERT_EQ(Entry<ZoomFn>(viewer_, 17)(viewer_, 2000, corner), kSysOk);
  Settle(View()->Cache());
  const int32_t* shown = View()->Cache().Displayed();
  const int32_t withPoint[4] = {shown[0], shown[1], shown[2], shown[3]};
  ASSERT_EQ(Entry<ZoomFn>(viewer_, 17)(viewer_, 1000, nullptr), kSysOk);
  Settle(View()->Cache());
  ASSERT_EQ(Entry<ZoomFn>(viewer_, 17)(viewer_, 2000, nullptr), kSysOk);
  Settle(View()->Cache());
  shown = View()->Cache().Displayed();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(withPoint[i], shown[i]) << i;
  // Centred: as far past the window's left as past its right.
  EXPECT_NEAR(-withPoint[0], withPoint[2] - 240, 1);
}

// The display buffer of a whole picture takes nothing from the view's
// budget: a 600 x 600 PNG opens where the budget (about 760 KB after the
// window's composition) is below its 3 bytes a pixel, and closing it gives
// nothing back that was not taken.
TEST_F(NavImageView, AWholePictureOpensBeyondTheBudget) {
  ASSERT_EQ(SetWord(kViewPropBudget, 1000), kSysOk);
  win_.Make(240, 320);
  const ViewDisplay d = win_.Display();
  ASSERT_EQ(Entry<DisplayFn>(viewer_, 9)(viewer_, &d), kSysOk);
  const int64_t before = View()->Budget();
  ASSERT_LT(before, 3 * 600 * 600);
  const Bytes b = viewtest::PngFile(600, 600);
  std::ofstream(dir_ / "big.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  ASSERT_EQ(Entry<OpenFn>(viewer_, 12)(viewer_, 1, 0, u"/big.png"), kSysOk);
  Settle(View()->Cache());
  ViewImageInfo i{};
  Entry<InfoFn>(viewer_, 5)(viewer_, &i);
  EXPECT_EQ(i.width, 600);
  const Bytes small = viewtest::PngFile(30, 20);
  std::ofstream(dir_ / "small.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(small.data()),
             static_cast<std::streamsize>(small.size()));
  ASSERT_EQ(Entry<OpenFn>(viewer_, 12)(viewer_, 1, 0, u"/small.png"), kSysOk);
  Settle(View()->Cache());
  EXPECT_LE(View()->Cache().budget, before) << "no budget made out of the freed picture";
}

// The navigation build's view keeps no cell size of 80 and no loader
// option of 1: its strip cell follows the thumbnail height (+ 10) from the
// start, and its loader option starts at 0.
TEST_F(NavImageView, ConstructedWithoutTheMediaBuildsCellAndLoaderWords) {
  EXPECT_EQ(View()->StripCell(), 74);
  EXPECT_EQ(View()->LoaderOption(), 0u);
  win_.Make(240, 320);
  const ViewDisplay d = win_.Display();
  ASSERT_EQ(Entry<DisplayFn>(viewer_, 9)(viewer_, &d), kSysOk);
  const StripPlacement p = View()->PlaceStrip();
  EXPECT_EQ(p.rect[1], 123);
  EXPECT_EQ(p.rect[3], 197);
  const int32_t small[2] = {48, 40};
  ASSERT_EQ(Entry<SetPropFn>(viewer_, 7)(viewer_, kViewPropThumbSize, small, 8), kSysOk);
  EXPECT_EQ(View()->StripCell(), 50);
  ASSERT_EQ(SetWord(kViewPropLoaderOption, 1), kSysOk);
  EXPECT_EQ(View()->LoaderOption(), 1u);
}

// The zoom limits the view keeps for its display cache are refused with 5
// until the view has been opened (Init); afterwards they reach the cache.
TEST_F(NavImageView, ZoomLimitsNeedAnOpenedView) {
  void* fresh = nullptr;
  ASSERT_EQ(SysCompMgrCreateInstance(manager_, kClassImageViewer, &fresh), kSysOk);
  CIV3View* v = *reinterpret_cast<CIV3View**>(static_cast<char*>(fresh) + 2 * sizeof(void*));
  const struct {
    uint32_t id;
    int32_t value, before, after;
  } cases[] = {
      {kViewPropMaxZoom, 4000, kSysNotAvailable, kSysOk},
      {kViewPropMinZoom, 500, kSysNotAvailable, kSysOk},
      {kViewPropMinZoom, kZoomFit, kSysNotAvailable, kSysOk},
      // A wrong value or size is a bad argument in either state.
      {kViewPropMaxZoom, kZoomFill, kSysBadArg, kSysBadArg},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Entry<SetPropFn>(fresh, 7)(fresh, c.id, &c.value, 4), c.before) << c.value;
  EXPECT_EQ(v->Cache().maxZoom, 8000);
  EXPECT_EQ(v->Cache().minZoom, 1);
  const int64_t wide = 1;
  EXPECT_EQ(Entry<SetPropFn>(fresh, 7)(fresh, kViewPropMaxZoom, &wide, 8), kSysBadArg);
  // A refused Init leaves it closed.
  EXPECT_EQ(Entry<InitFn>(fresh, 0)(fresh, 1), kSysBadArg);
  EXPECT_EQ(Entry<SetPropFn>(fresh, 7)(fresh, kViewPropMaxZoom, &cases[0].value, 4),
            kSysNotAvailable);
  ASSERT_EQ(Entry<InitFn>(fresh, 0)(fresh, 0), kSysOk);
  for (const auto& c : cases)
    EXPECT_EQ(Entry<SetPropFn>(fresh, 7)(fresh, c.id, &c.value, 4), c.after) << c.value;
  EXPECT_EQ(v->Cache().maxZoom, 4000);
  EXPECT_EQ(v->Cache().minZoom, kZoomFit);
  SysCompUninit(fresh);
}

// Turned a quarter, the navigation build's strip is a band 80 pixels wide
// in the middle of the window whatever the cell size; upright it keeps the
// cell size (shrunk when the thumbnails do not fit).
TEST(NavStrip, TurnedBandsAreEightyPixelsWide) {
  const struct {
    const char* legend;
    int32_t w, h, angle, thumb, cell;
    int32_t rect[4];
    int32_t cells;
  } cases[] = {
      {"portrait turned", 240, 320, 90, 64, 74, {80, 0, 160, 320}, 3},
      {"thin cells turned back", 240, 320, 270, 64, 30, {80, 0, 160, 320}, 3},
      {"small thumbnails", 240, 320, 90, 30, 40, {80, 0, 160, 320}, 5},
      {"tall window", 480, 640, 270, 64, 74, {200, 0, 280, 640}, 5},
      {"narrower than the band", 60, 200, 90, 64, 74, {-10, 0, 70, 200}, 3},
      {"upright keeps the cell", 240, 320, 0, 64, 74, {0, 123, 240, 197}, 3},
      {"upright too small", 100, 100, 180, 64, 74, {0, 33, 100, 66}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    const StripPlacement p = StripPlace(c.w, c.h, c.angle, c.thumb, c.cell);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p.rect[i], c.rect[i]) << i;
    EXPECT_EQ(p.cells, c.cells);
    EXPECT_EQ(p.layout.cellLength, (p.length - 5 * c.cells - 5) / c.cells);
  }
}

int32_t NavTargetCount(int32_t* count, void*) {
  *count = 0;
  return 0;
}
int32_t NavTargetPath(int32_t, WCHAR* path, void*) {
  path[0] = 0;
  return 0;
}

// The navigation build's cache manager copies none of the settings'
// format, width and height at its set-up.
TEST(NavThumbCacheMan, InitCopiesNoTarget) {
  SysCompMgr* bare = nullptr;
  ASSERT_EQ(SysCompMgrCreate(nullptr, &bare), 0);
  CTESettings settings;
  const uint32_t init[3] = {0x15000454, 100, 75};
  settings.SetTarget(init);
  CTECacheMan cache(bare, &settings);
  EXPECT_EQ(cache.Init(&NavTargetCount, &NavTargetPath, nullptr), 3);
  uint32_t f = 1;
  int32_t w = 1, h = 1;
  cache.CopiedTarget(&f, &w, &h);
  EXPECT_EQ(f, 0u);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(settings.Width(), 100);
  SysCompMgrDestroy(bare);
}

}  // namespace
