// Values the item screens share: the degree <-> 1e-5-degree conversions of
// item positions, and the symbol tables that turn a stored symbol or type
// name into the index the lists draw with.
#pragma once

#include <cstdint>
#include <map>
#include <string>

// Degrees (double) to 1e-5 degree: floor(x * 100000 + 0.5). NaN gives 0 and
// values beyond the int32 range saturate.
int32_t DegreesToE5(double degrees);
// 1e-5 degree back to degrees, in single precision as the items store it.
double E5ToDegrees(int32_t value);

// Texts by id, ids from a base: an item keeps (id - base) as its symbol.
class SymbolTable {
 public:
  explicit SymbolTable(int32_t baseId) : m_baseId(baseId) {}
  int32_t BaseId() const { return m_baseId; }
  // A later text for the same id replaces the earlier one.
  void Add(int32_t id, const std::u16string& text);
  void Clear();
  // The text of (base + index), or empty.
  std::u16string GetName(int32_t index) const;
  // (id - base) of exactly that text (case counts); the base id itself for
  // a text not in the table.
  int32_t GetIndex(const std::u16string& text) const;

 private:
  int32_t m_baseId;
  std::map<std::u16string, int32_t> m_ids;
  std::map<int32_t, std::u16string> m_texts;
};

// Waypoint symbols, ids from 472.
struct WaypointSymbolTable {
  static SymbolTable& Instance();
};
// Geocache types, ids from 808.
struct GeocacheTypeTable {
  static SymbolTable& Instance();
};
