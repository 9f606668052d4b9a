// Date and time arithmetic of the tide engine.
#include "tides/tidetime.h"

namespace {
// Entry 0 is padding so that months index from 1. DayOfYearToCalendarDate rewrites the February
// entry, which therefore reflects the last year converted.
int32_t g_monthDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
}

int32_t IsLeapYear(int32_t year) {
  if (year % 100 == 0) return year % 400 == 0;
  return year % 4 == 0;
}

// yearDay counts from 0 and must lie within the year; f->month also counts from 0 and f->year from
// 1900. Day 59 of a common year leaves 28 after January and 0 after February, giving 1 March.
int32_t DayOfYearToCalendarDate(int32_t year, int32_t yearDay, CalendarFields* f) {
  f->yearDay = yearDay;
  g_monthDays[2] = IsLeapYear(1900 + year) ? 29 : 28;
  int32_t d = yearDay;
  int32_t month = 1;
  while (month <= 12) {
    if (d + 1 <= g_monthDays[month]) {
      f->day = d + 1;
      break;
    }
    d -= g_monthDays[month];
    ++month;
    if (d == 0) {
      f->day = 1;
      break;
    }
  }
  f->month = month - 1;
  f->year = year;
  return 0;
}

// Days count from 1 January 1970, hence the starting year 70.
int32_t DaysToCalendarDate(int32_t days, CalendarFields* f) {
  int32_t year = 70;
  while (days >= (IsLeapYear(1900 + year) ? 366 : 365)) {
    days -= IsLeapYear(1900 + year) ? 366 : 365;
    ++year;
  }
  return DayOfYearToCalendarDate(year, days, f);
}

int32_t SecondsOfDayToClock(int32_t s, CalendarFields* f) {
  f->hour = s / 3600;
  f->minute = (s % 3600) / 60;
  f->second = s % 60;
  return 0;
}

// Negative input returns 4 and leaves *f untouched.
int32_t SecondsToCalendar(int32_t seconds, CalendarFields* f) {
  if (seconds < 0) return 4;
  DaysToCalendarDate(seconds / 86400, f);
  SecondsOfDayToClock(seconds % 86400, f);
  f->daylight = 0;
  return 0;
}

// Ignores yearDay and daylight, so a target with only date and clock fields set can be compared.
int32_t CompareCalendar(const CalendarFields& a, const CalendarFields& b) {
  if (a.year != b.year) return a.year - b.year;
  if (a.month != b.month) return a.month - b.month;
  if (a.day != b.day) return a.day - b.day;
  if (a.hour != b.hour) return a.hour - b.hour;
  if (a.minute != b.minute) return a.minute - b.minute;
  return a.second - b.second;
}

// Inverts SecondsToCalendar by binary search, settling one bit at a time from the highest. This
// works because later seconds never give an earlier calendar time.
int32_t CalendarToSeconds(int32_t* seconds, const CalendarFields& target) {
  int32_t value = 0;
  CalendarFields f;
  for (int bit = 30; bit >= 0; --bit) {
    int32_t candidate = value | (int32_t{1} << bit);
    int32_t r = SecondsToCalendar(candidate, &f);
    if (r != 0) return r;
    if (CompareCalendar(f, target) <= 0) value = candidate;
  }
  // f may still hold a rejected candidate, so it is rebuilt from the final value.
  SecondsToCalendar(value, &f);
  *seconds = value;
  // A date that does not exist has no exact match: 30 February ends at 28 or 29 February 23:59:59
  // and returns 3.
  return CompareCalendar(f, target) != 0 ? 3 : 0;
}

// The date is packed as DDMMYY and the time as HHMMSS. The result is relative to timeBase; one
// that falls before it returns 3.
int32_t PackedToEngineSeconds(int32_t timeBase, uint32_t date, int32_t time, int32_t* seconds) {
  CalendarFields f;
  uint32_t t = static_cast<uint32_t>(time);
  f.second = static_cast<int32_t>(t % 100);
  f.minute = static_cast<int32_t>((t / 100) % 100);
  int32_t hours = static_cast<int32_t>(t / 10000);
  // Hours are added after the conversion, so values above 23 run into later days: 250000 means
  // 01:00 the next day.
  f.hour = 0;
  f.day = static_cast<int32_t>(date / 10000);
  f.month = static_cast<int32_t>((date / 100) % 100) - 1;
  int32_t yy = static_cast<int32_t>(date % 100);
  // Years 00 to 69 belong to the 2000s and 70 to 99 to the 1900s.
  f.year = yy <= 69 ? yy + 100 : yy;
  int32_t day = 0;
  int32_t r = CalendarToSeconds(&day, f);
  if (r != 0) return r;
  int64_t result = int64_t{hours} * 3600 + day - timeBase;
  *seconds = static_cast<int32_t>(result);
  return result < 0 ? 3 : 0;
}

int32_t EngineSecondsToPacked(int32_t timeBase, uint32_t* date, int32_t* time, int32_t seconds) {
  // Summed in 64 bits so that the range check sees the true total rather than an overflowed one.
  int64_t total = int64_t{timeBase} + seconds;
  if (total < 0 || total > INT32_MAX) return 4;
  CalendarFields f;
  SecondsToCalendar(static_cast<int32_t>(total), &f);
  int32_t yy = f.year >= 100 ? f.year - 100 : f.year;
  *date = static_cast<uint32_t>(f.day * 10000 + (f.month + 1) * 100 + yy);
  *time = f.hour * 10000 + f.minute * 100 + f.second;
  return 0;
}

