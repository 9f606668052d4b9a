// The slide players one by one: still timing, placement and turning, the
// GIF player's display time across a pause, the transition player's frame
// budgets and motions, and the effect manager's draws and mask folders.
#include <algorithm>
#include <cstring>

#include "slidetest.h"

namespace {

using st::SlideTest;
using st::Surface;

// A 24-bit picture filled with one colour and a white top-left block.
struct Picture {
  // The planes belong to this struct, which frees them in its destructor, so it must outlive the
  // frame address a test hands to a player.
  Picture(int32_t w, int32_t h) {
    frame.format = 0x16000777, frame.width = w, frame.height = h;
    FrameAllocPlanes(&frame);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        uint8_t* p = frame.planes[0] + static_cast<size_t>(y) * frame.strides[0] + x * 3;
        // The block takes a quarter of each side, rounded down: 25 x 15 pixels for a 100 x 60
        // picture, 30 x 50 for 120 x 200. Where it lands on the surface shows how the picture was
        // turned.
        const bool corner = x < w / 4 && y < h / 4;
        p[0] = corner ? 255 : 200, p[1] = corner ? 255 : 40, p[2] = corner ? 255 : 40;
      }
  }
  ~Picture() { FrameFreePlanes(&frame); }
  ImageFrame frame{};
};

// The limits leave room for small conversion errors. The fill colour 200, 40, 40 passes neither
// test, so black means background and white means the corner block.
bool IsBlack(const uint8_t* p) { return p[0] < 8 && p[1] < 8 && p[2] < 8; }
bool IsWhite(const uint8_t* p) { return p[0] > 240 && p[1] > 240 && p[2] > 240; }

// The budget is whole seconds times the frame rate, with the division first: 4999 ms gives 4
// seconds and 4 * 13 = 52 frames, and 999 ms gives none.
TEST(StillPlayer, DisplayTimeCountsWholeSecondsOfFrames) {
  Surface s(320, 240);
  CStillPlayer still;
  ASSERT_EQ(still.Open(nullptr, nullptr, nullptr), 2);
  ASSERT_EQ(still.Open(&s.record, nullptr, nullptr), 0);
  still.SetFps(13);
  const struct {
    int32_t ms, frames;
  } cases[] = {{4999, 52}, {4000, 52}, {1000, 13}, {999, 0}, {0, 0}};
  for (const auto& c : cases) {
    still.SetTiming(c.ms, 1000);
    EXPECT_EQ(still.Frames(), c.frames) << c.ms;
  }
  // A slide lasts its frames steps, drawn at every one.
  Picture pic(64, 48);
  ASSERT_EQ(still.Load(&pic.frame), 0);
  still.SetTiming(1000, 0);
  // Step answers non-zero on the thirteenth frame itself, which is drawn too. The loop counts the
  // twelve zero answers, so the count starts at 1 to include that last step.
  int32_t steps = 1;
  while (still.Step() == 0) ++steps;
  EXPECT_EQ(steps, 13);
  EXPECT_EQ(s.presents, 13);
  EXPECT_EQ(still.Load(nullptr), 2);
  // A surface that cannot be locked: the step still counts.
  s.failLock = true;
  EXPECT_EQ(still.Draw(), 7);
}

