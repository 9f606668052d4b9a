// Name tests and name ranges of the place searches.
#include "kx/search/namematch.h"

#include <algorithm>
#include <cstring>

#include "kx/places/namerange.h"
#include "kx/search/searchsource.h"

namespace kxsearch {

namespace {

// Not the complement of kxIsWordChar: a full stop, for example, is in neither set, so it ends a
// word but is not skipped when separators are ignored.
bool IsSeparator(char c) {
  switch (c) {
    case ' ':
    case '-':
    case '_':
    case '+':
    case '/':
    case '|':
    case '\t':
    case '\n':
    case '\'':
    case '"':
    case '\\': return true;
    default: return false;
  }
}

bool Equal1(const kxCCollation& c, const char* a, const char* b) {
  return c.CompareN(a, b, 1, true) == 0;
}

// Rows of a search table, prefix comparison under a given collation.
class RowPrefixComparator : public kxCRowComparator {
 public:
  RowPrefixComparator(kxISearchTable* table, const kxCCollation& collation)
      : m_table(table), m_collation(collation) {}
  // Compares no more characters than the key has, so a row "Main Street" gives 0 for the key
  // "Main". False means the row could not be read, and the result is then left unset.
  bool Compare(int32_t row, const char* key, int32_t* result) override {
    kxSearchRow_t r;
    if (!m_table->ReadRow(row, &r)) return false;
    const int32_t v =
        m_collation.CompareN(r.name.c_str(), key, static_cast<int32_t>(std::strlen(key)), true);
    *result = v < 0 ? -1 : v > 0 ? 1 : 0;
    return true;
  }

