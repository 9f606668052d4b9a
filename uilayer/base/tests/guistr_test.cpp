/*
 * Checks the GuiWcs and GuiStr helpers, 16-bit and 8-bit, for lengths, copies, appends,
 * comparisons and number conversion. Null arguments are tried throughout, and the expected result
 * differs by helper: a length or parsed number of 0, a null pointer, an unchanged target or -1.
 * The append checks reuse one buffer from line to line, so each expected text includes what the
 * earlier calls left there and their order matters.
 */
#include "ui/guistr.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Turns a null result into a visible text, since building a string from a null pointer is
// undefined.
std::u16string W(const char16_t* s) { return s ? std::u16string(s) : u"(null)"; }

TEST(GuiStr, LengthsAndCopies) {
  EXPECT_EQ(GuiWcsLen(nullptr), 0u);
  EXPECT_EQ(GuiWcsLen(u"ab\u0141"), 3u);
  EXPECT_EQ(GuiStrLen(nullptr), 0u);
  EXPECT_EQ(GuiStrLen("UTM\xb0"), 4u);

  char16_t w[16];
  EXPECT_EQ(GuiWcsCpy(nullptr, u"a"), nullptr);
  EXPECT_EQ(GuiWcsCpy(w, nullptr), nullptr);
  EXPECT_EQ(W(GuiWcsCpy(w, u"abc")), u"abc");
  char s[16];
  EXPECT_EQ(GuiStrCpy(s, nullptr), nullptr);
  EXPECT_STREQ(GuiStrCpy(s, "xyz"), "xyz");

  // n equal to the source length copies the units and writes no terminator.
  for (auto& c : w) c = u'#';
  GuiWcsNCpy(w, u"abc", 3);
  EXPECT_EQ(std::u16string(w, 4), u"abc#");
  // The buffer holds "abc#" here. With n above the source length, the terminator replaces 'c' but
  // the '#' after it survives, so the rest is not zero-filled.
  GuiWcsNCpy(w, u"ab", 5);
  EXPECT_EQ(std::u16string(w, 4), std::u16string(u"ab\0#", 4));
  EXPECT_EQ(GuiWcsNCpy(nullptr, u"a", 1), nullptr);
}

TEST(GuiStr, AppendingAndConversion) {
  char16_t w[32] = u"ab";
  EXPECT_EQ(GuiWcsCat(nullptr, u"x"), nullptr);
  EXPECT_EQ(W(GuiWcsCat(w, nullptr)), u"ab");
  EXPECT_EQ(W(GuiWcsCat(w, u"cd")), u"abcd");
  EXPECT_EQ(W(GuiWcsNCat(w, u"efgh", 2)), u"abcdef");
  // The literal is split because "\xb0C" would read C as a further hex digit.
  EXPECT_EQ(W(GuiWcsCatStr(w,
                           "\xb0"
                           "C")),
            u"abcdef\u00b0C");  // widened as Latin-1
  EXPECT_EQ(GuiWcsNCat(nullptr, u"x", 1), nullptr);

  char s[32] = "p";
  EXPECT_STREQ(GuiStrCat(s, nullptr), "p");
  EXPECT_STREQ(GuiStrCat(s, "q"), "pq");
  // U+0141 loses its high byte and becomes 0x41, 'A'.
  EXPECT_STREQ(GuiStrCatWide(s, u"\u0141r"), "pqAr");  // narrowing keeps the low byte
  EXPECT_EQ(GuiStrCatWide(nullptr, u"x"), nullptr);
  EXPECT_STREQ(GuiStrNCatWide(s, u"stuv", 2), "pqArst");
  EXPECT_STREQ(GuiStrNCatWide(s, nullptr, 2), "pqArst");

  char16_t w2[8];
  EXPECT_EQ(W(GuiStrToWide(w2, "\xe9z")), u"\u00e9z");
  EXPECT_EQ(GuiStrToWide(w2, nullptr), nullptr);
  char s2[8];
  EXPECT_STREQ(GuiWideToStr(s2, u"\u0141\u00e9"), "A\xe9");
  EXPECT_EQ(GuiWideToStr(nullptr, u"a"), nullptr);
}

TEST(GuiStr, Comparisons) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    uint32_t n;  // 0: unbounded
    int want;
  };
  // Null on either side, or both, gives -1, so swapping the arguments does not always flip the
  // sign. Units compare unsigned: 0xffff is above 'a'.
  const Case cases[] = {
      {u"ab", u"abc", 0, -1},    {u"abc", u"ab", 0, 1},  {u"ab", u"ab", 0, 0},
      {u"\uffff", u"a", 0, 1},   {nullptr, u"a", 0, -1}, {u"a", nullptr, 0, -1},
      {nullptr, nullptr, 0, -1}, {u"abX", u"abY", 2, 0}, {u"ab", u"abc", 3, -1},
      {u"abc", u"ab", 3, 1},     {u"b", u"a", 0, 1},     {u"x", u"y", 0, -1},
  };
  for (const Case& c : cases) {
    int got = c.n ? GuiWcsNCmp(c.a, c.b, c.n) : GuiWcsCmp(c.a, c.b);
    EXPECT_EQ(got, c.want) << (c.a ? std::string(c.a, c.a + GuiWcsLen(c.a)) : "null")
                           << " n=" << c.n;
  }
  // Bytes compare signed: 0xb0 is below 'a'.
  EXPECT_EQ(GuiStrCmp("\xb0", "a"), -1);
  EXPECT_EQ(GuiStrCmp("ab", "abc"), -1);
  EXPECT_EQ(GuiStrCmp(nullptr, "a"), -1);
  EXPECT_EQ(GuiStrNCmp("abX", "abY", 2), 0);
  EXPECT_EQ(GuiStrNCmp("abc", "ab", 5), 1);
}

TEST(GuiStr, NumbersBothWays) {
  EXPECT_EQ(GuiStrToInt("  -42x"), -42);
  EXPECT_EQ(GuiStrToLong("+17"), 17);
  EXPECT_EQ(GuiStrToInt(nullptr), 0);
  EXPECT_EQ(GuiWcsToInt(u" 7"), 0);  // no space skipping in the 16-bit form
  EXPECT_EQ(GuiWcsToLong(u"-305"), -305);
  EXPECT_EQ(GuiWcsToInt(nullptr), 0);

  struct Case {
    int32_t v;
    uint32_t radix;
    const char* want;
  };
  // Radix 10 writes a minus sign, while radix 16 and 8 show the 32-bit pattern: -255 is 2^32 -
  // 255, hence ffffff01.
  const Case cases[] = {
      {-255, 16, "ffffff01"}, {-255, 10, "-255"}, {0, 10, "0"},
      {35, 36, "z"},          {5, 2, "101"},      {INT32_MIN, 10, "-2147483648"},
      {-1, 8, "37777777777"},
  };
  for (const Case& c : cases) {
    char s[40];
    char16_t w[40];
    EXPECT_STREQ(GuiIntToStr(c.v, s, c.radix), c.want) << c.v << " radix " << c.radix;
    std::u16string ww(c.want, c.want + GuiStrLen(c.want));
    EXPECT_EQ(W(GuiIntToWcs(c.v, w, c.radix)), ww);
  }
  char s[8];
  EXPECT_EQ(GuiIntToStr(1, nullptr, 10), nullptr);
  EXPECT_EQ(GuiIntToStr(1, s, 0), nullptr);  // no endless loop on a radix that cannot divide
  EXPECT_EQ(GuiIntToStr(1, s, 1), nullptr);
}

}  // namespace
