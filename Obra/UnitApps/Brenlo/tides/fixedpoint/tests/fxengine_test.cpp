// The integer-only library with its generated constituent and time tables
// against the public constituent table and against the floating-point
// engine on Brandywine Shoal's public constants.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "tidefx/fxpredict.h"
#include "tidefx/fxsubordinate.h"
#include "tides/requests.h"
#include "tidetest/stationwriter.h"

namespace {
const std::map<std::string, int32_t> kIndex = {
    {"J1", 22},   {"K1", 2},   {"K2", 14},  {"L2", 15},   {"M1", 19},  {"M2", 0},    {"M3", 21},
    {"M4", 9},    {"M6", 25},  {"M8", 31},  {"N2", 12},   {"2N2", 16}, {"O1", 3},    {"P1", 11},
    {"Q1", 10},   {"2Q1", 28}, {"R2", 35},  {"S1", 30},   {"S2", 1},   {"S4", 26},   {"T2", 18},
    {"LDA2", 32}, {"MU2", 17}, {"NU2", 13}, {"RHO1", 33}, {"MK3", 27}, {"2MK3", 29}, {"MN4", 24},
    {"MS4", 23},  {"MF", 7},   {"MSF", 8},  {"MM", 6},    {"SA", 4},   {"SSA", 5}};

uint32_t YearStart(int32_t year) {  // library seconds
  int32_t days = 0;
  for (int32_t y = 2000; y < year; ++y) days += (y % 4 == 0) ? 366 : 365;
  return uint32_t(days) * 86400u;
}

// A table constituent's equilibrium argument at t plus its nodal angle
// (degrees) and its node factor at n, as the library's terms hold them.
void Argument(int32_t k, uint32_t t, uint32_t n, double* degrees, double* factor) {
  int32_t v[85];
  ASSERT_TRUE(FxAstroArguments(kFxAstroTables, v, n));
  const FxConstituent& c = kFxConstituents[k];
  int32_t turns = FxTurnArgument(t, c.period, c.shift) + c.equilibrium + v[43 + c.angleIndex];
  *degrees = double(turns & 0xFFFF) * 360 / 65536;
  *factor = v[c.factorIndex] / 65536.0;
}

// The engine reads one year's arguments and factors from the station
// file: 2016's public table, and other years' written the same way from
// the library's own values.
tidetest::ConstituentTableSpec TableFor(const tidetest::HarmonicStation& h, int32_t year) {
  tidetest::ConstituentTableSpec table = tidetest::RepeatedTable(h, year, 2);
  if (year == 2016) return table;
  for (size_t i = 0; i < h.constituents.size(); ++i) {
    double degrees, factor;
    Argument(kIndex.at(h.constituents[i]), YearStart(year), YearStart(year) + 182 * 86400, &degrees,
             &factor);
    table.arguments[i].assign(2, float(degrees));
    table.factors[i].assign(2, float(factor));
  }
  return table;
}

int32_t Minutes(int32_t packed) { return packed / 10000 * 60 + packed / 100 % 100; }

struct Brandywine {
  tidetest::HarmonicStation h = tidetest::ReadBrandywine(TIDE_TESTDATA);
  FxHarmonicStation s;
  Brandywine() {
    s.axis.meanLevel = int32_t(std::lround(h.datum * 1000));
    for (size_t i = 0; i < h.constituents.size(); ++i) {
      int32_t n = s.axis.count++;
      s.axis.index[n] = kIndex.at(h.constituents[i]);
      s.axis.amplitude[n] = int32_t(std::lround(h.amplitudes[i] * 1000 * 65536));
      s.axis.phase[n] = int32_t(std::lround(h.phases[i] / 360 * 65536));
    }
  }
};
}  // namespace

TEST(FxTables, ArgumentsAndFactorsFollowThePublicTable) {
  // The 2016 table: equilibrium arguments at the start of the year, nodal
  // angles and factors in its middle.
  Brandywine b;
  const uint32_t start = YearStart(2016), middle = start + 182 * 86400;
  for (size_t i = 0; i < b.h.constituents.size(); ++i) {
    SCOPED_TRACE(b.h.constituents[i]);
    int32_t k = kIndex.at(b.h.constituents[i]);
    EXPECT_NEAR(FxConstituentSpeed(k), b.h.speeds[i], 1e-6 + 1e-7 * b.h.speeds[i]);  // singles
    double degrees, factor;
    Argument(k, start, middle, &degrees, &factor);
    // The public table adds M1's angle of the middle of the year to its
    // argument of the start (whose speed holds the perigee's turn): ahead
    // of the running argument by the perigee's motion over half a year.
    if (b.h.constituents[i] == "M1") degrees += 4069.0137287 / 36525 * 182;
    EXPECT_NEAR(std::remainder(degrees - b.h.arguments[i], 360.0), 0, 0.3);
    EXPECT_NEAR(factor, b.h.factors[i], 0.01);
  }
}

