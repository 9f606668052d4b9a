// Language, locale, time format indicator and daylight flag: the device
// table's under the broker, else this process's.
#include "ce/locale.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "ce/devicewide.h"
#include "ce/error.h"
#include "ce/kernel.h"

#ifndef ERROR_INVALID_FLAGS
// Defined here just when the included headers have not already done so.
#define ERROR_INVALID_FLAGS 1004u
#endif

namespace {

// A process without the device table starts from these values. The two switches, time_format and
// daylight, hold 0 or 1 when written through the setters below.
struct Settings {
  uint32_t ui_language = 0x0409;
  uint32_t lcid = 0x0409;
  uint32_t time_format = 0;
  uint32_t daylight = 0;
};

// Guards g_local only; the device table brings its own lock.
std::mutex g_lock;
Settings g_local;

// Reads or writes one field under the right lock.
template <class F>
auto with_settings(F f) {
  // Asked on every call, so no pointer to the table is kept between calls.
  if (ce::dev::Table* t = ce::dev::table()) {
    ce::dev::Lock lk(t);
    Settings s{t->ui_language, t->lcid, t->time_format, t->daylight};
    // f works on a copy, and all four fields go back before the lock is released, so a change to
    // one cannot undo another caller's. f must not call with_settings itself: the process lock is
    // not recursive.
    auto r = f(s);
    t->ui_language = s.ui_language;
    t->lcid = s.lcid;
    t->time_format = s.time_format;
    t->daylight = s.daylight;
    return r;
  }
  std::lock_guard lk(g_lock);
  return f(g_local);
}

}  // namespace

