// Skinned widgets on a headless screen, driven by the pen and keys through
// the kit: scroll bars, step bars and the range slider, the item list,
// text boxes, skinned buttons, spinners and keyboard keys.
#include <filesystem>
#include <optional>
#include <fstream>
#include <string>
#include <vector>

#include "cetest/deviceroot.h"
#include "ce/files.h"
#include "controlsfixture.h"
#include "imagewriters.h"
#include "peg/pegscreen.h"
#include "ui/itemlist.h"
#include "ui/skinbars.h"
#include "ui/skinbuttons.h"
#include "ui/skinscroll.h"
#include "ui/textboxes.h"
#include "ui/guiengine.h"
#include "ui/timechart.h"

namespace {

using ctest::W;

constexpr PegColour kRed = 0xF800, kGreen = 0x07E0, kBlue = 0x001F, kGrey = 0x8410;

struct SkinTest : ctest::KitFixture {
  // Solid bitmaps installed by id.
  void Bitmaps(const std::vector<std::tuple<DWORD, int, int, PegColour>>& list) {
    pixels.clear();
    bitmaps.clear();
    pixels.reserve(list.size());
    bitmaps.reserve(list.size());
    entries.clear();
    for (const auto& [id, w, h, c] : list) {
      pixels.emplace_back(static_cast<size_t>(w * h), c);
      bitmaps.push_back({0, 16, static_cast<WORD>(w), static_cast<WORD>(h), 0, 0,
                         reinterpret_cast<const BYTE*>(pixels.back().data())});
    }
    for (size_t i = 0; i < list.size(); ++i)
      entries.push_back({&bitmaps[i], std::get<0>(list[i]), 0});
    entries.push_back({nullptr, 0, 0});
    PegResourceRecord rec;
    rec.bitmaps = entries.data();
    PegInstallResources(rec);
  }
  // A pen-down aimed at one object (one outside its parent's rectangle).
  void DownOn(PegThing* what, int x, int y) {
    PegMessage m(kPegMsgPointerDown, what);
    m.point = {static_cast<SHORT>(x), static_cast<SHORT>(y)};
    kit.Queue().Post(m);
    Run();
  }
  size_t Count(WORD type) const {
    return std::count(screen->signals.begin(), screen->signals.end(), type);
  }
  std::vector<std::vector<WORD>> pixels;
  std::vector<PegBitmap> bitmaps;
  std::vector<PegBitmapEntry> entries;
};

// An owner of a bar in its non-client area, scrolling continuously.
struct BarOwner : PegWindow, CScrollInfoSource {
  explicit BarOwner(const PegRect& r) : PegWindow(r, kPegFrameNone) {
    AddStatus(kPegStatContinuous);
  }
  bool GetScrollInfo(bool, SkinScrollInfo* out) override {
    *out = info;
    return true;
  }
  int Message(const PegMessage& m) override {
    if (m.type == kPegMsgVScroll) reports.push_back({m.param, m.words[0]});
    return PegWindow::Message(m);
  }
  SkinScrollInfo info;
  std::vector<std::pair<LONG, LONG>> reports;  // old, new
};

TEST_F(SkinTest, ThumbsFillTheTrackForShortContentAndAreNeverShorterThan16) {
  auto* bar = new CSkinVScrollBar();
  screen->Add(bar);
  bar->PlaceParts({140, 20, 155, 219});  // track 30 .. 209: 180 pixels
  EXPECT_EQ(bar->Track(), (PegRect{143, 30, 152, 209}));
  struct Case {
    LONG min, max, current, visible;
    int top, length;
  } cases[] = {
      {0, 9, 0, 20, 30, 180},       // shorter than the page: the whole track
      {0, 1000, 0, 10, 30, 16},     // at least 16
      {0, 1000, 991, 10, 194, 16},  // at the end: the thumb ends at the track's end
      {0, 99, 0, 50, 30, 72},       // half the content: 4/5 of the track, halved
      {0, 99, 50, 50, 138, 72},    {-50, 49, 0, 50, 138, 72},  // the same with a negative minimum
  };
  for (const Case& c : cases) {
    SkinScrollInfo info;
    info.minimum = c.min;
    info.maximum = c.max;
    info.current = c.current;
    info.visible = c.visible;
    bar->SetScrollInfo(info);
    EXPECT_EQ(bar->Thumb()->Rect().top, c.top) << c.max << " " << c.current;
    EXPECT_EQ(bar->Thumb()->Rect().Height(), c.length) << c.max << " " << c.current;
  }
  Run();
  Snap("skin_vscroll");
}

TEST_F(SkinTest, ANonClientBarReportsEachMoveOfADragAndTheReleaseKeepsTheLastValue) {
  auto* owner = new BarOwner({20, 20, 139, 219});
  owner->info = {0, 99, 0, 1, 50};
  screen->Add(owner);
  auto* bar = new CSkinVScrollBar();
  bar->AddStatus(kPegStatNonClient);
  owner->Add(bar);
  Run();
  // Shown, the bar takes the 16-pixel strip right of the owner's client area.
  EXPECT_EQ(bar->Rect(), (PegRect{140, 20, 155, 219}));
  EXPECT_EQ(bar->Thumb()->Rect(), (PegRect{143, 30, 152, 101}));
  DownOn(bar->Thumb(), 148, 40);
  for (int y = 46; y <= 94; y += 6) Pen(kPegMsgPointerMove, 148, y, true);
  ASSERT_FALSE(owner->reports.empty());
  // 54 pixels of the 108 the thumb can travel: half of the 50 values.
  EXPECT_EQ(owner->reports.back().second, 25);
  const size_t moves = owner->reports.size();
  Pen(kPegMsgPointerUp, 148, 94);
  EXPECT_EQ(bar->Info().current, 25);
  EXPECT_EQ(owner->reports.size(), moves);  // no other value on release
  for (size_t i = 1; i < owner->reports.size(); ++i)
    EXPECT_EQ(owner->reports[i].first, owner->reports[i - 1].second);
}

// The owner's content shrank under the shown page: the bar goes back to the
// last page's start (the end its own moves stop at) and says so.
TEST_F(SkinTest, AResetFromTheOwnerPullsAValuePastTheLastPageBackToIt) {
  auto* owner = new BarOwner({20, 20, 139, 219});
  screen->Add(owner);
  auto* bar = new CSkinVScrollBar();
  bar->AddStatus(kPegStatNonClient);
  owner->Add(bar);
  Run();
  struct Case {
    LONG max, current, visible;
    LONG after;
    bool told;
  } cases[] = {
      {11, 9, 5, 7, true},    // past the last page: back to its start, 7 .. 11 shown
      {11, 7, 5, 7, false},   // already the last page: the last line stays shown
      {11, 3, 5, 3, false},   // inside the content
      {11, 0, 20, 0, false},  // at the start: kept even when the content is short
      {3, 2, 20, 0, true},    // short content: back to the start
  };
  for (const Case& c : cases) {
    owner->reports.clear();
    owner->info = {0, c.max, c.current, 1, c.visible};
    bar->ResetFromOwner();
    EXPECT_EQ(bar->Info().current, c.after) << c.max << " " << c.current;
    if (c.told) {
      ASSERT_EQ(owner->reports.size(), 1u) << c.max << " " << c.current;
      EXPECT_EQ(owner->reports[0], (std::pair<LONG, LONG>{c.current, c.after}));
    } else {
      EXPECT_TRUE(owner->reports.empty()) << c.max << " " << c.current;
    }
  }
}

TEST_F(SkinTest, TrackTapsPageAndBarsWithoutIdOrOwnerChangeSilently) {
  auto* silent = new CSkinVScrollBar();
  auto* named = new CSkinVScrollBar();
  named->SetId(7);
  screen->Add(silent);
  screen->Add(named);
  silent->PlaceParts({20, 20, 35, 219});
  named->PlaceParts({60, 20, 75, 219});
  for (CSkinVScrollBar* b : {silent, named}) b->SetScrollInfo({0, 99, 0, 1, 50});
  Run();
  Tap(28, 200);  // below the thumb
  EXPECT_EQ(silent->Info().current, 50);
  EXPECT_TRUE(screen->signals.empty());
  Tap(68, 200);
  named->SetScrollInfo({0, 99, 0, 1, 50});
  Tap(68, 29);  // above the thumb at the start: reported all the same
  ASSERT_EQ(Count(PegSignalType(7, kPegSigForward)), 2u);
  EXPECT_EQ(screen->params, (std::vector<int>{0, 0}));
  EXPECT_EQ(screen->data, (std::vector<LONG>{50, 0}));
  // The down arrow steps by one: back from the end nothing changes.
  screen->signals.clear();
  named->SetScrollInfo({0, 99, 10, 1, 50});
  Tap(65, 216);
  EXPECT_EQ(named->Info().current, 11);
}

TEST_F(SkinTest, AStepBarTakesTheTappedStepWithinItsRange) {
  Bitmaps({{700, 10, 20, kGreen}});
  auto* bar = new CStepBar({10, 100, 209, 119}, 10, kPegFrameNone);
  bar->SetBarImage(1, 700);
  screen->Add(bar);
  Run();
  struct Case {
    int x;
    LONG value;
  } cases[] = {{12, 1}, {24, 1}, {25, 2}, {10 + 2 * 15 + 3, 3}, {205, 9}};
  for (const Case& c : cases) {
    Tap(c.x, 110);
    EXPECT_EQ(bar->Value(), c.value) << c.x;
  }
  bar->SetValue(3);
  Run();
  EXPECT_EQ(At(10 + 2 * 15 + 5, 110), kGreen);
  EXPECT_NE(At(10 + 3 * 15 + 5, 110), kGreen);
  EXPECT_TRUE(screen->signals.empty());
}

TEST_F(SkinTest, ASkinnedProgressBarDrawsItsFillPictureInTheSamePlaceEveryTime) {
  Bitmaps({{710, 200, 60, kGrey}, {711, 4, 4, kGreen}, {712, 3, 30, kRed}});
  auto* bar = new CSkinProgressBar({10, 10, 209, 69}, kPegFrameNone, 0, 100, 50);
  for (int i = 0; i < 3; ++i) bar->SetBarImage(i, static_cast<WORD>(710 + i));
  EXPECT_EQ(bar->First(), nullptr);  // no fill object of its own
  screen->Add(bar);
  const PegRect fill = bar->FillRect();
  for (int i = 0; i < 5; ++i) {
    bar->Invalidate();
    Run();
  }
  EXPECT_EQ(bar->FillRect(), fill);
  // Fill picture from fill left + 10 to fill right + 4, marker just after.
  EXPECT_EQ(At(30, 30), kGreen);
  EXPECT_EQ(At(fill.right + 4, 30), kGreen);
  EXPECT_EQ(At(fill.right + 5, 30), kRed);
  EXPECT_EQ(At(fill.right + 9, 30), kGrey);
}

struct SliderTest : SkinTest {
  void SetUp() override {
    SkinTest::SetUp();
    Bitmaps({{720, 120, 20, kGrey}, {721, 10, 20, kRed}, {722, 10, 20, kBlue}});
    // 110 steps over 110 pixels of travel: a step a pixel.
    slider = new CRangeSlider({10, 150, 129, 169}, {u"0", u"110"}, 110, 0, 721, 722, 720, 33,
                              kPegStyleEnabled | kPegFrameNone);
    screen->Add(slider);
    Run();
  }
  CRangeSlider* slider = nullptr;
};

TEST_F(SliderTest, ThumbsStopOnePixelShortOfEachOtherAndReportTheirSteps) {
  EXPECT_EQ(slider->Lower()->Rect().left, 10);
  EXPECT_EQ(slider->Upper()->Rect().right, 129);
  Pen(kPegMsgPointerDown, 15, 160);
  for (int x = 19; x <= 150; x += 4) Pen(kPegMsgPointerMove, x, 160, true);
  Pen(kPegMsgPointerUp, 150, 160);
  EXPECT_EQ(slider->Lower()->Rect().right, slider->Upper()->Rect().left - 1);
  ASSERT_FALSE(screen->signals.empty());
  EXPECT_EQ(screen->signals.back(), PegSignalType(33, kPegSigBack));
  EXPECT_EQ(screen->params.back(), 33);
  EXPECT_EQ(screen->data.back(), slider->Lower()->Position());

  slider->MoveLower(50);
  Pen(kPegMsgPointerDown, 125, 160);
  for (int x = 120; x >= 0; x -= 5) Pen(kPegMsgPointerMove, x, 160, true);
  Pen(kPegMsgPointerUp, 0, 160);
  EXPECT_EQ(slider->Upper()->Rect().left, slider->Lower()->Rect().right + 1);
  EXPECT_EQ(screen->data.back(), 60);
  EXPECT_EQ(At(slider->Upper()->Rect().left, 160), kBlue);
  Snap("skin_rangeslider");
}

TEST_F(SliderTest, ALockedSliderNeitherMovesNorReports) {
  slider->SetLocked(true);
  Pen(kPegMsgPointerDown, 15, 160);
  for (int x = 19; x <= 60; x += 4) Pen(kPegMsgPointerMove, x, 160, true);
  Pen(kPegMsgPointerUp, 60, 160);
  EXPECT_EQ(slider->Lower()->Position(), 0);
  EXPECT_TRUE(screen->signals.empty());
  EXPECT_EQ(slider->GetImage(0), 0);
  EXPECT_EQ(slider->GetImage(2), 722);
  EXPECT_EQ(slider->GetImage(3), 0);
}

TEST_F(SkinTest, TheTimeChartsRangeSliderTakesItsTopAndItsThumbsChooseTheRange) {
  Bitmaps({{721, 10, 20, kRed}, {722, 10, 20, kBlue}});
  auto* chart = new CTimeChart({10, 40, 129, 239}, 60);
  chart->SetFonts(0, 0);
  chart->SetBitmap(0, 721);
  chart->SetBitmap(1, 722);
  screen->Add(chart);
  std::vector<uint8_t> samples(12 * 8, 0);
  for (int i = 0; i < 12; ++i) samples[size_t(i) * 8] = static_cast<uint8_t>(i * 3);
  chart->SetValues(samples.data(), 0, CTimeChart::kIntegerValues, true, 12);
  Run();
  CRangeSlider* slider = chart->Slider();
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->Id(), 1000);
  EXPECT_EQ(slider->Rect().top, 40);
  EXPECT_EQ(slider->Rect().bottom, 59);
  EXPECT_GT(chart->PlotRect().top, 59);
  EXPECT_EQ(slider->LastStep(), 11);
  EXPECT_FALSE(slider->IsLocked());
  EXPECT_EQ(slider->Upper()->Position(), 11);

