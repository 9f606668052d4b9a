// Tabulated currents over a hand-built seasonal port and stream tables.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tides/lunar.h"
#include "tides/requests.h"
#include "tides/stream.h"
#include "tides/tidetime.h"
#include "tidetest/stationwriter.h"

using tidetest::Bytes;

namespace {

// Builds and opens a fresh station file for each test. Stations are numbered from 1 in the order
// of the list in Build: the port is 1, the unchanged sample stream 2, the one with filled second
// values 10. The tests use these numbers as literals, so a new row belongs at the end.
struct Db {
  tidetest::OpenedStationFile opened{Build()};
  // Refers into opened, which must stay declared first: members are initialised in the order of
  // their declaration.
  TideStationDb& db = opened.db;
  Db() { EXPECT_EQ(opened.opened, kTideOk); }
  static Bytes Build() {
    // Declarators are initialised from left to right, so negative and steady copy the sample
    // before the loops below change anything.
    std::vector<tidetest::StreamRow> flat = tidetest::SampleStream(), negative = flat,
                                     steady = flat;
    for (tidetest::StreamRow& r : flat) r.spring = 1;
    // With spring equal to neap the moon's weight cancels out, and the rate depends only on the
    // hour from high water.
    for (tidetest::StreamRow& r : steady) r.neap = r.spring;
    std::vector<tidetest::StreamRow> northerly = tidetest::SampleStream();
    // Rows run hourly from six hours before high water to six after: index i stands for hour i -
    // 6.
    northerly[6].direction = 350;  // high water
    northerly[7].direction = 10;   // an hour after
    negative[3].direction = -1;
    std::vector<tidetest::StreamRow> noSpring = tidetest::SampleStream(), noNeap = noSpring;
    noSpring[9].spring = tidetest::AbsentFloat();
    noNeap[2].neap = tidetest::AbsentFloat();
    // Each entry's second value (+7) is not a rate: filling it changes nothing.
    Bytes seconds = tidetest::StreamTableData(0, tidetest::SampleStream());
    // Entries are 13 bytes long and start after 8 leading bytes, so entry 1 gets its bytes 28 and
    // 29 overwritten.
    for (size_t i = 0; i < 13; ++i) seconds[8 + 13 * i + 7] = seconds[8 + 13 * i + 8] = 0x7F;
    return tidetest::BuildSeasonalNavBlu(
        {{"Port", 50, 1, 17, 0, 0, 0, 0x80, tidetest::SemidiurnalSeasonalData()},
         {"Stream", 50.1, 1, 25, 1, 0, 0, 0x20,
          tidetest::StreamTableData(0, tidetest::SampleStream())},
         {"Flat stream", 50.2, 1, 25, 1, 0, 0, 0x20, tidetest::StreamTableData(0, flat)},
         {"Broken stream", 50.3, 1, 25, 1, 0, 0, 0x20, tidetest::StreamTableData(0, negative)},
         {"Steady stream", 50.4, 1, 25, 1, 0, 0, 0x20, tidetest::StreamTableData(0, steady)},
         {"Northerly stream", 50.5, 1, 25, 1, 0, 0, 0x20, tidetest::StreamTableData(0, northerly)},
         {"No spring rate", 50.6, 1, 25, 1, 0, 0, 0x20, tidetest::StreamTableData(0, noSpring)},
         {"No neap rate", 50.7, 1, 25, 1, 0, 0, 0x20, tidetest::StreamTableData(0, noNeap)},
         {"Stream referenced", 50.8, 1, 25, 2, 0, 0, 0x20,
          tidetest::StreamTableData(0, tidetest::SampleStream())},
         {"Second values", 50.9, 1, 25, 1, 0, 0, 0x20, seconds}});
  }
  // The port's high waters of the day, seconds from midnight.
  std::vector<int32_t> HighWaters(uint32_t date) {
    PredictionSample five[5];
    EXPECT_EQ(PredictTideDay(&db, 1, date, five), kTideOk);
    std::vector<int32_t> out;
    for (const PredictionSample& p : five) {
      // Only kind 0 is a high water. Other slots are passed over, so the result holds between none
      // and five times, in the order of the slots.
      if (p.kind == 0) out.push_back(PackedTimeToSeconds(p.moment));
    }
    return out;
  }
  // Asks for the current at a number of seconds from midnight of date. From 86400 on the request
  // moves to the following day: 90000 becomes 3600 there, packed as 10000. One day at most is
  // carried and negative seconds are not handled, so callers keep within 0 to 172799.
  CurrentEvent At(uint32_t date, int32_t seconds, int32_t station = 2) {
    CurrentEvent e;
    uint32_t d = date;
    int32_t time = 0;
    if (seconds >= 86400) {
      EXPECT_EQ(ShiftDate(0, &d, &time, -1), kTideOk);
      seconds -= 86400;
    }
    EXPECT_EQ(PredictCurrentAt(&db, station, d, SecondsToPackedTime(seconds), &e), kTideOk);
    return e;
  }
};

// Packed as day, month, two-digit year: 15 March 2016.
const uint32_t kDate = 150316;
}  // namespace

