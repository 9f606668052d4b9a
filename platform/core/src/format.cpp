// The one printf-style formatter, with the Windows meaning of %s/%S/%hs/%ls
// and of the l length (32 bits), for wide and narrow formats alike.
// Numbers are rendered by the C library from a rebuilt, fixed-width conversion;
// text arguments are copied here so no host wide-character call is made.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "ce/codepage.h"
#include "ce/wstr.h"

namespace {

template <class C>
struct Out;
template <>
struct Out<char16_t> {
  std::u16string s;
  void narrow_text(const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      WCHAR w;
      MultiByteToWideChar(CP_ACP, 0, p + i, 1, &w, 1);
      s.push_back(w);
    }
  }
  void wide_text(const char16_t* p, size_t n) { s.append(p, n); }
  void ascii(const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
      s.push_back(static_cast<char16_t>(static_cast<unsigned char>(p[i])));
  }
  void pad(size_t n, char c) { s.append(n, static_cast<char16_t>(c)); }
};
template <>
struct Out<char> {
  std::string s;
  void narrow_text(const char* p, size_t n) { s.append(p, n); }
  void wide_text(const char16_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      char b;
      BOOL used;
      WideCharToMultiByte(CP_ACP, 0, p + i, 1, &b, 1, nullptr, &used);
      s.push_back(b);
    }
  }
  void ascii(const char* p, size_t n) { s.append(p, n); }
  void pad(size_t n, char c) { s.append(n, c); }
};

template <class C>
size_t length_of(const C* p, int precision) {
  size_t n = 0;
  while ((precision < 0 || n < static_cast<size_t>(precision)) && p[n]) ++n;
  return n;
}

// One conversion of a format: flags, width, precision, length and the
// conversion character. Length: 'h' 16, 'H' 8, 'l'/'w' 32 (text: wide),
// 'L' 64 (ll, I64, j), 'P' pointer-sized (I, z, t), 'D' long double, 0 none.
struct Directive {
  std::string flags;
  int width = -1;
  int precision = -1;
  char len = 0;
};

// Reads flags, width, precision and length after a '%'; '*' takes its value
// from the arguments. The va_list travels by pointer, so the caller's list
// moves on with every argument taken here.
// Widths and precisions in a format stop growing here: a translated text
// may carry any digits, and none may overflow or ask for gigabytes.
constexpr int kMaxField = 65536;

template <class C>
int field_digits(const C*& f) {
  int n = 0;
  while (*f >= '0' && *f <= '9') n = std::min(n * 10 + (*f++ - '0'), kMaxField);
  return n;
}

template <class C>
void parse_directive(const C*& f, va_list* ap, Directive& dir) {
  std::string& flags = dir.flags;
  int& width = dir.width;
  int& precision = dir.precision;
  char& len = dir.len;
  while (*f == '-' || *f == '+' || *f == ' ' || *f == '#' || *f == '0')
    flags.push_back(static_cast<char>(*f++));
  if (*f == '*') {
    width = va_arg(*ap, int);
    if (width < 0) {
      flags.push_back('-');
      width = width == INT_MIN ? kMaxField : -width;
    }
    width = std::min(width, kMaxField);
    ++f;
  } else if (*f >= '0' && *f <= '9') {
    width = field_digits(f);
  }
  if (*f == '.') {
    ++f;
    precision = 0;
    if (*f == '*') {
      precision = std::min(va_arg(*ap, int), kMaxField);
      ++f;
    } else {
      precision = field_digits(f);
    }
  }
  if (f[0] == 'h') {
    len = f[1] == 'h' ? 'H' : 'h';
    f += len == 'H' ? 2 : 1;
  } else if (f[0] == 'l') {
    len = f[1] == 'l' ? 'L' : 'l';
    f += len == 'L' ? 2 : 1;
  } else if (f[0] == 'w') {
    len = 'l';
    ++f;
  } else if (f[0] == 'I' && f[1] == '6' && f[2] == '4') {
    len = 'L';
    f += 3;
  } else if (f[0] == 'I' && f[1] == '3' && f[2] == '2') {
    len = 0;
    f += 3;
  } else if (f[0] == 'I' || f[0] == 'z' || f[0] == 't') {
    len = 'P';
    ++f;
  } else if (f[0] == 'j') {
    len = 'L';
    ++f;
  } else if (f[0] == 'L') {
    len = 'D';
    ++f;
  }
}

