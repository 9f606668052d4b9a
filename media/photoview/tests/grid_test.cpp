// The thumbnail grid and its scroll bar: cells, the cache by client height,
// keys, pen taps, a scripted drag and fling on the virtual clock, and the
// grid over a real catalogue with thumbnails from the engine (snapshots).
#include <gtest/gtest.h>

#include <fstream>

#include "photoview/photolistmodel.h"
#include "photoview/thumbnailview.h"
#include "support/gridfixture.h"
#include "support/pvfixture.h"

namespace {

using pvtest::NoteMessages;
using pvtest::Notes;

// A model of n items without thumbnails, with checks.
struct Items : CThumbListModel {
  explicit Items(int32_t n) : n(n), checks(size_t(n), 0) {}
  int32_t GetCount() override { return n; }
  void SetCheck(int32_t i, int32_t on) override {
    if (IsValidIndex(i)) checks[size_t(i)] = on;
  }
  int32_t GetCheck(int32_t i) override { return IsValidIndex(i) ? checks[size_t(i)] : 0; }
  void ClearChecks() override { std::fill(checks.begin(), checks.end(), 0); }
  void PrefetchThumbnails(int32_t a, int32_t b) override { prefetched.push_back({a, b}); }
  int32_t n;
  std::vector<int32_t> checks;
  std::vector<std::pair<int32_t, int32_t>> prefetched;
};

class Grid : public ::testing::Test {
 protected:
  void SetUp() override {
    ce::virtual_clock_enable(1000);
    owner_ = std::make_unique<pvtest::OwnerWindow>();
  }
  void TearDown() override {
    view_.reset();
    owner_.reset();
    pvtest::PumpAll();
    ce::virtual_clock_disable();
  }
  // Replaces the view, so a pointer from an earlier call is dead. Creation and focus come before
  // the notes are cleared, so these hold just what the test does next.
  ThumbnailView* Make(CThumbListModel* model, int32_t height = 320, uint16_t mask = 0xFFFF) {
    view_ = std::make_unique<ThumbnailView>(model, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, nullptr, nullptr, mask);
    EXPECT_EQ(view_->Create(owner_->window, nullptr, 0, 0, 240, height), 1);
    view_->SetFocus();
    Notes().clear();
    return view_.get();
  }
  // The key-up ends the press; without it the grid takes the key for held and repeats it as the
  // clock runs.
  void Key(UINT vk) {
    SendMessageW(view_->GetHandle(), WM_KEYDOWN, vk, 0);
    SendMessageW(view_->GetHandle(), WM_KEYUP, vk, 0);
  }
  // Models live until the view is gone.
  Items& Model(int32_t n) {
    models_.push_back(std::make_unique<Items>(n));
    return *models_.back();
  }
  std::vector<std::unique_ptr<Items>> models_;
  std::unique_ptr<pvtest::OwnerWindow> owner_;
  std::unique_ptr<ThumbnailView> view_;
};

TEST_F(Grid, CacheSlotsFollowTheClientHeight) {
  Items& many = Model(100);
  ThumbnailView* v = Make(&many);
  // The slots cover the most rows that can show at any scroll offset, two items each. A row is 77
  // high, so 233 pixels can hold 1 pixel of one row, three whole rows (231) and 1 pixel of
  // another: 5 rows, 10 slots. With 232 a fifth row cannot show, hence 8.
  struct Row {
    int height, slots;
  } rows[] = {{231, 8}, {232, 8}, {233, 10}, {154, 6}, {155, 6}, {156, 8}, {320, 12}, {77, 4}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.height);
    ASSERT_EQ(v->MoveTo(0, 0, 240, r.height), 1);
    EXPECT_EQ(v->CacheSlots(), r.slots);
  }
}

