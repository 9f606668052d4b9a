// The Moon's quarters of the integer library against the floating-point
// engine's lunar phases.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tidefx/fxquarters.h"
#include "tides/lunar.h"

namespace {
const int32_t kLibraryEpoch = 946684800;  // 2000-01-01 00:00:00 in Unix time
}

TEST(FxQuarters, TableStartsWithTheGivenCorrectionsAndFollowsTheEngine) {
  const int16_t given[4] = {-2430, 11090, 10792, -2047};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(kFxQuarterCorrections[k], given[k]);
  EXPECT_EQ(FxQuarterIndex(0), 0u);
  EXPECT_EQ(FxQuarterIndex(483637), 0u);
  // The new moon of 2000-01-06 18:14 UT.
  EXPECT_NEAR(double(FxQuarterTime(0)), 5 * 86400 + 18 * 3600 + 14 * 60, 60);
  EXPECT_EQ(int64_t{FxQuarterTime(0)}, FxQuarterMeanTime(0) - 2430);
  // Every quarter to 2037 (the engine's Unix seconds end in 2038): the
  // engine's next phase from a minute before is the table's, to the
  // minute, and of the same kind.
  for (int32_t k = 0; FxQuarterTime(k) + int64_t{kLibraryEpoch} < 2140000000; ++k) {
    int32_t unix = int32_t(FxQuarterTime(k)) + kLibraryEpoch - 60, kind = -1;
    ASSERT_EQ(FindLunarPhaseUnix(&unix, 1, &kind), 0x80000000u);
    int32_t difference = unix - kLibraryEpoch - int32_t(FxQuarterTime(k));
    ASSERT_LE(std::abs(difference), k < 4 ? 120 : 60) << k;
    ASSERT_EQ(kind, k % 4) << k;
  }
}

TEST(FxQuarters, NextPreviousAndAge) {
  uint32_t moment;
  int32_t kind;
  for (int32_t k : {0, 1, 7, 1000, 2522}) {
    SCOPED_TRACE(k);
    uint32_t q = FxQuarterTime(k);
    ASSERT_TRUE(FxNextQuarter(q, &moment, &kind));  // a quarter's own moment: the next
    EXPECT_EQ(moment, FxQuarterTime(k + 1));
    EXPECT_EQ(kind, (k + 1) % 4);
    ASSERT_TRUE(FxNextQuarter(q - 1, &moment, &kind));
    EXPECT_EQ(moment, q);
    if (k > 0) {
      ASSERT_TRUE(FxPreviousQuarter(q, &moment, &kind));
      EXPECT_EQ(moment, FxQuarterTime(k - 1));
      EXPECT_EQ(kind, (k - 1) % 4);
    }
  }
  // Outside the table there is no quarter rather than a read beyond it.
  EXPECT_FALSE(FxPreviousQuarter(FxQuarterTime(0), &moment, &kind));
  EXPECT_FALSE(FxNextQuarter(FxQuarterTime(kFxQuarterCount - 1), &moment, &kind));
  EXPECT_FALSE(FxNextQuarter(4000000000u, &moment, &kind));
  int32_t age;
  EXPECT_FALSE(FxMoonAge(1000, &age));
  // Halfway between the new moon of lunation 100 and its first quarter:
  // 100 lunations and an eighth.
  uint32_t a = FxQuarterTime(400), b = FxQuarterTime(401);
  ASSERT_TRUE(FxMoonAge(a + (b - a) / 2, &age));
  EXPECT_NEAR(age / 65536.0, 100.125, 1.0 / 65536);
  ASSERT_TRUE(FxMoonAge(FxQuarterTime(402) + 1, &age));  // just past full moon
  EXPECT_NEAR(age / 65536.0, 100.5, 1e-4);
}
