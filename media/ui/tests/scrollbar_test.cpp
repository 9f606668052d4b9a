// The windowless scroll bar by scripted pen input on a 16-bit buffer, its
// timers on the virtual clock: thumb lengths, paging while the pen is held
// on the track, dragging past the track's ends, the drawing (a PNG
// snapshot), and a list that scrolls through its installed bar.
#include <gtest/gtest.h>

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

class ScrollBar : public ::testing::Test {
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
  // A bar at (100, 20), 10 x 200, over 0..100 with the page.
  std::unique_ptr<TransScrollBar> Bar(int32_t page, int32_t minimum = 0, int32_t maximum = 100) {
    auto b = std::make_unique<TransScrollBar>(nullptr, 100, 20, 10, 200, nullptr, nullptr, px(),
                                              dc_, 240, 320, 1);
    b->SetListener(&heard_);
    b->SetPage(page);
    b->SetRange(minimum, maximum);
    b->SetValue(minimum);
    return b;
  }
  static int32_t Length(const TransScrollBar& b) { return b.Thumb().bottom - b.Thumb().top; }
  ce::VirtualClockScope clock_{1000};
  Heard heard_;
  HDC dc_ = nullptr;
  HBITMAP section_ = nullptr;
  void* pixels_ = nullptr;
};

TEST_F(ScrollBar, ThumbLengthFollowsPageAndRange) {
  const struct {
    int32_t page, minimum, maximum, length;
  } cases[] = {{10, 0, 100, 19},    // 198 x 10 / 100
               {1, 0, 100, 8},      // at least 8
               {300, 0, 100, 193},  // at most the track less 7
               {10, 5, 5, 198}};    // an empty range: the track less 2
  for (const auto& c : cases) {
    auto b = Bar(c.page, c.minimum, c.maximum);
    EXPECT_EQ(Length(*b), c.length) << c.page << " " << c.minimum << ".." << c.maximum;
    EXPECT_EQ(b->Thumb().top, 21);
    EXPECT_EQ(b->Track().right - b->Track().left, 6);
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
  EXPECT_EQ(b->SetValue(500), 20 + 179 + 1);
  EXPECT_EQ(b->Value(), 100);
  EXPECT_EQ(b->SetValue(-5), 21);
  EXPECT_EQ(b->PosToValue(0, 0), 0);
  EXPECT_EQ(b->PosToValue(0, 20 + 19 + 1 + 179), 100);
}

TEST_F(ScrollBar, HoldingBelowTheThumbPagesUntilItPassesThePen) {
  auto b = Bar(10);
  ASSERT_EQ(b->HandlePenDown(102, 170), 1);
  EXPECT_EQ(heard_.forward, std::vector<int32_t>{10});  // one page at once
  RunFor(50);
  EXPECT_EQ(heard_.forward, (std::vector<int32_t>{10, 20}));
  RunFor(49);
  EXPECT_EQ(heard_.forward.size(), 2u);
  RunFor(1000);
  // The thumb's bottom passes row 170 at value 80 (rows 164..183).
  EXPECT_EQ(heard_.forward, (std::vector<int32_t>{10, 20, 30, 40, 50, 60, 70, 80}));
  EXPECT_EQ(b->Thumb().top, 164);
  EXPECT_TRUE(heard_.back.empty());
  EXPECT_TRUE(heard_.release.empty());
  ASSERT_EQ(b->HandlePenUp(102, 170), 1);
  EXPECT_EQ(heard_.release, std::vector<int32_t>{80});
  EXPECT_EQ(b->TimerMode(), 0);
  EXPECT_EQ(b->Direction(), 0);
  // Above the thumb: pages back.
  ASSERT_EQ(b->HandlePenDown(102, 30), 1);
  EXPECT_EQ(heard_.back, std::vector<int32_t>{70});
  b->HandlePenUp(102, 30);
  // On the track's last row nothing starts.
  EXPECT_EQ(b->HandlePenDown(102, 219), 1);
  EXPECT_EQ(b->TimerMode(), 0);
  b->HandlePenUp(102, 219);
}

TEST_F(ScrollBar, DraggingPastTheTrackEndsReportsItsLimits) {
  auto b = Bar(10);
  ASSERT_EQ(b->HandlePenDown(102, 25), 1);  // on the thumb (rows 21..39)
  EXPECT_EQ(b->TimerMode(), 1);
  b->HandlePenMove(102, 100);
  RunFor(20);
  ASSERT_EQ(heard_.track.size(), 1u);
  EXPECT_EQ(b->Thumb().top, 21 + 75);
  const int32_t middle = heard_.track.back();
  EXPECT_GT(middle, 0);
  EXPECT_LT(middle, 100);
  // Above the track: the thumb at its top, the minimum reported.
  b->HandlePenMove(102, -40);
  RunFor(20);
  EXPECT_EQ(b->Thumb().top, 21);
  EXPECT_EQ(heard_.track.back(), 0);
  // Below it: at the bottom.
  b->HandlePenMove(102, 400);
  RunFor(20);
  EXPECT_EQ(b->Thumb().bottom, 219);
  EXPECT_GT(heard_.track.back(), 95);
  b->HandlePenMove(102, -40);
  RunFor(20);
  ASSERT_EQ(b->HandlePenUp(102, -40), 1);
  EXPECT_EQ(heard_.release, std::vector<int32_t>{0});
  EXPECT_EQ(b->Thumb().top, 21);
  const size_t steps = heard_.track.size();
  RunFor(100);
  EXPECT_EQ(heard_.track.size(), steps);  // no timer after the pen lifts
}

TEST_F(ScrollBar, PaintsTrackAndThumb) {
  for (int i = 0; i < 240 * 320; ++i) px()[i] = 0x7BEF;
  auto b = Bar(10);
  b->SetValue(50);
  ASSERT_EQ(b->Paint(), 1);
  ASSERT_TRUE(ce::write_png_565(ce::snapshot_dir() + "/ui/scrollbar.png", px(), 240, 320));
  const auto at = [&](int x, int y) { return px()[y * 240 + x]; };
  EXPECT_EQ(at(100, 20), 0xFFFF);  // the track's white frame
  EXPECT_EQ(at(102, 60), 0x0000);  // black track
  const int32_t top = b->Thumb().top;
  EXPECT_EQ(at(103, top + 8), 0x441F);  // 0xFF8040 as 0x00BBGGRR
  EXPECT_EQ(at(102, top), 0xF800);      // its red frame (0x0000FF)
  EXPECT_EQ(at(110, 60), 0x7BEF);       // nothing beside the track
  TransScrollBar blind(nullptr, 0, 0, 10, 100, nullptr, nullptr, nullptr, nullptr, 0, 0, 1);
  EXPECT_EQ(blind.Paint(), 0);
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

TEST_F(ScrollBar, AListScrollsThroughItsInstalledBar) {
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
