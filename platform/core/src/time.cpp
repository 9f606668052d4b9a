// Device time: host UTC (or the virtual clock's) plus an offset moved by
// SetSystemTime/SetLocalTime; local time applies the time zone record held
// here, with its daylight rule in the "day of week n of month" form.
#include <cstring>
#include <mutex>

#include "ce/kernel.h"
#include "ce/time.h"
#include "ce/devicewide.h"
#include "internal.h"

namespace {

constexpr uint64_t kTicksPerMs = 10000;
constexpr uint64_t kTicksPerDay = 864000000000ull;

std::mutex g_time_lock;
int64_t g_offset = 0;  // 100 ns units added to host UTC
TIME_ZONE_INFORMATION g_tz{};

// Under the broker, device time and zone are the device's, held in its table.
int64_t offset_now() {
  if (ce::dev::Table* t = ce::dev::table()) {
    ce::dev::Lock lk(t);
    return t->time_offset;
  }
  std::lock_guard lk(g_time_lock);
  return g_offset;
}
void set_offset(int64_t v) {
  if (ce::dev::Table* t = ce::dev::table()) {
    ce::dev::Lock lk(t);
    t->time_offset = v;
    return;
  }
  std::lock_guard lk(g_time_lock);
  g_offset = v;
}
TIME_ZONE_INFORMATION zone_now() {
  if (ce::dev::Table* t = ce::dev::table()) {
    ce::dev::Lock lk(t);
    return t->tz;
  }
  std::lock_guard lk(g_time_lock);
  return g_tz;
}
void set_zone(const TIME_ZONE_INFORMATION& tz) {
  if (ce::dev::Table* t = ce::dev::table()) {
    ce::dev::Lock lk(t);
    t->tz = tz;
    return;
  }
  std::lock_guard lk(g_time_lock);
  g_tz = tz;
}

int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;  // days since 1970-01-01
}

void civil_from_days(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp + (mp < 10 ? 3 : -9);
  y += m <= 2;
}

const int64_t kDays1601To1970 = 134774;

bool valid(const SYSTEMTIME& st) {
  static const unsigned mdays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (st.wYear < 1601 || st.wYear > 30827 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 ||
      st.wHour > 23 || st.wMinute > 59 || st.wSecond > 59 || st.wMilliseconds > 999)
    return false;
  if (st.wDay > mdays[st.wMonth - 1]) return false;
  bool leap = (st.wYear % 4 == 0 && st.wYear % 100 != 0) || st.wYear % 400 == 0;
  return !(st.wMonth == 2 && st.wDay == 29 && !leap);
}

uint64_t to_ticks(const SYSTEMTIME& st) {
  int64_t days = days_from_civil(st.wYear, st.wMonth, st.wDay) + kDays1601To1970;
  return static_cast<uint64_t>(days) * kTicksPerDay +
         ((st.wHour * 3600ull + st.wMinute * 60ull + st.wSecond) * 1000ull + st.wMilliseconds) *
             kTicksPerMs;
}

void from_ticks(uint64_t t, SYSTEMTIME& st) {
  int64_t days = static_cast<int64_t>(t / kTicksPerDay);
  uint64_t rest = t % kTicksPerDay;
  int64_t y;
  unsigned m, d;
  civil_from_days(days - kDays1601To1970, y, m, d);
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(m);
  st.wDay = static_cast<WORD>(d);
  st.wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
  uint64_t ms = rest / kTicksPerMs;
  st.wMilliseconds = static_cast<WORD>(ms % 1000);
  st.wSecond = static_cast<WORD>(ms / 1000 % 60);
  st.wMinute = static_cast<WORD>(ms / 60000 % 60);
  st.wHour = static_cast<WORD>(ms / 3600000);
}

uint64_t now_utc() {
  return static_cast<uint64_t>(static_cast<int64_t>(ce::detail::host_utc_filetime()) +
                               offset_now());
}

// Local ticks of the transition described by `rule` in `year` (wDay = week
// 1-5, 5 meaning the last), or 0 when the rule is unset.
uint64_t transition(const SYSTEMTIME& rule, unsigned year) {
  if (rule.wMonth == 0) return 0;
  SYSTEMTIME first{};
  first.wYear = static_cast<WORD>(year);
  first.wMonth = rule.wMonth;
  first.wDay = 1;
  SYSTEMTIME probe;
  from_ticks(to_ticks(first), probe);
  unsigned day = 1 + (rule.wDayOfWeek + 7 - probe.wDayOfWeek) % 7 + 7 * (rule.wDay - 1);
  static const unsigned mdays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  unsigned limit = mdays[rule.wMonth - 1];
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (rule.wMonth == 2 && !leap) limit = 28;
  while (day > limit) day -= 7;
  SYSTEMTIME at{};
  at.wYear = static_cast<WORD>(year);
  at.wMonth = rule.wMonth;
  at.wDay = static_cast<WORD>(day);
  at.wHour = rule.wHour;
  at.wMinute = rule.wMinute;
  return to_ticks(at);
}

