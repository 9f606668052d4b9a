// Integer-only predictions and searches against a double-precision
// evaluation of the same harmonic sum (time tables holding node factors 1
// and nodal angles 0, so the sum is the plain series).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tidefx/fxkernel.h"
#include "tidefx/fxapi.h"
#include "tidefx/fxpredict.h"
#include "tidefx/fxsubordinate.h"

namespace {
// Checks predictions, searches and the Unix-time entries against a cosine sum in double precision.
// PlainTables feeds the library neutral time tables, and Station holds one set of constants for
// both sides, with Station::At as the reference. A work object needs its tables set before use,
// and their owner has to outlive it. Searches are walked event by event: a found moment, plus some
// minutes, starts the next search.
struct PlainTables {
  std::vector<std::vector<int32_t>> coarse, fine;
  FxTimeTables tables;
  PlainTables() : coarse(13), fine(4) {
    for (int32_t i = 0; i < 13; ++i) {
      bool angle = kFxCoarseValues[i] >= 37;
      // A table that feeds value 37 or above holds angles and gets 0; one below 37 holds factors
      // and gets 65536, which is 1.0.
      coarse[size_t(i)].assign(size_t(kFxCoarseEntries), angle ? 0 : 65536);
      // The table struct only points into the vectors, so a copy of this object would still point
      // at the original's storage.
      tables.coarse[i] = coarse[size_t(i)].data();
    }
    for (int32_t i = 0; i < 4; ++i) {
      bool angle = kFxFineValues[i] >= 37;
      fine[size_t(i)].assign(size_t(kFxFineEntries), angle ? 0 : 65536);
      tables.fine[i] = fine[size_t(i)].data();
    }
  }
};

// One set of constants kept twice, in s for the library and as doubles for At, and the two must
// stay in step. The lists take rows 0, 1, 2 and so on of the constituent table, so the position in
// a list decides the constituent.
struct Station {
  FxHarmonicStation s;
  double mean;
  std::vector<double> amplitude, phase;  // thousandths, turns
  Station(double meanLevel, std::vector<double> a, std::vector<double> g)
      : mean(meanLevel), amplitude(a), phase(g) {
    // The mean level is a whole number of thousandths, while amplitudes and phases are 16.16: 1500
    // is stored as 98304000 and a phase of 0.1 turn as 6554.
    s.axis.meanLevel = int32_t(meanLevel);
    s.axis.count = int32_t(a.size());
    for (size_t i = 0; i < a.size(); ++i) {
      s.axis.index[i] = int32_t(i);
      s.axis.amplitude[i] = int32_t(std::lround(a[i] * 65536));
      s.axis.phase[i] = int32_t(std::lround(g[i] * 65536));
    }
  }
  // Sums amplitude times the cosine of the turns completed at t, plus the equilibrium argument,
  // less the phase. Node factors and nodal angles are left out, which matches the library only
  // while PlainTables supplies 1 and 0.
  double At(double t) const {
    double v = mean;
    for (size_t i = 0; i < amplitude.size(); ++i) {
      const FxConstituent& c = kFxConstituents[i];
      // The period is stored in units of 2^-shift seconds, so t is scaled up by 2^shift before the
      // division.
      double turns = std::ldexp(t, c.shift) / c.period + c.equilibrium / 65536.0 - phase[i];
      v += amplitude[i] * std::cos(2 * M_PI * turns);
    }
    return v;
  }
};

const uint32_t kT0 = 16u * 365 * 86400 + 123457;  // a moment of 2016
}  // namespace

