// The map engine instance; see kx/maps/dbengine.h.
#include "kx/maps/dbengine.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "kx/catalog/catalog.h"
#include "kx/imagepath.h"
#include "kx/layers/catalogue.h"
#include "kx/maps/mapset.h"
#include "kx/maps/mapsource.h"
#include "kx/names/collation.h"
#include "kx/pool.h"
#include "kx/routing/planner.h"
#include "kx/routing/provider.h"

namespace {
std::mutex g_slotLock;
kxCDbEngine* g_pInstance = nullptr;
kxCDbEngine::Builder g_builder = &kxCDbEngine::Build;

// The two fixed static regions the allocator set gets besides the blocks.
alignas(16) uint8_t g_region1[200000];
alignas(16) uint8_t g_region2[300000];

void fillRegion(kxMemRegion_t& r, void* start, uint32_t size) {
  r = kxMemRegion_t{};
  r.start = static_cast<uint8_t*>(start);
  r.end = r.start + size;
}

// A catalogue record per loaded map, kept while the collection lives.
class CatalogueView : public kxIMapSetView {
 public:
  explicit CatalogueView(kxCMapCatalog* catalog) {
    const uint16_t n = catalog ? catalog->MapCount() : 0;
    m_records.resize(n);
    for (uint16_t i = 0; i < n; ++i) {
      const kxMapInfo_t* m = catalog->GetMapInfo(i);
      kxMapCatalogRecord& r = m_records[i];
      std::memset(&r, 0, sizeof r);
      const char* name = m->mapName[0] ? m->mapName : m->fileName.c_str();
      // Cut to the record's field; the memset above keeps it terminated.
      std::memcpy(r.name, name, std::min(std::strlen(name), sizeof r.name - 1));
      r.layerCount = m->layerCount;
      r.firstIndex = m->firstLayer;
      r.kind = m->mapKind;
    }
  }
  void* Element(uint32_t) override { return nullptr; }
  const kxMapCatalogRecord* MapInfo(uint32_t map) override {
    return map < m_records.size() ? &m_records[map] : nullptr;
  }
  int32_t Value() override { return 0; }

 private:
  std::vector<kxMapCatalogRecord> m_records;
};
}  // namespace

// The images given to Initialise, in order.
class kxCDbEngine::Images : public kxCDbMapSet {
 public:
  struct Image : kxCDbMapImage {
    explicit Image(std::string p) : path(std::move(p)) {}
    const char* GetPath() const override { return path.c_str(); }
    int32_t GetType() const override { return type; }
    bool GetBounds(double out[4]) const override {
      if (type == 0) return false;
      std::copy(bounds, bounds + 4, out);
      return true;
    }
    std::string path;
    int32_t type = 0;
    double bounds[4] = {};
  };
  kxCDbMapImage* GetFirstImage() override {
    m_next = 0;
    return GetNextImage();
  }
  kxCDbMapImage* GetNextImage() override {
    return m_next < m_images.size() ? &m_images[m_next++] : nullptr;
  }
  kxCDbMapImage* GetImageAt(uint32_t index) override {
    return index < m_images.size() ? &m_images[index] : nullptr;
  }
  std::vector<Image> m_images;
  size_t m_next = 0;
};

// ---- process-wide slot ----

kxCDbEngine* kxCDbEngine::Create(const kxEngineMemory_t* heap, uint32_t loadMode,
                                 const kxEngineMemory_t* traffic, void* reserved) {
  std::lock_guard<std::mutex> lock(g_slotLock);
  if (g_pInstance != nullptr) return g_pInstance;
  if (heap == nullptr || heap->m_pBlock == nullptr || heap->m_nSize == 0) return nullptr;
  if (g_builder == nullptr) return nullptr;
  g_pInstance = g_builder(heap, loadMode, traffic, reserved);
  return g_pInstance;
}

kxCDbEngine* kxCDbEngine::Instance() {
  std::lock_guard<std::mutex> lock(g_slotLock);
  return g_pInstance;
}

kxCDbEngine::Builder kxCDbEngine::InstallBuilder(Builder builder) {
  std::lock_guard<std::mutex> lock(g_slotLock);
  Builder old = g_builder;
  g_builder = builder;
  return old;
}

