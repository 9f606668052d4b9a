// Tokens of the group texts of a map's configuration (groups lines, field
// lists): split at blanks and commas; "(" and ")" are tokens of their own.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

class kxCGroupTokens {
 public:
  explicit kxCGroupTokens(const char* text) : m_p(text ? text : "") {}
  bool Next(std::string* out) {
    while (*m_p == ' ' || *m_p == '\t' || *m_p == ',' || *m_p == '\r' || *m_p == '\n') ++m_p;
    if (!*m_p) return false;
    if (*m_p == '(' || *m_p == ')') {
      out->assign(m_p, 1);
      ++m_p;
      return true;
    }
    const char* s = m_p;
    while (*m_p && !std::strchr(" \t,\r\n()", *m_p)) ++m_p;
    out->assign(s, m_p);
    return true;
  }

 private:
  const char* m_p;
};

// A whole token as a decimal number; false for anything else.
inline bool kxGroupTokenInt(const std::string& t, int64_t* out) {
  if (t.empty()) return false;
  char* end = nullptr;
  const int64_t v = std::strtoll(t.c_str(), &end, 10);
  if (*end) return false;
  *out = v;
  return true;
}
