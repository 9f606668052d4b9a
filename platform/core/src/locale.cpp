// Language, locale, time format indicator and daylight flag: the device
// table's under the broker, else this process's.
#include "ce/locale.h"

#include <mutex>

#include "ce/devicewide.h"
#include "ce/error.h"
#include "ce/kernel.h"

#ifndef ERROR_INVALID_FLAGS
#define ERROR_INVALID_FLAGS 1004u
#endif

namespace {

struct Settings {
  uint32_t ui_language = 0x0409;
  uint32_t lcid = 0x0409;
  uint32_t time_format = 0;
  uint32_t daylight = 0;
};

std::mutex g_lock;
Settings g_local;

// Reads or writes one field under the right lock.
template <class F>
auto with_settings(F f) {
  if (ce::dev::Table* t = ce::dev::table()) {
    ce::dev::Lock lk(t);
    Settings s{t->ui_language, t->lcid, t->time_format, t->daylight};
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
LANGID GetUserDefaultLangID() { return static_cast<LANGID>(GetUserDefaultLCID() & 0xFFFF); }
BOOL SetUserDefaultLCID(LCID locale) {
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
    return 0;
  });
}

DWORD ce::daylight_time() {
  return with_settings([](Settings& s) { return s.daylight; });
}