// Bias in minutes (UTC = local + bias) in effect at UTC ticks `utc`.
int64_t bias_at(uint64_t utc, DWORD* zoneId) {
  TIME_ZONE_INFORMATION tz;
  { tz = zone_now(); }
  if (tz.StandardDate.wMonth == 0 || tz.DaylightDate.wMonth == 0) {
    if (zoneId) *zoneId = TIME_ZONE_ID_UNKNOWN;
    return tz.Bias;
  }
  SYSTEMTIME st;
  from_ticks(utc - static_cast<uint64_t>((tz.Bias + tz.StandardBias) * 600000000ll), st);
  uint64_t local_std = to_ticks(st);
  uint64_t dst_start = transition(tz.DaylightDate, st.wYear);
  uint64_t dst_end = transition(tz.StandardDate, st.wYear) -
                     static_cast<uint64_t>((tz.StandardBias - tz.DaylightBias) * 600000000ll);
  bool dst = dst_start < dst_end ? (local_std >= dst_start && local_std < dst_end)
                                 : (local_std >= dst_start || local_std < dst_end);
  if (zoneId) *zoneId = dst ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
  return tz.Bias + (dst ? tz.DaylightBias : tz.StandardBias);
}

}  // namespace

void GetSystemTime(LPSYSTEMTIME st) { from_ticks(now_utc(), *st); }

BOOL SetSystemTime(const SYSTEMTIME* st) {
  if (!st || !valid(*st)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  uint64_t host = ce::detail::host_utc_filetime();
  set_offset(static_cast<int64_t>(to_ticks(*st)) - static_cast<int64_t>(host));
  return TRUE;
}

void GetLocalTime(LPSYSTEMTIME st) {
  uint64_t utc = now_utc();
  from_ticks(utc - static_cast<uint64_t>(bias_at(utc, nullptr) * 600000000ll), *st);
}

BOOL SetLocalTime(const SYSTEMTIME* st) {
  if (!st || !valid(*st)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  FILETIME local, utc;
  SystemTimeToFileTime(st, &local);
  LocalFileTimeToFileTime(&local, &utc);
  SYSTEMTIME u;
  FileTimeToSystemTime(&utc, &u);
  return SetSystemTime(&u);
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME ft) {
  if (!st || !ft || !valid(*st)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  uint64_t t = to_ticks(*st);
  ft->dwLowDateTime = static_cast<DWORD>(t);
  ft->dwHighDateTime = static_cast<DWORD>(t >> 32);
  return TRUE;
}

static uint64_t ticks_of(const FILETIME* ft) {
  return (static_cast<uint64_t>(ft->dwHighDateTime) << 32) | ft->dwLowDateTime;
}

BOOL FileTimeToSystemTime(const FILETIME* ft, LPSYSTEMTIME st) {
  if (!ft || !st || ticks_of(ft) >= 0x8000000000000000ull) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  from_ticks(ticks_of(ft), *st);
  return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* ft, LPFILETIME local) {
  uint64_t t = ticks_of(ft);
  t -= static_cast<uint64_t>(bias_at(t, nullptr) * 600000000ll);
  local->dwLowDateTime = static_cast<DWORD>(t);
  local->dwHighDateTime = static_cast<DWORD>(t >> 32);
  return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* local, LPFILETIME ft) {
  uint64_t l = ticks_of(local);
  // The bias depends on UTC; one refinement step settles it.
  int64_t b = bias_at(l, nullptr);
  b = bias_at(l + static_cast<uint64_t>(b * 600000000ll), nullptr);
  uint64_t t = l + static_cast<uint64_t>(b * 600000000ll);
  ft->dwLowDateTime = static_cast<DWORD>(t);
  ft->dwHighDateTime = static_cast<DWORD>(t >> 32);
  return TRUE;
}

LONG CompareFileTime(const FILETIME* a, const FILETIME* b) {
  uint64_t x = ticks_of(a), y = ticks_of(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

void GetSystemTimeAsFileTime(LPFILETIME ft) {
  uint64_t t = now_utc();
  ft->dwLowDateTime = static_cast<DWORD>(t);
  ft->dwHighDateTime = static_cast<DWORD>(t >> 32);
}

DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION tz) {
  if (!tz) return TIME_ZONE_ID_INVALID;
  { *tz = zone_now(); }
  DWORD id;
  bias_at(now_utc(), &id);
  return id;
}

BOOL SetTimeZoneInformation(const TIME_ZONE_INFORMATION* tz) {
  if (!tz || tz->StandardDate.wMonth > 12 || tz->DaylightDate.wMonth > 12 ||
      (tz->StandardDate.wMonth && (tz->StandardDate.wDay < 1 || tz->StandardDate.wDay > 5)) ||
      (tz->DaylightDate.wMonth && (tz->DaylightDate.wDay < 1 || tz->DaylightDate.wDay > 5))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  set_zone(*tz);
  return TRUE;
}
