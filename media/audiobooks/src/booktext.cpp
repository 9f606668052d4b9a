#include "audiobooks/booktext.h"

#include "ce/codepage.h"
#include "ce/wstr.h"

std::u16string PlayTimeText(int32_t ms) {
  if (ms < 0) return {};
  const int32_t total = ms / 1000;
  const int32_t hours = total / 3600, minutes = total / 60 % 60, seconds = total % 60;
  // Written digit by digit: the player sets it at every progress report.
  char16_t text[16];
  char16_t* at = text + 16;
  const auto two = [&](int32_t v) {
    *--at = char16_t(u'0' + v % 10);
    *--at = char16_t(u'0' + v / 10);
  };
  two(seconds);
  *--at = u':';
  two(minutes);
  if (hours > 0) {
    *--at = u':';
    for (int32_t h = hours; h > 0; h /= 10) *--at = char16_t(u'0' + h % 10);
  }
  return std::u16string(at, text + 16);
}

std::u16string BookDurationText(uint32_t ms) {
  const uint32_t total = ms / 1000;
  const int32_t hours = int32_t(total / 3600), minutes = int32_t(total / 60 % 60),
                seconds = int32_t(total % 60);
  if (ms >= 3600000u) return ce::format(u"%02d:%02d:%02d", hours, minutes, seconds);
  return ce::format(u"%02d:%02d", minutes, seconds);
}

std::u16string BookSizeText(uint32_t bytes) {
  if (bytes == 0) return u"0KB";
  if (bytes < 1048576u) return ce::format(u"%dKB", int32_t(bytes / 1024));
  const int32_t digit = int32_t((bytes / 1024) % 1024 * 10 / 1024);
  return ce::format(u"%d.%dM", int32_t(bytes / 1048576u), digit);
}

std::u16string BookMetaText(const char* field, size_t fieldBytes) {
  if (!field) return {};
  size_t n = 0;
  while (n < fieldBytes && n < 259 && field[n]) ++n;
  std::u16string out(n, u'\0');
  if (n && MultiByteToWideChar(CP_ACP, 0, field, int32_t(n), out.data(), int32_t(n)) <= 0)
    return {};
  return out;
}

std::u16string BookRightsText(const char* field, size_t fieldBytes) {
  std::u16string text = BookMetaText(field, fieldBytes);
  const size_t at = text.find(u"&#169;");
  if (at != std::u16string::npos) text.replace(at, 6, 1, u'\u00A9');
  return text;
}

std::u16string BookListName(const WCHAR* text) {
  std::u16string name = text ? text : u"";
  if (name.size() > 30) name = name.substr(0, 26) + u"...";
  return name;
}

int32_t FormatTakesOne(const WCHAR* format, WCHAR kind) {
  if (!format) return 0;
  int32_t conversions = 0;
  for (const WCHAR* p = format; *p; ++p) {
    if (*p != u'%') continue;
    if (p[1] == u'%') {
      ++p;
      continue;
    }
    ++p;
    while (*p && (*p == u'-' || *p == u'+' || *p == u' ' || *p == u'#' || *p == u'0')) ++p;
    while (*p >= u'0' && *p <= u'9') ++p;
    if (*p == u'.') {
      ++p;
      while (*p >= u'0' && *p <= u'9') ++p;
    }
    const WCHAR c = *p;
    const bool match = c == kind || (kind == u'd' && c == u'i');
    if (!match) return 0;  // another conversion, a '*', a size prefix or the end
    ++conversions;
  }
  return conversions == 1;
}

std::u16string FormatWithNumber(const WCHAR* format, int32_t number) {
  if (!FormatTakesOne(format, u'd')) return ce::format(u"%d", number);
  return ce::format(format, number);
}

std::u16string FormatWithName(const WCHAR* format, const WCHAR* name) {
  if (!name) name = u"";
  if (!FormatTakesOne(format, u's')) return name;
  return ce::format(format, name);
}