TEST(StreamCurrents, HourlyEntriesPlacedAroundHighWater) {
  Db d;
  std::vector<int32_t> highs = d.HighWaters(kDate);
  ASSERT_GE(highs.size(), 1u);
  // The flood is read three hours before this high water. One earlier than 3:00 would put that
  // moment before midnight, so the next high water is taken instead.
  int32_t h = highs[0] < 3 * 3600 ? highs[1] : highs[0];
  // At high water entry 0 (slack, 270); half an hour later halfway to +1
  // (280, 4.5 times the rate: spring and neap keep that ratio).
  CurrentEvent at = d.At(kDate, h), half = d.At(kDate, h + 1800), flood = d.At(kDate, h - 3 * 3600);
  // A current at a single moment is answered with kind 6, not as a flood, ebb or turning event.
  EXPECT_EQ(at.kind, 6);
  EXPECT_EQ(at.direction, 270);
  // The slack entry has a neap rate of 0.1 and a spring rate of 0.2; whatever the moon's phase,
  // the result lies between them.
  EXPECT_GE(at.speed, 0.1f);
  EXPECT_LE(at.speed, 0.2f);
  EXPECT_NEAR(half.direction, 275, 1e-3);
  // Halfway between 1 and 4.5 times the slack rate is 2.75 times. Comparing ratios keeps the check
  // independent of the moon on this date.
  EXPECT_NEAR(half.speed, 2.75f * at.speed, 1e-5);
  EXPECT_EQ(flood.direction, 90);
  // The entry three hours before high water has 1.8 against the slack's 0.2, hence the factor 9.
  EXPECT_NEAR(flood.speed, 9 * at.speed, 1e-5);
  // Between 350 and 10 degrees the direction passes north, not south.
  CurrentEvent north = d.At(kDate, h + 1800, 6);
  // The remainder folds 359.999 and 0.001 alike to nearly 0, while a plain average of 350 and 10
  // would give 180 and fail.
  EXPECT_NEAR(std::remainder(north.direction, 360.0), 0, 1e-3);
}

