// Map loading of the map set: the configuration of every map becomes the
// catalogue's map, layer and group records, the opened layer table, the
// marine decoders, the view transform and the drawing set-up. Each step
// that fails ends the load with its code, and nothing of a partial load
// survives it.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "kx/catalog/catalog.h"
#include "kx/core/growarray.h"
#include "kx/core/facetmakers.h"
#include "kx/core/extendedfacet.h"
#include "kx/core/placereffacet.h"
#include "kx/decoders/segmentdecoders.h"
#include "kx/layers/fastcache.h"
#include "kx/layers/layertable.h"
#include "kx/mapconfig/mapconfig_links.h"
#include "kx/mapconfig/mapinfo.h"
#include "kx/mapconfig/marine_decoders.h"
#include "kx/mapconfig/scales.h"
#include "kx/maps/drawsetup.h"
#include "kx/maps/layerareas.h"
#include "kx/maps/layercontrol.h"
#include "kx/maps/mapset.h"
#include "kx/maps/namedentries.h"
#include "kx/maps/regionlist.h"
#include "kx/routing/planner.h"
#include "kx/view/map_axes.h"
#include "kx/view/view_transform.h"

namespace {

// The shared block cache's region: room for a path of some 16000 elements.
constexpr uint32_t kSharedBlockBytes = 512u << 10;

// The folder part of an in-image path, ending in its separator.
std::string FolderOf(const char* path) {
  std::string p(path ? path : "");
  // Three separators are accepted. maps/eu/a.img gives maps/eu/, while a bare file name or a null
  // path gives an empty folder.
  const size_t at = p.find_last_of("\\|/");
  return at == std::string::npos ? std::string() : p.substr(0, at + 1);
}

std::string MapFolder(const kxMapEntry_t& entry) {
  kxCString path;
  entry.GetImagePath(path);
  std::string folder = FolderOf(path.c_str());
  path.ReleaseCrt();  // GetImagePath gives the heap form
  return folder;
}

// A layer file of the loaded maps as the block reader reads it: reads at
// positions through the record the loader keeps, so clones sharing the
// record never depend on a file position.
class LayerBlockFile final : public kxIBlockFile {
 public:
  // Borrows an element of m_layerFiles by address, so that vector must keep its size while these
  // objects live.
  explicit LayerBlockFile(kxCEngineFile* file) : m_file(file) {}
  bool Open() override {
    // Opens on demand, so a file closed in between is opened again by the next read.
    return m_file->id != kxNoSuchFile && (m_file->IsOpen() || kxCEngineFile::Open(m_file));
  }
  void Close() override {}  // the layer cursor closes its files
  int64_t Size() override {
    // The size is asked for once and kept; a failure leaves -1, so the next call tries again.
    if (m_size < 0 && Open()) {
      const int32_t end = kxCEngineFile::Seek(m_file, 2, 0);
      if (end >= 0) m_size = end;
    }
    return m_size;
  }
  int32_t ReadAt(int64_t offset, void* buffer, int32_t count) override {
    // The engine's position is 32 bits wide: a larger offset is refused here instead of being cut
    // by the cast.
    if (offset < 0 || offset > INT32_MAX || count < 0 || !Open()) return -1;
    return kxCEngineFile::ReadAt(m_file, 0, static_cast<int32_t>(offset),
                                 static_cast<uint32_t>(count), buffer);
  }

 private:
  kxCEngineFile* m_file;
  int64_t m_size = -1;
};

// The deepest cell level whose numbers the block range [0, last] reaches.
int32_t HighestLevel(uint32_t last) {
  int32_t level = 0;
  while (level < kxCellMaxLevel && kxCellAlignedBase(level + 1) <= last) ++level;
  return level;
}

}  // namespace

