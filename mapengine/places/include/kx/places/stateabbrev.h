// State (region) abbreviations of the place databases by id: a configured
// list ("ABB_LIST" with its id range from "ABB_NUM") or the built-in table of
// ids 1 to 74, whose ids 1 to 56 are the numeric state codes of FIPS 5-2
// (National Institute of Standards and Technology, FIPS PUB 5-2, 1987).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class kxStateAbbreviations {
 public:
  // The built-in table when the list is empty, holds the built-in US
  // sequence, or the id range is empty; otherwise the list split at spaces
  // into last - first + 1 tokens (a token starting with '"' is empty, missing
  // ones are empty).
  kxStateAbbreviations(const char* list, int32_t first, int32_t last);
  // "ABB_NUM" holds the last id first, then the first id.
  static kxStateAbbreviations FromConfig(const char* list, const char* abbNum);

  // The abbreviation of an id; null outside first..last.
  const char* Get(int32_t id) const;
  int32_t First() const { return m_first; }
  int32_t Last() const { return m_last; }
  bool IsBuiltIn() const { return m_builtIn; }

 private:
  bool m_builtIn = false;
  int32_t m_first = 1;
  int32_t m_last = 0;
  std::vector<std::string> m_names;
};