TEST(FxTables, M1FollowsThePerigeeWithoutDrifting) {
  // M1's speed already holds the perigee's turn: its nodal angle stays
  // within the node's and Q - P's swing over the whole span, and its
  // factor within the range 1/Qa gives O1's.
  int32_t v[85];
  int32_t lowest = INT32_MAX, highest = INT32_MIN;
  for (uint32_t t = 0; t < YearStart(2051); t += 86400 * 5) {
    ASSERT_TRUE(FxAstroArguments(kFxAstroTables, v, t));
    const int32_t angle = v[43 + kFxConstituents[19].angleIndex];
    lowest = std::min(lowest, angle);
    highest = std::max(highest, angle);
    const double factor = v[kFxConstituents[19].factorIndex] / 65536.0;
    EXPECT_GT(factor, 0.7);
    EXPECT_LT(factor, 2.4);
  }
  EXPECT_LT(std::max(-lowest, highest), 65536 * 40 / 360);  // 40 degrees
}

TEST(FxTables, BrandywineAgreesWithTheFloatingPointEngine) {
  // The engine reads one year's arguments and factors from the station
  // file: 2016's public table, and 2030's written the same way from the
  // library's own values. Early July, the middle of the year, keeps the
  // engine's constant nodal terms within reach of the library's running
  // ones.
  Brandywine b;
  for (int32_t year : {2016, 2030}) {
    SCOPED_TRACE(year);
    tidetest::OpenedStationFile opened{
        tidetest::BuildNavBlu({{"Brandywine Shoal Light", 38.9867, -75.1133, 17, 0, 0, 0, 1,
                                tidetest::HarmonicTideData(b.h)}},
                              TableFor(b.h, year))};
    ASSERT_EQ(opened.opened, kTideOk);
    FxWork w;
    w.tables = &kFxAstroTables;
    int32_t compared = 0;
    for (uint32_t day = 1; day <= 7; ++day) {
      SCOPED_TRACE(day);
      const uint32_t date = day * 10000 + 700 + uint32_t(year % 100);
      const uint32_t midnight = YearStart(year) + (180 + (year % 4 == 0) + day) * 86400;
      std::vector<PredictionSample> series(192);
      ASSERT_EQ(PredictTideSeries(&opened.db, 1, date, 0, 48, 5, series.data()), kTideOk);
      std::vector<int32_t> fx(192);
      ASSERT_TRUE(FxHeightSeries(b.s, &w, midnight, 900, 192, fx.data()));
      for (size_t i = 0; i < 192; ++i)
        EXPECT_NEAR(fx[i] * 0.0003048, series[i].value, 0.01) << i;  // 1 cm
      PredictionSample five[5];
      ASSERT_EQ(PredictTideDay(&opened.db, 1, date, five), kTideOk);
      for (const PredictionSample& e : five) {
        if (e.kind > 1) continue;
        int32_t minutes = e.moment / 10000 * 60 + e.moment / 100 % 100;
        FxEvent next;
        ASSERT_TRUE(FxNextHighLow(&next, b.s, &w, midnight + uint32_t(minutes) * 60 - 3600));
        EXPECT_EQ(next.kind, e.kind);
        // The engine rounds to the minute.
        EXPECT_LE(std::abs(int64_t{next.moment} - midnight - minutes * 60), 90);
        int32_t height;
        ASSERT_TRUE(FxHeightAt(b.s, &w, next.moment, &height));
        EXPECT_NEAR(height * 0.0003048, e.value, 0.01);
        ++compared;
      }
    }
    EXPECT_GE(compared, 20);
  }
}