  // The pen drags the upper thumb half way back: the range ends there and
  // the end label is the one lit.
  const PegRect upper = slider->Upper()->Rect();
  Pen(kPegMsgPointerDown, upper.left + 5, 50);
  for (int x = upper.left; x >= 70; x -= 4) Pen(kPegMsgPointerMove, x, 50, true);
  Pen(kPegMsgPointerUp, 70, 50);
  EXPECT_LT(chart->RangeEnd(), 11);
  EXPECT_EQ(chart->RangeEnd(), slider->Upper()->Position());
  EXPECT_EQ(chart->CurrentMode(), CTimeChart::kModeEnd);
  // The lower thumb: the range's start.
  const PegRect lower = slider->Lower()->Rect();
  Pen(kPegMsgPointerDown, lower.left + 5, 50);
  for (int x = lower.left; x <= 40; x += 4) Pen(kPegMsgPointerMove, x, 50, true);
  Pen(kPegMsgPointerUp, 40, 50);
  EXPECT_GT(chart->RangeStart(), 0);
  EXPECT_EQ(chart->RangeStart(), slider->Lower()->Position());
  EXPECT_EQ(chart->CurrentMode(), CTimeChart::kModeStart);

  // Keys move the ends and the thumbs follow.
  kit.Presentation().SetCurrentThing(chart);
  Key(kPegKeyUp);  // cursor -> end
  const int end = chart->RangeEnd();
  Key(kPegKeyLeft);
  EXPECT_EQ(chart->RangeEnd(), end - 1);
  EXPECT_EQ(slider->Upper()->Position(), end - 1);