TEST(FxPredict, HeightsAndTurningPointsFollowTheSum) {
  PlainTables plain;
  Station st(2000, {1500, 400, 300, 200}, {0.1, 0.3, 0.55, 0.8});
  FxWork w;
  w.tables = &plain.tables;
  std::vector<int32_t> series(40);
  ASSERT_TRUE(FxHeightSeries(st.s, &w, kT0, 1800, 40, series.data()));
  for (int i = 0; i < 40; ++i) EXPECT_NEAR(series[size_t(i)], st.At(kT0 + 1800.0 * i), 2) << i;

  // The turning points of two days, one after the other, against a
  // ten-second scan of the sum.
  std::vector<std::pair<double, int>> scan;
  for (double t = kT0; t < kT0 + 3 * 86400; t += 10) {
    double a = st.At(t - 10), b = st.At(t), c = st.At(t + 10);
    if (b > a && b >= c) scan.push_back({t, 0});
    if (b < a && b <= c) scan.push_back({t, 1});
  }
  ASSERT_GE(scan.size(), 6u);
  uint32_t t = kT0;
  for (size_t i = 0; i + 1 < scan.size() && scan[i].first < kT0 + 2 * 86400; ++i) {
    SCOPED_TRACE(i);
    FxEvent e;
    ASSERT_TRUE(FxNextHighLow(&e, st.s, &w, t));
    EXPECT_EQ(e.kind, scan[i].second);
    EXPECT_NEAR(double(e.moment), scan[i].first, 90);
    FxEvent back;
    ASSERT_TRUE(FxPreviousHighLow(&back, st.s, &w, e.moment + 600));
    EXPECT_EQ(back.kind, e.kind);
    EXPECT_NEAR(double(back.moment), double(e.moment), 90);
    // Ten minutes on, or the next search could return this turning point again; found moments may
    // be 90 seconds out.
    t = e.moment + 600;
  }
  // No constituents: nothing turns within the search.
  Station flat(100, {}, {});
  FxEvent none;
  // A search that finds nothing still succeeds: it reports kind 6 and a moment at least 144000
  // seconds, or 40 hours, ahead, so a caller has to look at the kind.
  ASSERT_TRUE(FxNextHighLow(&none, flat.s, &w, kT0));
  EXPECT_EQ(none.kind, 6);
  EXPECT_GE(none.moment, kT0 + 144000);
  // Past the time tables: refused.
  int32_t h;
  EXPECT_FALSE(FxHeightAt(st.s, &w, 1700000000u, &h));
  FxWork noTables;
  EXPECT_FALSE(FxHeightAt(st.s, &noTables, kT0, &h));
}

TEST(FxPredict, CurrentSlacksAndMaximaFollowTheSum) {
  PlainTables plain;
  Station st(0, {1500, 400, 300, 200}, {0.1, 0.3, 0.55, 0.8});
  FxWork w;
  w.tables = &plain.tables;
  // Slacks (zero crossings) and maxima of the speed, ten seconds apart.
  struct Found {
    double t;
    int kind;
  };
  std::vector<Found> scan;
  for (double t = kT0; t < kT0 + 2 * 86400; t += 10) {
    double a = st.At(t - 10), b = st.At(t), c = st.At(t + 10);
    if (b > a && b >= c) scan.push_back({t, 0});  // maximum flood
    if (b < a && b <= c) scan.push_back({t, 1});  // maximum ebb
    // A crossing lies between t and t + 10 and is entered at the middle. A sample of exactly 0
    // closes one crossing and opens no other, since the next step needs b above or below 0. Kind 3
    // is the slack before the ebb, kind 2 the one before the flood.
    if (b > 0 && c <= 0) scan.push_back({t + 5, 3});
    if (b < 0 && c >= 0) scan.push_back({t + 5, 2});
  }
  uint32_t t = kT0;
  size_t i = 0;
  for (; i < scan.size() && scan[i].t < kT0 + 86400; ++i) {
    SCOPED_TRACE(i);
    FxEvent e;
    ASSERT_TRUE(FxNextCurrentEvent(&e, st.s, &w, t));
    EXPECT_EQ(e.kind, scan[i].kind);
    EXPECT_NEAR(double(e.moment), scan[i].t, 90);
    t = e.moment + 300;
  }
  EXPECT_GE(i, 7u);  // slacks and maxima of a whole day
}

