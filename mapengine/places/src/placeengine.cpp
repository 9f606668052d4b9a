// The place engine of map loading; see kx/places/placeengine.h.
#include "kx/places/placeengine.h"

#include <cstdint>
#include <mutex>
#include <new>
#include <string>

#include "kx/catalog/catalog.h"
#include "kx/layers/layercursor.h"
#include "kx/layers/layertable.h"
#include "kx/mapconfig/mapinfo.h"
#include "kx/mapconfig/engineservices.h"
#include "kx/mapconfig/styles.h"
#include "kx/maps/dbregistry.h"
#include "kx/places/externaldb.h"
#include "kx/places/maprecord.h"
#include "kx/places/phoneme.h"
#include "kx/places/placehandle.h"
#include "kx/places/placelayer.h"
#include "kx/places/addresslayers.h"
#include "kx/places/poiicons.h"

// What the opened databases borrow for their whole life: the layer and
// group descriptions, the per-database sources and the handles' set-up.
struct kxCPlaceDatabases::Shared {
  std::vector<kxPlaceLayerRef_t> layers;        // one per catalogue layer
  std::vector<kxCPlaceLayerGroup> descriptors;  // one per group with a place table
  std::vector<int16_t> groupDescriptor;         // catalogue group -> descriptor, -1 none
  std::vector<kxPlaceDbSource_t> sources;       // one per database, in name order
  kxPlaceDatabaseSetup_t setup;
  std::unique_ptr<kxMediaFileTable> media;  // the maps' and their icon files'
  std::unique_ptr<kxCPoiIconTables> icons;  // the custom icon reader asks it
  // Each map's place database and its layer identifier (that of its place
  // tables), -1 for a map without one.
  std::vector<int16_t> mapDatabases;
  std::vector<int16_t> mapLayerIds;
  ExternalDBase* database = nullptr;  // the seed's, while it lives
};

namespace {

// The databases whose set-up the handles' part maker holds.
std::mutex g_installLock;
const kxCPlaceDatabases::Shared* g_installed = nullptr;

kxPlaceTableConfig_t TableConfig(const kxTableDescription_t& d) {
  kxPlaceTableConfig_t c;
  c.table = d.table == 65535 ? int16_t{-1} : static_cast<int16_t>(d.table);
  for (const auto& p : d.pairs)
    if (p.first >= 0 && p.second >= 0)
      c.links.emplace_back(static_cast<uint16_t>(p.first), static_cast<uint16_t>(p.second));
  return c;
}

// A map's database source from what the map information reader planned.
kxPlaceDbSource_t SourceOf(const kxExternalDbPlan_t& plan, size_t map) {
  kxPlaceDbSource_t s;
  if (map < plan.poiIndex.size()) s.recordSetLayer = plan.poiIndex[map];
  if (map < plan.helpIndex.size() && plan.helpIndex[map] >= 0 && plan.helpIndex[map] <= INT16_MAX)
    s.helpIndexLayer = static_cast<int16_t>(plan.helpIndex[map]);
  if (map < plan.tables.size()) {
    const kxCPlaceSearchConfig::PlaceTables& t = plan.tables[map];
    s.config.zip = TableConfig(t.postcode);
    s.config.marine = TableConfig(t.marine);
    s.config.extendedAddress = TableConfig(t.extendedAddress);
    s.config.zipSort = t.sortOrder;
    s.config.zipRule = t.postcodeRule;
    s.config.zipSortOrder = t.postcodeSortOrder;
    s.config.zipUsesPlaceIndex = t.postcodeUsesPlaceIndex != 0;
    s.config.placeUsesZipIndex = t.placeUsesPostcodeIndex != 0;
  }
  return s;
}

// A layer whose feature type is one of the marine or topographic kinds (of
// the matching object kind): its place rows name its objects.
bool IsObjectNamedLayer(const kxLayerInfo_t& layer) {
  static const struct {
    const char* name;
    uint8_t kind;  // 0 any
  } kKinds[] = {{"MSOUNDING_POINT", 11}, {"MANNOT_POINT", 11}, {"MDEPTH_LINE", 13},
                {"MDEPTH_AREA", 12},     {"LIGHTSEC", 0},      {"TOPO_THICK", 13},
                {"TOPO_THIN", 13}};
  if (layer.symbol <= 0) return false;
  for (const auto& k : kKinds)
    if (layer.symbol == kxLookupSymbolName(k.name) && (k.kind == 0 || k.kind == layer.layerClass))
      return true;
  return false;
}

// The place table (of its database) a group's rows live in: its own
// reference, else its first layer's.
int16_t GroupTable(const kxGroupInfo_t& g) {
  if (g.dbRef != kxNoIndex && g.dbRef <= INT16_MAX) return static_cast<int16_t>(g.dbRef);
  for (int16_t ref : g.layerRefs)
    if (ref >= 0) return ref;
  return -1;
}

}  // namespace

