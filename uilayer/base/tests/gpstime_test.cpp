/*
 * Checks the calendar and GPS time conversions against fixed dates, and against the host's C
 * library over the years 1980 to 2099. Further tests hold the two limits a change could easily
 * break: the leap rule of every fourth year, and Unix times beyond 32 bits. A last test covers the
 * byte length helper with null, empty and non-ASCII text.
 */
#include "ui/gpstime.h"

#include <gtest/gtest.h>

#include <ctime>

#include "ui/guistr.h"

namespace {

struct CalendarCase {
  const char* legend;
  uint16_t year;
  uint8_t month, day, hour, minute, second;
  uint16_t week;
  int32_t seconds;
};

TEST(GpsTime, CalendarToGpsWeekTable) {
  const CalendarCase cases[] = {
      {"epoch", 1980, 1, 6, 0, 0, 0, 0, 0},
      {"leap day 2004 (a Sunday)", 2004, 2, 29, 12, 0, 0, 1260, 43200},
      {"Saturday before the first rollover", 1999, 8, 21, 23, 59, 59, 1023, 604799},
      {"first rollover", 1999, 8, 22, 0, 0, 0, 1024, 0},
      {"2019 rollover", 2019, 4, 7, 0, 0, 1, 2048, 1},
      {"after 2038", 2040, 6, 15, 10, 30, 15, 3153, 469815},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    // Start values that no row expects, so an output left unwritten fails the test.
    uint16_t week = 0xffff;
    int32_t secs = -1;
    CalendarToGpsWeek(c.year, c.month, c.day, c.hour, c.minute, c.second, &week, &secs);
    EXPECT_EQ(week, c.week);
    EXPECT_EQ(secs, c.seconds);
  }
}

// Every day of the receiver range agrees with the C library's calendar
// (timegm) through the two conversions; 2100 differs by the mod-4 rule.
TEST(GpsTime, RoundTripMatchesHostCalendar) {
  // Starts at the GPS epoch and ends before 2100-01-01. The odd 3601 seconds on top of a week
  // shift the hour, minute and second at each step, and in time the weekday too.
  for (int64_t t = 315964800; t < 4102444800; t += 86400 * 7 + 3601) {
    time_t tt = static_cast<time_t>(t);
    struct tm tm;
    gmtime_r(&tt, &tm);
    uint16_t week;
    int32_t secs;
    CalendarToGpsWeek(static_cast<uint16_t>(tm.tm_year + 1900), static_cast<uint8_t>(tm.tm_mon + 1),
                      static_cast<uint8_t>(tm.tm_mday), static_cast<uint8_t>(tm.tm_hour),
                      static_cast<uint8_t>(tm.tm_min), static_cast<uint8_t>(tm.tm_sec), &week,
                      &secs);
    ASSERT_EQ(GpsWeekToUnix(static_cast<int16_t>(week), secs), t) << "at " << t;
  }
}

TEST(GpsTime, Year2100CountsAsLeap) {
  uint16_t w1, w2;
  int32_t s1, s2;
  CalendarToGpsWeek(2100, 2, 28, 0, 0, 0, &w1, &s1);
  CalendarToGpsWeek(2100, 3, 1, 0, 0, 0, &w2, &s2);
  // Two days lie between the dates because February 29, 2100 is counted, though the Gregorian
  // calendar has no such day.
  EXPECT_EQ((int64_t{w2} * 604800 + s2) - (int64_t{w1} * 604800 + s1), 2 * 86400);
}

// Found while building: the 32-bit form wrapped after 2038-01-19 03:14:07.
TEST(GpsTime, UnixTimePast2038IsRight) {
  EXPECT_EQ(GpsWeekToUnix(1260, 43200), int64_t{1260} * 604800 + 43200 + 315964800);
  EXPECT_EQ(GpsWeekToUnix(3100, 604799), int64_t{3100} * 604800 + 604799 + 315964800);
  // Week 3029 is the first to start beyond INT32_MAX: it begins at 2147904000, against a limit of
  // 2147483647.
  EXPECT_GT(GpsWeekToUnix(3029, 0), int64_t{INT32_MAX});
}

TEST(GuiStrLen, CountsBytesAndNull) {
  EXPECT_EQ(GuiStrLen(nullptr), 0u);
  EXPECT_EQ(GuiStrLen(""), 0u);
  EXPECT_EQ(GuiStrLen("UTM\xb0"), 4u);
}

}  // namespace