TEST_F(Grid, CellsHitsAndTheMaximumOffset) {
  Items& five = Model(5);
  ThumbnailView* v = Make(&five, 154);
  RECT r{};
  // Item 3 is row 1, column 1: columns start at 5 and 120 and are 115 wide. Right and bottom lie
  // just outside the cell, so y 76 still hits row 0 and 153 still hits row 1.
  ASSERT_EQ(v->GetItemRect(&r, 3), 1);
  EXPECT_EQ(r.left, 120);
  EXPECT_EQ(r.top, 77);
  EXPECT_EQ(r.right, 235);
  EXPECT_EQ(r.bottom, 154);
  EXPECT_EQ(v->GetItemRect(&r, 5), 0);
  EXPECT_EQ(v->MaxScroll(), 3 * 77 - 154);
  EXPECT_EQ(v->HitTest(5, 0), 0);
  EXPECT_EQ(v->HitTest(119, 76), 0);
  EXPECT_EQ(v->HitTest(120, 76), 1);
  EXPECT_EQ(v->HitTest(4, 10), -1);
  EXPECT_EQ(v->HitTest(10, 153), 2);
  ASSERT_NE(v->ScrollBar(), nullptr);  // 3 rows do not fit 154 pixels
  Items& two = Model(2);
  Make(&two, 154);
  EXPECT_EQ(view_->ScrollBar(), nullptr);
}

TEST_F(Grid, KeysMoveRowsAndReportTheEdges) {
  Items& five = Model(5);
  ThumbnailView* v = Make(&five);
  EXPECT_EQ(v->GetSelection(), 0);  // a reset selects the first item
  // A Down from 3 would land on 5, which does not exist, so it goes to the last item instead. Up
  // from 1 likewise stops at 0.
  v->SetSelection(3);
  Key(VK_DOWN);
  EXPECT_EQ(v->GetSelection(), 4);
  Key(VK_DOWN);
  EXPECT_EQ(v->GetSelection(), 4);
  v->SetSelection(1);
  Key(VK_UP);
  EXPECT_EQ(v->GetSelection(), 0);
  // This covers the second Down as well: at the last item it sends no edge notice, while Up at the
  // first does, with 4.
  EXPECT_TRUE(Notes().empty()) << "Up and Down send no selection notice";
  Key(VK_UP);
  ASSERT_EQ(NoteMessages(), std::vector<UINT>{kUiMsgNavigate});
  EXPECT_EQ(Notes()[0].w, 4u);

  Notes().clear();
  v->SetSelection(2);
  Key(VK_LEFT);  // first column
  EXPECT_EQ(v->GetSelection(), 2);
  v->SetSelection(1);
  Key(VK_RIGHT);  // last column
  Key(VK_LEFT);
  EXPECT_EQ(v->GetSelection(), 0);
  // The three notices in turn: Left at the first column (edge 1), Right at the last (edge 2), then
  // the Left that did move, with the new item and the view itself.
  ASSERT_EQ(NoteMessages(),
            (std::vector<UINT>{kUiMsgNavigate, kUiMsgNavigate, kPvMsgThumbSelected}));
  EXPECT_EQ(Notes()[0].w, 1u);
  EXPECT_EQ(Notes()[1].w, 2u);
  EXPECT_EQ(Notes()[2].w, 0u);
  EXPECT_EQ(Notes()[2].l, reinterpret_cast<LPARAM>(v));
  // Item 4 stands in the first column, but its row has no second item, so Right counts as an edge
  // here too.
  v->SetSelection(4);
  Notes().clear();
  Key(VK_RIGHT);  // the last item
  ASSERT_EQ(NoteMessages(), std::vector<UINT>{kUiMsgNavigate});
  EXPECT_EQ(Notes()[0].w, 2u);
}

TEST_F(Grid, AnEmptyModelOnlyReportsLeftAndRight) {
  Items& none = Model(0);
  ThumbnailView* v = Make(&none);
  EXPECT_EQ(v->GetSelection(), -1);
  EXPECT_EQ(v->ScrollBar(), nullptr);
  for (UINT k : {VK_UP, VK_DOWN, VK_RETURN, VK_LEFT, VK_RIGHT}) Key(k);
  ASSERT_EQ(NoteMessages(), (std::vector<UINT>{kUiMsgNavigate, kUiMsgNavigate}));
  EXPECT_EQ(Notes()[0].w, 1u);
  EXPECT_EQ(Notes()[1].w, 2u);
}

TEST_F(Grid, EdgeNoticesStayWithinTheNotifyMask) {
  Items& five = Model(5);
  Make(&five, 320, 0);
  Key(VK_UP);
  Key(VK_LEFT);
  EXPECT_TRUE(Notes().empty());
}

