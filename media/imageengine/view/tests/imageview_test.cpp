// The viewer component through its entry table: properties and the memory
// budget, single images from paths and streams (JPEG, PNG, GIF, damaged
// files), orientation, zoom and pan entries, and the key commands' timing
// on the virtual clock.
#include "media/imageview.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ce/files.h"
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
using GetPropFn = int32_t (*)(void*, uint32_t, void*, int32_t);
using DisplayFn = int32_t (*)(void*, const ViewDisplay*);
using OpenFn = int32_t (*)(void*, int32_t, int32_t, const void*);
using KeyFn = int32_t (*)(void*, uint32_t, int32_t, const int32_t*);
using InfoFn = int32_t (*)(void*, ViewImageInfo*);
using EventFn = int32_t (*)(void*, ViewEventFn, void*);
using ZoomFn = int32_t (*)(void*, int32_t, const int32_t*);
using PanFn = int32_t (*)(void*, int32_t, int32_t);

class ImageView : public viewtest::ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    ASSERT_EQ(ImageViewerRegister(manager_), kSysOk);
    ASSERT_EQ(SysCompMgrCreateInstance(manager_, kClassImageViewer, &viewer_), kSysOk);
    ASSERT_EQ(Entry<InitFn>(viewer_, 0)(viewer_, 0), kSysOk);
    Entry<EventFn>(viewer_, 8)(viewer_, &Window::Event, &win_);
    dir_ = std::filesystem::temp_directory_path() /
           ("imageview-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    ce::set_device_root(dir_.string());
  }
  void TearDown() override {
    if (viewer_) SysCompUninit(viewer_);
    std::filesystem::remove_all(dir_);
    ViewTest::TearDown();
  }
  CIV3View* View() {
    return *reinterpret_cast<CIV3View**>(static_cast<char*>(viewer_) + 2 * sizeof(void*));
  }
  int32_t SetWord(uint32_t id, int32_t v) {
    return Entry<SetPropFn>(viewer_, 7)(viewer_, id, &v, 4);
  }
  int32_t Display(int32_t w = 240, int32_t h = 320) {
    win_.Make(w, h);
    const ViewDisplay d = win_.Display();
    return Entry<DisplayFn>(viewer_, 9)(viewer_, &d);
  }
  std::u16string Write(const std::string& name, const Bytes& b) {
    const auto p = dir_ / name;
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
    return u"/" + std::u16string(name.begin(), name.end());
  }
  int32_t OpenPath(const std::u16string& path) {
    return Entry<OpenFn>(viewer_, 12)(viewer_, 1, 0, path.c_str());
  }
  int32_t Key(uint32_t code, int32_t released) {
    return Entry<KeyFn>(viewer_, 14)(viewer_, code, released, nullptr);
  }
  ViewImageInfo Info() {
    ViewImageInfo i{};
    Entry<InfoFn>(viewer_, 5)(viewer_, &i);
    return i;
  }
  void Wait(int32_t ms) {
    for (int32_t t = 0; t < ms; ++t) {
      ce::virtual_clock_advance(1);
      viewtest::Pump();
    }
  }
  void* viewer_ = nullptr;
  Window win_;
  std::filesystem::path dir_;
};

