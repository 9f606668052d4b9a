// Place parts of the map database handles: opened once, cloned per handle.
#include "kx/places/placehandle.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "kx/core/allocseam.h"
#include "kx/catalog/catalog.h"
#include "kx/core/feature.h"
#include "kx/core/placereffacet.h"
#include "kx/layers/layertable.h"
#include "kx/maps/dbregistry.h"
#include "kx/places/phoneme.h"
#include "kx/places/placelink.h"

namespace {

std::mutex g_lock;
kxPlaceDatabaseSetup_t g_setup;
bool g_setupInstalled = false;
// The live parts with an open database, the clone sources of new handles.
std::vector<kxCPlaceHandlePart*> g_live;

// A handle's part names map objects through the handle's own layer table.
kxCDbHandlePart* MakePart(kxCDbHandle* handle) {
  kxPlaceDatabaseSetup_t setup;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    setup = g_setup;
  }
  auto* part = new (std::nothrow) kxCPlaceHandlePart(setup);
  if (part && handle && handle->Registry()) {
    part->NameObjectsFrom(handle->Registry()->m_pLayerTable, setup.databaseMaps);
    // Each handle reads the phoneme texts through a clone of its own task.
    if (const kxCPhonemeDb* phonemes = kxCPhonemeDatabase::Of(handle->Registry()))
      if (part->Database())
        part->SetPhonemes(std::unique_ptr<kxCPhonemeDb>(phonemes->Clone(nullptr)));
  }
  return part;
}

// The place tables of the handle whose layers a feature reads and each
// catalogue layer's table number in them. Without a table list of the
// setup, each layer's place table is the one its catalogue entry refers to.
bool TablesOf(kxCFeature* feature, ExternalDBase** database, std::vector<int16_t>* tables) {
  if (!kxCPlaceHandlePart::RegistryOf(feature, database, tables)) return false;
  kxCMapCatalog* catalog = feature->Catalog();
  if (tables->empty() && catalog != nullptr) {
    for (uint16_t i = 0; i < catalog->LayerCount(); ++i) {
      const int16_t ref = catalog->Layers()[i].dbRef;
      tables->push_back(ref >= 0 && ref < (*database)->PlaceTableCount() ? ref : int16_t{-1});
    }
  }
  return true;
}

// A feature's place link: its place tables are those of the handle whose
// layer table the feature reads, looked up when it loads.
class kxCHandlePlaceLink final : public kxCPlaceLinkFacet {
 public:
  int32_t Load() override {
    ExternalDBase* database = nullptr;
    std::vector<int16_t> tables;
    if (!TablesOf(m_pOwner, &database, &tables)) database = nullptr;
    SetRegistry(database, std::move(tables));
    return kxCPlaceLinkFacet::Load();
  }
};

// The place reference facets' entries: rows of the place table of a layer
// of the feature's handle. A row's entry value is its kind byte, its layer
// the one its first object lies in (in the referenced layer's map).
class kxCHandlePlaceEntries final : public kxIPlaceEntryRegistry {
 public:
  bool ReadEntry(kxCFeature* owner, int32_t layerIndex, int32_t entry, char* name, uint32_t size,
                 int32_t* entryLayer, uint16_t* value) override {
    ExternalDBase* database = nullptr;
    std::vector<int16_t> tables;
    if (owner == nullptr || name == nullptr || size == 0 || layerIndex < 0 ||
        !TablesOf(owner, &database, &tables) || static_cast<size_t>(layerIndex) >= tables.size())
      return false;
    MainLayRecord* table = database->GetPlaceTable(tables[static_cast<size_t>(layerIndex)]);
    char row[MainLayRecord::kNameChars + 2] = {};
    std::vector<kxOccurrence_t> occurrences;
    if (table == nullptr || !table->ReadRow(entry, row, &occurrences, false)) return false;
    const size_t n = std::min<size_t>(strnlen(row, MainLayRecord::kNameChars), size - 1);
    std::memcpy(name, row, n);
    name[n] = 0;
    if (value) *value = static_cast<uint8_t>(row[MainLayRecord::kNameChars]);
    if (entryLayer) {
      *entryLayer = -1;
      kxCLayerTable* layers = owner->Layers();
      const kxCLayerCursor* referenced =
          layers != nullptr ? layers->GetLayer(static_cast<uint32_t>(layerIndex)) : nullptr;
      const kxCLayerCursor* own =
          referenced != nullptr && !occurrences.empty()
              ? layers->FindLayerById(referenced->mapSlot, occurrences.front().layerId)
              : nullptr;
      if (own != nullptr) *entryLayer = own->layerNumber;
    }
    return true;
  }
  uint32_t LayerCount(kxCFeature* owner) override {
    kxCMapCatalog* catalog = owner != nullptr ? owner->Catalog() : nullptr;
    return catalog != nullptr ? catalog->LayerCount() : 0;
  }
  uint8_t LayerFlag(kxCFeature* owner, int32_t layerIndex) override {
    kxCMapCatalog* catalog = owner != nullptr ? owner->Catalog() : nullptr;
    if (catalog == nullptr || layerIndex < 0 || layerIndex >= catalog->LayerCount()) return 255;
    return catalog->Layers()[layerIndex].flags;
  }
};

