// The statistics block: totals with their overflow counters, the shortest
// and longest measurements with the count when each was taken, and the
// triples property 14 reads.
#include <gtest/gtest.h>

#include <vector>

#include "camera/engine.h"

namespace {

using camrec::EngineStats;
using camrec::EngineStatsSlot;

// Feeds intervals and counts into an EngineStats, then checks the slot it reports and the triples
// ReadTiming builds from that slot. Intervals go in as tenths of a millisecond and totals come out
// in whole ones: 400 + 120 + 900 + 500 = 1920 gives 192. Slots fill through Add or through a Start
// and Stop pair, and Settle with mode 4 empties them.
TEST(EngineStatistics, ExtremesKeepTheCountOfTheirMoment) {
  EngineStats s;
  const uint32_t on[2] = {4, 0};
  s.Settle(on);
  s.Add(5, 400, 1);  // 40 ms
  s.Add(5, 120, 1);  // 12 ms, shortest
  s.Add(5, 900, 1);  // 90 ms, longest
  s.Add(5, 500, 1);
  const EngineStatsSlot slot = s.Slot(5);
  EXPECT_EQ(slot.count, 4u);
  EXPECT_EQ(slot.ms, 192u);
  EXPECT_EQ(slot.countBefore, 3u);
  EXPECT_EQ(slot.shortest, 120u);
  EXPECT_EQ(slot.countAtShortest, 1u);
  EXPECT_EQ(slot.longest, 900u);
  EXPECT_EQ(slot.countAtLongest, 2u);
  struct Case {
    int32_t which;
    uint32_t triple[3];
  } const cases[] = {{0, {192, 3, 0}}, {1, {12, 1, 0}}, {2, {90, 2, 0}}};
  for (const Case& c : cases) {
    // Nonzero filler, so the expected 0 in the third word shows that ReadTiming wrote it.
    uint32_t t[3] = {7, 7, 7};
    ASSERT_EQ(camrec::ReadTiming(slot, c.which, t), 0);
    EXPECT_EQ(std::vector<uint32_t>(t, t + 3), std::vector<uint32_t>(c.triple, c.triple + 3))
        << "triple " << c.which;
  }
  uint32_t t[3];
  EXPECT_EQ(camrec::ReadTiming(slot, 3, t), 2);
  EXPECT_EQ(camrec::ReadTiming(slot, 0, nullptr), 2);
}

TEST(EngineStatistics, TotalsCountTheirWrapsAndBadIntervalsAreIgnored) {
  EngineStats s;
  s.Add(0, 0xBAD0BAD0u, 1);  // the counter went back: nothing measured
  EXPECT_EQ(s.Slot(0).count, 0u);
  s.Add(0, 0xBAD0BAD0u - 1, 0xFFFFFFF0u);
  // The counts 0xFFFFFFF0 + 0x20 pass 2^32 once and leave 0x10; the two times also wrap once. The
  // division by 10 comes after the wrap.
  s.Add(0, 0xBAD0BAD0u - 1, 0x20u);
  const EngineStatsSlot slot = s.Slot(0);
  EXPECT_EQ(slot.countOverflows, 1u);
  EXPECT_EQ(slot.count, 0x10u);
  EXPECT_EQ(slot.timeOverflows, 1u);
  EXPECT_EQ(slot.ms, uint32_t(2ull * (0xBAD0BAD0u - 1) - (1ull << 32)) / 10);
}

TEST(EngineStatistics, AStopWithoutStartMeasuresNothingAndModeFourClears) {
  EngineStats s;
  s.Stop(7, 1);
  EXPECT_EQ(s.Slot(7).count, 0u);
  s.Start(7);
  s.Stop(7, 1);
  s.Stop(7, 1);  // stopped already
  EXPECT_EQ(s.Slot(7).count, 1u);
  const uint32_t off[2] = {0, 0}, on[2] = {4, 0};
  s.Settle(off);
  EXPECT_EQ(s.Slot(7).count, 1u) << "only mode 4 clears";
  s.Settle(on);
  EXPECT_EQ(s.Slot(7).count, 0u);
  EXPECT_EQ(s.Slot(7).longest, 0u);
  // Clearing the slots keeps the settings just stored.
  EXPECT_EQ(s.settings[0], 4u);
}

}  // namespace