// Gives each layer a block source over its two files: data at 2i, offsets at 2i + 1, in both
// m_layerFiles and m_blockFiles. The sources hold addresses of rings and files, and the table gets
// the address of the sources, so the vectors of sources and rings are sized up front and must not
// be resized while the table is in use.
void kxCMapSet::InstallBlockQuery(kxCLayerTable* table, const kxLayerInfo_t* layers,
                                  uint16_t count) {
  m_blockSources.assign(count, kxLayerBlockSource_t{});
  m_blockRings.assign(count, kxBlockShareRing_t{});
  m_blockFiles.clear();
  m_blockFiles.reserve(2 * size_t{count});
  for (uint16_t i = 0; i < count; ++i) {
    m_blockFiles.push_back(std::make_unique<LayerBlockFile>(&m_layerFiles[2 * i]));
    m_blockFiles.push_back(std::make_unique<LayerBlockFile>(&m_layerFiles[2 * i + 1]));
    kxLayerBlockSource_t& s = m_blockSources[i];
    s.data = m_blockFiles[2 * size_t{i}].get();
    s.offsets = m_blockFiles[2 * size_t{i} + 1].get();
    // Entry n of the offset file is block (cell) n, numbered from 0.
    const uint32_t entries = kxCBlockReader::CountEntries(s.offsets, false);
    // An empty file becomes first 1, last 0, a range with nothing in it, since 0 to 0 would mean
    // one block. Ten entries give 0 to 9.
    s.first = entries > 0 ? 0 : 1;
    s.last = entries > 0 ? entries - 1 : 0;
    s.highestLevel = HighestLevel(s.last);
    s.unpacker = layers ? layers[i].unpack : nullptr;
    s.ring = &m_blockRings[i];
    // Counting the entries may have opened the offset file. It is closed again here, and
    // LayerBlockFile reopens it at the next read.
    kxCEngineFile::Close(&m_layerFiles[2 * i + 1]);
  }
  table->indexOps = {&kxCLayerBlockQuery::Create, &kxCLayerBlockQuery::IndexValue,
                     m_blockSources.data()};
}

// The marine decoders' view of the catalogue's layer records: a layer's
// feature type is its symbol number; codes are taken as stored until the
// group records translate them.
class kxCCatalogMarineLayers : public kxIMarineLayerSource {
 public:
  explicit kxCCatalogMarineLayers(const kxCMapCatalog* catalog) : m_catalog(catalog) {}
  int32_t FeatureType(uint16_t layer) const override {
    return layer < m_catalog->LayerCount()
               ? const_cast<kxCMapCatalog*>(m_catalog)->Layers()[layer].symbol
               : -1;
  }
  int32_t TranslateCode(uint16_t, uint8_t, int32_t code) const override { return code; }

 private:
  const kxCMapCatalog* m_catalog;
};

// The maps come as one contiguous array and go on as a list of pointers; a null array or a count
// of 0 is passed as null. PostLoad turns the answer 0 into kLoadHookDeclined.
int32_t kxCRoutingPostLoadHook::Run(kxCMapInfoReader* reader, kxCLayerTable* table,
                                    kxMapInfo_t* maps, uint16_t mapCount) {
  std::vector<kxMapInfo_t*> infos;
  for (uint16_t i = 0; maps && i < mapCount; ++i) infos.push_back(&maps[i]);
  return kxRoutingPostLoad(reader, table, infos.empty() ? nullptr : infos.data(), nullptr) ? 1 : 0;
}

kxCRoutingPostLoadHook* kxCRoutingPostLoadHook::Instance() {
  static kxCRoutingPostLoadHook hook;
  return &hook;
}

// A map's custom POI icons belong to its POI group (the one that takes the
// layers of its POI file).
bool kxCMapSet::ReadCustomIcons(ConfigFile* poiFile, kxMapInfo_t* info) {
  kxICustomIconServices* services = m_pPlaceEngine ? m_pPlaceEngine->IconServices() : nullptr;
  if (!services || !poiFile || !info) return false;
  const kxCMapCatalog& catalog = *m_pCatalog;
  const kxGroupInfo_t* groups = const_cast<kxCMapCatalog&>(catalog).Groups();
  for (uint16_t g = 0; g < catalog.GroupCount(); ++g) {
    // rfind from position 0 can match only at the start, which makes this a prefix test: POI_FOOD
    // passes, MY_POI_ does not.
    if (groups[g].mapIndex != info->mapIndex || groups[g].name.rfind("POI_", 0) != 0) continue;
    auto icons = std::make_unique<kxCCustomIcons>();
    if (!kxReadCustomIcons(icons.get(), poiFile, services, g)) return false;
    // info only borrows the icons; m_customIcons owns them, and they keep their address when that
    // vector grows.
    info->customIcons = icons.get();
    m_customIcons.push_back(std::move(icons));
    return true;
  }
  return false;
}