TEST(StillPlayer, SmallPictureIsCentredOnBlack) {
  Surface s(320, 240);
  // The surface starts out grey, which fails IsBlack, so the margin checks hold only if Draw
  // itself paints around the picture.
  std::fill(s.frame.planes[0], s.frame.planes[0] + s.frame.strides[0] * 240, 0x77);
  CStillPlayer still;
  still.Open(&s.record, nullptr, nullptr);
  // Centring gives (320 - 100) / 2 = 110 and (240 - 60) / 2 = 90, so the picture fills columns 110
  // to 209 and rows 90 to 149. The probes sit on both sides of those limits.
  Picture pic(100, 60);
  ASSERT_EQ(still.Load(&pic.frame), 0);
  ASSERT_EQ(still.Draw(), 0);
  // Drawn at its own size at (110, 90).
  EXPECT_TRUE(IsBlack(s.At(0, 0)));
  EXPECT_TRUE(IsBlack(s.At(109, 120)));
  EXPECT_TRUE(IsBlack(s.At(160, 89)));
  EXPECT_TRUE(IsWhite(s.At(112, 92)));
  EXPECT_FALSE(IsBlack(s.At(209, 149)));
  EXPECT_TRUE(IsBlack(s.At(210, 120)));
  EXPECT_TRUE(IsBlack(s.At(160, 150)));
  s.dumpDir = st::SnapshotDir("still-small");
  EXPECT_TRUE(s.Save(0));
}

TEST(StillPlayer, PortraitTurnsOnALandscapeSurfaceOnlyWhenTheModeSaysSo) {
  Surface s(320, 240);
  Picture pic(120, 200);
  CStillPlayer still;
  still.Open(&s.record, nullptr, nullptr);
  still.SetFitRotate(kFitNoTurn);
  ASSERT_EQ(still.Load(&pic.frame), 0);
  EXPECT_EQ(still.Converted()->width, 120);
  EXPECT_EQ(still.Converted()->height, 200);
  still.Draw();
  EXPECT_TRUE(IsWhite(s.At(100 + 5, 20 + 5)));  // corner stays top left
  // The turn happens while Load converts the picture, so the test loads again after changing the
  // mode.
  still.SetFitRotate(kFitTurnOneWay);
  ASSERT_EQ(still.Load(&pic.frame), 0);
  EXPECT_EQ(still.Converted()->width, 200);
  EXPECT_EQ(still.Converted()->height, 120);
  still.Draw();
  // Orientation 3 (transposed, columns mirrored): the top-left block goes
  // to the top right.
  EXPECT_TRUE(IsWhite(s.At(60 + 195, 60 + 5)));
  EXPECT_FALSE(IsWhite(s.At(60 + 5, 60 + 5)));
  // A square counts as not wider than tall.
  Picture square(100, 100);
  ASSERT_EQ(still.Load(&square.frame), 0);
  still.Draw();
  EXPECT_TRUE(IsWhite(s.At(110 + 95, 70 + 5)));
}

class GifPlayer : public SlideTest {};

int32_t FakeAnimationPlays() {
  return st::FakeAnimation::last ? st::FakeAnimation::last->plays : 0;
}

TEST_F(GifPlayer, PauseKeepsTheRestOfTheDisplayTimeAndShortPassesRepeat) {
  ce::VirtualClockScope clock(10000);
  Surface s(320, 240);
  {
    // The inner block destroys the player before the last check, while the clock and the surface
    // still exist.
    CGIFPlayer gif;
    EXPECT_EQ(gif.Open(&s.record, nullptr, manager_), 2);
    EXPECT_EQ(gif.Open(&s.record, u"/pics/a.gif", manager_), 0);
    gif.SetTiming(4000, 1000);
    ASSERT_EQ(gif.Start(), 0);
    st::Run(1500);
    EXPECT_EQ(gif.Step(), 0);
    EXPECT_EQ(gif.Pause(0, 0), 0);
    EXPECT_EQ(gif.Remaining(), 2500u);
    st::Run(10000);  // paused: nothing runs out
    EXPECT_EQ(gif.Step(), 0);
    ASSERT_EQ(gif.Resume(), 0);
    // The pause came after 1500 of 4000 ms. 2400 ms more leave 100, so Step still answers 0;
    // another 200 ms pass the end and it answers -1. Had the paused time counted, the slide would
    // have ended long before.
    st::Run(2400);
    EXPECT_EQ(gif.Step(), 0);
    st::Run(200);
    EXPECT_EQ(gif.Step(), -1);
    // Passes of 1000 ms repeat the animation within the display time:
    // plays at 0, 1000 (pause), resume, then 1000 ms later.
    EXPECT_GE(FakeAnimationPlays(), 3);
  }
  EXPECT_EQ(st::FakeAnimation::last, nullptr);  // released with the player
}

