// Day records filled through the requests, and the compact predictor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "tides/dayrecords.h"
#include "tides/lunar.h"
#include "tides/requests.h"
#include "tides/tidetime.h"
#include "tidetest/stationwriter.h"

namespace {
// Station 1 is the tide and station 2 the current, both built from the same constants. Members
// initialise in order, so h must stay ahead of opened, which reads it, and opened ahead of the
// reference db.
struct Db {
  tidetest::HarmonicStation h = tidetest::ReadBrandywine(TIDE_TESTDATA);
  tidetest::OpenedStationFile opened{tidetest::BuildNavBlu(
      {{"Brandywine Shoal Light", 38.9867, -75.1133, 17, 0, 0, 0, 1, tidetest::HarmonicTideData(h)},
       {"Brandywine current", 38.95, -75.2, 25, 0, 0, 0, 0,
        tidetest::HarmonicCurrentData(h, 300, 120, 0.05f)}},
      tidetest::RepeatedTable(h, 2016, 3))};
  TideStationDb& db = opened.db;
};

// Builds a station from a few constituents. The mean level is in centimetres, as 250 comes out as
// 2.5 m below. Phases follow the constituent index, so the constituents do not share one phase.
CompactTideStation Compact(const char* name, uint8_t flag, int16_t z0,
                           std::initializer_list<std::pair<int32_t, int16_t>> amplitudes) {
  CompactTideStation s;
  std::strncpy(s.name, name, 50);
  s.coefficientFlag = flag;
  s.meanLevel = z0;
  for (auto [k, a] : amplitudes) {
    s.amplitude[k] = a;
    s.phase[k] = int16_t(30 * k);
  }
  return s;
}
}  // namespace

TEST(DayRecords, TideFillsThroughTheRequests) {
  Db d;
  TideDayRecord record(true);
  ResetTideDayRecord(&record);
  ASSERT_EQ(FillTideSeries(&record, &d.db, 1, 130716), 0);
  int16_t highest = -32768, lowest = 32767;
  // The record holds two days of quarter-hour samples. Checking every seventh also reaches the
  // second day: sample 98 is 88200 s, which becomes 00:30 on the 14th.
  for (int i = 0; i < 192; i += 7) {
    int32_t seconds = i * 900;
    float metres = TideHeightAt(&d.db, 1, seconds < 86400 ? 130716 : 140716,
                                SecondsToPackedTime(seconds % 86400));
    EXPECT_NEAR(record.heights[i], metres * 1000, 1.0) << i;  // millimetres
  }
  for (int16_t v : record.heights) {
    highest = std::max(highest, v);
    lowest = std::min(lowest, v);
  }
  EXPECT_EQ(record.maximum, highest);
  EXPECT_EQ(record.minimum, lowest);
  // A height of 100.0 stands for failure, so callers have to test for it before using the result.
  EXPECT_EQ(TideHeightAt(&d.db, 9, 130716, 0), 100.0f);  // no such station

  PredictionSample five[5];
  ASSERT_EQ(PredictTideDay(&d.db, 1, 130716, five), kTideOk);
  ASSERT_EQ(FillTideEvents(&record, &d.db, 1, 130716), 0);
  int checked = 0;
  for (const PredictionSample& p : five) {
    // Kinds 0 and 1 are high and low water. Other kinds carry no event to look for.
    if (p.kind > 1) continue;
    // The event may sit in either of the two slots for its kind, but time and height must match
    // exactly, as both come from the same prediction. Rebuilding the time from hours and minutes
    // also requires events at whole minutes.
    const TideDayEntry* e = p.kind == 0 ? record.high : record.low;
    bool found = false;
    for (int i = 0; i < 2; ++i)
      found = found || (e[i].valid && e[i].hour * 10000 + e[i].minute * 100 == p.moment &&
                        e[i].height == p.value);
    EXPECT_TRUE(found) << p.moment;
    ++checked;
  }
  // Guards against a day on which hardly any events were compared and the loop passed without
  // testing much.
  EXPECT_GE(checked, 3);
  // The slots are full: a second fill without a reset keeps the first.
  TideDayEntry before = record.high[0];
  ASSERT_EQ(FillTideEvents(&record, &d.db, 1, 140716), 0);
  EXPECT_EQ(record.high[0].hour, before.hour);
  EXPECT_EQ(FillTideEvents(&record, &d.db, 2, 130716), 1);  // a current: no tide
}

