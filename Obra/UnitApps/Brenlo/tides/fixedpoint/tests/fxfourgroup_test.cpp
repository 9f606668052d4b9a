// The four-group predictor: inferred groups, the shallow-water terms, its
// next extreme against a dense scan of its own curve, and its entries.
#include <gtest/gtest.h>

#include <vector>

#include "tidefx/fxapi.h"
#include "tidefx/fxfourgroup.h"
#include "tidefx/fxkernel.h"

namespace {
// Runs the four-group predictor on one made-up station whose last two pairs set the size of the
// shallow-water terms. FxPrepareFourGroup expands a station once into a work object, and
// FxPrepareFourGroupTerms then fills its terms for a moment before FxFourGroupValue reads them.
// The search and the entry operations share that object and are held against a minute-by-minute
// scan and the rules for kinds and spacing.
FxFourGroupStation Station(int32_t quarter, int32_t sixth) {
  FxFourGroupStation s;
  s.meanLevel[0] = 1200;
  s.meanLevel[1] = 300;
  const int32_t amplitude[4] = {720, 120, 100, 85}, phase[4] = {6700, 11300, 37000, 34500};
  for (int i = 0; i < 4; ++i) s.pair[i] = {phase[i], amplitude[i]};
  s.pair[4] = {9000, quarter};
  s.pair[5] = {20000, sixth};
  return s;
}
const uint32_t kT = 16u * 365 * 86400 + 200 * 86400;  // mid 2016
}  // namespace

TEST(FxFourGroup, GroupsAndShallowWaterTerms) {
  FxFourGroupStation plain = Station(0, 0), shallow = Station(2, 1);
  FxFourGroupWork w;
  FxPrepareFourGroup(plain, &w);
  ASSERT_EQ(w.group[0].count, 7);
  ASSERT_EQ(w.group[2].count, 10);
  EXPECT_EQ(w.group[2].meanLevel, 1500);
  // An inferred amplitude is rounded to a whole number before it goes back to 16.16: 12548 / 65536
  // of 720 is 137.86, so 138.
  EXPECT_EQ(w.group[0].amplitude[3], FxFromInt(FxRound(FxMul(12548, FxFromInt(720)))));  // N2
  ASSERT_TRUE(FxPrepareFourGroupTerms(&w, kT));
  // Without shallow-water terms the value is the three groups' plain sum.
  for (uint32_t t = kT; t < kT + 1800; t += 300) {
    int32_t s1, c1, s2, c2;
    FxGroupSums(w.group[0], w.terms[0], t, &s1, &c1);
    FxGroupSums(w.group[1], w.terms[1], t, &s2, &c2);
    EXPECT_EQ(FxFourGroupValue(plain, w, t), c1 + c2 + FxAxisValue(w.group[2], w.terms[2], t));
    // The work was built from the plain station, so the difference can only come from pairs 4 and
    // 5 of the station passed in.
    EXPECT_NE(FxFourGroupValue(shallow, w, t), FxFourGroupValue(plain, w, t));
  }
}

TEST(FxFourGroup, NextExtremesFollowTheCurve) {
  FxFourGroupStation s = Station(2, 1);
  FxFourGroupWork w;
  FxPrepareFourGroup(s, &w);
  // The unrounded 16.16 curve, minute by minute.
  std::vector<int32_t> scan(3 * 1440);
  for (size_t m = 0; m < scan.size(); ++m) {
    if (m % 30 == 0) {
      ASSERT_TRUE(FxPrepareFourGroupTerms(&w, kT + uint32_t(m) * 60));
    }
    scan[m] = FxFourGroupValue(s, w, kT + uint32_t(m) * 60);
  }
  std::vector<std::pair<uint32_t, int32_t>> expected;  // minute, kind
  for (size_t m = 1; m + 1 < scan.size(); ++m) {
    // Strict on one side only, so a flat top counts once: of 5, 7, 7, 5 just the first 7 is taken.
    if (scan[m] > scan[m - 1] && scan[m] >= scan[m + 1]) expected.push_back({uint32_t(m), 0});
    if (scan[m] < scan[m - 1] && scan[m] <= scan[m + 1]) expected.push_back({uint32_t(m), 1});
  }
  ASSERT_GE(expected.size(), 8u);
  uint32_t t = kT;
  for (size_t i = 0; i + 1 < expected.size(); ++i) {
    SCOPED_TRACE(i);
    int32_t kind;
    uint32_t moment;
    ASSERT_TRUE(FxFourGroupNextExtreme(&kind, &moment, s, &w, t));
    EXPECT_EQ(kind, expected[i].second);
    EXPECT_LE(std::abs(int64_t{moment} - kT - expected[i].first * 60), 120);
    // Three hours on is clear of the turn just found and still short of the next one, roughly six
    // hours away.
    t = moment + 10800;
  }
  // A constant curve never turns: kind 6 at t + 144000.
  FxFourGroupStation flat;
  flat.meanLevel[0] = 500;
  // Prepared anew, or the work would still hold the groups of the other station.
  FxPrepareFourGroup(flat, &w);
  int32_t kind;
  uint32_t moment;
  ASSERT_TRUE(FxFourGroupNextExtreme(&kind, &moment, flat, &w, kT));
  EXPECT_EQ(kind, 6);
  EXPECT_EQ(moment, kT + 144000);
}

TEST(FxFourGroup, EntryOperationsInUnixTime) {
  FxFourGroupStation s = Station(2, 1);
  s.stationOffset = -3600;
  FxFourGroupWork w;
  FxPrepareFourGroup(s, &w);
  // Unix time is library time plus the seconds from 1970 to 2000 plus the station's offset, so
  // inside the library this is kT again.
  const int64_t unix = int64_t{kT} + 946684800 - 3600;
  std::vector<FxHeightRecord> series(96);
  ASSERT_TRUE(FxApiFourGroupSeries(s, &w, unix, 900, 96, series.data()));
  for (size_t i = 1; i < series.size(); ++i) {
    EXPECT_EQ(series[i].time, unix + int64_t(i) * 900);
    EXPECT_EQ(series[i].kind, series[i - 1].height >= series[i].height ? 5 : 4);
  }
  // The first sample has none before it and takes the second's kind.
  EXPECT_EQ(series[0].kind, series[1].kind);
  FxHeightRecord events[4];
  ASSERT_TRUE(FxApiFourGroupEvents(s, &w, unix, events, 4));
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(events[i].kind == 0 || events[i].kind == 1);
    if (i > 0) {
      EXPECT_NE(events[i].kind, events[i - 1].kind);
      EXPECT_GT(events[i].time, events[i - 1].time + 10800);
    }
  }
  // Before 2000 the library has no moment.
  EXPECT_FALSE(FxApiFourGroupSeries(s, &w, 0, 900, 4, series.data()));
}
