// Tables derived from a sort order's own tables, usable at compile time for
// the built-in ones and at load time for files.
#pragma once

#include <cstdint>

#include "kx/names/collation.h"

// Classes 0 (below '0'), 1-10 ('0'-'9'), 11 (between '9' and 'A'), 12-37
// ('A'-'Z') and 38 (above 'Z') by weight. False, out partly written, when
// the digits or the letters do not weigh strictly upwards or a weight falls
// in no digit or letter step.
constexpr bool kxDeriveClassesFrom(const uint8_t* weights, uint8_t* out) {
  auto w = [weights](int c) { return weights[c]; };
  for (int d = '0'; d < '8'; ++d)
    if (!(w(d) < w(d + 1))) return false;
  for (int l = 'A'; l < 'Y'; ++l)
    if (!(w(l) < w(l + 1))) return false;
  if (!(w('9') < w('A'))) return false;
  for (int c = 0; c < 256; ++c) {
    const uint8_t x = w(c);
    int cls = -1;
    if (x < w('0')) {
      cls = 0;
    } else if (x <= w('9')) {
      if (x == w('9')) cls = '9' - 47;
      for (int d = '0'; d <= '8' && cls < 0; ++d)
        if (w(d) <= x && x < w(d + 1)) cls = d - 47;
    } else if (x < w('A')) {
      cls = 11;
    } else if (x > w('Z')) {
      cls = 38;
    } else {
      if (x == w('Z')) cls = 'Z' - 53;
      for (int l = 'A'; l <= 'Y' && cls < 0; ++l)
        if (w(l) <= x && x < w(l + 1)) cls = l - 53;
    }
    if (cls < 0) return false;
    out[c] = static_cast<uint8_t>(cls);
  }
  return true;
}

// {code point, byte} for every byte, sorted by code point as a signed
// 16-bit value (equal code points by byte).
constexpr void kxBuildUnicodeIndex(const uint16_t* map, kxUnicodeIndexEntry_t* out) {
  auto before = [](const kxUnicodeIndexEntry_t& a, const kxUnicodeIndexEntry_t& b) {
    const int16_t ca = static_cast<int16_t>(a.code), cb = static_cast<int16_t>(b.code);
    return ca < cb || (ca == cb && a.byte < b.byte);
  };
  for (int c = 0; c < 256; ++c) {
    kxUnicodeIndexEntry_t e{map[c], static_cast<uint8_t>(c)};
    int i = c;
    while (i > 0 && before(e, out[i - 1])) {
      out[i] = out[i - 1];
      --i;
    }
    out[i] = e;
  }
}
