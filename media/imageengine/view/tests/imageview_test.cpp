// The viewer component through its entry table: properties and the memory
// budget, single images from paths and streams (JPEG, PNG, GIF, damaged
// files), orientation, zoom and pan entries, and the key commands' timing
// on the virtual clock.
#include "media/imageview.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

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
  EXPECT_EQ(OpenPath(Write("vga.jpg", viewtest::Jpeg(640, 480))), kSysNoMemory);
  EXPECT_EQ(OpenPath(Write("chart.png", viewtest::PngFile(30, 20))), kSysNoMemory);
}

// The media build's view starts with a cell size of 80 and the loader
// option 1; the thumbnail size sets the cell to its height + 10. Its zoom
// limits are taken before Init as well.
TEST_F(ImageView, StripCellAndZoomLimitsAsConstructed) {
  EXPECT_EQ(View()->StripCell(), 80);
  EXPECT_EQ(View()->LoaderOption(), 1u);
  ASSERT_EQ(Display(240, 320), kSysOk);
  StripPlacement p = View()->PlaceStrip();
  EXPECT_EQ(p.rect[1], 120);
  EXPECT_EQ(p.rect[3], 200);
  ASSERT_EQ(SetWord(kViewPropRotation, 90), kSysOk);
  p = View()->PlaceStrip();
  EXPECT_EQ(p.rect[0], 80);
  EXPECT_EQ(p.rect[2], 160);
  const int32_t small[2] = {48, 40};
  ASSERT_EQ(Entry<SetPropFn>(viewer_, 7)(viewer_, kViewPropThumbSize, small, 8), kSysOk);
  EXPECT_EQ(View()->StripCell(), 50);
  p = View()->PlaceStrip();
  EXPECT_EQ(p.rect[0], 95);
  EXPECT_EQ(p.rect[2], 145);
  EXPECT_EQ(p.cells, 5);

  void* fresh = nullptr;
  ASSERT_EQ(SysCompMgrCreateInstance(manager_, kClassImageViewer, &fresh), kSysOk);
  const int32_t limit = 4000;
  EXPECT_EQ(Entry<SetPropFn>(fresh, 7)(fresh, kViewPropMaxZoom, &limit, 4), kSysOk);
  EXPECT_EQ(Entry<SetPropFn>(fresh, 7)(fresh, kViewPropMinZoom, &limit, 4), kSysOk);
  SysCompUninit(fresh);
}