kxCDbEngine* kxCDbEngine::Build(const kxEngineMemory_t* heap, uint32_t loadMode,
                                const kxEngineMemory_t* traffic, void* reserved) {
  auto* e = new (std::nothrow) kxCDbEngine();
  if (!e) return nullptr;
  kxEngineParams_t& p = e->m_params;
  p.usageLimit = static_cast<int32_t>(static_cast<double>(heap->m_nSize) * 0.9);
  fillRegion(p.regions[0], heap->m_pBlock, heap->m_nSize);
  fillRegion(p.regions[1], g_region1, sizeof g_region1);
  fillRegion(p.regions[2], g_region2, sizeof g_region2);
  if (traffic && traffic->m_pBlock && traffic->m_nSize)
    fillRegion(p.regions[3], traffic->m_pBlock, traffic->m_nSize);
  const auto* third = static_cast<const kxEngineMemory_t*>(reserved);
  if (third && third->m_pBlock && third->m_nSize)
    fillRegion(p.regions[4], third->m_pBlock, third->m_nSize);
  e->m_loadMode = loadMode;
  return e;
}

kxCDbEngine::~kxCDbEngine() {
  kxCDbEngine::ShutDown();
  std::lock_guard<std::mutex> lock(g_slotLock);
  if (g_pInstance == this) g_pInstance = nullptr;
}

// ---- initialisation ----

int32_t kxCDbEngine::Initialise(const char* const* paths, uint16_t count, uint32_t reserved) {
  return Initialise(paths, count, reserved, nullptr);
}

int32_t kxCDbEngine::Initialise(const char* const* paths, uint16_t count, uint32_t,
                                kxLanguageChooser_t chooser) {
  m_bInitialised = false;
  auto images = std::make_unique<Images>();
  std::vector<kxImageListEntry> mounts;
  for (uint16_t i = 0; i < count && paths; ++i) {
    const char* path = paths[i] ? paths[i] : "";
    images->m_images.emplace_back(path);
    // Map list files are plain files; every other source is an image.
    const size_t n = std::strlen(path);
    const bool list = n >= 3 && kxStrICmp(path + n - 3, "ini") == 0;
    if (!list && kxCMapSourceConfig::KindOf(path) != 0) {
      mounts.emplace_back();
      mounts.back().path.AssignCStrCrt(path);
    }
  }
  m_pImages = std::move(images);
  if (m_pMapSet)
    for (kxImageListEntry& m : mounts) m.path.ReleaseCrt();

  if (!m_pMapSet) {
    const kxEngineMemory_t main{
        m_params.regions[0].start,
        static_cast<uint32_t>(m_params.regions[0].end - m_params.regions[0].start)};
    kxMemoryConfig_t memory{};
    kxEngineConfig_t config;
    if (main.m_pBlock) {
      memory.limit = static_cast<uint32_t>(m_params.usageLimit);
      memory.mainHeap = kxHeapConfig_t{
          0,      m_params.regions[0].start, m_params.regions[0].end, nullptr, nullptr, nullptr,
          nullptr};
      memory.kind9 = kxAllocatorConfig_t{
          0,      m_params.regions[1].start, m_params.regions[1].end, nullptr, nullptr, nullptr,
          nullptr};
      memory.altMode = 0;
      memory.altStart = m_params.regions[2].start;
      memory.altEnd = m_params.regions[2].end;
      const kxMemRegion_t& extra =
          m_params.regions[3].start ? m_params.regions[3] : m_params.regions[4];
      memory.kind10 = kxAllocatorConfig_t{
          extra.start ? 0 : 2, extra.start, extra.end, nullptr, nullptr, nullptr, nullptr};
      memory.runtimeMode = 2;
      config.memory = &memory;
    }
    config.pageCount = m_params.databasePages;
    m_pMapSet = kxCMapSet::Create(config, mounts.data(), static_cast<int32_t>(mounts.size()));
    for (kxImageListEntry& m : mounts) m.path.ReleaseCrt();
    if (!m_pMapSet) return kFailed;
  }

  kxCMapSourceConfig sources;
  for (uint16_t i = 0; i < count && paths; ++i)
    if (paths[i]) sources.AddSource(paths[i]);
  const bool agreed = sources.AgreeLanguage();
  // The distinct languages of every source, in first-seen order.
  std::vector<int32_t> languages;
  for (int32_t i = 0; i < sources.GetSourceCount(); ++i) {
    kxMapSource_t* s = sources.GetSource(i);
    for (uint16_t k = 0; k < s->GetLanguageCount(); ++k) {
      const int32_t l = s->GetLanguages()[k];
      bool seen = false;
      for (int32_t x : languages) seen |= x == l;
      if (!seen) languages.push_back(l);
    }
  }
  if (!agreed && !languages.empty()) {
    int32_t pick = languages[0];
    if (chooser) {
      const int32_t chosen =
          chooser(languages.data(), static_cast<uint16_t>(languages.size()), paths, count);
      pick = chosen >= 0 ? chosen : kxDefaultLanguage;
    }
    sources.SetLanguage(pick);
  }
  m_language = sources.GetLanguage();

  const int32_t n = sources.GetEntryCount();
  std::unique_ptr<kxMapEntry_t[]> entries(n > 0 ? new (std::nothrow) kxMapEntry_t[n] : nullptr);
  if (n > 0 && !entries) return kFailed;
  for (int32_t i = 0; i < n; ++i) {
    const kxLayerFileEntry_t* e = sources.GetEntry(i);
    entries[i].Set(e->fileName.c_str(), e->directory.c_str(), e->imagePath.c_str());
    entries[i].index = static_cast<uint16_t>(i);
  }

  kxInstallEngineOps(nullptr, nullptr);
  // The route planner asks its routing objects' details of this one.
  static kxCRoutingDetailProvider provider;
  if (!kxRoutingDetailProvider()) kxInstallRoutingDetailProvider(&provider);
  // The route planner's set-up runs after every load unless the host put
  // its own hook in place.
  if (!m_pMapSet->PostLoadHook()) m_pMapSet->SetPostLoadHook(kxCRoutingPostLoadHook::Instance());
  const int32_t r = m_pMapSet->Load(entries.get(), static_cast<uint16_t>(n), false, nullptr,
                                    m_loadMode != 0 ? 1 : 0);
  if (r == kxCMapSet::kLoadOk || r == kxCMapSet::kLoadHookDeclined) {
    m_bInitialised = m_pMapSet->IsLoaded();
    kxCMapCatalog* catalog = m_pMapSet->Catalog();
    m_option = catalog && catalog->MapCount() > 0 && catalog->GetMapInfo(0)->routingMark != 0;
    buildCollection();
    describeImages();
  }
  return m_bInitialised ? 0 : kFailed;
}