TEST_F(ImageView, PropertiesAndTheBudget) {
  uint32_t id = 0;
  EXPECT_EQ(SysCompGetClassId(viewer_, &id), kSysOk);
  EXPECT_EQ(id, kClassImageViewer);
  EXPECT_EQ(Entry<InitFn>(viewer_, 0)(viewer_, 1), kSysBadArg);
  int32_t budget = 0;
  EXPECT_EQ(SetWord(kViewPropBudget, 0), kSysOk);
  Entry<GetPropFn>(viewer_, 6)(viewer_, kViewPropBudget, &budget, 4);
  EXPECT_EQ(budget, -1);
  EXPECT_EQ(SetWord(kViewPropBudget, 1129), kSysOk);
  Entry<GetPropFn>(viewer_, 6)(viewer_, kViewPropBudget, &budget, 4);
  EXPECT_EQ(budget, 1048576);
  // Rotation: only quarter turns.
  EXPECT_EQ(SetWord(kViewPropRotation, 45), kSysBadArg);
  EXPECT_EQ(View()->Rotation(), 0);
  EXPECT_EQ(SetWord(kViewPropRotation, 90), kSysOk);
  EXPECT_EQ(SetWord(kViewPropEffect, 7), kSysCompFail);
  const int32_t thin[2] = {0, 70};
  EXPECT_EQ(Entry<SetPropFn>(viewer_, 7)(viewer_, kViewPropThumbSize, thin, 8), kSysBadArg);
  EXPECT_EQ(SetWord(kViewPropMaxZoom, kZoomFit), kSysBadArg);
  // Two text pointers, as wide as pointers are; five pairs at most.
  const char16_t* pair[2] = {u"\\Card", u"\\Card\\Thumbs"};
  EXPECT_EQ(Entry<SetPropFn>(viewer_, 7)(viewer_, kViewPropFolders, pair, sizeof(pair) - 1),
            kSysBadArg);
  for (int32_t i = 0; i < 5; ++i)
    EXPECT_EQ(Entry<SetPropFn>(viewer_, 7)(viewer_, kViewPropFolders, pair, sizeof(pair)), kSysOk);
  EXPECT_EQ(Entry<SetPropFn>(viewer_, 7)(viewer_, kViewPropFolders, pair, sizeof(pair)),
            kSysNotAvailable);
  EXPECT_EQ(View()->Budget(), 1048576 - 5 * 1024);
  ImageFrame f{};
  EXPECT_EQ(Entry<GetPropFn>(viewer_, 6)(viewer_, kViewPropFullPicture, &f, sizeof(f)),
            kSysNotAvailable);
  // Below the fixed reserve: every later reservation fails with 4.
  EXPECT_EQ(SetWord(kViewPropBudget, 100), kSysOk);
  Entry<GetPropFn>(viewer_, 6)(viewer_, kViewPropBudget, &budget, 4);
  EXPECT_EQ(budget, -5120);
  EXPECT_EQ(Display(), kSysNoMemory);
}

TEST_F(ImageView, PhotosOfEveryKindOpenFitAndDamagedOnesFallBack) {
  ASSERT_EQ(Display(), kSysOk);
  const struct {
    const char* name;
    Bytes bytes;
    int32_t status, width, height;
  } cases[] = {
      {"photo.jpg", viewtest::Jpeg(2048, 1536), 0, 2048, 1536},
      {"vga.jpg", viewtest::Jpeg(640, 480), 0, 640, 480},
      {"portrait.jpg", viewtest::Jpeg(480, 640), 0, 480, 640},
      {"chart.png", viewtest::PngFile(300, 200), 0, 300, 200},
      {"empty.jpg", {}, kSysCompFail, 0, 0},
      {"text.jpg", Bytes{'h', 'e', 'l', 'l', 'o', '!', '!', '!'}, kSysCompFail, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OpenPath(Write(c.name, c.bytes)), c.status);
    Settle(View()->Cache());
    if (c.status) continue;
    const ViewImageInfo i = Info();
    EXPECT_EQ(i.width, c.width);
    EXPECT_EQ(i.height, c.height);
    EXPECT_EQ(i.atFit, 1);
    EXPECT_NE(win_.At(120, 160), 0);
    EXPECT_TRUE(ce::write_png_565(viewtest::SnapshotPath(std::string("open-") + c.name + ".png"),
                                  win_.TopDown().data(), 240, 320));
  }
  // A truncated photo shows what decoded; one with a broken Exif block
  // still shows the picture.
  const Bytes whole = viewtest::Jpeg(640, 480);
  EXPECT_EQ(OpenPath(Write("cut.jpg", Bytes(whole.begin(), whole.begin() + whole.size() / 3))),
            kSysOk);
  Settle(View()->Cache());
  EXPECT_NE(win_.At(120, 130), 0);
  Bytes exif = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x10, 'E',  'x',  'i',  'f',
                0,    0,    'M',  'M',  0,    42,   0xFF, 0xFF, 0xFF, 0xFF};
  exif.insert(exif.end(), whole.begin() + 2, whole.end());
  EXPECT_EQ(OpenPath(Write("exif.jpg", exif)), kSysOk);
  Settle(View()->Cache());
  EXPECT_EQ(Info().width, 640);
  // Kinds: 3 is not supported, others are wrong.
  EXPECT_EQ(Entry<OpenFn>(viewer_, 12)(viewer_, 3, 0, u"x"), kSysCompFail);
  EXPECT_EQ(Entry<OpenFn>(viewer_, 12)(viewer_, 9, 0, u"x"), kSysBadArg);
  EXPECT_EQ(OpenPath(u"/no/such/file.jpg"), kSysBadArg);
}