// ---- registry objects ----

kxCPlaceDatabases::kxCPlaceDatabases() = default;

kxCPlaceDatabases::~kxCPlaceDatabases() {
  if (m_seed) {
    {
      std::lock_guard<std::mutex> hold(g_installLock);
      if (g_installed == m_shared.get()) {
        kxInstallPlaceDatabases(nullptr);
        g_installed = nullptr;
      }
    }
    if (m_shared->icons) m_shared->icons->Detach();
    m_shared->database = nullptr;
    m_seed.reset();
  }
  m_clone.reset();
}

kxMediaFileTable* kxCPlaceDatabases::Media() const {
  return m_seed && m_shared ? m_shared->media.get() : nullptr;
}

ExternalDBase* kxCPlaceDatabases::Database() const {
  return m_seed ? m_seed->Database() : m_clone.get();
}

const kxCPlaceLayerGroup* kxCPlaceDatabases::GroupDescriptor(uint16_t group) const {
  if (!m_shared || group >= m_shared->groupDescriptor.size()) return nullptr;
  const int16_t d = m_shared->groupDescriptor[group];
  return d < 0 ? nullptr : &m_shared->descriptors[static_cast<size_t>(d)];
}

kxIRegistryDatabase* kxCPlaceDatabases::Clone(uint8_t*) const {
  ExternalDBase* source = Database();
  if (!source || !source->IsValidate()) return nullptr;
  std::unique_ptr<ExternalDBase> copy(source->Clone(nullptr));
  if (!copy || !copy->IsValidate()) return nullptr;
  // The seed's name sources read the loaded registry's layers.
  for (int32_t k = 0; k < copy->DatabaseCount(); ++k) copy->SetObjectNames(k, nullptr);
  auto* c = new (std::nothrow) kxCPlaceDatabases();
  if (!c) return nullptr;
  c->m_shared = m_shared;
  c->m_clone = std::move(copy);
  return c;
}

kxIRegistryDatabase* kxCPlaceSearchGroups::Clone(uint8_t*) const {
  auto* c = new (std::nothrow) kxCPlaceSearchGroups(m_databases);
  if (c) c->m_groups = m_groups;
  return c;
}

kxCPlaceLayerObject::kxCPlaceLayerObject(std::unique_ptr<kxCPlaceLayers> layers)
    : m_layers(std::move(layers)) {}

kxCPlaceLayerObject::~kxCPlaceLayerObject() = default;

kxIRegistryDatabase* kxCPlaceLayerObject::Clone(uint8_t*) const {
  std::unique_ptr<kxCPlaceLayers> copy = m_layers ? m_layers->Clone(nullptr) : nullptr;
  if (!copy) return nullptr;
  return new (std::nothrow) kxCPlaceLayerObject(std::move(copy));
}

// ---- the engine ----

kxCPlaceEngine* kxCPlaceEngine::Instance() {
  static kxCPlaceEngine engine;
  return &engine;
}

void kxCPlaceEngine::BeginLoad(kxCMapSet* set) {
  kxPlaceRegistries::ListenTo(set);
  std::lock_guard<std::mutex> hold(m_lock);
  m_loading.reset();
  m_media.clear();
  m_phonemes.reset();
  m_phonemePlaces.reset();
}