TEST_F(ImageView, ReleasedWhileItsTimersRunNoStepArrives) {
  ASSERT_EQ(Display(), kSysOk);
  ASSERT_EQ(OpenPath(Write("photo.jpg", viewtest::Jpeg(2048, 1536))), kSysOk);
  Settle(View()->Cache());
  ASSERT_EQ(Entry<ZoomFn>(viewer_, 17)(viewer_, 2000, nullptr), kSysOk);
  ASSERT_EQ(Key(kKeyPanLeft, 0), kSysOk);  // the pan timer and a render pending
  SysCompUninit(viewer_);
  viewer_ = nullptr;
  Wait(500);
  SUCCEED();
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

namespace {

class Browsing : public ImageView {
 protected:
  void List(const std::vector<std::pair<std::string, Bytes>>& items, int32_t current = 0) {
    names_.clear();
    for (const auto& [name, bytes] : items) names_.push_back(Write(name, bytes));
    current_ = current;
    source_ = {&Count, &Current, &PathAt, this};
  }
  static int32_t Count(int32_t* n, void* u) {
    *n = static_cast<int32_t>(static_cast<Browsing*>(u)->names_.size());
    return 0;
  }
  static int32_t Current(int32_t* i, void* u) {
    *i = static_cast<Browsing*>(u)->current_;
    return 0;
  }
  static int32_t PathAt(int32_t i, WCHAR* out, void* u) {
    auto* b = static_cast<Browsing*>(u);
    if (i < 0 || i >= static_cast<int32_t>(b->names_.size())) return 1;
    std::copy(b->names_[i].begin(), b->names_[i].end(), out);
    out[b->names_[i].size()] = 0;
    return 0;
  }
  // The first item shown fades in: the result once that has ended.
  int32_t SetSource() {
    const int32_t st = Entry<int32_t (*)(void*, const ViewSource*)>(viewer_, 11)(viewer_, &source_);
    Wait(200);
    return st;
  }
  int32_t Next() { return SysCompEntry<int32_t (*)(void*)>(viewer_, 16)(viewer_); }
  int32_t Previous() { return SysCompEntry<int32_t (*)(void*)>(viewer_, 15)(viewer_); }
  // Until the slide has ended; the number of window presents on the way.
  int32_t Slide() {
    const int32_t before = win_.presents;
    for (int32_t t = 0; t < 400; ++t) Wait(1);
    return win_.presents - before;
  }
  // Generator runs of the full-size loader (its engine behind the
  // component record: entries, manager, engine).
  int32_t Decodes() {
    void* loader = nullptr;
    if (Entry<GetPropFn>(viewer_, 6)(viewer_, kViewPropFullLoader, &loader, sizeof(loader)) !=
            kSysOk ||
        !loader)
      return 0;
    auto* engine = *reinterpret_cast<CTEngine**>(static_cast<char*>(loader) + 2 * sizeof(void*));
    return engine ? engine->cacheMan.GeneratorStarts() : 0;
  }
  std::vector<std::u16string> names_;
  int32_t current_ = 0;
  int32_t writes_ = 0;
  ViewSource source_{};
};

TEST_F(Browsing, NeighboursSlideInAndDamagedItemsDoNotStopTheWay) {
  ASSERT_EQ(Display(), kSysOk);
  const Bytes whole = viewtest::Jpeg(640, 480);
  List({{"a.jpg", viewtest::Jpeg(2048, 1536)},
        {"b.jpg", whole},
        {"cut.jpg", Bytes(whole.begin(), whole.begin() + whole.size() / 3)},
        {"zero.jpg", {}},
        {"c.png", viewtest::PngFile(300, 200)}});
  win_.events.clear();
  const int32_t before = win_.presents;
  ASSERT_EQ(SetSource(), kSysOk);
  EXPECT_EQ(Info().index, 0);
  EXPECT_EQ(Info().width, 2048);
  // Faded in: seven frames between the rendering events.
  EXPECT_EQ(win_.presents - before, 7);
  ASSERT_GE(win_.events.size(), 3u);
  EXPECT_EQ(win_.events[1], std::make_pair(kViewEventRendering, 1));
  EXPECT_EQ(win_.events.back(), std::make_pair(kViewEventRendering, 0));
  EXPECT_EQ(Previous(), kSysBadArg);  // nothing before the first
  const auto first = win_.TopDown();
  win_.events.clear();
  ASSERT_EQ(Next(), kSysOk);
  EXPECT_EQ(Slide(), 10);
  EXPECT_EQ(Info().index, 1);
  EXPECT_EQ(win_.events.front(), std::make_pair(kViewEventImageShown, 1));
  EXPECT_NE(win_.TopDown(), first);
  EXPECT_TRUE(
      ce::write_png_565(viewtest::SnapshotPath("browse-b.png"), win_.TopDown().data(), 240, 320));
  for (int32_t i = 2; i < 5; ++i) {
    ASSERT_EQ(Next(), kSysOk) << i;
    Slide();
    EXPECT_EQ(Info().index, i);
  }
  EXPECT_EQ(Info().width, 300);
  EXPECT_EQ(Next(), kSysBadArg);  // nothing after the last
  // Back over the empty file: shown as nothing, zoom refused.
  ASSERT_EQ(Previous(), kSysOk);
  Slide();
  EXPECT_EQ(Info().index, 3);
  EXPECT_EQ(Info().zoom, 0);
  EXPECT_EQ(Entry<ZoomFn>(viewer_, 17)(viewer_, 2000, nullptr), kSysCompFail);
  // Zooming an item opens its file again.
  ASSERT_EQ(Previous(), kSysOk);
  Slide();
  ASSERT_EQ(Previous(), kSysOk);
  Slide();
  EXPECT_EQ(Entry<ZoomFn>(viewer_, 17)(viewer_, 1000, nullptr), kSysOk);
  Settle(View()->Cache());
  EXPECT_EQ(Info().zoom, 1000);
}

TEST_F(Browsing, BrowseKeysSlideOnAShortPressAndWaitForTheReleaseWhenHeld) {
  ASSERT_EQ(Display(), kSysOk);
  List({{"a.jpg", viewtest::Jpeg(320, 240)},
        {"b.jpg", viewtest::Jpeg(640, 480)},
        {"c.jpg", viewtest::Jpeg(480, 640)}});
  ASSERT_EQ(SetSource(), kSysOk);
  // Released before 400 ms: the slide to the next one.
  EXPECT_EQ(Key(kKeyNext, 0), kSysOk);
  Wait(100);
  EXPECT_EQ(Key(kKeyNext, 1), kSysOk);
  Slide();
  EXPECT_EQ(Info().index, 1);
  // Held past 400 ms: the strip, which stops at the last item and fades
  // out a second after the release.
  EXPECT_EQ(Key(kKeyNext, 0), kSysOk);
  Wait(390);
  EXPECT_FALSE(View()->StripShown());
  Wait(20);
  EXPECT_TRUE(View()->StripShown());
  EXPECT_EQ(Key(kKeyNext, 1), kSysOk);
  Wait(3000);
  EXPECT_FALSE(View()->StripShown());
  EXPECT_EQ(Info().index, 2);
  EXPECT_EQ(View()->ItemState(), 2);
  // With the strip off the neighbour comes at 400 ms.
  EXPECT_EQ(SetWord(kViewPropStrip, 0), kSysOk);
  EXPECT_EQ(Key(kKeyPrevious, 0), kSysOk);
  Wait(390);
  EXPECT_EQ(Info().index, 2);
  Wait(20);
  EXPECT_EQ(Info().index, 1);
  EXPECT_EQ(Key(kKeyPrevious, 1), kSysOk);
  Slide();
  EXPECT_EQ(Info().index, 1);
  // Off and on again at the source's current item; a turn redraws it.
  using ActivateFn = int32_t (*)(void*, int32_t);
  EXPECT_EQ(Entry<ActivateFn>(viewer_, 4)(viewer_, 0), kSysOk);
  EXPECT_EQ(Next(), kSysNotAvailable);
  current_ = 2;
  EXPECT_EQ(Entry<ActivateFn>(viewer_, 4)(viewer_, 1), kSysOk);
  Wait(200);
  EXPECT_EQ(Info().index, 2);
  EXPECT_EQ(SetWord(kViewPropRotation, 90), kSysOk);
  EXPECT_EQ(Entry<int32_t (*)(void*, int32_t)>(viewer_, 10)(viewer_, 0), kSysOk);
  EXPECT_EQ(Info().rotation, 90);
  EXPECT_EQ(Info().width, 640);
  current_ = 7;
  EXPECT_EQ(Entry<ActivateFn>(viewer_, 4)(viewer_, 0), kSysOk);
  EXPECT_EQ(Entry<ActivateFn>(viewer_, 4)(viewer_, 1), 1);
}

// Pictures hundreds of times taller than wide, browsed with "next" on a
// 240 x 320 display: each is drawn fitted by its height too, one column
// from the top row to the bottom one, with the black around it untouched.
TEST_F(Browsing, TallThinPicturesAreDrawnFittedByBothSides) {
  ASSERT_EQ(Display(), kSysOk);
  List({{"wide.jpg", viewtest::Jpeg(320, 240)},
        {"thin.png", viewtest::PngFile(5, 2000)},
        {"thin.jpg", viewtest::Jpeg(4, 3000)}});
  ASSERT_EQ(SetSource(), kSysOk);
  const struct { int32_t width, height; } shown[] = {{5, 2000}, {4, 3000}};
  for (int32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i + 1);
    ASSERT_EQ(Next(), kSysOk);
    Slide();
    Settle(View()->Cache());
    EXPECT_EQ(Info().index, i + 1);
    EXPECT_EQ(Info().width, shown[i].width);
    EXPECT_EQ(Info().height, shown[i].height);
    const std::vector<uint16_t> w = win_.TopDown();
    int32_t lit = 0, columns = 0;
    for (int32_t x = 0; x < 240; ++x) {
      int32_t inColumn = 0;
      for (int32_t y = 0; y < 320; ++y) inColumn += w[static_cast<size_t>(y) * 240 + x] != 0;
      columns += inColumn > 0;
      lit += inColumn;
    }
    EXPECT_EQ(columns, 1) << "one column wide";
    EXPECT_EQ(lit, 320) << "as tall as the display";
    // The picture's green runs from none at its top to full at its
    // bottom: the display's last row shows the picture's last rows.
    auto green = [&](int32_t y) { return (w[static_cast<size_t>(y) * 240 + 119] >> 5) & 63; };
    EXPECT_LE(green(0), 4);
    EXPECT_GE(green(319), 58);
  }
}

// A host opening a list item sets the source and restarts the view at
// once; the restart finds the picture in the full-size loader and decodes
// nothing. A picture changed on disk (another write time) or another path
// is made again; a turn is drawn from the picture the loader holds.
TEST_F(Browsing, ARestartKeepsAnUnchangedPictureAndShowsAChangedOneAgain) {
  using ActivateFn = int32_t (*)(void*, int32_t);
  auto restart = [&] {
    EXPECT_EQ(Entry<ActivateFn>(viewer_, 4)(viewer_, 0), kSysOk);
    EXPECT_EQ(Entry<ActivateFn>(viewer_, 4)(viewer_, 1), kSysOk);
    Wait(300);
  };
  auto fresh = [&] {
    EXPECT_EQ(SetWord(kViewPropRotation, 0), kSysOk);
    restart();
    return win_.TopDown();
  };
  // Written anew with a later write time, as a camera's new photo has.
  auto rewrite = [&](const std::string& name, const Bytes& bytes) {
    Write(name, bytes);
    const auto p = dir_ / name;
    std::filesystem::last_write_time(
        p, std::filesystem::last_write_time(p) + std::chrono::seconds(++writes_ * 10));
  };
  ASSERT_EQ(Display(), kSysOk);
  const Bytes a = viewtest::Jpeg(640, 480), b = viewtest::Jpeg(320, 240);
  List({{"a.jpg", a}, {"b.jpg", b}});
  // The open as the photo view makes it: no wait between the calls.
  ASSERT_EQ(Entry<int32_t (*)(void*, const ViewSource*)>(viewer_, 11)(viewer_, &source_), kSysOk);
  win_.events.clear();
  restart();
  const int32_t opening = Decodes();
  EXPECT_GE(opening, 1);
  EXPECT_EQ(win_.events.front(), std::make_pair(kViewEventImageShown, 0))
      << "the host hears of the item again";
  const auto opened = win_.TopDown();
  EXPECT_NE(win_.At(120, 160), 0);
  EXPECT_EQ(fresh(), opened);
  EXPECT_EQ(Decodes(), opening) << "the loader still holds it";

  struct Row {
    const char* change;
    std::function<void()> make;
    int32_t decodes;  // more than before the restart
    bool same;        // the window as opened
  } rows[] = {
      {"nothing", [] {}, 0, true},
      {"other bytes at the path", [&] { rewrite("a.jpg", b); }, 1, false},
      {"another path at the index", [&] { names_[0] = Write("c.jpg", viewtest::Jpeg(300, 200)); },
       1, false},
      {"a turn", [&] { SetWord(kViewPropRotation, 90); }, 0, false},
      {"the turn mode", [&] { SetWord(kViewPropOrientation, 0xa00011); }, 0, false},
      {"a zoom",
       [&] { Entry<ZoomFn>(viewer_, 17)(viewer_, 2000, nullptr), Settle(View()->Cache()); }, 0,
       true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.change);
    List({{"a.jpg", a}, {"b.jpg", b}});
    rewrite("a.jpg", a);
    SetWord(kViewPropRotation, 0);
    SetWord(kViewPropOrientation, 0xa00010);
    fresh();
    EXPECT_EQ(win_.TopDown(), opened);
    const int32_t before = Decodes();
    r.make();
    restart();
    EXPECT_EQ(Decodes() - before, r.decodes);
    EXPECT_EQ(Info().atFit, 1) << "a restart shows the item at fit";
    EXPECT_EQ(win_.TopDown() == opened, r.same);
  }

  // A file gone, and a veto, are shown as the fallback, and not kept.
  List({{"a.jpg", a}, {"b.jpg", b}});
  SetWord(kViewPropOrientation, 0xa00010);
  fresh();
  std::filesystem::remove(dir_ / "a.jpg");
  restart();
  EXPECT_EQ(win_.At(120, 160), 0);
  rewrite("a.jpg", a);
  restart();
  EXPECT_EQ(win_.TopDown(), opened);
  int32_t asked = 0;
  Entry<EventFn>(viewer_, 8)(
      viewer_,
      [](uint32_t e, int32_t, void* u) {
        return e == kViewEventImageShown ? ++*static_cast<int32_t*>(u), 1 : 0;
      },
      &asked);
  restart();
  EXPECT_GE(asked, 1);
  EXPECT_EQ(win_.At(120, 160), 0) << "vetoed now: not the kept picture";

  // A slide cut short by the restart: the window gets the whole new picture.
  Entry<EventFn>(viewer_, 8)(viewer_, &Window::Event, &win_);
  const auto second = [&] {
    current_ = 1;
    auto w = fresh();
    current_ = 0;
    fresh();
    return w;
  }();
  const int32_t before = Decodes();
  ASSERT_EQ(Next(), kSysOk);
  Wait(30);
  ASSERT_NE(win_.TopDown(), second) << "still sliding";
  current_ = 1;
  restart();
  EXPECT_EQ(Decodes(), before) << "both pictures were held";
  EXPECT_EQ(win_.TopDown(), second);
}

// An animated GIF in the list: the full-size loader's first frame is
// drawn, then the GIF player takes the window; zooming is refused (3) and
// a still GIF next to it zooms.
TEST_F(Browsing, AnAnimatedGifItemPlaysInThePlayerAndAStillOneZooms) {
  const std::vector<imgw::Rgb8> palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  std::vector<imgw::GifFrame> frames(3);
  for (int32_t i = 0; i < 3; ++i) {
    frames[i].w = 200, frames[i].h = 100, frames[i].delay = 10;
    frames[i].indexes.assign(200 * 100, static_cast<uint8_t>(i));
  }
  ASSERT_EQ(Display(), kSysOk);
  List({{"anim.gif", imgw::GifFrames(200, 100, 2, palette, frames)},
        {"still.gif", imgw::GifFrames(200, 100, 2, palette, {frames[0]})}});
  ASSERT_EQ(SetSource(), kSysOk);
  EXPECT_EQ(View()->ItemState(), 2);
  EXPECT_TRUE(View()->PlaysGif());
  EXPECT_EQ(Entry<ZoomFn>(viewer_, 17)(viewer_, 2000, nullptr), kSysCompFail);
  ASSERT_EQ(Next(), kSysOk);
  Slide();
  EXPECT_EQ(Info().index, 1);
  EXPECT_FALSE(View()->PlaysGif());
  EXPECT_EQ(Entry<ZoomFn>(viewer_, 17)(viewer_, 2000, nullptr), kSysOk);
  Settle(View()->Cache());
  EXPECT_EQ(Info().zoom, 2000);
}

TEST_F(Browsing, AnEmptyListShowsNothingAndTheHostsVetoShowsTheFallback) {
  ASSERT_EQ(Display(), kSysOk);
  // The error image: a green 24-bit frame; a second one is not taken.
  std::vector<uint8_t> green(40 * 20 * 3);
  for (size_t i = 0; i < green.size(); i += 3) green[i + 1] = 255;
  ImageFrame error{0x16000777, 40, 20, {120, 0, 0}, {green.data()}};
  ASSERT_EQ(Entry<SetPropFn>(viewer_, 7)(viewer_, kViewPropErrorImage, &error, sizeof(error)),
            kSysOk);
  ImageFrame odd{0x12345678, 40, 20, {120, 0, 0}, {green.data()}};
  EXPECT_EQ(Entry<SetPropFn>(viewer_, 7)(viewer_, kViewPropErrorImage, &odd, sizeof(odd)),
            kSysBadArg);
  List({});
  EXPECT_EQ(SetSource(), kSysOk);
  EXPECT_EQ(Next(), kSysOk);
  List({{"a.jpg", viewtest::Jpeg(320, 240)}});
  Entry<EventFn>(viewer_, 8)(
      viewer_, [](uint32_t e, int32_t, void*) { return e == kViewEventImageShown ? 1 : 0; },
      nullptr);
  EXPECT_EQ(SetSource(), kSysOk);
  EXPECT_EQ(Info().zoom, 0);
  EXPECT_EQ(Entry<ZoomFn>(viewer_, 17)(viewer_, 2000, nullptr), kSysCompFail);
  EXPECT_EQ(win_.At(120, 160), 0x07E0);  // the error image, fitted
  EXPECT_EQ(win_.At(120, 40), 0);
}

TEST_F(Browsing, ContinuousZoomKeysReopenTheItemAndStopAtTheLimits) {
  ASSERT_EQ(Display(), kSysOk);
  List({{"a.jpg", viewtest::Jpeg(64, 48)}});
  ASSERT_EQ(SetSource(), kSysOk);
  EXPECT_EQ(Key(kKeyZoomIn, 0), kSysOk);
  Wait(3000);
  EXPECT_EQ(Info().zoom, 8000);
  EXPECT_EQ(Key(kKeyZoomIn, 1), kSysOk);
  Settle(View()->Cache());
  EXPECT_EQ(Info().zoom, 8000);
  EXPECT_EQ(SetWord(kViewPropMinZoom, kZoomFit), kSysOk);
  EXPECT_EQ(Key(kKeyZoomOut, 0), kSysOk);
  Wait(3000);
  EXPECT_EQ(Key(kKeyZoomOut, 1), kSysOk);
  Settle(View()->Cache());
  EXPECT_EQ(Info().zoom, View()->Cache().FitZoom());
  EXPECT_EQ(Info().atFit, 1);
}

}  // namespace

