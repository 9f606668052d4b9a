// The map set: the engine's one object over all loaded maps. Its creation
// binds the engine to the platform services (files, synchronisation, log,
// clock, ini), installs the memory configuration and the file hooks, and
// builds the numbered engine locks; its teardown undoes all of it. It hands
// out database handles, keeps the ring of listeners told of loading (1),
// unloading (2) and teardown (0), and publishes the shared configuration
// text buffer. One per process, reached through kxCMapSet::Current().
// Creation, loading, listeners and teardown run on one thread; the handle
// ring has its own mutex.
#pragma once

#include <cstdint>

#include <memory>
#include <vector>

#include "blocks/blockfile.h"
#include "blocks/blockindex.h"
#include "kx/core/blockquery.h"
#include "kx/core/chartfacet.h"
#include "kx/enginefile.h"
#include "kx/filehooks.h"
#include "kx/heap.h"
#include "kx/mapconfig/engineservices.h"
#include "kx/mapconfig/buildings3d.h"
#include "kx/mapconfig/custom_icons.h"
#include "kx/mapconfig/mapconfig.h"
#include "kx/mapconfig/mapconfig_links.h"
#include "kx/mapconfig/marine_decoders.h"
#include "kx/maps/chartproviders.h"
#include "kx/maps/dbhandle.h"
#include "kx/maps/dbregistry.h"
#include "kx/ossvc.h"
#include "kx/pool.h"

struct kxImageListEntry;
class kxCMapSet;
class kxCMapCatalog;
class kxCMapInfoReader;
class kxCMapScaleTables;
class FastCaches;
struct kxMapInfo_t;
class kxCCatalogMarineLayers;
class kxCTerrainAccess;
class kxCViewTransform;

// Makes a view's terrain accessor over the 3D configuration of the loaded
// maps (the map entries in load order, the information reader); the terrain
// code installs it. Answers a valid accessor or null.
typedef kxCTerrainAccess* (*kxTerrainMaker)(kxCViewTransform* view, kxCMapInfoReader* reader,
                                            const kxMapEntry_t* maps, uint16_t count);
class kxCMapScaleTableSet;
struct kxExternalDbPlan_t;

// The hook run after the maps are loaded (the routing data builder): its
// answer is kept, and an answer of 0 makes the load's result 1.
class kxIPostLoadHook {
 public:
  virtual ~kxIPostLoadHook() = default;
  virtual int32_t Run(kxCMapInfoReader* reader, kxCLayerTable* table, kxMapInfo_t* maps,
                      uint16_t mapCount) = 0;
};

// The route planner's set-up as the post-load hook: builds the routing
// context over the loaded maps; answers 0 when the maps carry no routing.
class kxCRoutingPostLoadHook : public kxIPostLoadHook {
 public:
  int32_t Run(kxCMapInfoReader* reader, kxCLayerTable* table, kxMapInfo_t* maps,
              uint16_t mapCount) override;
  // The engine's one hook.
  static kxCRoutingPostLoadHook* Instance();
};

// The place engine as map loading reaches it: what it takes of the maps'
// configuration, and the objects it makes over the loaded maps. A null
// object leaves the registry without it; the load goes on.
class kxIPlaceEngine : public kxIPlaceEngineSetup {
 public:
  // The set begins a load: what the engine gathered for an earlier one goes.
  virtual void BeginLoad(kxCMapSet* /*set*/) {}
  // The external place databases of the maps that name one.
  virtual kxIRegistryDatabase* CreateExternalDatabases(const kxExternalDbPlan_t&, kxCMapCatalog&,
                                                       uint8_t* /*scratch*/) {
    return nullptr;
  }
  // The place search over the databases with no groups yet; the maps'
  // phoneme settings come next (SetupPhonemes), then Complete.
  virtual kxIRegistryDatabase* CreatePlaceSearch(kxIRegistryDatabase* /*databases*/) {
    return nullptr;
  }
  // Takes the catalogue's groups; false destroys the place search.
  virtual bool CompletePlaceSearch(kxIRegistryDatabase*, kxCMapCatalog&, uint8_t* /*scratch*/) {
    return false;
  }
  // The maps' phoneme databases after a completed place search (the
  // registry's phonetic database); null: none.
  virtual kxIRegistryDatabase* CreatePhoneticDatabase(uint8_t* /*scratch*/) { return nullptr; }
  // The place layer object over the map set's configuration.
  virtual kxIRegistryDatabase* CreatePlaceLayer(const kxMapEntry_t*, uint16_t /*count*/,
                                                uint8_t* /*scratch*/) {
    return nullptr;
  }
};

class kxCMapSetListener {
 public:
  virtual ~kxCMapSetListener() = default;
  // 0 teardown, 1 loading begins, 2 unloading.
  virtual void Notify(int32_t event) = 0;

  kxCMapSetListener* m_pNext = nullptr;  // ring link, null when not linked
};