// A picture in the thumbnail engine's format.
struct YuvPicture {
  YuvPicture(int32_t w, int32_t h, uint8_t luma) {
    frame.format = 0x50001811, frame.width = w, frame.height = h;
    FrameAllocPlanes(&frame);
    std::memset(frame.planes[0], luma, static_cast<size_t>(frame.strides[0]) * h);
    // The chroma planes have half as many rows, rounded up so that an odd height keeps its last
    // one: 5 luma rows need 3. The value 128 is neutral, so the picture is plain grey.
    std::memset(frame.planes[1], 128, static_cast<size_t>(frame.strides[1]) * ((h + 1) / 2));
    std::memset(frame.planes[2], 128, static_cast<size_t>(frame.strides[2]) * ((h + 1) / 2));
  }
  ~YuvPicture() { FrameFreePlanes(&frame); }
  ImageFrame frame{};
};

class TransitionPlayer : public SlideTest {};

TEST_F(TransitionPlayer, FrameBudgetsFollowTheTimes) {
  Surface s(320, 240);
  CTransitionPlayer tp(kFitTurnOneWay, 0);
  EXPECT_EQ(tp.Open(&s.record, nullptr, nullptr), 2);
  ASSERT_EQ(tp.Open(&s.record, nullptr, manager_), 0);
  tp.SetFps(13);
  // The short budget is 70 % of the display frames, rounded down: 52 gives 36 and 26 gives 18. The
  // transition has a budget of its own, so a display time under one second still leaves its 13
  // frames.
  const struct {
    int32_t display, transition, displayFrames, shortFrames, transitionFrames;
  } cases[] = {{4000, 1000, 52, 36, 13},
               {4500, 1000, 52, 36, 13},
               {999, 1000, 0, 0, 13},
               {2000, 0, 26, 18, 0}};
  for (const auto& c : cases) {
    tp.SetTiming(c.display, c.transition);
    EXPECT_EQ(tp.DisplayFrames(), c.displayFrames) << c.display;
    EXPECT_EQ(tp.ShortFrames(), c.shortFrames) << c.display;
    EXPECT_EQ(tp.TransitionFrames(), c.transitionFrames) << c.display;
  }
  YuvPicture a(320, 240, 60), b(320, 240, 200);
  // Type 4 adds transition and display frames, 13 + 52 = 65, and keeps the 13 when the display
  // budget is 0. Types 2 and 3 use the short budget alone, so 999 ms leaves type 2 without a
  // frame.
  const struct {
    int32_t type, param, display, frames;
  } slides[] = {
      {4, 1, 4000, 65}, {2, 0, 4000, 36}, {3, 5, 4000, 36}, {2, 9, 999, 0}, {4, 1, 999, 13}};
  for (const auto& c : slides) {
    const TransitionRequest req{c.type, c.param, 0, &b.frame};
    ASSERT_EQ(tp.Prepare(&req), 0);
    tp.SetTiming(c.display, 1000);
    // The surface counts presents across slides, so the difference is compared. Unlike the still
    // player's last step, the step that ends a slide here presents nothing, which is why frames
    // starts at 0.
    const int32_t before = s.presents;
    int32_t frames = 0;
    while (tp.Step() == 0) ++frames;
    EXPECT_EQ(frames, c.frames) << c.type << " " << c.display;
    EXPECT_EQ(s.presents - before, c.frames);
  }
  EXPECT_EQ(tp.Prepare(nullptr), 2);
  // A mask that cannot be loaded.
  const TransitionRequest bad{1, reinterpret_cast<intptr_t>(u"/pics/none.jpg"), 0, &a.frame};
  EXPECT_EQ(tp.Prepare(&bad), kSlideMaskLoadFailed);
}

