// Joins of a map's configuration object to the readers built beside it: its
// symbol classes fill a marine decoder table, its place in the numbering and
// its files describe the map to the 3D and place search readers, and its path
// rules resolve the names those readers find.
#pragma once

#include <string>

#include "kx/mapconfig/mapconfig.h"
#include "kx/mapconfig/mapplace.h"
#include "kx/mapconfig/marine_decoders.h"
#include "kx/mapconfig/placesearch_config.h"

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

// The place search set-up's path rules taken from the map's configuration;
// the place search engine supplies the rest.
class kxCMapConfigPlaceSetup : public kxIPlaceSearchSetup {
 public:
  explicit kxCMapConfigPlaceSetup(const kxCMapConfig& config) : m_config(config) {}
  std::string ResolvePath(const char* value) override {
    return m_config.ResolvePath(m_config.ConfigName().c_str(), value);
  }
  std::string InImagePath(const std::string& name) override { return m_config.InImagePath(name); }

 private:
  const kxCMapConfig& m_config;
};