TEST(FxPredict, VectorsAndLinearOffsets) {
  // Directions are minutes of arc, 21600 to a turn, and speeds come back as whole numbers. A
  // positive minor axis points 5400 minutes beyond the bearing: 21000 + 5400 is 26400, less a turn
  // 4800.
  struct Case {
    int32_t major, minor, bearing, direction, speed;
  } cases[] = {
      {0, 0, 5000, 0, 0},             // no speed: direction 0
      {65536 * 3, 0, 5000, 5000, 3},  // along the major axis
      {0, 65536 * 2, 21000, 21000 + 5400 - 21600, 2},
      {-65536, 0, 0, 10800, 1},
  };
  for (const Case& c : cases) {
    int32_t direction, speed;
    FxVectorFromAxes(&direction, &speed, c.major, c.minor, c.bearing);
    EXPECT_EQ(direction, c.direction) << c.bearing;
    EXPECT_EQ(speed, c.speed);
  }
  // 21000 plus 1200 minutes of angle wraps to 600.
  double angle = 1200.0 / 21600 * 2 * M_PI;
  int32_t direction, speed;
  FxVectorFromAxes(&direction, &speed, int32_t(std::lround(std::cos(angle) * 65536 * 5)),
                   int32_t(std::lround(std::sin(angle) * 65536 * 5)), 21000);
  EXPECT_EQ(direction, 600);
  EXPECT_EQ(speed, 5);
  // Where a straight line from the first value to the second crosses zero, as a share of the
  // third: 3 / (3 + 1) of 100 is 75. Equal values have no crossing and give 0 instead of a
  // division by zero.
  EXPECT_EQ(FxLinearOffset(3, -1, 100), 75);
  EXPECT_EQ(FxLinearOffset(-1, 3, 100), 25);
  EXPECT_EQ(FxLinearOffset(5, 5, 100), 0);
}

TEST(FxPredict, TwoAxisVectorsAndSpeedExtremes) {
  PlainTables plain;
  Station major(100, {1500, 400, 300, 200}, {0.1, 0.3, 0.55, 0.8});
  // About a third of the major axis and a quarter turn later in phase (0.1 to 0.35, and 0.8 to
  // 1.05, so 0.05). The vector therefore turns round an ellipse, and its speed has minima that
  // need not be slacks.
  Station minor(0, {500, 130, 100, 70}, {0.35, 0.55, 0.8, 0.05});
  FxTwoAxisStation s;
  s.major = major.s;
  s.minor = minor.s;
  s.bearing = 18000;  // 300 degrees
  FxTwoAxisWork w;
  w.major.tables = w.minor.tables = &plain.tables;
  std::vector<int32_t> directions(24), speeds(24);
  ASSERT_TRUE(FxTwoAxisSeries(s, &w, kT0, 3600, 24, directions.data(), speeds.data()));
  for (int i = 0; i < 24; ++i) {
    double x = major.At(kT0 + 3600.0 * i), y = minor.At(kT0 + 3600.0 * i);
    EXPECT_NEAR(speeds[size_t(i)], std::hypot(x, y), 2) << i;
    double minutes = std::fmod(18000 + std::atan2(y, x) / (2 * M_PI) * 21600 + 43200, 21600);
    // The remainder measures the short way round, so 21599 against 1 counts as 2 and not as 21598.
    EXPECT_NEAR(std::remainder(directions[size_t(i)] - minutes, 21600), 0, 3) << i;
  }
  // Maxima and minima of the speed against a ten-second scan.
  auto speed = [&](double t) { return std::hypot(major.At(t), minor.At(t)); };
  std::vector<std::pair<double, int>> scan;
  for (double t = kT0; t < kT0 + 2 * 86400; t += 10) {
    double a = speed(t - 10), b = speed(t), c = speed(t + 10);
    if (b > a && b >= c) scan.push_back({t, 0});
    if (b < a && b <= c) scan.push_back({t, 2});
  }
  uint32_t t = kT0;
  size_t i = 0;
  for (; i < scan.size() && scan[i].first < kT0 + 86400; ++i) {
    SCOPED_TRACE(i);
    FxEvent e;
    ASSERT_TRUE(FxNextTwoAxisEvent(&e, s, &w, t));
    EXPECT_EQ(e.kind, scan[i].second);
    EXPECT_NEAR(double(e.moment), scan[i].first, 90);
    FxEvent back;
    ASSERT_TRUE(FxPreviousTwoAxisEvent(&back, s, &w, e.moment + 600));
    EXPECT_EQ(back.kind, e.kind);
    EXPECT_NEAR(double(back.moment), double(e.moment), 90);
    t = e.moment + 300;
  }
  EXPECT_GE(i, 6u);
}