TEST_F(Grid, KeyRepeatScrollsRowByRowUntilTheLastItem) {
  Items& many = Model(40);
  ThumbnailView* v = Make(&many);
  v->SetSelection(6);
  SendMessageW(v->GetHandle(), WM_KEYDOWN, VK_DOWN, 0);  // held: no key-up
  EXPECT_EQ(v->GetSelection(), 8);
  EXPECT_EQ(v->RepeatDirection(), 1);
  pvtest::RunFor(180);
  EXPECT_EQ(v->GetSelection(), 10);
  // From 10 in twos, 14 repeats reach 38. The next would be 40, past the end, so the selection
  // goes to 39; the repeat is off before the 20 intervals are over.
  pvtest::RunFor(180 * 20);
  EXPECT_EQ(v->GetSelection(), 39);
  EXPECT_EQ(v->RepeatDirection(), 0);
  EXPECT_EQ(v->ScrollOffset(), v->MaxScroll());
}

TEST_F(Grid, EnterActivatesOrTogglesTheCheckInCheckMode) {
  Items& five = Model(5);
  ThumbnailView* v = Make(&five);
  v->SetSelection(2);
  Key(VK_RETURN);
  ASSERT_EQ(NoteMessages(), std::vector<UINT>{kPvMsgThumbActivated});
  EXPECT_EQ(Notes()[0].w, 2u);
  Notes().clear();
  v->SetCheckMode(1);
  Key(VK_RETURN);
  EXPECT_EQ(five.checks[2], 1);
  Key(VK_RETURN);
  EXPECT_EQ(five.checks[2], 0);
  // Sets the check once more so that EndCheckMode has one to clear. Enter sends no notice in check
  // mode.
  Key(VK_RETURN);
  EXPECT_TRUE(Notes().empty());
  v->EndCheckMode();
  EXPECT_EQ(five.checks[2], 0);
  EXPECT_EQ(v->IsCheckMode(), 0);
}

// Pen input through the window, on the virtual clock.
TEST_F(Grid, ShortTapsActivateLongerOnesFling) {
  Items& five = Model(5);
  ThumbnailView* v = Make(&five);
  // A press of up to 200 ms is a tap; at 201 it no longer activates. The selection notice comes
  // with the pen-down in both rows, even in the second, where item 2 is already selected.
  struct Row {
    uint32_t hold;
    bool activated;
  } rows[] = {{200, true}, {201, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.hold);
    Notes().clear();
    ce::input_pen(ce::Pen::kDown, 60, 100);  // item 2
    pvtest::PumpAll();
    EXPECT_EQ(v->GetSelection(), 2);
    pvtest::RunFor(r.hold);
    ce::input_pen(ce::Pen::kUp, 60, 100);
    pvtest::PumpAll();
    std::vector<UINT> want{kPvMsgThumbSelected};
    if (r.activated) want.push_back(kPvMsgThumbActivated);
    EXPECT_EQ(NoteMessages(), want);
  }
  // A pen-down in the scroll bar's strip only takes the focus.
  v->SetSelection(4);
  Notes().clear();
  // The cells end at x 235, so 236 is beyond them. Item 4 is selected first so that a hit on
  // another item would show.
  ce::input_pen(ce::Pen::kDown, 236, 10);
  pvtest::PumpAll();
  pvtest::RunFor(40);
  ce::input_pen(ce::Pen::kUp, 236, 10);
  pvtest::PumpAll();
  EXPECT_EQ(v->GetSelection(), 4);
  EXPECT_TRUE(Notes().empty());
}

