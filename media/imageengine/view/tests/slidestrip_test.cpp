// The slide's frames into top-down, bottom-up and smaller buffers, its ten
// steps on the virtual clock, and the strip's measures, layout, speed
// table and pattern.
#include "media/slidestrip.h"

#include <gtest/gtest.h>

#include "media/frameroutines.h"
#include "viewtest.h"

namespace {

using viewtest::Window;

// Each pixel is base + x + 7y, so its value tells which picture it came from: in the 20 x 10 pair
// the old one ends at 19 + 63 = 82 and the new one starts at 0x8000. The frame points into px, so
// a Picture has to outlive the calls that read it.
struct Picture {
  std::vector<uint16_t> px;
  ImageFrame f{};
  Picture(int32_t w, int32_t h, uint16_t base) : px(static_cast<size_t>(w) * h) {
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        px[static_cast<size_t>(y) * w + x] = static_cast<uint16_t>(base + x + y * 7);
    f = {viewtest::kRgb565, w, h, {w * 2, 0, 0}, {reinterpret_cast<uint8_t*>(px.data())}};
  }
  uint16_t At(int32_t x, int32_t y) const { return px[static_cast<size_t>(y) * f.width + x]; }
};

// Step 3 of ten shifts the 20 x 10 slide by 20 * 3 / 10 = 6 columns or 10 * 3 / 10 = 3 rows, and
// the checks sit at the seam and the borders, where an error of one shows. The last argument of
// SlideCompose picks the axis: 0 for columns, 1 for rows.
TEST(Slide, FramesTakeOldAndNewRowsInTheDirection) {
  Picture old(20, 10, 0), fresh(20, 10, 0x8000);
  Window win;
  for (bool up : {false, true}) {
    win.Make(20, 10, 20, 10, 4, up);
    ASSERT_EQ(SlideCompose(&win.frame, &old.f, &fresh.f, 1, 3, 0), kSysOk);
    // +1: old columns from m = 6, then the new picture's first 6 columns.
    EXPECT_EQ(win.At(0, 2), old.At(6, 2));
    EXPECT_EQ(win.At(13, 2), old.At(19, 2));
    EXPECT_EQ(win.At(14, 2), fresh.At(0, 2));
    ASSERT_EQ(SlideCompose(&win.frame, &old.f, &fresh.f, -1, 3, 0), kSysOk);
    // With -1 the new picture enters from the left: its columns 14 to 19 fill columns 0 to 5, and
    // the old one starts at column 6.
    EXPECT_EQ(win.At(0, 9), fresh.At(14, 9));
    EXPECT_EQ(win.At(6, 9), old.At(0, 9));
    // Vertical: +1 brings the new rows in from the bottom.
    ASSERT_EQ(SlideCompose(&win.frame, &old.f, &fresh.f, 1, 3, 1), kSysOk);
    EXPECT_EQ(win.At(4, 0), old.At(4, 3));
    EXPECT_EQ(win.At(4, 7), fresh.At(4, 0));
    ASSERT_EQ(SlideCompose(&win.frame, &old.f, &fresh.f, -1, 3, 1), kSysOk);
    EXPECT_EQ(win.At(4, 0), fresh.At(4, 7));
    EXPECT_EQ(win.At(4, 3), old.At(4, 0));
  }
  // A smaller buffer is clipped (ASan guards its edges); direction 0
  // writes nothing.
  win.Make(20, 10, 7, 4, 0, true);
  ASSERT_EQ(SlideCompose(&win.frame, &old.f, &fresh.f, 1, 5, 0), kSysOk);
  EXPECT_EQ(win.At(0, 0), old.At(10, 0));
  ASSERT_EQ(SlideCompose(&win.frame, &old.f, &fresh.f, -1, 5, 1), kSysOk);
  win.Make(20, 10);
  ASSERT_EQ(SlideCompose(&win.frame, &old.f, &fresh.f, 0, 5, 0), kSysOk);
  // A picture drawn at step 5 would leave a nonzero value here, such as old.At(13, 3) = 13 + 21 =
  // 34.
  EXPECT_EQ(win.At(3, 3), 0);
}

// The presents field carries two counts: one for each presented step and 1000 for each call of the
// end callback. So 1010 means ten steps and one end call. Direction 0 must still give the end call
// and both transition events.
TEST(Slide, TenStepsOnTheClockAndNothingDrawnWithoutDirection) {
  ce::VirtualClockScope clock(500);
  Picture old(240, 320, 0), fresh(240, 320, 0x4000);
  Window win;
  win.Make(240, 320);
  const ViewDisplay d = win.Display();
  for (int32_t direction : {1, 0}) {
    win.events.clear();
    win.presents = 0;
    CIV3Slide slide;
    ASSERT_EQ(slide.Init(), kSysOk);
    ASSERT_EQ(slide.Start(&d, &old.f, &fresh.f, direction, 0, &Window::Event, &win,
                          [](void* u) { static_cast<Window*>(u)->presents += 1000; }),
              kSysOk);
    int32_t ticks = 0;
    // The limit of 500 ticks turns a slide that never ends into a failed check below instead of a
    // hang.
    while (slide.Running() && ticks++ < 500) {
      ce::virtual_clock_advance(1);
      viewtest::Pump();
    }
    EXPECT_FALSE(slide.Running());
    EXPECT_EQ(slide.Frames(), direction ? 10 : 0);
    EXPECT_EQ(win.presents, (direction ? 10 : 0) + 1000);
    ASSERT_EQ(win.events.size(), 2u);
    EXPECT_EQ(win.events[0], std::make_pair(kViewEventTransition, 1));
    EXPECT_EQ(win.events[1], std::make_pair(kViewEventTransition, 0));
    if (direction) {
      EXPECT_EQ(win.At(10, 10), fresh.At(10, 10));  // the last frame is all new
    }
  }
}

// The slide is destroyed 25 ms in, at the end of its scope, and the clock then runs 300 ms more.
// The count is taken after the destructor, so only a step delivered later can change it.
TEST(Slide, FreedWhileRunningNoStepArrives) {
  ce::VirtualClockScope clock(500);
  Picture old(24, 32, 0), fresh(24, 32, 0x4000);
  Window win;
  win.Make(24, 32);
  const ViewDisplay d = win.Display();
  {
    CIV3Slide slide;
    ASSERT_EQ(slide.Init(), kSysOk);
    ASSERT_EQ(slide.Start(&d, &old.f, &fresh.f, 1, 0, &Window::Event, &win, nullptr), kSysOk);
    ce::virtual_clock_advance(25);
    viewtest::Pump();
  }
  const int32_t presents = win.presents;
  for (int32_t i = 0; i < 30; ++i) {
    ce::virtual_clock_advance(10);
    viewtest::Pump();
  }
  EXPECT_EQ(win.presents, presents);
}

// In all rows but the 480 one the pitch is the thumbnail plus 5. The cell counts are odd, which
// leaves a middle cell, and stay at 3 even where three do not fit.
TEST(Strip, CellsByLengthAndThumbnailSize) {
  const struct {
    int32_t length, thumb, pitch, cells;
  } cases[] = {{320, 64, 69, 3}, {320, 48, 53, 5}, {480, 64, 101, 3},
               {240, 64, 69, 3}, {240, 30, 35, 5}, {100, 64, 69, 3}};
  for (const auto& c : cases) {
    const StripGeometry g = StripMeasure(c.length, c.thumb, c.thumb + 10);
    EXPECT_EQ(g.pitch, c.pitch) << c.length << " " << c.thumb;
    EXPECT_EQ(g.cells, c.cells) << c.length << " " << c.thumb;
  }
  // Three 64-pixel cells do not fit 100 pixels: the cell shrinks to L / n.
  EXPECT_EQ(StripMeasure(100, 64, 74).cell, 33);
  EXPECT_EQ(StripMeasure(320, 64, 74).cell, 74);
}

// The n cells share the length with n + 1 gaps of 5: for three, (320 - 20) / 3 = 100, and the
// middle cell starts at (320 - 100 + 1) / 2 = 110.
TEST(Strip, LayoutCentresTheMiddleCellAndFramesThePositions) {
  for (int32_t n : {3, 5}) {
    const StripLayout l = StripLay(320, n);
    const int32_t b = (320 - 5 * n - 5) / n;
    EXPECT_EQ(l.cellLength, b);
    EXPECT_EQ(l.start[0], 5);
    EXPECT_EQ(l.end[n - 1], 315);
    EXPECT_EQ(l.start[n / 2], (320 - b + 1) / 2);
    for (int32_t i = 1; i < n; ++i) EXPECT_GT(l.start[i], l.end[i - 1]) << n << " " << i;
    // There is one position more at each end, wholly out of sight: -100 for three cells, a full
    // cell before the strip, and 321, past its last pixel.
    ASSERT_EQ(l.posStart.size(), static_cast<size_t>(n + 2));
    EXPECT_EQ(l.posStart.front(), -b);
    EXPECT_EQ(l.posStart.back(), 321);
  }
}

TEST(Strip, SpeedLevelsMoveACellInFewerTicks) {
  const int32_t ticks[] = {1, 7, 6, 5, 4, 3, 2, 2};
  for (int32_t level = 0; level < 8; ++level)
    EXPECT_EQ(StripMoveTicks(level), ticks[level]) << level;
  EXPECT_EQ(StripSpeedTable(3)[4], 20);
  EXPECT_EQ(StripSpeedTable(3)[5], 100);
}

TEST(Strip, PatternRampsToWhiteWithBlackNotchesAtTheCentre) {
  ImageFrame* p = nullptr;
  ASSERT_EQ(StripPattern(&p, 320, 74, 0, viewtest::kRgb565), kSysOk);
  auto at = [&](int32_t x, int32_t y) {
    uint16_t v;
    std::memcpy(&v, p->planes[0] + y * p->strides[0] + x * 2, 2);
    return v;
  };
  EXPECT_EQ(at(0, 37), 0);         // black at the start
  EXPECT_EQ(at(160, 37), 0xFFFF);  // white in the middle
  // The notch narrows inwards: on row 0 it reaches three pixels from the centre, on row 3 only the
  // centre pixel is left. Row 73, the last, mirrors row 0, hence 160 - 3 = 157.
  EXPECT_EQ(at(160, 0), 0);        // the notch at the edge
  EXPECT_EQ(at(163, 0), 0);
  EXPECT_NE(at(164, 0), 0);
  EXPECT_EQ(at(160, 3), 0);
  EXPECT_NE(at(161, 3), 0);
  EXPECT_EQ(at(157, 73), 0);
  FrameDestroy(p);
  ASSERT_EQ(StripPattern(&p, 240, 74, 1, 0x16000777), kSysOk);
  EXPECT_EQ(p->width, 74);
  EXPECT_EQ(p->planes[0][(120) * p->strides[0] + 4 * 3], 0);  // five black at the middle line
  EXPECT_NE(p->planes[0][(120) * p->strides[0] + 5 * 3], 0);
  FrameDestroy(p);
  EXPECT_EQ(StripPattern(&p, 240, 74, 1, 0x12345678), kSysCompFail);
}

}  // namespace