// Each hour is worth 10000 packed but 3600 seconds, and each minute 100 against 60, hence 6400 and
// 40. 13045 gives 13045 - 6400 - 1200 = 5445. Out-of-range input gives 0, the same as a zero time.
int32_t PackedTimeToSeconds(int32_t v) {
  if (v > 99995959 || v < -99995959) return 0;
  return v - (v / 10000) * 6400 - ((v % 10000) / 100) * 40;
}

// Reverses PackedTimeToSeconds: 5445 + 1200 + 6400 = 13045. Division truncates towards zero, so
// negative times mirror positive ones.
int32_t SecondsToPackedTime(int32_t s) {
  if (s > 35999999 || s < -35999999) return 0;
  return s + ((s % 3600) / 60) * 40 + (s / 3600) * 6400;
}

int32_t AddPackedTimes(int32_t a, int32_t b) {
  // Checked here because PackedTimeToSeconds would turn a bad operand into 0 and the sum would
  // look valid.
  if (a > 99995959 || a < -99995959 || b > 99995959 || b < -99995959) return 0;
  int64_t sum = int64_t{PackedTimeToSeconds(a)} + PackedTimeToSeconds(b);
  if (sum > 35999999 || sum < -35999999) return 0;
  return SecondsToPackedTime(static_cast<int32_t>(sum));
}

// Returns 1 for an invalid date. The local month table avoids g_monthDays, whose February entry
// varies.
int32_t IsInvalidPackedDate(uint32_t date) {
  if (date > 311299) return 1;
  uint32_t day = date / 10000, month = (date / 100) % 100, yy = date % 100;
  if (month == 0 || month > 12 || day == 0) return 1;
  int32_t days[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Enough for 1970 to 2069, since 2000 is a leap year.
  if (yy % 4 == 0) days[2] = 29;
  return day > static_cast<uint32_t>(days[month]) ? 1 : 0;
}

int32_t IsInvalidPackedTime(int32_t time) {
  if (time > 235959 || time < 0) return 1;
  return time % 100 >= 60 || (time / 100) % 100 >= 60 || time / 10000 > 23;
}

// The pair changes only if both values are valid.
int32_t SetDateTimePair(uint32_t pair[2], uint32_t date, int32_t time) {
  if (IsInvalidPackedTime(time) || IsInvalidPackedDate(date)) return 1;
  pair[0] = date;
  pair[1] = static_cast<uint32_t>(time);
  return 0;
}

int32_t GetDateYear4(uint32_t date, int32_t* year) {
  int32_t yy = static_cast<int32_t>(date % 100);
  *year = yy >= 70 ? 1900 + yy : 2000 + yy;
  return 0;
}

int32_t GetYearOfSeconds(int32_t seconds, int32_t* year) {
  CalendarFields f;
  int32_t r = SecondsToCalendar(seconds, &f);
  if (r != 0) return r;
  *year = 1900 + f.year;
  return 0;
}

// Returns 1 on success and 0 on failure, the reverse of the validity checks above; *clock is
// unchanged on failure.
int32_t PackedTimeToClock(int32_t time, ClockTime* clock) {
  int32_t hours = time / 10000;
  int8_t minutes = static_cast<int8_t>((time / 100) % 100);
  int8_t seconds = static_cast<int8_t>(time % 100);
  if (seconds < 0 || seconds > 59 || minutes < 0 || minutes > 59 || hours < 0 || hours > 23)
    return 0;
  clock->hour = hours;
  clock->minute = minutes;
  clock->second = seconds;
  return 1;
}

// Any trailing character makes the whole result 0, so "12a" gives 0. Overlong numbers wrap modulo
// 2^32.
int32_t ParseDecimalInt(const char* text) {
  if (text == nullptr) return 0;
  bool negative = false;
  if (*text == '-') {
    negative = true;
    ++text;
  }
  if (*text == '+') ++text;
  uint32_t value = 0;
  while (*text >= '0' && *text <= '9') value = value * 10 + static_cast<uint32_t>(*text++ - '0');
  if (*text != 0) return 0;
  // Negated in unsigned arithmetic: "-2147483648" has no positive int32.
  return static_cast<int32_t>(negative ? 0u - value : value);
}

int32_t TextLength(const char* text) {
  int32_t n = 0;
  while (text && text[n]) ++n;
  return n;
}

// Folds ASCII letters only. Bytes are compared as signed, so those above 127 sort before ASCII.
int32_t CompareTextNoCase(const char* a, const char* b, int32_t n) {
  if (n < 1) return 0;
  int32_t fa = 0, fb = 0;
  for (int32_t i = 0; i < n; ++i) {
    fa = static_cast<signed char>(a[i]);
    fb = static_cast<signed char>(b[i]);
    if (fa >= 'A' && fa <= 'Z') fa += 32;
    if (fb >= 'A' && fb <= 'Z') fb += 32;
    // Stopping at a shared terminator keeps the loop from reading past the end of either text.
    if (fa != fb || a[i] == 0) break;
  }
  return fa - fb;
}
