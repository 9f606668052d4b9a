// Degree conversions and symbol tables of the item screens.
#include "items/itemvalues.h"

#include <cmath>
#include <limits>

// Rounds to the nearest unit, with halves going up: adding 0.5 and taking the floor turns
// 12.345678 into 1234568.3 and then 1234568, and -0.00002 into -1.5 and then -2. For the latter
// the nudge gives -2.1, which the cast cuts back to -2.
int32_t DegreesToE5(double degrees) {
  // NaN compares false with everything, so it would pass both range checks below and reach the
  // integer cast, which is undefined for it.
  if (std::isnan(degrees)) return 0;
  const double floored = std::floor(degrees * 100000.0 + 0.5);
  // The range is checked in double, which holds both int32 limits exactly, because casting an
  // out-of-range double is undefined. Infinities end at these two checks as well.
  if (floored >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  if (floored <= static_cast<double>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  // The floor is whole already; the nudge keeps the truncation on it.
  return static_cast<int32_t>(degrees >= 0 ? floored + 0.1 : floored - 0.1);
}

// The product is formed in float and widened afterwards, so the result has float precision only.
// Between 128 and 256 degrees neighbouring floats lie about 0.000015 apart, so two adjacent inputs
// can give the same degrees.
double E5ToDegrees(int32_t value) {
  return static_cast<double>(static_cast<float>(value) * 0.00001f);
}

// Takes the full code, not an index. emplace leaves an entry that is already there untouched, so
// the order of calls matters when a name or code comes twice.
void CodeNameTable::Insert(const std::u16string& name, int32_t code) {
  m_codes.emplace(name, code);
  m_names.emplace(code, name);
}

void CodeNameTable::Clear() {
  m_codes.clear();
  m_names.clear();
}

// The index counts from the base code: with base 472, index 13 looks up code 485, "Fuel". An index
// without an entry gives an empty string.
std::u16string CodeNameTable::GetName(int32_t index) const {
  auto it = m_names.find(m_baseCode + index);
  return it != m_names.end() ? it->second : std::u16string();
}

// A name that is not in the table gives the base code itself. For the waypoint symbols that is
// 472, well past the last index 41, and GetName(472) would look up 944 and return an empty string.
int32_t CodeNameTable::GetIndex(const std::u16string& name) const {
  auto it = m_codes.find(name);
  return it != m_codes.end() ? it->second - m_baseCode : m_baseCode;
}

void InitWaypointSymbols(CodeNameTable& table) {
  static const char16_t* const kNames[] = {u"Airport",
                                           u"Amusement Park",
                                           u"Aerial",
                                           u"ATM",
                                           u"Auto Repair",
                                           u"Boating",
                                           u"Box",
                                           u"Camping",
                                           u"Crossed Square",
                                           u"Exit Ramp",
                                           u"First Aid",
                                           u"Nav Aid",
                                           u"Buoy",
                                           u"Fuel",
                                           u"Garden",
                                           u"Golf",
                                           u"Hotel",
                                           u"House",
                                           u"Hunting/Fishing",
                                           u"Large City",
                                           u"Lighthouse",
                                           u"Major City",
                                           u"Marina",
                                           u"Medium City",
                                           u"Museum",
                                           u"Obstruction",
                                           u"Park",
                                           u"Resort",
                                           u"Restaurant",
                                           u"Rock",
                                           u"RV Service",
                                           u"Scuba",
                                           u"Shooting",
                                           u"Sight Seeing",
                                           u"Small City",
                                           u"Sounding",
                                           u"Sports Arena",
                                           u"Tourist Info",
                                           u"Truck Service",
                                           u"Winery",
                                           u"Wreck",
                                           u"Zoo"};
  table.SetBase(472);
  // The position in the list fixes the code, from "Airport" at 472 to "Zoo" at 513, so reordering
  // or inserting a name shifts the codes after it. The count 42 is written out and has to change
  // along with the list.
  for (int32_t i = 0; i < 42; ++i) table.Insert(kNames[i], 472 + i);
}

// Codes are spelled out here because the list is not in code order and has a gap: 821 has no
// entry, so GetName(13) is empty while index 14 is "Found Cache". Two names share 816, and both
// give index 8 from GetIndex.
void InitGeocacheTypes(CodeNameTable& table) {
  static const struct {
    int32_t code;
    const char16_t* name;
  } kTypes[] = {{808, u"Cache In Trash Out Event"},
                {809, u"Earthcache"},
                {810, u"Event Cache"},
                {822, u"Found Cache"},
                {811, u"GPS Adventures Maze Exhibit"},
                {812, u"Letterbox Hybrid"},
                {813, u"Locationless (Reverse) Cache"},
                {814, u"Mega-Event Cache"},
                {815, u"Multi-cache"},
                {816, u"Mystery Cache"},
                {816, u"Unknown Cache"},
                {817, u"Project APE Cache"},
                {819, u"Virtual Cache"},
                {820, u"Webcam Cache"},
                {818, u"Traditional Cache"}};
  table.SetBase(808);
  for (const auto& t : kTypes) table.Insert(t.name, t.code);
}

// The table is built on the first call, once even if several threads arrive together. It is never
// deleted, so references to it stay valid while other static objects are destroyed at exit.
CodeNameTable& WaypointSymbolTable::Instance() {
  static CodeNameTable* table = [] {
    auto* t = new CodeNameTable();
    InitWaypointSymbols(*t);
    return t;
  }();
  return *table;
}

CodeNameTable& GeocacheTypeTable::Instance() {
  static CodeNameTable* table = [] {
    auto* t = new CodeNameTable();
    InitGeocacheTypes(*t);
    return t;
  }();
  return *table;
}