// The external place databases of the maps that name one, made by the place
// engine.
void kxCMapSet::createPlaceDatabases(kxCMapInfoReader* reader) {
  kxCMapCatalog& catalog = *m_pCatalog;
  kxExternalDbPlan_t plan;
  if (!reader->CreateExternalDatabases(catalog, &plan) || !m_pPlaceEngine) return;
  m_pRegistry->m_pExternalDbs =
      m_pPlaceEngine->CreateExternalDatabases(plan, catalog, m_pRegistry->GetScratch());
}

// Made on first use with the addresses of m_config and m_context, so both must outlive the reader.
// Null when there is no configuration or no memory.
kxCMapInfoReader* kxCMapSet::GetInfoReader() {
  if (!m_pInfoReader && m_config)
    m_pInfoReader.reset(new (std::nothrow)
                            kxCMapInfoReader(m_config.get(), m_configCount, &m_context));
  return m_pInfoReader.get();
}

void kxCMapSet::ReleaseInfoReader(bool force) {
  if (force || m_bReleaseReader) m_pInfoReader.reset();
}

// Copies the configuration, then runs LoadMaps and, only if that returns 0, PostLoad. A null or
// empty list is refused before anything of the current load is touched.
int32_t kxCMapSet::Load(const kxMapEntry_t* maps, uint16_t count, bool onUnit, void* progress,
                        int32_t destroyHandles) {
  if (!maps || count == 0) return kLoadNothing;
  m_bOnUnit = onUnit;
  m_progress = progress;
  // The reader may still hold the old configuration: it goes first.
  ReleaseInfoReader(true);
  // The old array is freed here, before the copy below, so maps must not point into it.
  m_config.reset(new (std::nothrow) kxMapEntry_t[count]);
  if (!m_config) return kLoadNothing;
  m_configCount = count;
  for (uint16_t i = 0; i < count; ++i) {
    m_config[i].Set(maps[i].name.c_str(), maps[i].folder.c_str(), maps[i].image.c_str());
    m_config[i].index = maps[i].index;
  }
  const int32_t r = LoadMaps(destroyHandles);
  if (r != 0) return r;
  return PostLoad();
}

