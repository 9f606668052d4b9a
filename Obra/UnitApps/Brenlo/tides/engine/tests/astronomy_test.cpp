// Mean longitudes, node factors, equilibrium arguments and lunar phases.
#include <gtest/gtest.h>

#include <cmath>

#include "tides/astronomy.h"
#include "tides/lunar.h"
#include "tides/tidestatus.h"
#include "tides/tidetime.h"

namespace {
// Signed difference within half a turn, so that 359.9 and 0.1 are 0.2 apart and not 359.8.
double AngleDifference(double a, double b) {
  double d = std::fmod(a - b, 360.0);
  if (d > 180) d -= 360;
  if (d < -180) d += 360;
  return d;
}
}  // namespace

TEST(Astronomy, MeanLongitudesOfTheCheckDate) {
  AstronomicalAngles a;
  ASSERT_EQ(MeanLongitudes(110410, &a), kTideOk);  // 2010, day of year 100
  EXPECT_NEAR(a.angle[1], 342.7508, 1e-4);
  EXPECT_NEAR(a.angle[2], 19.1169, 1e-4);
  EXPECT_NEAR(a.angle[3], 141.4128, 1e-4);
  EXPECT_NEAR(a.angle[4], 286.327, 1e-4);
  // The first angle is the plain difference and is not brought into 0 to 360: here it is about
  // -323.6.
  EXPECT_DOUBLE_EQ(a.angle[0], a.angle[2] - a.angle[1]);
  GroupTerms g;
  // A marker value: a refused date must leave the output untouched.
  g.value[0] = -7;
  EXPECT_EQ(ComputeGroupTerms(310299, &g), kTideDateTime);  // 31 February
  EXPECT_EQ(g.value[0], -7);
  ASSERT_EQ(ComputeGroupTerms(110410, &g), kTideOk);
  for (int i = 0; i < 4; ++i) {
    // The range excludes 0 and includes 360, so a full turn is expected as 360.
    EXPECT_GT(g.Argument(i), 0);
    EXPECT_LE(g.Argument(i), 360);
    EXPECT_NEAR(g.Factor(i), 1.2, 0.5);
  }
}

TEST(Astronomy, NodeFactorsAndArgumentsAgreeWithThe2016ConstituentTable) {
  // Node factors at 1 July and V(1 January) + u(1 July) against XTide's
  // 2016 table (the low-precision longitudes give about a tenth of a degree).
  struct Row {
    const char* name;
    const char* doodson;
    int node;
    double tableArgument, tableFactor;
  } rows[] = {
      {"M2", "2555555", kNodeM2, 210.46, 1.0367},   {"S2", "2735555", kNodeUnit, 0.00, 1.0000},
      {"N2", "2456555", kNodeM2, 50.19, 1.0367},    {"2N2", "2357555", kNodeM2, 249.92, 1.0367},
      {"K2", "2755555", kNodeK2, 195.61, 0.7533},   {"K1", "1655556", kNodeK1, 7.56, 0.8864},
      {"O1", "1455554", kNodeO1, 204.31, 0.8135},   {"Q1", "1356554", kNodeO1, 44.04, 0.8135},
      {"P1", "1635554", kNodeUnit, 349.90, 1.0000}, {"J1", "1754556", kNodeJ1, 166.42, 0.8343},
  };
  AstronomicalAngles january;
  // Packed dates lose the leading zero of the day: 10116 is 1 January 2016 and 10716 is 1 July.
  ASSERT_EQ(MeanLongitudes(10116, &january), kTideOk);
  double f[kNodeCount], u[kNodeCount];
  ASSERT_EQ(NodeTerms(10716, f, u), kTideOk);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_NEAR(f[r.node], r.tableFactor, 0.003);
    // The table gives S2 as 0.00, so a computed 359.9 must count as close. That is why the angles
    // are compared through AngleDifference.
    double argument = DoodsonArgument(r.doodson, january) + u[r.node];
    EXPECT_NEAR(AngleDifference(argument, r.tableArgument), 0, 0.2);
  }
}