kxCHandlePlaceEntries g_entries;

kxCFacet* MakePlaceLink() { return kxCoreNew<kxCHandlePlaceLink>(); }

}  // namespace

kxCPlaceHandlePart::kxCPlaceHandlePart(const kxPlaceDatabaseSetup_t& setup) {
  std::lock_guard<std::mutex> hold(g_lock);
  for (kxCPlaceHandlePart* live : g_live) {
    if (!live->m_database || !live->m_database->IsValidate()) continue;
    m_database.reset(live->m_database->Clone(nullptr));
    if (m_database && m_database->IsValidate()) break;
    m_database.reset();
  }
  if (!m_database) {
    m_database = std::make_unique<ExternalDBase>(setup.names.c_str(), setup.layers,
                                                 setup.layerCount, setup.descriptors,
                                                 setup.descriptorCount, setup.sources, nullptr);
  }
  if (!m_database->IsValidate()) {
    m_database.reset();
    return;
  }
  // A clone takes its source's name sources over; they go with the source.
  for (int32_t k = 0; k < m_database->DatabaseCount(); ++k) m_database->SetObjectNames(k, nullptr);
  m_layerTables = setup.layerTables;
  m_layers = std::make_unique<kxCPlaceLayerList>(m_database.get(), setup.layerTables);
  m_layers->SetGeometry(setup.geometry);
  std::vector<kxCPlaceLayerGroup*> descriptors;
  for (uint16_t i = 0; setup.descriptors && i < setup.descriptorCount; ++i) {
    descriptors.push_back(&setup.descriptors[i]);
  }
  m_view = std::make_unique<kxCPlaceDatabase>(m_database.get(), m_layers.get(),
                                              std::move(descriptors), setup.geometry);
  g_live.push_back(this);
}

kxCPlaceHandlePart::~kxCPlaceHandlePart() { Close(); }

void kxCPlaceHandlePart::NameObjectsFrom(kxCLayerTable* table, const std::vector<int16_t>& maps) {
  if (!m_database) return;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    m_pLayerTable = table;
  }
  for (int32_t k = 0; k < m_database->DatabaseCount(); ++k) m_database->SetObjectNames(k, nullptr);
  m_objectNames.clear();
  for (size_t k = 0; k < maps.size() && k < m_database->DatabaseCount(); ++k) {
    if (!table || maps[k] < 0) continue;
    m_objectNames.push_back(
        std::make_unique<kxCLayerObjectNames>(table, static_cast<uint16_t>(maps[k]), nullptr));
    m_database->SetObjectNames(static_cast<int32_t>(k), m_objectNames.back().get());
  }
}

void kxCPlaceHandlePart::SetPhonemes(std::unique_ptr<kxCPhonemeDb> phonemes) {
  m_phonemes = std::move(phonemes);
  if (m_view) m_view->SetPhonemes(m_phonemes.get());
}

