// A small scanner with the field rules of the C library's scanf for the
// conversions the link's texts use (%hu %u %lu %lf %c %s %[^...]), but
// independent of the locale: numbers always read with '.' as the point.
// Each conversion skips leading white space except %c and %[...].
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace linkwire::detail {

class Scanner {
 public:
  explicit Scanner(const char* text) : p_(text ? text : "") {}

  // Literal text; white space in the pattern matches any run of it.
  bool Lit(const char* s) {
    for (; *s; ++s) {
      if (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n') {
        SkipSpace();
        continue;
      }
      if (*p_ != *s) return false;
      ++p_;
    }
    return true;
  }

  bool U32(uint32_t& v) {
    SkipSpace();
    const char* q = p_;
    bool neg = false;
    if (*q == '+' || *q == '-') neg = *q++ == '-';
    if (*q < '0' || *q > '9') return false;
    uint32_t r = 0;
    while (*q >= '0' && *q <= '9') r = r * 10 + static_cast<uint32_t>(*q++ - '0');
    v = neg ? 0u - r : r;
    p_ = q;
    return true;
  }

  bool U16(uint16_t& v) {
    uint32_t r;
    if (!U32(r)) return false;
    v = static_cast<uint16_t>(r);
    return true;
  }

  bool Dbl(double& v) {
    SkipSpace();
    const char* q = p_;
    if (*q == '+') ++q;
    auto res = std::from_chars(q, q + std::strlen(q), v);
    if (res.ec != std::errc()) return false;
    p_ = res.ptr;
    return true;
  }

  bool Chr(char& c) {
    if (!*p_) return false;
    c = *p_++;
    return true;
  }

  // %s bounded: at most cap - 1 characters are kept, the rest are skipped.
  bool Word(char* out, size_t cap) {
    SkipSpace();
    size_t n = 0;
    while (*p_ && !IsSpace(*p_)) {
      if (n + 1 < cap) out[n] = *p_;
      ++n, ++p_;
    }
    if (n == 0) return false;
    out[n + 1 < cap ? n : cap - 1] = 0;
    return true;
  }

  // %[^stops] bounded like Word; at least one character.
  bool Until(char* out, size_t cap, const char* stops) {
    size_t n = 0;
    while (*p_ && !std::strchr(stops, *p_)) {
      if (n + 1 < cap) out[n] = *p_;
      ++n, ++p_;
    }
    if (n == 0) return false;
    out[n + 1 < cap ? n : cap - 1] = 0;
    return true;
  }

  bool AtEnd() const { return *p_ == 0; }
  const char* Rest() const { return p_; }

 private:
  static bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
  }
  void SkipSpace() {
    while (IsSpace(*p_)) ++p_;
  }
  const char* p_;
};

}  // namespace linkwire::detail
