// The windowless scroll bar by scripted pen input on a 16-bit buffer, its
// timers on the virtual clock: thumb lengths, paging while the pen is held
// on the track, dragging past the track's ends, the drawing (PNG
// snapshots), and a list that scrolls through its installed bar. Every bar
// case runs twice: vertical, and horizontal with x and y exchanged.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ce/clock.h"
#include "ce/framebuffer.h"
#include "ce/uiscript.h"
#include "ce/winuser.h"
#include "media/transscrollbar.h"

namespace {

void Pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

void RunFor(uint32_t ms) {
  for (uint32_t i = 0; i < ms; ++i) {
    ce::virtual_clock_advance(1);
    Pump();
  }
}

struct Heard : ScrollBarListener {
  void OnPageBack(int32_t v) override { back.push_back(v); }
  void OnPageForward(int32_t v) override { forward.push_back(v); }
  void OnThumbTrack(int32_t v) override { track.push_back(v); }
  void OnThumbRelease(int32_t v) override { release.push_back(v); }
  std::vector<int32_t> back, forward, track, release;
};

class ScrollBarBuffer : public ::testing::Test {
 protected:
  void SetUp() override {
    dc_ = CreateCompatibleDC(nullptr);
    section_ = UiCreateDibSection(dc_, 240, 320, 6, DIB_RGB_COLORS, nullptr, &pixels_);
    SelectObject(dc_, section_);
  }
  void TearDown() override {
    DeleteDC(dc_);
    DeleteObject(section_);
  }
  uint16_t* px() { return static_cast<uint16_t*>(pixels_); }
  ce::VirtualClockScope clock_{1000};
  Heard heard_;
  HDC dc_ = nullptr;
  HBITMAP section_ = nullptr;
  void* pixels_ = nullptr;
};

// Positions are written as (along the track, across it): the vertical bar
// lies at x 100, rows 20..219; the horizontal one at y 100, columns 20..219.
class ScrollBar : public ScrollBarBuffer, public ::testing::WithParamInterface<int32_t> {
 protected:
  bool Vertical() const { return GetParam() == 1; }
  POINT At(int32_t along, int32_t across) const {
    return Vertical() ? POINT{across, along} : POINT{along, across};
  }
  int32_t Down(int32_t along, int32_t across, TransScrollBar& b) {
    const POINT p = At(along, across);
    return b.HandlePenDown(p.x, p.y);
  }
  void Move(int32_t along, int32_t across, TransScrollBar& b) {
    const POINT p = At(along, across);
    b.HandlePenMove(p.x, p.y);
  }
  int32_t Up(int32_t along, int32_t across, TransScrollBar& b) {
    const POINT p = At(along, across);
    return b.HandlePenUp(p.x, p.y);
  }
  std::unique_ptr<TransScrollBar> Make(UiBitmap* track, UiBitmap* thumb) {
    const POINT at = At(20, 100), size = At(200, 10);
    return std::make_unique<TransScrollBar>(nullptr, at.x, at.y, size.x, size.y, track, thumb, px(),
                                            dc_, 240, 320, GetParam());
  }
  // Over 0..100 (or the range given) with the page, at the minimum.
  std::unique_ptr<TransScrollBar> Bar(int32_t page, int32_t minimum = 0, int32_t maximum = 100) {
    auto b = Make(nullptr, nullptr);
    b->SetListener(&heard_);
    b->SetPage(page);
    b->SetRange(minimum, maximum);
    b->SetValue(minimum);
    return b;
  }
  // The thumb's and the track's edges along and across.
  int32_t Lo(const RECT& r) const { return Vertical() ? r.top : r.left; }
  int32_t Hi(const RECT& r) const { return Vertical() ? r.bottom : r.right; }
  int32_t CrossLo(const RECT& r) const { return Vertical() ? r.left : r.top; }
  int32_t CrossHi(const RECT& r) const { return Vertical() ? r.right : r.bottom; }
  int32_t Length(const TransScrollBar& b) const { return Hi(b.Thumb()) - Lo(b.Thumb()); }
  uint16_t Pixel(int32_t along, int32_t across) {
    const POINT p = At(along, across);
    return px()[p.y * 240 + p.x];
  }
};

INSTANTIATE_TEST_SUITE_P(Orientations, ScrollBar, ::testing::Values(1, 0),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                           return std::string(info.param == 1 ? "Vertical" : "Horizontal");
                         });