TEST(StreamCurrents, RatesFollowTheMoonBetweenSpringAndNeap) {
  // The day after a full moon (a quarter next) the slack rate lies near
  // the spring 0.2; the day after a quarter (a syzygy next) near the neap 0.1.
  int32_t t;
  ASSERT_EQ(PackedToEngineSeconds(0, kDate, 0, &t), 0);
  struct Case {
    int32_t phase;
    // Each window takes in a fifth of the span between neap and spring, room for the day or so
    // that has passed since the phase.
    float low, high;
  } cases[] = {{kFullMoon, 0.18f, 0.2f}, {kFirstQuarter, 0.1f, 0.12f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phase);
    // Each case searches again from kDate. A kind of -1 matches no phase, so at least one search
    // is made, and each search goes on from the moment the last one found.
    int32_t moment = t, kind = -1;
    while (kind != c.phase) ASSERT_EQ(FindLunarPhaseUnix(&moment, 1, &kind), kTideOk);
    uint32_t date;
    int32_t time;
    // 25 hours after the phase falls on the following day or just past it. Only the date is used;
    // the time is discarded.
    ASSERT_EQ(EngineSecondsToPacked(0, &date, &time, moment + 86400 + 3600), 0);
    Db d;
    CurrentEvent eleven[11];
    ASSERT_EQ(PredictCurrentDay(&d.db, 2, date, eleven), kTideOk);
    int slacks = 0;
    for (const CurrentEvent& e : eleven) {
      // Kind 3 is the slack at high water, the entry whose rates are 0.1 and 0.2.
      if (e.kind != 3) continue;
      EXPECT_GE(e.speed, c.low);
      EXPECT_LE(e.speed, c.high);
      ++slacks;
    }
    // Without this a day that lists no such slack would pass with nothing compared.
    EXPECT_GE(slacks, 1);
  }
}

TEST(StreamCurrents, DayEventsFollowTheTurningHours) {
  Db d;
  std::vector<int32_t> highs = d.HighWaters(kDate);
  CurrentEvent eleven[11];
  ASSERT_EQ(PredictCurrentDay(&d.db, 2, kDate, eleven), kTideOk);
  std::vector<CurrentEvent> events;
  for (const CurrentEvent& e : eleven) {
    // Kind 8 marks a slot without an event.
    if (e.kind != 8) events.push_back(e);
  }
  ASSERT_GE(events.size(), 6u);
  // Slack before flood, maximum flood, slack before ebb, maximum ebb.
  const int next[4] = {3, 2, 0, 1};  // indexed by kind 0..3
  for (size_t i = 0; i < events.size(); ++i) {
    SCOPED_TRACE(i);
    // Must stop the test, not just record a failure: the next round uses this kind as an index
    // into next.
    ASSERT_LE(events[i].kind, 3);
    if (i > 0) {
      EXPECT_EQ(events[i].kind, next[events[i - 1].kind]);
      EXPECT_GT(events[i].moment, events[i - 1].moment);
    }
    // A slack already carries the direction of the stream that follows it: 90 before the flood,
    // 270 before the ebb.
    EXPECT_EQ(events[i].direction, events[i].kind == 0 || events[i].kind == 2 ? 90 : 270);
    EXPECT_GT(events[i].speed, 0);
  }
  // Maximum flood three hours before each high water, slack before ebb at
  // it, maximum ebb three hours after.
  int found = 0;
  for (int32_t h : highs) {
    for (auto [offset, kind] : {std::pair{-3 * 3600, 0}, {0, 3}, {3 * 3600, 1}}) {
      int32_t at = h + offset;
      // The day's list ends at midnight, so a turn that a high water places on a neighbouring day
      // is not expected in it.
      if (at < 0 || at >= 86400) continue;
      bool listed = false;
      for (const CurrentEvent& e : events)
        listed = listed || (e.kind == kind && PackedTimeToSeconds(e.moment) == at);
      EXPECT_TRUE(listed) << h << " " << offset;
      // Counts the turns looked for, whether listed or not, so that a day without high waters
      // cannot pass unnoticed.
      ++found;
    }
  }
  EXPECT_GE(found, 4);
}