TEST_F(TransitionPlayer, TheSpeedTestReadsTheClockAndOnlyRunsWithAnOldPicture) {
  ce::VirtualClockScope clock(1000);
  Surface s(320, 240);
  CTransitionPlayer tp(kFitTurnOneWay, 0);
  ASSERT_EQ(tp.Open(&s.record, nullptr, manager_), 0);
  tp.SetFps(13);
  tp.SetTiming(4000, 1000);
  YuvPicture a(320, 240, 60), b(320, 240, 200);
  const TransitionRequest first{4, 1, 0, &a.frame};
  ASSERT_EQ(tp.Prepare(&first), 0);
  tp.Step();
  EXPECT_EQ(tp.SpeedTestPending(), 1);  // no old picture yet
  // Preparing b makes a the old picture, so the next Step has both and can run the test.
  const TransitionRequest second{4, 1, 0, &b.frame};
  ASSERT_EQ(tp.Prepare(&second), 0);
  tp.Step();
  // The virtual clock does not move during the step: 24-bit RGB stays.
  EXPECT_EQ(tp.SpeedTestPending(), 0);
  EXPECT_EQ(tp.NextFormat(), 0x16000777u);
  EXPECT_EQ(tp.OutputFormat(), 0x16000777u);
}

// The format switch after the speed test converts the last picture into
// the new format; it was turned when it was first converted and is not
// turned again.
TEST_F(TransitionPlayer, AFormatSwitchKeepsTheOldPicturesOrientation) {
  Surface s(320, 240);
  CTransitionPlayer tp(kFitNoTurn, 90);
  ASSERT_EQ(tp.Open(&s.record, nullptr, manager_), 0);
  tp.SetFps(13);
  tp.SetTiming(4000, 1000);
  // Turned, 160 x 120 becomes 120 x 160, and fitting to the height of 240 scales it by 1.5 to 180
  // x 240. A second turn would leave the old picture wider than tall.
  YuvPicture a(160, 120, 60), b(160, 120, 200);
  const TransitionRequest first{4, 1, 0, &a.frame};
  ASSERT_EQ(tp.Prepare(&first), 0);
  ASSERT_NE(tp.NewPicture(), nullptr);
  EXPECT_EQ(tp.NewPicture()->width, 180);  // turned a quarter, fitted
  EXPECT_EQ(tp.NewPicture()->height, 240);
  // The format set here waits for the next Prepare, which takes it over for the output and
  // converts the old picture along with it.
  tp.SetNextFormat(0x50001811);
  const TransitionRequest second{4, 1, 0, &b.frame};
  ASSERT_EQ(tp.Prepare(&second), 0);
  EXPECT_EQ(tp.OutputFormat(), 0x50001811u);
  const ImageFrame* old = tp.OldPicture();
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(old->format, 0x50001811u);
  EXPECT_EQ(old->width, 180);
  EXPECT_EQ(std::abs(old->height), 240);
  // A luma near 60 proves that this is picture a and not b, which has 200.
  EXPECT_NEAR(old->planes[0][0], 60, 4);
}

