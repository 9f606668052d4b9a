/*
 * Converts UTF-16 text to UTF-8 and back and expects it unchanged, lone surrogates included, while
 * malformed UTF-8 must decode to U+FFFD.
 */
#include <gtest/gtest.h>

#include "ce/utf.h"

TEST(Utf, RoundTripsBmpAndSupplementary) {
  const std::u16string cases[] = {u"", u"abc", u"Caf\u00e9", u"\u65e5\u672c", u"\U0001F600x"};
  for (const auto& c : cases) {
    EXPECT_EQ(ce::from_utf8(ce::to_utf8(c)), c);
  }
  EXPECT_EQ(ce::to_utf8(u"Caf\u00e9"), "Caf\xc3\xa9");
}

TEST(Utf, LoneSurrogateSurvivesRoundTrip) {
  std::u16string s = u"a";
  s.push_back(0xD800);
  s += u"b";
  EXPECT_EQ(ce::from_utf8(ce::to_utf8(s)), s);
}

TEST(Utf, MalformedInputBecomesReplacementCharacter) {
  // The literal is split because "\xffb" would be read as one hex escape.
  EXPECT_EQ(ce::from_utf8("a\xff"
                          "b"),
            u"a\uFFFDb");
  EXPECT_EQ(ce::from_utf8("a\xe6"), u"a\uFFFD");
}