TEST_F(Grid, AScriptedFlingSlowsDownByTheDecayTable) {
  Items& many = Model(40);
  ThumbnailView* v = Make(&many);
  ce::input_pen(ce::Pen::kDown, 60, 300);
  pvtest::PumpAll();
  pvtest::RunFor(200);  // ten drag steps without motion
  // The pen moves up by 100, so the content follows and the offset grows by 100. That distance is
  // also the speed the fling starts with.
  ce::input_pen(ce::Pen::kMove, 60, 200);
  pvtest::PumpAll();
  pvtest::RunFor(20);  // the drag step takes the 100 pixels
  EXPECT_EQ(v->ScrollOffset(), 100);
  ce::input_pen(ce::Pen::kUp, 60, 200);
  pvtest::PumpAll();
  EXPECT_EQ(v->FlingDirection(), 1);
  EXPECT_EQ(v->FlingSpeed(), 100);
  // The offsets each fling step gives: 100, 95, 75, 55, 47, 39, 36, ... 1.
  const std::vector<int32_t> steps = {100, 95, 75, 55, 47, 39, 36, 33, 30, 27, 24, 21, 18,
                                      15,  12, 11, 10, 9,  8,  7,  6,  5,  4,  3,  2,  1};
  // The fling starts from the dragged 100 and moves every 50 ms, first at full speed and then at
  // each decayed one. The steps add up to 693, giving 793, short of the maximum 20 * 77 - 320 =
  // 1220, so the end of the list does not cut it off.
  int32_t want = 100;
  for (int32_t s : steps) {
    pvtest::RunFor(50);
    want += s;
    ASSERT_EQ(v->ScrollOffset(), want) << "step of " << s;
  }
  // Speed 1 decays to 0, so this step ends the fling without moving.
  pvtest::RunFor(50);
  EXPECT_EQ(v->FlingDirection(), 0);
  EXPECT_EQ(v->ScrollOffset(), 793);
  // The window starts with the top visible row: 793 / 77 is row 10, whose first item is 20.
  EXPECT_EQ(v->CacheFirst(), 793 / 77 * 2);
  ASSERT_NE(v->ScrollBar(), nullptr);
  EXPECT_EQ(v->ScrollBar()->Position(), 793);
  // The fling asked ahead for the window where it would end.
  // From 100 at speed 100: every decayed speed down to -1 is added.
  const int32_t end = (100 + (693 - 100) - 1) * 2 / 77;
  // The value of end is 692 * 2 / 77 = 17. The product comes before the division, so it can be
  // odd, unlike the first item of a row. The window reaches 12 slots on, to 29. Other windows may
  // be recorded as well, so one match is enough.
  bool asked = false;
  for (const auto& p : many.prefetched) asked |= p.first == end && p.second == end + 12;
  EXPECT_TRUE(asked);
}

TEST(FlingDecay, SpeedsLoseByTheirBand) {
  // The pairs stand at the ends of the bands: from 100 up a step loses 5, from 60 to 99 it loses
  // 20, from 40 to 59 it loses 8, from 15 to 39 it loses 3, and below 15 it loses 1.
  struct Row {
    int in, out;
  } rows[] = {{150, 145}, {100, 95}, {99, 79}, {60, 40}, {59, 51},
              {40, 32},   {39, 36},  {15, 12}, {14, 13}, {1, 0}};
  for (const Row& r : rows) EXPECT_EQ(ThumbnailView::DecayFlingSpeed(r.in), r.out) << r.in;
}

// ---- the scroll bar --------------------------------------------------------------------

class Bar : public Grid {
 protected:
  SimpleScrollBar* MakeBar(int32_t height) {
    bar_ = std::make_unique<SimpleScrollBar>(1, nullptr, nullptr, nullptr);
    EXPECT_EQ(bar_->Create(owner_->window, nullptr, 230, 0, 6, height), 1);
    return bar_.get();
  }
  void TearDown() override {
    bar_.reset();
    Grid::TearDown();
  }
  std::unique_ptr<SimpleScrollBar> bar_;
};

