/*
 * Compares and classifies place names through table pointers that Select binds for a kind. Compare
 * and CompareN use plain bytes, folded ASCII or one to two levels of weights, depending on the
 * kind and on which tables are bound. GetCharClass and MapChar look up single bytes in the same
 * object, with built-in rules for kinds that bind no table. kxSortOrderByName turns a configured
 * name into the kind to pass to Select.
 */
#include <cctype>
#include <cstring>

#include "kx/names/collation.h"

namespace {

// Only a-z change; accented bytes stay as they are.
uint8_t Fold(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c; }

int32_t Sign(int32_t r) { return r < 0 ? -1 : (r > 0 ? 1 : 0); }

// Case-insensitive walk over at most n characters (n < 0: no limit).
int32_t FoldedCompare(const uint8_t* a, const uint8_t* b, int32_t n) {
  for (int32_t i = 0; n < 0 || i < n; ++i) {
    const uint8_t fa = Fold(a[i]), fb = Fold(b[i]);
    if (fa != fb) return fa < fb ? -1 : 1;
    if (a[i] == 0) break;
  }
  return 0;
}

}  // namespace

void kxCCollation::Select(uint16_t kind) {
  using namespace kxBuiltinCollation;
  m_kind = kind;
  m_toUnicode = kToUnicode.data();
  m_unicodeIndex = kUnicodeIndex.data();
  m_codePage = 1252;
  // Cleared first so that rebinding leaves no table of the previous kind behind. Kinds 0 and 2
  // keep these nulls.
  m_primary = m_secondary = m_classes = m_normalise = nullptr;
  if (kind == kCompositeKey) {
    m_primary = kPrimary.data();
    m_secondary = kSecondary.data();
    m_classes = kClasses.data();
    m_normalise = kNormalise.data();
    return;
  }
  if (kind < kFirstLoaded) return;
  const kxSortOrder_t* r = kxCSortOrderTable::At(kind - kFirstLoaded);
  if (!r) return;
  m_primary = r->primary;
  // A table the file did not supply stays null, which makes Compare skip the second level and
  // MapChar return bytes unchanged.
  m_secondary = r->sections >= 2 ? r->secondary : nullptr;
  m_classes = r->classes;
  m_normalise = r->sections >= 3 ? r->normalise : nullptr;
  if (r->sections == 4) {
    m_toUnicode = r->toUnicode;
    m_unicodeIndex = r->unicodeIndex;
  }
  m_codePage = r->codePage;
}

// Difference of the first differing weights; 0 where both weigh the same
// and either string ends. n < 0: no limit.
int32_t kxCCollation::Weighted(const uint8_t* w, const uint8_t* a, const uint8_t* b,
                               int32_t n) const {
  for (int32_t i = 0; n < 0 || i < n; ++i) {
    const int32_t wa = w[a[i]], wb = w[b[i]];
    if (wa != wb) return wa - wb;
    // Stops at the shorter string's end even if its terminator weighs the same as the other's
    // character; going on would read past it.
    if (a[i] == 0 || b[i] == 0) break;
  }
  return 0;
}

int32_t kxCCollation::Compare(const char* a, const char* b, bool primaryOnly) const {
  if (m_kind == kCase) return std::strcmp(a, b);
  const auto* ua = reinterpret_cast<const uint8_t*>(a);
  const auto* ub = reinterpret_cast<const uint8_t*>(b);
  if (m_kind == kNoCase || !m_primary) return FoldedCompare(ua, ub, -1);
  int32_t r = Weighted(m_primary, ua, ub, -1);
  // The second level counts only when the whole first level ties, so a late primary difference
  // outranks an early secondary one.
  if (r == 0 && !primaryOnly && m_secondary) r = Weighted(m_secondary, ua, ub, -1);
  return Sign(r);
}

