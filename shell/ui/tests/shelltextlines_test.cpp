// The multi-line buttons' split: line feeds, the wrap at the last blank
// short of the button's right margin, empty lines and the cut of very long
// texts (a longer text would once have run past the split's buffer).
#include "shell/shelltextlines.h"

#include <gtest/gtest.h>

namespace {

// Six pixels a character, as a fixed-width font.
int Fixed(const WCHAR*, size_t count) { return 6 * static_cast<int>(count); }

std::u16string Wide(const char* s) {
  return std::u16string(s, s + std::char_traits<char>::length(s));
}

TextLines Split(const std::u16string& text, int width, int* widest = nullptr) {
  TextLines out;
  const int w = ShellSplitLines(reinterpret_cast<const WCHAR*>(text.c_str()), width, Fixed, &out);
  if (widest) *widest = w;
  EXPECT_EQ(out.lines.size(), out.widths.size());
  return out;
}

TEST(ShellTextLines, SplitsAtLineFeedsAndWrapsAtTheLastBlank) {
  struct Case {
    const char* text;
    int width;
    std::vector<const char*> lines;
    int widest;
  };
  const Case cases[] = {
      {"Ok", 200, {"Ok"}, 12},
      {"one\n\ntwo", 200, {"one", "", "two"}, 18},
      {"end\n", 200, {"end", ""}, 18},
      // 13 characters (78 px) reach 100 - 25: the blank before them breaks.
      {"aaaa bbbb cccc dddd", 100, {"aaaa bbbb", "cccc dddd"}, 54},
      // No blank after the first character: nothing to break at.
      {" aaaaaaaaaaaaaaaaaaaa", 100, {" aaaaaaaaaaaaaaaaaaaa"}, 126},
      {"aaaaaaaaaaaaaaaaaaaa", 100, {"aaaaaaaaaaaaaaaaaaaa"}, 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int widest = -1;
    const TextLines out = Split(Wide(c.text), c.width, &widest);
    ASSERT_EQ(out.Count(), static_cast<int>(c.lines.size()));
    for (size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_EQ(out.lines[i], Wide(c.lines[i]));
      EXPECT_EQ(out.widths[i], 6 * static_cast<int>(out.lines[i].size()));
    }
    EXPECT_EQ(widest, c.widest);
  }
}

TEST(ShellTextLines, NoTextGivesNoLines) {
  TextLines out;
  out.lines.push_back(u"old");
  out.widths.push_back(18);
  EXPECT_EQ(ShellSplitLines(nullptr, 100, Fixed, &out), 0);
  EXPECT_EQ(out.Count(), 0);
  EXPECT_TRUE(out.widths.empty());
  const WCHAR empty[] = {0};
  EXPECT_EQ(ShellSplitLines(empty, 100, Fixed, &out), 0);
  EXPECT_EQ(out.Count(), 0);
}

TEST(ShellTextLines, CutsLongTextsAtTheLimit) {
  std::u16string text(3000, u'x');
  text[kShellTextLimit + 2] = u'\n';  // past the cut: no second line
  const TextLines out = Split(text, 100000);
  ASSERT_EQ(out.Count(), 1);
  EXPECT_EQ(out.lines[0].size(), kShellTextLimit);

  // A line feed just inside the limit still breaks.
  text[kShellTextLimit - 2] = u'\n';
  const TextLines two = Split(text, 100000);
  ASSERT_EQ(two.Count(), 2);
  EXPECT_EQ(two.lines[1], u"x");
}

}  // namespace
