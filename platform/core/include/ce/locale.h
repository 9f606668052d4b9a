// The device's user interface language, user locale, the locale's time
// format indicator and the daylight flag. Under the broker daemon they are
// the device's, held in its table (one setting seen by every program);
// alone, the process keeps them. They start as US English (0x0409), a
// 12-hour clock and no daylight time.
#pragma once

#include "ce/time.h"
#include "ce/types.h"

typedef WORD LANGID;
typedef DWORD LCID;
typedef DWORD LCTYPE;

#define LOCALE_USER_DEFAULT 0x0400u
#define LOCALE_SYSTEM_DEFAULT 0x0800u
#define LOCALE_ITIME 0x00000023u
#define SORT_DEFAULT 0x0u
#define MAKELCID(lang, sort) \
  ((static_cast<DWORD>(static_cast<WORD>(sort)) << 16) | static_cast<WORD>(lang))

LANGID GetUserDefaultUILanguage();
LANGID GetSystemDefaultUILanguage();
BOOL SetUserDefaultUILanguage(LANGID language);
LCID GetUserDefaultLCID();
LCID GetSystemDefaultLCID();
BOOL SetUserDefaultLCID(LCID locale);
LANGID GetUserDefaultLangID();

// Only LOCALE_ITIME ("0" or "1") is kept; other types fail with 1004
// (ERROR_INVALID_FLAGS). GetLocaleInfoW returns the characters written with
// the terminator, or the size needed when `capacity` is 0.
int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int capacity);
BOOL SetLocaleInfoW(LCID locale, LCTYPE type, LPCWSTR data);

// Dates and times by picture: d dd M MM yy yyyy (dates), h hh H HH m mm
// s ss t tt (times), text in single quotes copied ('' is a quote); any
// other character stands for itself. A null picture is "M/d/yyyy" or
// "h:mm:ss tt", a null time the local time now; locale and flags are not
// read. Returns the characters written with the terminator, the size
// needed when `capacity` is 0, else 0 with ERROR_INSUFFICIENT_BUFFER, or
// ERROR_INVALID_PARAMETER for a date or time out of range.
int GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* date, LPCWSTR format, LPWSTR out,
                   int capacity);
int GetTimeFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR format, LPWSTR out,
                   int capacity);

// Whether daylight time is in effect, as the shell tells the system.
void SetDaylightTime(DWORD daylight);
namespace ce {
DWORD daylight_time();
}  // namespace ce
