// Name affixes of a place layer group: prefix, suffix and type words a user
// may or may not type, each possibly abbreviated. A typed name splits into
// the stored (marked) form the place tables sort by: the base, then 0x09 and
// the type word, 0x10 and the prefix word, 0x11 and the suffix word; a
// stored name turns back into display text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kx/names/collation.h"

// Marker bytes of stored names.
constexpr char kxTypeMarker = 0x09;
constexpr char kxPrefixMarker = 0x10;
constexpr char kxSuffixMarker = 0x11;
// Every text SplitName writes holds at most 42 characters.
constexpr int32_t kxAffixNameChars = 42;

// One word list, shared by reference count: full words sorted by the
// layer's collation (first level), then abbreviations in configuration
// order, each mapped to its full word's sorted index.
struct kxCAffixList {
  std::vector<std::string> words;
  std::vector<int32_t> canonical;  // empty when there are no abbreviations
  uint16_t fullCount = 0;
  int32_t references = 1;

  uint16_t Count() const { return static_cast<uint16_t>(words.size()); }
  void Empty();
};

// The process-wide cache of lists by key text (the file they came from);
// emptied at map-set teardown.
class kxCAffixListCache {
 public:
  // A new reference to the list kept under the key; null when none.
  static kxCAffixList* Take(const char* key);
  // Keeps a reference; a list already kept under the key stays.
  static void Store(const char* key, kxCAffixList* list);
  static void Clear();
  static int32_t Count();
};

class kxCNameAffixes {
 public:
  enum : int32_t { kPrefixes = 0, kSuffixes = 1, kTypes = 2 };

  kxCNameAffixes();
  ~kxCNameAffixes();
  kxCNameAffixes(const kxCNameAffixes&) = delete;
  kxCNameAffixes& operator=(const kxCNameAffixes&) = delete;

  // Fills list `which` from a word list ("N w1 ... wN") and an optional
  // abbreviation list ("K a1 i1 ... aK iK", split at tabs and line ends),
  // full words sorted under the collation `kind`. With the cache, a list
  // kept under the key is shared instead, and a parsed one is kept. False,
  // the list empty, for a malformed list.
  bool SetList(int32_t which, const char* words, const char* abbreviations, uint16_t kind,
               bool useCache, const char* cacheKey);
  static void ReleaseList(kxCAffixList* list);
  const kxCAffixList* List(int32_t which) const { return m_lists[which]; }

  void SetApostrophe(bool on) { m_apostrophe = on; }
  bool Apostrophe() const { return m_apostrophe; }

  int32_t CanonicalIndex(int32_t i, int32_t which) const;
  // The canonical word of index i of a list ("" outside it).
  const char* Word(int32_t i, int32_t which) const;

  // A leading prefix word; *rest is the text after it.
  bool FindPrefix(const char* name, int32_t* index, const char** rest) const;
  // A trailing suffix (type) word; the name is cut at the space before it.
  bool FindSuffix(char* name, int32_t* index) const;
  bool FindType(char* name, int32_t* index) const;

  // Each output (any may be null) holds kxAffixNameChars + 1 bytes: the
  // stored name, the base, the text after the prefix, and that text with
  // the prefix marker and word. Answers whether an affix was found.
  bool SplitName(const char* text, char* stored, char* base, char* rest, char* restWithPrefix,
                 const kxCCollation& collation, bool primaryOnly);
  // Cuts a stored name in place at its first 0x03, 0x02 and 0x01 and hands
  // out its parts; an absent part is null.
  static void SplitStored(char* stored, char** base, char** type, char** prefix, char** suffix);
  // "prefix base type suffix" from at most 42 characters of a stored name;
  // answers whether any affix was present.
  bool DisplayName(const char* stored, char* out, uint32_t outSize) const;

 private:
  bool Parse(kxCAffixList& list, const char* words, const char* abbreviations, uint16_t kind);
  bool FindTrailing(int32_t which, char* name, int32_t* index) const;

  kxCAffixList* m_lists[3];
  bool m_apostrophe = false;
  kxCCollation m_collation;
  bool m_primaryOnly = true;
};

// Map-set teardown: empties the sort-order table and the affix list cache.
void kxReleaseNameTables();
