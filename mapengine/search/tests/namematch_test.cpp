// Name tests of the searches: prefix, word starts (also across
// separators) and anywhere, and name ranges over a name-sorted table.
#include <gtest/gtest.h>

#include <cstring>

#include "kx/search/namematch.h"
#include "memsource.h"

namespace {

using namespace kxsearch;

kxCCollation NoCase() {
  kxCCollation c;
  c.Select(kxCCollation::kNoCase);
  return c;
}

// The text's length is passed separately and taken from its terminator here; prefix is the switch
// that allows the plain prefix test.
bool Match(uint32_t flags, const char* text, const char* name, bool prefix = true) {
  const kxCCollation c = NoCase();
  return kxMatchName(c, flags, text, static_cast<int32_t>(std::strlen(text)), name, prefix);
}

// Flags 0 ask for a prefix, 0x02 for a word start and 0x04 for a match anywhere. In the last row &
// counts as a word character, so the B of "A&B" lies inside a word and does not start one.
TEST(kxMatchName, FlagsChoosePrefixWordStartOrAnywhere) {
  struct Row {
    const char* legend;
    uint32_t flags;
    const char* text;
    const char* name;
    bool want;
  } rows[] = {
      {"prefix of the whole name", 0, "old", "Old Mill", true},
      {"second word is no prefix", 0, "mill", "Old Mill", false},
      {"word start: second word", 0x02, "mill", "Old Mill", true},
      {"word start: inside a word", 0x02, "ill", "Old Mill", false},
      {"anywhere: second word", 0x04, "mill", "Old Mill", true},
      {"anywhere: inside a word", 0x04, "ill", "Old Mill", true},
      {"anywhere: text longer than the name", 0x04, "old mills", "Old Mill", false},
      {"word start across a hyphen", 0x02, "saint jean", "Saint-Jean", true},
      {"word start at the second word", 0x02, "jean", "Saint-Jean", true},
      {"word start: separators in the text only", 0x02, "st-mary", "Stmary", true},
      {"word start: text runs past the name", 0x02, "jeanne", "Saint-Jean", false},
      {"digits and & are word characters", 0x02, "b", "A&B 1", false},
  };
  // The trace names the failing row, and EXPECT lets the remaining rows run.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    EXPECT_EQ(Match(r.flags, r.text, r.name), r.want);
  }
}

TEST(kxMatchName, PlainPrefixOnlyWhereAllowed) {
  EXPECT_TRUE(Match(0, "old", "Old Mill", true));
  // With flags 0 the prefix is the one way to match, so forbidding it leaves none.
  EXPECT_FALSE(Match(0, "old", "Old Mill", false));
}

TEST(kxIsWordChar, LettersDigitsAmpersandHashAndHighBytes) {
  for (uint8_t c :
       {uint8_t{'a'}, uint8_t{'Z'}, uint8_t{'5'}, uint8_t{'&'}, uint8_t{'#'}, uint8_t{0xE9}})
    EXPECT_TRUE(kxIsWordChar(c));
  // The cast keeps the argument an unsigned byte, as plain char may be signed.
  for (char c : {' ', '-', '\'', '.', '_'}) EXPECT_FALSE(kxIsWordChar(static_cast<uint8_t>(c)));
}

TEST(kxMatchIgnoringSeparators, SkipsSeparatorsOnBothSides) {
  const kxCCollation c = NoCase();
  EXPECT_TRUE(kxMatchIgnoringSeparators(c, "Saint-Jean", "saint jean"));
  EXPECT_TRUE(kxMatchIgnoringSeparators(c, "Saint-Jean", "saintjean  "));
  // The name comes first and the text second, and the match is one-sided: the name may be longer
  // than the text, but here it ends before "jean".
  EXPECT_FALSE(kxMatchIgnoringSeparators(c, "Saint", "saint jean"));
}

TEST(kxCSearchNameRange, PrefixRangeOverSortedRowsWithKeys) {
  memsrc::MemTable t;
  for (const char* n : {"Aston", "Bad", "Baden", "Bath", "Cole"}) t.AddRow(n);
  kxCSearchNameRange r;
  r.table = &t;
  // The rows are 1 Aston, 2 Bad, 3 Baden, 4 Bath and 5 Cole, so "ba" covers 2 to 4. A last row of
  // -1 means the table's end, as the empty prefix below shows with 1 to 5.
  ASSERT_TRUE(r.SelectPrefix(1, -1, "ba", t.Collation()));
  EXPECT_EQ(r.first, 2);
  EXPECT_EQ(r.last, 4);
  EXPECT_TRUE(r.ContainsRow(3));
  EXPECT_FALSE(r.ContainsRow(5));
  // rows is indexed from 0: rows[2] is row 3, Baden, and rows[4] is row 5, Cole.
  EXPECT_TRUE(r.ContainsKey(t.rows[2].recordKey));
  EXPECT_FALSE(r.ContainsKey(t.rows[4].recordKey));
  // A prefix without rows also clears the range set before.
  EXPECT_FALSE(r.SelectPrefix(1, -1, "bx", t.Collation()));
  EXPECT_FALSE(r.IsSet());
  ASSERT_TRUE(r.SelectPrefix(1, -1, "", t.Collation()));
  EXPECT_EQ(r.first, 1);
  EXPECT_EQ(r.last, 5);
}

TEST(kxCSearchNameRange, GroupRangeIgnoresTheNameWithoutCategoryAndKeepsAnEqualText) {
  memsrc::MemTable t;
  for (const char* n : {"Cafe", "Diner", "Dome", "Pump"}) t.AddRow(n);
  t.categories = {{"Food", 3, 1, 3, 0xFFFF, {}}, {"Fuel", 1, 4, 4, 0xFFFF, {}}};
  kxCSearchNameRange r;
  r.table = &t;
  ASSERT_TRUE(r.SelectForCategory(-1, "zzz"));
  EXPECT_EQ(r.first, 1);
  EXPECT_EQ(r.last, 4);
  ASSERT_TRUE(r.SelectForCategory(0, "d"));
  EXPECT_EQ(r.first, 2);
  EXPECT_EQ(r.last, 3);
  // A new search for "d" would give last = 3 again, so finding 2 afterwards proves that the range
  // was not computed anew.
  r.last = 2;  // an unchanged range is kept for a text that compares equal
  ASSERT_TRUE(r.SelectForCategory(0, "D"));
  EXPECT_EQ(r.last, 2);
  // The same text in another category must not reuse the range: Fuel holds row 4, Pump, alone.
  EXPECT_FALSE(r.SelectForCategory(1, "d"));
}

}  // namespace
