/*
 * Turns numbers, dates, paths and tags into short display texts and copies such texts into fixed
 * buffers. The functions keep no state, and the exported ones that take a raw string accept null.
 */
#include "musicview/mvtexts.h"

#include <cstdio>

namespace {

std::u16string Ascii(const char* text) {
  std::u16string out;
  for (const char* p = text; *p; ++p) out.push_back(char16_t(*p));
  return out;
}

std::u16string Number(int64_t n) { return Ascii(std::to_string(n).c_str()); }

std::u16string Two(uint64_t n) {
  char b[24];
  std::snprintf(b, sizeof b, "%02llu", static_cast<unsigned long long>(n));
  return Ascii(b);
}

}  // namespace

// The index counts from 0 and the text from 1: with "/" as separator, index 2 of 10 gives "3/10",
// index -1 gives "-/10" and a count of 0 gives "-/-".
std::u16string MvCounterText(int32_t index, int32_t count, const std::u16string& separator) {
  std::u16string out = index < 0 || index >= count ? u"-" : Number(int64_t(index) + 1);
  out += separator;
  out += count <= 0 ? u"-" : Number(count);
  return out;
}

std::u16string MvSizeText(uint64_t bytes) {
  if (bytes == 0) return u"0KB";
  if (bytes > 0xFFFFF) {
    const uint64_t mib = bytes >> 20;
    // Tenths are cut, not rounded: 5767168 bytes is 5 whole units with 512 KB left, and 512 * 10 /
    // 1024 gives 5, so "5.5M".
    const uint64_t tenth = ((bytes - (mib << 20)) >> 10) * 10 / 1024;
    return Number(int64_t(mib)) + u"." + Number(int64_t(tenth)) + u"M";
  }
  return Number(int64_t(bytes >> 10)) + u"KB";
}

std::u16string MvDurationText(uint64_t ms) {
  const uint64_t hours = ms / 3600000, minutes = ms / 60000 % 60, seconds = ms / 1000 % 60;
  if (hours > 0) return Two(hours) + u":" + Two(minutes) + u":" + Two(seconds);
  return Two(minutes) + u":" + Two(seconds);
}

// Reads up to four leading digits: "1997-05" gives 1997 and "97" gives 97. Any other character
// among the first four makes it 0.
int32_t MvYearOf(const WCHAR* date) {
  if (!date) return 0;
  int32_t year = 0, digits = 0;
  for (int32_t i = 0; i < 4 && date[i]; ++i) {
    if (date[i] < u'0' || date[i] > u'9') return 0;
    year = year * 10 + (date[i] - u'0');
    ++digits;
  }
  return digits ? year : 0;
}

std::u16string MvFormatOf(const WCHAR* path) {
  if (!path) return {};
  const WCHAR* dot = nullptr;
  for (const WCHAR* p = path; *p; ++p)
    if (*p == u'.') dot = p;
  if (!dot) return {};
  std::u16string out;
  for (const WCHAR* p = dot + 1; *p; ++p)
    out.push_back(*p >= u'a' && *p <= u'z' ? WCHAR(*p - 32) : *p);
  return out;
}

bool MvIsUnknown(const WCHAR* text) { return text && std::u16string(text) == u"Unknown"; }

std::u16string MvShown(const WCHAR* text, const std::u16string& replacement) {
  if (!text) return {};
  return MvIsUnknown(text) ? replacement : std::u16string(text);
}

std::u16string MvInUsePath(const WCHAR* path) {
  if (!path) return {};
  const std::u16string p(path);
  return p.size() > 6 ? p.substr(6) : p;
}

// Cuts the text so that the end mark fits: with chars = 5, "Playlist" becomes "Play".
void MvCopy(WCHAR* out, int32_t chars, const std::u16string& text) {
  if (!out || chars <= 0) return;
  const size_t n = text.size() < size_t(chars - 1) ? text.size() : size_t(chars - 1);
  text.copy(out, n);
  out[n] = 0;
}