TEST(FxPredict, TwoAxisExtremesAreClassedBySector) {
  PlainTables plain;
  // A reversing current along 250 degrees (15000'), a little rotation.
  Station major(0, {1500, 400, 300, 200}, {0.1, 0.3, 0.55, 0.8});
  Station minor(0, {150, 40, 30, 20}, {0.35, 0.55, 0.8, 0.05});
  FxTwoAxisStation s;
  s.major = major.s;
  s.minor = minor.s;
  s.bearing = 15000;
  s.sectorFirst = 1800;    // 30 degrees
  s.sectorSecond = 12600;  // 210 degrees: the half from 120 to 300 degrees
  // The half is bounded by the middle between the two sector directions, (1800 + 12600) / 2 =
  // 7200, and by its opposite, 18000. Both bounds are themselves outside, so the last two pairs
  // expect 0.
  for (auto [direction, inside] :
       {std::pair{9000, 1}, {15000, 1}, {4200, 0}, {20000, 0}, {7200, 0}, {18000, 0}}) {
    EXPECT_EQ(FxInSectorHalf(s, direction), inside) << direction;
  }
  FxTwoAxisWork w;
  w.major.tables = w.minor.tables = &plain.tables;
  uint32_t t = kT0;
  int maxima = 0, previousClass = -1;
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    FxEvent e;
    int32_t direction, speed;
    ASSERT_TRUE(FxNextTwoAxisExtreme(&e, &direction, &speed, s, &w, t));
    ASSERT_NE(e.kind, 8);
    EXPECT_GT(e.moment, t);
    if (e.kind <= 1) {
      // A maximum's class is its direction's half: flood (250) or ebb (70).
      EXPECT_EQ(e.kind, FxInSectorHalf(s, direction));
      // The same class reached by angle alone: within a quarter turn of 15000. This half is not
      // quite the sector's, but a current that barely rotates keeps its maxima near 15000 or 4200,
      // where both agree.
      EXPECT_EQ(e.kind, std::abs(std::remainder(direction - 15000, 21600)) < 5400 ? 1 : 0);
      if (previousClass >= 0) {
        EXPECT_NE(e.kind, previousClass);  // flood and ebb take turns
      }
      previousClass = e.kind;
      ++maxima;
      FxEvent back;
      int32_t backDirection, backSpeed;
      ASSERT_TRUE(
          FxPreviousTwoAxisExtreme(&back, &backDirection, &backSpeed, s, &w, e.moment + 600));
      EXPECT_NEAR(double(back.moment), double(e.moment), 90);
      EXPECT_EQ(back.kind, e.kind);
    } else {
      EXPECT_TRUE(e.kind == 2 || e.kind == 3);
    }
    t = e.moment + 600;
  }
  EXPECT_GE(maxima, 3);
}

TEST(FxApi, RecordsInUnixTimeAndUnits) {
  PlainTables plain;
  Station st(2000, {1500, 400, 300, 200}, {0.1, 0.3, 0.55, 0.8});
  st.s.stationOffset = -18000;  // five hours west
  st.s.floodDirection = 300;
  st.s.ebbDirection = 120;
  FxWork w;
  w.tables = &plain.tables;
  // 946684800 is the Unix time of the library's zero, the start of 2000. The negative offset added
  // here is taken away again inside, which brings the entry back to kT0.
  const int64_t unix0 = int64_t{kT0} + 946684800 - 18000;
  std::vector<FxHeightRecord> heights(300);
  ASSERT_TRUE(FxApiHeightSeries(st.s, &w, unix0, 600, 300, heights.data()));  // two chunks
  for (int i = 0; i < 300; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(heights[size_t(i)].time, unix0 + 600 * i);
    EXPECT_NEAR(heights[size_t(i)].height, st.At(kT0 + 600.0 * i) / 1000, 0.003);
    if (i > 0) {
      bool falling = heights[size_t(i - 1)].height >= heights[size_t(i)].height;
      EXPECT_EQ(heights[size_t(i)].kind, falling ? 5 : 4);
    }
  }
  EXPECT_EQ(heights[0].kind, heights[1].kind);
  FxHeightRecord one;
  ASSERT_TRUE(FxApiHeightSeries(st.s, &w, unix0, 600, 1, &one));
  EXPECT_EQ(one.kind, heights[1].kind);  // the next turning point decides

  std::vector<FxHeightRecord> events(6);
  ASSERT_TRUE(FxApiHeightEvents(st.s, &w, unix0, events.data(), 6));
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(events[size_t(i)].kind == 0 || events[size_t(i)].kind == 1);
    if (i > 0) {
      EXPECT_GE(events[size_t(i)].time, events[size_t(i - 1)].time + 10800);
    }
    double lib = double(events[size_t(i)].time - 946684800 + 18000);
    EXPECT_NEAR(events[size_t(i)].height, st.At(lib) / 1000, 0.003);
  }
  // Before 2000 there is nothing to compute.
  EXPECT_FALSE(FxApiHeightSeries(st.s, &w, 900000000, 600, 2, heights.data()));
}