TEST_F(ImageView, AnimatedGifsLoopInThePlayerAndStillOnesZoom) {
  ASSERT_EQ(Display(), kSysOk);
  const std::vector<imgw::Rgb8> palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  std::vector<imgw::GifFrame> frames(3);
  for (int32_t i = 0; i < 3; ++i) {
    frames[i].w = 200, frames[i].h = 100, frames[i].delay = 10;
    frames[i].indexes.assign(200 * 100, static_cast<uint8_t>(i));
  }
  ASSERT_EQ(OpenPath(Write("anim.gif", imgw::GifFrames(200, 100, 2, palette, frames))), kSysOk);
  EXPECT_TRUE(View()->PlaysGif());
  EXPECT_EQ(win_.At(120, 160), 0xF800);  // red, the first frame
  EXPECT_EQ(Entry<ZoomFn>(viewer_, 17)(viewer_, 2000, nullptr), kSysCompFail);
  EXPECT_EQ(Entry<PanFn>(viewer_, 18)(viewer_, 5, 0), kSysBadArg);
  // Red, green, blue, red again after the end: the view plays it once more.
  std::vector<uint16_t> seen = {win_.At(120, 160)};
  for (int32_t t = 0; t < 1000 && seen.size() < 6; ++t) {
    Wait(1);
    if (win_.At(120, 160) != seen.back()) seen.push_back(win_.At(120, 160));
  }
  EXPECT_EQ(seen, (std::vector<uint16_t>{0xF800, 0x07E0, 0x001F, 0xF800, 0x07E0, 0x001F}));
  // One frame: a still picture that zooms.
  frames.resize(1);
  ASSERT_EQ(OpenPath(Write("still.gif", imgw::GifFrames(200, 100, 2, palette, frames))), kSysOk);
  EXPECT_FALSE(View()->PlaysGif());
  Settle(View()->Cache());
  EXPECT_EQ(win_.At(120, 160), 0xF800);
  EXPECT_EQ(Entry<ZoomFn>(viewer_, 17)(viewer_, 2000, nullptr), kSysOk);
  EXPECT_EQ(Entry<PanFn>(viewer_, 18)(viewer_, 5, 0), kSysBadArg);
}

