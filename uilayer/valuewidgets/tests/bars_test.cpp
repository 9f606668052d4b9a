// Progress bars as a screen shows them: the filled part for values at,
// inside and outside the range, segments, and the value text in its two
// colours.
#include <string>

#include "controlsfixture.h"
#include "ui/progressbar.h"

namespace {

constexpr BYTE kBack = 15, kFill = 4, kEmptyText = 0, kFullText = 14;

struct BarTest : ctest::KitFixture {
  CProgressBar* Make(const PegRect& r, DWORD style, LONG lo, LONG hi, LONG v) {
    auto* bar = new CProgressBar(r, style | kPegFrameNone, lo, hi, v);
    bar->SetColor(kPegColourNormal, kBack);
    bar->SetColor(kPegColourSelected, kFill);
    bar->SetColor(kPegColourText, kEmptyText);
    bar->SetColor(kPegColourSelectedText, kFullText);
    screen->Add(bar);
    Run();
    return bar;
  }
};

TEST_F(BarTest, TheFillFollowsTheValueAndStaysInsideTheRange) {
  struct Case {
    DWORD style;
    LONG lo, hi, v;
    PegRect fill;
  };
  const PegRect client = {10, 10, 109, 29};
  const Case cases[] = {
      {0, 0, 100, 0, {10, 10, 9, 29}},    // minimum: empty
      {0, 0, 100, 100, client},           // maximum: all of it
      {0, 0, 100, 50, {10, 10, 59, 29}},  //
      {0, 0, 100, 250, client},           // above: clamped
      {0, 0, 100, -40, {10, 10, 9, 29}},  // below: clamped
      {0, 5, 5, 5, client},               // empty range: all of it
      {0, -50, 50, 0, {10, 10, 59, 29}},  // negative minimum
      {kBarVertical, 0, 20, 5, {10, 25, 109, 29}},
      {kBarVertical, 0, 20, 0, {10, 30, 109, 29}},
  };
  for (const Case& c : cases) {
    CProgressBar bar(client, c.style | kPegFrameNone, c.lo, c.hi, c.v);
    EXPECT_EQ(bar.FillRect(), c.fill) << c.lo << ".." << c.hi << " " << c.v;
  }
}

TEST_F(BarTest, ValuesDrawTheirFillAndNothingAtTheMinimum) {
  CProgressBar* bar = Make({10, 10, 109, 29}, 0, 0, 100, 0);
  EXPECT_EQ(At(10, 20), PegGetColour(kBack));
  bar->SetValue(30);
  Run();
  // The fill object has a raised frame two pixels wide.
  EXPECT_EQ(At(12, 20), PegGetColour(kFill));
  EXPECT_EQ(At(37, 20), PegGetColour(kFill));
  EXPECT_EQ(At(40, 20), PegGetColour(kBack));
  bar->SetValue(1000);
  Run();
  EXPECT_EQ(At(107, 20), PegGetColour(kFill));
  bar->SetColor(kPegColourSelected, 2);
  bar->Invalidate();
  Run();
  EXPECT_EQ(At(50, 20), PegGetColour(2));
  Snap("progressbar_full");
}

TEST_F(BarTest, SegmentsAreOneLessThanTheirStepWithAStepOfAtLeastThree) {
  Make({10, 40, 49, 49}, kBarSegments, 0, 10, 10);  // 40 wide: step 3
  for (int x = 10; x < 49; x += 3) {
    EXPECT_EQ(At(x, 45), PegGetColour(kFill)) << x;
    EXPECT_EQ(At(x + 1, 45), PegGetColour(kFill)) << x;
    EXPECT_EQ(At(x + 2, 45), PegGetColour(kBack)) << x;
  }
  // 100 wide: step 5, only segments wholly inside the fill of 50.
  Make({10, 60, 109, 69}, kBarSegments, 0, 100, 50);
  EXPECT_EQ(At(10, 65), PegGetColour(kFill));
  EXPECT_EQ(At(13, 65), PegGetColour(kFill));
  EXPECT_EQ(At(14, 65), PegGetColour(kBack));
  EXPECT_EQ(At(58, 65), PegGetColour(kFill));
  EXPECT_EQ(At(60, 65), PegGetColour(kBack));
  // Vertical, from the bottom up.
  Make({150, 10, 159, 69}, kBarSegments | kBarVertical, 0, 2, 1);
  EXPECT_EQ(At(155, 69), PegGetColour(kFill));
  EXPECT_EQ(At(155, 67), PegGetColour(kBack));
  EXPECT_EQ(At(155, 20), PegGetColour(kBack));
}

TEST_F(BarTest, TheValueTextIsWrittenInTheColourOfWhatLiesUnderIt) {
  struct Case {
    DWORD style;
    LONG lo, hi, v;
    std::u16string text;
  };
  const Case cases[] = {
      {kBarPercent, 0, 200, 50, u"25%"},
      {kBarPercent, 7, 7, 7, u"100%"},  // an empty range counts
                                        // as complete
      {kBarPercent, 0, 10, 30, u"100%"},
      {0, 0, 200, -5, u"-5"},
      {0, 0, 200, 50, u"50"},
  };
  for (const Case& c : cases) {
    CProgressBar bar({0, 0, 99, 19}, c.style | kBarShowValue, c.lo, c.hi, c.v);
    EXPECT_EQ(bar.ValueText(), c.text);
  }

  Make({10, 10, 109, 29}, kBarShowValue | kBarPercent, 0, 200, 50);
  auto colours = [&] {
    std::vector<PegColour> out;
    for (const PegTextRecord& r : kit.Screen().TextJournal()) {
      EXPECT_EQ(r.text, kit.Screen().TextJournal().front().text);
      out.push_back(r.colour);
    }
    kit.Screen().ClearJournal();
    return out;
  };
  EXPECT_EQ(colours(), std::vector<PegColour>{PegGetColour(kEmptyText)});
  auto* bar = static_cast<CProgressBar*>(screen->First());
  bar->SetValue(200);
  Run();
  EXPECT_EQ(colours(), std::vector<PegColour>{PegGetColour(kFullText)});
  bar->SetValue(100);  // the edge runs through the text
  Run();
  EXPECT_EQ(colours(), (std::vector<PegColour>{PegGetColour(kFullText), PegGetColour(kEmptyText)}));
  bar->SetColor(kPegColourSelectedText, kEmptyText);
  bar->Invalidate();
  Run();
  EXPECT_EQ(colours(), std::vector<PegColour>{PegGetColour(kEmptyText)});
  Snap("progressbar_text");
}

TEST_F(BarTest, ANewRangeRebuildsTheFillOrDropsItForSegments) {
  CProgressBar* bar = Make({10, 10, 109, 29}, 0, 0, 10, 5);
  ASSERT_NE(bar->First(), nullptr);
  bar->SetRange(kBarSegments | kPegFrameNone, 0, 20);
  EXPECT_EQ(bar->First(), nullptr);
  EXPECT_EQ(bar->FillRect().right, 10 - 1 + 25);
  bar->SetRange(kPegFrameNone, 0, 5);
  ASSERT_NE(bar->First(), nullptr);
  EXPECT_EQ(bar->First()->Rect(), bar->ClientRect());
  bar->Resize({0, 100, 49, 109});
  EXPECT_EQ(bar->First()->Rect(), (PegRect{0, 100, 49, 109}));
}

}  // namespace