int32_t kxCCollation::CompareN(const char* a, const char* b, int32_t n, bool primaryOnly) const {
  // Must come before the helpers, which take a negative n as no limit.
  if (n <= 0) return 0;
  if (m_kind == kCase) return std::strncmp(a, b, static_cast<size_t>(n));
  const auto* ua = reinterpret_cast<const uint8_t*>(a);
  const auto* ub = reinterpret_cast<const uint8_t*>(b);
  if (m_kind == kNoCase || !m_primary) return FoldedCompare(ua, ub, n);
  int32_t r = Weighted(m_primary, ua, ub, n);
  if (r == 0 && !primaryOnly && m_secondary) r = Weighted(m_secondary, ua, ub, n);
  return Sign(r);
}

uint8_t kxCCollation::GetCharClass(uint8_t c) const {
  if (m_kind == kCompositeKey || m_kind >= kFirstLoaded) return m_classes ? m_classes[c] : 0;
  const int u = std::toupper(c);
  // 'A' is 65 - 53 = 12 and 'Z' 90 - 53 = 37; '0' is 48 - 47 = 1 and '9' 10.
  if (u >= 'A' && u <= 'Z') return static_cast<uint8_t>(u - 53);
  if (u >= '0' && u <= '9') return static_cast<uint8_t>(u - 47);
  if (u < '0') return 0;
  if (u <= 0x40) return 11;
  return 38;
}

uint8_t kxCCollation::MapChar(uint8_t c, bool mapMarkers, bool mapHyphen) const {
  if (m_kind >= kFirstLoaded && !m_normalise) return c;
  // The exemptions come before the lookup because the table itself knows nothing of the two flags.
  if (!mapHyphen && c == '-') return c;
  if (!mapMarkers && (c == 0x01 || c == 0x02 || c == 0x09 || c == 0x10 || c == 0x11)) return c;
  // Kinds 0 and 2 use the built-in map here although HasNormaliseMap answers false for them.
  return m_kind < kFirstLoaded ? kxBuiltinCollation::kNormalise[c] : m_normalise[c];
}

const kxCCollation& kxCCollation::GetDefault() {
  // Built once, on the first call.
  static const kxCCollation collation = [] {
    kxCCollation c;
    c.Select(kCompositeKey);
    return c;
  }();
  return collation;
}

const kxCCollation& kxCCollation::Empty() {
  static const kxCCollation collation;
  return collation;
}

int32_t kxStrICmp(const char* a, const char* b) {
  const auto* ua = reinterpret_cast<const uint8_t*>(a);
  const auto* ub = reinterpret_cast<const uint8_t*>(b);
  for (;; ++ua, ++ub) {
    // Bytes are compared unsigned, so those from 0x80 up sort after ASCII. With equal folded
    // bytes, a zero in one string means both have ended.
    const int32_t d = Fold(*ua) - Fold(*ub);
    if (d != 0 || *ua == 0) return d;
  }
}

int32_t kxStrNICmp(const char* a, const char* b, int32_t n) {
  const auto* ua = reinterpret_cast<const uint8_t*>(a);
  const auto* ub = reinterpret_cast<const uint8_t*>(b);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t d = Fold(ua[i]) - Fold(ub[i]);
    if (d != 0 || ua[i] == 0) return d;
  }
  return 0;
}

int32_t kxSortOrderByName(const char* name, int32_t defaultKind) {
  if (!name || !*name) return defaultKind;
  // The order must match the enum, as the array index is returned as the kind. Built-in names win
  // over loaded ones.
  static const char* const kBuiltin[] = {"NO_CASE", "COMPOSITE_KEY", "CASE"};
  for (int32_t k = 0; k < 3; ++k)
    if (kxStrICmp(name, kBuiltin[k]) == 0) return k;
  const int32_t count = kxCSortOrderTable::Count();
  for (int32_t i = 0; i < count; ++i) {
    const kxSortOrder_t* r = kxCSortOrderTable::At(i);
    // The second loaded order, index 1, gives kind 4.
    if (r && kxStrICmp(name, r->name.c_str()) == 0) return i + kxCCollation::kFirstLoaded;
  }
  return defaultKind;
}
