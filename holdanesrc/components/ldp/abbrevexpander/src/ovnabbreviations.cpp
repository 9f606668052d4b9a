// Abbreviation expander.
#include "abbrev/ovnabbreviations.h"

#include <cstring>

namespace {

// Changes ASCII letters only, whatever the locale; other bytes fall into the bucket of entries
// before 'A'.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

int32_t ExpandAbbreviations(char* text, ovnAbbreviationTable_t table) {
  return ExpandAbbreviations(text, OVN_ABBREV_RESULT, table);
}

int32_t ExpandAbbreviations(char* text, size_t capacity, const ovnAbbreviationTable_t& table) {
  if (text == nullptr || capacity == 0) return 0;
  // Positions are signed bytes: 128 characters or more leave the text as
  // it is.
  const size_t length = strnlen(text, capacity);
  // A length equal to capacity means that no terminator was found within the buffer.
  if (length >= 128 || length >= capacity) return 0;
  const size_t limit = (capacity < OVN_ABBREV_RESULT ? capacity : OVN_ABBREV_RESULT) - 1;
  const int32_t n = static_cast<int32_t>(length);

  char out[OVN_ABBREV_RESULT];
  size_t used = 0;
  int32_t copied = 0;  // text before this position is in `out`
  auto append = [&](const char* from, size_t count) {
    std::memcpy(out + used, from, count);
    used += count;
  };

  for (int32_t p = 0; p < n; ++p) {
    const char c = Upper(text[p]);
    uint32_t first = 0, last = table.m_nStart[0];
    if (c >= 'A' && c <= 'Z') {
      first = table.m_nStart[c - 'A'];
      last = table.m_nStart[c - 'A' + 1];
    }
    if (last > OVN_ABBREV_ENTRIES) last = OVN_ABBREV_ENTRIES;
    // The scan goes on after a match, with p already behind the replaced text but still in the old
    // bucket. The outer ++p then skips one character untested, so "& & & x" becomes "And & And x".
    for (uint32_t e = first; e < last; ++e) {
      const char* abbreviation = table.m_Entries[e].m_pAbbreviation;
      if (abbreviation == nullptr || *abbreviation == 0) break;
      const size_t size = std::strlen(abbreviation);
      if (static_cast<size_t>(p) + size > length || std::memcmp(text + p, abbreviation, size) != 0)
        continue;
      const char* expansion =
          table.m_Entries[e].m_pExpansion ? table.m_Entries[e].m_pExpansion : "";
      const size_t grown = std::strlen(expansion);
      const size_t before = static_cast<size_t>(p - copied);
      const size_t after = length - (p + size);
      // Skipped unless the result would still hold the rest of the text.
      if (used + before + grown + after > limit) continue;
      append(text + copied, before);
      append(expansion, grown);
      p += static_cast<int32_t>(size);
      copied = p;
    }
  }
  append(text + copied, length - static_cast<size_t>(copied));
  out[used] = 0;
  std::memcpy(text, out, used + 1);
  return 0;
}
