// UTF-16 string helpers in place of the C library's wcs* family, which
// works on the host's 32-bit wchar_t.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ce/wstr.h"

// Counts 16-bit units, not characters: a character outside the basic plane is a surrogate pair and
// counts as two.
size_t ce_wcslen(const WCHAR* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

// Reads at most max units, so it also works on a buffer that has no terminator.
size_t ce_wcsnlen(const WCHAR* s, size_t max) {
  size_t n = 0;
  while (n < max && s[n]) ++n;
  return n;
}

WCHAR* ce_wcscpy(WCHAR* dst, const WCHAR* src) {
  WCHAR* d = dst;
  while ((*d++ = *src++)) {
  }
  return dst;
}

// Pads with zeros up to n, but writes no terminator when src has n units or more. With "abc", n =
// 5 writes a, b, c, 0, 0, while n = 2 writes just a, b.
WCHAR* ce_wcsncpy(WCHAR* dst, const WCHAR* src, size_t n) {
  size_t i = 0;
  for (; i < n && src[i]; ++i) dst[i] = src[i];
  for (; i < n; ++i) dst[i] = 0;
  return dst;
}

WCHAR* ce_wcscat(WCHAR* dst, const WCHAR* src) {
  ce_wcscpy(dst + ce_wcslen(dst), src);
  return dst;
}

// Unlike ce_wcsncpy it always terminates, so dst needs room for its own text, up to n more units
// and the zero.
WCHAR* ce_wcsncat(WCHAR* dst, const WCHAR* src, size_t n) {
  WCHAR* d = dst + ce_wcslen(dst);
  size_t i = 0;
  for (; i < n && src[i]; ++i) d[i] = src[i];
  d[i] = 0;
  return dst;
}

int ce_wcscmp(const WCHAR* a, const WCHAR* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a < *b ? -1 : *a > *b ? 1 : 0;
}

int ce_wcsncmp(const WCHAR* a, const WCHAR* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    if (!a[i]) return 0;
  }
  return 0;
}

// The match is tested before the end, so looking for 0 returns the terminator and not null.
// Callers that pass units of another string have to rule out 0 first, as ce_wcsspn does; without
// that its loop would run past the end of s.
WCHAR* ce_wcschr(const WCHAR* s, WCHAR c) {
  for (;; ++s) {
    if (*s == c) return const_cast<WCHAR*>(s);
    if (!*s) return nullptr;
  }
}

WCHAR* ce_wcsrchr(const WCHAR* s, WCHAR c) {
  const WCHAR* found = nullptr;
  for (;; ++s) {
    if (*s == c) found = s;
    if (!*s) return const_cast<WCHAR*>(found);
  }
}

// An empty needle matches at the start. Near the end of the haystack ce_wcsncmp stops at the
// terminator, so nothing beyond it is read.
WCHAR* ce_wcsstr(const WCHAR* haystack, const WCHAR* needle) {
  size_t n = ce_wcslen(needle);
  if (n == 0) return const_cast<WCHAR*>(haystack);
  for (; *haystack; ++haystack) {
    if (ce_wcsncmp(haystack, needle, n) == 0) return const_cast<WCHAR*>(haystack);
  }
  return nullptr;
}

size_t ce_wcsspn(const WCHAR* s, const WCHAR* accept) {
  size_t n = 0;
  while (s[n] && ce_wcschr(accept, s[n])) ++n;
  return n;
}

size_t ce_wcscspn(const WCHAR* s, const WCHAR* reject) {
  size_t n = 0;
  while (s[n] && !ce_wcschr(reject, s[n])) ++n;
  return n;
}

WCHAR* ce_wcspbrk(const WCHAR* s, const WCHAR* accept) {
  s += ce_wcscspn(s, accept);
  return *s ? const_cast<WCHAR*>(s) : nullptr;
}

// Cuts s in place and keeps its position in *context. With "a,,b" and ",", the first call returns
// "a" and leaves ",b"; the next skips the comma and returns "b"; the third finds only the
// terminator and returns null. Empty fields are thus never reported.
WCHAR* ce_wcstok(WCHAR* s, const WCHAR* delimiters, WCHAR** context) {
  if (!s) s = *context;
  if (!s) return nullptr;
  s += ce_wcsspn(s, delimiters);
  if (!*s) {
    *context = s;
    return nullptr;
  }
  WCHAR* end = s + ce_wcscspn(s, delimiters);
  // At the end of the text the pointer stays on the terminator, so the next call stops there
  // instead of reading beyond it.
  if (*end) *end++ = 0;
  *context = end;
  return s;
}

// The copy comes from malloc and the caller releases it with free; null when memory runs out.
WCHAR* ce_wcsdup(const WCHAR* s) {
  size_t n = ce_wcslen(s) + 1;
  auto* d = static_cast<WCHAR*>(std::malloc(n * sizeof(WCHAR)));
  if (d) std::memcpy(d, s, n * sizeof(WCHAR));
  return d;
}

