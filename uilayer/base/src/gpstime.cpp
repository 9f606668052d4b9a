// GPS time conversions.
#include "ui/gpstime.h"

namespace {
const uint16_t kMonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                    {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};
}

void CalendarToGpsWeek(uint16_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute,
                       uint8_t second, uint16_t* week, int32_t* seconds) {
  uint32_t days = day;
  const uint16_t* table = kMonthDays[year % 4 == 0 ? 1 : 0];
  for (int m = 1; m < month && m <= 12; ++m) days += table[m - 1];
  for (uint32_t y = 1980; y < year; ++y) days += y % 4 == 0 ? 366 : 365;
  // "days" counts January 1, 1980 as 1, so taking off 6 makes the epoch day 0. For 1999-08-22 it
  // is 7174, and 7168 / 7 gives week 1024.
  uint32_t w = (days - 6) / 7;
  if (week) *week = static_cast<uint16_t>(w);
  if (seconds)
    *seconds =
        static_cast<int32_t>((days - 6 - 7 * w) * 86400 + hour * 3600 + minute * 60 + second);
}

int64_t GpsWeekToUnix(int16_t week, int32_t seconds) {
  // Both operands are widened before the multiplication, since the product passes 32 bits from
  // week 3551 on.
  return int64_t{seconds} + int64_t{week} * 604800 + kGpsEpochUnix;
}
