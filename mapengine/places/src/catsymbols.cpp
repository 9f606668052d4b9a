// Category symbol table: items per category and subcategory from a
// configuration line. The line is map configuration, outside input:
// categories and subcategories are range-checked before they index.
#include "kx/places/catsymbols.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "kx/places/recordset.h"

namespace {

// Succeeds only if the whole token is a number, so "12a" ends the parsing in Build(). Values too
// large for 64 bits saturate and are then caught by the range checks there.
bool ReadInt(std::istringstream& in, int64_t* out) {
  std::string t;
  if (!(in >> t)) return false;
  char* end = nullptr;
  *out = std::strtoll(t.c_str(), &end, 10);
  return end && !*end;
}

}  // namespace

// An empty name and a name that is not in m_named have separate defaults; of equal names the first
// counts.
uint16_t kxCategorySymbolTable::ValueA(const std::string& name) const {
  if (name.empty()) return m_defaults.emptyA;
  for (const Named& n : m_named) {
    if (n.name == name) return n.a;
  }
  return m_defaults.a;
}

uint16_t kxCategorySymbolTable::ValueB(const std::string& name) const {
  if (name.empty()) return m_defaults.emptyB;
  for (const Named& n : m_named) {
    if (n.name == name) return n.b;
  }
  return m_defaults.b;
}

bool kxCategorySymbolTable::Build(PlaceRecordSet* set, const char* line, bool withSubcategories,
                                  const Defaults& defaults) {
  // The table is built once; later calls keep it, whatever their arguments.
  if (m_built) return true;
  if (!set || !set->EnsureInitialised()) return false;
  std::vector<int32_t> counts;
  for (int32_t i = 0; i < set->CategoryCount(); ++i) {
    counts.push_back(static_cast<int32_t>(set->GetCategory(i)->subcategories.size()));
  }
  return Build(counts, line, withSubcategories, defaults);
}

bool kxCategorySymbolTable::Build(const std::vector<int32_t>& subcategoryCounts, const char* line,
                                  bool withSubcategories, const Defaults& defaults) {
  if (m_built) return true;
  m_defaults = defaults;
  m_withSubcategories = withSubcategories;
  m_categories.clear();
  m_total = 0;
  for (int32_t count : subcategoryCounts) {
    Category c;
    c.subcategories = withSubcategories ? std::max(count, 0) : 0;
    // Slot 0 belongs to the category itself and slots 1 to n to its subcategories. They point to
    // item 0, the default item added below, until an entry names them.
    c.items.assign(static_cast<size_t>(c.subcategories) + 1, 0);
    c.b.assign(static_cast<size_t>(c.subcategories) + 1, defaults.b);
    m_total += c.subcategories;
    m_categories.push_back(std::move(c));
  }
  const int64_t n = static_cast<int64_t>(m_categories.size());
  m_items.assign(1, Item{defaults.a, 255});

  std::istringstream in(line ? line : "");
  int64_t k = 0;
  if (ReadInt(in, &k) && k > 0) {
    // Caps the entries taken from the line, skipped ones included.
    const int64_t entries = std::min<int64_t>(k, withSubcategories ? m_total : n);
    for (int64_t e = 0; e < entries; ++e) {
      int64_t c = 0, s = 0;
      std::string name;
      // Tokens are read in the order category, subcategory, name. A broken entry ends the loop but
      // keeps what came before; an unknown category is only skipped, as its tokens are already
      // consumed.
      if (!ReadInt(in, &c) || (withSubcategories && !ReadInt(in, &s)) || !(in >> name)) break;
      if (c < 1 || c > n) continue;
      Category& cat = m_categories[static_cast<size_t>(c - 1)];
      const int32_t item = static_cast<int32_t>(m_items.size());
      if (!withSubcategories) {
        m_items.push_back({ValueA(name), static_cast<uint16_t>(c)});
        cat.items[0] = item;
        cat.b[0] = ValueB(name);
      } else if (s == -1) {
        m_items.push_back({ValueA(name), static_cast<uint16_t>(c)});
        // Covers the category and its subcategories and overwrites earlier entries, so order
        // counts: "2 4 -1 A 4 2 B" gives B to subcategory 2 of category 4 and A to its other
        // slots; the other way round A would take them all.
        std::fill(cat.items.begin(), cat.items.end(), item);
        std::fill(cat.b.begin(), cat.b.end(), ValueB(name));
      } else if (s >= 0 && s <= cat.subcategories) {
        m_items.push_back({ValueA(name), static_cast<uint16_t>(c)});
        cat.items[static_cast<size_t>(s)] = item;
        cat.b[static_cast<size_t>(s)] = ValueB(name);
      }
    }
  }
  m_built = true;
  return true;
}

// Returns -1 for an unknown category, but an unknown subcategory falls back to slot 0: with three
// subcategories s = 3 gives 3 and s = 4 gives 0.
int32_t kxCategorySymbolTable::Slot(int32_t c, int32_t s) const {
  if (!m_built || c < 1 || c > static_cast<int32_t>(m_categories.size())) return -1;
  const Category& cat = m_categories[static_cast<size_t>(c - 1)];
  return m_withSubcategories && s > 0 && s <= cat.subcategories ? s : 0;
}

// A result of 0 is the default item, -1 an unknown category.
int32_t kxCategorySymbolTable::GetItemIndex(int32_t c, int32_t s) const {
  int32_t slot = Slot(c, s);
  return slot < 0 ? -1 : m_categories[static_cast<size_t>(c - 1)].items[static_cast<size_t>(slot)];
}

int32_t kxCategorySymbolTable::GetValueB(int32_t c, int32_t s) const {
  int32_t slot = Slot(c, s);
  return slot < 0 ? -1 : m_categories[static_cast<size_t>(c - 1)].b[static_cast<size_t>(slot)];
}

const kxCategorySymbolTable::Item* kxCategorySymbolTable::GetItem(int32_t i) const {
  return i >= 0 && static_cast<size_t>(i) < m_items.size() ? &m_items[static_cast<size_t>(i)]
                                                           : nullptr;
}

bool kxCategorySymbolTable::HasNamed(const char* name) const {
  for (const Named& n : m_named)
    if (name && n.name == name) return true;
  return false;
}

// Compares values, not names: names that share a value list the same pairs, and an unknown name
// lists those that hold the default value.
void kxCategorySymbolTable::ListPairsWithSymbol(const char* name, std::vector<Pair>* out) const {
  if (!out) return;
  out->clear();
  const uint16_t v = ValueB(name ? name : "");
  for (size_t i = 0; i < m_categories.size(); ++i) {
    const Category& cat = m_categories[i];
    for (int32_t j = 0; j <= cat.subcategories; ++j) {
      if (cat.b[static_cast<size_t>(j)] != v) continue;
      // Categories count from 1 in the result, and 255 stands for the category itself (slot 0).
      out->push_back({static_cast<uint8_t>(i + 1), static_cast<uint8_t>(j == 0 ? 255 : j)});
    }
  }
}
