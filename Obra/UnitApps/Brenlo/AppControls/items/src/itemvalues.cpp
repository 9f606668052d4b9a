// Degree conversions and symbol tables of the item screens.
#include "items/itemvalues.h"

#include <cmath>
#include <limits>

int32_t DegreesToE5(double degrees) {
  if (std::isnan(degrees)) return 0;
  const double floored = std::floor(degrees * 100000.0 + 0.5);
  if (floored >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  if (floored <= static_cast<double>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  // The floor is whole already; the nudge keeps the truncation on it.
  return static_cast<int32_t>(degrees >= 0 ? floored + 0.1 : floored - 0.1);
}

double E5ToDegrees(int32_t value) {
  return static_cast<double>(static_cast<float>(value) * 0.00001f);
}

void SymbolTable::Add(int32_t id, const std::u16string& text) {
  auto old = m_texts.find(id);
  if (old != m_texts.end()) m_ids.erase(old->second);
  m_texts[id] = text;
  m_ids[text] = id;
}

void SymbolTable::Clear() {
  m_ids.clear();
  m_texts.clear();
}

std::u16string SymbolTable::GetName(int32_t index) const {
  auto it = m_texts.find(m_baseId + index);
  return it != m_texts.end() ? it->second : std::u16string();
}

int32_t SymbolTable::GetIndex(const std::u16string& text) const {
  auto it = m_ids.find(text);
  return it != m_ids.end() ? it->second - m_baseId : m_baseId;
}

SymbolTable& WaypointSymbolTable::Instance() {
  static SymbolTable* table = new SymbolTable(472);
  return *table;
}

SymbolTable& GeocacheTypeTable::Instance() {
  static SymbolTable* table = new SymbolTable(808);
  return *table;
}