// Numbers go through the C library's own conversion with the same flags.
template <class C>
void format_number(Out<C>& out, const Directive& dir, const char* lenmod, char c, auto value) {
  char numfmt[64];
  char buf[512];
  const int width = dir.width, precision = dir.precision;
  std::snprintf(numfmt, sizeof numfmt, "%%%s%s%s%s%s%c", dir.flags.c_str(), width >= 0 ? "*" : "",
                precision >= 0 ? ".*" : "", "", lenmod, c);
  int n;
  if (width >= 0 && precision >= 0) {
    n = std::snprintf(buf, sizeof buf, numfmt, width, precision, value);
  } else if (width >= 0) {
    n = std::snprintf(buf, sizeof buf, numfmt, width, value);
  } else if (precision >= 0) {
    n = std::snprintf(buf, sizeof buf, numfmt, precision, value);
  } else {
    n = std::snprintf(buf, sizeof buf, numfmt, value);
  }
  if (n > 0) out.ascii(buf, std::min(static_cast<size_t>(n), sizeof buf - 1));
}

// One conversion with its arguments.
template <class C>
void emit_conversion(Out<C>& out, Directive& dir, C conv, va_list* ap) {
  constexpr bool kWideFormat = sizeof(C) == 2;
  std::string& flags = dir.flags;
  int& width = dir.width;
  int& precision = dir.precision;
  const char len = dir.len;
  auto emit_number = [&](const char* lenmod, char c, auto value) {
    format_number(out, dir, lenmod, c, value);
  };
  switch (conv) {
    case 'd':
    case 'i': {
      long long v;
      if (len == 'L')
        v = va_arg(*ap, long long);
      else if (len == 'P')
        v = static_cast<long long>(va_arg(*ap, intptr_t));
      else if (len == 'h')
        v = static_cast<short>(va_arg(*ap, int));
      else if (len == 'H')
        v = static_cast<signed char>(va_arg(*ap, int));
      else
        v = static_cast<int32_t>(va_arg(*ap, int32_t));
      emit_number("ll", 'd', v);
      break;
    }
    case 'u':
    case 'x':
    case 'X':
    case 'o': {
      unsigned long long v;
      if (len == 'L')
        v = va_arg(*ap, unsigned long long);
      else if (len == 'P')
        v = static_cast<unsigned long long>(va_arg(*ap, uintptr_t));
      else if (len == 'h')
        v = static_cast<unsigned short>(va_arg(*ap, unsigned int));
      else if (len == 'H')
        v = static_cast<unsigned char>(va_arg(*ap, unsigned int));
      else
        v = static_cast<uint32_t>(va_arg(*ap, uint32_t));
      emit_number("ll", static_cast<char>(conv), v);
      break;
    }
    case 'p': {
      uintptr_t v = reinterpret_cast<uintptr_t>(va_arg(*ap, void*));
      flags = "0";
      width = v > 0xFFFFFFFFu ? 16 : 8;
      precision = -1;
      emit_number("ll", 'X', static_cast<unsigned long long>(v));
      break;
    }
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
    case 'a':
    case 'A': {
      double v = len == 'D' ? static_cast<double>(va_arg(*ap, long double)) : va_arg(*ap, double);
      emit_number("", static_cast<char>(conv), v);
      break;
    }
    case 'c':
    case 'C': {
      bool wide = len == 'l' ? true : len == 'h' ? false : ((conv == 'c') == kWideFormat);
      int v = va_arg(*ap, int);
      size_t padn = width > 1 ? static_cast<size_t>(width - 1) : 0;
      bool left = flags.find('-') != std::string::npos;
      if (!left) out.pad(padn, ' ');
      if (wide) {
        char16_t w = static_cast<char16_t>(v);
        out.wide_text(&w, 1);
      } else {
        char c = static_cast<char>(v);
        out.narrow_text(&c, 1);
      }
      if (left) out.pad(padn, ' ');
      break;
    }
    case 's':
    case 'S':
    case 'Z': {
      bool wide = len == 'l' ? true : len == 'h' ? false : ((conv == 's') == kWideFormat);
      const void* p = va_arg(*ap, const void*);
      bool left = flags.find('-') != std::string::npos;
      size_t n;
      if (!p) {
        static const char kNull[] = "(null)";
        n = length_of(kNull, precision);
        size_t padn = width > static_cast<int>(n) ? static_cast<size_t>(width) - n : 0;
        if (!left) out.pad(padn, ' ');
        out.ascii(kNull, n);
        if (left) out.pad(padn, ' ');
        break;
      }
      n = wide ? length_of(static_cast<const char16_t*>(p), precision)
               : length_of(static_cast<const char*>(p), precision);
      size_t padn = width > static_cast<int>(n) ? static_cast<size_t>(width) - n : 0;
      if (!left) out.pad(padn, ' ');
      if (wide) {
        out.wide_text(static_cast<const char16_t*>(p), n);
      } else {
        out.narrow_text(static_cast<const char*>(p), n);
      }
      if (left) out.pad(padn, ' ');
      break;
    }
    case 'n':
      (void)va_arg(*ap, void*);  // never written: a format must not write memory
      break;
    default:
      // Unknown conversion: shown as it stands, as the device's C library does.
      out.ascii("%", 1);
      if constexpr (kWideFormat) {
        out.wide_text(&conv, 1);
      } else {
        out.narrow_text(&conv, 1);
      }
      break;
  }
}