TEST(DayRecords, CurrentFillsThroughTheRequests) {
  Db d;
  CurrentDayRecord record;
  ResetCurrentDayRecord(&record);
  ASSERT_EQ(FillCurrentSeries(&record, &d.db, 2, 130716), 0);
  std::vector<CurrentEvent> series(193);
  ASSERT_EQ(PredictCurrentSeries(&d.db, 2, 130716, 0, 48, 5, series.data()), kTideOk);
  for (int i = 0; i < 192; ++i) {
    // Speeds are stored as rounded hundredths: 0.126 becomes 13.1 and is cut to 13. Ebb samples
    // (kind 5) get a minus sign and the ebb direction of 120.
    int32_t hundredths = int32_t((series[size_t(i)].speed + 0.005) * 100);
    EXPECT_EQ(record.speeds[i], series[size_t(i)].kind == 5 ? -hundredths : hundredths) << i;
    EXPECT_EQ(record.directions[i], series[size_t(i)].kind == 5 ? 120 : 300);
  }
  EXPECT_LT(record.minimum, 0);  // ebbs are negative
  EXPECT_GT(record.maximum, 0);
  ASSERT_EQ(FillCurrentEvents(&record, &d.db, 2, 130716), 0);
  EXPECT_TRUE(record.flood[0].used && record.flood[1].used);
  EXPECT_TRUE(record.ebb[0].used);
  EXPECT_TRUE(record.beforeFlood[0].used && record.beforeEbb[0].used);
  EXPECT_EQ(record.flood[0].direction, 300);
  EXPECT_GT(record.flood[0].speed, 0);
  // Slots are filled in time order, so the first flood comes earlier in the day.
  EXPECT_LT(record.flood[0].hour * 60 + record.flood[0].minute,
            record.flood[1].hour * 60 + record.flood[1].minute);
}

TEST(DayRecords, CompactPredictorHeightsAndEvents) {
  CompactTideStation st =
      Compact("Harbour", 0, 250, {{kM2, 1200}, {kS2, 400}, {kK1, 300}, {kO1, 200}, {kN2, 250}});
  TideDayRecord day(true), next(true);
  // The station has to be set before the reset, which takes the record's name from it.
  day.station = next.station = &st;
  ResetTideDayRecord(&day);
  ResetTideDayRecord(&next);
  EXPECT_STREQ(day.name, "Harbour");
  ComputeCompactDay(&day, 14, 3, 2016);
  // A separate record for the next day gives an independent check of the first record's second
  // half.
  ComputeCompactDay(&next, 15, 3, 2016);
  // The second day of the record is the next day's first.
  for (int i = 0; i < 96; ++i) EXPECT_NEAR(day.heights[96 + i], next.heights[i], 1) << i;
  // Heights at a moment follow the day's array, also after the second day
  // was computed.
  for (int i = 0; i < 96; i += 5) {
    // Sample i is at hour i / 4 and minute (i % 4) * 15, so 37 is 09:15. The tolerance covers the
    // rounding of the stored millimetres.
    float metres = CompactHeightAt(&day, 14, 3, 2016, i / 4, (i % 4) * 15, 0);
    EXPECT_NEAR(metres * 1000, day.heights[i], 1.5) << i;
  }
  // Highs and lows: at the array's extremes nearby, mean level 2.5 m.
  int highs = 0;
  for (const TideDayEntry& e : day.high) {
    if (!e.valid) continue;
    ++highs;
    // The array slot at or before the event: 10:20 is minute 620, slot 41, and slots 39 to 43 are
    // searched. The window starts no lower than 0, and at its end it can run into the second day,
    // which the array also holds.
    int32_t slot = (e.hour * 60 + e.minute) / 15;
    int16_t around = day.heights[slot];
    for (int k = std::max(0, slot - 2); k <= slot + 2; ++k)
      around = std::max(around, day.heights[k]);
    // The true peak usually falls between two quarter-hour samples, so it may differ from the
    // highest one by some millimetres.
    EXPECT_NEAR(e.height * 1000, around, 15);
    EXPECT_GT(e.height, 2.5f);
  }
  for (const TideDayEntry& e : day.low) {
    if (e.valid) {
      EXPECT_LT(e.height, 2.5f);
    }
  }
  EXPECT_EQ(highs, 2);
  EXPECT_EQ(day.turningPoints, 1);
  // The maximum covers both days of the record, not just the first.
  EXPECT_EQ(day.maximum, *std::max_element(day.heights, day.heights + 192));

  // A strong quarter-diurnal tide turns more often than the record keeps.
  CompactTideStation choppy = Compact("Choppy", 0, 0, {{kM2, 500}, {kM4, 400}});
  TideDayRecord r(true);
  r.station = &choppy;
  ResetTideDayRecord(&r);
  ComputeCompactDay(&r, 14, 3, 2016);
  EXPECT_EQ(r.turningPoints, 1);
  EXPECT_TRUE(r.high[0].valid && r.high[1].valid);

  TideDayRecord none(false);
  ResetTideDayRecord(&none);
  // No station was set on this record, so the height is the same failure value of 100.0 that
  // TideHeightAt gives.
  EXPECT_EQ(CompactHeightAt(&none, 14, 3, 2016, 12, 0, 0), 100.0f);
}