int64_t kxCPlaceHandlePart::PhonemeTextAddress(int32_t placeTable, uint32_t objectId) const {
  return m_phonemes ? m_phonemes->TextAddress(placeTable, objectId) : -1;
}

bool kxCPlaceHandlePart::PhonemeText(int32_t placeTable, uint32_t address, char* buffer,
                                     uint32_t size) const {
  return m_phonemes && m_phonemes->ReadText(placeTable, address, buffer, size);
}

void kxCPlaceHandlePart::Close() {
  {
    std::lock_guard<std::mutex> hold(g_lock);
    g_live.erase(std::remove(g_live.begin(), g_live.end(), this), g_live.end());
  }
  if (m_view) m_view->SetPhonemes(nullptr);
  m_phonemes.reset();
  m_view.reset();
  m_layers.reset();
  m_database.reset();
  m_objectNames.clear();
}

const kxCCollation* kxCPlaceHandlePart::CollationOf(kxCFeature* feature, int32_t layer) {
  if (!feature) return nullptr;
  std::lock_guard<std::mutex> hold(g_lock);
  for (kxCPlaceHandlePart* part : g_live) {
    if (part->m_pLayerTable != feature->Layers() || !part->m_layers) continue;
    kxCPlaceLayerAccessor* accessor = part->m_layers->GetAccessor(layer);
    MainLayRecord* table = accessor ? accessor->Table() : nullptr;
    return table ? &table->Collation() : nullptr;
  }
  return nullptr;
}

bool kxCPlaceHandlePart::RegistryOf(kxCFeature* feature, ExternalDBase** database,
                                    std::vector<int16_t>* layerTables) {
  if (!feature || !database || !layerTables) return false;
  std::lock_guard<std::mutex> hold(g_lock);
  // The handle whose layer table the feature reads; else (a map view's
  // own copy of the tables) the calling thread's handle: every handle's
  // place tables are a clone of the same databases, with the same layers,
  // and a handle is used by its own thread only.
  kxCPlaceHandlePart* found = nullptr;
  for (kxCPlaceHandlePart* part : g_live)
    if (part->m_database && part->m_pLayerTable == feature->Layers()) found = part;
  for (kxCPlaceHandlePart* part : g_live)
    if (!found && part->m_database && part->m_thread == std::this_thread::get_id()) found = part;
  if (!found) return false;
  *database = found->m_database.get();
  *layerTables = found->m_layerTables;
  return true;
}

std::unique_ptr<kxCPlaceHandlePart> kxCPlaceHandlePart::ForLayers(kxCLayerTable* table) {
  kxPlaceDatabaseSetup_t setup;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g_setupInstalled) return nullptr;
    setup = g_setup;
  }
  if (table == nullptr) return nullptr;
  std::unique_ptr<kxCPlaceHandlePart> part(new (std::nothrow) kxCPlaceHandlePart(setup));
  if (part == nullptr || part->Database() == nullptr) return nullptr;
  part->NameObjectsFrom(table, setup.databaseMaps);
  return part;
}

kxCPlaceHandlePart* kxCPlaceHandlePart::Of(kxCDbHandle* handle) {
  return handle ? dynamic_cast<kxCPlaceHandlePart*>(handle->Part()) : nullptr;
}

void kxInstallPlaceDatabases(const kxPlaceDatabaseSetup_t* setup) {
  {
    std::lock_guard<std::mutex> hold(g_lock);
    g_setup = setup ? *setup : kxPlaceDatabaseSetup_t();
    g_setupInstalled = setup != nullptr;
  }
  kxCDbHandle::InstallPartMaker(setup ? MakePart : nullptr);
  kxCFeature::InstallPlaceCollationLookup(setup ? &kxCPlaceHandlePart::CollationOf : nullptr);
  kxCFeature::InstallFacetMaker(kxCFeature::kPlaceLink, setup ? &MakePlaceLink : nullptr);
  kxInstallPlaceRefFacetMaker(setup ? &g_entries : nullptr);
}
