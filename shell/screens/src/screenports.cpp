#include "screenports.h"

#include <cstdio>

void screenports::FormatCount(const char16_t* format, const char* fallback, int value,
                              char16_t* out, size_t size) {
  char narrow[128];
  size_t n = 0;
  int conversions = 0;
  bool usable = true;
  for (const char16_t* f = format; *f && n + 4 < sizeof narrow; ++f) {
    narrow[n++] = *f < 0x80 ? static_cast<char>(*f) : '?';
    if (*f != u'%') continue;
    if (f[1] == u'%') {
      narrow[n++] = '%';
      ++f;
      continue;
    }
    ++conversions;
    while ((f[1] == u'-' || (f[1] >= u'0' && f[1] <= u'9')) && n + 4 < sizeof narrow)
      narrow[n++] = static_cast<char>(*++f);
    if (f[1] != u'd' && f[1] != u'i') usable = false;
  }
  narrow[n] = 0;
  char text[160];
  std::snprintf(text, sizeof text, usable && conversions == 1 ? narrow : fallback, value);
  size_t i = 0;
  for (; text[i] && i + 1 < size; ++i) out[i] = static_cast<unsigned char>(text[i]);
  if (size) out[i] = 0;
}