// Builds in order of dependence: reader, catalogue, layer files, layer table, opened layers,
// groups and map records, and last the draw set-up that refers to them. Each return goes through
// failure() or the end of the function, and both clear the loading flag.
int32_t kxCMapSet::LoadMaps(int32_t destroyHandles) {
  int32_t result = kLoadNothing;
  kxSetLoadingFlag(1);  // the object caches see a load begin
  // This also drops any existing reader, so the one made below is built after m_context has been
  // filled afresh.
  Unload(destroyHandles != 0);
  // The shared cache is optional: without memory for its region the load goes on.
  m_sharedRegion.reset(new (std::nothrow) uint8_t[kSharedBlockBytes]);
  if (m_sharedRegion) {
    m_pSharedBlocks.reset(new (std::nothrow)
                              kxCSharedBlockCache(m_sharedRegion.get(), kSharedBlockBytes));
    kxSetSharedBlockCache(m_pSharedBlocks.get());
  }
  if (m_pPlaceEngine) m_pPlaceEngine->BeginLoad(this);
  notifyAll(kEventLoading);
  m_context = kxMapSetContext_t{};
  m_context.onUnit = m_bOnUnit ? 1 : 0;
  m_context.placeEngine = m_pPlaceEngine;
  m_context.groupAffixes = &m_groupAffixes;
  // The reader asks for option 2, which is 16-bit.
  m_context.engineOption = [](int32_t id) {
    // The first two bytes of the zeroed buffer are read as a signed value, so FF FF gives -1 and
    // not 65535.
    int32_t buffer[2] = {};
    kxGetEngineOption(id, buffer);
    int16_t value = 0;
    std::memcpy(&value, buffer, sizeof value);
    return static_cast<int32_t>(value);
  };
  if (m_pPlaceEngine)
    m_context.poiIcons = [engine = m_pPlaceEngine](const char* icons, uint16_t map, int32_t mode,
                                                   void* symbols) {
      return engine->ParsePoiIcons(icons, map, mode, symbols);
    };
  m_context.customIcons = [this](ConfigFile* poiFile, kxMapInfo_t* info) {
    return ReadCustomIcons(poiFile, info);
  };
  m_pUnpack.reset(new (std::nothrow) kxCUnpackTableRegistry());
  m_context.unpackTables = m_pUnpack.get();
  kxCMapInfoReader* reader = GetInfoReader();
  kxCMapCatalog& catalog = *m_pCatalog;
  std::vector<uint16_t> drawOrder, cacheSizes;
  std::vector<uint8_t> marks;
  std::vector<kxCEngineFile> readerFiles;
  kxCLayerTable* table = nullptr;
  // Owned by this function until the draw set-up takes it; it is then set to null so that
  // failure() cannot delete it as well.
  kxCLayerOrderTable* inspection = nullptr;
  uint16_t layerTotal = 0, mapCount = 0;

  // The one way out on error. It captures by reference and so deletes the inspection table as it
  // stands at that moment, and it destroys the handles whatever the caller asked for.
  auto failure = [&](int32_t code) {
    delete inspection;
    Unload(true);
    ReleaseInfoReader(true);
    m_bLoaded = false;
    kxSetLoadingFlag(0);
    return code;
  };
  if (!reader || reader->Overflowed()) return failure(kLoadNothing);

  // Fast caches: the first map's folder, else what each map names.
  m_pFastCaches.reset(new (std::nothrow) FastCaches());
  if (m_pFastCaches) {
    std::vector<kxFastCachePaths> perMap;
    static const char* const kKeys[3] = {"LAY", "ATTR_DB", "ARC_CACHE"};
    for (uint16_t i = 0; i < reader->MapCount(); ++i) {
      kxFastCachePaths paths;
      if (ConfigFile* main = reader->GetMainFile(i, 0)) {
        // The reader may count more maps than there are entries; those beyond the last share its
        // folder. With one entry, maps 1 and 2 use entry 0.
        const std::string folder = MapFolder(m_config[std::min<uint16_t>(i, m_configCount - 1)]);
        char value[260];
        for (int k = 0; k < 3; ++k)
          if (main->GetString("LAUNCHER_DATA", kKeys[k], "", value, sizeof value) > 0 && *value)
            paths.path[k] = folder + value;
      }
      // Added even when the map has no main file, so that the position here stays the map's index.
      perMap.push_back(paths);
    }
    m_pFastCaches->Load(MapFolder(m_config[0]), perMap);
    // The place databases and road network files of the handles read theirs
    // after the load.
    m_pFastCaches->Publish();
  }

  layerTotal = reader->LayerTotal();
  mapCount = reader->MapCount();
  if (layerTotal == 0 || !reader->PrepareCatalog(catalog)) return failure(kLoadNothing);
  kxCMapCatalog::SetCurrent(&catalog);

  m_pRegistry->m_pCurrentScale = new (std::nothrow) double(0.0);
  reader->ReadZoomTables();

  drawOrder.assign(layerTotal, 0);
  cacheSizes.assign(layerTotal, 0);
  marks.assign(layerTotal, 0);
  readerFiles.assign(3 * size_t{layerTotal}, kxCEngineFile{});
  m_layerFiles.assign(2 * size_t{layerTotal}, kxCEngineFile{});
  m_pForbidden.reset(new (std::nothrow) kxForbiddenTypes(mapCount));
  m_pLayerControl.reset(new (std::nothrow) kxCAreaLayerControl());
  // The reader already holds the address of m_context, so what is set now still reaches it.
  m_context.forbiddenTypes = m_pForbidden.get();
  m_context.layerControl = m_pLayerControl.get();
  m_p3DLevels.reset(new (std::nothrow) kxCMapScaleTableSet(layerTotal));
  if (!m_pRegistry->m_pCurrentScale || !m_pForbidden || !m_pLayerControl || !m_p3DLevels ||
      !catalog.SetGroupCount(layerTotal))
    return failure(kLoadNothing);

  // Fills plain arrays, which must already have their layerTotal entries, three per layer for the
  // files. Cache sizes are written as signed and read back as unsigned: a -1 becomes 65535 and is
  // held to kMaxLayerCacheSize when the layers are opened.
  if (!reader->ReadLayers(catalog, readerFiles.data(), drawOrder.data(),
                          reinterpret_cast<int16_t*>(cacheSizes.data()), marks.data(),
                          m_pUnpack.get()))
    return failure(kLoadLayerInfo);
  for (uint32_t i = 0; i < layerTotal; ++i) {
    // Layer 4 goes from slots 12 and 13 to slots 8 and 9; slot 14 stays behind in readerFiles.
    m_layerFiles[2 * i] = readerFiles[3 * i];
    m_layerFiles[2 * i + 1] = readerFiles[3 * i + 1];
  }

  table = kxCLayerTable::Create(layerTotal, m_layerFiles.data());
  if (!table) return failure(kLoadLayerTable);
  // Handed to the registry at once, so failure() has no table of its own to delete.
  m_pRegistry->m_pLayerTable = table;
  kxRegisterAllRecordDecoders();
  // Needs the layer records that ReadLayers has just filled, since each source takes its layer's
  // unpacker from there.
  InstallBlockQuery(table, catalog.Layers(), layerTotal);
  m_charts.layerDescriptor.assign(layerTotal, -1);
  m_charts.layerDefault.assign(layerTotal, kxChartNoProvider);
  m_charts.ForgetCache();
  kxInstallAttributeFacetMakers(&m_charts);
  // Type 15 objects name a place table entry through the engine's decoder.
  kxSetPlaceRefRecordReader(&kxReadPlaceRefRecord);
  kxSetExtendedRecordReader(&kxReadExtendedRecord);

  std::vector<kxMapLayerRange_t> ranges;
  reader->GetLayerRanges(ranges);
  {
    std::vector<kxMapRange> r;
    for (const auto& m : ranges) r.push_back({nullptr, 0, m.first, m.last});
    table->SetMapRanges(r.data(), static_cast<uint16_t>(r.size()));
  }

  if (m_pFastCaches) {
    m_pFastCaches->Lock();
    m_pFastCaches->Select(0, kxFastLayers);
  }
  // Matches the Select(0, ...) above: another selection is made only when the map index changes.
  int32_t previousMap = 0;
  kxLayerInfo_t* layers = catalog.Layers();
  for (uint16_t i = 0; i < layerTotal; ++i) {
    const int32_t map = table->MapOfIndex(i);
    if (map != previousMap && m_pFastCaches) m_pFastCaches->Select(static_cast<uint16_t>(map), 0);
    previousMap = map;
    if (!table->AddLayer(&layers[i])) {
      // Leaves by break and not through failure(), so that the fast caches are unloaded and
      // unlocked first; the code is returned after that.
      result = kLoadOpenLayer;
      break;
    }
    kxCLayerCursor* layer = table->GetLayer(i);
    if (!layer) break;
    layers[i].layerClass = layer->info->recordType;
    layer->SetCacheSize(std::min(cacheSizes[i], kMaxLayerCacheSize));
  }
  if (m_pFastCaches) {
    m_pFastCaches->Unload();
    // The place databases select their entries by layer identifier.
    std::vector<std::pair<int32_t, uint16_t>> layerMaps;
    for (uint16_t i = 0; i < layerTotal; ++i)
      if (kxCLayerCursor* layer = table->GetLayer(i); layer && layer->info)
        layerMaps.emplace_back(layer->info->layerId, static_cast<uint16_t>(table->MapOfIndex(i)));
    m_pFastCaches->SetLayerMaps(std::move(layerMaps));
    m_pFastCaches->Unlock();
  }
  if (result == kLoadOpenLayer) return failure(result);

  // The layers' shared buffers: scratch areas their decoders borrow.
  for (uint16_t i = 0; i < layerTotal; ++i)
    if (kxCLayerCursor* layer = table->GetLayer(i))
      kxLayerDataSizeScratch(layer->data, kxLayerLineScratchBytes, kxLayerAreaScratchBytes);
  table->SortMapRanges();
  reader->ReadMapNames(catalog);
  reader->SortDrawGroups(catalog, drawOrder.data());
  table->SetDrawOrder(drawOrder.data());
  if (!table->IsComplete()) return failure(kLoadInconsistent);
  // Each entry must be a layer index: with 40 layers, 39 passes and 40 ends the load.
  // ReadDrawingTables is given this array further down.
  for (uint16_t v : drawOrder)
    if (v >= layerTotal) return failure(kLoadInconsistent);

  // Bounds: the maps' own, else the union of the opened layers'.
  {
    // West, east, south, north: the whole world stands in when there is no first map.
    double first[4] = {-180.0, 180.0, -90.0, 90.0};
    if (reader->Map(0)) reader->Map(0)->GetBoundRect(first);
    std::copy(first, first + 4, catalog.firstMapBounds);
  }
  double bounds[4];
  if (!reader->GetBounds(bounds)) {
    for (uint16_t i = 0; i < layerTotal; ++i) {
      const kxLayerInfo* info = table->GetLayer(i)->info;
      const double b[4] = {info->xmin, info->xmax, info->ymin, info->ymax};
      // bounds has no usable value yet, so the first layer seeds it and the others widen it. X
      // ranges of -10 to 5 and 0 to 20 make -10 to 20.
      if (i == 0) {
        std::copy(b, b + 4, bounds);
        continue;
      }
      bounds[0] = std::min(bounds[0], b[0]);
      bounds[1] = std::max(bounds[1], b[1]);
      bounds[2] = std::min(bounds[2], b[2]);
      bounds[3] = std::max(bounds[3], b[3]);
    }
  }
  std::copy(bounds, bounds + 4, catalog.worldBounds);
  catalog.boundsComputed = true;

  // Groups: one record per layer at most.
  uint16_t groupTotal = 0;
  if (!reader->ReadGroups(catalog, &groupTotal) || !reader->ReadFeatureTypes())
    return failure(kLoadGroups);

  if (!reader->ReadMapInfo(catalog)) return failure(kLoadMapRecords);
  table->ReleaseCaches();
  createPlaceDatabases(reader);

  m_pRegistry->m_pMarine = new (std::nothrow) kxCMarineDecoderTable();
  // Without memory for the table the load goes on, and the chart providers are registered with a
  // null one.
  if (m_pRegistry->m_pMarine) {
    kxCMarineClassTarget target(*m_pRegistry->m_pMarine);
    reader->ReadSymbolClasses(&target, catalog);
    m_pMarineLayers.reset(new (std::nothrow) kxCCatalogMarineLayers(&catalog));
    m_pRegistry->m_pMarine->Bind(m_pMarineLayers.get(), layerTotal);
  }
  // The chart facet's providers are the marine decoders.
  m_chartProviders.Register(&m_charts, m_pRegistry->m_pMarine, &catalog, layerTotal);
  reader->ReadCityGroups(catalog);
  inspection = new (std::nothrow) kxCLayerOrderTable();
  if (!inspection ||
      !reader->ReadDrawingTables(m_pLayerControl.get(), inspection, catalog, drawOrder.data()) ||
      !reader->Read3DLevels(m_p3DLevels.get()))
    return failure(kLoadMapRecords);

  // Finishing.
  if (mapCount == 1) {
    kxMapInfo_t* only = catalog.GetMapInfo(0);
    only->firstLayer = 0;
    only->layerCount = layerTotal;
  }
  for (uint16_t m = 0; m < mapCount; ++m)
    catalog.GetMapInfo(m)->ChooseDefaultGroup(catalog.Groups(), catalog.GroupCount());
  // The place databases' field converters (state abbreviations first).
  {
    std::vector<uint16_t> fieldCounts;
    for (uint16_t g = 0; g < catalog.GroupCount(); ++g)
      fieldCounts.push_back(static_cast<uint16_t>(catalog.Groups()[g].fields.size()));
    m_fieldConverters.Create(fieldCounts, catalog.abbreviations.get());
    reader->ReadFieldInterpreters(&m_fieldConverters);
  }
  if (m_pRegistry->m_pExternalDbs && m_pPlaceEngine) {
    m_pPlaceSearch.reset(m_pPlaceEngine->CreatePlaceSearch(m_pRegistry->m_pExternalDbs));
    // A failure here costs only the search: it is dropped and the load goes on, then without a
    // phonetic database too.
    if (m_pPlaceSearch &&
        (!reader->ReadPhonemes() || !m_pPlaceEngine->CompletePlaceSearch(
                                        m_pPlaceSearch.get(), catalog, m_pRegistry->GetScratch())))
      m_pPlaceSearch.reset();
    if (m_pPlaceSearch)
      m_pRegistry->m_pPhoneticDb =
          m_pPlaceEngine->CreatePhoneticDatabase(m_pRegistry->GetScratch());
  }
  reader->ReadSearchExtras(catalog);
  m_pRegistry->m_pView = reader->CreateTransform();
  double metres = 0;
  m_pRegistry->m_metresPerDegree = reader->GetMetersPerDegree(&metres) ? metres : 111111.111111;
  double threshold = catalog.maxScale, tolerance = 0.1;
  if (reader->ReadCosLatCorrection(&threshold, &tolerance, catalog.maxScale)) {
    m_pRegistry->m_latThreshold = threshold;
    m_pRegistry->m_latTolerance = tolerance;
  }
  m_pScaleTables.reset(new (std::nothrow) kxCMapScaleTables(layerTotal));
  // A plain pointer until the registry takes it below, so the error branch has to delete it
  // itself.
  auto* setup = new (std::nothrow) kxCDrawSetup(layers, layerTotal);
  if (!setup || !m_pScaleTables || !m_pRegistry->m_pView) {
    delete setup;
    return failure(kLoadNothing);
  }
  m_pRegistry->m_pDrawSetup = setup;
  reader->ReadDynamicLabelStart(setup);
  reader->ReadLabelLevels(catalog, m_pScaleTables.get());
  setup->Attach(m_pRegistry->m_pView, table, layers, catalog.GetMapInfo(0), mapCount);
  setup->SetScaleTables(m_pScaleTables.get());
  setup->SetDrawOrder(inspection);
  inspection = nullptr;
  // Regions: each map's layer control areas.
  {
    std::vector<kxLayerAreaMap> areaMaps(mapCount);
    for (uint16_t m = 0; m < mapCount; ++m)
      areaMaps[m] = kxLayerAreaMapOf(*catalog.GetMapInfo(m), m);
    kxCRegionList* regions = kxCRegionList::Create(mapCount, areaMaps.data());
    // Every list here was made by the area layer control made above.
    if (regions && m_pLayerControl)
      static_cast<const kxCAreaLayerControl&>(*m_pLayerControl).Fill(regions);
    setup->SetRegions(regions);
  }
  setup->SetValid(true);
  if (!setup->IsUsable()) return failure(kLoadNothing);
  m_pRegistry->m_drawStatus = 1;
  setup->ComputeMapMaxScales();
  setup->RaiseThresholds();

  // Success: every map with layers is loaded and draws its layers in the
  // stages its draw groups give (unless the reader set them).
  m_bLoaded = true;
  for (uint16_t m = 0; m < mapCount; ++m) {
    kxMapInfo_t* info = catalog.GetMapInfo(m);
    // A map without layers stays not loaded although the load as a whole succeeds.
    info->loaded = info->layerCount != 0;
    bool staged = false;
    // A stage counts as set with a start of 0 or more and a non-zero count, and one such stage
    // keeps all of them as the reader left them. Otherwise the three draw groups fill stages 0 to
    // 2 and stage 3 is emptied.
    for (const kxDrawGroup_t& s : info->stages) staged |= s.start >= 0 && s.count != 0;
    if (staged) continue;
    for (int i = 0; i < 3; ++i) info->stages[i] = info->drawGroups[i];
    info->stages[3] = kxDrawGroup_t{};
  }
  double zoom[2];
  if (reader->GetNativeZoomRange(zoom)) {
    // The latitude correction above has already used the earlier maxScale as its default
    // threshold; setting this sooner would change that default.
    catalog.maxScale = zoom[0];
    catalog.minScale = zoom[1];
  }
  if (!reader->GetInfoBox(catalog.firstMapBox))
    std::copy(catalog.worldBounds, catalog.worldBounds + 4, catalog.firstMapBox);
  // A group database: some group's layers are in an opened place database.
  m_bGroupDatabase = false;
  // Without external databases the loop does not run and the flag stays false.
  for (uint16_t g = 0; m_pRegistry->m_pExternalDbs && g < catalog.GroupCount(); ++g) {
    const kxGroupInfo_t& group = catalog.Groups()[g];
    if (group.dbIndex >= 0 && !group.layers.empty()) m_bGroupDatabase = true;
  }
  kxSetLoadingFlag(0);
  return kLoadOk;
}

