// Date and time arithmetic of the tide engine: decimal-packed dates
// (DDMMYY; 70-99 are 1970-1999, 00-69 are 2000-2069) and times (HHMMSS,
// signed as durations), calendar fields and engine seconds (seconds since
// 1970-01-01 00:00:00 of a local moment, minus a context's time base).
// No time zones, no daylight saving. Results: 0 success, 1 invalid input,
// 2 no result, 3 not representable, 4 negative seconds. The month table's
// February entry is rewritten by conversions: one thread at a time.
#pragma once

#include <cstdint>

struct CalendarFields {
  int32_t second = 0;
  int32_t minute = 0;
  int32_t hour = 0;
  int32_t day = 0;       // 1-31
  int32_t month = 0;     // 0-11
  int32_t year = 0;      // since 1900
  int32_t weekday = 0;   // never filled
  int32_t yearDay = 0;   // 0-365
  int32_t daylight = 0;  // always 0 when filled here
};

struct ClockTime {
  int32_t hour = 0;
  int8_t minute = 0;
  int8_t second = 0;
};

int32_t PackedToEngineSeconds(int32_t timeBase, uint32_t date, int32_t time, int32_t* seconds);
int32_t EngineSecondsToPacked(int32_t timeBase, uint32_t* date, int32_t* time, int32_t seconds);
int32_t PackedTimeToSeconds(int32_t time);
int32_t SecondsToPackedTime(int32_t seconds);
int32_t AddPackedTimes(int32_t a, int32_t b);
int32_t IsInvalidPackedDate(uint32_t date);
int32_t IsInvalidPackedTime(int32_t time);
int32_t SetDateTimePair(uint32_t pair[2], uint32_t date, int32_t time);
int32_t GetDateYear4(uint32_t date, int32_t* year);
int32_t GetYearOfSeconds(int32_t seconds, int32_t* year);
int32_t CalendarToSeconds(int32_t* seconds, const CalendarFields& fields);
int32_t SecondsToCalendar(int32_t seconds, CalendarFields* fields);
int32_t SecondsOfDayToClock(int32_t seconds, CalendarFields* fields);
int32_t DaysToCalendarDate(int32_t days, CalendarFields* fields);
int32_t DayOfYearToCalendarDate(int32_t year, int32_t yearDay, CalendarFields* fields);
int32_t IsLeapYear(int32_t year);
int32_t CompareCalendar(const CalendarFields& a, const CalendarFields& b);
int32_t PackedTimeToClock(int32_t time, ClockTime* clock);
int32_t ParseDecimalInt(const char* text);
int32_t TextLength(const char* text);
int32_t CompareTextNoCase(const char* a, const char* b, int32_t n);