TEST(FxTables, SubordinateAndCurrentStationsAgreeWithTheFloatingPointEngine) {
  // Brandywine's constituents about a mean of 0, so that its highs and
  // lows are the top and bottom of the range both ways of correcting take
  // them to be; a subordinate of it a little later at high water than at
  // low, scaled and offset; and a one-axis current of the same
  // constituents in knots. The engine moves every high by the high's
  // offset and blends by height between events, the library by each
  // event's strength in the range of the days around and in time between
  // events: they agree as far as the high's and low's offsets differ
  // little. Early July of both years, as above.
  Brandywine b;
  b.h.datum = 0;
  b.s.axis.meanLevel = 0;
  tidetest::Bytes sub;
  tidetest::PutShort(sub, 0);
  tidetest::PutShort(sub, 0);
  for (float v : {21.0f, 0.97f, 0.1f, 18.0f, 1.03f, 0.05f}) tidetest::PutFloat(sub, v);
  FxSubordinateHeightStation fxSub;
  fxSub.reference = &b.s;
  fxSub.highTime = 21 * 60, fxSub.highRatio = 63570, fxSub.highOffset = 100;
  fxSub.lowTime = 18 * 60, fxSub.lowRatio = 67502, fxSub.lowOffset = 50;
  FxHarmonicStation current = b.s;
  const double kCentimetreASecond = 0.01 * 3600 / 1852;  // in knots
  current.axis.meanLevel = 50;
  for (int32_t year : {2016, 2030}) {
    SCOPED_TRACE(year);
    tidetest::OpenedStationFile opened{
        tidetest::BuildNavBlu({{"Brandywine Shoal Light", 38.9867, -75.1133, 17, 0, 0, 0, 1,
                                tidetest::HarmonicTideData(b.h)},
                               {"Subordinate", 38.9, -75.1, 17, 1, 0, 0, 1, sub},
                               {"Brandywine current", 38.95, -75.2, 25, 0, 0, 0, 0,
                                tidetest::HarmonicCurrentData(b.h, 300, 120, 0.05f)}},
                              TableFor(b.h, year))};
    ASSERT_EQ(opened.opened, kTideOk);
    FxWork w;
    w.tables = &kFxAstroTables;
    int32_t heightEvents = 0, currentEvents = 0;
    for (uint32_t day = 1; day <= 7; ++day) {
      SCOPED_TRACE(day);
      const uint32_t date = day * 10000 + 700 + uint32_t(year % 100);
      const uint32_t midnight = YearStart(year) + (180 + (year % 4 == 0) + day) * 86400;

      std::vector<PredictionSample> series(192);
      ASSERT_EQ(PredictTideSeries(&opened.db, 2, date, 0, 48, 5, series.data()), kTideOk);
      std::vector<int32_t> fx(192);
      ASSERT_TRUE(FxSubordinateHeightSeries(fxSub, &w, midnight, 900, 192, fx.data()));
      for (size_t i = 0; i < 192; ++i) EXPECT_NEAR(fx[i] * 0.0003048, series[i].value, 0.01) << i;
      PredictionSample five[5];
      ASSERT_EQ(PredictTideDay(&opened.db, 2, date, five), kTideOk);
      FxValueEvent events[8];
      ASSERT_TRUE(FxSubordinateHighLows(fxSub, &w, midnight - 7200, events, 8));
      for (const PredictionSample& e : five) {
        if (e.kind > 1) continue;
        int64_t at = int64_t{midnight} + Minutes(e.moment) * 60;
        const FxValueEvent* near = nullptr;
        for (const FxValueEvent& f : events)
          if (std::llabs(int64_t{f.moment} - at) < 3600) near = &f;
        ASSERT_NE(near, nullptr) << e.moment;
        EXPECT_EQ(near->kind, e.kind);
        EXPECT_LE(std::llabs(int64_t{near->moment} - at), 90);  // the engine's minute
        EXPECT_NEAR(near->value * 0.0003048, e.value, 0.01);
        ++heightEvents;
      }

      std::vector<CurrentEvent> speeds(192);
      ASSERT_EQ(PredictCurrentSeries(&opened.db, 3, date, 0, 48, 5, speeds.data()), kTideOk);
      ASSERT_TRUE(FxCurrentSeries(current, &w, midnight, 900, 192, fx.data()));
      for (size_t i = 0; i < 192; ++i) {
        EXPECT_NEAR(std::abs(fx[i]) * 0.001, speeds[i].speed, kCentimetreASecond) << i;
        if (std::abs(fx[i]) > 20) {
          EXPECT_EQ(speeds[i].kind, fx[i] >= 0 ? 4 : 5) << i;
        }
      }
      CurrentEvent eleven[11];
      ASSERT_EQ(PredictCurrentDay(&opened.db, 3, date, eleven), kTideOk);
      for (const CurrentEvent& e : eleven) {
        if (e.kind > 3) continue;
        int64_t at = int64_t{midnight} + Minutes(e.moment) * 60;
        FxEvent next;
        ASSERT_TRUE(FxNextCurrentEvent(&next, current, &w, uint32_t(at - 1800)));
        EXPECT_EQ(next.kind, e.kind);
        EXPECT_LE(std::llabs(int64_t{next.moment} - at), 90);
        int32_t value;
        ASSERT_TRUE(FxCurrentAt(current, &w, next.moment, &value));
        EXPECT_NEAR(std::abs(value) * 0.001, e.speed, kCentimetreASecond);
        ++currentEvents;
      }
    }
    EXPECT_GE(heightEvents, 20);
    EXPECT_GE(currentEvents, 40);
  }
}
