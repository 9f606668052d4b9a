// Collations of place names: kind 0 "NO_CASE" (ASCII case-insensitive),
// kind 1 "COMPOSITE_KEY" (two-level weights over Windows-1252 text), kind 2
// "CASE" (plain bytes) and kinds 3 and up, the sort orders loaded from files
// the map configuration names. A collation is a small value object pointing
// at tables it does not own: the built-in ones or a record of the
// process-wide sort-order table.
#pragma once

#include <array>
#include <cstdint>

#include "kx/kxstring.h"

// One code point of the code page and the byte that carries it.
struct kxUnicodeIndexEntry_t {
  uint16_t code;
  uint8_t byte;
};

class kxCCollation {
 public:
  enum : uint16_t { kNoCase = 0, kCompositeKey = 1, kCase = 2, kFirstLoaded = 3 };

  kxCCollation() { Select(kNoCase); }

  // Binds the kind; a kind naming no loaded sort order leaves the
  // collation without weights (callers select only kinds they were given).
  void Select(uint16_t kind);
  uint16_t Kind() const { return m_kind; }

  // -1, 0 or 1; kind 2 answers strcmp's value.
  int32_t Compare(const char* a, const char* b, bool primaryOnly) const;
  // The same over at most n characters; 0 for n = 0.
  int32_t CompareN(const char* a, const char* b, int32_t n, bool primaryOnly) const;
  // 0 below '0', 1-10 digits, 11 for 0x3A-0x40, 12-37 letters, 38 the rest.
  uint8_t GetCharClass(uint8_t c) const;
  // The normalised byte: capitals without accents, markers (0x01, 0x02,
  // 0x09, 0x10, 0x11) to 0 when mapMarkers, '-' to a space when mapHyphen.
  uint8_t MapChar(uint8_t c, bool mapMarkers, bool mapHyphen) const;
  bool HasNormaliseMap() const { return m_normalise != nullptr; }

  const uint8_t* PrimaryWeights() const { return m_primary; }
  const uint8_t* SecondaryWeights() const { return m_secondary; }
  const uint8_t* CharClasses() const { return m_classes; }
  const uint8_t* NormaliseMap() const { return m_normalise; }
  const uint16_t* CodePageMap() const { return m_toUnicode; }
  const kxUnicodeIndexEntry_t* UnicodeIndex() const { return m_unicodeIndex; }
  int32_t CodePage() const { return m_codePage; }

  // Kind 1, bound at program start.
  static const kxCCollation& GetDefault();
  // Kind 0 without tables: for record sets and indexes with no collation.
  static const kxCCollation& Empty();

 private:
  int32_t Weighted(const uint8_t* w, const uint8_t* a, const uint8_t* b, int32_t n) const;

  uint16_t m_kind = kNoCase;
  const uint8_t* m_primary = nullptr;
  const uint8_t* m_secondary = nullptr;
  const uint8_t* m_classes = nullptr;
  const uint8_t* m_normalise = nullptr;
  const uint16_t* m_toUnicode = nullptr;
  const kxUnicodeIndexEntry_t* m_unicodeIndex = nullptr;
  int32_t m_codePage = 1252;
};

// The built-in Windows-1252 tables.
namespace kxBuiltinCollation {
extern const std::array<uint8_t, 256> kPrimary;
extern const std::array<uint8_t, 256> kSecondary;
extern const std::array<uint8_t, 256> kClasses;
extern const std::array<uint8_t, 256> kNormalise;
extern const std::array<uint16_t, 256> kToUnicode;
extern const std::array<kxUnicodeIndexEntry_t, 256> kUnicodeIndex;
}  // namespace kxBuiltinCollation

// Character classes from primary weights; false (out untouched) when the
// digits and letters do not weigh strictly upwards.
bool kxDeriveCharClasses(const uint8_t* weights, uint8_t* out);

// One loaded sort order. Tables past its section count are unused.
struct kxSortOrder_t {
  virtual ~kxSortOrder_t() { name.ReleaseCrt(); }
  kxCString name;  // the path it came from
  uint16_t sections = 0;
  uint8_t primary[256] = {};
  uint8_t secondary[256] = {};
  uint8_t classes[256] = {};
  uint8_t normalise[256] = {};
  uint16_t toUnicode[256] = {};
  kxUnicodeIndexEntry_t unicodeIndex[256] = {};
  int32_t codePage = -1;
};

// The process-wide table of loaded sort orders; kind = index + 3. Records
// are allocated one by one, so a collation's pointers into one stay valid
// while the table grows; they go only with Clear (map-set teardown).
class kxCSortOrderTable {
 public:
  // The kind of the sort order in a file (engine file services; the path
  // may lie in a mounted image), loading it on first use; -1 when the file
  // cannot be read, its section count is outside 1-4, it is shorter than
  // its sections, or the table cannot grow.
  static int32_t FromFile(const char* path);
  static int32_t Count();
  // Null outside the table.
  static const kxSortOrder_t* At(int32_t index);
  static void Clear();
};

// The kind a configuration value names: "NO_CASE", "COMPOSITE_KEY", "CASE"
// or a loaded sort order's name, all without regard to ASCII case;
// defaultKind for null, empty or unknown names.
int32_t kxSortOrderByName(const char* name, int32_t defaultKind);

// ASCII case-insensitive compares answering the folded bytes' difference.
int32_t kxStrICmp(const char* a, const char* b);
int32_t kxStrNICmp(const char* a, const char* b, int32_t n);
