// State abbreviation table: a configured list, or the map configuration's
// built-in table.
#include "kx/places/stateabbrev.h"

#include <cstdlib>
#include <cstring>

#include "kx/mapconfig/valuelists.h"

kxStateAbbreviations::kxStateAbbreviations(const char* list, int32_t first, int32_t last) {
  int64_t span = int64_t{last} - int64_t{first} + 1;
  // The span is bounded: one id per token of the list at most matters, and a
  // huge range from a damaged configuration must not allocate gigabytes.
  if (!list || !*list || kxHoldsBuiltInAbbreviationRun(list) || span <= 0 || span > 65536) {
    m_builtIn = true;
    m_first = 1;
    m_last = kxBuiltInAbbreviationCount;
    m_names.assign(kxBuiltInAbbreviations(), kxBuiltInAbbreviations() + kxBuiltInAbbreviationCount);
    return;
  }
  m_first = first;
  m_last = last;
  m_names.assign(static_cast<size_t>(span), std::string());
  const char* p = list;
  for (size_t i = 0; i < m_names.size(); ++i) {
    while (*p == ' ') ++p;
    if (!*p) break;
    const char* e = p;
    while (*e && *e != ' ') ++e;
    if (*p != '"') m_names[i].assign(p, e);
    p = e;
  }
}

kxStateAbbreviations kxStateAbbreviations::FromConfig(const char* list, const char* abbNum) {
  int32_t last = 0, first = 0;
  if (abbNum) {
    char* end = nullptr;
    last = static_cast<int32_t>(std::strtol(abbNum, &end, 10));
    first = static_cast<int32_t>(std::strtol(end, nullptr, 10));
  }
  return kxStateAbbreviations(list, first, last);
}

const char* kxStateAbbreviations::Get(int32_t id) const {
  if (id < m_first || id > m_last) return nullptr;
  return m_names[static_cast<size_t>(id - m_first)].c_str();
}
