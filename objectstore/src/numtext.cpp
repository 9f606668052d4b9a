// Number reading and formatting for the value conversions.
#include "numtext.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace ovnnum {

// Checks characters, not number syntax: "12-3" passes, while "+5", "1e5" and any blank are
// refused.
bool AcceptedNumberText(const char16_t* text) noexcept {
  if (!text) return false;
  for (; *text; ++text) {
    const char16_t c = *text;
    if (!((c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'E')) return false;
  }
  return true;
}

// Reads the longest number at the start, so "12-3" gives 12. Characters are cut to 8 bits, so
// callers should check the text with AcceptedNumberText first.
double ScanDouble(const char16_t* text) noexcept {
  // The accepted set is plain ASCII, so a narrow copy reads the same.
  std::string narrow;
  for (; text && *text; ++text) narrow.push_back(static_cast<char>(*text));
  const char* begin = narrow.c_str();
  char* end = nullptr;
  const double v = std::strtod(begin, &end);
  return end == begin ? 0.0 : v;
}

// Skips leading blanks and takes one sign. "-1" gives 4294967295, and a sign without digits gives
// 0 with *end at 0.
uint32_t ScanUInt32(const char16_t* text, int32_t* end) noexcept {
  int32_t i = 0;
  if (end) *end = 0;
  if (!text) return 0;
  while (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r')) ++i;
  bool negative = false;
  if (text[i] == u'-' || text[i] == u'+') negative = text[i++] == u'-';
  const int32_t digitsAt = i;
  uint64_t acc = 0;
  bool overflow = false;
  while (text[i] >= u'0' && text[i] <= u'9') {
    acc = acc * 10 + static_cast<uint32_t>(text[i] - u'0');
    // Capping keeps the 64-bit accumulator from wrapping on long input; the flag makes the result
    // stick, even after a minus sign.
    if (acc > 0xFFFFFFFFull) overflow = true, acc = 0xFFFFFFFFull;
    ++i;
  }
  if (i == digitsAt) return 0;
  if (end) *end = i;
  if (overflow) return 0xFFFFFFFFu;
  const uint32_t v = static_cast<uint32_t>(acc);
  return negative ? 0u - v : v;
}

int32_t ScanInt32(const char16_t* text) noexcept {
  if (!text) return 0;
  int32_t i = 0;
  while (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r')) ++i;
  bool negative = false;
  if (text[i] == u'-' || text[i] == u'+') negative = text[i++] == u'-';
  int64_t acc = 0;
  while (text[i] >= u'0' && text[i] <= u'9') {
    acc = acc * 10 + (text[i] - u'0');
    // The cap lies one past the magnitude of INT32_MIN, so -2147483648 stays exact and larger
    // magnitudes are clamped below.
    if (acc > 0x80000000ll) acc = 0x80000001ll;  // saturate; only the sign matters now
    ++i;
  }
  if (negative) acc = -acc;
  if (acc > INT32_MAX) return INT32_MAX;
  if (acc < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(acc);
}

int64_t TruncI64(double v) noexcept {
  // The cast is undefined outside the range, so it is tested first. -2^63 itself is valid.
  if (std::isnan(v) || v >= 9223372036854775808.0 || v < -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(v);
}

int32_t TruncI32(double v) noexcept {
  // Fractions just outside still truncate into range: -2147483648.5 gives -2147483648.
  if (std::isnan(v) || v >= 2147483648.0 || v <= -2147483649.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

namespace {
std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }
}  // namespace

std::u16string FormatDouble(double v) {
  // The first call only measures, as "%f" of 1e300 needs over 300 characters.
  const int n = std::snprintf(nullptr, 0, "%f", v);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  std::snprintf(out.data(), out.size() + 1, "%f", v);
  return Widen(out);
}

std::u16string FormatUnsigned(uint32_t v) { return Widen(std::to_string(v)); }

std::u16string FormatSigned(int32_t v) { return Widen(std::to_string(v)); }

}  // namespace ovnnum
