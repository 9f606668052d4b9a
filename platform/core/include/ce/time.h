// Tick count, device time and multimedia timers, all on the platform clock
// (ce/clock.h). Device time is host UTC plus an offset that SetSystemTime
// moves; local time applies the TIME_ZONE_INFORMATION held here (no host
// zoneinfo), UTC until a zone is set.
#pragma once

#include "ce/types.h"

// Milliseconds, wrapping at 2^32 (about 49.7 days).
DWORD GetTickCount();
DWORD timeGetTime();

// ---- multimedia timers ----------------------------------------------------

typedef UINT MMRESULT;
typedef void (*LPTIMECALLBACK)(UINT timerId, UINT msg, DWORD_PTR user, DWORD_PTR dw1,
                               DWORD_PTR dw2);
#define TIME_ONESHOT 0x0000u
#define TIME_PERIODIC 0x0001u
#define TIME_CALLBACK_FUNCTION 0x0000u
#define TIME_CALLBACK_EVENT_SET 0x0010u
#define TIME_CALLBACK_EVENT_PULSE 0x0020u
#define TIMERR_NOERROR 0u
#define TIMERR_NOCANDO 97u
#define MMSYSERR_INVALPARAM 11u

// Starts a timer whose callback runs on the process's one timer thread
// after `delay` ms (TIME_ONESHOT) or every `delay` ms (TIME_PERIODIC).
// With TIME_CALLBACK_EVENT_SET/PULSE, `callback` is an event handle cast to
// the callback type. Delays of 1 to 1,000,000 ms; resolution is taken as
// given and not enforced. Returns the timer id, or 0 on failure.
MMRESULT timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK callback, DWORD_PTR user,
                      UINT flags);
// Stops the timer (a one-shot timer that already fired can still be killed
// once). Called from any thread other than the timer thread, it
// also waits for a callback of this timer that is running, so the caller
// may free what the callback uses once it returns.
MMRESULT timeKillEvent(UINT timerId);
MMRESULT timeBeginPeriod(UINT period);
MMRESULT timeEndPeriod(UINT period);

// ---- time records ----------------------------------------------------------

typedef struct _SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
} SYSTEMTIME, *PSYSTEMTIME, *LPSYSTEMTIME;
static_assert(sizeof(SYSTEMTIME) == 16);

// 100 ns intervals since 1601-01-01 UTC.
typedef struct _FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME, *PFILETIME, *LPFILETIME;
static_assert(sizeof(FILETIME) == 8);

typedef union _LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
} LARGE_INTEGER, *PLARGE_INTEGER;
typedef union _ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  } u;
  ULONGLONG QuadPart;
} ULARGE_INTEGER, *PULARGE_INTEGER;

typedef struct _TIME_ZONE_INFORMATION {
  LONG Bias;  // minutes: UTC = local + Bias
  WCHAR StandardName[32];
  SYSTEMTIME StandardDate;
  LONG StandardBias;
  WCHAR DaylightName[32];
  SYSTEMTIME DaylightDate;
  LONG DaylightBias;
} TIME_ZONE_INFORMATION, *PTIME_ZONE_INFORMATION, *LPTIME_ZONE_INFORMATION;
static_assert(sizeof(TIME_ZONE_INFORMATION) == 172);

#define TIME_ZONE_ID_INVALID 0xFFFFFFFFu
#define TIME_ZONE_ID_UNKNOWN 0u
#define TIME_ZONE_ID_STANDARD 1u
#define TIME_ZONE_ID_DAYLIGHT 2u

void GetSystemTime(LPSYSTEMTIME st);
BOOL SetSystemTime(const SYSTEMTIME* st);
void GetLocalTime(LPSYSTEMTIME st);
BOOL SetLocalTime(const SYSTEMTIME* st);
BOOL SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME ft);
BOOL FileTimeToSystemTime(const FILETIME* ft, LPSYSTEMTIME st);
BOOL FileTimeToLocalFileTime(const FILETIME* ft, LPFILETIME local);
BOOL LocalFileTimeToFileTime(const FILETIME* local, LPFILETIME ft);
LONG CompareFileTime(const FILETIME* a, const FILETIME* b);
void GetSystemTimeAsFileTime(LPFILETIME ft);
DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION tz);
BOOL SetTimeZoneInformation(const TIME_ZONE_INFORMATION* tz);

// Counts microseconds on the platform clock.
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
