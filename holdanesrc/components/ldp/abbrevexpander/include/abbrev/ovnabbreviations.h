// Abbreviation expander: replaces the abbreviations of a road or place name
// by their full words before the name is spoken ("BURG " -> "Burgemeester
// "), with the table of the name's language. Works in place; no word-
// boundary check (an entry ending in a blank also matches a word's tail).
// Plain function, any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#define OVN_ABBREV_ENTRIES 100
#define OVN_ABBREV_STARTS 28  // 27 used: A to Z and the end of Z
#define OVN_ABBREV_RESULT 256

struct ovnAbbreviation_t {
  const char* m_pAbbreviation;  // empty or null ends a search
  const char* m_pExpansion;
};

// Entries ordered by the upper-case first character of the abbreviation,
// those that begin with another character first; m_nStart[k] is the first
// entry of letter 'A' + k, m_nStart[26] the end of 'Z'.
struct ovnAbbreviationTable_t {
  ovnAbbreviation_t m_Entries[OVN_ABBREV_ENTRIES];
  uint16_t m_nStart[OVN_ABBREV_STARTS];
};

// Expands `text` in place, in a buffer of at least 256 bytes. A text of
// 128 characters or more is left unchanged; an expansion that would make
// the result longer than 255 characters is skipped. Always 0.
int32_t ExpandAbbreviations(char* text, ovnAbbreviationTable_t table);
// The same for a caller's buffer of `capacity` bytes (the result is kept
// below both the buffer and 256 bytes).
int32_t ExpandAbbreviations(char* text, size_t capacity, const ovnAbbreviationTable_t& table);