struct kxEngineConfig_t {
  // The memory configuration to install; null keeps the one installed (a
  // host that set its heap up itself).
  const kxMemoryConfig_t* memory = nullptr;
  int32_t pageCount = 8;  // database page cache pages (0 = 8)
  bool onUnit = false;    // running on the device
};

class kxCMapSet {
 public:
  static constexpr uint32_t kMinTextBufferBytes = 2000;
  enum : int32_t { kEventTeardown = 0, kEventLoading = 1, kEventUnloading = 2 };

  // The process's map set, or null.
  static kxCMapSet* Current();
  // A new map set over the image list (`imageCount` records; all are
  // mounted), which becomes the current one; null when one exists or a
  // creation step fails (what the steps before set up stays in place).
  static kxCMapSet* Create(const kxEngineConfig_t& config, const kxImageListEntry* images,
                           int32_t imageCount);
  // Tears the map set down and frees it; null-safe.
  static void Delete(kxCMapSet* set);

  // Result codes of a load.
  enum : int32_t {
    kLoadOk = 0,
    kLoadHookDeclined = 1,  // success; the post-load hook answered 0
    kLoadNothing = 2,       // no map, no layer, or the layer set-up failed
    kLoadLayerInfo = 3,
    kLoadLayerTable = 4,
    kLoadOpenLayer = 5,
    kLoadInconsistent = 6,
    kLoadGroups = 7,
    kLoadMapRecords = 8,
  };
  static constexpr uint16_t kMaxLayerCacheSize = 200;

  // Loads the maps of the configuration (`count` entries, copied): 2 and
  // nothing changed when it lists no map; otherwise the loaded maps are
  // replaced, and a failure leaves the set unloaded with the failing step's
  // code. `destroyHandles` is passed to the unload that starts the load.
  int32_t Load(const kxMapEntry_t* maps, uint16_t count, bool onUnit = false,
               void* progress = nullptr, int32_t destroyHandles = 1);
  int32_t LoadMaps(int32_t destroyHandles);
  int32_t PostLoad();
  // Tells the listeners (2), destroys (or closes) the handles and
  // releases everything the load made.
  void Unload(bool destroyHandles = false);
  bool IsLoaded() const { return m_bLoaded; }

  kxCMapInfoReader* GetInfoReader();
  void ReleaseInfoReader(bool force);
  // A terrain accessor for the view over the loaded maps' 3D configuration
  // (the caller owns it); null unless the maps are loaded, the information
  // reader can be had and a maker is installed, or when it is not valid.
  kxCTerrainAccess* CreateTerrain(kxCViewTransform* view);
  // Returns the previous maker (mapsetterrain.cpp).
  static kxTerrainMaker InstallTerrainMaker(kxTerrainMaker maker);
  kxCMapCatalog* Catalog() const { return m_pCatalog; }
  FastCaches* GetFastCaches() const { return m_pFastCaches.get(); }
  kxForbiddenTypes* ForbiddenTypes() const { return m_pForbidden.get(); }
  const kxCMapScaleTables* ScaleTables() const { return m_pScaleTables.get(); }
  void SetPostLoadHook(kxIPostLoadHook* hook) { m_pPostLoadHook = hook; }
  kxIPostLoadHook* PostLoadHook() const { return m_pPostLoadHook; }
  // Installed before a load; null: the maps load without place databases.
  void SetPlaceEngine(kxIPlaceEngine* engine) { m_pPlaceEngine = engine; }
  kxIPlaceEngine* PlaceEngine() const { return m_pPlaceEngine; }
  // The place engine every later map set starts with (the places library
  // installs its own); returns the previous one.
  static kxIPlaceEngine* InstallPlaceEngine(kxIPlaceEngine* engine);
  kxIRegistryDatabase* PlaceSearch() const { return m_pPlaceSearch.get(); }
  // Model and texture package of every layer (255 none); empty while no
  // maps are loaded or a map's packages failed.
  const std::vector<kx3DPackages_t>& PackageTable() const { return m_packages; }
  // The 3D drawing's work area (published at load with fill level 0).
  static constexpr uint32_t k3DWorkBytes = 304388;
  uint8_t* Work3D() { return m_work3D.empty() ? nullptr : m_work3D.data(); }
  uint32_t Work3DFill() const { return m_work3DFill; }
  // The 3D level tables per layer (null while no maps are loaded).
  const kxCMapScaleTableSet* Levels3D() const { return m_p3DLevels.get(); }
  // The custom POI icons of a loaded map's POI group, from its POI file,
  // kept with the map record; false without the place engine's icon
  // services or a POI group.
  bool ReadCustomIcons(ConfigFile* poiFile, kxMapInfo_t* info);
  // State abbreviations and field converters of the place databases.
  kxCFieldConverterTable* FieldConverters() { return &m_fieldConverters; }
  int32_t PostLoadAnswer() const { return m_hookAnswer; }
  bool HasGroupDatabase() const { return m_bGroupDatabase; }

