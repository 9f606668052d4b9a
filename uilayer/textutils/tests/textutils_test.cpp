// The shared text helpers: texts shortened with "..." to fit a prompt's
// width on the kit's screen, narrow texts widened, case-blind prefixes.
#include <gtest/gtest.h>

#include "peg/pegkit.h"
#include "peg/pegresource.h"
#include "peg/pegscreen.h"
#include "ui/textutils.h"

namespace {

const WCHAR* W(const char16_t* s) { return reinterpret_cast<const WCHAR*>(s); }

// Measures through the current screen, so a PegKit must exist before this is called.
int Width(const std::u16string& s) {
  return PegThing::Screen()->TextWidth(W(s.c_str()), PegDefaultFont());
}

TEST(FitTextToWidth, ShortensWithAnEllipsisUntilStrictlyNarrower) {
  PegKit kit(240, 297);
  PegResetResources();
  const std::u16string name = u"Lakeshire Northern Trailhead";
  const int full = Width(name);
  // Edges are inclusive: a right edge of full - 1 makes the prompt exactly full pixels wide.
  PegPrompt prompt({0, 0, static_cast<SHORT>(full - 1), 15}, W(u""), 5, kPegFrameNone,
                   kPegFontDefault);
  // A text that fills the width exactly is kept, but once shortening starts the result must be
  // strictly narrower than the prompt. The extra counts as pixels already used: with full + 20 as
  // the right edge, full + 10 is still below full + 21.
  struct Row {
    int right;  // the prompt's right edge
    int extra;
    bool shortened;
  } rows[] = {
      {full - 1, 0, false},                  // exactly as wide: kept
      {full - 1, 1, true},                   // one pixel of extra: shortened
      {full + 20, 10, false},                // room to spare
      {full / 2, 0, true},    {4, 0, true},  // nothing fits: the ellipsis alone
  };
  for (const Row& r : rows) {
    prompt.Resize({0, 0, static_cast<SHORT>(r.right), 15});
    // Font -1 stands for the prompt's own font, here the default one, so both passes must meet the
    // same expectations.
    for (int font : {-1, static_cast<int>(kPegFontDefault)}) {
      const std::u16string got = FitTextToWidth(name, &prompt, font, r.extra);
      SCOPED_TRACE(std::to_string(r.right) + " extra " + std::to_string(r.extra));
      if (!r.shortened) {
        EXPECT_EQ(got, name);
        continue;
      }
      ASSERT_GE(got.size(), 3u);
      EXPECT_EQ(got.substr(got.size() - 3), u"...");
      EXPECT_EQ(name.compare(0, got.size() - 3, got, 0, got.size() - 3), 0);
      // The bare ellipsis is returned even where it is too wide itself, as in the prompt 5 pixels
      // wide, so its width is not checked.
      if (got != u"..." && got.size() < name.size()) {
        EXPECT_LT(r.extra + Width(got), r.right + 1);
        // One character more would not fit.
        const std::u16string longer = name.substr(0, got.size() - 2) + u"...";
        // The size less 2 is the kept length plus one: a result of 13 characters keeps 10 of the
        // name, and the longer one takes 11. Reaching the prompt's width exactly already counts as
        // not fitting.
        EXPECT_GE(r.extra + Width(longer), r.right + 1);
      }
    }
  }
  // This relies on the loop's last row, which left the prompt 5 pixels wide.
  EXPECT_EQ(FitTextToWidth(name, &prompt, 4, 0), u"...");
  // Three characters or fewer stay, however narrow; no font, no change.
  EXPECT_EQ(FitTextToWidth(u"WWW", &prompt, -1, 100), u"WWW");
  // No font is installed under 999, and the plain thing below has none to offer for -1; without a
  // measure the name comes back whole.
  EXPECT_EQ(FitTextToWidth(name, &prompt, 999, 100), name);
  PegThing plain({0, 0, 4, 4});
  EXPECT_EQ(FitTextToWidth(name, &plain, -1, 100), name);
  EXPECT_EQ(FitTextToWidth(name, nullptr, 1, 100), name);
}

TEST(TextHelpers, WidenPrefixAndRound) {
  EXPECT_EQ(WideFromNarrow(nullptr, 0), u"");
  EXPECT_EQ(WideFromNarrow("", 0), u"");
  EXPECT_EQ(WideFromNarrow("Fuel stop", 0), u"Fuel stop");
  EXPECT_EQ(WideFromNarrow("Fuel stop", 4), u"Fuel");
  // Each byte becomes the character of the same value, so 0xE9 gives U+00E9. The byte must be
  // widened as unsigned, since sign extension would give 0xFFE9.
  EXPECT_EQ(WideFromNarrow("Caf\xE9", 0), u"Caf\u00E9");

  // An empty prefix matches even an empty text, a prefix longer than the text does not match, and
  // case is ignored beyond ASCII too.
  struct Row {
    const char16_t* text;
    const char16_t* prefix;
    bool want;
  } rows[] = {{u"Lakeshire", u"lake", true},
              {u"LAKE", u"lakeshire", false},
              {u"Lake", u"", true},
              {u"Lake", u"Lb", false},
              {u"", u"", true},
              {u"\u00C9cole", u"\u00E9c", true}};
  for (const Row& r : rows) {
    EXPECT_EQ(StartsWithNoCaseZ(W(r.text), W(r.prefix)), r.want)
        << std::string(r.text, r.text + std::char_traits<char16_t>::length(r.text));
  }
  EXPECT_FALSE(StartsWithNoCaseZ(nullptr, W(u"a")));
  EXPECT_FALSE(StartsWithNoCaseZ(W(u"a"), nullptr));
  // The lengths given, not the terminators, count.
  EXPECT_TRUE(StartsWithNoCase(W(u"Lakeshire"), W(u"LAKX"), 9, 3));
  // The first four characters would match, but a text length of 3 is shorter than the prefix
  // length of 4.
  EXPECT_FALSE(StartsWithNoCase(W(u"Lakeshire"), W(u"LAKE"), 3, 4));

  // The result is 16 bits wide: 65528 is the largest multiple of 8 it can hold, and 65529 rounds
  // up to 65536, which wraps to 0. Callers must expect 0 for inputs above 65528.
  struct Round {
    uint16_t in, out;
  } rounds[] = {{0, 0}, {1, 8}, {8, 8}, {9, 16}, {65528, 65528}, {65529, 0}};
  for (const Round& r : rounds) EXPECT_EQ(RoundUpTo8(r.in), r.out) << r.in;
}

}  // namespace
