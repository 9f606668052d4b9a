// A place layer group as the place databases read it: the catalogue's group
// record (member layers and their kind classes, the category codes of each
// member, the category map, where its rows live), with the parsers of its
// added fields and affixes and the symbol tables its code pairs resolve
// against. The place tables ask it for the kind class and member layer of a
// category code.
#pragma once

#include <cstdint>
#include <vector>

#include "kx/catalog/catalog.h"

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

// The place databases read the catalogue's group record; the groups line,
// the category distribution and the lookups by code are its own.
using kxCPlaceLayerGroup = kxGroupInfo_t;
using kxPlaceLayerEntry_t = kxGroupLayerEntry_t;
using kxPlaceCodePair_t = kxGroupCodePair_t;

// The parsers of a group's place settings, over the group record.
// "N !name! ..." of known field names; anything else empties the list.
bool kxGroupSetAddedFields(kxGroupInfo_t& group, const char* value);
// Fills affix list `which` (0 prefixes, 1 suffixes, 2 types) of the group's
// own normaliser, made on first use; a list that does not parse drops the
// normaliser.
bool kxGroupSetAffixes(kxGroupInfo_t& group, const char* words, const char* abbreviations,
                       int32_t which, bool useCache, const char* cacheKey);
// Each code pair's symbol index and data from the layer identifier's symbol
// table (the member's kind class as class byte).
void kxGroupResolveSymbols(kxGroupInfo_t& group);