TEST_F(ImageView, ZoomKeysStepAndTurnsFollowTheRotation) {
  ASSERT_EQ(Display(), kSysOk);
  ASSERT_EQ(OpenPath(Write("vga.jpg", viewtest::Jpeg(640, 480))), kSysOk);
  Settle(View()->Cache());
  EXPECT_EQ(Info().zoom, 375);
  EXPECT_EQ(Key(kKeyZoomStepIn, 0), kSysOk);
  Settle(View()->Cache());
  EXPECT_EQ(Info().zoom, 500);
  EXPECT_EQ(Info().atFit, 0);
  EXPECT_EQ(Entry<ZoomFn>(viewer_, 17)(viewer_, kZoomFit, nullptr), kSysOk);
  Settle(View()->Cache());
  EXPECT_EQ(Info().zoom, 375);
  EXPECT_EQ(Key(0x1234, 0), kSysBadArg);
  // A quarter turn: the picture is 480 x 640 on screen and fills the window.
  EXPECT_EQ(SetWord(kViewPropRotation, 90), kSysOk);
  EXPECT_EQ(Entry<int32_t (*)(void*, int32_t)>(viewer_, 10)(viewer_, 0), kSysOk);
  Settle(View()->Cache());
  EXPECT_EQ(Info().rotation, 90);
  EXPECT_EQ(Info().width, 480);
  EXPECT_EQ(Info().height, 640);
  EXPECT_EQ(Info().zoom, 500);
  EXPECT_TRUE(ce::write_png_565(viewtest::SnapshotPath("view-turn-90.png"), win_.TopDown().data(),
                                240, 320));
  // Turning to the window: a landscape photo on the portrait screen.
  EXPECT_EQ(SetWord(kViewPropRotation, 0), kSysOk);
  EXPECT_EQ(SetWord(kViewPropOrientation, static_cast<int32_t>(kOrientTurn)), kSysOk);
  EXPECT_EQ(Entry<int32_t (*)(void*, int32_t)>(viewer_, 10)(viewer_, 0), kSysOk);
  Settle(View()->Cache());
  EXPECT_EQ(Info().rotation, 90);
}

TEST_F(ImageView, PanKeysMoveOnceOnAShortPressAndGrowWhileHeld) {
  ASSERT_EQ(Display(), kSysOk);
  ASSERT_EQ(OpenPath(Write("photo.jpg", viewtest::Jpeg(2048, 1536))), kSysOk);
  Settle(View()->Cache());
  ASSERT_EQ(Entry<ZoomFn>(viewer_, 17)(viewer_, 2000, nullptr), kSysOk);
  Settle(View()->Cache());
  ASSERT_EQ(Entry<PanFn>(viewer_, 18)(viewer_, 10000, 0), kSysOk);
  const int32_t left = View()->Cache().Displayed()[0], top = View()->Cache().Displayed()[1];
  ASSERT_EQ(left, 0);
  // Short press: nothing before 200 ms, then 32 pixels.
  EXPECT_EQ(Key(kKeyPanRight, 0), kSysOk);
  EXPECT_TRUE(View()->KeyHeld());
  EXPECT_EQ(Key(kKeyPanUp, 0), kSysOk);  // a second key while one is held
  Wait(50);
  EXPECT_EQ(Key(kKeyPanRight, 1), kSysOk);
  EXPECT_FALSE(View()->KeyHeld());
  Wait(140);
  EXPECT_EQ(View()->Cache().Displayed()[0], left);
  Wait(20);
  EXPECT_EQ(View()->Cache().Displayed()[0], left - 32);
  EXPECT_EQ(View()->Cache().Displayed()[1], top);
  // Held: 16 per tick, growing by 5 % a tick up to 64.
  win_.events.clear();
  std::vector<int32_t> at;
  EXPECT_EQ(Key(kKeyPanRight, 0), kSysOk);
  for (int32_t t = 0; t < 200 + 80 * 51; ++t) {
    Wait(1);
    const int32_t now = View()->Cache().Displayed()[0];
    if (at.empty() ? now != left - 32 : now != at.back()) at.push_back(now);
  }
  ASSERT_GE(at.size(), 3u);
  EXPECT_EQ(at[0], left - 32 - 16);
  EXPECT_EQ(at[1] - at[0], -16);
  // Steps grow to 64 and no further.
  int32_t largest = 0;
  for (size_t i = 1; i + 1 < at.size(); ++i) {
    EXPECT_LE(at[i] - at[i - 1], at[i - 1] - (i > 1 ? at[i - 2] : left - 32)) << i;
    largest = std::max(largest, at[i - 1] - at[i]);
  }
  EXPECT_EQ(largest, 64);
  EXPECT_EQ(Key(kKeyPanRight, 1), kSysOk);
  Wait(300);
  ASSERT_FALSE(win_.events.empty());
  EXPECT_EQ(win_.events.front(), std::make_pair(kViewEventPanning, 1));
  EXPECT_EQ(win_.events.back(), std::make_pair(kViewEventPanning, 0));
}

}  // namespace
