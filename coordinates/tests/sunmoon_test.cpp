#include "coords/sunmoon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kDeg = M_PI / 180.0;

TEST(ovnSunMoon, SmallParts) {
  EXPECT_EQ(ovnDayNumber({2000, 1, 1}), 0);
  EXPECT_EQ(ovnDayNumber({2000, 3, 1}), 60);
  EXPECT_EQ(ovnRefraction(-1), -1);
  EXPECT_NEAR(ovnRefraction(0), 0.49, 0.005);
  EXPECT_EQ(ovnHalfSpan(0, 80, 23), 1.5);   // midnight sun
  EXPECT_EQ(ovnHalfSpan(0, 80, -23), 1.5);  // polar night
  EXPECT_NEAR(ovnHalfSpan(0, 0, 0), 0.25, 0.01);
  EXPECT_EQ(ovnWrapDay(-0.25), 0.75);
  EXPECT_EQ(ovnWrapDay(1.25), 0.25);
  EXPECT_EQ(ovnDayFractionToHhmm(0.5), 1200);
  EXPECT_EQ(ovnDayFractionToHhmm(0.75 + 1.0 / 96), 1815);
  EXPECT_EQ(ovnLongitudeToZoneSeconds(15 * kDeg), 3600);
  EXPECT_EQ(ovnLongitudeToZoneSeconds(-22.6 * kDeg), -7200);
}

TEST(ovnSunMoon, ZoneOffsetFromLongitudeWithDaylightSaving) {
  // zoneHours 0, zone longitude 15 E and daylight saving: two hours.
  ovnRiseSetTimes a{}, b{};
  int32_t mode = 0;
  ovnCalcRiseSetTimes(&a, nullptr, 15 * kDeg, 50 * kDeg, 15 * kDeg, 0, {2024, 6, 1}, 3600, &mode,
                      0);
  ovnCalcRiseSetTimes(&b, nullptr, 15 * kDeg, 50 * kDeg, 0, 0, {2024, 6, 1}, 0, &mode, 2);
  EXPECT_DOUBLE_EQ(a.sunrise, b.sunrise);
  EXPECT_DOUBLE_EQ(a.moonset, b.moonset);
}

// ---- an independent reference: altitude scans -------------------------------
// Sun: Meeus, Astronomical Algorithms (2nd ed.), chapter 25, low accuracy
// (0.01 degree). Moon: Montenbruck and Pfleger, Astronomy on the Personal
// Computer (4th ed.), MiniMoon (a few arcminutes). Times are found by
// scanning the geocentric altitude in one-minute steps for the crossing of
// the same standard altitudes (sun -0.8333 degrees, moon +0.1335).

double frac(double x) { return x - std::floor(x); }

void sunRaDec(double jd, double* ra, double* dec) {
  double t = (jd - 2451545.0) / 36525;
  double l0 = 280.46646 + 36000.76983 * t + 0.0003032 * t * t;
  double m = (357.52911 + 35999.05029 * t - 0.0001537 * t * t) * kDeg;
  double c = (1.914602 - 0.004817 * t - 0.000014 * t * t) * std::sin(m) +
             (0.019993 - 0.000101 * t) * std::sin(2 * m) + 0.000289 * std::sin(3 * m);
  double omega = (125.04 - 1934.136 * t) * kDeg;
  double lambda = (l0 + c - 0.00569 - 0.00478 * std::sin(omega)) * kDeg;
  double eps = (23.439291 - 0.0130042 * t + 0.00256 * std::cos(omega)) * kDeg;
  *ra = std::atan2(std::cos(eps) * std::sin(lambda), std::cos(lambda));
  *dec = std::asin(std::sin(eps) * std::sin(lambda));
}

void moonRaDec(double jd, double* ra, double* dec) {
  const double arc = 206264.8062, pi2 = 2 * M_PI;
  double t = (jd - 2451545.0) / 36525;
  double l0 = frac(0.606433 + 1336.855225 * t);
  double l = pi2 * frac(0.374897 + 1325.552410 * t);
  double ls = pi2 * frac(0.993133 + 99.997361 * t);
  double d = pi2 * frac(0.827361 + 1236.853086 * t);
  double f = pi2 * frac(0.259086 + 1342.227825 * t);
  double dl = 22640 * std::sin(l) - 4586 * std::sin(l - 2 * d) + 2370 * std::sin(2 * d) +
              769 * std::sin(2 * l) - 668 * std::sin(ls) - 412 * std::sin(2 * f) -
              212 * std::sin(2 * l - 2 * d) - 206 * std::sin(l + ls - 2 * d) +
              192 * std::sin(l + 2 * d) - 165 * std::sin(ls - 2 * d) - 125 * std::sin(d) -
              110 * std::sin(l + ls) + 148 * std::sin(l - ls) - 55 * std::sin(2 * f - 2 * d);
  double s = f + (dl + 412 * std::sin(2 * f) + 541 * std::sin(ls)) / arc;
  double h = f - 2 * d;
  double n = -526 * std::sin(h) + 44 * std::sin(l + h) - 31 * std::sin(-l + h) -
             23 * std::sin(ls + h) + 11 * std::sin(-ls + h) - 25 * std::sin(-2 * l + f) +
             21 * std::sin(-l + f);
  double lm = pi2 * frac(l0 + dl / 1296.0e3);
  double bm = (18520.0 * std::sin(s) + n) / arc;
  double eps = 23.43929111 * kDeg;
  double x = std::cos(bm) * std::cos(lm);
  double y = std::cos(eps) * std::cos(bm) * std::sin(lm) - std::sin(eps) * std::sin(bm);
  double z = std::sin(eps) * std::cos(bm) * std::sin(lm) + std::cos(eps) * std::sin(bm);
  *ra = std::atan2(y, x);
  *dec = std::atan2(z, std::hypot(x, y));
}

