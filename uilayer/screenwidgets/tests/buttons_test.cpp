// State and choice buttons, the status and caption bars, the two-text
// label, frame animations and data tables on the kit's screen.
#include <vector>

#include "ui/animation.h"
#include "ui/choicebuttons.h"
#include "ui/labels.h"
#include "ui/colorscheme.h"
#include "widgetfixture.h"

namespace {

using ctest::W;

struct ButtonTest : ctest::KitFixture {
  void SetUp() override {
    KitFixture::SetUp();
    // Gives the text ids used below their strings, such as 341 for "South" and 345 for "Metric".
    wtest::InstallStrings();
  }
};

TEST_F(ButtonTest, CycleButtonStepsWithoutWrapping) {
  const WCHAR* texts[] = {W(u"Off"), W(u"Low"), W(u"High")};
  auto* b = new CCycleButton({10, 10, 129, 39}, 0, 0, 0, 0, texts, 3, 5, kPegStyleEnabled);
  screen->Add(b);
  kit.Presentation().SetCurrentThing(b);
  Run();
  struct Step {
    SHORT key;
    int index;
  } steps[] = {
      {kPegKeyLeft, 0}, {kPegKeyRight, 1}, {kPegKeyRight, 2}, {kPegKeyRight, 2}, {kPegKeyLeft, 1}};
  // With three texts the index stays within 0 to 2: Left at 0 keeps 0, the third Right at 2 keeps
  // 2, and the last Left goes to 1, "Low".
  for (const Step& s : steps) {
    Key(s.key);
    EXPECT_EQ(b->Index(), s.index);
  }
  EXPECT_EQ(b->ShownText(), u"Low");
  EXPECT_TRUE(wtest::Journalled(kit, u"Low"));
  EXPECT_TRUE(screen->signals.empty());  // nothing is reported
}

TEST_F(ButtonTest, MultiLineButtonCentresALetterAndAnEmptyLineAsTwo) {
  auto* b = new CMultiLineButton({10, 10, 109, 69}, 0, 0, 0, 0, u'|', 6, kPegStyleEnabled);
  // The separator at the end still opens a second line, which is empty and has width 0.
  b->SetText(W(u"A|"));
  screen->Add(b);
  Run();
  ASSERT_EQ(b->Lines().Count(), 2);
  EXPECT_EQ(b->Lines().widths[1], 0);
  PegRect at{};
  ASSERT_TRUE(wtest::Journalled(kit, u"A", &at));
  const int h = PegDefaultFont()->height;
  const PegRect c = b->ClientRect();
  // Both lines count in the height of the centred block, so the letter stands higher than it would
  // alone. Adding 1 rounds an odd remainder up: 33 spare pixels put 17 above the text.
  EXPECT_EQ(at.top, c.top + (c.Height() - 2 * h + 1) / 2);
}

TEST_F(ButtonTest, DisabledCheckBoxShowsTheDisabledImagesAndEntry17) {
  // All entries but 17 are 0, so green text can only have come from entry 17.
  std::vector<PegColour> colours(18, 0);
  colours[17] = PegRgb(0, 200, 0);
  // One colour for each image lets a single pixel tell them apart: 16 is unticked, 15 ticked, and
  // 17 ticked but disabled.
  wtest::InstallBitmaps({{15, 12, 12, PegRgb(200, 0, 0)},
                         {16, 12, 12, PegRgb(0, 0, 200)},
                         {17, 12, 12, PegRgb(200, 200, 0)},
                         {18, 12, 12, PegRgb(0, 200, 200)}});
  PegResourceRecord rec;
  rec.colours = colours.data();
  rec.colourCount = colours.size();
  PegInstallResources(rec);
  auto* box = new CCheckBox({10, 10, 129, 39}, 0, 0, 0, 345, 8, kPegStyleEnabled);
  screen->Add(box);
  Run();
  EXPECT_EQ(At(15, 25), PegRgb(0, 0, 200));  // unticked
  Tap(60, 25);
  EXPECT_TRUE(box->IsChecked());
  EXPECT_EQ(At(15, 25), PegRgb(200, 0, 0));
  EXPECT_EQ(screen->signals.back(), PegSignalType(8, kPegSigForward));
  box->SetStyle(box->Style() & ~static_cast<DWORD>(kPegStyleEnabled));
  Drawn();
  box->Invalidate();
  Run();
  EXPECT_EQ(At(15, 25), PegRgb(200, 200, 0));  // ticked, disabled
  for (const PegTextRecord& r : kit.Screen().TextJournal()) {
    if (r.text == u"Metric") {
      EXPECT_EQ(r.colour, PegRgb(0, 200, 0));
    }
  }
  // The loop above also passes when no record has this text, so its presence is checked
  // separately.
  EXPECT_TRUE(wtest::Journalled(kit, u"Metric"));
  // The image slots are 0 to 3; setting slot 4 must leave the four ids at 15 to 18.
  box->SetCheckImage(4, 99);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(box->CheckImage(i), 15 + i);
}

TEST_F(ButtonTest, RadioButtonsChooseOneAmongThemAndReportSignal10) {
  auto* a = new CRadioButton({10, 10, 129, 29}, 0, 0, 0, 340, 1, kPegStyleEnabled);
  auto* b = new CRadioButton({10, 40, 129, 59}, 0, 0, 0, 341, 2, kPegStyleEnabled);
  screen->Add(a);
  screen->Add(b);
  Run();
  Tap(50, 20);
  Tap(50, 50);
  EXPECT_FALSE(a->IsChosen());
  EXPECT_TRUE(b->IsChosen());
  // Two taps give two signals: the first button loses its choice without reporting it.
  EXPECT_EQ(screen->signals,
            (std::vector<WORD>{PegSignalType(1, kPegSigRadio), PegSignalType(2, kPegSigRadio)}));
  EXPECT_TRUE(wtest::Journalled(kit, u"South"));
}

TEST_F(ButtonTest, ImageTextButtonPutsItsTextFiftyPixelsIn) {
  auto* b = new CImageTextButton({10, 10, 199, 39}, W(u"Lights"), 3, 0x90000000);
  // The id is set before its bitmap is installed; the bitmap has to be there by the time the
  // button is drawn.
  b->SetStateBitmap(CImageTextButton::kUnticked, 16);
  wtest::InstallBitmaps({{16, 10, 10, PegRgb(0, 0, 200)}});
  screen->Add(b);
  Run();
  PegRect at{};
  ASSERT_TRUE(wtest::Journalled(kit, u"Lights", &at));
  // The button's left edge of 10 plus the 50 pixels kept before the text.
  EXPECT_EQ(at.left, 60);
  EXPECT_EQ(At(13, 20), PegRgb(0, 0, 200));
}

TEST_F(ButtonTest, StatusBarFieldsFollowEachOtherAsWideAsTheirTexts) {
  auto* bar = new CStatusBar({0, 270, 99, 289}, 9);
  screen->Add(bar);
  Run();
  EXPECT_EQ(At(50, 280), 0xFFFF);  // the bar's own fill
  PegPrompt* a = bar->AddTextField(1, "GPS", 0);
  PegPrompt* b = bar->AddTextField(2, "12:30", 0);
  PegPrompt* c = bar->AddTextField(3, "a long field that cannot fit", 0);
  // An empty text makes no field and answers null.
  EXPECT_EQ(bar->AddTextField(4, "", 0), nullptr);
  Run();
  const PegFont* f = PegGetFont(kPegFontSans10);
  ASSERT_TRUE(a && b && c && f);
  EXPECT_EQ(a->Rect().left, 0);
  EXPECT_EQ(a->Rect().Width(), kit.Screen().TextWidth(W(u"GPS"), f));
  // Right edges are inclusive, so the next field starts one pixel further on.
  EXPECT_EQ(b->Rect().left, a->Rect().right + 1);
  EXPECT_EQ(c->Rect().right, 99);  // cut at the bar's edge
  bar->SetFieldText(2, W(u"12:31"));
  Run();
  EXPECT_TRUE(wtest::Journalled(kit, u"12:31"));
  // A field cut at the edge can still be found by its id.
  EXPECT_EQ(bar->FindField(3), c);
}

TEST_F(ButtonTest, CaptionBarWithoutIconIsABandAndALabelWithoutBitmapIsInvisible) {
  const PegColour before = At(50, 10);
  auto* caption = new CCaptionBar(screen, {5, 5, 234, 296}, "Routes", 1, 0, 0);
  screen->Add(caption);
  Run();
  // The rectangle passed in reaches down to 296, but the bar makes itself 30 high.
  EXPECT_EQ(caption->Rect().Height(), 30);
  EXPECT_FALSE(wtest::Journalled(kit, u"Routes"));
  const UiBrush* band = CColorScheme::Instance()->GetEntry(15);
  ASSERT_NE(band, nullptr);
  EXPECT_EQ(At(50, 10), band->fill);
  wtest::InstallBitmaps({{30, 20, 20, PegRgb(250, 0, 0)}});
  // The title was held back while there was no icon; giving one is enough to have it drawn.
  caption->SetIcons(30, 0);
  Run();
  EXPECT_TRUE(wtest::Journalled(kit, u"Routes"));

  auto* label = new CTwoTextLabel({10, 100, 209, 129}, 0, 342, 343, 4, 0, 0, 100, 0);
  screen->Add(label);
  Drawn();
  Run();
  EXPECT_FALSE(wtest::Journalled(kit, u"Depth"));
  wtest::InstallBitmaps({{31, 200, 30, PegRgb(0, 0, 120)}});
  // Same pattern as the caption bar: the texts appear once there is a bitmap behind them.
  label->SetBackground(31);
  Run();
  PegRect a{}, b{};
  ASSERT_TRUE(wtest::Journalled(kit, u"Depth", &a));
  ASSERT_TRUE(wtest::Journalled(kit, u"12 m", &b));
  // The second text starts 100 pixels after the first, the distance given to the constructor.
  EXPECT_EQ(b.left - a.left, 100);
  (void)before;
}

TEST_F(ButtonTest, FrameAnimationAnswersAndShowsAFramePerPeriod) {
  wtest::InstallBitmaps({{41, 16, 16, PegRgb(200, 0, 0)},
                         {42, 16, 16, PegRgb(0, 200, 0)},
                         {43, 16, 16, PegRgb(0, 0, 200)}});
  auto* a = new CFrameAnimation({10, 10, 25, 25}, 7, 1, CFrameAnimation::kNoAutoStart);
  screen->Add(a);
  // The zero id is in the middle, so the whole array has to be looked at before it is taken.
  const DWORD zero[] = {41, 0, 43};
  const DWORD ids[] = {41, 42, 43};
  EXPECT_EQ(a->SetFramesFrom(nullptr, 3), CFrameAnimation::kNoFunction);
  EXPECT_EQ(a->SetFrames(nullptr, 3), CFrameAnimation::kNoArray);
  EXPECT_EQ(a->Start(), CFrameAnimation::kNoArray);
  EXPECT_EQ(a->SetFrames(ids, 0), CFrameAnimation::kNoFrames);
  EXPECT_EQ(a->SetFrames(zero, 3), CFrameAnimation::kZeroId);
  // The refused array leaves nothing behind, not even the good id ahead of the zero.
  EXPECT_TRUE(a->Frames().empty());
  EXPECT_EQ(a->SetFrames(ids, 3), CFrameAnimation::kOk);
  EXPECT_FALSE(a->IsRunning());
  EXPECT_EQ(a->ShowFirstFrame(), 1);
  EXPECT_EQ(a->Start(), CFrameAnimation::kOk);
  // ShowFirstFrame answers 1 while the animation is stopped and 0 once it runs.
  EXPECT_EQ(a->ShowFirstFrame(), 0);
  // The first two ids include the zero, yet the answer is kRunning: the running state is tested
  // before the ids.
  EXPECT_EQ(a->SetFrames(zero, 2), CFrameAnimation::kRunning);
  Run();
  const PegColour expect[] = {PegRgb(200, 0, 0), PegRgb(0, 200, 0), PegRgb(0, 0, 200),
                              PegRgb(200, 0, 0)};
  // Each frame is checked before the tick that replaces it. The fourth colour is the first again,
  // so the sequence wraps after three frames.
  for (PegColour c : expect) {
    EXPECT_EQ(At(15, 15), c);
    kit.Timers().Tick();  // 100 ms
    Run();
  }
  a->Stop();
  EXPECT_FALSE(a->IsRunning());
}

TEST_F(ButtonTest, TableFlagsMapToGridStylesAndTwelveColumnsGetTenWidths) {
  struct Case {
    // Flags 4 and 0x20 lead to the same style.
    DWORD flags, style;
  } cases[] = {{0, 0}, {1, 0x1500}, {2, 0x3600}, {4, 0x3800}, {0x10, 0x701}, {0x20, 0x3800}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    EXPECT_EQ(MapTableFlags(c.flags), c.style);
  }
  DataTableColumn cols[10];
  // Ten widths, 10 to 19, for a table of twelve columns; the last two get none.
  for (int i = 0; i < 10; ++i) cols[i] = {static_cast<uint16_t>(10 + i), 1};
  auto* t = new CDataTable(12, {10, 10, 0, 0}, 2, 12, cols, 0, 0, 1);
  screen->Add(t);
  Run();
  EXPECT_EQ(t->Style() & ~static_cast<DWORD>(kPegFrameMask), 0x1500u);
  EXPECT_EQ(t->Columns(), 12);
  // The kit's width includes the padding once and the border twice. GetColumnWidth gives the plain
  // width, 19 for column 9, and 0 for a column without one.
  const int extra = t->Padding() + 2 * t->Border();
  EXPECT_EQ(t->ColumnWidth(9), 19 + extra);
  EXPECT_EQ(t->GetColumnWidth(9), 19);
  EXPECT_EQ(t->GetColumnWidth(10), 0);
  EXPECT_EQ(t->ColumnWidth(10), t->ColumnWidth(11));  // left as the kit made it
}

}  // namespace
