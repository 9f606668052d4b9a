// Conversions between calendar time (UTC), GPS time (week and seconds of
// week from Sunday 1980-01-06 00:00:00) and Unix time. No leap seconds.
// Plain functions, any thread.
#pragma once

#include <cstdint>

// GPS week (16 bits) and seconds of the week of a calendar date and time.
// Leap years are every fourth year (the receiver range 1980-2099 needs no
// more). Dates before the GPS epoch are not meaningful.
void CalendarToGpsWeek(uint16_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute,
                       uint8_t second, uint16_t* week, int32_t* seconds);

// Unix seconds of a GPS week and seconds of week, in 64 bits so that times
// after 2038-01-19 stay right.
int64_t GpsWeekToUnix(int16_t week, int32_t seconds);

// The GPS epoch in Unix seconds.
constexpr int64_t kGpsEpochUnix = 315964800;