TEST_P(ScrollBar, ThumbLengthFollowsPageAndRange) {
  const struct {
    int32_t page, minimum, maximum, length;
  } cases[] = {{10, 0, 100, 19},    // 198 x 10 / 100
               {1, 0, 100, 8},      // at least 8
               {300, 0, 100, 193},  // at most the track less 7
               {10, 5, 5, 198}};    // an empty range: the track less 2
  for (const auto& c : cases) {
    auto b = Bar(c.page, c.minimum, c.maximum);
    EXPECT_EQ(Length(*b), c.length) << c.page << " " << c.minimum << ".." << c.maximum;
    EXPECT_EQ(Lo(b->Thumb()), 21);
    EXPECT_EQ(Hi(b->Track()), 220);
    EXPECT_EQ(CrossHi(b->Track()) - CrossLo(b->Track()), 6);
    // 4 pixels thick, centred on the track: (100 + 106 - 4) / 2.
    EXPECT_EQ(CrossLo(b->Thumb()), 101);
    EXPECT_EQ(CrossHi(b->Thumb()), 105);
  }
  auto b = Bar(10);
  // SetPage alone changes nothing; SetRange with maximum < minimum is ignored.
  b->SetPage(1);
  EXPECT_EQ(Length(*b), 19);
  EXPECT_EQ(b->SetRange(50, 10), 21);
  EXPECT_EQ(b->Maximum(), 100);
  EXPECT_EQ(Length(*b), 19);
  // Values and positions: travel 179 pixels.
  EXPECT_EQ(b->SetValue(50), 20 + 89 + 1);
  EXPECT_EQ(Lo(b->Thumb()), 20 + 89 + 1);
  EXPECT_EQ(b->SetValue(500), 20 + 179 + 1);
  EXPECT_EQ(b->Value(), 100);
  EXPECT_EQ(b->SetValue(-5), 21);
  // Only the coordinate along the track counts.
  const POINT first = At(0, 500), last = At(20 + 19 + 1 + 179, -500);
  EXPECT_EQ(b->PosToValue(first.x, first.y), 0);
  EXPECT_EQ(b->PosToValue(last.x, last.y), 100);
}

TEST_P(ScrollBar, HoldingPastTheThumbPagesUntilItPassesThePen) {
  auto b = Bar(10);
  ASSERT_EQ(Down(170, 102, *b), 1);
  EXPECT_EQ(heard_.forward, std::vector<int32_t>{10});  // one page at once
  RunFor(50);
  EXPECT_EQ(heard_.forward, (std::vector<int32_t>{10, 20}));
  RunFor(49);
  EXPECT_EQ(heard_.forward.size(), 2u);
  RunFor(1000);
  // The thumb's far edge passes 170 at value 80 (164..183).
  EXPECT_EQ(heard_.forward, (std::vector<int32_t>{10, 20, 30, 40, 50, 60, 70, 80}));
  EXPECT_EQ(Lo(b->Thumb()), 164);
  EXPECT_TRUE(heard_.back.empty());
  EXPECT_TRUE(heard_.release.empty());
  ASSERT_EQ(Up(170, 102, *b), 1);
  EXPECT_EQ(heard_.release, std::vector<int32_t>{80});
  EXPECT_EQ(b->TimerMode(), 0);
  EXPECT_EQ(b->Direction(), 0);
  // Before the thumb: pages back, twice, until the thumb's near edge
  // passes 130 (value 70 at 146..164, then 60 at 128..146).
  ASSERT_EQ(Down(130, 102, *b), 1);
  EXPECT_EQ(heard_.back, std::vector<int32_t>{70});
  RunFor(500);
  EXPECT_EQ(heard_.back, (std::vector<int32_t>{70, 60}));
  EXPECT_TRUE(heard_.track.empty());
  Up(130, 102, *b);
  EXPECT_EQ(heard_.release, (std::vector<int32_t>{80, 60}));
  // On the track's last pixel nothing starts.
  EXPECT_EQ(Down(219, 102, *b), 1);
  EXPECT_EQ(b->TimerMode(), 0);
  Up(219, 102, *b);
}