// Second half of Load, refused unless LoadMaps reached its end. A hook that answers 0 changes only
// the return code: the maps stay loaded.
int32_t kxCMapSet::PostLoad() {
  if (!m_bLoaded) return kLoadNothing;
  int32_t result = kLoadOk;
  kxCMapInfoReader* reader = GetInfoReader();
  if (m_pPlaceEngine && !m_pRegistry->m_pPlaceLayer)
    m_pRegistry->m_pPlaceLayer =
        m_pPlaceEngine->CreatePlaceLayer(m_config.get(), m_configCount, m_pRegistry->GetScratch());
  m_work3D.assign(k3DWorkBytes, 0);
  m_work3DFill = 0;
  // Two bytes per layer, 255 none; a map whose packages fail leaves no table.
  m_packages.assign(m_pCatalog->LayerCount(), kx3DPackages_t{});
  // An empty m_packages therefore means no packages; otherwise it has one entry per layer.
  if (!reader || !reader->Read3DPackages(m_packages.data())) m_packages.clear();
  if (m_pPostLoadHook) {
    m_hookAnswer = m_pPostLoadHook->Run(
        GetInfoReader(), m_pRegistry->m_pLayerTable,
        m_pCatalog->MapCount() ? m_pCatalog->GetMapInfo(0) : nullptr, m_pCatalog->MapCount());
    result = m_hookAnswer == 0 ? kLoadHookDeclined : kLoadOk;
  }
  // Comes after the hook, which is still handed the reader.
  ReleaseInfoReader(false);
  return result;
}