  // A new handle (null when the maps are not loaded or without memory).
  // The first handle of the ring shares the map set's registry; while a
  // sharing handle exists, new ones get a deep copy made with `options`.
  kxCDbHandle* CreateHandle(uint32_t options);
  // False (destroying nothing) for the first handle of the ring, which
  // lives until the maps are unloaded.
  bool DestroyHandle(kxCDbHandle* handle);
  kxCDbHandle* FirstHandle() const;
  int32_t HandleCount() const;

  // Links the listener directly after the sentinel.
  void AddListener(kxCMapSetListener* listener);
  // Unlinks the given element from the ring and returns it (null when it is
  // not in the ring).
  kxCMapSetListener* TakeListener(kxCMapSetListener* listener);

  char* TextBuffer() { return m_text; }
  uint32_t TextBufferBytes() const { return m_textBytes; }
  kxCLayerRegistry* Registry() const { return m_pRegistry; }
  // The chart providers the chart facets of features choose from (one
  // entry per loaded layer; providers are added by their owners).
  kxCChartProviderRegistry& ChartProviders() { return m_charts; }
  int32_t PageCount() const { return m_pageCount; }
  bool OnUnit() const { return m_bOnUnit; }
  // The clock functions installed at creation.
  const kxClockFunctions_t& Clock() const { return m_clock; }

 private:
  kxCMapSet() = default;
  ~kxCMapSet();
  void notifyAll(int32_t event);
  // Destroys every handle, or closes each (kxCDbHandle::Close).
  void releaseHandles(bool destroy);
  void linkHandle(kxCDbHandle* handle);
  friend class kxCDbHandle;
  void unlinkHandle(kxCDbHandle* handle);

  struct Sentinel : kxCMapSetListener {
    void Notify(int32_t) override {}
  } m_sentinel;
  kxCDbHandle* m_handles = nullptr;  // first handle of the ring, in order
  kxCMapCatalog* m_pCatalog = nullptr;
  std::unique_ptr<kxMapEntry_t[]> m_config;
  uint16_t m_configCount = 0;
  std::unique_ptr<kxCMapInfoReader> m_pInfoReader;
  kxMapSetContext_t m_context;
  std::unique_ptr<FastCaches> m_pFastCaches;
  std::unique_ptr<kxForbiddenTypes> m_pForbidden;
  std::unique_ptr<kxCMapScaleTables> m_pScaleTables;
  std::unique_ptr<kxCUnpackTableRegistry> m_pUnpack;
  std::unique_ptr<kxCLayerControlArray> m_pLayerControl;
  std::unique_ptr<kxIMarineLayerSource> m_pMarineLayers;
  std::vector<kxCEngineFile> m_layerFiles;  // two per layer, kept by the table
  // The layer table's object query: one block source per layer over its
  // layer file (the blocks) and its index file (the block offsets).
  std::vector<kxLayerBlockSource_t> m_blockSources;
  std::vector<kxBlockShareRing_t> m_blockRings;  // per layer: its clones' readers
  std::vector<std::unique_ptr<kxIBlockFile>> m_blockFiles;
  kxCChartProviderRegistry m_charts;
  kxCMarineChartProviders m_chartProviders;
  void InstallBlockQuery(kxCLayerTable* table, const kxLayerInfo_t* layers, uint16_t count);
  kxIPostLoadHook* m_pPostLoadHook = nullptr;
  kxIPlaceEngine* m_pPlaceEngine = nullptr;
  kxCGroupAffixes m_groupAffixes;  // the catalogue's groups point at them
  std::unique_ptr<kxIRegistryDatabase> m_pPlaceSearch;
  std::vector<kx3DPackages_t> m_packages;
  std::vector<uint8_t> m_work3D;
  uint32_t m_work3DFill = 0;
  std::unique_ptr<kxCMapScaleTableSet> m_p3DLevels;
  kxCFieldConverterTable m_fieldConverters;
  std::vector<std::unique_ptr<kxCCustomIcons>> m_customIcons;
  // The engine's shared block cache while maps are loaded: one region for
  // one large temporary array at a time.
  std::unique_ptr<uint8_t[]> m_sharedRegion;
  std::unique_ptr<kxCSharedBlockCache> m_pSharedBlocks;
  void createPlaceDatabases(kxCMapInfoReader* reader);
  int32_t m_hookAnswer = 0;
  bool m_bGroupDatabase = false;
  void* m_progress = nullptr;
  int32_t m_handleMutex = -1;
  kxCLayerRegistry* m_pRegistry = nullptr;
  bool m_bLoaded = false;
  bool m_bReleaseReader = true;
  bool m_bOnUnit = false;
  bool m_ownsMemory = false;
  int32_t m_pageCount = 8;
  char* m_text = nullptr;
  uint32_t m_textBytes = 0;
  kxClockFunctions_t m_clock{};
  kxFileHooks_t m_hooks{};
  int32_t* m_images = nullptr;  // mount ids of the image list
  int32_t m_imageCount = 0;
};