TEST(StreamCurrents, SeriesAgreesWithTheCurrentAtAMoment) {
  Db d;
  std::vector<CurrentEvent> series(200);
  // 9 is a mark no result uses here; a slot that still holds it was not written.
  for (CurrentEvent& e : series) e.kind = 9;
  // Rates independent of the moon: the series' weight is taken per day,
  // the moment's at the moment.
  ASSERT_EQ(PredictCurrentSeries(&d.db, 5, kDate, 0, 48, 5, series.data()), kTideOk);
  EXPECT_NE(series[191].kind, 9);
  EXPECT_EQ(series[192].kind, 9);  // 192 slots, four an hour
  std::vector<int32_t> highs = d.HighWaters(kDate);
  // The second day's high waters are moved onto the series' scale, which counts on from the first
  // midnight.
  for (int32_t h : d.HighWaters(160316)) highs.push_back(h + 86400);
  int compared = 0;
  for (int i = 0; i < 192; ++i) {
    SCOPED_TRACE(i);
    int32_t at = i * 900;
    // Hours run on past 24 on the second day: slot 100 is 90000 seconds, packed as 250000.
    EXPECT_EQ(series[size_t(i)].moment, SecondsToPackedTime(at));
    for (int32_t h : highs) {
      int32_t from = at - h;
      // Keeps clear of the turn at high water and of the one about six hours away, where flood and
      // ebb change over.
      if (std::abs(from) > 4 * 3600 + 1800 || std::abs(from) < 1800) continue;
      EXPECT_EQ(series[size_t(i)].kind, from < 0 ? 4 : 5);  // flood before high water
      CurrentEvent one = d.At(kDate, at, 5);
      EXPECT_NEAR(series[size_t(i)].speed, one.speed, 1e-4);
      EXPECT_NEAR(series[size_t(i)].direction, one.direction, 1e-3);
      ++compared;
    }
  }
  // One high water gives at most 34 slots, 17 on each side, so 100 takes at least three of them.
  EXPECT_GE(compared, 100);
}

TEST(StreamCurrents, UnusableTablesAreRefused) {
  Db d;
  CurrentEvent one, eleven[11];
  std::vector<CurrentEvent> series(100);
  // All spring rates equal: the day's events are refused, the moment and
  // the series are computed and answer the status, unclassified.
  EXPECT_EQ(PredictCurrentDay(&d.db, 3, kDate, eleven), kTideListFull);
  for (const CurrentEvent& e : eleven) EXPECT_EQ(e.kind, 8);
  EXPECT_EQ(PredictCurrentAt(&d.db, 3, kDate, 120000, &one), kTideListFull);
  EXPECT_EQ(one.kind, 6);
  EXPECT_GT(one.speed, 0);
  EXPECT_EQ(PredictCurrentSeries(&d.db, 3, kDate, 0, 24, 5, series.data()), kTideListFull);
  for (int i = 0; i < 96; ++i) EXPECT_EQ(series[size_t(i)].kind, 6);
  // A negative direction refuses the table.
  EXPECT_EQ(PredictCurrentAt(&d.db, 4, kDate, 120000, &one), kTideBadTabulatedEntry);
  EXPECT_EQ(PredictCurrentDay(&d.db, 4, kDate, eleven), kTideBadTabulatedEntry);
}

TEST(StreamCurrents, TableEntriesAndReferenceAreChecked) {
  Db d;
  CurrentEvent one, eleven[11];
  struct Case {
    const char* what;
    int32_t station;
    uint32_t status;
  } cases[] = {{"an absent spring rate", 7, kTideBadTabulatedEntry},
               {"an absent neap rate", 8, kTideBadTabulatedEntry},
               {"a tabulated current as reference", 9, kTideBadReferenceType}};
  // A single faulty entry among the thirteen is enough for both calls to refuse the station,
  // whichever of the two rates is absent.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PredictCurrentAt(&d.db, c.station, kDate, 120000, &one), c.status);
    EXPECT_EQ(PredictCurrentDay(&d.db, c.station, kDate, eleven), c.status);
  }
  CurrentEvent plain, filled;
  for (int32_t time : {30000, 120000, 193000}) {
    SCOPED_TRACE(time);
    ASSERT_EQ(PredictCurrentAt(&d.db, 2, kDate, time, &plain), kTideOk);
    ASSERT_EQ(PredictCurrentAt(&d.db, 10, kDate, time, &filled), kTideOk);
    // Compared exactly, not within a tolerance: the filled bytes must not enter the calculation at
    // all.
    EXPECT_EQ(filled.speed, plain.speed);
    EXPECT_EQ(filled.direction, plain.direction);
    EXPECT_EQ(filled.kind, plain.kind);
  }
}