TEST_F(TransitionPlayer, MaskPicturesAreReducedFittedAndUpright) {
  Surface s(320, 240);
  CTransitionPlayer tp(kFitTurnOneWay, 0);
  ASSERT_EQ(tp.Open(&s.record, nullptr, manager_), 0);
  // 1000 x 800: halved (500 x 400 reaches the surface), then fitted.
  st::Bytes grey(1000 * 800, 90);
  Put("m/big.jpg", imgw::Jpeg(1000, 800, 1, grey, 90));
  ImageFrame* m = tp.LoadMaskPicture(u"/m/big.jpg");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->width, 300);
  EXPECT_EQ(m->height, 240);
  EXPECT_NEAR(m->planes[0][0], 90, 4);
  SlideFrameFree(m);
  // A bottom-up BMP, white above black, stays white above.
  imgw::BmpImage bmp;
  bmp.w = 64, bmp.h = 48, bmp.bpp = 24;
  bmp.pixels.resize(64 * 48);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) bmp.pixels[y * 64 + x] = y < 24 ? 0xFFFFFF : 0;
  Put("m/half.bmp", imgw::BmpFile(bmp));
  m = tp.LoadMaskPicture(u"/m/half.bmp");
  ASSERT_NE(m, nullptr);
  const int32_t h = std::abs(m->height);
  EXPECT_GT(m->planes[0][m->strides[0] * 1 + 3], 240);
  EXPECT_LT(m->planes[0][m->strides[0] * (h - 2) + 3], 16);
  SlideFrameFree(m);
  Put("m/zero.jpg", {});
  Put("m/cut.jpg", st::Bytes(grey.begin(), grey.begin() + 10));
  for (const char16_t* bad : {u"/m/none.jpg", u"/m/zero.jpg", u"/m/cut.jpg"})
    EXPECT_EQ(tp.LoadMaskPicture(bad), nullptr);
}

TEST_F(TransitionPlayer, RotationAndFitModeChooseTheOrientation) {
  Surface s(320, 240);
  YuvPicture land(160, 120, 100), port(120, 160, 100);
  // The fixed rotation and the fit mode's quarter add up; in these cases the codes 0, 3, 6 and 5
  // go with 0, 90, 180 and 270 degrees. Rotation 90 stands the landscape picture upright, so
  // kFitTurnOneWay adds 90 and gives 6, while kFitTurnOtherWay takes 90 back and gives 0.
  const struct {
    int32_t rotation, mode;
    bool portrait;
    int32_t code, w, h;
  } cases[] = {
      {0, kFitNoTurn, true, 0, 120, 160},          {0, kFitTurnOneWay, true, 3, 160, 120},
      {0, kFitTurnOtherWay, true, 5, 160, 120},    {0, kFitTurnOneWay, false, 0, 160, 120},
      {90, kFitNoTurn, false, 3, 120, 160},        {90, kFitTurnOneWay, false, 6, 160, 120},
      {90, kFitTurnOtherWay, false, 0, 160, 120},  {180, kFitTurnOneWay, false, 6, 160, 120},
      {180, kFitTurnOneWay, true, 5, 160, 120},    {270, kFitTurnOneWay, false, 0, 160, 120},
      {270, kFitTurnOtherWay, false, 6, 160, 120}, {270, kFitNoTurn, true, 5, 160, 120},
  };
  for (const auto& c : cases) {
    CTransitionPlayer tp(c.mode, c.rotation);
    ASSERT_EQ(tp.Open(&s.record, nullptr, manager_), 0);
    // With 0 as the fourth argument the picture is turned but not scaled; the call after the loop
    // passes 1 and gets it fitted.
    ImageFrame* out =
        tp.ConvertPicture(c.portrait ? &port.frame : &land.frame, 320, 240, 0, c.mode, 0x50001811);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(tp.Orientation(), c.code) << c.rotation << " " << std::hex << c.mode;
    EXPECT_EQ(out->width, c.w) << c.rotation << " " << std::hex << c.mode;
    EXPECT_EQ(out->height, c.h) << c.rotation << " " << std::hex << c.mode;
    SlideFrameFree(out);
  }
  // Fitting enlarges as well as shrinks.
  CTransitionPlayer tp(kFitNoTurn, 0);
  ASSERT_EQ(tp.Open(&s.record, nullptr, manager_), 0);
  ImageFrame* out = tp.ConvertPicture(&land.frame, 320, 240, 1, kFitNoTurn, 0x50001811);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->width, 320);
  EXPECT_EQ(out->height, 240);
  SlideFrameFree(out);
}

