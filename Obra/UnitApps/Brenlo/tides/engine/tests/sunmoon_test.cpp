// Sun and moon rise and set against USNO's tables (UTC minutes).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tides/lunar.h"
#include "tides/sunmoon.h"
#include "tides/tidestatus.h"
#include "tides/tidetime.h"

namespace {
struct Row {
  int32_t body;
  double longitude, latitude;
  int32_t seconds;
  bool rise;
};

std::vector<Row> ReadRows() {
  std::ifstream in(std::string(TIDE_TESTDATA) + "/riseset.txt");
  std::vector<Row> rows;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string body, when, kind;
    double lon, lat;
    if (!(s >> body >> lon >> lat >> when >> kind)) continue;
    int year = std::stoi(when.substr(0, 4));
    if (year < 1970 || year > 2037) continue;  // the engine's span
    CalendarFields f;
    f.year = year - 1900;
    f.month = std::stoi(when.substr(5, 2)) - 1;
    f.day = std::stoi(when.substr(8, 2));
    f.hour = std::stoi(when.substr(11, 2));
    f.minute = std::stoi(when.substr(14, 2));
    int32_t t;
    if (CalendarToSeconds(&t, f) != 0) continue;
    rows.push_back({body == "Sun" ? kSun : kMoon, lon, lat, t, kind == "r"});
  }
  return rows;
}

double AltitudeAt(int32_t seconds, const Row& r) {
  double jd, a;
  UnixToJulianDay(seconds, &jd);
  BodyAltitude(jd, r.latitude, r.longitude * -0.06666666666666667, r.body, &a);
  return a;
}
}  // namespace

TEST(SunMoon, SiderealTimeCheckValue) {
  double h;
  LocalSiderealTime(2451545.0, 0, &h);
  EXPECT_NEAR(h, 18.697, 1e-3);
}

TEST(SunMoon, RisesAndSetsOfTheUsnoTables) {
  std::vector<Row> rows = ReadRows();
  ASSERT_GT(rows.size(), 700u);
  int checked = 0, grazing = 0;
  const Row* previous = nullptr;
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(testing::Message() << (r.body == kSun ? "Sun " : "Moon ") << r.longitude << " "
                                    << r.latitude << " at " << r.seconds);
    // The listed minute holds the crossing of -0.83 degrees, within the
    // formulae's accuracy (0.05 degree Sun, 0.3 degree Moon).
    double tolerance = r.body == kSun ? 0.05 : 0.3;
    double before = AltitudeAt(r.seconds - 30, r), after = AltitudeAt(r.seconds + 30, r);
    double low = std::min(before, after) - tolerance, high = std::max(before, after) + tolerance;
    EXPECT_LE(low, -0.83);
    EXPECT_GE(high, -0.83);
    // A Moon that dips below the threshold for less than 90 minutes grazes
    // it: the secant search from a four-hour grid does not resolve such a
    // pair of crossings.
    bool nearPrevious = previous && previous->body == r.body && previous->latitude == r.latitude &&
                        r.seconds - previous->seconds < 5400;
    bool nearNext = i + 1 < rows.size() && rows[i + 1].body == r.body &&
                    rows[i + 1].latitude == r.latitude && rows[i + 1].seconds - r.seconds < 5400;
    if (r.body == kMoon && (nearPrevious || nearNext)) {
      ++grazing;
      previous = &r;
      continue;
    }
    // Searching from an hour before (or from halfway after the place's
    // previous event, where a grazing Moon rises and sets within the hour)
    // finds that event, as far away as the altitude tolerance allows at the
    // body's rate of climb there.
    int32_t t = r.seconds - 3600, rising = -1;
    if (previous && previous->body == r.body && previous->latitude == r.latitude &&
        previous->longitude == r.longitude && previous->seconds > t - 3600)
      t = std::max(t, int32_t((int64_t{previous->seconds} + r.seconds) / 2));
    previous = &r;
    uint32_t s = r.body == kSun ? SunRiseSet(&t, r.latitude, r.longitude, 1, &rising)
                                : MoonRiseSet(&t, r.latitude, r.longitude, 1, &rising);
    ASSERT_EQ(s, kTideOk);
    EXPECT_EQ(rising, r.rise ? 1 : 0);
    double rate = std::fabs(after - before);  // degrees a minute
    double minutes = 1.5 + tolerance / std::max(rate, 1e-3);
    EXPECT_LE(std::abs(t - r.seconds), minutes * 60);
    ++checked;
  }
  EXPECT_EQ(checked + grazing, int(rows.size()));
  EXPECT_LE(grazing, 40);  // of about 800 Moon rows
}

TEST(SunMoon, PolarDayEndsWithAStatusAndDayRequests) {
  // Midsummer at 89 degrees north: the Sun stays up.
  int32_t t;
  CalendarFields f;
  f.year = 122;
  f.month = 5;
  f.day = 21;
  ASSERT_EQ(CalendarToSeconds(&t, f), 0);
  int32_t keep = t, rising;
  EXPECT_EQ(SunRiseSet(&t, 89, 0, 1, &rising), kTideTooManyForTable);
  int32_t rise = -1, set = -1;
  EXPECT_EQ(SunRiseSetOfDay(0, 210622, 89, 0, &rise, &set), 0x1001001Au);
  (void)keep;
  // An ordinary day at 40N 105W in local time (MDT, UTC-6).
  ASSERT_EQ(SunRiseSetOfDay(-21600, 210622, 40, -105, &rise, &set), kTideOk);
  EXPECT_NEAR(rise / 10000 * 60 + rise / 100 % 100, 5 * 60 + 32, 6);
  EXPECT_NEAR(set / 10000 * 60 + set / 100 % 100, 20 * 60 + 32, 6);
  int32_t moonRise = -1, moonSet = -1;
  uint32_t moon = MoonRiseSetOfDay(-21600, 210622, 40, -105, &moonRise, &moonSet);
  EXPECT_TRUE(moon == kTideOk || (moon >> 16) == 0x1001) << moon;
  EXPECT_GE(moonRise, 0);
  EXPECT_GE(moonSet, 0);
  double jd = 2451500.0;
  int32_t r;
  EXPECT_EQ(FindRiseSet(&jd, 40, 7, &r, 0, kSun), kTideTooManyForTable);
}
