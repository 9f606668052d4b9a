// ovnstring_t: null versus empty, searching, trimming, narrow export and
// the saved form byte for byte.
#include <gtest/gtest.h>

#include "ovnstream.h"
#include "ovnstring.h"
#include "testutil.h"

namespace {

TEST(OvnString, NullAndEmptyDifferInComparisonOnly) {
  ovnstring_t null1, null2;
  ovnstring_t empty(u"");
  // Length is 0 for null and for empty alike; only c_str or a comparison can tell them apart.
  EXPECT_EQ(null1.length(), 0);
  EXPECT_EQ(null1.c_str(), nullptr);
  EXPECT_TRUE(null1 == null2);
  EXPECT_FALSE(null1 == empty);
  EXPECT_EQ(empty.length(), 0);
  EXPECT_NE(empty.c_str(), nullptr);
  EXPECT_TRUE(empty == u"");
  EXPECT_FALSE(empty == static_cast<const char16_t*>(nullptr));
  EXPECT_TRUE(null1 == static_cast<const char16_t*>(nullptr));
}

TEST(OvnString, LessOrdersNullThenEmptyThenText) {
  ovnstring_t null, empty(u""), a(u"a"), ab(u"ab"), B(u"B");
  ovnstring_t::less less;
  ovnstring_t::greater greater;
  EXPECT_TRUE(less(null, empty));
  EXPECT_TRUE(less(empty, a));
  EXPECT_TRUE(less(a, ab));
  EXPECT_TRUE(less(B, a));  // code units, no case folding
  // Equal values must give false in both orders, nulls included, as sorted containers require of a
  // strict ordering.
  EXPECT_FALSE(less(null, null));
  EXPECT_FALSE(less(a, null));
  EXPECT_TRUE(greater(a, null));
  EXPECT_FALSE(greater(null, a));
  EXPECT_FALSE(greater(null, null));
  EXPECT_TRUE(greater(ab, a));
}

TEST(OvnString, AssignReusesBufferThatFitsAndAppendGrowsByNine) {
  ovnstring_t s(u"hello");
  // Capacity includes the terminator: five units plus one make 6. Assignment adds no slack, so the
  // eleven units of "longer text" give exactly 12.
  EXPECT_EQ(s.capacity(), 6);
  s = u"hi";
  EXPECT_EQ(s.capacity(), 6);
  EXPECT_EQ(U16(s), u"hi");
  s = u"longer text";
  EXPECT_EQ(s.capacity(), 12);
  ovnstring_t grow;
  grow += u'x';
  // Appending reserves the new length plus nine: 1 + 9 = 10. Nine units and the terminator fill
  // that, so the tenth unit reallocates to 10 + 9 = 19.
  EXPECT_EQ(grow.capacity(), 10);
  for (int i = 0; i < 8; ++i) grow += u'y';
  EXPECT_EQ(grow.capacity(), 10);
  grow += u'z';
  EXPECT_EQ(grow.capacity(), 19);
  EXPECT_EQ(U16(grow), u"xyyyyyyyyz");
}

TEST(OvnString, AppendFromItselfAndPlusLeavesOperandsAlone) {
  ovnstring_t s(u"ab");
  // Source and target are the same buffer here, and it may have to grow; the old characters must
  // still be readable while they are being copied.
  s += s;
  EXPECT_EQ(U16(s), u"abab");
  s.append(s.c_str(), 3);
  EXPECT_EQ(U16(s), u"abababa");
  ovnstring_t a(u"x");
  ovnstring_t b = a + u"y";
  EXPECT_EQ(U16(a), u"x");
  EXPECT_EQ(U16(b), u"xy");
  ovnstring_t n;
  n.append(nullptr, -1);
  EXPECT_TRUE(n.is_null());
  n.append(u"q", 3);  // the rest of the count is zero-filled
  EXPECT_EQ(U16(n), u"q");
}

TEST(OvnString, CompareNocaseFoldsAsciiLettersOnly) {
  ovnstring_t s(u"AbC\u00C4");
  EXPECT_TRUE(s.compare_nocase(u"abc\u00C4"));
  // The two umlauts differ by 0x20, just like an ASCII letter pair, yet they must not fold.
  EXPECT_FALSE(s.compare_nocase(u"abc\u00E4"));
  EXPECT_FALSE(ovnstring_t().compare_nocase(u""));
}

TEST(OvnString, FindFamily) {
  ovnstring_t abc(u"abc");
  struct Row {
    const char* legend;
    int32_t got;
    int32_t want;
  };
  // All the calls run while this table is built, before the loop. A start of -1 finds nothing in
  // find, but in the find_last functions it means searching from the end. A null needle hands back
  // the start unchecked, even 5 on a string of length 3.
  const Row rows[] = {
      {"find abc from 0", abc.find(u"abc", 0), 0},
      {"find c from 1", abc.find(u"c", 1), 2},
      {"find bcd from 1", abc.find(u"bcd", 1), -1},
      {"null needle returns start", abc.find(static_cast<const char16_t*>(nullptr), 5), 5},
      {"find unit b", abc.find(u'b', 0), 1},
      {"negative start", abc.find(u"a", -1), -1},
      {"find_last_of a on aba", ovnstring_t(u"aba").find_last_of(u'a', -1), 2},
      {"find_last_of on null", ovnstring_t().find_last_of(u'a', -1), -1},
      {"find_first_of past end", abc.find_first_of(u'a', 3), -1},
      {"find_first_not_of a", ovnstring_t(u"aab").find_first_not_of(u'a', 0), 2},
      {"find_last_not_of b", ovnstring_t(u"abb").find_last_not_of(u'b', -1), 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    EXPECT_EQ(r.got, r.want);
  }
}

TEST(OvnString, SubstrResizeTrimAndCase) {
  ovnstring_t abc(u"abc");
  EXPECT_EQ(U16(abc.substr(1, -1)), u"bc");
  // A start equal to the length gives null, not an empty string, whereas a count that is too large
  // is merely cut to what remains.
  EXPECT_TRUE(abc.substr(3, 1).is_null());
  EXPECT_EQ(U16(abc.substr(1, 10)), u"bc");
  EXPECT_TRUE(abc.substr(-1, 1).is_null());

  ovnstring_t pad(u"  x  ");
  pad.trim(u" ");
  EXPECT_EQ(U16(pad), u"x");
  ovnstring_t null;
  // The two trims treat null differently: the left one keeps it, the right one turns it into an
  // empty string. Both act on the same object, so the null check has to sit between them.
  null.trim_left(u" ");
  EXPECT_TRUE(null.is_null());
  null.trim_right(u" ");
  EXPECT_FALSE(null.is_null());
  EXPECT_EQ(null.length(), 0);

  ovnstring_t r;
  r.resize(0);
  EXPECT_FALSE(r.is_null());
  ovnstring_t cut(u"abcdef");
  cut.resize(2);
  EXPECT_EQ(U16(cut), u"ab");

  ovnstring_t mixed(u"aB\u00E9z");
  mixed.to_upper();
  EXPECT_EQ(U16(mixed), u"AB\u00E9Z");
  mixed.to_lower();
  EXPECT_EQ(U16(mixed), u"ab\u00E9z");
}

TEST(OvnString, NarrowRoundTripThroughAnsiCodePage) {
  ovnstring_t s;
  s = "caf\xE9 \x80";  // CP1252: e-acute and the euro sign
  EXPECT_EQ(U16(s), u"caf\u00E9 \u20AC");
  char out[16];
  // A size of -1 sets no bound and writes a terminator, so the buffer must have room for the text
  // plus one: 7 of the 16 bytes here.
  s.to_char_array(out, -1);
  EXPECT_STREQ(out, "caf\xE9 \x80");
  // The filler shows that a fixed size overwrites the whole array, padding short text with zeros.
  // The comparisons pass an explicit length because the array may hold zeros or lack a terminator.
  char fixed[4] = {'#', '#', '#', '#'};
  ovnstring_t(u"ab").to_char_array(fixed, 4);
  EXPECT_EQ(std::string(fixed, 4), std::string("ab\0\0", 4));
  ovnstring_t(u"abcdef").to_char_array(fixed, 4);  // no terminator when full
  EXPECT_EQ(std::string(fixed, 4), "abcd");
  char16_t wide[3];
  ovnstring_t(u"xyz").to_char_array(wide, 3);
  EXPECT_EQ(std::u16string(wide, 3), u"xyz");
}

TEST(OvnString, SavedFormIsCountSizeAndUnits) {
  VectorStream out;
  ASSERT_TRUE(ovnstring_t(u"ab").save(out));
  // A four-byte count, low byte first, then one byte for the size of a character, then the units:
  // 5 + 4 = 9 bytes.
  EXPECT_EQ(Hex(out.data), "02 00 00 00 02 61 00 62 00");
  VectorStream nul, emp;
  ASSERT_TRUE(ovnstring_t().save(nul));
  ASSERT_TRUE(ovnstring_t(u"").save(emp));
  EXPECT_EQ(Hex(nul.data), "00 00 00 00 02");
  EXPECT_EQ(Hex(emp.data), "00 00 00 00 02");

  ovnstring_t back(u"old");
  ASSERT_TRUE(back.load(out));
  EXPECT_EQ(U16(back), u"ab");
  // Null and empty save to the same five bytes, so an empty string does not survive a round trip;
  // it loads as null.
  ASSERT_TRUE(back.load(emp));
  EXPECT_TRUE(back.is_null());
}

TEST(OvnString, SaveFailsOnShortWrite) {
  VectorStream out;
  // The full form needs 9 bytes, so a limit of 6 is reached inside the characters, after the
  // five-byte header.
  out.limit = 6;
  EXPECT_FALSE(ovnstring_t(u"ab").save(out));
}

TEST(OvnString, LoadCases) {
  struct Row {
    const char* legend;
    std::vector<uint8_t> bytes;
    bool ok;
    std::u16string result;  // "old" means unchanged
    size_t consumed;
  };
  // The consumed column shows how far load reads before it gives up. An unknown size of 3 still
  // skips 1 x 3 bytes after the header, 8 in all, leaving the 9 for whatever follows. A count of
  // 0x3F000000 doubles to 0x7E000000, which fits a signed 32-bit size, so reading starts and runs
  // dry at 7; 0x7FFFFFFF does not fit and is refused right after the header, at 5.
  const Row rows[] = {
      {"narrow characters", Bytes({2, 0, 0, 0, 1, 0x61, 0x62}), true, u"ab", 7},
      {"unknown size consumes and keeps", Bytes({1, 0, 0, 0, 3, 1, 2, 3, 9}), true, u"old", 8},
      {"ends inside the characters", Bytes({3, 0, 0, 0, 2, 0x61, 0}), false, u"old", 7},
      {"short count", Bytes({3, 0}), false, u"old", 2},
      {"no size byte", Bytes({3, 0, 0, 0}), false, u"old", 4},
      {"negative count", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 2, 0x61, 0}), false, u"old", 5},
      {"huge count, little data", Bytes({0, 0, 0, 0x3F, 2, 0x61, 0}), false, u"old", 7},
      {"count beyond 2 GiB of bytes", Bytes({0xFF, 0xFF, 0xFF, 0x7F, 2, 0x61, 0}), false, u"old",
       5},
      {"wide text", Bytes({1, 0, 0, 0, 2, 0xAC, 0x20}), true, u"\u20AC", 7},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    VectorStream in(r.bytes);
    ovnstring_t s(u"old");
    EXPECT_EQ(s.load(in), r.ok);
    EXPECT_EQ(U16(s), r.result);
    EXPECT_EQ(in.pos, r.consumed);
  }
}

TEST(OvnString, RoundTripsThroughBufferStream) {
  uint8_t block[64] = {};
  ovnCStreamOnBuffer w(block, sizeof(block));
  const ovnstring_t texts[] = {ovnstring_t(u"layout"), ovnstring_t(), ovnstring_t(u"\u00E9\u4E2D")};
  for (const auto& t : texts) ASSERT_TRUE(t.save(w));
  // The reader is bounded to the bytes written, 17 + 5 + 9 = 31. Nothing separates the records, so
  // each load must consume exactly its own or the next one starts in the wrong place.
  ovnCStreamOnBuffer r(block, w.GetPosition());
  for (const auto& t : texts) {
    // Starting from "x" makes the null record prove that load really clears old text.
    ovnstring_t back(u"x");
    ASSERT_TRUE(back.load(r));
    EXPECT_EQ(U16(back), U16(t));
  }
}

}  // namespace
