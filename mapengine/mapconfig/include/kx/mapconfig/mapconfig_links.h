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
#include "kx/mapconfig/custom_icons.h"
#include "kx/mapconfig/marine_decoders.h"
#include "kx/mapconfig/placesearch_config.h"
#include "kx/names/affixes.h"
#include "kx/layers/nametree.h"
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

// What the place engine takes of the maps' place search configuration. The
// defaults accept everything as read, which is what a map set without a
// place engine gets.
class kxIPlaceEngineSetup {
 public:
  virtual ~kxIPlaceEngineSetup() = default;
  virtual bool SetAddedFields(kxGroupInfo_t&, const char*) { return true; }
  virtual bool SetCategories(kxGroupInfo_t&, const char*) { return true; }
  virtual bool RegisterExternalDbs(uint16_t, ConfigFile*) { return true; }
  virtual bool BindImage(ConfigFile*, uint16_t) { return true; }
  virtual bool PrepareFeatureTypes(uint16_t, int32_t) { return true; }
  virtual bool ParseFeatureType(uint16_t, int32_t, const char*) { return true; }
  virtual bool SetupPhonemes(const char*, uint16_t, const char*, int32_t) { return true; }
  // A map's POI icon value (mode 1: category and sub-category icons, 0:
  // category icons) against its symbol set.
  virtual bool ParsePoiIcons(const char*, uint16_t, int32_t, void*) { return true; }
  // The groups' record sets and symbols for custom POI icons; none: maps
  // keep their built-in icons.
  virtual kxICustomIconServices* IconServices() { return nullptr; }
};

// The groups' name affixes: made while the groups are read, kept as long
// as the group records that point at them.
class kxCGroupAffixes {
 public:
  kxCNameAffixes* Make();
  void Drop(kxCNameAffixes* affixes);
  void Clear() { m_affixes.clear(); }
  size_t Count() const { return m_affixes.size(); }

 private:
  std::vector<std::unique_ptr<kxCNameAffixes>> m_affixes;
};

// The place search set-up's path rules taken from the map's configuration,
// sort orders by name or loaded from files, and the groups' name affixes;
// the rest goes to the place engine when there is one.
class kxCMapConfigPlaceSetup : public kxIPlaceSearchSetup {
 public:
  // Affixes go to `owner` when given, else the set-up keeps them.
  // Feature types go to `types` (one slot per map) when given.
  explicit kxCMapConfigPlaceSetup(const kxCMapConfig& config, kxCGroupAffixes* owner = nullptr,
                                  kxIPlaceEngineSetup* engine = nullptr,
                                  kxCFeatureTypes* types = nullptr)
      : m_config(config),
        m_owner(owner ? owner : &m_own),
        m_engine(engine ? engine : &m_accept),
        m_types(types) {}
  std::string ResolvePath(const char* value) override {
    return m_config.ResolvePath(m_config.ConfigName().c_str(), value);
  }
  std::string InImagePath(const std::string& name) override { return m_config.InImagePath(name); }

  // The group's affixes are made on the first list; a list that does not
  // parse drops all of the group's affixes. Lists from files are shared
  // through the affix list cache.
  void SetAffixes(kxGroupInfo_t& group, const char* text, const char* second, int32_t kind,
                  bool fromFile, const char* cacheKey) override;
  void SetApostropheAsSpace(kxGroupInfo_t& group, int32_t value) override;
  int32_t SortOrderByName(const char* name) override {
    return kxSortOrderByName(name, kxCCollation::kNoCase);
  }
  int32_t SortOrderFromFile(const char* path) override { return kxCSortOrderTable::FromFile(path); }

  bool SetAddedFields(kxGroupInfo_t& group, const char* text) override {
    return m_engine->SetAddedFields(group, text);
  }
  bool SetCategories(kxGroupInfo_t& group, const char* text) override {
    return group.SetCategories(text) && m_engine->SetCategories(group, text);
  }
  bool RegisterExternalDbs(uint16_t mapIndex, ConfigFile* file) override {
    return m_engine->RegisterExternalDbs(mapIndex, file);
  }
  bool BindImage(ConfigFile* file, uint16_t mapIndex) override {
    return m_engine->BindImage(file, mapIndex);
  }
  // The map's table of `count` types, then each type parsed into it: a type
  // whose pairs another type lists fails (it stays as parsed).
  bool PrepareFeatureTypes(uint16_t mapIndex, int32_t count) override;
  bool ParseFeatureType(uint16_t mapIndex, int32_t n, const char* text) override;
  bool SetupPhonemes(const char* path, uint16_t mapIndex, const char* relation,
                     int32_t language) override {
    return m_engine->SetupPhonemes(path, mapIndex, relation, language);
  }

 private:
  const kxCMapConfig& m_config;
  kxCGroupAffixes m_own;
  kxCGroupAffixes* m_owner;
  kxIPlaceEngineSetup m_accept;
  kxIPlaceEngineSetup* m_engine;
  kxCFeatureTypes* m_types;
};
