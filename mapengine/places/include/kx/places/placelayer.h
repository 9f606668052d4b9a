// A place layer group as the place databases read it: its member layers and
// their kind classes, the category codes of each member ("GROUPS" line), the
// category map ("CAT_DISTRIBUTION"), and where its rows live (global place
// table number, database index, layer identifier). The place tables ask it
// for the kind class and member layer of a category code.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class kxCNameAffixes;

// The engine's field names, looked up by the groups' added-field lists.
namespace kxPlaceFieldNames {
// The index of a name, added when new.
uint16_t Add(const char* name);
// -1 when unknown.
int32_t Find(const char* name);
void Clear();
}  // namespace kxPlaceFieldNames

// The symbol tables of the layer identifiers: entries sorted by class byte
// and value, searched by both.
struct kxLayerSymbol_t {
  uint8_t layerClass = 0;
  uint16_t value = 0;
  uint32_t data = 0;
};
namespace kxLayerSymbolTables {
// Sorts and keeps the entries for the layer identifier.
void Set(int16_t layerId, std::vector<kxLayerSymbol_t> entries);
// The position of {class, value} in the identifier's table, -1 none.
int32_t Find(int16_t layerId, uint8_t layerClass, uint16_t value, uint32_t* data);
void Clear();
}  // namespace kxLayerSymbolTables

// A layer of the map configuration as a groups line names it.
struct kxPlaceLayerEntry_t {
  int16_t kind = 0;    // the layer's kind value
  int16_t key = -1;    // every member of a group shares it
  int16_t group = -1;  // written by ParseGroupsLine
};

struct kxPlaceCodePair_t {
  int16_t member = 0;
  uint16_t value = 0;
  int16_t symbol = -1;
  uint32_t symbolData = 0;
};

class kxCPlaceLayerGroup {
 public:
  // At most this many code pairs in one group.
  static constexpr size_t kMaxCodePairs = 256;

  void Clear();
  // "N name layer ( v v ) ...": false leaves the group cleared. `used` holds
  // one byte per layer (set for layers another group took).
  bool ParseGroupsLine(const char* line, uint8_t* used, kxPlaceLayerEntry_t* layers,
                       uint16_t layerCount, int16_t groupNumber, uint16_t layerOffset,
                       bool keepPrefix);
  // "M k ( c c ) k ( c ) ...": every code 1..M assigned once, the members in
  // order up to the last one.
  bool ParseCategoryDistribution(const char* value);
  // "N !name! ..." of known field names; anything else empties the list.
  bool ParseFieldList(const char* value);
  const std::vector<uint16_t>& Fields() const { return m_fields; }
  // Fills affix list `which` (0 prefixes, 1 suffixes, 2 types) of the
  // group's own normaliser, made on first use; a list that does not parse
  // drops the normaliser.
  bool SetAffixes(const char* words, const char* abbreviations, int32_t which, bool useCache,
                  const char* cacheKey);
  // Each code pair's symbol index and data from the layer identifier's
  // symbol table (the member's kind class as class byte).
  void ResolveSymbols();
  bool HasCategoryMap() const { return m_hasMap; }
  void SizeCategoryMap(uint16_t n);

  int16_t GetKindClass(uint8_t code) const { return Element(m_kindClasses, code); }
  int16_t GetMemberLayer(uint8_t code) const { return Element(m_members, code); }

  std::string name = "not_defined";
  uint16_t collationKind = 2;
  int16_t layerKey = -1;
  int16_t layerId = 0;      // layer identifier shared with the place tables
  int16_t placeTable = -1;  // global place table number once translated
  int16_t database = -1;    // database index
  bool hasAddressRanges = false;
  bool marineOrTopographic = false;   // names come from the layer directory
  kxCNameAffixes* affixes = nullptr;  // borrowed
  uint8_t addressInfo = 0, properlySorted = 0, noNames = 0;

  const std::vector<int16_t>& KindClasses() const { return m_kindClasses; }
  const std::vector<int16_t>& Members() const { return m_members; }
  const std::vector<kxPlaceCodePair_t>& CodePairs() const { return m_pairs; }
  const std::vector<int16_t>& CategoryMap() const { return m_map; }
  void SetMembers(std::vector<int16_t> members, std::vector<int16_t> kindClasses) {
    m_members = std::move(members);
    m_kindClasses = std::move(kindClasses);
  }

 private:
  int16_t Element(const std::vector<int16_t>& v, uint8_t code) const;

  std::vector<int16_t> m_kindClasses;
  std::vector<int16_t> m_members;
  std::vector<kxPlaceCodePair_t> m_pairs;
  bool m_hasMap = false;
  std::vector<int16_t> m_map;  // code c at c - 1; -1 unassigned
  std::vector<uint16_t> m_fields;
  std::shared_ptr<kxCNameAffixes> m_ownAffixes;
};