namespace {

// The band across the middle of the window: horizontal for 0 and 180,
// vertical for 90 and 270, as thick as the cell size (shrunk to L / n when
// the thumbnails do not fit), its cells laid out along it.
TEST(Strip, PlacedAcrossTheMiddleByRotation) {
  // The rect is left, top, right, bottom, with the last two exclusive. A cell of 74 across 240
  // pixels starts at (240 - 74) / 2 = 83 and ends at 157; where it shrinks to 33 in 100 pixels,
  // the halved 67 rounds down to 33.
  const struct {
    const char* legend;
    int32_t w, h, angle, thumb, cell;
    int32_t rect[4];
    int32_t cells;
  } cases[] = {
      {"portrait upright", 240, 320, 0, 64, 80, {0, 120, 240, 200}, 3},
      {"portrait turned", 240, 320, 90, 64, 80, {80, 0, 160, 320}, 3},
      {"thinner cells turned back", 240, 320, 270, 64, 74, {83, 0, 157, 320}, 3},
      {"landscape upside down", 320, 240, 180, 48, 58, {0, 91, 320, 149}, 5},
      {"too small for the thumbnails", 100, 100, 0, 64, 74, {0, 33, 100, 66}, 3},
      {"tall window turned", 480, 640, 90, 64, 74, {203, 0, 277, 640}, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    const StripPlacement p = StripPlace(c.w, c.h, c.angle, c.thumb, c.cell);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p.rect[i], c.rect[i]) << i;
    EXPECT_EQ(p.cells, c.cells);
    EXPECT_EQ(p.length, c.angle % 180 ? c.h : c.w);
    // The division can leave pixels over: 240 with three cells gives 73, and 3 * 73 + 4 * 5 is
    // only 239. The last cell must still end at 235, so the spare pixel may not widen the end
    // margin.
    EXPECT_EQ(p.layout.cellLength, (p.length - 5 * c.cells - 5) / c.cells);
    EXPECT_EQ(p.layout.end[c.cells - 1], p.length - 5);
  }
}

}  // namespace
