/*
 * Connects road segments, names and network files to the database services. kxInstallRoadServices
 * registers the makers, the file binder and the routing hooks, and the services are then built
 * through Ensure. The name service is built on the segment service, which in turn needs the
 * handle's layer table. The binder keeps one set of bound files per service set in g_bound and
 * publishes pointers to it in the layer table, so a set must be unbound before it is destroyed.
 */
#include "kx/network/roadservices.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <new>
#include <string>

#include "kx/enginefile.h"
#include "kx/filehooks.h"
#include "kx/imagepath.h"
#include "kx/layers/layercursor.h"
#include "kx/layers/layertable.h"
#include "kx/network/netfiles.h"

#include "kx/core/mapcontext.h"
#include "kx/maps/dbhandle.h"
#include "kx/maps/dbregistry.h"
#include "kx/network/placetables.h"
#include "kx/network/routinghooks.h"
#include "kx/network/segquery.h"
#include "kx/pathmgr.h"
#include "kx/routing/planner.h"
#include "kx/routing/routingstate.h"

namespace {

// The road network files a service set bound over its handle's layers.
struct BoundNetworkFiles {
  // The layer table points at files and traffic inside this struct, so it has to stay at one heap
  // address while bound. Moving the unique_ptr that owns it is fine.
  kxCLayerTable* table = nullptr;
  std::vector<std::string> names;  // the layers' file names
  std::vector<kxRoadLayerEntry> layers;
  kxCNetworkFiles files;
  std::vector<std::string> descriptions;  // the historic images' in-image folders
  kxCTrafficFiles traffic;
};

// Guards the map alone; binding and unbinding run outside it.
std::mutex g_boundLock;
std::map<const kxCDbServices*, std::unique_ptr<BoundNetworkFiles>> g_bound;

void PublishCount(kxCDbServices* services, const BoundNetworkFiles* bound) {
  if (uint32_t* words = services->NetworkFileTable()) {
    words[1] = bound ? static_cast<uint32_t>(bound->files.Entries().size()) : 0;
    words[2] = bound && bound->files.Bound() ? 1 : 0;
  }
}

// Undoes only what this set did: cursor indexes are reset where it had bound a file, and the
// table's pointers are cleared only if they still lead to this set and not to a later one.
void UnbindNetworkFiles(BoundNetworkFiles* b) {
  kxCLayerTable* t = b->table;
  for (uint16_t i = 0; i < t->count && i < b->layers.size(); ++i)
    if (kxCLayerCursor* c = t->layers[i]) {
      if (b->layers[i].networkFileIndex >= 0) c->networkFileIndex = -1;
      if (b->layers[i].trafficFileIndex >= 0) c->trafficFileIndex = -1;
    }
  // Runs after the cursor loop, which still needs the file indexes in b->layers that are handed
  // over here.
  b->files.Unbind(&b->layers);
  if (t->networkFiles == &b->files) t->networkFiles = nullptr;
  if (t->trafficFiles == &b->traffic) t->trafficFiles = nullptr;
  b->traffic.Clear();
}

// The historic traffic pairs of the routed maps of kind 1 that got a
// pattern code: their level layers' files, named by the layers' base names,
// in the historic image that named the map.
void BindTrafficFiles(BoundNetworkFiles* b) {
  const kxCRoutingContext* c = kxCRoutingContext::Current();
  if (!c || !c->records) return;
  b->descriptions.clear();
  for (const std::string& image : c->historicImages) {
    char folder[kxInImagePathSize];
    ImagePath::Build(image.c_str(), "", folder, sizeof folder);  // ends at '|'
    b->descriptions.emplace_back(folder);
  }
  std::vector<kxTrafficMapEntry> maps(c->mapCount);
  for (uint16_t m = 0; m < c->mapCount; ++m) {
    const kxMapRouting_t& rec = c->records[m];
    kxTrafficMapEntry& e = maps[m];
    e.kind = static_cast<int32_t>(rec.type);
    const int16_t image = m < c->historic.size() ? c->historic[m].image : -1;
    if (image < 0 || static_cast<size_t>(image) >= b->descriptions.size()) continue;
    e.history = true;
    // This points into a string in descriptions, which is filled completely above; growing that
    // vector later could leave the pointer dangling.
    e.folder = b->descriptions[static_cast<size_t>(image)].c_str();
    for (uint16_t j = 0; j < rec.layerCount && j < 9; ++j)
      if (rec.layers[j] >= 0) e.layers.push_back(static_cast<uint16_t>(rec.layers[j]));
  }
  // With no pair built, neither the cursors nor the table are touched.
  if (b->traffic.Build(&b->layers, maps, c->params.routingSets) <= 0) return;
  for (uint16_t i = 0; i < b->table->count && i < b->layers.size(); ++i)
    if (kxCLayerCursor* cursor = b->table->layers[i]; cursor && b->layers[i].trafficFileIndex >= 0)
      cursor->trafficFileIndex = b->layers[i].trafficFileIndex;
  b->table->trafficFiles = &b->traffic;
}

// The service set's file binder: unbinds what the set bound, then (open)
// binds each road layer of the handle's layer table to its "car" and "cct"
// pair and publishes the table in the layer table.
void BindNetworkFiles(kxCDbServices* services, int32_t open) {
  std::unique_ptr<BoundNetworkFiles> old;
  {
    // The old set is taken out of the map under the lock and unbound after the lock is released.
    std::lock_guard<std::mutex> lock(g_boundLock);
    auto it = g_bound.find(services);
    if (it != g_bound.end()) {
      old = std::move(it->second);
      g_bound.erase(it);
    }
  }
  if (old) UnbindNetworkFiles(old.get());
  PublishCount(services, nullptr);
  if (!open) return;
  kxCLayerTable* table = kxHandleLayerTable(static_cast<kxCDbHandle*>(services->Handle()));
  if (!table || !table->layers) return;
  auto b = std::make_unique<BoundNetworkFiles>();
  b->table = table;
  b->names.resize(table->count);
  // Both vectors get their full size at once. Entries hold c_str() pointers into names, so it must
  // not grow afterwards, and index i has to mean the same layer here as in table->layers.
  b->layers.resize(table->count);
  for (uint16_t i = 0; i < table->count; ++i) {
    const kxCLayerCursor* c = table->layers[i];
    kxRoadLayerEntry& e = b->layers[i];
    // A missing layer keeps its empty entry, so later indexes don't shift.
    if (!c || !c->info) continue;
    e.recordType = c->info->recordType;
    e.map = c->mapSlot;
    char path[kxMaxPathById];
    // The file table has two slots per layer and the first is used: layer number 3 reads slot 6.
    if (table->files && c->layerNumber < table->capacity &&
        kxCEngineFile::GetPath(&table->files[2 * c->layerNumber], path)) {
      b->names[i] = path;
      e.fileName = b->names[i].c_str();
    }
  }
  b->files.Bind(&b->layers, true, nullptr);
  for (uint16_t i = 0; i < table->count; ++i)
    if (kxCLayerCursor* c = table->layers[i]; c && b->layers[i].networkFileIndex >= 0)
      c->networkFileIndex = b->layers[i].networkFileIndex;
  table->networkFiles = &b->files;
  // Comes after the network binding because it works on the same layer entries, filled in above.
  BindTrafficFiles(b.get());
  PublishCount(services, b.get());
  std::lock_guard<std::mutex> lock(g_boundLock);
  g_bound[services] = std::move(b);
}

kxCDbService* MakeSegments(kxCDbServices* services) {
  kxCLayerTable* table = kxHandleLayerTable(static_cast<kxCDbHandle*>(services->Handle()));
  if (!table) return nullptr;
  auto* s = new (std::nothrow) kxCLoadedSegmentService(table);
  // A service without ready road data is destroyed here, so callers get either a working service
  // or null.
  if (s && (!s->RoadData() || !s->RoadData()->Ready())) {
    delete s;
    return nullptr;
  }
  if (s) {
    s->SetHandle(static_cast<kxCDbHandle*>(services->Handle()));
    s->SetServices(services);
  }
  return s;
}

kxCDbService* MakeNames(kxCDbServices* services) {
  // Asking for the segment service builds it if needed, so names can be requested first. If it
  // can't be built, there is no name service either.
  kxCLoadedSegmentService* segments = kxLoadedSegments(services);
  return segments ? new (std::nothrow) kxCSegmentNameService(segments) : nullptr;
}

}  // namespace

