#include "photoview/pvdate.h"

#include "ce/locale.h"
#include "media/sys.h"

#ifndef DATE_SHORTDATE
#define DATE_SHORTDATE 0x00000001u
#endif

namespace {

constexpr int32_t kTextChars = 260;

// Leading blanks skipped, digits up to the first other character; no
// digits give 0. Reading never passes the end of the copied text.
int32_t Number(const WCHAR* text, int32_t at, int32_t length) {
  while (at < length && text[at] == u' ') ++at;
  int32_t value = 0;
  while (at < length && text[at] >= u'0' && text[at] <= u'9')
    value = value * 10 + (text[at++] - u'0');
  return value;
}

// The text copied into the local buffer every reader works on.
int32_t Copy(const WCHAR* text, WCHAR (&local)[kTextChars]) {
  int32_t n = 0;
  while (n < kTextChars - 1 && text[n]) local[n] = text[n], ++n;
  local[n] = 0;
  return n;
}

}  // namespace

void MediaDateParseDate(const WCHAR* text, const WCHAR*, int32_t* year, int32_t* month,
                        int32_t* day) {
  if (!text) return;
  WCHAR local[kTextChars];
  const int32_t n = Copy(text, local);
  if (year) *year = Number(local, 0, n);
  if (month) *month = Number(local, 5, n);
  if (day) *day = Number(local, 8, n);
}

void MediaDateParseTime(const WCHAR* text, const WCHAR* layout, int32_t* hour, int32_t* minute,
                        int32_t* second) {
  if (!text || !layout) return;
  WCHAR local[kTextChars];
  const int32_t n = Copy(text, local);
  int32_t blank = 0;
  while (blank < n && local[blank] != u' ') ++blank;
  if (blank >= n - 1) return;  // no blank, or nothing after it
  const int32_t at = blank + 1;
  if (hour) *hour = Number(local, at, n);
  if (minute) *minute = Number(local, at + 3, n);
  if (second) *second = Number(local, at + 6, n);
}

int32_t FormatDateText(int32_t year, int32_t month, int32_t day, WCHAR* buffer, int32_t size,
                       const WCHAR* picture) {
  if (!buffer) return year;
  if (size <= 0) return 0;
  SYSTEMTIME t{};
  t.wYear = WORD(year), t.wMonth = WORD(month), t.wDay = WORD(day);
  const int written =
      GetDateFormatW(LOCALE_USER_DEFAULT, picture ? 0 : DATE_SHORTDATE, &t, picture, buffer, size);
  if (written > 0) return int32_t(SysWcsLen(buffer));
  SysSwprintf(buffer, size_t(size), u"%02d/%02d/%04d", day, month, year);
  return int32_t(SysWcsLen(buffer));
}

int32_t FormatTimeText(int32_t hour, int32_t minute, int32_t, WCHAR* buffer, int32_t size,
                       const WCHAR*) {
  if (!buffer) return hour;
  if (size <= 0) return 0;
  SysSwprintf(buffer, size_t(size), u"%02d:%02d", hour, minute);
  return int32_t(SysWcsLen(buffer));
}

int32_t MediaDateToDateText(const WCHAR* text, const WCHAR* layout, WCHAR* buffer, int32_t size,
                            const WCHAR* picture) {
  int32_t y = 0, m = 0, d = 0;
  MediaDateParseDate(text, layout, &y, &m, &d);
  return FormatDateText(y, m, d, buffer, size, picture);
}

int32_t MediaDateToTimeText(const WCHAR* text, const WCHAR* layout, WCHAR* buffer, int32_t size,
                            const WCHAR* picture) {
  int32_t h = 0, m = 0, s = 0;
  MediaDateParseTime(text, layout, &h, &m, &s);
  return FormatTimeText(h, m, s, buffer, size, picture);
}