TEST(FxApi, CurrentOutputsAndMoonQuarters) {
  FxHarmonicStation s;
  s.floodDirection = 300;
  s.ebbDirection = 120;
  // A direction is given from 100 thousandths up: 99 yields direction 0, 100 yields the flood's
  // 300. The speed keeps its sign, negative for the ebb, and a value of 0 counts as flood.
  struct Case {
    int32_t value, kind;
    float direction, speed;
  } cases[] = {
      {-99, 5, 0, -0.099f},   {99, 4, 0, 0.099f}, {100, 4, 300, 0.1f},
      {-1500, 5, 120, -1.5f}, {0, 4, 0, 0},
  };
  for (const Case& c : cases) {
    FxCurrentRecord r;
    FxCurrentOutput(s, c.value, &r);
    EXPECT_EQ(r.kind, c.kind) << c.value;
    EXPECT_EQ(r.direction, c.direction) << c.value;
    EXPECT_FLOAT_EQ(r.speed, c.speed) << c.value;
  }
  // The kind of the next event tells what runs now: ahead of a maximum flood (0) or the slack
  // before the ebb (3) it is 4, ahead of the slack before the flood (2) it is 5. Kind 8 passes
  // through unchanged.
  EXPECT_EQ(FxSampleKind(0), 4);
  EXPECT_EQ(FxSampleKind(3), 4);
  EXPECT_EQ(FxSampleKind(2), 5);
  EXPECT_EQ(FxSampleKind(8), 8);

  int64_t time;
  int32_t kind;
  ASSERT_TRUE(FxApiNextMoonQuarter(946684800, &time, &kind));  // from 2000-01-01
  // Kind 0 is the new moon, here the first of 2000, five days, 18 hours and 14 minutes after the
  // library's zero.
  EXPECT_EQ(kind, 0);
  EXPECT_NEAR(double(time), 946684800.0 + 5 * 86400 + 18 * 3600 + 14 * 60, 60);
  int64_t back;
  ASSERT_TRUE(FxApiPreviousMoonQuarter(time + 86400, &back, &kind));
  EXPECT_EQ(back, time);
  float age;
  // The age is the share of a lunar month since the last new moon: 20 days of 29.53 are 0.68. The
  // tolerance of 0.05 leaves room for months of uneven length.
  ASSERT_TRUE(FxApiMoonAge(time + 20 * 86400, &age));
  EXPECT_NEAR(age, 20 / 29.53, 0.05);
  // At the library's zero the last new moon lies before its first moment, so there is no age to
  // give.
  EXPECT_FALSE(FxApiMoonAge(946684800, &age));
}

TEST(FxApi, CurrentAndTwoAxisRecords) {
  PlainTables plain;
  Station st(0, {1500, 400, 300, 200}, {0.1, 0.3, 0.55, 0.8});
  st.s.floodDirection = 300;
  st.s.ebbDirection = 120;
  FxWork w;
  w.tables = &plain.tables;
  const int64_t unix0 = int64_t{kT0} + 946684800;
  std::vector<FxCurrentRecord> series(48), events(8);
  ASSERT_TRUE(FxApiCurrentSeries(st.s, &w, unix0, 1800, 48, series.data()));
  for (int i = 0; i < 48; ++i) {
    double v = st.At(kT0 + 1800.0 * i);
    EXPECT_EQ(series[size_t(i)].kind, v >= 0 ? 4 : 5) << i;
    EXPECT_NEAR(series[size_t(i)].speed, v / 1000, 0.003) << i;
  }
  ASSERT_TRUE(FxApiCurrentEvents(st.s, &w, unix0, events.data(), 8));
  for (int i = 1; i < 8; ++i) {
    EXPECT_GE(events[size_t(i)].time, events[size_t(i - 1)].time + 3600);
    if (events[size_t(i)].kind >= 2) {
      // Not exactly 0: with a maximum of 1.5 on M2 alone, a moment 90 seconds off the slack gives
      // about 0.019.
      EXPECT_NEAR(events[size_t(i)].speed, 0, 0.02) << i;  // slack
    }
  }
  FxTwoAxisStation two;
  two.major = st.s;
  two.minor = Station(0, {150, 40, 30, 20}, {0.35, 0.55, 0.8, 0.05}).s;
  two.bearing = 15000;
  two.sectorFirst = 1800;
  two.sectorSecond = 12600;
  FxTwoAxisWork tw;
  tw.major.tables = tw.minor.tables = &plain.tables;
  ASSERT_TRUE(FxApiTwoAxisSeries(two, &tw, unix0, 1800, 48, series.data()));
  for (int i = 0; i < 48; ++i) {
    EXPECT_TRUE(series[size_t(i)].kind == 4 || series[size_t(i)].kind == 5) << i;
    // A two-axis speed is a length without a sign, unlike the single-axis speeds written to the
    // same buffer above; the direction carries the sense.
    EXPECT_GE(series[size_t(i)].speed, 0);
  }
  ASSERT_TRUE(FxApiTwoAxisEvents(two, &tw, unix0, events.data(), 8));
  for (int i = 1; i < 8; ++i) EXPECT_GT(events[size_t(i)].time, events[size_t(i - 1)].time);
}

