// The C library's wide decimal reading (_wtol, wcstol base 10) as the shell
// uses it on document and setting texts: blanks, a sign, then the digits up
// to the first other character; 0 without digits. Wraps at 32 bits.
#pragma once

#include <cstdint>
#include <string>

inline uint32_t WideDecimal(const std::u16string& s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == u' ' || s[i] == u'\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
  uint32_t v = 0;
  for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) v = v * 10 + (s[i] - u'0');
  return negative ? 0u - v : v;
}