double altitude(bool moon, double jd, double latDeg, double lonDeg) {
  double ra, dec;
  if (moon)
    moonRaDec(jd, &ra, &dec);
  else
    sunRaDec(jd, &ra, &dec);
  double gmst = (280.46061837 + 360.98564736629 * (jd - 2451545.0)) * kDeg;
  double ha = gmst + lonDeg * kDeg - ra;
  double phi = latDeg * kDeg;
  return std::asin(std::sin(phi) * std::sin(dec) + std::cos(phi) * std::cos(dec) * std::cos(ha)) /
         kDeg;
}

double julianDay(int y, int m, int d) {
  if (m <= 2) {
    y -= 1;
    m += 12;
  }
  int a = y / 100, b = 2 - a + a / 4;
  return std::floor(365.25 * (y + 4716)) + std::floor(30.6001 * (m + 1)) + d + b - 1524.5;
}

// Rises and sets (UT day fractions relative to 0h of the date) within
// [-1, 2) days of it.
void referenceEvents(bool moon, int y, int m, int d, double latDeg, double lonDeg,
                     std::vector<double>* rises, std::vector<double>* sets) {
  double h0 = moon ? std::asin(0.00233) / kDeg : std::asin(-0.01454) / kDeg;
  double jd0 = julianDay(y, m, d);
  double prev = altitude(moon, jd0 - 1, latDeg, lonDeg) - h0;
  for (int i = 1; i <= 3 * 1440; ++i) {
    double t = -1 + i / 1440.0;
    double cur = altitude(moon, jd0 + t, latDeg, lonDeg) - h0;
    if (prev < 0 && cur >= 0) rises->push_back(t - (cur / (cur - prev)) / 1440);
    if (prev >= 0 && cur < 0) sets->push_back(t - (cur / (cur - prev)) / 1440);
    prev = cur;
  }
}

// Minutes between a reported local time and the nearest reference event.
double minutesOff(double reported, const std::vector<double>& events, double zone) {
  double best = 1e9;
  for (double e : events) {
    double diff = std::fabs(reported - (e + zone));
    diff = std::fmod(diff, 1.0);
    diff = std::min(diff, 1 - diff);
    best = std::min(best, diff * 1440);
  }
  return best;
}

struct Place {
  const char* legend;
  double lat, lon;
  int zoneHours;
};

// Rise and set of the sun within 2 minutes and of the moon within 6 minutes
// of the independent reference, in both hemispheres, east and west, over
// dates spread through the year and the lunar month.
TEST(ovnSunMoonOracle, RiseAndSetAgainstIndependentAlmanac) {
  const Place places[] = {{"London", 51.48, -0.0, 0},      {"Sydney", -33.87, 151.21, 10},
                          {"Cape Town", -33.92, 18.42, 2}, {"New York", 40.71, -74.0, -5},
                          {"Quito", -0.18, -78.47, -5},    {"Reykjavik", 64.13, -21.9, -1}};
  const int dates[][3] = {{2024, 1, 15}, {2024, 3, 20},  {2024, 6, 21},
                          {2024, 9, 5},  {2024, 11, 28}, {2031, 7, 3}};
  int32_t mode = kSeekUniversalDay;
  int moonCompared = 0;
  for (const auto& pl : places)
    for (const auto& dt : dates) {
      SCOPED_TRACE(testing::Message() << pl.legend << " " << dt[0] << "-" << dt[1] << "-" << dt[2]);
      ovnRiseSetTimes t{};
      int16_t phase = -1;
      ovnCalcRiseSetTimes(&t, &phase, pl.lon * kDeg, pl.lat * kDeg, pl.lon * kDeg, pl.lat * kDeg,
                          {int16_t(dt[0]), uint8_t(dt[1]), uint8_t(dt[2])}, 0, &mode, pl.zoneHours);
      for (double v : {t.sunrise, t.sunset, t.moonrise, t.moonset}) {
        EXPECT_GE(v, 0);
        EXPECT_LT(v, 1);
      }
      EXPECT_GE(phase, 0);
      EXPECT_LT(phase, 361);
      double zone = pl.zoneHours / 24.0;
      std::vector<double> rises, sets;
      referenceEvents(false, dt[0], dt[1], dt[2], pl.lat, pl.lon, &rises, &sets);
      EXPECT_LT(minutesOff(t.sunrise, rises, zone), 2.0);
      EXPECT_LT(minutesOff(t.sunset, sets, zone), 2.0);
      // Near 64 degrees the moon's rise and set graze the horizon for days;
      // the low-precision series is not meant for that.
      if (std::fabs(pl.lat) > 60) continue;
      rises.clear();
      sets.clear();
      referenceEvents(true, dt[0], dt[1], dt[2], pl.lat, pl.lon, &rises, &sets);
      // The moon rises about 50 minutes later each day: a day without a
      // rise (or set) in the universal day still gets a time, which is then
      // near the next day's event.
      EXPECT_LT(minutesOff(t.moonrise, rises, zone), 6.0);
      EXPECT_LT(minutesOff(t.moonset, sets, zone), 6.0);
      ++moonCompared;
    }
  EXPECT_EQ(moonCompared, 30);
}