TEST(SlideMotion, ZoomsAndPansFromTheViewport) {
  const int32_t S[4] = {0, 0, 320, 240};
  // A covering picture keeps the surface as the viewport.
  const int32_t full[4] = {0, 0, 320, 240};
  int32_t a[4], b[4];
  SlideZoomRects(a, b, S, full, 0);
  // The enlarged size is 416 x 312, so mx is 48 and my is 36, and the anchor window is {48, 36,
  // 272, 204}.
  const int32_t mx = (320 * 13 / 10 - 320) / 2, my = (240 * 13 / 10 - 240) / 2;
  EXPECT_EQ(std::vector<int32_t>(a, a + 4), (std::vector<int32_t>{0, 0, 320, 240}));
  EXPECT_EQ(std::vector<int32_t>(b, b + 4), (std::vector<int32_t>{mx, my, 320 - mx, 240 - my}));
  // Variant 9 starts at the anchor window and ends at the viewport.
  SlideZoomRects(a, b, S, full, 9);
  EXPECT_EQ(std::vector<int32_t>(a, a + 4), (std::vector<int32_t>{mx, my, 320 - mx, 240 - my}));
  EXPECT_EQ(std::vector<int32_t>(b, b + 4), (std::vector<int32_t>{0, 0, 320, 240}));
  SlideZoomRects(a, b, S, full, 8);
  EXPECT_EQ(std::vector<int32_t>(b, b + 4), (std::vector<int32_t>{2 * mx, 2 * my, 320, 240}));
  // A pan keeps the 224 x 168 window and moves it, here from column 96 to column 0 on unchanged
  // rows.
  SlidePanRects(a, b, S, full, 2);
  EXPECT_EQ(std::vector<int32_t>(a, a + 4), (std::vector<int32_t>{2 * mx, my, 320, 240 - my}));
  EXPECT_EQ(std::vector<int32_t>(b, b + 4), (std::vector<int32_t>{0, my, 320 - 2 * mx, 240 - my}));
  // A narrower picture gets a window that covers the surface.
  const int32_t narrow[4] = {80, 0, 240, 240};
  SlideZoomRects(a, b, S, narrow, 0);
  // The window takes the picture's whole width. In the surface's 4 : 3 shape a width of 160 goes
  // with 120 rows, so 240 rows would distort the picture.
  EXPECT_EQ(a[2] - a[0], 160);
  EXPECT_LT(a[3] - a[1], 240);
  // Motion is in the picture's own pixels.
  TransitionMotion m{};
  SlideComputeMotion(640, 480, 320, 240, 2, 0, &m);
  EXPECT_EQ(std::vector<int32_t>(m.start, m.start + 4), (std::vector<int32_t>{0, 0, 640, 480}));
}

class EffectMgr : public SlideTest {};