namespace {
// Builds a table from thirteen rates, the first for hour -6 and the last for +6. Spring and neap
// are set equal so that the phase passed to the search has no influence. The vector must hold at
// least thirteen values, as indexing does not check.
StreamTable Rates(const std::vector<float>& rates) {
  StreamTable t;
  for (int i = 0; i < 13; ++i) {
    t.entry[i].hour = float(i - 6);
    t.entry[i].spring = t.entry[i].neap = rates[size_t(i)];
  }
  return t;
}
}  // namespace

TEST(StreamCurrents, TurningHoursOfTheThirteenRates) {
  struct Case {
    const char* what;
    std::vector<float> rates;
    // Hours from high water, index minus 6. The sample stream's 0.2, 1.8, 0.2 and 2.0 at indices
    // 0, 3, 6 and 9 give -6, -3, 0 and 3. In the third case 0.4 at +4 wins over the lower 0.3 at
    // +6, because the rise at +5 ends the fall.
    int32_t m1, x1, m2, x2;
    uint32_t status;
  } cases[] = {
      {"sample stream",
       {0.2f, 0.8f, 1.4f, 1.8f, 1.4f, 0.8f, 0.2f, 0.9f, 1.6f, 2.0f, 1.6f, 0.9f, 0.2f},
       -6,
       -3,
       0,
       3,
       kTideOk},
      {"falling over the last three hours: minimum at +6",
       {0.9f, 1.2f, 1.5f, 1.2f, 0.9f, 0.6f, 0.5f, 0.8f, 1.1f, 0.9f, 0.6f, 0.4f, 0.3f},
       6,
       -4,
       0,
       2,
       kTideOk},
      {"a rise at +5: minimum at +4",
       {0.9f, 1.2f, 1.5f, 1.2f, 0.9f, 0.6f, 0.5f, 0.8f, 1.1f, 0.9f, 0.4f, 0.5f, 0.3f},
       4,
       -4,
       0,
       2,
       kTideOk},
      {"rising throughout: the maximum runs to the end and the hours collapse",
       {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 1.1f, 1.2f, 1.3f},
       -6,
       6,
       6,
       6,
       0x1001001Fu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StreamTable t = Rates(c.rates);
    int32_t m1, x1, m2, x2;
    // The hours are compared even where the status is an error: they are stored in that case too.
    EXPECT_EQ(FindStreamTurningHours(&t, kNewMoon, 0, &m1, &x1, &m2, &x2), c.status);
    EXPECT_EQ(m1, c.m1);
    EXPECT_EQ(x1, c.x1);
    EXPECT_EQ(m2, c.m2);
    EXPECT_EQ(x2, c.x2);
  }
  // Both table ends are one phase a cycle apart: of two slacks the weaker
  // stays, of two maxima the stronger.
  StreamHour end{6, 0, 90, 0.2f}, start{-6, 0, 90, 0.15f};
  ClassifyStreamHour(&end, nullptr, -6, -3, 0, 3);
  // The second call also receives the earlier hour, so the two can be compared: 0.15 is weaker
  // than 0.2, start stays the slack (2) and end becomes unclassified (6).
  ClassifyStreamHour(&start, &end, -6, -3, 0, 3);
  EXPECT_EQ(end.kind, 6);
  EXPECT_EQ(start.kind, 2);
  StreamHour a{6, 0, 90, 2.0f}, b{-6, 0, 90, 1.5f};
  ClassifyStreamHour(&a, nullptr, 0, 6, 3, -3);
  // Here the maximum lies at +6, and -6 counts as the same phase. 2.0 beats 1.5, so the earlier
  // hour keeps its kind 0.
  ClassifyStreamHour(&b, &a, 0, 6, 3, -3);
  EXPECT_EQ(a.kind, 0);
  EXPECT_EQ(b.kind, 6);
}