TEST(DayRecords, CoefficientsFollowSpringAndNeapTides) {
  // Over the five days from each phase of March 2016: spring tides after
  // new and full moon reach about 100 (the reference's amplitudes sum to
  // 1037 mm; perigee and node move it by a tenth), neaps after the
  // quarters fall to about 40.
  CompactTideStation st = CoefficientStation();
  int32_t t;
  // 1 March 2016, packed as 10316. Each pass below moves t on to the next phase, so four passes
  // take in one phase of each kind.
  ASSERT_EQ(PackedToEngineSeconds(0, 10316, 0, &t), 0);
  for (int phase = 0; phase < 4; ++phase) {
    int32_t kind;
    ASSERT_EQ(FindLunarPhaseUnix(&t, 1, &kind), kTideOk);
    SCOPED_TRACE(kind);
    // Starting values outside the expected ranges: if no high water is valid, highest stays 0 or
    // lowest stays 1000 and the checks below fail.
    int32_t highest = 0, lowest = 1000;
    for (int32_t day = 0; day < 5; ++day) {
      CalendarFields f;
      ASSERT_EQ(SecondsToCalendar(t + day * 86400, &f), 0);
      TideDayRecord r(true);
      r.station = &st;
      ResetTideDayRecord(&r);
      EXPECT_EQ(r.coefficientStation, 1);
      // Calendar fields count months from 0 and years from 1900, while this call takes ordinary
      // numbers.
      ComputeCompactDay(&r, f.day, f.month + 1, f.year + 1900);
      for (int i = 0; i < 2; ++i) {
        // Coefficient i belongs to high water i, so it is read only when that slot is valid.
        if (!r.high[i].valid) continue;
        highest = std::max<int32_t>(highest, r.coefficient[i].coefficient);
        lowest = std::min<int32_t>(lowest, r.coefficient[i].coefficient);
      }
      if (r.high[0].valid && r.high[1].valid) {
        int32_t a = r.coefficient[0].coefficient, b = r.coefficient[1].coefficient;
        // The second high water's trend is the sign of the change from the first: 70 followed by
        // 75 gives 1, and equal values give 0.
        EXPECT_EQ(r.coefficient[1].trend, a < b ? 1 : a > b ? -1 : 0);
      }
    }
    // Springs are judged by the highest coefficient of the five days and neaps by the lowest,
    // because the extreme tide comes some time after the phase itself.
    if (kind == kNewMoon || kind == kFullMoon) {
      EXPECT_GE(highest, 85);
      EXPECT_LE(highest, 115);
    } else {
      EXPECT_GE(lowest, 30);
      EXPECT_LE(lowest, 60);
    }
  }
}