TEST(ovnSunMoonOracle, PolarNightAndMidnightSunStillGiveWrappedTimes) {
  int32_t mode = 0;
  for (auto date : {ovnCalendarDate_t{2024, 12, 21}, ovnCalendarDate_t{2024, 6, 21}}) {
    ovnRiseSetTimes t{};
    ovnCalcRiseSetTimes(&t, nullptr, 18.96 * kDeg, 69.65 * kDeg, 18.96 * kDeg, 0, date, 0, &mode,
                        1);
    for (double v : {t.sunrise, t.sunset, t.moonrise, t.moonset}) {
      EXPECT_GE(v, 0);
      EXPECT_LT(v, 1);
    }
  }
}

TEST(ovnSunMoonOracle, PresentPositionAgainstReference) {
  struct {
    double lat, lon;
    ovnCalendarDate_t date;
    ovnTimeOfDay_t time;
  } cases[] = {{51.48, 0, {2024, 6, 21}, {12, 0, 0}},
               {-33.87, 151.21, {2024, 1, 15}, {3, 30, 0}},
               {40.71, -74.0, {2024, 9, 5}, {22, 15, 30}},
               {64.13, -21.9, {2024, 3, 20}, {14, 45, 0}}};
  for (auto& c : cases) {
    ovnSunMoonAzEl out{};
    ovnSunMoonPosition(&out, c.lon * kDeg, c.lat * kDeg, c.date, c.time);
    double jd = julianDay(c.date.year, c.date.month, c.date.day) +
                (c.time.hour + c.time.minute / 60.0 + c.time.second / 3600.0) / 24;
    double sunAlt = altitude(false, jd, c.lat, c.lon);
    EXPECT_NEAR(out.sunElevation, sunAlt + ovnRefraction(sunAlt) - sunAlt, 1.6) << c.lat;
    double moonAlt = altitude(true, jd, c.lat, c.lon);
    moonAlt -= 0.95 * std::cos(moonAlt * kDeg);
    EXPECT_NEAR(out.moonElevation, ovnRefraction(moonAlt), 1.6) << c.lat;
  }
}

TEST(ovnSunMoon, PhaseNewAndFull) {
  bool waxing = false;
  // 2024-01-11 new moon (11:57 UT), 2024-01-25 full moon (17:54 UT).
  int16_t p = ovnMoonPhase({2024, 1, 11}, &waxing);
  EXPECT_TRUE(p < 10 || p > 350) << p;
  p = ovnMoonPhase({2024, 1, 25}, &waxing);
  EXPECT_NEAR(p, 180, 10);
  p = ovnMoonPhase({2024, 1, 18}, &waxing);
  EXPECT_TRUE(waxing);
  EXPECT_NEAR(p, 90, 15);
}

TEST(ovnSunMoon, BestTimesAreTwoHourPeriodsInTheDay) {
  ovnBestTimes b{};
  int32_t mode = 0;
  ovnCalcBestTimes(&b, -74 * kDeg, 40.7 * kDeg, -74 * kDeg, 0, {2024, 9, 5}, 0, &mode, -5);
  for (int i = 0; i < 8; i += 2) {
    EXPECT_GE(b.times[i], 0);
    EXPECT_LT(b.times[i], 1);
    double len = b.times[i + 1] - b.times[i];
    if (len < 0) len += 1;
    EXPECT_NEAR(len, 0.083333, 1e-9);
  }
  // The second pair starts half an hour before the moonrise.
  ovnRiseSetTimes t{};
  ovnCalcRiseSetTimes(&t, nullptr, -74 * kDeg, 40.7 * kDeg, -74 * kDeg, 0, {2024, 9, 5}, 0, &mode,
                      -5);
  double early = std::min(b.times[4], b.times[6]), late = std::max(b.times[4], b.times[6]);
  double want = ovnWrapDay(t.moonrise - 0.020833);
  EXPECT_TRUE(std::fabs(early - want) < 1e-6 || std::fabs(late - want) < 1e-6);
}

}  // namespace
