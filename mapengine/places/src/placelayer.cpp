// The place settings of a group record: its added fields and name affixes,
// its code pairs' symbols, and the registries they are looked up in. Map
// configuration is outside input: counts are range-checked.
#include "kx/places/placelayer.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "kx/catalog/grouptext.h"
#include "kx/names/affixes.h"

namespace {

// Guards both registries below. It is not recursive, so a function that holds it must not call
// another one that locks; the accessors themselves take no lock and rely on their caller for it.
std::mutex g_registryLock;
std::vector<std::string>& FieldNames() {
  static std::vector<std::string> names;
  return names;
}
std::map<int16_t, std::vector<kxLayerSymbol_t>>& SymbolTables() {
  static std::map<int16_t, std::vector<kxLayerSymbol_t>> tables;
  return tables;
}
// Orders by class first, then value, so (1, 9) comes before (2, 0). Set sorts and Find searches
// with this same order; changing it for one alone would break the binary search.
bool SymbolBefore(const kxLayerSymbol_t& a, const kxLayerSymbol_t& b) {
  return a.layerClass != b.layerClass ? a.layerClass < b.layerClass : a.value < b.value;
}

}  // namespace

// Adding a known name returns its existing index, so indexes stay stable until Clear.
uint16_t kxPlaceFieldNames::Add(const char* name) {
  std::lock_guard<std::mutex> hold(g_registryLock);
  std::vector<std::string>& names = FieldNames();
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return static_cast<uint16_t>(i);
  }
  names.emplace_back(name);
  return static_cast<uint16_t>(names.size() - 1);
}

int32_t kxPlaceFieldNames::Find(const char* name) {
  std::lock_guard<std::mutex> hold(g_registryLock);
  const std::vector<std::string>& names = FieldNames();
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return static_cast<int32_t>(i);
  }
  return -1;
}

// Makes every index handed out before meaningless, including those kept in a group's fields.
void kxPlaceFieldNames::Clear() {
  std::lock_guard<std::mutex> hold(g_registryLock);
  FieldNames().clear();
}

// Replaces the layer's whole table. Sorting happens before the lock is taken, which keeps the
// locked part short.
void kxLayerSymbolTables::Set(int16_t layerId, std::vector<kxLayerSymbol_t> entries) {
  std::sort(entries.begin(), entries.end(), SymbolBefore);
  std::lock_guard<std::mutex> hold(g_registryLock);
  SymbolTables()[layerId] = std::move(entries);
}

// Returns the position in the sorted table, or -1. That position holds only until Set replaces the
// table.
int32_t kxLayerSymbolTables::Find(int16_t layerId, uint8_t layerClass, uint16_t value,
                                  uint32_t* data) {
  std::lock_guard<std::mutex> hold(g_registryLock);
  auto it = SymbolTables().find(layerId);
  if (it == SymbolTables().end() || it->second.empty()) return -1;
  const std::vector<kxLayerSymbol_t>& t = it->second;
  kxLayerSymbol_t key;
  key.layerClass = layerClass;
  key.value = value;
  auto at = std::lower_bound(t.begin(), t.end(), key, SymbolBefore);
  if (at == t.end() || at->layerClass != layerClass || at->value != value) return -1;
  if (data) *data = at->data;
  return static_cast<int32_t>(at - t.begin());
}

void kxLayerSymbolTables::Clear() {
  std::lock_guard<std::mutex> hold(g_registryLock);
  SymbolTables().clear();
}

// Expects a count and then that many marked names, such as "2 !Phone! !Opening hours!". The names
// must already be registered. The old fields are dropped at the start and new ones stored only at
// the end, so a failure leaves the group with none.
bool kxGroupSetAddedFields(kxGroupInfo_t& group, const char* value) {
  group.fields.clear();
  kxCGroupTokens tk(value);
  std::string t;
  int64_t n = 0;
  if (!tk.Next(&t) || !kxGroupTokenInt(t, &n) || n < 0 || n > 0xFFFF) return false;
  std::vector<uint16_t> fields;
  for (int64_t i = 0; i < n; ++i) {
    // "!name!": the name may hold blanks, so it is cut from the marks.
    if (!tk.Next(&t) || t.size() < 2 || t.front() != '!') return false;
    std::string name = t.substr(1);
    // Joins tokens with a blank until one ends in the closing mark: "!Opening" and "hours!" become
    // "Opening hours". Running out of tokens first is a failure.
    while (name.empty() || name.back() != '!') {
      std::string more;
      if (!tk.Next(&more)) return false;
      name += " " + more;
    }
    name.pop_back();
    if (name.size() > 149) return false;
    int32_t index = kxPlaceFieldNames::Find(name.c_str());
    if (index < 0) return false;
    fields.push_back(static_cast<uint16_t>(index));
  }
  group.fields = std::move(fields);
  return true;
}

// group.affixes is a plain pointer into ownAffixes, so the two are set and dropped together. A
// failed SetList therefore also discards lists stored earlier under another value of which.
bool kxGroupSetAffixes(kxGroupInfo_t& group, const char* words, const char* abbreviations,
                       int32_t which, bool useCache, const char* cacheKey) {
  if (which < 0 || which > 2) return false;
  if (!group.ownAffixes) {
    group.ownAffixes = std::make_shared<kxCNameAffixes>();
    group.affixes = group.ownAffixes.get();
  }
  if (!group.ownAffixes->SetList(which, words, abbreviations, group.collationKind, useCache,
                                 cacheKey)) {
    group.ownAffixes.reset();
    group.affixes = nullptr;
    return false;
  }
  return true;
}

// Stores table positions, so pairs need resolving again after their layer's table is replaced. A
// pair without a symbol ends with -1 and zero data.
void kxGroupResolveSymbols(kxGroupInfo_t& group) {
  const std::vector<int16_t>& kinds = group.kindClasses;
  for (kxGroupCodePair_t& p : group.pairs) {
    p.symbol = -1;
    p.symbolData = 0;
    // The cast turns a negative member into a huge index, so it falls back to class 0 like one
    // past the end.
    const size_t m = static_cast<size_t>(p.member);
    const uint8_t layerClass = m < kinds.size() ? static_cast<uint8_t>(kinds[m]) : 0;
    uint32_t data = 0;
    int32_t at = kxLayerSymbolTables::Find(group.layerId, layerClass, p.value, &data);
    if (at >= 0) {
      p.symbol = static_cast<int16_t>(at);
      p.symbolData = data;
    }
  }
}