// Runs at the start of every load, and again when one fails, so it has to cope with objects that
// were never made. Users go before what they point to, which fixes much of the order below.
void kxCMapSet::Unload(bool destroyHandles) {
  notifyAll(kEventUnloading);
  releaseHandles(destroyHandles);
  m_chartProviders.Unregister(&m_charts);  // before the decoders they hold go
  kxZoomTableDestroy();
  // The reader goes while the m_context objects it was given, such as the unpack tables, still
  // exist.
  ReleaseInfoReader(true);
  m_pPlaceSearch.reset();  // it reads the databases the registry releases
  if (m_pRegistry) m_pRegistry->ReleaseObjects();
  if (m_pCatalog) {
    if (kxCMapCatalog::Current() == m_pCatalog) kxCMapCatalog::SetCurrent(nullptr);
    m_pCatalog->Clear();
  }
  m_bLoaded = false;
  m_packages.clear();
  m_work3D.clear();
  m_work3DFill = 0;
  m_p3DLevels.reset();
  m_fieldConverters.Destroy();
  // The map records hold plain pointers to these icons, so the catalogue is cleared first.
  m_customIcons.clear();
  m_groupAffixes.Clear();  // after the catalogue's groups are gone
  m_pFastCaches.reset();
  m_pMarineLayers.reset();
  m_pScaleTables.reset();
  m_pForbidden.reset();
  m_pLayerControl.reset();
  // m_context outlives the unload, so its pointers to the freed objects are cleared.
  m_context.forbiddenTypes = nullptr;
  m_context.layerControl = nullptr;
  m_context.unpackTables = nullptr;
  m_pUnpack.reset();
  for (int32_t i = 0; i < kxNamedEntries::kTables; ++i)
    kxNamedEntries::Empty(kxNamedEntries::Table(i));
  if (kxAttributeFacetCharts() == &m_charts) kxInstallAttributeFacetMakers(nullptr);
  m_charts.layerDescriptor.clear();
  m_charts.layerDefault.clear();
  m_charts.ForgetCache();
  // The block files hold addresses into m_layerFiles, so they go before that vector is emptied.
  m_blockFiles.clear();
  m_blockSources.clear();
  m_blockRings.clear();
  for (kxCEngineFile& f : m_layerFiles) kxCEngineFile::Close(&f);
  m_layerFiles.clear();
  // The global pointer is withdrawn before the cache is freed, and only if it is still this one.
  if (m_pSharedBlocks && kxGetSharedBlockCache() == m_pSharedBlocks.get())
    kxSetSharedBlockCache(nullptr);
  m_pSharedBlocks.reset();
  // The cache was built on this region, so the region is freed after it.
  m_sharedRegion.reset();
}