  // One sample: the slider is there but locked.
  chart->SetValues(samples.data(), 0, CTimeChart::kIntegerValues, true, 1);
  Run();
  ASSERT_NE(chart->Slider(), nullptr);
  EXPECT_TRUE(chart->Slider()->IsLocked());
}

// With a wallpaper set the chart shows it, as the controls do, and its slider
// gets the same picture; without one it keeps its own background colour.
TEST_F(SkinTest, TheTimeChartAndItsSliderTakeTheWallpaper) {
  constexpr PegColour kPaper = 0x5AEB;
  Bitmaps({{721, 10, 20, kRed}, {722, 10, 20, kBlue}, {435, 4, 4, kPaper}});
  std::vector<uint8_t> samples(12 * 8, 0);
  for (int i = 0; i < 12; ++i) samples[size_t(i) * 8] = static_cast<uint8_t>(i * 3);
  auto make = [&](WORD wallpaper, const PegRect& r) {
    CGuiEngine::Instance()->SetBackgroundBitmap(wallpaper);
    auto* chart = new CTimeChart(r, 60);
    CGuiEngine::Instance()->SetBackgroundBitmap(0);
    chart->SetFonts(0, 0);
    chart->SetColour(3, 7);
    chart->SetBitmap(0, 721);
    chart->SetBitmap(1, 722);
    screen->Add(chart);
    chart->SetValues(samples.data(), 0, CTimeChart::kIntegerValues, true, 12);
    Run();
    return chart;
  };
  CTimeChart* papered = make(435, {10, 40, 109, 239});
  CTimeChart* plain = make(0, {120, 40, 219, 239});
  EXPECT_EQ(papered->BackgroundBitmap(), 435);
  ASSERT_NE(papered->Slider(), nullptr);
  EXPECT_EQ(papered->Slider()->GetImage(0), 435);
  EXPECT_EQ(plain->BackgroundBitmap(), 0);
  ASSERT_NE(plain->Slider(), nullptr);
  EXPECT_EQ(plain->Slider()->GetImage(0), 0);
  // The margin between the slider and the labels shows the background.
  ASSERT_GT(papered->PlotRect().top, 62);
  EXPECT_EQ(At(50, 61), kPaper);
  EXPECT_EQ(At(160, 61), PegGetColour(7));
}

