// Category symbol table of a record set: the (category, subcategory) code
// pairs of its points of interest mapped to two symbol values, A and B,
// by the named entries a configuration line assigns to them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class PlaceRecordSet;

class kxCategorySymbolTable {
 public:
  struct Named {
    std::string name;
    uint16_t a = 0, b = 0;
  };
  struct Defaults {
    uint16_t a = 0, emptyA = 0, b = 0, emptyB = 0;
  };
  struct Item {
    uint16_t a = 0;
    uint16_t category = 255;
  };
  struct Pair {
    uint8_t category = 0, subcategory = 255;  // 255: the category itself
  };

  explicit kxCategorySymbolTable(std::vector<Named> named = {}) : m_named(std::move(named)) {}

  // Once: true when already built. The line: "K c s name ..." with
  // subcategories (s -1 all of the category), "K c name ..." without.
  bool Build(PlaceRecordSet* set, const char* line, bool withSubcategories,
             const Defaults& defaults);
  // The same over the subcategory counts of categories 1..n.
  bool Build(const std::vector<int32_t>& subcategoryCounts, const char* line,
             bool withSubcategories, const Defaults& defaults);
  bool IsBuilt() const { return m_built; }

  int32_t GetItemIndex(int32_t category, int32_t subcategory) const;
  int32_t GetValueB(int32_t category, int32_t subcategory) const;
  const Item* GetItem(int32_t i) const;
  int32_t ItemCount() const { return static_cast<int32_t>(m_items.size()); }
  // Whether the named entries list the name.
  bool HasNamed(const char* name) const;
  // Every pair whose B value is the named entry's.
  void ListPairsWithSymbol(const char* name, std::vector<Pair>* out) const;

 private:
  uint16_t ValueA(const std::string& name) const;
  uint16_t ValueB(const std::string& name) const;
  // The element of category c for subcategory s; -1 outside.
  int32_t Slot(int32_t c, int32_t s) const;

  std::vector<Named> m_named;
  Defaults m_defaults;
  bool m_built = false;
  bool m_withSubcategories = false;
  struct Category {
    std::vector<int32_t> items;  // index 0: the category itself
    std::vector<uint16_t> b;
    int32_t subcategories = 0;
  };
  std::vector<Category> m_categories;
  std::vector<Item> m_items;
  int32_t m_total = 0;
};
