// Packed dates and times, engine seconds and the calendar.
#include <gtest/gtest.h>

#include <ctime>

#include "tides/tidetime.h"
#include "tides/tidestatus.h"
#include "tides/tidevalues.h"

TEST(TideTime, PackedMomentsToEngineSeconds) {
  struct Case {
    int32_t base;
    uint32_t date;
    // Hours may exceed 23 here and carry into the date, as the 250000 case shows; minutes may not
    // exceed 59.
    int32_t time;
    int32_t seconds;
    int32_t status;
  } cases[] = {
      {0, 10170, 0, 0, 0},               // 1 January 1970
      {0, 10100, 0, 946684800, 0},       // 1 January 2000
      {0, 10100, 250000, 946774800, 0},  // 25 hours roll into 2 January
      {0, 290200, 0, 951782400, 0},      // 29 February 2000
      {1000, 10170, 0, -1000, 3},        // before the base: stored, status 3
  };
  for (const Case& c : cases) {
    // A start value no case expects, so the last case proves that -1000 is stored along with
    // status 3.
    int32_t s = 12345;
    EXPECT_EQ(PackedToEngineSeconds(c.base, c.date, c.time, &s), c.status) << c.date;
    EXPECT_EQ(s, c.seconds) << c.date;
  }
  int32_t s;
  EXPECT_EQ(PackedToEngineSeconds(0, 10100, 6000, &s), 3);  // minute 60
  // Two-digit year 38 means 2038 while 70 means 1970; 20 January 2038 no longer fits in signed
  // 32-bit seconds.
  EXPECT_EQ(PackedToEngineSeconds(0, 200238, 0, &s), 3);    // after 19 January 2038

  uint32_t date = 7;
  int32_t time = 7;
  EXPECT_EQ(EngineSecondsToPacked(0, &date, &time, -1), 4);
  // A moment before 1970 is refused and leaves the outputs as they were.
  EXPECT_EQ(date, 7u);
  EXPECT_EQ(EngineSecondsToPacked(0, &date, &time, 946774800), 0);
  // The way back is normalised: 25 hours on 1 January return as 1:00 on 2 January.
  EXPECT_EQ(date, 20100u);
  EXPECT_EQ(time, 10000);
}

TEST(TideTime, ValidityAndDurations) {
  struct DateCase {
    uint32_t date;
    int32_t invalid;
  } dates[] = {{290200, 0}, {290201, 1}, {310400, 1}, {311299, 0},
               {311300, 1}, {1300, 1},   {10170, 0},  {10070, 1}};
  for (const DateCase& d : dates) EXPECT_EQ(IsInvalidPackedDate(d.date), d.invalid) << d.date;
  EXPECT_EQ(IsInvalidPackedTime(235959), 0);
  EXPECT_EQ(IsInvalidPackedTime(236000), 1);
  EXPECT_EQ(IsInvalidPackedTime(240000), 1);
  // The sign applies to the whole time: -13000 is minus 1:30:00, or -5400 seconds.
  EXPECT_EQ(PackedTimeToSeconds(-13000), -5400);
  EXPECT_EQ(SecondsToPackedTime(-5400), -13000);
  // 10000 hours is out of range and gives 0, in both directions.
  EXPECT_EQ(SecondsToPackedTime(36000000), 0);
  EXPECT_EQ(PackedTimeToSeconds(100000000), 0);
  EXPECT_EQ(AddPackedTimes(13000, -3000), 10000);
  EXPECT_EQ(ParseDecimalInt("-+12"), -12);
  // One stray character voids the whole number, so the result is 0 and not 12.
  EXPECT_EQ(ParseDecimalInt("12a"), 0);
  EXPECT_EQ(ParseDecimalInt(""), 0);
  EXPECT_EQ(ParseDecimalInt("-2147483648"), INT32_MIN);
  // Only the first two characters count here; the third decides below.
  EXPECT_EQ(CompareTextNoCase("ABc", "abd", 2), 0);
  EXPECT_LT(CompareTextNoCase("ABc", "abd", 3), 0);
  uint32_t pair[2] = {1, 2};
  EXPECT_EQ(SetDateTimePair(pair, 290201, 0), 1);
  // A refused date leaves the pair untouched.
  EXPECT_EQ(pair[0], 1u);
}

TEST(TideTime, EveryDayFrom1970To2037RoundTripsAsTimegmSays) {
  for (int64_t day = 0; day < 24837; ++day) {  // up to 18 January 2038
    // 3723 seconds is 1:02:03, so a mix-up of hour, minute and second would show.
    int32_t seconds = int32_t(day * 86400 + 3723);
    CalendarFields f;
    ASSERT_EQ(SecondsToCalendar(seconds, &f), 0);
    std::tm tm{};
    tm.tm_year = f.year;
    tm.tm_mon = f.month;
    tm.tm_mday = f.day;
    tm.tm_hour = f.hour;
    tm.tm_min = f.minute;
    tm.tm_sec = f.second;
    ASSERT_EQ(int64_t(timegm(&tm)), seconds) << day;
    // timegm fills in tm_yday, so this check has to come after the call.
    ASSERT_EQ(f.yearDay, tm.tm_yday) << day;
    if (day % 97 == 0) {  // the bisection is slower: a sample of days
      int32_t back = -1;
      ASSERT_EQ(CalendarToSeconds(&back, f), 0);
      ASSERT_EQ(back, seconds);
    }
  }
  int32_t start = 0;
  EXPECT_EQ(YearStartSeconds(2000, 2, 1999, 60, &start), kTideOk);
  EXPECT_EQ(start, 946684800 + 60);
  // The range is two years from 1999, so 2000 is its last year and 2001 is refused.
  EXPECT_EQ(YearStartSeconds(2001, 2, 1999, 0, &start), 0x10016u);
}