// Found by a journey over the booted device: a chart built into a screen
// before the screen is shown hears no Show of its own (the kit shows the
// screen alone), so it never made its slider or labels. Shown with the
// screen, it builds them when first drawn.
TEST_F(SkinTest, AChartBuiltIntoAScreenBeforeItIsShownMakesItsSliderAndLabels) {
  Bitmaps({{721, 10, 20, kRed}, {722, 10, 20, kBlue}});
  auto* later = new PegWindow({0, 0, 239, 296}, kPegFrameNone);
  auto* chart = new CTimeChart({10, 40, 129, 239}, 60);
  chart->SetBitmap(0, 721);
  chart->SetBitmap(1, 722);
  later->Add(chart);
  std::vector<uint8_t> samples(6 * 8, 0);
  for (int i = 0; i < 6; ++i) samples[size_t(i) * 8] = static_cast<uint8_t>(i * 7);
  chart->SetValues(samples.data(), 0, CTimeChart::kIntegerValues, true, 6);
  EXPECT_EQ(chart->Slider(), nullptr) << "hidden: nothing built yet";
  kit.Presentation().Add(later);
  Run();
  ASSERT_NE(chart->Slider(), nullptr);
  EXPECT_EQ(chart->Slider()->Upper()->Position(), 5);
  EXPECT_GT(chart->PlotRect().top, 59) << "the plot below the slider and the labels";
  int prompts = 0;
  for (PegThing* c = chart->First(); c; c = c->Next())
    prompts += dynamic_cast<PegPrompt*>(c) != nullptr;
  EXPECT_EQ(prompts, 4) << "the start and end captions and value labels";
  kit.Presentation().Remove(later);
  delete later;
}