TEST(FxSubordinate, HeightsAndEventsMovedAndScaled) {
  PlainTables plain;
  // A semidiurnal reference: every high water 3500, every low 500.
  Station ref(2000, {1500}, {0.1});
  FxWork w;
  w.tables = &plain.tables;
  struct Case {
    const char* what;
    int32_t highTime, highOffset, highRatio, lowTime, lowOffset, lowRatio;
  } cases[] = {
      {"the reference itself", 0, 0, 65536, 0, 0, 65536},
      {"an hour later at high water, half an hour earlier at low", 3600, 100, 65536, -1800, -50,
       65536},
      {"heights scaled by 0.8 at high and 1.2 at low", 0, 0, 52429, 0, 0, 78643},
      // Every event's corrected moment more than a day early: the ring's
      // index stays within its twelve entries while it catches up.
      {"more than a day earlier", -100000, 0, 65536, -100000, 0, 65536},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FxSubordinateHeightStation sub;
    sub.reference = &ref.s;
    sub.highTime = c.highTime;
    sub.highOffset = c.highOffset;
    sub.highRatio = c.highRatio;
    sub.lowTime = c.lowTime;
    sub.lowOffset = c.lowOffset;
    sub.lowRatio = c.lowRatio;
    FxValueEvent events[6];
    ASSERT_TRUE(FxSubordinateHighLows(sub, &w, kT0, events, 6));
    // Starts early because the list is chosen by corrected moment: with highs moved by 3600, a
    // reference high an hour before kT0 already counts.
    uint32_t t = kT0 - 4 * 3600;  // the reference's events around them
    for (int i = 0; i < 6; ++i) {
      SCOPED_TRACE(i);
      FxEvent r;
      ASSERT_TRUE(FxNextHighLow(&r, ref.s, &w, t));
      // A negative shift added to the unsigned moment wraps to the right result. Events whose
      // corrected moment is still before kT0 are passed over, with i held back so that events[i]
      // keeps its partner; at -100000 this skips more than a day of them.
      if (r.moment + (r.kind == 0 ? c.highTime : c.lowTime) < kT0) {
        t = r.moment + 600;
        --i;
        continue;
      }
      EXPECT_EQ(events[i].kind, r.kind);
      double shift = r.kind == 0 ? c.highTime : c.lowTime;
      EXPECT_NEAR(double(events[i].moment), r.moment + shift, 2);
      // Ratio first, then offset: the second case gives 3600 and 450, the third 2800 and 600.
      double value = r.kind == 0 ? 3500 * c.highRatio / 65536.0 + c.highOffset
                                 : 500 * c.lowRatio / 65536.0 + c.lowOffset;
      EXPECT_NEAR(events[i].value, value, 3);
      t = r.moment + 600;
    }
    // Between events the series follows the reference at the shifted
    // moment; at the corrected events it takes their values.
    std::vector<int32_t> series(48);
    ASSERT_TRUE(FxSubordinateHeightSeries(sub, &w, events[1].moment, 900, 48, series.data()));
    EXPECT_NEAR(series[0], events[1].value, 3);
    if (c.highTime == 0 && c.lowTime == 0 && c.highOffset == 0 && c.highRatio == 65536) {
      for (int i = 0; i < 48; ++i)
        EXPECT_NEAR(series[size_t(i)], ref.At(events[1].moment + 900.0 * i), 3);
    }
  }
}