TEST_P(ScrollBar, DraggingPastTheTrackEndsReportsItsLimits) {
  auto b = Bar(10);
  ASSERT_EQ(Down(25, 102, *b), 1);  // on the thumb (21..39)
  EXPECT_EQ(b->TimerMode(), 1);
  // Moving across the bar does not move the thumb.
  Move(100, 160, *b);
  RunFor(20);
  ASSERT_EQ(heard_.track.size(), 1u);
  EXPECT_EQ(Lo(b->Thumb()), 21 + 75);
  EXPECT_EQ(CrossLo(b->Thumb()), 101);
  const int32_t middle = heard_.track.back();
  EXPECT_GT(middle, 0);
  EXPECT_LT(middle, 100);
  // Before the track: the thumb at its start, the minimum reported.
  Move(-40, 102, *b);
  RunFor(20);
  EXPECT_EQ(Lo(b->Thumb()), 21);
  EXPECT_EQ(heard_.track.back(), 0);
  // Beyond its end: at the end, the maximum reported.
  Move(400, 102, *b);
  RunFor(20);
  EXPECT_EQ(Hi(b->Thumb()), 219);
  EXPECT_EQ(heard_.track.back(), 100);
  Move(-40, 102, *b);
  RunFor(20);
  ASSERT_EQ(Up(-40, 102, *b), 1);
  EXPECT_EQ(heard_.release, std::vector<int32_t>{0});
  EXPECT_EQ(Lo(b->Thumb()), 21);
  const size_t steps = heard_.track.size();
  RunFor(100);
  EXPECT_EQ(heard_.track.size(), steps);  // no timer after the pen lifts
}

// A drag the pen ends before a tick, or between two ticks, still lands the
// thumb where the pen left it and reports the value there.
TEST_P(ScrollBar, ThePensLastMovesBeforeItLiftsMoveTheThumb) {
  struct Case {
    const char* name;
    uint32_t before;  // ms of ticks before the last move
  } cases[] = {{"quicker than a tick", 0}, {"after two ticks", 45}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    heard_ = {};
    auto b = Bar(10);
    ASSERT_EQ(Down(25, 102, *b), 1);
    Move(60, 102, *b);
    RunFor(c.before);
    Move(400, 102, *b);  // past the end, then lifted at once
    ASSERT_EQ(Up(400, 102, *b), 1);
    EXPECT_EQ(Hi(b->Thumb()), 219);
    ASSERT_FALSE(heard_.track.empty());
    EXPECT_EQ(heard_.track.back(), 100);
    EXPECT_EQ(heard_.release, std::vector<int32_t>{100});
  }
  // A pen lifted where the last tick saw it reports no second track.
  heard_ = {};
  auto b = Bar(10);
  ASSERT_EQ(Down(25, 102, *b), 1);
  Move(60, 102, *b);
  RunFor(20);
  const size_t ticks = heard_.track.size();
  ASSERT_EQ(Up(60, 102, *b), 1);
  EXPECT_EQ(heard_.track.size(), ticks);
}

// A list barely longer than its view has a thumb nearly as long as the
// track and a travel of a few pixels: the thumb dragged to either end still
// reports that end of the range.
TEST_P(ScrollBar, AThumbAtTheTracksEndIsAtTheRangesEnd) {
  auto b = Bar(233, 0, 115);
  ASSERT_GT(Length(*b), 180);
  ASSERT_EQ(Down(60, 102, *b), 1);
  Move(400, 102, *b);
  RunFor(20);
  EXPECT_EQ(Hi(b->Thumb()), 219);
  ASSERT_FALSE(heard_.track.empty());
  EXPECT_EQ(heard_.track.back(), 115);
  Move(-400, 102, *b);
  RunFor(20);
  EXPECT_EQ(heard_.track.back(), 0);
  ASSERT_EQ(Up(-400, 102, *b), 1);
  EXPECT_EQ(heard_.release, std::vector<int32_t>{0});
}

TEST_P(ScrollBar, PaintsTrackAndThumb) {
  for (int i = 0; i < 240 * 320; ++i) px()[i] = 0x7BEF;
  auto b = Bar(10);
  b->SetValue(50);
  ASSERT_EQ(b->Paint(), 1);
  const std::string name = Vertical() ? "scrollbar.png" : "scrollbar-horizontal.png";
  ASSERT_TRUE(ce::write_png_565(ce::snapshot_dir() + "/ui/" + name, px(), 240, 320));
  EXPECT_EQ(Pixel(20, 100), 0xFFFF);  // the track's white frame
  EXPECT_EQ(Pixel(60, 102), 0x0000);  // black track
  const int32_t start = Lo(b->Thumb());
  EXPECT_EQ(Pixel(start + 8, 103), 0x441F);  // 0xFF8040 as 0x00BBGGRR
  EXPECT_EQ(Pixel(start, 102), 0xF800);      // its red frame (0x0000FF)
  EXPECT_EQ(Pixel(60, 110), 0x7BEF);         // nothing beside the track
  const POINT size = At(100, 10);
  TransScrollBar blind(nullptr, 0, 0, size.x, size.y, nullptr, nullptr, nullptr, nullptr, 0, 0,
                       GetParam());
  EXPECT_EQ(blind.Paint(), 0);
}