template <class C>
void vformat_impl(Out<C>& out, const C* f, va_list ap) {
  constexpr bool kWideFormat = sizeof(C) == 2;
  va_list args;
  va_copy(args, ap);
  while (*f) {
    if (*f != '%') {
      const C* start = f;
      while (*f && *f != '%') ++f;
      if constexpr (kWideFormat) {
        out.wide_text(start, static_cast<size_t>(f - start));
      } else {
        out.narrow_text(start, static_cast<size_t>(f - start));
      }
      continue;
    }
    ++f;
    if (*f == '%') {
      out.ascii("%", 1);
      ++f;
      continue;
    }
    Directive dir;
    parse_directive(f, &args, dir);
    C conv = *f;
    if (!conv) break;
    ++f;
    emit_conversion(out, dir, conv, &args);
  }
  va_end(args);
}

template <class C>
int32_t copy_out(C* buffer, size_t count, const std::basic_string<C>& s, bool nul_when_full) {
  if (!buffer || count == 0) return s.size() == 0 && !nul_when_full ? 0 : -1;
  if (s.size() < count) {
    std::memcpy(buffer, s.data(), s.size() * sizeof(C));
    buffer[s.size()] = 0;
    return static_cast<int32_t>(s.size());
  }
  size_t n = nul_when_full ? count - 1 : count;
  std::memcpy(buffer, s.data(), n * sizeof(C));
  if (nul_when_full) buffer[n] = 0;
  return s.size() == count && !nul_when_full ? static_cast<int32_t>(count) : -1;
}

}  // namespace

namespace ce {

std::u16string vformat(const WCHAR* format, va_list args) {
  Out<char16_t> out;
  va_list ap;
  va_copy(ap, args);
  vformat_impl(out, format, ap);
  va_end(ap);
  return out.s;
}

std::u16string format(const WCHAR* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::u16string s = vformat(format, ap);
  va_end(ap);
  return s;
}

std::string vformat(const char* format, va_list args) {
  Out<char> out;
  va_list ap;
  va_copy(ap, args);
  vformat_impl(out, format, ap);
  va_end(ap);
  return out.s;
}

std::string format(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string s = vformat(format, ap);
  va_end(ap);
  return s;
}

}  // namespace ce

int32_t ce_vswprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args) {
  return copy_out(buffer, count, ce::vformat(format, args), true);
}

int32_t ce_swprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...) {
  va_list ap;
  va_start(ap, format);
  int32_t n = ce_vswprintf(buffer, count, format, ap);
  va_end(ap);
  return n;
}

int32_t _vsnwprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args) {
  return copy_out(buffer, count, ce::vformat(format, args), false);
}

int32_t _snwprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...) {
  va_list ap;
  va_start(ap, format);
  int32_t n = _vsnwprintf(buffer, count, format, ap);
  va_end(ap);
  return n;
}

int32_t wvsprintfW(LPWSTR buffer, LPCWSTR format, va_list args) {
  int32_t n = copy_out(buffer, 1024, ce::vformat(format, args), true);
  return n < 0 ? 1023 : n;
}

int32_t wsprintfW(LPWSTR buffer, LPCWSTR format, ...) {
  va_list ap;
  va_start(ap, format);
  int32_t n = wvsprintfW(buffer, format, ap);
  va_end(ap);
  return n;
}

int32_t _vsnprintf(char* buffer, size_t count, const char* format, va_list args) {
  return copy_out(buffer, count, ce::vformat(format, args), false);
}

int32_t _snprintf(char* buffer, size_t count, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int32_t n = _vsnprintf(buffer, count, format, ap);
  va_end(ap);
  return n;
}

int32_t ce_snprintf(char* buffer, size_t count, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int32_t n = copy_out(buffer, count, ce::vformat(format, ap), true);
  va_end(ap);
  return n;
}
