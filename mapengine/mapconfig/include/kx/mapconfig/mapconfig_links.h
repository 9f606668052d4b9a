// Joins of a map's configuration object to the readers built beside it: its
// symbol classes fill a marine decoder table, its place in the numbering and
// its files describe the map to the 3D and place search readers, and its path
// rules resolve the names those readers find.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kx/mapconfig/mapconfig.h"
#include "kx/mapconfig/mapplace.h"
#include "kx/mapconfig/marine_decoders.h"
#include "kx/mapconfig/placesearch_config.h"
#include "kx/names/affixes.h"
#include "kx/names/collation.h"

class kxCMarineClassTarget : public kxISymbolClassTarget {
 public:
  explicit kxCMarineClassTarget(kxCMarineDecoderTable& table) : m_table(table) {}
  void AddLine(const char* line) override { m_table.AddLine(line); }
  void AddCode(uint8_t layerClass, const char* objectName, int32_t code) override {
    m_table.AddCode(layerClass, code, objectName);
  }

 private:
  kxCMarineDecoderTable& m_table;
};

// After the map's layers are read (the counts and the image type are known).
kxMapConfigPlace_t kxMapConfigPlaceOf(const kxCMapConfig& config);

// The place search set-up's path rules taken from the map's configuration,
// sort orders by name or loaded from files, and the groups' name affixes;
// the place search engine supplies the rest.
class kxCMapConfigPlaceSetup : public kxIPlaceSearchSetup {
 public:
  explicit kxCMapConfigPlaceSetup(const kxCMapConfig& config) : m_config(config) {}
  std::string ResolvePath(const char* value) override {
    return m_config.ResolvePath(m_config.ConfigName().c_str(), value);
  }
  std::string InImagePath(const std::string& name) override { return m_config.InImagePath(name); }

  // The group's affixes are made here on the first list and live as long as
  // the set-up; a list that does not parse drops all of the group's affixes.
  // Lists from files are shared through the affix list cache.
  void SetAffixes(kxGroupInfo_t& group, const char* text, const char* second, int32_t kind,
                  bool fromFile, const char* cacheKey) override;
  void SetApostropheAsSpace(kxGroupInfo_t& group, int32_t value) override;
  int32_t SortOrderByName(const char* name) override {
    return kxSortOrderByName(name, kxCCollation::kNoCase);
  }
  int32_t SortOrderFromFile(const char* path) override { return kxCSortOrderTable::FromFile(path); }

 private:
  const kxCMapConfig& m_config;
  std::vector<std::unique_ptr<kxCNameAffixes>> m_affixes;
};
