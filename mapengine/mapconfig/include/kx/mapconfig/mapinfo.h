// The map set's view of every loaded map's configuration at once: one
// kxCMapConfig per map entry, the maps and their layers numbered
// consecutively (maps of 10, 4 and 6 layers start at 0, 10 and 14), and
// operations that run a per-map operation over all maps in map order and
// combine the results. Used on the loading thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kx/layers/nametree.h"
#include "kx/mapconfig/buildings3d.h"
#include "kx/mapconfig/mapconfig.h"
#include "kx/mapconfig/placesearch_config.h"

class kxCMapConfigPlaceSetup;

// The layers of one map, for the layer table.
struct kxMapLayerRange_t {
  uint32_t sortedIndex = 0;
  uint16_t count = 0;
  uint16_t first = 0;
  uint16_t last = 0;
};

// The maps' place databases as the place engine opens them: the database
// paths joined by ';' and, per map, its database number (-1 none), its POI
// index, help index, table descriptions and simple address information.
struct kxExternalDbPlan_t {
  std::string names;
  int32_t count = 0;  // databases named
  std::vector<int16_t> dbIndex;
  std::vector<int16_t> poiIndex;
  std::vector<int32_t> helpIndex;
  std::vector<kxCPlaceSearchConfig::PlaceTables> tables;
  std::vector<kxAddressInfo_t> simpleAddress;
};

class kxCMapInfoReader {
 public:
  // The entries are borrowed for the reader's life. A set whose layers do
  // not fit the catalogue's 16-bit count leaves the reader empty.
  kxCMapInfoReader(const kxMapEntry_t* entries, uint16_t count, kxMapSetContext_t* context);
  ~kxCMapInfoReader();
  kxCMapInfoReader(const kxCMapInfoReader&) = delete;
  kxCMapInfoReader& operator=(const kxCMapInfoReader&) = delete;

  uint16_t MapCount() const { return static_cast<uint16_t>(m_maps.size()); }
  uint16_t LayerTotal() const { return m_layerTotal; }
  bool Overflowed() const { return m_overflow; }
  const std::string& Name() const { return m_name; }
  kxCMapConfig* Map(uint16_t i) const { return i < m_maps.size() ? m_maps[i].get() : nullptr; }

  ConfigFile* GetMainFile(uint16_t map, int32_t which) const;
  ConfigFile* GetFirstMainFile() const { return GetMainFile(0, 0); }
  uint16_t GetFirstLayer(uint16_t map) const;
  uint16_t GetLayerCount(uint16_t map) const;
  bool GetLayersFolder(uint16_t map, std::string& out) const;
  std::string GetFirstLayersFolder() const;

  bool GetBounds(double out[4]);
  bool GetInfoBox(double out[4]);
  bool GetInitialExtent(double out[4]);
  bool GetNativeZoomRange(double out[2]);
  // Sizes the catalogue's map and layer tables for the set.
  bool PrepareCatalog(kxCMapCatalog& catalog) const;
  // files: three per layer; drawOrder, sizeQueues, visibility: one per layer.
  bool ReadLayers(kxCMapCatalog& catalog, kxCEngineFile* files, uint16_t* drawOrder,
                  int16_t* sizeQueues, uint8_t* visibility, kxCUnpackTableRegistry* registry);
  bool ReadMapNames(kxCMapCatalog& catalog);
  bool ReadMapInfo(kxCMapCatalog& catalog);
  bool ReadLabelLevels(kxCMapCatalog& catalog, kxCMapScaleTables* tables);
  int32_t ReadSymbolClasses(kxISymbolClassTarget* target, kxCMapCatalog& catalog);
  bool SortDrawGroups(kxCMapCatalog& catalog, uint16_t* drawOrder);
  bool ReadZoomTables();
  void GetLayerRanges(std::vector<kxMapLayerRange_t>& out) const;
  // Layer control lists of every map, then (with an inspection order) the
  // merged inspection lists, then every map's forbidden type pairs.
  bool ReadDrawingTables(kxCLayerControlArray* control, kxCLayerOrderTable* inspection,
                         kxCMapCatalog& catalog, const uint16_t* drawOrder);
  bool ReadSearchExtras(kxCMapCatalog& catalog);
  // [GROUPS] of the first map: the city group and the state abbreviations.
  bool ReadCityGroups(kxCMapCatalog& catalog);
  // Every map's search groups into the catalogue's group table (one
  // record per layer), with a running group number; the total in `total`.
  // False at the first map that fails, or when the groups overflow the
  // table.
  bool ReadGroups(kxCMapCatalog& catalog, uint16_t* total);
  // The maps' feature (semantic) types: only the first map's when it shares
  // them with the added maps, who then take the first map's table. Then
  // every group read by ReadGroups resolves its code pairs' semantic types
  // against its map's table.
  bool ReadFeatureTypes();
  // One table slot per map; a slot without a table has no types.
  const kxCFeatureTypes& FeatureTypes() const { return m_featureTypes; }
  // After ReadGroups.
  bool ReadFieldInterpreters(kxCFieldConverterTable* table);
  // Each map's package pairs (one per global layer); stops at the first
  // failure.
  bool Read3DPackages(kx3DPackages_t* pairs);
  // Each map's 3D level tables; the set is complete when every map
  // succeeded.
  bool Read3DLevels(kxCMapScaleTableSet* tables);
  // Each map's place database, numbered in map order (after ReadGroups);
  // false when no map names one.
  bool CreateExternalDatabases(kxCMapCatalog& catalog, kxExternalDbPlan_t* plan);
  // Each map's phoneme database handed to the place engine; false at the
  // first map that fails.
  bool ReadPhonemes();
  kxCViewTransform* CreateTransform();
  bool GetMetersPerDegree(double* out);
  bool ReadCosLatCorrection(double* a, double* b, double def);
  int32_t ReadDynamicLabelStart(kxCDrawThresholds* setup);
  int32_t ReadDetailStart(kxCMapCatalog& catalog);

 private:
  // The map's place search reader and its set-up, made on first use.
  kxCPlaceSearchConfig* PlaceSearch(uint16_t map);
  struct PlaceReaders {
    std::unique_ptr<kxCMapConfigPlaceSetup> setup;
    std::unique_ptr<kxCPlaceSearchConfig> config;
  };
  std::vector<PlaceReaders> m_places;
  kxCFeatureTypes m_featureTypes;
  kxCMapCatalog* m_catalog = nullptr;  // the catalogue whose groups were read
  std::vector<std::unique_ptr<kxCMapConfig>> m_maps;
  std::string m_name;
  kxMapSetContext_t* m_context;
  uint16_t m_layerTotal = 0;
  bool m_overflow = false;
};
