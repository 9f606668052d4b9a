// Wide (UTF-16, char16_t) string helpers in place of the C library's wcs*
// family, and the one formatter with the Windows printf semantics:
// - in a wide format %s/%c are wide and %S/%C narrow; in a narrow format the
//   reverse; %hs/%hc are always narrow, %ls/%ws/%lc/%wc always wide;
// - %d/%i/%u/%x/%X/%o take 32 bits, and so do %ld/%lu/%lx (LONG/DWORD);
//   %I64d/%I64u/%I64x, %lld/%llu/%llx and %jd take 64 bits; %Id/%Iu/%zu/%p
//   take pointer size; %hd/%hu 16 bits; %e/%f/%g/%a doubles; %% and %n-less.
// - flags - + space # 0, width and precision (also *), as in C.
// Narrow text is taken as code page 1252 when it meets wide output, and wide
// text becomes 1252 (unmappable: '?') in narrow output.
#pragma once

#include <cstdarg>
#include <string>

#include "ce/types.h"

size_t ce_wcslen(const WCHAR* s);
size_t ce_wcsnlen(const WCHAR* s, size_t max);
WCHAR* ce_wcscpy(WCHAR* dst, const WCHAR* src);
WCHAR* ce_wcsncpy(WCHAR* dst, const WCHAR* src, size_t n);
WCHAR* ce_wcscat(WCHAR* dst, const WCHAR* src);
WCHAR* ce_wcsncat(WCHAR* dst, const WCHAR* src, size_t n);
int ce_wcscmp(const WCHAR* a, const WCHAR* b);
int ce_wcsncmp(const WCHAR* a, const WCHAR* b, size_t n);
WCHAR* ce_wcschr(const WCHAR* s, WCHAR c);
WCHAR* ce_wcsrchr(const WCHAR* s, WCHAR c);
WCHAR* ce_wcsstr(const WCHAR* haystack, const WCHAR* needle);
size_t ce_wcsspn(const WCHAR* s, const WCHAR* accept);
size_t ce_wcscspn(const WCHAR* s, const WCHAR* reject);
WCHAR* ce_wcspbrk(const WCHAR* s, const WCHAR* accept);
// Re-entrant tokenizer (state in *context), as wcstok_s.
WCHAR* ce_wcstok(WCHAR* s, const WCHAR* delimiters, WCHAR** context);
// Allocated with malloc; free with free().
WCHAR* ce_wcsdup(const WCHAR* s);

// Simple case mapping (Latin-1, Latin Extended-A, Greek, Cyrillic), shared
// with the path resolver's case-insensitive matching.
WCHAR ce_towlower(WCHAR c);
WCHAR ce_towupper(WCHAR c);
int ce_iswspace(WCHAR c);
int ce_iswdigit(WCHAR c);
int ce_iswalpha(WCHAR c);
int _wcsicmp(const WCHAR* a, const WCHAR* b);
int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t n);
WCHAR* _wcslwr(WCHAR* s);
WCHAR* _wcsupr(WCHAR* s);

// Numbers: C rules (leading space, sign, base prefixes for base 0),
// wrapping to 32 bits as the device's 32-bit long does.
LONG _wtol(const WCHAR* s);
int32_t _wtoi(const WCHAR* s);
int64_t _wtoi64(const WCHAR* s);
LONG ce_wcstol(const WCHAR* s, WCHAR** end, int base);
ULONG ce_wcstoul(const WCHAR* s, WCHAR** end, int base);
double ce_wcstod(const WCHAR* s, WCHAR** end);
double _wtof(const WCHAR* s);
// The device runtime's atof: decimal digits, point and exponent only (no
// hex, inf or nan); 0.0 when no number starts the text.
double ce_atof(const char* s);
WCHAR* _itow(int32_t value, WCHAR* buffer, int radix);
WCHAR* _ltow(LONG value, WCHAR* buffer, int radix);
WCHAR* _ultow(ULONG value, WCHAR* buffer, int radix);

// ---- formatting -----------------------------------------------------------

namespace ce {
std::u16string vformat(const WCHAR* format, va_list args);
std::u16string format(const WCHAR* format, ...);
std::string vformat(const char* format, va_list args);
std::string format(const char* format, ...);
}  // namespace ce

// At most `count` units including the NUL. Returns the length written, or
// -1 when the text did not fit (the buffer then holds what fitted, and is
// NUL-terminated when count > 0).
int32_t ce_swprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...);
int32_t ce_vswprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args);
// Windows _snwprintf: as above, but no NUL is written when the text fills
// the buffer exactly or is cut.
int32_t _snwprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...);
int32_t _vsnwprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args);
// wsprintfW writes at most 1024 units including the NUL.
int32_t wsprintfW(LPWSTR buffer, LPCWSTR format, ...);
int32_t wvsprintfW(LPWSTR buffer, LPCWSTR format, va_list args);
// Narrow formats with the Windows semantics (%S wide).
int32_t _snprintf(char* buffer, size_t count, const char* format, ...);
int32_t _vsnprintf(char* buffer, size_t count, const char* format, va_list args);
int32_t ce_snprintf(char* buffer, size_t count, const char* format, ...);