TEST(LunarPhases, WorkedValuesAndConversions) {
  double jd;
  UnixToJulianDay(0, &jd);
  // The Unix epoch is a midnight and Julian days begin at noon, hence the half day.
  EXPECT_EQ(jd, 2440587.5);
  int32_t s;
  JulianDayToUnix(2451545.0, &s);
  // Julian day 2451545.0 is noon on 1 January 2000.
  EXPECT_EQ(s, 946728000);
  LunarPhaseTime(1235, kNewMoon, &jd);
  EXPECT_NEAR(jd, 2451490.6626, 1e-4);
  LunarPhaseTime(0, kNewMoon, &jd);
  EXPECT_NEAR(jd, 2415021.0767, 1e-4);
  double next;
  LunarPhaseTime(1236, kNewMoon, &next);
  LunarPhaseTime(1235, kNewMoon, &jd);
  // Single lunations vary around the mean of 29.53 days, so the tolerance is several hours wide.
  EXPECT_NEAR(next - jd, 29.53, 0.3);
  int32_t kind;
  double moment = 2451500.0;
  // The search direction must be 1 or -1. Both 0 and 2 are refused.
  EXPECT_EQ(FindLunarPhase(&moment, &kind, 0), kTideTooManyForTable);
  EXPECT_EQ(FindLunarPhase(&moment, &kind, 2), kTideTooManyForTable);
}

TEST(LunarPhases, SearchesAreStrictAndComeInOrder) {
  double full;
  LunarPhaseTime(1300, kFullMoon, &full);
  double moment = full;
  int32_t kind;
  // Starting exactly on a full moon must give the quarter after it, not the same full moon again.
  // The backward search below is held to the same rule.
  ASSERT_EQ(FindLunarPhase(&moment, &kind, 1), kTideOk);
  EXPECT_EQ(kind, kLastQuarter);
  moment = full;
  ASSERT_EQ(FindLunarPhase(&moment, &kind, -1), kTideOk);
  EXPECT_EQ(kind, kFirstQuarter);
  // Between a last quarter and the next new moon: that new moon.
  double last, newMoon;
  // The new moon belongs to the next lunation number, so this search has to cross from 1300 to
  // 1301.
  LunarPhaseTime(1300, kLastQuarter, &last);
  LunarPhaseTime(1301, kNewMoon, &newMoon);
  moment = (last + newMoon) / 2;
  ASSERT_EQ(FindLunarPhase(&moment, &kind, 1), kTideOk);
  EXPECT_EQ(kind, kNewMoon);
  EXPECT_NEAR(moment, newMoon, 1e-9);
  // Forward over the engine's span: kinds in turn, 6 to 9 days apart.
  int32_t t = 946684800, previousKind = -1, previous = 0, count = 0;
  // Runs from the start of 2000 to the start of 2038. The found time is the next starting point,
  // so the loop advances only because the search is strict.
  while (t < 2145916800) {
    ASSERT_EQ(FindLunarPhaseUnix(&t, 1, &kind), kTideOk);
    if (previousKind >= 0) {
      // Kinds are numbered in the order they occur, and after 3 comes 0 again.
      ASSERT_EQ(kind, (previousKind + 1) % 4) << t;
      double days = (t - previous) / 86400.0;
      ASSERT_GE(days, 6.0) << t;
      ASSERT_LE(days, 9.0) << t;
    }
    previousKind = kind;
    previous = t;
    ++count;
  }
  // About 13880 days at some 7.4 days a phase make roughly 1880 phases. The lower bound shows that
  // none were skipped in bulk.
  EXPECT_GT(count, 1800);
}

TEST(LunarPhases, APhaseBeyondTheLastSecondIsRefusedNotMovedTo1970) {
  // 2038-01-19 03:00: every phase after it lies past what the seconds hold.
  int32_t t = 2147483647 - 847, kind = -1;
  EXPECT_EQ(FindLunarPhaseUnix(&t, 1, &kind), kTideDateTime);
  EXPECT_EQ(t, 2147483647 - 847);
  // The same moment as a packed pair: 19 January 2038 and 03:00:00. Both parts must survive the
  // refusal.
  uint32_t pair[2] = {190138, 30000};
  EXPECT_EQ(NextLunarPhase(0, pair, &kind), kTideDateTime);
  EXPECT_EQ(pair[0], 190138u);
  EXPECT_EQ(pair[1], 30000u);
  // The previous phase of the same moment is still found.
  ASSERT_EQ(PreviousLunarPhase(0, pair, &kind), kTideOk);
  EXPECT_NE(pair[0], 190138u);
  double jd = 2465443.0;  // 2038-01-20
  int32_t s = 5;
  // This day is 24855.5 days after the epoch, or 2147515200 s, which is above the int32 limit of
  // 2147483647. The marker 5 must remain.
  EXPECT_EQ(JulianDayToUnix(jd, &s), kTideDateTime);
  EXPECT_EQ(s, 5);
}
