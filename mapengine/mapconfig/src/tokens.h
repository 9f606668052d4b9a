// Token reading shared by the configuration readers: a counted list never
// reads past its tokens.
#pragma once

#include <cstdlib>

#include "ce/wstr.h"
#include "kx/configfile.h"

// The next token, or nullptr when the text has none left.
inline const char* kxNextTokenOrNull(kxCTokenizer& tokens) {
  tokens.SkipDelimiters();
  if (!tokens.cursor || !*tokens.cursor) return nullptr;
  return tokens.NextToken();
}

inline int32_t kxTokenInt(const char* token) {
  return token ? static_cast<int32_t>(std::strtol(token, nullptr, 10)) : 0;
}

// Stored scales are never negative.
inline double kxTokenScale(const char* token) {
  double v = token ? ce_atof(token) : 0.0;
  return v < 0.0 ? 0.0 : v;
}
