// State abbreviation table; the built-in ids 1..56 sit at their FIPS 5-2
// codes, the codes FIPS leaves unassigned below 57 stay empty.
#include "kx/places/stateabbrev.h"

#include <cstdlib>
#include <cstring>

namespace {

const char* const kBuiltIn[74] = {
    "AL",  "AK",  "",   "AZ", "AR", "CA",  "",   "CO",  "CT", "DE", "DC",  "FL", "GA", "",   "HI",
    "ID",  "IL",  "IN", "IA", "KS", "KY",  "LA", "ME",  "MD", "MA", "MI",  "MN", "MS", "MO", "MT",
    "NE",  "NV",  "NH", "NJ", "NM", "NY",  "NC", "ND",  "OH", "OK", "OR",  "PA", "",   "RI", "SC",
    "SD",  "TN",  "TX", "UT", "VT", "VA",  "",   "WA",  "WV", "WI", "WY",  "",   "",   "",   "AS",
    "AUT", "BEL", "SZ", "UK", "IR", "FRA", "GM", "ITA", "SP", "PO", "LUX", "NL", "SW", "DNK"};

// A configured list holding this sequence stands for the built-in table.
const char* const kUsSequence = "CO CT DE DC FL GA HI";

}  // namespace

kxStateAbbreviations::kxStateAbbreviations(const char* list, int32_t first, int32_t last) {
  int64_t span = int64_t{last} - int64_t{first} + 1;
  // The span is bounded: one id per token of the list at most matters, and a
  // huge range from a damaged configuration must not allocate gigabytes.
  if (!list || !*list || std::strstr(list, kUsSequence) || span <= 0 || span > 65536) {
    m_builtIn = true;
    m_first = 1;
    m_last = 74;
    m_names.assign(kBuiltIn, kBuiltIn + 74);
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