TEST(FxApi, SubordinateHeightRecords) {
  PlainTables plain;
  Station ref(2000, {1500, 300}, {0.1, 0.4});
  FxWork w;
  w.tables = &plain.tables;
  FxSubordinateHeightStation sub;
  sub.reference = &ref.s;
  // One time for highs and lows moves the whole curve, so it can be checked against the reference
  // sum half an hour earlier; ratios and offsets stay at their defaults.
  sub.highTime = sub.lowTime = 1800;
  const int64_t unix0 = int64_t{kT0} + 946684800;
  std::vector<FxHeightRecord> series(30), events(60), reference(60);
  ASSERT_TRUE(FxApiSubordinateHeightSeries(sub, &w, unix0, 1200, 30, series.data()));
  for (int i = 1; i < 30; ++i) {
    EXPECT_EQ(series[size_t(i)].kind,
              series[size_t(i - 1)].height >= series[size_t(i)].height ? 5 : 4);
    EXPECT_NEAR(series[size_t(i)].height, ref.At(kT0 + 1200.0 * i - 1800) / 1000, 0.004) << i;
  }
  // Sixty events come in two batches; they are the reference's half an hour later.
  ASSERT_TRUE(FxApiSubordinateHeightEvents(sub, &w, unix0, events.data(), 60));
  ASSERT_TRUE(FxApiHeightEvents(ref.s, &w, unix0 - 1800, reference.data(), 60));
  for (int i = 0; i < 60; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(events[size_t(i)].kind, reference[size_t(i)].kind);
    EXPECT_NEAR(double(events[size_t(i)].time), double(reference[size_t(i)].time + 1800), 3);
    EXPECT_NEAR(events[size_t(i)].height, reference[size_t(i)].height, 0.004);
  }
}

TEST(FxSubordinate, CurrentMaximaMovedWithSlacksBetween) {
  PlainTables plain;
  Station ref(0, {1500}, {0.1});  // floods and ebbs of 1500 thousandths
  FxWork w;
  w.tables = &plain.tables;
  FxSubordinateCurrentStation sub;
  sub.reference = &ref.s;
  // With the flood an hour later and the ebb half an hour earlier, the maxima are no longer evenly
  // spaced: about 4 h 43 min from flood to ebb and 7 h 43 min from ebb to flood.
  sub.floodTime = 3600, sub.ebbTime = -1800, sub.slack2Time = sub.slack3Time = 600;
  sub.highRatio = 52429, sub.lowRatio = 78643;  // 0.8 at the flood, 1.2 at the ebb
  sub.floodDirection = 310, sub.ebbDirection = 130;
  FxValueEvent events[12];
  ASSERT_TRUE(FxSubordinateCurrentEvents(sub, &w, kT0, events, 12));
  int32_t maxima = 0;
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    const FxValueEvent& e = events[i];
    if (i > 0) {
      EXPECT_GT(e.moment, events[i - 1].moment);
    }
    if (e.kind == 0 || e.kind == 1) {
      // The reference's maximum of the same kind, moved by its offset.
      FxEvent r;
      // Takes the offset off again and starts an hour before that. Turning points of the reference
      // are over six hours apart, so the next one found can only be this event's source.
      ASSERT_TRUE(FxNextHighLow(&r, ref.s, &w, e.moment - (e.kind == 0 ? 3600 : -1800) - 3600));
      EXPECT_EQ(r.kind, e.kind);
      EXPECT_NEAR(double(e.moment), r.moment + (e.kind == 0 ? 3600.0 : -1800.0), 5);
      EXPECT_NEAR(e.value, e.kind == 0 ? 1200 : -1800, 5);
      ++maxima;
      continue;
    }
    // A slack between maxima of opposite signs, where the subordinate's
    // own curve crosses zero.
    ASSERT_TRUE(e.kind == 2 || e.kind == 3) << e.kind;
    // The slack's kind is checked against the maximum after it, so the twelfth event has to be a
    // maximum.
    ASSERT_LT(i + 1, 12);
    EXPECT_EQ(e.kind, events[i + 1].kind == 0 ? 2 : 3);
    int32_t around[2];
    ASSERT_TRUE(FxSubordinateCurrentSeries(sub, &w, e.moment - 120, 240, 2, around));
    // Two minutes to either side the curve has opposite signs, so the product is negative; 64 bits
    // rule out overflow.
    EXPECT_LT(int64_t{around[0]} * around[1], 0);
  }
  EXPECT_GE(maxima, 5);

  // The entry operations carry the subordinate's directions.
  const int64_t unix0 = int64_t{kT0} + 946684800;
  std::vector<FxCurrentRecord> series(24), list(60);
  ASSERT_TRUE(FxApiSubordinateCurrentSeries(sub, &w, unix0, 1800, 24, series.data()));
  for (const FxCurrentRecord& r : series) {
    EXPECT_EQ(r.kind, r.speed >= 0 ? 4 : 5);
    if (std::abs(r.speed) >= 0.1f) {
      EXPECT_EQ(r.direction, r.speed >= 0 ? 310.0f : 130.0f);
    }
  }
  ASSERT_TRUE(FxApiSubordinateCurrentEvents(sub, &w, unix0, list.data(), 60));
  for (int i = 1; i < 60; ++i) EXPECT_GT(list[size_t(i)].time, list[size_t(i - 1)].time) << i;
}