bool kxCPlaceEngine::RegisterExternalDbs(uint16_t mapIndex, ConfigFile* file) {
  std::vector<std::string> paths = MapMediaPaths(file);
  std::lock_guard<std::mutex> hold(m_lock);
  if (!paths.empty()) m_media.push_back({mapIndex, std::move(paths)});
  return true;
}

void kxUseEnginePlaces(bool on) {
  kxCMapSet::InstallPlaceEngine(on ? kxCPlaceEngine::Instance() : nullptr);
}

kxIRegistryDatabase* kxCPlaceEngine::CreateExternalDatabases(const kxExternalDbPlan_t& plan,
                                                             kxCMapCatalog& catalog, uint8_t*) {
  std::vector<MediaFiles> media;
  {
    // The icons of an earlier load answer this one's questions no more; the
    // media files the maps registered are this load's.
    std::lock_guard<std::mutex> hold(m_lock);
    m_loading.reset();
    media.swap(m_media);
  }
  if (plan.count <= 0 || plan.names.empty()) return nullptr;
  auto shared = std::make_shared<kxCPlaceDatabases::Shared>();

  // One source per database; a database is numbered by its map's place in
  // the names list.
  shared->sources.resize(static_cast<size_t>(plan.count));
  for (size_t m = 0; m < plan.dbIndex.size(); ++m) {
    const int16_t k = plan.dbIndex[m];
    if (k >= 0 && k < plan.count) shared->sources[static_cast<size_t>(k)] = SourceOf(plan, m);
  }
  for (size_t m = 0; m < plan.simpleAddress.size() && m < plan.dbIndex.size(); ++m) {
    const int16_t k = plan.dbIndex[m];
    if (k < 0 || k >= plan.count) continue;
    for (const kxAddressTriple_t& t : plan.simpleAddress[m].triples)
      if (t.v[0] >= 0 && t.v[1] >= 0 && t.v[2] >= 0)
        shared->sources[static_cast<size_t>(k)].simpleAddresses.push_back(
            {static_cast<uint16_t>(t.v[0]), static_cast<uint16_t>(t.v[1]),
             static_cast<uint16_t>(t.v[2])});
  }

  // Every catalogue layer with its place table.
  const kxLayerInfo_t* layers = catalog.Layers();
  shared->layers.resize(catalog.LayerCount());
  for (uint16_t l = 0; layers && l < catalog.LayerCount(); ++l) {
    const kxLayerInfo_t& info = layers[l];
    if (info.dbIndex == kxNoIndex || static_cast<int32_t>(info.dbIndex) >= plan.count ||
        info.dbRef < 0)
      continue;
    shared->layers[l] = {info.dbRef, static_cast<int16_t>(info.dbIndex)};
  }

  // Every group with a place table, its rows read under its first layer's
  // identifier.
  kxCMapSet* set = kxCMapSet::Current();
  kxCLayerTable* table = set && set->Catalog() == &catalog && set->Registry()
                             ? set->Registry()->m_pLayerTable
                             : nullptr;
  const kxGroupInfo_t* groups = catalog.Groups();
  shared->groupDescriptor.assign(catalog.GroupCount(), -1);
  for (uint16_t g = 0; groups && g < catalog.GroupCount(); ++g) {
    const kxGroupInfo_t& group = groups[g];
    const int16_t placeTable = GroupTable(group);
    if (group.dbIndex < 0 || group.dbIndex >= plan.count || placeTable < 0) continue;
    kxCPlaceLayerGroup d;
    d.name = group.name;
    d.dbIndex = group.dbIndex;
    d.placeTable = placeTable;
    d.sortOrder = group.sortOrder;
    d.collationKind = group.sortOrder;
    d.affixes = group.affixes;
    d.ownAffixes = group.ownAffixes;
    d.addressInfo = group.addressInfo;
    d.properlySorted = group.properlySorted;
    d.noNames = group.noNames;
    d.marineOrTopographic = group.marineOrTopographic;
    for (uint16_t l : group.layers)
      if (layers && l < catalog.LayerCount() && IsObjectNamedLayer(layers[l]))
        d.marineOrTopographic = true;
    catalog.Groups()[g].marineOrTopographic = d.marineOrTopographic;
    std::vector<uint16_t> members(group.layers);
    if (!group.layers.empty() && table) {
      if (kxCLayerCursor* first = table->GetLayer(group.layers.front()))
        if (first->info) d.layerId = first->info->layerId;
    }
    d.SetMembers(std::move(members), {});
    shared->groupDescriptor[g] = static_cast<int16_t>(shared->descriptors.size());
    shared->descriptors.push_back(std::move(d));
  }

  // A database's place tables carry the layer identifier of (the last of)
  // its groups, as the external place database binds them.
  shared->mapDatabases.assign(plan.dbIndex.begin(), plan.dbIndex.end());
  shared->mapLayerIds.assign(plan.dbIndex.size(), -1);
  for (size_t m = 0; m < plan.dbIndex.size(); ++m) {
    for (const kxCPlaceLayerGroup& d : shared->descriptors)
      if (plan.dbIndex[m] >= 0 && d.dbIndex == plan.dbIndex[m]) shared->mapLayerIds[m] = d.layerId;
  }

  kxPlaceDatabaseSetup_t& setup = shared->setup;
  setup.names = plan.names;
  setup.layers = shared->layers.data();
  setup.layerCount = static_cast<uint16_t>(shared->layers.size());
  setup.descriptors = shared->descriptors.data();
  setup.descriptorCount = static_cast<uint16_t>(shared->descriptors.size());
  setup.sources = shared->sources.data();

  // The seed opens the databases once (and makes their table numbers
  // global); every handle's part clones it.
  // Each database's rows name objects of its own map.
  setup.databaseMaps.assign(static_cast<size_t>(plan.count), -1);
  for (size_t m = 0; m < plan.dbIndex.size(); ++m) {
    const int16_t k = plan.dbIndex[m];
    if (k >= 0 && k < plan.count && setup.databaseMaps[static_cast<size_t>(k)] < 0)
      setup.databaseMaps[static_cast<size_t>(k)] = static_cast<int16_t>(m);
  }
  auto seed = std::make_unique<kxCPlaceHandlePart>(setup);
  if (!seed->Database()) return nullptr;
  seed->NameObjectsFrom(table, setup.databaseMaps);
  setup.layerTables.assign(shared->layers.size(), -1);
  for (size_t l = 0; l < shared->layers.size(); ++l)
    setup.layerTables[l] = shared->layers[l].placeTable;
  for (uint16_t g = 0; g < shared->groupDescriptor.size(); ++g) {
    const int16_t d = shared->groupDescriptor[g];
    if (d >= 0)
      catalog.Groups()[g].dbRef =
          static_cast<uint16_t>(shared->descriptors[static_cast<size_t>(d)].placeTable);
  }

  // POI icons by category: the maps' style tables name their symbols
  // through the engine's symbol names, resolved against these databases'
  // record sets.
  {
    std::vector<int16_t> groupTables(shared->groupDescriptor.size(), -1);
    for (size_t g = 0; g < groupTables.size(); ++g) {
      const int16_t d = shared->groupDescriptor[g];
      if (d >= 0) groupTables[g] = shared->descriptors[static_cast<size_t>(d)].placeTable;
    }
    shared->media = std::make_unique<kxMediaFileTable>();
    for (const MediaFiles& m : media) AddMapMediaFiles(shared->media.get(), m.map, m.paths);
    shared->icons = std::make_unique<kxCPoiIconTables>(seed->Database(), &catalog,
                                                       std::move(groupTables), shared->media.get());
  }
  auto* databases = new (std::nothrow) kxCPlaceDatabases();
  if (!databases) return nullptr;
  shared->database = seed->Database();
  databases->m_shared = shared;
  databases->m_seed = std::move(seed);
  {
    std::lock_guard<std::mutex> hold(g_installLock);
    kxInstallPlaceDatabases(&shared->setup);
    g_installed = shared.get();
  }
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_loading = shared;
  }
  return databases;
}