// A row that tells its list about the pen and grows while current.
struct GrowingRow : PegThing {
  GrowingRow(WORD id) : PegThing({0, 0, 99, 19}, id, kPegStyleEnabled | kPegFrameThin) {}
  int Message(const PegMessage& m) override {
    auto* list = static_cast<CItemList*>(Parent());
    PegMessage tell(m.type == kPegMsgPointerDown ? kRowPenDown : kRowPenUp, list);
    tell.source = this;
    switch (m.type) {
      case kPegMsgPointerDown:
      case kPegMsgPointerUp: return list->Message(tell);
      case kPegMsgCurrent:
      case kPegMsgNotCurrent: {
        PegRect r = Rect();
        r.bottom = static_cast<SHORT>(r.top + (m.type == kPegMsgCurrent ? 39 : 19));
        Resize(r);
        list->Restack();
        return PegThing::Message(m);
      }
      default: return PegThing::Message(m);
    }
  }
};

TEST_F(SkinTest, TheItemListSelectsItsFirstRowReportsChosenRowsAndRestacksGrowth) {
  struct Case {
    WORD id;
    WORD mask;
    bool reports;
  } cases[] = {
      {40, 1u << kPegSigListSelect, true}, {0, 1u << kPegSigListSelect, false}, {41, 0, false}};
  for (const Case& c : cases) {
    screen->signals.clear();
    auto* list = new CItemList({0, 0, 199, 199}, c.id, 0x2000 | kPegFrameNone);
    list->SetSignals(c.mask);
    list->SetSpacing(2);
    std::vector<GrowingRow*> rows;
    for (WORD i = 0; i < 4; ++i)
      list->Add(rows.emplace_back(new GrowingRow(static_cast<WORD>(101 + i))));
    screen->Add(list);
    Run();
    EXPECT_EQ(list->SelectedRow(), rows[0]);
    EXPECT_EQ(rows[2]->Rect().top, 44);
    Tap(50, 50);  // row 2, the list not current: no style bit
    EXPECT_EQ(list->SelectedRow(), rows[2]);
    EXPECT_FALSE(rows[2]->Style() & kPegStylePressed);
    EXPECT_EQ(Count(PegSignalType(c.id, kPegSigListSelect)), c.reports ? 1u : 0u) << c.id;
    if (c.reports) {
      EXPECT_EQ(screen->params.back(), 103);
    }
    screen->Remove(list);
    delete list;
  }
  auto* list = new CItemList({0, 0, 199, 199}, 40, 0x2000 | kPegFrameNone);
  std::vector<GrowingRow*> rows;
  for (WORD i = 0; i < 4; ++i)
    list->Add(rows.emplace_back(new GrowingRow(static_cast<WORD>(101 + i))));
  screen->Add(list);
  Run();
  kit.Presentation().SetCurrentThing(rows[1]);
  Run();
  EXPECT_EQ(rows[1]->Rect().Height(), 40);
  EXPECT_EQ(rows[2]->Rect().top, 60);  // pushed down by the 20 pixels it grew
  EXPECT_EQ(rows[3]->Rect().top, 80);
  EXPECT_EQ(list->SelectedRow(), rows[1]);
  EXPECT_TRUE(rows[1]->Style() & kPegStylePressed);
  Key(kPegKeyDown);
  EXPECT_EQ(list->SelectedRow(), rows[2]);
  EXPECT_EQ(rows[1]->Rect().Height(), 20);
  EXPECT_EQ(rows[2]->Rect().top, 40);
  EXPECT_EQ(rows[3]->Rect().top, 80);
}