kxRoadServiceParts::kxRoadServiceParts(kxCLayerTable* table)
    : data(new (std::nothrow) kxCLayerRoadData(table)) {
  if (!data) return;
  // The levels the routing passes go over are the maps' own.
  data->EnsureRead();
  routingSets = data->LevelCount();
  shapes.reset(new (std::nothrow) kxCDbShapeStore(data.get()));
  if (shapes) {
    // The cache is reached through shapes, and the reader gets it as a plain pointer.
    cache = shapes->Cache();
    reader.reset(new (std::nothrow) kxCDbNetworkReader(data.get(), cache, routingSets));
  }
  if (reader) reader->SetCandidates(shapes->Candidates());
  // Null data marks the whole set as failed, which is what FindSegmentsMeetingRect tests.
  if (!shapes || !reader) data.reset();
}

// The parts base has to be declared ahead of kxCDbSegmentService: bases are built in declaration
// order, and the second takes its arguments from members the first fills in.
kxCLoadedSegmentService::kxCLoadedSegmentService(kxCLayerTable* table)
    : kxRoadServiceParts(table),
      kxCDbSegmentService(data.get(), cache, reader.get(), routingSets) {}

// Gathers candidate lines by rectangle, splits each into pieces and keeps those whose own box
// meets the rectangle. Returns 0 when done, also when there is no map context, and 2 when memory
// runs out or the list refuses a segment; segments added before that stay in out.
int32_t kxCLoadedSegmentService::FindSegmentsMeetingRect(const kxIntRect_t& rect,
                                                         kxISegIDList* out) {
  const kxIMapContext* c = kxGetMapContext();
  if (!c || !out || !data) return 0;
  std::vector<kxLineKey> keys;
  kxCFixedSegIDList* pieces = new (std::nothrow) kxCFixedSegIDList;
  if (!pieces) return 2;
  int32_t result = 0;
  for (uint16_t m = 0; m < c->MapCount() && result == 0; ++m) {
    const int32_t kind = c->MapKind(m);
    if (kind != 1 && kind != 2) continue;
    // Kind 1 is searched at its last level, so 3 routing sets give level 2; kind 2 uses level 0.
    const uint16_t level = kind == 1 && routingSets > 0 ? routingSets - 1 : 0;
    keys.clear();
    data->LinesMeetingRect(m, level, rect, &keys);
    for (const kxLineKey& key : keys) {
      pieces->Clear();
      if (!EnumerateObjectSegments(key, level, pieces)) continue;
      for (uint16_t i = 0; i < pieces->GetCount() && result == 0; ++i) {
        kxSegID_t s = *pieces->GetAt(i);
        uint16_t n = 0;
        const kxIntPoint_t* p = GetShape(s, &n);
        if (!p || n == 0) continue;
        kxIntRect_t box{p[0].x, p[0].y, p[0].x, p[0].y};
        for (uint16_t k = 1; k < n; ++k) {
          box.xmin = std::min(box.xmin, p[k].x);
          box.ymin = std::min(box.ymin, p[k].y);
          box.xmax = std::max(box.xmax, p[k].x);
          box.ymax = std::max(box.ymax, p[k].y);
        }
        // The line as a whole may meet the rectangle while this piece lies elsewhere. Touching
        // edges still count as meeting.
        if (box.xmax < rect.xmin || box.xmin > rect.xmax || box.ymax < rect.ymin ||
            box.ymin > rect.ymax)
          continue;
        if (!out->Add(s)) result = 2;
        // Each piece goes in twice, first as enumerated and then reversed.
        s.Reverse();
        if (result == 0 && !out->Add(s)) result = 2;
      }
    }
  }
  delete pieces;
  return result;
}