bool kxCPlaceEngine::ParsePoiIcons(const char* icons, uint16_t map, int32_t mode, void* symbols) {
  std::shared_ptr<kxCPlaceDatabases::Shared> shared;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    shared = m_loading.lock();
  }
  return shared && shared->icons &&
         shared->icons->Parse(icons, map, mode, static_cast<kxCMapSymbolSet*>(symbols));
}

kxICustomIconServices* kxCPlaceEngine::IconServices() {
  std::lock_guard<std::mutex> hold(m_lock);
  std::shared_ptr<kxCPlaceDatabases::Shared> shared = m_loading.lock();
  return shared ? shared->icons.get() : nullptr;
}

kxIRegistryDatabase* kxCPlaceEngine::CreatePlaceSearch(kxIRegistryDatabase* databases) {
  const auto* opened = dynamic_cast<const kxCPlaceDatabases*>(databases);
  if (!opened || !opened->Database()) return nullptr;
  auto* search = new (std::nothrow) kxCPlaceSearchGroups(opened);
  if (search && opened->m_seed) {
    // The maps' phoneme settings come next, over these databases.
    std::lock_guard<std::mutex> hold(m_lock);
    m_phonemes = std::make_unique<kxCPhonemeDb>();
    m_phonemePlaces = opened->m_shared;
  }
  return search;
}