TEST_F(SkinTest, AFramedBoxGrowsByItsNewLinesAndDrawsWithOnlyItsCentre) {
  Bitmaps({{730, 4, 4, kGreen}});
  auto* box = new CFramedTextBox(W(u""), {10, 10, 129, 29}, 0, kPegFrameNone | kPegTextLeft);
  box->SetSpacing(2);
  box->SetFrameImage(kFrameCentre, 730);
  box->SetFrameImage(18, 731);  // ignored
  screen->Add(box);
  box->SetText(W(u"one"));
  const int oneLine = box->Rect().Height();
  box->SetText(W(u"one\ntwo\nthree"));
  ASSERT_EQ(box->Lines().size(), 3u);
  const int h = PegDefaultFont()->height;
  EXPECT_EQ(box->Rect().Height() - oneLine, 2 * (h + 2));
  EXPECT_EQ(box->Rect().top, 10);
  Drawn();
  Run();
  EXPECT_EQ(At(125, 12), kGreen);
  const auto texts = Drawn();
  EXPECT_NE(std::find(texts.begin(), texts.end(), u"three"), texts.end());
}

TEST_F(SkinTest, AnEmptyEditTextWithTheCursorStyleHasItsCursorAtZero) {
  auto* edit = new CEditText({10, 40, 129, 59}, 5,
                             kPegStyleEnabled | kPegFrameThin | kEditCursorAtEnd, W(u""), 100);
  auto* full = new CEditText({10, 70, 129, 89}, 6, kPegStyleEnabled | kPegFrameThin, W(u"0"), 100);
  screen->Add(edit);
  screen->Add(full);
  Run();
  EXPECT_EQ(edit->Cursor(), 0);
  EXPECT_TRUE(edit->CaretShown());
  EXPECT_TRUE(full->AllSelected());
  kit.Presentation().SetCurrentThing(edit);
  Key('7');
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(edit->DataGet())), u"7");
  EXPECT_EQ(edit->Cursor(), 1);
}

