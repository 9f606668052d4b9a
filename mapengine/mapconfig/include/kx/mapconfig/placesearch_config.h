// Place search configuration of a map: its search groups (configured, POI and
// one per remaining layer), its place database and tables, field
// interpreters and hidden fields, feature types and phoneme database. The
// place search engine parses and keeps what is handed over here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kx/catalog/catalog.h"
#include "kx/mapconfig/mapplace.h"
#include "kx/mapconfig/valuelists.h"

class ConfigFile;

// What the readers hand over to the place search engine and ask of the map
// configuration.
class kxIPlaceSearchSetup {
 public:
  virtual ~kxIPlaceSearchSetup() = default;
  // A group definition; marks the layers (numbers within the map) it takes
  // and writes the group number into their records.
  virtual bool ParseGroup(kxGroupInfo_t& group, const char* text, uint8_t* marks,
                          kxLayerInfo_t* layers, uint16_t layerCount, uint16_t groupNumber,
                          uint16_t firstLayer) {
    return group.Parse(text, marks, layers, layerCount, groupNumber, firstLayer, false);
  }
  virtual bool SetAddedFields(kxGroupInfo_t& group, const char* text) = 0;
  // The category distribution, parsed into the group.
  virtual bool SetCategories(kxGroupInfo_t& group, const char* text) {
    return group.SetCategories(text);
  }
  // kind 0 prefixes, 1 suffixes, 2 types; a text is null when its file did
  // not open or its key is absent. fromFile: the words came from a file;
  // cacheKey names the words' file and the abbreviations' file or value.
  virtual void SetAffixes(kxGroupInfo_t& group, const char* text, const char* second, int32_t kind,
                          bool fromFile, const char* cacheKey) = 0;
  virtual void SetApostropheAsSpace(kxGroupInfo_t& group, int32_t value) = 0;
  // "NO_CASE" 0, "COMPOSITE_KEY" 1, "CASE" 2, loaded tables by name.
  virtual int32_t SortOrderByName(const char* name) = 0;
  // -1 when the table cannot be loaded.
  virtual int32_t SortOrderFromFile(const char* path) = 0;
  virtual bool RegisterExternalDbs(uint16_t mapIndex, ConfigFile* file) = 0;
  virtual bool BindImage(ConfigFile* file, uint16_t mapIndex) = 0;
  virtual bool PrepareFeatureTypes(uint16_t mapIndex, int32_t count) = 0;
  virtual bool ParseFeatureType(uint16_t mapIndex, int32_t n, const char* text) = 0;
  virtual bool SetupPhonemes(const char* path, uint16_t mapIndex, const char* groupRelation,
                             int32_t language) = 0;
  // A file named in a value, against the map's configuration name ("" when
  // refused), and the in-image path of a name in the map's image.
  virtual std::string ResolvePath(const char* value) = 0;
  virtual std::string InImagePath(const std::string& name) = 0;
};

class kxCPlaceSearchConfig {
 public:
  kxCPlaceSearchConfig(const kxMapConfigPlace_t& map, kxIPlaceSearchSetup& setup)
      : m_map(map), m_setup(setup) {}

  // layers and groups are the catalogue's tables (global numbers); the map's
  // groups go from firstGroup, at most groupCapacity - firstGroup of them.
  bool ReadGroups(kxLayerInfo_t* layers, kxGroupInfo_t* groups, uint16_t groupCapacity,
                  uint16_t firstGroup, uint16_t* groupCount);
  void ReadAffixes(int32_t n, int32_t kind, kxGroupInfo_t& group);
  // The in-image path of a '#' value in the layers folder; false for other
  // values and for names that would leave the folder. Sort-order files
  // must also be named relative to it.
  bool ResolveFileRef(const char* value, std::string& path);
  // The referenced file's text; none when it is no reference or does not
  // open.
  std::optional<std::string> ReadFileRef(const char* value);

  struct PlaceTables {
    kxTableDescription_t postcode, marine, extendedAddress;
    uint16_t sortOrder = 0;
    uint8_t postcodeRule = 1;       // 0 "USA"
    uint8_t postcodeSortOrder = 1;  // 2 "CI ST SE ZI"
    uint8_t postcodeUsesPlaceIndex = 0, placeUsesPostcodeIndex = 0;
  };
  bool ReadPlaceDatabase(kxLayerInfo_t* layers, kxGroupInfo_t* groups, int16_t dbIndex,
                         std::string* dbPath, int16_t* poiIndex, int32_t* helpIndex,
                         PlaceTables* tables, kxAddressInfo_t* simpleAddress);
  bool ReadFieldInterpreters(kxCFieldConverterTable* registry);
  bool ReadFeatureTypes();
  bool ReadPhonemes();

 private:
  bool Value(ConfigFile* file, const char* section, const char* key, std::string& out,
             const char* def = "");
  // The sort order as stored ("CASE" as 0); `looked` receives it as found.
  uint16_t SortOrder(const std::string& value, uint16_t* looked = nullptr);

  kxMapConfigPlace_t m_map;
  kxIPlaceSearchSetup& m_setup;
  uint16_t m_firstGroup = 0;
  uint16_t m_groupCount = 0;
};