// A 16-bit picture of the size given along and across the track, of one
// colour with another in its first row (column when horizontal).
std::unique_ptr<UiBitmap> StripedBitmap(bool vertical, int32_t along, int32_t across,
                                        uint16_t colour, uint16_t first) {
  const int32_t w = vertical ? across : along, h = vertical ? along : across;
  auto b = std::make_unique<UiBitmap>(0, w, h, 16);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint16_t c = (vertical ? y : x) == 0 ? first : colour;
      std::memcpy(b->pixels + y * b->RowBytes() + x * 2, &c, 2);
    }
  return b;
}

TEST_P(ScrollBar, PaintsItsBitmapsAlongTheTrack) {
  for (int i = 0; i < 240 * 320; ++i) px()[i] = 0x7BEF;
  // A track 8 thick and 150 long; a thumb picture 6 thick.
  auto track = StripedBitmap(Vertical(), 150, 8, 0x001F, 0x001F);
  auto thumb = StripedBitmap(Vertical(), 3, 6, 0xF800, 0x07E0);
  auto b = Make(track.get(), thumb.get());
  b->SetPage(10);
  b->SetRange(0, 100);
  b->SetValue(0);
  EXPECT_EQ(Hi(b->Track()), 170);
  EXPECT_EQ(CrossHi(b->Track()), 108);
  EXPECT_EQ(CrossLo(b->Thumb()), 101);  // (100 + 108 - 6) / 2
  EXPECT_EQ(CrossHi(b->Thumb()), 107);
  EXPECT_EQ(Length(*b), 148 * 10 / 100);
  ASSERT_EQ(b->Paint(), 1);
  const std::string name =
      Vertical() ? "scrollbar-bitmaps.png" : "scrollbar-bitmaps-horizontal.png";
  ASSERT_TRUE(ce::write_png_565(ce::snapshot_dir() + "/ui/" + name, px(), 240, 320));
  EXPECT_EQ(Pixel(160, 100), 0x001F);  // the track picture
  EXPECT_EQ(Pixel(175, 100), 0x7BEF);  // not past its length
  // The thumb picture's first row (column) fills the thumb, nothing more.
  for (int32_t at = 21; at < 21 + 14; ++at) EXPECT_EQ(Pixel(at, 104), 0x07E0) << at;
  EXPECT_EQ(Pixel(35, 104), 0x001F);
  EXPECT_EQ(Pixel(25, 107), 0x001F);
}

// 40 rows of 20 pixels: the list's bar pages it by its own height.
class Rows : public TransListSource {
 public:
  int32_t GetCount() override { return 40; }
  int32_t GetText(int32_t, WCHAR* buffer, int32_t) override {
    buffer[0] = u'x', buffer[1] = 0;
    return 1;
  }
  int32_t IsEnabled(int32_t) override { return 1; }
};

TEST_F(ScrollBarBuffer, AListScrollsThroughItsInstalledBar) {
  TransScrollBarInstall();
  Rows rows;
  UiBitmap item(0, 220, 20, 16);  // items leave the bar its column
  TransList list(nullptr, 0, 0, 240, 300, &rows, nullptr, nullptr, &item, nullptr, nullptr, nullptr,
                 px(), dc_, 240, 320);
  ASSERT_EQ(list.Create(), 1);
  ASSERT_EQ(list.GetMaxOffset(), 40 * 20 - 300);
  ASSERT_NE(list.ScrollBar(), nullptr);
  TransControl* bar = list.ScrollBar()->Control();
  ASSERT_NE(bar, nullptr);
  // Held near the bottom of the bar: one page forward.
  const int32_t x = bar->GetLeft() + 2, y = bar->GetTop() + bar->GetHeight() - 20;
  ASSERT_EQ(list.HandlePenDown(x, y), 1);
  EXPECT_EQ(list.GetOffset(), 300);
  RunFor(500);
  EXPECT_EQ(list.GetOffset(), list.GetMaxOffset());
  list.HandlePenUp(x, y);
  EXPECT_EQ(list.Paint(), 1);
  TransListSetScrollBarFactory(nullptr);
}

}  // namespace