namespace {

TEST_F(ImageView, APreviewOpensWithoutRenderingUntilTheFirstZoom) {
  ASSERT_EQ(Display(), kSysOk);
  std::vector<uint16_t> px(160 * 120, 0x001F);
  ImageFrame preview{
      viewtest::kRgb565, 160, 120, {320, 0, 0}, {reinterpret_cast<uint8_t*>(px.data())}};
  using PreviewFn = int32_t (*)(void*, int32_t, int32_t, const void*, ImageFrame*);
  const std::u16string path = Write("vga.jpg", viewtest::Jpeg(640, 480));
  EXPECT_EQ(Entry<PreviewFn>(viewer_, 13)(viewer_, 1, 0, path.c_str(), nullptr), kSysBadArg);
  ASSERT_EQ(Entry<PreviewFn>(viewer_, 13)(viewer_, 1, 0, path.c_str(), &preview), kSysOk);
  Settle(View()->Cache());
  EXPECT_EQ(win_.presents, 0);
  EXPECT_EQ(Entry<ZoomFn>(viewer_, 17)(viewer_, 500, nullptr), kSysOk);
  Settle(View()->Cache());
  EXPECT_GT(win_.presents, 0);
  EXPECT_EQ(Info().zoom, 500);
}

}  // namespace