void kxCDbEngine::describeImages() {
  kxCMapCatalog* catalog = m_pMapSet->Catalog();
  for (Images::Image& image : static_cast<Images*>(m_pImages.get())->m_images) {
    bool base = false, places = false;
    for (uint16_t i = 0; catalog && i < catalog->MapCount(); ++i) {
      const kxMapInfo_t* m = catalog->GetMapInfo(i);
      if (!m->loaded || kxStrICmp(m->imageId.c_str(), image.path.c_str()) != 0) continue;
      // The box as the map views take it: latitudes negated, each pair ordered.
      const double box[4] = {m->bounds[0], m->bounds[1], -m->bounds[3], -m->bounds[2]};
      if (image.type == 0) {
        std::copy(box, box + 4, image.bounds);
      } else {
        image.bounds[0] = std::min(image.bounds[0], box[0]);
        image.bounds[1] = std::max(image.bounds[1], box[1]);
        image.bounds[2] = std::min(image.bounds[2], box[2]);
        image.bounds[3] = std::max(image.bounds[3], box[3]);
      }
      base |= m->imageType == 1;
      places |= m->searchGroups != nullptr && !m->searchGroups->groups.empty();
      image.type = places ? 3 : base ? 1 : 2;
    }
  }
}

void kxCDbEngine::buildCollection() {
  delete m_pCollection;
  m_pCollection = nullptr;
  m_pView = std::make_unique<CatalogueView>(m_pMapSet->Catalog());
  m_pCollection = new (std::nothrow) kxCMapCollection(this, m_pView.get());
  if (!m_pCollection) return;
  kxCMapCatalog* catalog = m_pMapSet->Catalog();
  // One group per map image, made on its first map; an item per map.
  kxCMapCollection* group = nullptr;
  std::string groupImage;
  for (uint16_t i = 0; catalog && i < catalog->MapCount(); ++i) {
    const kxMapInfo_t* m = catalog->GetMapInfo(i);
    if (!group || m->imageId != groupImage) {
      group = new (std::nothrow) kxCMapCollection(this, m_pView.get());
      if (!group || !m_pCollection->Add(group)) {
        delete group;
        group = nullptr;
        continue;
      }
      groupImage = m->imageId;
    }
    auto* item = new (std::nothrow) kxCMapInfoItem(m_pView->MapInfo(i), nullptr, group);
    if (item && !group->Add(item)) delete item;
  }
}