 private:
  kxISearchTable* m_table;
  // Held by reference, so the collation must outlive the comparator.
  const kxCCollation& m_collation;
};

}  // namespace

// Bytes from 0x80 up count as word characters, so a UTF-8 letter outside ASCII doesn't split a
// word. Callers cast to uint8_t first, since a signed char would be negative there.
bool kxIsWordChar(uint8_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '&' ||
         c == '#' || c >= 0x80;
}

// Steps through both strings, skipping runs of separators on either side. It is a prefix test:
// "Saint-Denis Nord" matches "Saint Denis" because the text runs out first. The text is read up to
// its terminator.
bool kxMatchIgnoringSeparators(const kxCCollation& collation, const char* name, const char* text) {
  while (*name) {
    while (*name && IsSeparator(*name)) ++name;
    while (*text && IsSeparator(*text)) ++text;
    if (!*text) return true;
    if (!*name) return false;
    if (!Equal1(collation, name, text)) return false;
    ++name;
    ++text;
  }
  while (*text && IsSeparator(*text)) ++text;
  // Reached when the name ends right after a matching character; just separators may remain in the
  // text, so "A" matches "A-" but not "AB".
  return !*text;
}

// Tries the text at the start of each word in the name. In "Rue Saint-Denis", "Saint Denis" is
// found at the second word through the separator-blind test, while "enis" is not found, as no word
// starts there.
bool kxMatchWordStarts(const kxCCollation& collation, const char* text, int32_t length,
                       const char* name) {
  const char* p = name;
  while (*p) {
    if (kxIsWordChar(static_cast<uint8_t>(*p))) {
      // The one-character test comes first to spare the two longer comparisons at most words.
      if (Equal1(collation, p, text) && (collation.CompareN(p, text, length, true) == 0 ||
                                         kxMatchIgnoringSeparators(collation, p, text))) {
        return true;
      }
      while (*p && kxIsWordChar(static_cast<uint8_t>(*p))) ++p;
    }
    while (*p && !kxIsWordChar(static_cast<uint8_t>(*p))) ++p;
  }
  return false;
}

// Word starts take precedence over anywhere when both flags are set. prefixAllowed matters only
// when neither is set; without it such a call finds nothing.
bool kxMatchName(const kxCCollation& collation, uint32_t flags, const char* text, int32_t length,
                 const char* name, bool prefixAllowed) {
  if (flags & kxSearchWordStarts) return kxMatchWordStarts(collation, text, length, name);
  if (flags & kxSearchAnywhere) {
    const int32_t n = static_cast<int32_t>(std::strlen(name));
    // The last start leaves room for the whole text: 5 characters and length 3 try 0, 1 and 2. A
    // text longer than the name is never compared.
    for (int32_t i = 0; i + length <= n; ++i) {
      if (Equal1(collation, name + i, text) &&
          collation.CompareN(name + i, text, length, true) == 0) {
        return true;
      }
    }
    return false;
  }
  return prefixAllowed && collation.CompareN(name, text, length, true) == 0;
}

void kxCSearchNameRange::Reset() {
  kind = 0;
  text.clear();
  first = last = -1;
  firstKey = 0;
  lastKey = 0xFFFFFFFFu;
}

// Keys are ordered by their low 24 bits, then by the top byte, so 0x02000010 comes before
// 0x01000011. Both bounds are inclusive, and the default bounds 0 and 0xFFFFFFFF admit every key.
bool kxCSearchNameRange::ContainsKey(uint32_t reference) const {
  if (!IsSet()) return false;
  auto below = [](uint32_t a, uint32_t b) {
    if ((a & 0xFFFFFFu) != (b & 0xFFFFFFu)) return (a & 0xFFFFFFu) < (b & 0xFFFFFFu);
    return (a >> 24) < (b >> 24);
  };
  return !below(reference, firstKey) && !below(lastKey, reference);
}

// Narrows rows a to b to those that begin with the key; b of -1 stands for the table's last row.
// An empty key takes the whole span and leaves the key bounds at their widest. kind becomes 1 only
// on success.
bool kxCSearchNameRange::SelectPrefix(int32_t a, int32_t b, const char* key,
                                      const kxCCollation& collation) {
  kind = 0;
  if (!table) return false;
  if (b == -1) b = table->RowCount();
  first = last = -1;
  firstKey = 0;
  lastKey = 0xFFFFFFFFu;
  text.clear();
  if (b < a || b < 1) return false;
  if (!key || !*key) {
    first = a;
    last = b;
    kind = 1;
    return true;
  }
  RowPrefixComparator cmp(table, collation);
  int32_t status = 0, f = -1, l = -1;
  if (!kxFindFirstRow(key, a, b, &cmp, &status, &f) || status != 1) return false;
  // The last row not above the key: it begins with the key once the first does.
  if (!kxFindLastRow(key, f, b, &cmp, &status, &l) || l < f) return false;
  kxSearchRow_t row;
  // If a row can't be read, its bound keeps the widest value, so ContainsKey admits more keys
  // rather than rejecting valid ones.
  if (table->ReadRow(f, &row)) firstKey = row.recordKey;
  if (table->ReadRow(l, &row)) lastKey = row.recordKey;
  first = f;
  last = l;
  // Just the stored copy is cut to the limit; the rows were found with the full key.
  text.assign(key, std::min(std::strlen(key), kxSearchTextChars));
  kind = 1;
  return true;
}

bool kxCSearchNameRange::SelectForCategory(int32_t cat, const char* key) {
  if (!table) return false;
  const bool hasKey = key && *key;
  // The same category and key as last time keep the current range, which saves the row searches.
  // An empty key is always selected anew.
  if (IsSet() && kind == 1 && category == cat && hasKey &&
      table->Collation().Compare(key, text.c_str(), true) == 0) {
    return true;
  }
  category = static_cast<int16_t>(cat);
  // Category -1 means all rows, numbered from 1, and ignores the key. Clearing the text keeps a
  // later call from taking this range for one selected by a key.
  if (cat == -1) {
    const int32_t rows = table->RowCount();
    text.clear();
    firstKey = 0;
    lastKey = 0xFFFFFFFFu;
    first = 1;
    last = rows;
    kind = rows > 0 ? 1 : 0;
    return rows > 0;
  }
  int32_t f = 0, l = 0;
  if (!table->CategoryRows(cat, &f, &l)) {
    Reset();
    return false;
  }
  const int16_t keep = category;
  const bool ok = SelectPrefix(f, l, key, table->CategoryCollation(cat));
  category = keep;
  // Drops whatever a failed selection left behind, so no half-set range stays in use.
  if (!ok) Reset();
  return ok;
}

}  // namespace kxsearch
