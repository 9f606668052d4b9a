// Text helpers of the UI layer.
#include "ui/guistr.h"

namespace {

template <typename C>
uint32_t Len(const C* s) {
  if (!s) return 0;
  uint32_t n = 0;
  while (s[n]) ++n;
  return n;
}

// Copies src converted unit by unit, with the terminator.
template <typename D, typename S>
D* CopyConv(D* dst, const S* src) {
  if (!dst || !src) return nullptr;
  uint32_t i = 0;
  // A plain cast keeps the low byte when narrowing. It would sign-extend a char where char is
  // signed, so the widening functions have loops of their own.
  for (; src[i]; ++i) dst[i] = static_cast<D>(src[i]);
  dst[i] = 0;
  return dst;
}

// Ordering by the unit type K (unsigned for 16-bit, signed for bytes).
template <typename K, typename C>
int Cmp(const C* a, const C* b, uint32_t n) {
  // Two null pointers also give -1, so null never counts as equal, not even to itself.
  if (!a || !b) return -1;
  for (uint32_t i = 0; i < n; ++i) {
    // The ends are tested before the units are compared, so the shorter text is the lesser and
    // nothing behind a terminator is read.
    if (a[i] == 0) return b[i] == 0 ? 0 : -1;
    if (b[i] == 0) return 1;
    // K decides the order: byte 0xb0 is -80 as int8_t and sorts before 'A', while the unit 0x00b0
    // sorts after it.
    if (a[i] != b[i]) return static_cast<K>(a[i]) < static_cast<K>(b[i]) ? -1 : 1;
  }
  return 0;
}

template <typename C>
int32_t ToInt(const C* s, bool skip_spaces) {
  if (!s) return 0;
  if (skip_spaces)
    while (*s == ' ') ++s;
  bool neg = false;
  if (*s == '+' || *s == '-') neg = *s++ == '-';
  uint32_t v = 0;  // unsigned so overflow wraps instead of being undefined
  // Stops at the first character that isn't a digit: "12a" gives 12, and a text without digits
  // gives 0. "4294967297" wraps to 1.
  for (; *s >= '0' && *s <= '9'; ++s) v = v * 10 + static_cast<uint32_t>(*s - '0');
  return static_cast<int32_t>(neg ? 0u - v : v);
}

template <typename C>
C* FromInt(int32_t value, C* dst, uint32_t radix) {
  if (!dst || radix < 2 || radix > 36) return nullptr;
  bool neg = radix == 10 && value < 0;
  // Negating in unsigned arithmetic also works for INT32_MIN, which has no positive int32_t: it
  // becomes 2147483648.
  uint32_t v = neg ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  uint32_t n = 0;
  // Digits come out lowest first and are turned round below: -42 is stored as "24-" and ends as
  // "-42". The body runs at least once, so 0 gives "0" and n - 1 can't wrap. Radix 2 may need 33
  // units with the terminator.
  do {
    uint32_t d = v % radix;
    dst[n++] = static_cast<C>(d < 10 ? '0' + d : 'a' + d - 10);
    v /= radix;
  } while (v);
  if (neg) dst[n++] = '-';
  dst[n] = 0;
  for (uint32_t i = 0, j = n - 1; i < j; ++i, --j) {
    C t = dst[i];
    dst[i] = dst[j];
    dst[j] = t;
  }
  return dst;
}

}  // namespace

uint32_t GuiWcsLen(const char16_t* text) { return Len(text); }
uint32_t GuiStrLen(const char* text) { return Len(text); }

char16_t* GuiWcsCpy(char16_t* dst, const char16_t* src) { return CopyConv(dst, src); }
char* GuiStrCpy(char* dst, const char* src) { return CopyConv(dst, src); }

char16_t* GuiWcsNCpy(char16_t* dst, const char16_t* src, uint32_t n) {
  if (!dst || !src) return nullptr;
  uint32_t i = 0;
  for (; i < n && src[i]; ++i) dst[i] = src[i];
  // With n = 3, "abc" fills three units and gets no terminator, while "ab" gets one. Units behind
  // it are left alone, not padded with zeros.
  if (i < n) dst[i] = 0;
  return dst;
}

char16_t* GuiWcsCat(char16_t* dst, const char16_t* src) {
  // The copy starts on the old terminator of dst, so src must not overlap dst: appending a text to
  // itself would overwrite the end the loop is looking for.
  if (dst && src) CopyConv(dst + Len(dst), src);
  return dst;
}

char16_t* GuiWcsNCat(char16_t* dst, const char16_t* src, uint32_t n) {
  if (dst && src) GuiWcsNCpy(dst + Len(dst), src, n);
  return dst;
}

char* GuiStrCat(char* dst, const char* src) {
  if (dst && src) CopyConv(dst + Len(dst), src);
  return dst;
}

char16_t* GuiWcsCatStr(char16_t* dst, const char* src) {
  if (dst && src) {
    char16_t* end = dst + Len(dst);
    uint32_t i = 0;
    // Through unsigned char, byte 0xb0 becomes 0x00b0; a signed char would turn it into 0xffb0.
    for (; src[i]; ++i) end[i] = static_cast<unsigned char>(src[i]);
    end[i] = 0;
  }
  return dst;
}

char* GuiStrCatWide(char* dst, const char16_t* src) {
  if (dst && src) CopyConv(dst + Len(dst), src);
  return dst;
}

char* GuiStrNCatWide(char* dst, const char16_t* src, uint32_t n) {
  if (dst && src) {
    char* end = dst + Len(dst);
    uint32_t i = 0;
    for (; i < n && src[i]; ++i) end[i] = static_cast<char>(src[i]);
    // Written even when n cut the text, so dst needs room for n units and the terminator behind
    // its present text.
    end[i] = 0;
  }
  return dst;
}

char16_t* GuiStrToWide(char16_t* dst, const char* src) {
  if (!dst || !src) return nullptr;
  uint32_t i = 0;
  for (; src[i]; ++i) dst[i] = static_cast<unsigned char>(src[i]);
  dst[i] = 0;
  return dst;
}

char* GuiWideToStr(char* dst, const char16_t* src) { return CopyConv(dst, src); }

int GuiWcsCmp(const char16_t* a, const char16_t* b) { return Cmp<uint16_t>(a, b, UINT32_MAX); }
int GuiWcsNCmp(const char16_t* a, const char16_t* b, uint32_t n) { return Cmp<uint16_t>(a, b, n); }
// int8_t gives the signed order whether or not plain char is signed on the platform.
int GuiStrCmp(const char* a, const char* b) { return Cmp<int8_t>(a, b, UINT32_MAX); }
int GuiStrNCmp(const char* a, const char* b, uint32_t n) { return Cmp<int8_t>(a, b, n); }

int32_t GuiWcsToInt(const char16_t* text) { return ToInt(text, false); }
int32_t GuiWcsToLong(const char16_t* text) { return ToInt(text, false); }
int32_t GuiStrToInt(const char* text) { return ToInt(text, true); }
int32_t GuiStrToLong(const char* text) { return ToInt(text, true); }

char16_t* GuiIntToWcs(int32_t value, char16_t* dst, uint32_t radix) {
  return FromInt(value, dst, radix);
}
char* GuiIntToStr(int32_t value, char* dst, uint32_t radix) { return FromInt(value, dst, radix); }