bool kxCPlaceEngine::SetupPhonemes(const char* path, uint16_t mapIndex, const char* relation,
                                   int32_t language) {
  std::lock_guard<std::mutex> hold(m_lock);
  const bool noRelation = !relation || !*relation;
  const std::shared_ptr<kxCPlaceDatabases::Shared> places = m_phonemePlaces.lock();
  if (!m_phonemes || !places || !places->database) return noRelation;
  const std::vector<int16_t>& ids = places->mapLayerIds;
  const int16_t layerId = mapIndex < ids.size() ? ids[mapIndex] : int16_t{-1};
  // Without a place database the map has no place tables to map.
  if (layerId < 0) return noRelation;
  const int16_t database = places->mapDatabases[mapIndex];
  // A map without phoneme database still takes its place in the place
  // table map, so later maps' entries keep their place table numbers.
  if (!path || !*path)
    return m_phonemes->AddDatabase(*places->database, "", layerId, "0", 40, database);
  return m_phonemes->AddDatabase(*places->database, path, layerId, relation, language, database);
}

kxIRegistryDatabase* kxCPlaceEngine::CreatePhoneticDatabase(uint8_t*) {
  std::unique_ptr<kxCPhonemeDb> db;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    db = std::move(m_phonemes);
    m_phonemePlaces.reset();
  }
  // A failed open leaves nothing: the maps load without phoneme texts.
  if (!db || !db->Open(nullptr)) return nullptr;
  return new (std::nothrow) kxCPhonemeDatabase(std::move(db));
}

bool kxCPlaceEngine::CompletePlaceSearch(kxIRegistryDatabase* search, kxCMapCatalog& catalog,
                                         uint8_t*) {
  auto* groups = dynamic_cast<kxCPlaceSearchGroups*>(search);
  if (!groups || !groups->m_databases) return false;
  ExternalDBase* db = groups->m_databases->Database();
  groups->m_groups.clear();
  for (uint16_t g = 0; db && g < catalog.GroupCount(); ++g) {
    const kxCPlaceLayerGroup* d = groups->m_databases->GroupDescriptor(g);
    if (d && d->placeTable >= 0 && db->GetPlaceTable(d->placeTable))
      groups->m_groups.push_back({g, d->placeTable});
  }
  return !groups->m_groups.empty();
}

kxIRegistryDatabase* kxCPlaceEngine::CreatePlaceLayer(const kxMapEntry_t* maps, uint16_t count,
                                                      uint8_t*) {
  std::vector<kxPlaceSource_t> sources;
  for (uint16_t i = 0; maps && i < count; ++i) {
    kxCString path;
    maps[i].GetImagePath(path);
    sources.push_back({path.c_str(), maps[i].index, 1});
    path.ReleaseCrt();
  }
  std::unique_ptr<kxCPlaceLayers> layers = kxCPlaceLayers::Build(sources, nullptr, nullptr);
  bool any = false;
  for (size_t i = 0; layers && i < layers->Count(); ++i) any |= layers->At(i) != nullptr;
  if (!any) return nullptr;
  return new (std::nothrow) kxCPlaceLayerObject(std::move(layers));
}