// Maps one unit to one unit from fixed ranges, independent of the locale: Latin, Greek and
// Cyrillic. Units outside the ranges come back unchanged, surrogates among them.
WCHAR ce_towlower(WCHAR c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<WCHAR>(c + 32) : c;
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||
      (c >= 0x410 && c <= 0x42F))
    return static_cast<WCHAR>(c + 32);
  if (c >= 0x400 && c <= 0x40F) return static_cast<WCHAR>(c + 80);
  if (c == 0x178) return 0xFF;
  if (c == 0x130) return u'i';
  // Here capitals are even and the small letter follows, as in 0x100 and 0x101. In the ranges
  // further down the capitals are odd, as in 0x139 and 0x13A, so the parity test is reversed.
  if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177) ||
      (c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF))
    return (c & 1) ? c : static_cast<WCHAR>(c + 1);
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
    return (c & 1) ? static_cast<WCHAR>(c + 1) : c;
  return c;
}

WCHAR ce_towupper(WCHAR c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<WCHAR>(c - 32) : c;
  // 0x3C2, the final sigma, is left out because subtracting 32 would give 0x3A2, which is no
  // letter. It has no capital here and so does not equal the ordinary sigma in _wcsicmp.
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) ||
      (c >= 0x430 && c <= 0x44F))
    return static_cast<WCHAR>(c - 32);
  if (c >= 0x450 && c <= 0x45F) return static_cast<WCHAR>(c - 80);
  if (c == 0xFF) return 0x178;
  if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177) ||
      (c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF))
    return (c & 1) ? static_cast<WCHAR>(c - 1) : c;
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
    return (c & 1) ? c : static_cast<WCHAR>(c - 1);
  return c;
}

int ce_iswspace(WCHAR c) { return c == u' ' || (c >= 9 && c <= 13) || c == 0xA0 || c == 0x3000; }
int ce_iswdigit(WCHAR c) { return c >= u'0' && c <= u'9'; }
// A letter is whatever has a second case in the tables above, plus 0xDF, which has none there.
// Letters of scripts without case therefore give 0.
int ce_iswalpha(WCHAR c) { return ce_towlower(c) != ce_towupper(c) || c == 0xDF; }

// Both sides are folded to lower case, which also decides the order: "_" (0x5F) sorts before "A",
// compared as "a" (0x61).
int _wcsicmp(const WCHAR* a, const WCHAR* b) {
  for (;; ++a, ++b) {
    WCHAR x = ce_towlower(*a), y = ce_towlower(*b);
    if (x != y) return x < y ? -1 : 1;
    if (!x) return 0;
  }
}

int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    WCHAR x = ce_towlower(a[i]), y = ce_towlower(b[i]);
    if (x != y) return x < y ? -1 : 1;
    if (!x) return 0;
  }
  return 0;
}

WCHAR* _wcslwr(WCHAR* s) {
  for (WCHAR* p = s; *p; ++p) *p = ce_towlower(*p);
  return s;
}

WCHAR* _wcsupr(WCHAR* s) {
  for (WCHAR* p = s; *p; ++p) *p = ce_towupper(*p);
  return s;
}

namespace {

// 99 is above every base allowed, so the digit loop ends at any unit that is no digit.
int digit_of(WCHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'z') return c - u'a' + 10;
  if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
  return 99;
}

// Parses as strtoull does: magnitude and sign; *ok false when no digits.
uint64_t parse_unsigned(const WCHAR* s, WCHAR** end, int base, bool& negative, bool& overflow) {
  const WCHAR* p = s;
  negative = false;
  overflow = false;
  while (ce_iswspace(*p)) ++p;
  if (*p == u'+' || *p == u'-') negative = *p++ == u'-';
  // The prefix is skipped only if a hex digit follows. "0x1F" gives 31, while "0x" alone is read
  // as the number 0 with the end at the x.
  if ((base == 0 || base == 16) && p[0] == u'0' && (p[1] == u'x' || p[1] == u'X') &&
      digit_of(p[2]) < 16) {
    p += 2;
    base = 16;
  } else if (base == 0) {
    base = p[0] == u'0' ? 8 : 10;
  }
  if (base < 2 || base > 36) {
    if (end) *end = const_cast<WCHAR*>(s);
    return 0;
  }
  const WCHAR* digits = p;
  uint64_t v = 0;
  for (int d; (d = digit_of(*p)) < base; ++p) {
    // Tests before multiplying. In base 10 with v = 1844674407370955161, a next digit of 5 still
    // fits and 6 does not. After an overflow v is meaningless, but the loop goes on so that the
    // end lands behind the last digit.
    if (v > (UINT64_MAX - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) overflow = true;
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
  }
  // Without digits the end goes back to the very start, before any blanks and sign.
  if (end) *end = const_cast<WCHAR*>(p == digits ? s : p);
  return v;
}

}  // namespace