TEST_F(EffectMgr, MotionModeZoomsEighteenTimesInTwentySix) {
  ce::VirtualClockScope clock(777);
  CEffectMgr mgr(nullptr);
  EffectSettings settings;
  EXPECT_EQ(mgr.Configure(nullptr), 2);
  ASSERT_EQ(mgr.Configure(&settings), 0);
  // The default settings select the motion mode, whose 26 effects are 18 zooms and 8 pans, so 2600
  // draws should give about 1800 and 800.
  EXPECT_EQ(mgr.GetCount(), 26);
  int32_t zooms = 0, pans = 0, type = 0;
  intptr_t param = 0;
  for (int i = 0; i < 2600; ++i) {
    // The draw depends on the clock's millisecond; without this step the loop would repeat a
    // single effect.
    ce::virtual_clock_advance(1);
    ASSERT_EQ(mgr.Pick(&type, &param), 0);
    if (type == 2) {
      ++zooms;
      EXPECT_LT(param, 18);
    }
    if (type == 3) {
      ++pans;
      EXPECT_LT(param, 8);
    }
  }
  EXPECT_NEAR(zooms, 1800, 150);
  EXPECT_NEAR(pans, 800, 150);
  EXPECT_EQ(zooms + pans, 2600);
  // Two draws in one millisecond agree.
  int32_t t1 = 0, t2 = 0;
  intptr_t p1 = 0, p2 = 0;
  mgr.Pick(&t1, &p1);
  mgr.Pick(&t2, &p2);
  EXPECT_EQ(t1, t2);
  EXPECT_EQ(p1, p2);
  // The other modes.
  const struct {
    int32_t mode, count, type, param;
  } cases[] = {{kEffectNone, 1, 0, 0}, {kEffectCrossFade, 0, 4, 1}, {0x123, 0, -7, -7}};
  for (const auto& c : cases) {
    CEffectMgr m(nullptr);
    EffectSettings e;
    e.effectMode = c.mode;
    ASSERT_EQ(m.Configure(&e), 0);
    EXPECT_EQ(m.GetCount(), c.count);
    // The -7 values mark untouched outputs: for an unknown mode Pick answers 0 but writes neither.
    // Cross fade has a count of 0 and still draws type 4.
    int32_t ty = -7;
    intptr_t pa = -7;
    EXPECT_EQ(m.Pick(&ty, &pa), 0);
    EXPECT_EQ(ty, c.type);
    EXPECT_EQ(pa, c.param);
  }
}

TEST_F(EffectMgr, MasksComeFromTheFolderAndItsDirectSubfolders) {
  const st::Bytes jpg = st::Jpeg(16, 16, 1);
  // The files share the same JPEG bytes, so the name alone decides: d.bmp is taken, f.png and
  // g.jpg.txt are not, and letter case does not matter. The file in deeper lies one level too far
  // down.
  for (const char* name :
       {"masks/a.jpg", "masks/B.JPG", "masks/c.jpeg", "masks/d.bmp", "masks/e.gif", "masks/f.png",
        "masks/g.jpg.txt", "masks/sub/h.jpg", "masks/sub/deeper/i.jpg", "empty/readme.txt"})
    Put(name, jpg);
  auto names = [](const CEffectMgr& m) {
    std::vector<std::u16string> v;
    for (int32_t i = 0; i < m.GetCount(); ++i) {
      std::u16string p(m.MaskAt(i));
      v.push_back(p.substr(p.find_last_of(u"\\/") + 1));
    }
    std::sort(v.begin(), v.end());
    return v;
  };
  const std::vector<std::u16string> want = {u"B.JPG", u"a.jpg", u"c.jpeg", u"d.bmp", u"h.jpg"};
  for (const char16_t* folder : {u"/masks", u"/masks\\", u"/masks/"}) {
    CEffectMgr m(nullptr);
    EffectSettings e;
    e.effectMode = kEffectMask;
    e.maskFolder = folder;
    ASSERT_EQ(m.Configure(&e), 0);
    EXPECT_EQ(names(m), want);
    int32_t ty = 0;
    intptr_t pa = 0;
    ASSERT_EQ(m.Pick(&ty, &pa), 0);
    EXPECT_EQ(ty, 1);
    EXPECT_NE(reinterpret_cast<const WCHAR*>(pa), nullptr);
  }
  // No folder: 2 and nothing to draw; a folder without masks: 0, then 5.
  const struct {
    // A folder that does not exist counts as one without masks, so Configure accepts it and the
    // failure shows up at Pick.
    const char16_t* folder;
    int32_t configure;
  } cases[] = {{nullptr, 2}, {u"", 2}, {u"/empty", 0}, {u"/nowhere", 0}};
  for (const auto& c : cases) {
    CEffectMgr m(nullptr);
    EffectSettings e;
    e.effectMode = kEffectMask;
    e.maskFolder = c.folder;
    EXPECT_EQ(m.Configure(&e), c.configure);
    int32_t ty = 0;
    intptr_t pa = 0;
    EXPECT_EQ(m.Pick(&ty, &pa), 5);
  }
}

}  // namespace