TEST_F(Bar, ThumbLengthAndPlacement) {
  SimpleScrollBar* b = MakeBar(200);
  // One page of 100 would give a thumb of 1 or 2 pixels, so a least length of 20 applies.
  EXPECT_EQ(b->Thumb().bottom - b->Thumb().top, 20);  // defaults 1 .. 100, page 1
  EXPECT_EQ(b->Thumb().top, 1);
  EXPECT_EQ(b->Thumb().left, 1);  // 4 pixels centred in 6
  b->SetRange(0, 0);
  EXPECT_EQ(b->Thumb().bottom - b->Thumb().top, 198);
  EXPECT_EQ(b->Thumb().top, 0);
  b->SetRange(0, 300);
  b->SetRange(5, 3);  // ignored
  // The reversed range has left 0 to 300 in force, so 1000 is cut to 300. The thumb then ends at
  // 179 + 20 = 199, one pixel above the bar's end.
  b->SetPos(1000);
  EXPECT_EQ(b->Position(), 300);
  EXPECT_EQ(b->Thumb().top, 1 + (200 - 20 - 2));
  b->SetPage(150);
  b->SetRange(0, 300);
  EXPECT_EQ(b->Thumb().bottom - b->Thumb().top, 198 * 150 / 300);
  b->SetPos(150);
  // The thumb has 200 - 99 - 2 = 99 pixels to travel; half the range gives 49 in whole numbers, so
  // the top is 50.
  EXPECT_EQ(b->Thumb().top, 1 + 150 * (200 - 99 - 2) / 300);
  SimpleScrollBar* small = MakeBar(25);
  small->SetRange(0, 1000);
  EXPECT_EQ(small->Thumb().bottom - small->Thumb().top, 18);
  EXPECT_EQ(SendMessageW(small->GetHandle(), WM_GETDLGCODE, 0, 0), LRESULT(DLGC_STATIC));
}

// ---- the grid over the catalogue ----------------------------------------------------------

class CatalogueGrid : public pvtest::LibraryTest {
 protected:
  void SetUp() override {
    ce::virtual_clock_enable(1000);
    LibraryTest::SetUp();
    for (int i = 0; i < 12; ++i) {
      std::vector<uint8_t> photo = pvtest::Photo(i % 3 == 1 ? 120 : 160, i % 3 == 1 ? 160 : 120, i);
      if (i == 3) photo.resize(400);  // cut inside its tables: no thumbnail
      AddPhoto("P" + std::to_string(10 + i) + ".jpg", photo);
    }
    source_ =
        std::make_unique<MediaRecordQuerySource>(nullptr, 1, kQueryMedia, 0, nullptr, nullptr, 1);
    list_ = std::make_unique<PvMediaQueryList>(client_.get(), source_.get());
    ASSERT_EQ(list_->Open(), 1);
    ASSERT_EQ(list_->GetCount(), 12);
    engine_ = std::make_unique<ThumbEngineClient>(manager_);
    ASSERT_EQ(engine_->Setup(kPvThumbFormat, kPvThumbWidth, kPvThumbHeight), 1);
    model_ = std::make_unique<PhotoListModel>(engine_.get(), list_.get());
    owner_ = std::make_unique<pvtest::OwnerWindow>();
    placeholder_ = pvtest::Solid(40, 30, 0x80, 0x80, 0x80);
    selection_ = pvtest::Solid(115, 77, 0x20, 0x60, 0xE0);
    check_ = pvtest::Solid(16, 16, 0x10, 0xE0, 0x10);
    full_ = pvtest::Solid(115, 77, 0xFF, 0xFF, 0xFF);
    background_ = pvtest::Solid(240, 320, 0x18, 0x18, 0x20);
    view_ = std::make_unique<ThumbnailView>(
        model_.get(), placeholder_.get(), full_.get(), placeholder_.get(), full_.get(), nullptr,
        selection_.get(), full_.get(), nullptr, nullptr, background_.get(), 0xFFFF);
    view_->SetCheckImage(check_.get(), full_.get());
    ASSERT_EQ(view_->Create(owner_->window, nullptr, 0, 0, 240, 320), 1);
    view_->SetFocus();
  }
  // Taken down in the reverse order of use: the view was given the model, the model the engine and
  // the list, and the list the source.
  void TearDown() override {
    view_.reset();
    owner_.reset();
    model_.reset();
    engine_.reset();
    list_.reset();
    source_.reset();
    pvtest::PumpAll();
    LibraryTest::TearDown();
    ce::virtual_clock_disable();
  }
  // Runs the engine until every thumbnail it can make is in the window.
  bool SettleThumbnails(int32_t wanted) {
    // Gives up after 200 rounds of 50 ms on the virtual clock. Filled slots count wherever they
    // are, also those below the screen.
    for (int i = 0; i < 200; ++i) {
      pvtest::RunFor(50);
      int32_t have = 0;
      for (int32_t s = 0; s < view_->CacheSlots(); ++s) have += view_->CacheSlot(s) != nullptr;
      if (have >= wanted) return true;
    }
    return false;
  }
  // The item at a list position whose file is the truncated one.
  int32_t TruncatedIndex() {
    for (int32_t i = 0; i < list_->GetCount(); ++i) {
      WCHAR p[260];
      if (list_->GetItemText(i, 0, p, 260) &&
          std::u16string(p).find(u"p13.jpg") != std::u16string::npos)
        return i;
    }
    return -1;
  }
  std::unique_ptr<MediaRecordQuerySource> source_;
  std::unique_ptr<PvMediaQueryList> list_;
  std::unique_ptr<ThumbEngineClient> engine_;
  std::unique_ptr<PhotoListModel> model_;
  std::unique_ptr<pvtest::OwnerWindow> owner_;
  std::unique_ptr<UiBitmap> placeholder_, selection_, check_, full_, background_;
  std::unique_ptr<ThumbnailView> view_;
};