bool kxCDbEngine::hasMapOfKind(int32_t kind) {
  if (!m_bInitialised || !m_pCollection) return false;
  for (kxIMapElement* g = m_pCollection->First(); g; g = m_pCollection->Next()) {
    kxCMapCollection* maps = g->AsCollection();
    if (!maps) continue;
    for (kxIMapElement* m = maps->First(); m; m = maps->Next()) {
      const auto* r = static_cast<const kxMapCatalogRecord*>(m->GetRecord());
      if (r && r->kind == kind) return true;
    }
  }
  return false;
}

// ---- handles ----

int32_t kxCDbEngine::OpenHandles() const {
  std::lock_guard<std::mutex> lock(m_handleLock);
  return m_handles;
}

kxCDbHandle* kxCDbEngine::CreateHandle(uint32_t context) {
  {
    // Counted before it is made, so concurrent callers never pass 16.
    std::lock_guard<std::mutex> lock(m_handleLock);
    if (!m_pMapSet || m_handles >= kMaxHandles) return nullptr;
    ++m_handles;
  }
  kxCDbHandle* h = m_pMapSet->CreateHandle(context);
  if (!h) {
    std::lock_guard<std::mutex> lock(m_handleLock);
    if (m_handles > 0) --m_handles;
  }
  return h;
}

bool kxCDbEngine::DestroyHandle(kxCDbHandle* handle) {
  if (!m_pMapSet || !handle || !m_pMapSet->DestroyHandle(handle)) return false;
  std::lock_guard<std::mutex> lock(m_handleLock);
  if (m_handles > 0) --m_handles;
  return true;
}

int32_t kxCDbEngine::ShutDown() {
  m_bInitialised = false;
  if (m_pMapSet) {
    // The planner's context reads the map set's layers: it goes first.
    if (m_pMapSet->PostLoadHook() == kxCRoutingPostLoadHook::Instance()) kxRoutingShutDown();
    kxCMapSet::Delete(m_pMapSet);  // unloads and destroys every handle
    m_pMapSet = nullptr;
  }
  {
    std::lock_guard<std::mutex> lock(m_handleLock);
    m_handles = 0;
  }
  delete m_pCollection;
  m_pCollection = nullptr;
  m_pView.reset();
  return 0;
}

namespace {

kxCMapCollection* EngineMaps() {
  kxCDbEngine* engine = kxCDbEngine::Instance();
  return engine ? engine->GetMapCollection() : nullptr;
}

}  // namespace

kxCMapCollection* kxFindMapById(uint16_t id) {
  kxCMapCollection* maps = EngineMaps();
  const kxIMapElement* item = maps ? maps->FindByMap(id) : nullptr;
  if (!item) return nullptr;
  for (int32_t i = 0; i < maps->Count(); ++i) {
    kxCMapCollection* group = maps->At(i) ? maps->At(i)->AsCollection() : nullptr;
    for (int32_t k = 0; group && k < group->Count(); ++k)
      if (group->At(k) == item) return group;
  }
  return nullptr;
}

int32_t kxGetMapPosition(const kxIMapElement* map) {
  kxCMapCollection* maps = EngineMaps();
  for (int32_t i = 0; map && maps && i < maps->Count() && i < 0x7FFF; ++i)
    if (maps->At(i) == map) return i;
  return -1;
}

int32_t kxGetItemPosition(const kxIMapElement* item) {
  kxCMapCollection* maps = EngineMaps();
  int32_t position = 0;
  for (int32_t i = 0; item && maps && i < maps->Count(); ++i) {
    kxCMapCollection* group = maps->At(i) ? maps->At(i)->AsCollection() : nullptr;
    for (int32_t k = 0; group && k < group->Count(); ++k, ++position)
      if (group->At(k) == item) return position;
  }
  return -1;
}