TEST_F(SkinTest, SpinnersStepThroughTheirTextsAndOneTextStillSignalsBothWays) {
  static const WCHAR* const one[] = {W(u"only")};
  static const WCHAR* const three[] = {W(u"Jan"), W(u"Feb"), W(u"Mar")};
  auto* single = new CTextSpinner({10, 10, 89, 29}, one, 1, 60, kPegStyleEnabled | kPegFrameThin);
  auto* months = new CTextSpinner({10, 40, 89, 59}, three, 3, 61, kPegStyleEnabled | kPegFrameThin);
  screen->Add(single);
  screen->Add(months);
  Run();
  kit.Presentation().SetCurrentThing(single);
  Key(kPegKeyUp);
  Key(kPegKeyDown);
  EXPECT_EQ(screen->signals,
            (std::vector<WORD>{PegSignalType(60, kPegSigForward), PegSignalType(60, kPegSigBack)}));
  EXPECT_EQ(single->Shown(), 0);
  kit.Presentation().SetCurrentThing(months);
  Key(kPegKeyDown);  // backwards from the first: the last
  EXPECT_EQ(months->Shown(), 2);
  Key(kPegKeyUp);  // forwards from the last: the first
  EXPECT_EQ(months->Shown(), 0);
  screen->signals.clear();
  months->SelectText(W(u"Apr"));
  months->Select(5);
  months->Select(0);
  EXPECT_EQ(months->Shown(), 0);
  months->SelectText(W(u"Feb"));
  Run();
  EXPECT_EQ(months->Shown(), 1);
  EXPECT_EQ(screen->signals, (std::vector<WORD>{PegSignalType(61, kPegSigForward)}));
}

TEST_F(SkinTest, ACaptionPutsTheLeftIconOnePixelAfterItAndTheTextCentresInTheClient) {
  Bitmaps({{740, 8, 8, kRed}, {741, 140, 30, kGrey}});
  auto* b = new CSkinButton({10, 200, 149, 229}, W(u"Text"), 70, kPegStyleEnabled | kPegFrameNone);
  b->SetCaption(W(u"Cap"));
  b->SetIcons(740, 0);
  b->SetBackgrounds(741, 741);
  screen->Add(b);
  Run();
  const int capWidth = kit.Screen().TextWidth(W(u"Cap"), PegDefaultFont());
  EXPECT_EQ(b->LeftIconAt().x, 10 + CSkinButton::kIconMargin + capWidth + 1);
  EXPECT_EQ(At(b->LeftIconAt().x, 215), kRed);
  EXPECT_EQ(At(b->LeftIconAt().x - 1, 215), kGrey);
  Snap("skin_button");
}