LONG ce_wcstol(const WCHAR* s, WCHAR** end, int base) {
  bool neg, over;
  uint64_t v = parse_unsigned(s, end, base, neg, over);
  if (over || (!neg && v > static_cast<uint64_t>(INT32_MAX))) {
    errno = ERANGE;
    return neg ? INT32_MIN : INT32_MAX;
  }
  // The negative side reaches one further: "-2147483648" is in range, while "2147483648" was
  // already clamped above.
  if (neg && v > static_cast<uint64_t>(INT32_MAX) + 1) {
    errno = ERANGE;
    return INT32_MIN;
  }
  return neg ? static_cast<LONG>(-static_cast<int64_t>(v)) : static_cast<LONG>(v);
}

ULONG ce_wcstoul(const WCHAR* s, WCHAR** end, int base) {
  bool neg, over;
  uint64_t v = parse_unsigned(s, end, base, neg, over);
  if (over || v > UINT32_MAX) {
    errno = ERANGE;
    return UINT32_MAX;
  }
  // A minus sign wraps instead of failing: "-1" gives 0xFFFFFFFF and leaves errno alone.
  return neg ? static_cast<ULONG>(0u - static_cast<uint32_t>(v)) : static_cast<ULONG>(v);
}

LONG _wtol(const WCHAR* s) { return ce_wcstol(s, nullptr, 10); }
int32_t _wtoi(const WCHAR* s) { return ce_wcstol(s, nullptr, 10); }

int64_t _wtoi64(const WCHAR* s) {
  bool neg, over;
  uint64_t v = parse_unsigned(s, nullptr, 10, neg, over);
  return neg ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
}

double ce_wcstod(const WCHAR* s, WCHAR** end) {
  // Only ASCII can form a number: copy the leading ASCII run and let the C
  // library parse it (the "C" locale is in force in this process).
  std::string ascii;
  const WCHAR* p = s;
  while (*p && *p < 0x80) ascii.push_back(static_cast<char>(*p++));
  char* e = nullptr;
  double v = std::strtod(ascii.c_str(), &e);
  // Each unit was copied as one char, so the offset in the copy is also the offset in s.
  if (end) *end = const_cast<WCHAR*>(s + (e - ascii.c_str()));
  return v;
}

double _wtof(const WCHAR* s) { return ce_wcstod(s, nullptr); }

double ce_atof(const char* s) {
  if (!s) return 0.0;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const char* p = s;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  // Cut the text to the decimal form only, so strtod never sees hex or names.
  std::string number;
  if (*p == '+' || *p == '-') number.push_back(*p++);
  size_t digits = 0;
  while (digit(*p)) number.push_back(*p++), ++digits;
  if (*p == '.') {
    number.push_back(*p++);
    while (digit(*p)) number.push_back(*p++), ++digits;
  }
  // Text such as "-" or "." holds no digit and counts as zero.
  if (!digits) return 0.0;
  if (*p == 'e' || *p == 'E') {
    // Looks ahead before taking the exponent: "1e+" has no digit after the sign, so only "1" is
    // passed on.
    const char* q = p + 1;
    if (*q == '+' || *q == '-') ++q;
    if (digit(*q)) {
      while (p < q) number.push_back(*p++);
      while (digit(*p)) number.push_back(*p++);
    }
  }
  return std::strtod(number.c_str(), nullptr);
}

static WCHAR* unsigned_to_w(uint32_t v, bool negative, WCHAR* buffer, int radix) {
  if (radix < 2 || radix > 36) {
    buffer[0] = 0;
    return buffer;
  }
  // Large enough for the longest result, 32 binary digits. They are produced last digit first and
  // then copied in reverse; the do loop makes zero come out as "0".
  WCHAR tmp[40];
  int n = 0;
  do {
    unsigned d = v % static_cast<unsigned>(radix);
    tmp[n++] = static_cast<WCHAR>(d < 10 ? u'0' + d : u'a' + d - 10);
    v /= static_cast<unsigned>(radix);
  } while (v);
  int i = 0;
  if (negative) buffer[i++] = u'-';
  while (n) buffer[i++] = tmp[--n];
  buffer[i] = 0;
  return buffer;
}

WCHAR* _itow(int32_t value, WCHAR* buffer, int radix) {
  // Only radix 10 shows a sign; in radix 16, -1 is written "ffffffff".
  bool neg = radix == 10 && value < 0;
  // Negating as unsigned also works for the smallest value, whose magnitude 2147483648 does not
  // fit int32_t.
  uint32_t mag = neg ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  return unsigned_to_w(mag, neg, buffer, radix);
}
WCHAR* _ltow(LONG value, WCHAR* buffer, int radix) { return _itow(value, buffer, radix); }
WCHAR* _ultow(ULONG value, WCHAR* buffer, int radix) {
  return unsigned_to_w(value, false, buffer, radix);
}