TEST(FxSubordinate, TwoAxisDirectionsAndRefusals) {
  // Without two valid extremes around the moment the direction is half a
  // turn; otherwise a reference direction at the previous extreme's maps
  // to the flood or ebb direction.
  FxEventRing ring;
  ring.entry[ring.current].kind = 8;
  EXPECT_EQ(FxSubordinateDirection(ring, 1000, 12000, 500), 10800);
  ring.entry[ring.current] = FxRingEntry{0, 0, 0, 900, 5400};
  // Kind 8 marks an entry without a valid extreme. Here the current entry is good and only the
  // previous one is not, and the answer is still 10800.
  ring.entry[ring.previous] = FxRingEntry{0, 0, 8, 0, 0};
  EXPECT_EQ(FxSubordinateDirection(ring, 1000, 12000, 500), 10800);
  EXPECT_EQ(FxTurnDirection(0, 1000, 12000), 22600 - 21600);
  EXPECT_EQ(FxTurnDirection(65536, 1000, 12000), 12000);

  PlainTables plain;
  FxTwoAxisStation two;
  Station major(0, {1500}, {0.1}), minor(0, {500}, {0.35});
  two.major = major.s;
  two.minor = minor.s;
  two.bearing = 5400;
  two.sectorFirst = 3000, two.sectorSecond = 18000;
  FxTwoAxisWork tw;
  tw.major.tables = tw.minor.tables = &plain.tables;
  FxSubordinateTwoAxisStation sub;
  sub.reference = &two;
  // With the four times equal, each event is the reference's, half an hour later, and its speed is
  // unchanged since no ratio is set.
  sub.floodTime = sub.ebbTime = sub.slack2Time = sub.slack3Time = 1800;
  sub.floodDirection = 6000, sub.ebbDirection = 17000;
  FxVectorEvent events[6];
  ASSERT_TRUE(FxSubordinateTwoAxisEvents(sub, &tw, kT0, events, 6));
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    int32_t d, s;
    FxEvent r;
    ASSERT_TRUE(FxNextTwoAxisExtreme(&r, &d, &s, two, &tw, events[i].moment - 1800 - 600));
    EXPECT_NEAR(double(events[i].moment), r.moment + 1800.0, 5);
    EXPECT_NEAR(events[i].speed, s, 3);
    EXPECT_GE(events[i].direction, 0);
    EXPECT_LE(events[i].direction, 21600);
  }
  const int64_t unix0 = int64_t{kT0} + 946684800;
  std::vector<FxCurrentRecord> series(24);
  ASSERT_TRUE(FxApiSubordinateTwoAxisSeries(sub, &tw, unix0, 1800, 24, series.data()));
  for (const FxCurrentRecord& r : series) {
    EXPECT_TRUE(r.kind == 4 || r.kind == 5 || r.kind == 8);
    EXPECT_GE(r.speed, 0);
  }

  // More constituents than the prepared terms hold are refused.
  FxHarmonicStation big = major.s;
  // Only the count is raised; the tables and the moment are good, so it is the one ground left for
  // refusal.
  big.axis.count = FxAxis::kMax + 1;
  FxWork w;
  w.tables = &plain.tables;
  int32_t v;
  EXPECT_FALSE(FxHeightAt(big, &w, kT0, &v));
}
