// Name matching of the place searches: a typed text against a place name
// as a prefix, at the start of any word, or anywhere, under the collation of
// the place table (first comparison level only, so case and accents count
// as the collation says); and the range of rows of a name-sorted place
// table whose names begin with a text, which lets a scan test a row number
// or a name reference without reading the name.
#pragma once

#include <cstdint>
#include <string>

#include "kx/names/collation.h"

namespace kxsearch {

class kxISearchTable;

enum : uint32_t {
  kxSearchFillList = 0x01,
  kxSearchWordStarts = 0x02,
  kxSearchAnywhere = 0x04,
  kxSearchMergeRows = 0x10,
};

constexpr size_t kxSearchTextChars = 45;

// ASCII letters, digits, '&', '#' and every byte from 0x80.
bool kxIsWordChar(uint8_t c);
// The text's characters other than separators (space - _ + / | tab LF ' "
// backslash) match the name's in order, separators skipped on both sides.
bool kxMatchIgnoringSeparators(const kxCCollation& collation, const char* name, const char* text);
// Some word of the name begins with the text (plainly or ignoring
// separators).
bool kxMatchWordStarts(const kxCCollation& collation, const char* text, int32_t length,
                       const char* name);
// The name test of a scan: flag 0x02 word starts, else 0x04 anywhere, else
// a prefix of the whole name when `prefixAllowed`.
bool kxMatchName(const kxCCollation& collation, uint32_t flags, const char* text, int32_t length,
                 const char* name, bool prefixAllowed);

// Rows first..last of a place table whose names begin with a text; keys
// are the record keys of the two end rows.
struct kxCSearchNameRange {
  int32_t kind = 0;  // 0 unset, 1 name prefix
  kxISearchTable* table = nullptr;
  std::string text;
  int32_t first = -1, last = -1;
  uint32_t firstKey = 0, lastKey = 0xFFFFFFFFu;
  int16_t category = -1;  // the group range's category

  void Reset();
  bool IsSet() const { return kind != 0 && first != -1 && last != -1; }
  bool ContainsRow(int32_t row) const { return IsSet() && first <= row && row <= last; }
  // A name reference between the keys: low 24 bits first, then the top byte.
  bool ContainsKey(uint32_t reference) const;
  // Kind 1 over rows a..b (b -1: the row count) for the text under the
  // collation; an empty text takes every row. False when no row matches.
  bool SelectPrefix(int32_t a, int32_t b, const char* text, const kxCCollation& collation);
  // The group range: a category's rows (-1: the whole table, the text then
  // plays no part) narrowed to the names beginning with the text.
  bool SelectForCategory(int32_t category, const char* text);
};

}  // namespace kxsearch
