// Text helpers of the UI layer for the kit's 16-bit strings (UTF-16 code
// units) and 8-bit strings. Every function takes null pointers in a fixed
// way that callers rely on instead of checking first. Conversion is by code
// unit: widening zero-extends each byte, narrowing keeps the low byte.
// Destination capacity is the caller's: no function knows it.
#pragma once

#include <cstdint>

// Units (bytes) before the terminator; 0 for null.
uint32_t GuiWcsLen(const char16_t* text);
uint32_t GuiStrLen(const char* text);

// Copies with the terminator; null when either side is null.
char16_t* GuiWcsCpy(char16_t* dst, const char16_t* src);
char* GuiStrCpy(char* dst, const char* src);
// At most n units; a terminator only when the source ended before n units.
char16_t* GuiWcsNCpy(char16_t* dst, const char16_t* src, uint32_t n);

// Appending. A null source leaves the destination as it is.
char16_t* GuiWcsCat(char16_t* dst, const char16_t* src);  // null for a null dst
// At most n units; a terminator only when the source ended first.
char16_t* GuiWcsNCat(char16_t* dst, const char16_t* src, uint32_t n);
char* GuiStrCat(char* dst, const char* src);
char16_t* GuiWcsCatStr(char16_t* dst, const char* src);  // widened
char* GuiStrCatWide(char* dst, const char16_t* src);     // narrowed
// At most n units narrowed, always terminated.
char* GuiStrNCatWide(char* dst, const char16_t* src, uint32_t n);

// Converting copies with terminator; null when either side is null.
char16_t* GuiStrToWide(char16_t* dst, const char* src);
char* GuiWideToStr(char* dst, const char16_t* src);

// -1, 0 or 1; any null argument gives -1. 16-bit units compare unsigned,
// bytes compare signed; a longer string with an equal beginning is greater.
int GuiWcsCmp(const char16_t* a, const char16_t* b);
int GuiWcsNCmp(const char16_t* a, const char16_t* b, uint32_t n);
int GuiStrCmp(const char* a, const char* b);
int GuiStrNCmp(const char* a, const char* b, uint32_t n);

// Decimal with an optional sign; the 16-bit form takes no leading spaces,
// the 8-bit form skips leading space characters. 0 for null.
int32_t GuiWcsToInt(const char16_t* text);
int32_t GuiWcsToLong(const char16_t* text);
int32_t GuiStrToInt(const char* text);
int32_t GuiStrToLong(const char* text);

// The value in radix 2..36, digits 0-9 then a-z, with terminator. Only radix
// 10 writes a "-"; other radixes take the value as unsigned 32 bits. Null for
// a null destination (or a radix outside 2..36).
char16_t* GuiIntToWcs(int32_t value, char16_t* dst, uint32_t radix);
char* GuiIntToStr(int32_t value, char* dst, uint32_t radix);
