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

// Two-way table of names and codes; an item keeps (code - base) as its
// index, and image (base + index) is its picture. Names compare exactly.
class CodeNameTable {
 public:
  explicit CodeNameTable(int32_t baseCode = 0) : m_baseCode(baseCode) {}
  int32_t BaseId() const { return m_baseCode; }
  void SetBase(int32_t baseCode) { m_baseCode = baseCode; }
  // Each map takes its pair unless it holds the key already.
  void Insert(const std::u16string& name, int32_t code);
  void Clear();
  // The name of (base + index), or empty.
  std::u16string GetName(int32_t index) const;
  // (code - base) of exactly that name; the base code itself for a name not
  // in the table.
  int32_t GetIndex(const std::u16string& name) const;

 private:
  int32_t m_baseCode;
  std::map<std::u16string, int32_t> m_codes;
  std::map<int32_t, std::u16string> m_names;
};
using SymbolTable = CodeNameTable;

// Fill the tables with the waypoint symbols (base 472, 42 names) and the
// geocache types (base 808; "Unknown Cache" is a second name of 8).
void InitWaypointSymbols(CodeNameTable& table);
void InitGeocacheTypes(CodeNameTable& table);

// The application's instances, filled on first use.
struct WaypointSymbolTable {
  static CodeNameTable& Instance();
};
struct GeocacheTypeTable {
  static CodeNameTable& Instance();
};
inline CodeNameTable& GetWaypointSymbolTable() { return WaypointSymbolTable::Instance(); }
inline CodeNameTable& GetGeocacheTypeTable() { return GeocacheTypeTable::Instance(); }
