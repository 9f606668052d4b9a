// Comparison codes of the query language and the strict weak order used
// for sorting.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "variantutil.h"

namespace {

// One operand pair and the code expected from left.VariantCompare(right): 0 means no comparison is
// possible, 1 left is less, 2 left is greater, 4 equal. Operand order matters: bool true against
// int32 1 gives 4, the swapped pair gives 0.
struct CmpRow {
  const char* legend;
  Var left;
  Var right;
  int32_t code;
};

TEST(VariantCompare, Table) {
  // Integer pairs can lose the sign: int32 -1 equals uint32 4294967295, and uint32 5 is less than
  // int32 -1. Fractions count, so int16 5 lies between 4.5 and 5.5. Text beside a number is
  // parsed, making "12" greater than 9, while two texts go by code unit, making "9" greater than
  // "12".
  const CmpRow rows[] = {
      {"null vs null", VNull(), VNull(), 0},
      {"null vs number", VNull(), VI32(1), 0},
      {"number vs null", VI32(1), VNull(), 0},
      {"blob vs blob", VBlob({1}), VBlob({1}), 0},
      {"unsupported vs number", VUnsupported(), VI32(1), 0},
      {"abc vs abd", VText(u"abc"), VText(u"abd"), 1},
      {"abc vs ab", VText(u"abc"), VText(u"ab"), 2},
      {"B vs a by code unit", VText(u"B"), VText(u"a"), 1},
      {"null text vs empty", VText(nullptr), VText(u""), 4},
      {"null text vs a", VText(nullptr), VText(u"a"), 1},
      {"empty text vs int32 0", VText(u""), VI32(0), 4},
      {"null text vs int32 0", VText(nullptr), VI32(0), 0},
      {"12 vs int32 9", VText(u"12"), VI32(9), 2},
      {"9 vs 12 as texts", VText(u"9"), VText(u"12"), 2},
      {"leading blank vs int32", VText(u" 12"), VI32(12), 0},
      {"1e5 vs double", VText(u"1e5"), VDouble(100000), 0},
      {"1E5 vs double", VText(u"1E5"), VDouble(100000), 4},
      {"int32 12 vs text 12", VI32(12), VText(u"12"), 4},
      {"uint16 7 vs text -1", VU16(7), VText(u"-1"), 1},
      {"int32 5 vs text 3", VI32(5), VText(u"3"), 2},
      {"bool true vs int32 1", VBool(true), VI32(1), 4},
      {"bool true vs double 0.5", VBool(true), VDouble(0.5), 2},
      {"int32 1 vs bool true", VI32(1), VBool(true), 0},
      {"bool false vs bool true", VBool(false), VBool(true), 1},
      {"bool true vs bool true", VBool(true), VBool(true), 4},
      {"bool vs text", VBool(true), VText(u"1"), 0},
      {"text vs bool", VText(u"1"), VBool(true), 0},
      {"NaN left vs int32", VDouble(kNaN), VI32(3), 1},
      {"NaN left vs NaN", VDouble(kNaN), VDouble(kNaN), 1},
      {"double vs NaN right", VDouble(1.0), VDouble(kNaN), 1},
      {"NaN left vs text 3", VDouble(kNaN), VText(u"3"), 2},
      {"text 3 vs NaN right", VText(u"3"), VDouble(kNaN), 1},
      {"double 0 vs int32 0", VDouble(0.0), VI32(0), 4},
      {"double -0 vs int32 0", VDouble(-0.0), VI32(0), 4},
      {"int16 -5 vs double -5.5", VI16(-5), VDouble(-5.5), 1},
      {"int16 5 vs double 5.5", VI16(5), VDouble(5.5), 1},
      {"int16 5 vs double 4.5", VI16(5), VDouble(4.5), 2},
      {"int32 -1 vs uint32 max", VI32(-1), VU32(4294967295u), 4},
      {"uint32 5 vs int32 -1", VU32(5), VI32(-1), 1},
      {"uint16 65535 vs int16 -1", VU16(65535), VI16(-1), 1},
      {"double 2.5 vs int32 2", VDouble(2.5), VI32(2), 2},
      {"int32 3 vs uint16 3", VI32(3), VU16(3), 4},
      {"time hi1 lo0 vs hi0 lomax", VTime(0, 1), VTime(4294967295u, 0), 2},
      {"time equal", VTime(7, 7), VTime(7, 7), 4},
      {"time vs uint32", VTime(0, 1), VU32(1), 0},
      {"uint32 vs time", VU32(1), VTime(0, 1), 0},
      {"GUID by first byte", VGuid(1), VGuid(2), 1},
      {"GUID greater", VGuid(9), VGuid(2), 2},
      {"GUID equal", VGuid(3), VGuid(3), 4},
      {"GUID vs text", VGuid(3), VText(u"3"), 0},
      {"text vs time", VText(u"5_1"), VTime(5, 1), 0},
  };
  for (const CmpRow& r : rows) {
    SCOPED_TRACE(r.legend);
    EXPECT_EQ(r.left.VariantCompare(r.right), r.code);
  }
}

// An expression can test a divisor for zero by looking for code 4. Bool false counts as 0, but the
// text "0" is not parsed here, unlike in VariantCompare, and yields 0 just as a time does.
TEST(VariantCompare, WithIntGuardsDivision) {
  struct Row {
    const char* legend;
    Var v;
    int32_t code;
  };
  const Row rows[] = {
      {"int32 0", VI32(0), 4},
      {"uint16 0", VU16(0), 4},
      {"double 0", VDouble(0.0), 4},
      {"bool false", VBool(false), 4},
      {"text 0 is never read", VText(u"0"), 0},
      {"int32 3", VI32(3), 2},
      {"time", VTime(0, 0), 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    EXPECT_EQ(r.v.VariantCompareWithInt(0), r.code);
  }
}

// The typed forms take a raw right operand and let the code of the left value decide. A blob is
// refused as a GUID although both hold bytes, and a text is accepted for int32 only if it parses.
TEST(VariantCompare, TypedEntryPointsRefuseOtherLeftCodes) {
  EXPECT_EQ(VI32(1).VariantCompareWithBool(true), 0);
  EXPECT_EQ(VBool(true).VariantCompareWithTime(1), 0);
  const uint8_t g[16] = {};
  EXPECT_EQ(VBlob({0}).VariantCompareWithGuid(g), 0);
  EXPECT_EQ(VBool(true).VariantCompareWithText(u"1"), 0);
  EXPECT_EQ(VText(u"7").VariantCompareWith<int32_t>(7), 4);
  EXPECT_EQ(VText(u"x").VariantCompareWith<int32_t>(7), 0);
  // A null right text counts as empty, so "ab" is greater.
  EXPECT_EQ(VText(u"ab").VariantCompareWithText(nullptr), 2);
}

TEST(VariantCompare, RightOperandIsCopiedAndLeftUntouched) {
  Var left = VText(u"abc");
  Var right = VText(u"abc");
  EXPECT_EQ(left.VariantCompare(right), 4);
  EXPECT_EQ(TextOf(right), u"abc");
  EXPECT_EQ(TextOf(left), u"abc");
}

// Mended: sorting needs a strict weak order over every code, NaN included.
TEST(VariantSortOrder, StrictWeakOrderOverMixedCodes) {
  // The pool mixes values that must tie across codes (int16 2 with uint16 2, int32 -1 with double
  // -1.0, -0.0 with 0) with near misses such as blob {1} against {1, 0}.
  std::vector<Var> pool = {
      VNull(),           VUnsupported(), VText(nullptr), VText(u""),    VText(u"b"),
      VText(u"a"),       VDouble(kNaN),  VDouble(2.5),   VDouble(-1.0), VI32(-1),
      VU32(4294967295u), VI16(2),        VU16(2),        VBool(true),   VBool(false),
      VDouble(kNaN),     VTime(1, 0),    VTime(0, 1),    VBlob({2}),    VBlob({1, 0}),
      VBlob({1}),        VGuid(2),       VGuid(1),       VDouble(-0.0), VI32(0),
  };
  const size_t n = pool.size();
  for (size_t i = 0; i < n; ++i) {
    EXPECT_EQ(VariantSortCompare(pool[i], pool[i]), 0) << i;  // irreflexive
    for (size_t j = 0; j < n; ++j) {
      const int32_t a = VariantSortCompare(pool[i], pool[j]);
      const int32_t b = VariantSortCompare(pool[j], pool[i]);
      // Both (i, j) and (j, i) pass through here, so a tie in one direction also forces a tie in
      // the other.
      EXPECT_EQ(a<0, b> 0) << i << " " << j;  // antisymmetric
      for (size_t k = 0; k < n; ++k) {
        // Less-than must carry over: from i before j and j before k follows i before k.
        if (a < 0 && VariantSortCompare(pool[j], pool[k]) < 0) {
          EXPECT_LT(VariantSortCompare(pool[i], pool[k]), 0) << i << " " << j << " " << k;
        }
        // Ties must carry over as well, or std::sort has undefined behaviour. Treating int32 -1 as
        // equal to both double -1.0 and uint32 4294967295 would fail here.
        const bool ij = a == 0, jk = VariantSortCompare(pool[j], pool[k]) == 0;
        if (ij && jk) {
          EXPECT_EQ(VariantSortCompare(pool[i], pool[k]), 0) << i << " " << j << " " << k;
        }
      }
    }
  }
  // The fixed seed makes a failing round repeatable.
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    std::shuffle(pool.begin(), pool.end(), rng);
    std::vector<Var> sorted = pool;
    std::sort(sorted.begin(), sorted.end(), ovnVariantSortLess());
    // Only the order is checked, not one fixed sequence, because tied values may end up either way
    // round.
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(), ovnVariantSortLess()));
  }
  EXPECT_LT(VariantSortCompare(VDouble(kNaN), VI32(-5)), 0);
  EXPECT_EQ(VariantSortCompare(VI32(-1), VDouble(-1.0)), 0);
  // The sort order goes by numeric value, whereas VariantCompare gives 4 for this same pair.
  EXPECT_LT(VariantSortCompare(VI32(-1), VU32(4294967295u)), 0);
  EXPECT_LT(VariantSortCompare(VU32(5), VText(u"")), 0);
}

}  // namespace