TEST_F(CatalogueGrid, ShowsRealThumbnailsChecksAndPlaceholders) {
  EXPECT_EQ(view_->CacheSlots(), 12);
  const int32_t broken = TruncatedIndex();
  ASSERT_GE(broken, 0);
  ASSERT_LT(broken, 8);
  // Every cell on screen but the truncated photo's gets its thumbnail.
  ASSERT_TRUE(SettleThumbnails(7));
  // The seven found may include slots below the screen, so the others get time to arrive.
  pvtest::RunFor(500);
  for (int32_t i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    ImageBuffer* t = view_->CacheSlot(i);
    if (i == broken) {
      EXPECT_EQ(t, nullptr);
      continue;
    }
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->format, kPvThumbFormat);
    EXPECT_LE(t->width, 95);
    EXPECT_LE(t->height, 62);
    // The box is 95 by 62. A photo of 160 by 120 would be 71 high at 95 wide, so the height limit
    // of 62 decides.
    EXPECT_TRUE(t->width == 95 || t->height == 62) << t->width << "x" << t->height;
  }
  model_->SetCheck(1, 1);
  model_->SetCheck(4, 1);
  view_->SetCheckMode(1);
  view_->SetSelection(2);
  pvtest::PaintScreen(owner_->window);
  pvtest::Snapshot("grid");
  // The placeholder in the truncated photo's box; a white frame round the
  // thumbnails; the check mark at the bottom-left of a checked box.
  RECT cell{};
  view_->GetItemViewRect(&cell, broken);
  EXPECT_EQ(pvtest::ScreenPixel((cell.left + cell.right) / 2 + 2, cell.top + 33),
            pvtest::To565(0x80, 0x80, 0x80));
  view_->GetItemViewRect(&cell, 0);
  EXPECT_EQ(pvtest::ScreenPixel(cell.left + 5, cell.top + 2), 0xFFFF);
  view_->GetItemViewRect(&cell, 4);
  EXPECT_EQ(pvtest::ScreenPixel(cell.left + 5 + 3, cell.top + 2 + 62 - 3),
            pvtest::To565(0x10, 0xE0, 0x10));
  view_->GetItemViewRect(&cell, 2);  // selected: its highlight shows round the box
  // 70 lies below the box, which ends at 64, and within the cell of 77, so the highlight shows
  // there.
  EXPECT_EQ(pvtest::ScreenPixel(cell.left + 2, cell.top + 70), pvtest::To565(0x20, 0x60, 0xE0));

  // Keys move on: the third Down scrolls to the fifth row, whose thumbnails
  // the grid fetches.
  for (int i = 0; i < 3; ++i) {
    SendMessageW(view_->GetHandle(), WM_KEYDOWN, VK_DOWN, 0);
    SendMessageW(view_->GetHandle(), WM_KEYUP, VK_DOWN, 0);
  }
  // The selection goes 2, 4, 6, 8, and item 8 opens the fifth row. The offset grows just enough to
  // show that row whole: 385 - 320 = 65.
  EXPECT_EQ(view_->GetSelection(), 8);
  EXPECT_EQ(view_->ScrollOffset(), 5 * 77 - 320);
  ASSERT_TRUE(SettleThumbnails(7));
  pvtest::PaintScreen(owner_->window);
  pvtest::Snapshot("grid-moved");
  EXPECT_GT(view_->ScrollOffset(), 0);
}

}  // namespace