// Translates the segment's map and level into a line layer number and asks the handle for that
// layer's place table. It needs the handle that MakeSegments sets after construction, and gives
// null for a level the map doesn't have.
kxCPlaceLayerAccessor* kxCLoadedSegmentService::GetPlaceTable(const kxSegID_t& segment) {
  if (!segment.IsValid() || !m_pHandle || !RoadData()) return nullptr;
  const uint16_t level = segment.MapLevel();
  for (const kxMapRoadLayers_t& m : RoadData()->Layers())
    if (m.map == segment.MapNumber() && level < m.lineLayers.size())
      return kxHandlePlaceTable(m_pHandle, m.lineLayers[level]);
  return nullptr;
}

kxCLoadedRoadContext::kxCLoadedRoadContext(kxCLayerTable* table, const kxUnitTransform_t& transform)
    : m_Transform(transform) {
  m_bLatitudes = m_Latitudes.Build(transform) == 1;
  for (const kxMapRoadLayers_t& m : kxFindRoadLayers(table)) {
    // Both vectors are indexed by map number and grow together. Numbers skipped in between keep
    // kind 0 and level count 0.
    if (m.map >= m_Kinds.size()) {
      m_Kinds.resize(m.map + 1u, 0);
      m_Levels.resize(m.map + 1u, 0);
    }
    m_Kinds[m.map] = 1;
    // The larger of the two layer counts, but at least 1: three network and two piece layers give
    // 3, and a map with neither gives 1.
    m_Levels[m.map] =
        static_cast<uint16_t>(std::max<size_t>({m.networkLayers.size(), m.pieceLayers.size(), 1}));
  }
}

// The result can be null even for a registered handle, so callers check it.
kxCLayerTable* kxHandleLayerTable(kxCDbHandle* handle) {
  if (!handle || !handle->Registry()) return nullptr;
  return handle->Registry()->m_pLayerTable;
}

void kxInstallRoadServices() {
  kxCDbServices::InstallMaker(kxCDbServices::kSegmentService, &MakeSegments);
  kxCDbServices::InstallMaker(kxCDbServices::kNameService, &MakeNames);
  kxCDbServices::InstallMaker(kxCDbServices::kSegmentQuery, &kxMakeSegmentQuery);
  kxCDbServices::InstallFileBinder(&BindNetworkFiles);
  kxCDbPathMgr::SetRoutingHooks(&kxInstallRoutingHooks);
  // Releasing the routing state calls the same hook installer with false for that table.
  kxSetRoutingStateRelease([](kxCLayerTable* table) { kxInstallRoutingHooks(table, false); });
}

kxCLoadedSegmentService* kxLoadedSegments(kxCDbServices* services) {
  if (!services) return nullptr;
  // Ensure builds the service on first use. The cast gives null if the slot holds a service of
  // another class.
  return dynamic_cast<kxCLoadedSegmentService*>(services->Ensure(kxCDbServices::kSegmentService));
}

kxCSegmentNameService* kxLoadedSegmentNames(kxCDbServices* services) {
  if (!services) return nullptr;
  return dynamic_cast<kxCSegmentNameService*>(services->Ensure(kxCDbServices::kNameService));
}