struct KeyTest : SkinTest {
  void SetUp() override {
    SkinTest::SetUp();
    device.emplace("uiskins");
    root = device->path().string();
    std::filesystem::create_directories(root + "/skins");
    Put("n.bmp", 20, 20, {200, 0, 0});
    Put("p.bmp", 30, 40, {0, 200, 0});
  }
  void TearDown() override { device.reset(); }
  void Put(const std::string& name, int w, int h, imgw::Rgb8 c) {
    const auto bytes =
        imgw::Bmp(w, h, 24, false, {}, {}, std::vector<imgw::Rgb8>(size_t(w * h), c));
    std::ofstream(root + "/skins/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  std::optional<cetest::TempDeviceRoot> device;
  std::string root;
};

TEST_F(KeyTest, KeysGrowToTheirPressedFaceInsideTheKeyboardArea) {
  struct Case {
    PegRect key, pressed;
  } cases[] = {
      {{100, 200, 119, 219}, {95, 190, 124, 229}},
      {{220, 200, 239, 219}, {210, 190, 239, 229}},  // right edge: grows left only
      {{0, 200, 19, 219}, {0, 190, 29, 229}},        // left edge: right only
      {{100, 130, 119, 149}, {95, 130, 124, 169}},   // near the top: down only
      {{100, 290, 119, 309}, {95, 270, 124, 309}},   // near the bottom: up only
  };
  for (const Case& c : cases) {
    CMultiLineKey key(c.key, 1, kPegStyleEnabled, false, 0, 0);
    ASSERT_TRUE(key.LoadSkin("\\skins", "n.bmp", "p.bmp", "", "", "", ""));
    EXPECT_EQ(key.Enlarged(), c.pressed);
  }
  auto* key = new CMultiLineKey({100, 200, 119, 219}, 9, kPegStyleEnabled, false, 0, 0);
  key->LoadSkin("\\skins", "n.bmp", "p.bmp", "", "", "", "");
  key->SetText(W(u"A"));
  key->SetSignals(1u << kPegSigClicked);
  screen->Add(key);
  Run();
  EXPECT_EQ(At(105, 205), PegRgb(200, 0, 0));
  Pen(kPegMsgPointerDown, 110, 210);
  EXPECT_EQ(key->Rect(), cases[0].pressed);
  EXPECT_EQ(At(97, 195), PegRgb(0, 200, 0));
  Pen(kPegMsgPointerUp, 110, 210);
  EXPECT_EQ(key->Rect(), cases[0].key);
  EXPECT_EQ(Count(PegSignalType(9, kPegSigClicked)), 1u);
  EXPECT_NE(At(97, 195), PegRgb(0, 200, 0));
}

TEST_F(KeyTest, ToggleButtonsShowTheirStateFacesAndAFixedStateNeverChanges) {
  auto* b = new CMultiLineText({20, 20, 39, 39}, 3, kPegStyleEnabled, false, 0, 7);
  EXPECT_FALSE(b->LoadSkin("\\skins\\", "", "p.bmp", "", "", "", ""));
  EXPECT_EQ(b->Face(2), nullptr);
  ASSERT_TRUE(b->LoadSkin("\\skins\\", "n.bmp", "p.bmp", "", "p.bmp", "", ""));
  EXPECT_EQ(b->Look(), 1);
  b->SetText(W(u"\rA\r\rB"));
  EXPECT_EQ(b->Lines().Count(), 4);
  screen->Add(b);
  Run();
  EXPECT_EQ(At(25, 25), PegRgb(200, 0, 0));
  b->Toggle(true);
  Run();
  EXPECT_EQ(b->State(), 1);
  EXPECT_EQ(At(25, 25), PegRgb(0, 200, 0));  // the toggled face
  b->SetState(2, 1);
  b->Toggle(true);
  b->SetState(0, 1);
  EXPECT_EQ(b->State(), 2);
  auto* stretched = new CMultiLineText({60, 20, 99, 59}, 4, kPegStyleEnabled, true, 0, 0);
  ASSERT_TRUE(stretched->LoadSkin("\\skins\\", "n.bmp", "", "", "", "", ""));
  EXPECT_EQ(stretched->Face(0)->width, 40);
  screen->Add(stretched);
  Run();
  EXPECT_EQ(At(98, 58), PegRgb(200, 0, 0));
}

}  // namespace