LANGID GetUserDefaultUILanguage() {
  return static_cast<LANGID>(with_settings([](Settings& s) { return s.ui_language; }));
}
LANGID GetSystemDefaultUILanguage() { return GetUserDefaultUILanguage(); }
BOOL SetUserDefaultUILanguage(LANGID language) {
  if (language == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return with_settings([&](Settings& s) {
    s.ui_language = language;
    return TRUE;
  });
}
LCID GetUserDefaultLCID() {
  return with_settings([](Settings& s) { return s.lcid; });
}
LCID GetSystemDefaultLCID() { return GetUserDefaultLCID(); }
// The language is the low half of the locale: 0x00010407 gives 0x0407.
LANGID GetUserDefaultLangID() { return static_cast<LANGID>(GetUserDefaultLCID() & 0xFFFF); }
BOOL SetUserDefaultLCID(LCID locale) {
  // Tests the language half alone, so 0x00010000 is refused although the whole value is not zero.
  if ((locale & 0xFFFF) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return with_settings([&](Settings& s) {
    s.lcid = locale;
    return TRUE;
  });
}

int GetLocaleInfoW(LCID, LCTYPE type, LPWSTR data, int capacity) {
  if (type != LOCALE_ITIME) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  // A size query: one digit plus the terminator. It is answered before data is looked at, so data
  // may be null here.
  if (capacity == 0) return 2;
  if (!data || capacity < 2) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  data[0] = static_cast<WCHAR>(u'0' + with_settings([](Settings& s) { return s.time_format; }));
  data[1] = 0;
  return 2;
}

BOOL SetLocaleInfoW(LCID, LCTYPE type, LPCWSTR data) {
  if (type != LOCALE_ITIME) {
    SetLastError(ERROR_INVALID_FLAGS);
    return FALSE;
  }
  // Accepts exactly "0" or "1". The order matters: data[1] is read only once data[0] is known not
  // to be the terminator.
  if (!data || (data[0] != u'0' && data[0] != u'1') || data[1] != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return with_settings([&](Settings& s) {
    s.time_format = data[0] == u'1' ? 1u : 0u;
    return TRUE;
  });
}

void SetDaylightTime(DWORD daylight) {
  with_settings([&](Settings& s) {
    s.daylight = daylight ? 1u : 0u;
    // A dummy result, because with_settings stores what f returns and that cannot be void.
    return 0;
  });
}

DWORD ce::daylight_time() {
  return with_settings([](Settings& s) { return s.daylight; });
}

namespace {

// Expands the picture; `date` says which letters are fields.
int format_picture(const SYSTEMTIME& t, const char16_t* picture, bool date, LPWSTR out,
                   int capacity) {
  // The whole text is built here first, so its size is known before out is touched and a buffer
  // that is too small stays unwritten.
  std::u16string r;
  auto number = [&r](unsigned v, size_t width) {
    std::u16string d;
    // Runs at least once, so that 0 still gives the digit "0".
    do {
      d.insert(d.begin(), char16_t(u'0' + v % 10));
      v /= 10;
    } while (v);
    while (d.size() < width) d.insert(d.begin(), u'0');
    r += d;
  };
  for (const char16_t* p = picture; *p;) {
    const char16_t c = *p;
    size_t n = 1;
    while (p[n] == c) ++n;
    // Must come before the test for an opening quote, or a doubled quote would be read as an empty
    // quoted part.
    if (c == u'\'' && p[1] == u'\'') {
      r += u'\'';
      p += 2;
      continue;
    }
    if (c == u'\'') {
      ++p;
      // Quoted text is copied as it stands: 'o''clock' gives o'clock. Without a closing quote it
      // runs to the end of the picture, leaving p on the terminator for the outer loop.
      for (; *p; ++p) {
        if (*p == u'\'' && p[1] == u'\'') {
          r += u'\'';
          ++p;
        } else if (*p == u'\'') {
          ++p;
          break;
        } else {
          r += *p;
        }
      }
      continue;
    }
    const bool field = date ? (c == u'd' || c == u'M' || c == u'y')
                            : (c == u'h' || c == u'H' || c == u'm' || c == u's' || c == u't');
    // Letters that belong to the other kind of picture are copied too, as many times as they
    // occur.
    if (!field) {
      r.append(n, c);
    } else if (c == u'd') {
      number(t.wDay, n >= 2 ? 2 : 1);
    } else if (c == u'M') {
      number(t.wMonth, n >= 2 ? 2 : 1);
    } else if (c == u'y') {
      // For 2005, "y" gives 5, "yy" gives 05 and three or more give 2005.
      if (n >= 3)
        number(t.wYear, 4);
      else
        number(t.wYear % 100, n >= 2 ? 2 : 1);
    } else if (c == u'h') {
      // Hours 0 and 12 both show as 12, and 15 shows as 3.
      number(t.wHour % 12 == 0 ? 12 : t.wHour % 12, n >= 2 ? 2 : 1);
    } else if (c == u'H') {
      number(t.wHour, n >= 2 ? 2 : 1);
    } else if (c == u'm') {
      number(t.wMinute, n >= 2 ? 2 : 1);
    } else if (c == u's') {
      number(t.wSecond, n >= 2 ? 2 : 1);
    } else {
      r += t.wHour < 12 ? u'A' : u'P';
      if (n >= 2) r += u'M';
    }
    p += n;
  }
  const int need = static_cast<int>(r.size()) + 1;
  if (capacity == 0) return need;
  if (!out || capacity < need) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::copy(r.begin(), r.end(), out);
  out[r.size()] = 0;
  return need;
}

}  // namespace

int GetDateFormatW(LCID, DWORD, const SYSTEMTIME* date, LPCWSTR format, LPWSTR out, int capacity) {
  SYSTEMTIME now;
  if (!date) {
    GetLocalTime(&now);
    date = &now;
  }
  if (date->wMonth < 1 || date->wMonth > 12 || date->wDay < 1 || date->wDay > 31 || capacity < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // With the default picture, 5 March 2024 becomes "3/5/2024" and the result is 9, terminator
  // included.
  return format_picture(*date, format ? format : u"M/d/yyyy", true, out, capacity);
}

int GetTimeFormatW(LCID, DWORD, const SYSTEMTIME* time, LPCWSTR format, LPWSTR out, int capacity) {
  SYSTEMTIME now;
  if (!time) {
    GetLocalTime(&now);
    time = &now;
  }
  if (time->wHour > 23 || time->wMinute > 59 || time->wSecond > 59 || capacity < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // With the default picture, 15:04:09 becomes "3:04:09 PM" and the result is 11.
  return format_picture(*time, format ? format : u"h:mm:ss tt", false, out, capacity);
}
