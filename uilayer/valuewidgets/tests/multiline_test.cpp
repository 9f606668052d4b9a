// Multi-line prompts on a screen: lines split at the separator (empty ones
// kept for the centring, not drawn), placed left, right or centred.
#include <string>
#include <vector>

#include "controlsfixture.h"
#include "peg/pegscreen.h"
#include "ui/multilinetext.h"

namespace {

using ctest::W;

TEST(TextLines, SeparatorsGiveTheLinesWithEmptyOnesKept) {
  struct Case {
    std::u16string text;
    std::vector<std::u16string> lines;
  };
  const Case cases[] = {
      {u"", {}},
      {u"one", {u"one"}},
      {u"|a||b", {u"", u"a", u"", u"b"}},
      {u"a|", {u"a", u""}},  // a trailing separator: an empty last line
      {u"|", {u"", u""}},
  };
  for (const Case& c : cases) {
    // A fresh object for each case, so lines left from the case before cannot hide a wrong split.
    TextLines lines;
    SplitTextLines(W(c.text.c_str()), u'|', nullptr, &lines);
    EXPECT_EQ(lines.lines, c.lines) << std::string(c.text.begin(), c.text.end());
    // Widths run parallel to the lines, so an empty line needs an entry too.
    EXPECT_EQ(lines.widths.size(), lines.lines.size());
  }
  // Null text counts as zero lines, the same result as the empty string in the table above.
  TextLines none;
  EXPECT_EQ(SplitTextLines(nullptr, u'|', nullptr, &none), 0);
}

struct MultiLineTest : ctest::KitFixture {};

TEST_F(MultiLineTest, OnlyExistingLinesAreDrawnButEveryLineCountsForTheCentring) {
  auto* p = new CMultiLinePrompt(W(u"|a||b"), {10, 10, 109, 109}, u'|', 3,
                                 kPegStyleEnabled | kPegFrameNone | kPegTextLeft);
  screen->Add(p);
  Run();
  const int h = kit.Screen().TextHeight(p->Font());
  // The area 10..109 is 100 pixels high and all four lines share it, empty ones included. With h =
  // 15 the 40 spare pixels halve to 20, so top is 30.
  const int top = 10 + (100 - 4 * h + 1) / 2;
  std::vector<PegTextRecord> drawn = kit.Screen().TextJournal();
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0].text, u"a");
  EXPECT_EQ(drawn[0].rect.top, top + h);
  EXPECT_EQ(drawn[0].rect.left, 11);
  EXPECT_EQ(drawn[1].text, u"b");
  EXPECT_EQ(drawn[1].rect.top, top + 3 * h);
  EXPECT_EQ(p->Type(), kPegTypeMultiLinePrompt);
}

TEST_F(MultiLineTest, LinesAlignRightOrCentreAndTallTextsStartAtTheTop) {
  auto* right = new CMultiLinePrompt(W(u"ab|c"), {0, 0, 99, 9}, u'|', 4,
                                     kPegStyleEnabled | kPegFrameNone | kPegTextRight);
  // Neither left nor right is asked for in the style, which gives centred lines.
  auto* centre =
      new CMultiLinePrompt(W(u"ab"), {0, 100, 99, 199}, u'|', 5, kPegStyleEnabled | kPegFrameNone);
  screen->Add(right);
  screen->Add(centre);
  Run();
  ASSERT_EQ(kit.Screen().TextJournal().size(), 3u);
  for (const PegTextRecord& r : kit.Screen().TextJournal()) {
    const int w = kit.Screen().TextWidth(W(r.text.c_str()), r.font);
    // Both prompts draw "ab", so the top tells them apart: the centred one lies at 100 or below.
    if (r.text == u"ab" && r.rect.top < 100) {
      EXPECT_EQ(r.rect.left, 99 - w - 1);
      EXPECT_EQ(r.rect.top, 0);  // two lines do not fit in 10 pixels
    } else if (r.text == u"ab") {
      // For w = 21 this gives 39, for w = 20 it gives 40.
      EXPECT_EQ(r.rect.left, (99 - w + 1) / 2);
    }
  }
  // Takes away the texts of the first run, so that the last check sees only what the redraw adds.
  Drawn();
  centre->DataSet(nullptr);  // no text: frame and background only
  centre->Invalidate();
  Run();
  EXPECT_TRUE(Drawn().empty());
}

}  // namespace
