/*
 * Builds the routing state for a set of loaded maps and answers questions about it through the
 * current context. kxRoutingPostLoad creates the single planner on demand, and its OnMapsLoaded
 * replaces the context, reads each map's routing record, finds one routing.cfg, checks that the
 * maps agree and then initialises the registered extensions. The free query functions go through
 * kxCRoutingContext::Current, so they give false or null when no context exists. Records, traffic
 * and segment details share the context's map count and are released together.
 */
#include "kx/routing/planner.h"

#include <atomic>
#include <cstring>
#include <new>

#include "kx/catalog/catalog.h"
#include "kx/configfile.h"
#include "kx/layers/layertable.h"
#include "kx/mapconfig/mapinfo.h"

namespace {

std::unique_ptr<kxCRoutePlanner>& Planner() {
  static std::unique_ptr<kxCRoutePlanner> planner;
  return planner;
}

std::vector<kxCRoutingExtension*>& Extensions() {
  static std::vector<kxCRoutingExtension*> list;
  return list;
}

}  // namespace

void kxLatitudeGrid::Init(kxLatitudeGrid* g) {
  g->step = 1.0;
  std::memset(g->frame, 0, sizeof g->frame);
  g->built = false;
}

void kxLatitudeGrid::Build(kxLatitudeGrid* g, const double frame[4]) {
  std::memcpy(g->frame, frame, sizeof g->frame);
  // A zero in frame[1] is replaced, so the step is nonzero.
  g->step = frame[1] != 0.0 ? frame[1] : 1.0;
  g->built = true;
}

void kxLatitudeGrid::Destroy(kxLatitudeGrid* g) { Init(g); }

bool kxCLayerTableRouting::GetLayer(uint16_t globalLayer, double bounds[4], double frame[4]) {
  kxCLayerCursor* layer = m_table ? m_table->GetLayer(globalLayer) : nullptr;
  if (!layer || !layer->info) return false;
  const kxLayerInfo& i = *layer->info;
  // This order of bounds, minimum before maximum for each axis, is what OnMapsLoaded relies on
  // when it merges layers.
  bounds[0] = i.xmin;
  bounds[1] = i.xmax;
  bounds[2] = i.ymin;
  bounds[3] = i.ymax;
  frame[0] = i.scaleX;
  frame[1] = i.scaleY;
  frame[2] = i.originX;
  frame[3] = i.originY;
  return true;
}

kxCRoutingContext::kxCRoutingContext() {
  kxSuperArcRecord::Init(&superArc);
  kxLatitudeGrid::Init(&grid);
  // The context built last becomes the current one.
  s_current = this;
}

kxCRoutingContext::~kxCRoutingContext() {
  // The exchange clears the current pointer only if it still names this object, so a newer context
  // stays in place. It needs a local copy because it overwrites its expected value on failure.
  kxCRoutingContext* self = this;
  s_current.compare_exchange_strong(self, nullptr);
  kxReleaseRoutingRecords(this);
  kxLatitudeGrid::Destroy(&grid);
}

std::atomic<kxCRoutingContext*> kxCRoutingContext::s_current{nullptr};

// Maps without routing are skipped, and detail maps must have the configured number of routing
// sets. With no routed map at all the answer is false.
bool kxCRoutingContext::AllDetailMapsMatchSets() const {
  bool routed = false;
  for (uint16_t i = 0; i < mapCount; ++i) {
    const kxMapRouting_t& r = records[i];
    if (r.type == kxRouteMapNone) continue;
    routed = true;
    if (r.type == kxRouteMapDetail && r.setCount != params.routingSets) return false;
  }
  return routed;
}

void kxCRoutingContext::SetReferenceFrame(const double f[4]) {
  std::memcpy(frame, f, sizeof frame);
  hasFrame = true;
  kxLatitudeGrid::Build(&grid, frame);
}

// Created on first use and sized by mapCount, so the records must exist before the first call. If
// allocation fails the result is null and a later call tries again.
kxCTrafficDbSet* kxCRoutingContext::GetTrafficDbSet() {
  if (!traffic) traffic.reset(new (std::nothrow) kxCTrafficDbSet(mapCount));
  return traffic.get();
}

kxCSegmentDetailStore* kxCRoutingContext::GetSegmentDetails() {
  if (!details) details.reset(new (std::nothrow) kxCSegmentDetailStore(mapCount));
  return details.get();
}

bool kxCreateMapRoutingRecords(kxCRoutingContext* c, uint16_t mapCount) {
  kxReleaseRoutingRecords(c);
  // One record is allocated even for zero maps, so a null pointer can mean failure alone. The
  // release above has already set mapCount to 0 for that case.
  c->records.reset(new (std::nothrow) kxMapRouting_t[mapCount ? mapCount : 1]);
  if (!c->records) return false;
  c->mapCount = mapCount;
  return true;
}

void kxReleaseRoutingRecords(kxCRoutingContext* c) {
  if (!c) return;
  // The stores were sized for the old map count, so they go with the records and are rebuilt on
  // demand.
  c->details.reset();
  c->traffic.reset();
  c->records.reset();
  c->mapCount = 0;
  c->setupResult = 0;
}

bool kxIsMapRouted(uint16_t map) {
  kxCRoutingContext* c = kxCRoutingContext::Current();
  return c && map < c->mapCount && c->records[map].type != kxRouteMapNone;
}

// The pointer leads into the context's records and dies with them. Unlike kxIsMapRouted, this also
// answers for maps whose type is kxRouteMapNone.
const kxArcAttrLayout_t* kxMapAttrLayout(uint16_t map) {
  kxCRoutingContext* c = kxCRoutingContext::Current();
  return c && map < c->mapCount ? &c->records[map].layout : nullptr;
}

void kxRebuildRoutingSummary(kxCRoutingContext* c) {
  kxRoutingSummary_t s;
  for (uint16_t i = 0; c && i < c->mapCount; ++i) {
    const kxMapRouting_t& r = c->records[i];
    if (r.type == kxRouteMapNone) continue;
    ++s.routedMaps;
    if (r.setCount > s.largestSetCount) s.largestSetCount = r.setCount;
    if (r.type == kxRouteMapDetail) s.detail = 1;
    if (r.todPresent) s.timeOfDay = 1;
  }
  // State becomes 1 when no map was excluded and 2 when some were. It depends on setupResult,
  // which must therefore be set before this runs.
  if (c && c->setupResult && s.routedMaps) s.state = c->excluded.empty() ? 1 : 2;
  if (c) c->summary = s;
}

// The list holds plain pointers and deletes nothing, so an extension must outlive its
// registration. Registering the same one twice makes set-up initialise it twice.
bool kxRegisterRoutingExtension(kxCRoutingExtension* e) {
  if (!e) return false;
  std::vector<kxCRoutingExtension*>& l = Extensions();
  if (l.size() == l.capacity()) l.reserve(l.size() + 10);
  l.push_back(e);
  return true;
}

void kxClearRoutingExtensions() { Extensions().clear(); }

bool kxGetMapFolder(kxCMapInfoReader* reader, uint16_t map, std::string& out) {
  kxCMapConfig* m = reader ? reader->Map(map) : nullptr;
  if (!m) return false;
  out = m->InImagePath(m->LayersFolder());
  return !out.empty();
}

kxCRoutePlanner::~kxCRoutePlanner() {
  m_context.reset();
  kxReleaseHistoricTraffic();
}

bool kxCRoutePlanner::OnMapsLoaded(kxCMapInfoReader* reader, kxCLayerTable* table,
                                   kxMapInfo_t** infos, const kxRoutingImages_t* images) {
  kxCLayerTableRouting layers(table);
  return OnMapsLoaded(reader, &layers, infos, images);
}

bool kxCRoutePlanner::OnMapsLoaded(kxCMapInfoReader* reader, kxIRoutingLayers* layers,
                                   kxMapInfo_t** infos, const kxRoutingImages_t* images) {
  // The old context goes before the new one is built, so the two do not exist side by side.
  m_context.reset();
  kxReleaseHistoricTraffic();
  m_context.reset(new (std::nothrow) kxCRoutingContext());
  kxCRoutingContext* c = m_context.get();
  if (!c) return false;
  uint16_t count = reader ? reader->MapCount() : 0;
  bool ok = reader && kxCreateMapRoutingRecords(c, count);
  bool cfgRead = false;
  std::string cfgFolder;
  {
    std::unique_ptr<ConfigFile> cfg(new (std::nothrow) ConfigFile());
    ok = ok && cfg;
    uint16_t i = 0;
    for (; ok && i < count; ++i) {
      kxMapRouting_t& rec = c->records[i];
      bool read = kxReadMapRouting(reader, i, &rec, &c->superArc);
      // A failed routing section is fatal once routing.cfg has been read; before that, the
      // decision waits until this map's folder has been tried below.
      if (!read && cfgRead) {
        ok = false;
        break;
      }
      if (read && rec.type != kxRouteMapNone) {
        if (infos && infos[i]) infos[i]->routingMark = kxRoutedMapMark;
        bool excluded = false;
        for (uint16_t k = 0; k < rec.layerCount && k < 9; ++k) {
          double bounds[4], frame[4];
          if (!layers || !layers->GetLayer(static_cast<uint16_t>(rec.layers[k]), bounds, frame))
            continue;
          // The first layer found sets the reference frame. Later ones must match it byte for
          // byte, or their map loses its routing and is listed once as excluded.
          if (!c->hasFrame) {
            c->SetReferenceFrame(frame);
          } else if (!excluded && std::memcmp(frame, c->frame, sizeof frame) != 0) {
            rec.type = kxRouteMapNone;
            if (infos && infos[i]) infos[i]->routingMark = 0;
            c->excluded.push_back(i);
            excluded = true;
          }
          // Layer 0 sets the area and later layers widen it: x from 0 to 10 merged with 5 to 20
          // gives 0 to 20.
          if (k == 0) {
            std::memcpy(rec.area, bounds, sizeof bounds);
          } else {
            rec.area[0] = std::min(rec.area[0], bounds[0]);
            rec.area[1] = std::max(rec.area[1], bounds[1]);
            rec.area[2] = std::min(rec.area[2], bounds[2]);
            rec.area[3] = std::max(rec.area[3], bounds[3]);
          }
        }
      }
      if (!cfgRead) {
        // A map whose routing section failed still lets its folder supply
        // routing.cfg; without it the set-up ends.
        std::string folder, path;
        bool opened = false;
        if (kxGetMapFolder(reader, i, folder)) {
          path = folder + "routing.cfg";
          opened = cfg->Open(path.c_str());
        }
        if (opened) {
          // The first routing.cfg that opens is the one used. If its content is rejected, set-up
          // fails without trying the next folder.
          if (!kxReadRoutingCfg(&c->params, cfg.get())) {
            ok = false;
            break;
          }
          cfgRead = true;
          cfgFolder = folder;
        } else if (!read) {
          ok = false;
          break;
        }
      }
    }
    // An early break leaves i below count. The set check comes last because it needs the
    // routingSets value read from routing.cfg.
    ok = ok && i == count && c->hasFrame && cfgRead && c->AllDetailMapsMatchSets();
  }
  if (ok) {
    std::string first;
    ok = kxGetMapFolder(reader, 0, first);
    // Extensions run in order of registration, and the first failure stops the rest.
    for (kxCRoutingExtension* e : Extensions()) {
      if (!ok) break;
      ok = e->Initialise(cfgFolder.c_str(), first.c_str(), c->params.routingSets);
    }
  }
  // Both traffic steps run even when ok is false.
  kxSetUpHistoricTraffic(c, reader, images);
  kxReadTrafficConfigs(c, reader, images);
  c->setupResult = ok ? 1 : 0;
  if (ok) kxRebuildRoutingSummary(c);
  return ok;
}

bool kxRoutingPostLoad(kxCMapInfoReader* reader, kxIRoutingLayers* layers, kxMapInfo_t** infos,
                       const kxRoutingImages_t* images) {
  if (!Planner()) Planner().reset(new (std::nothrow) kxCRoutePlanner());
  return Planner() && Planner()->OnMapsLoaded(reader, layers, infos, images);
}

bool kxRoutingPostLoad(kxCMapInfoReader* reader, kxCLayerTable* table, kxMapInfo_t** infos,
                       const kxRoutingImages_t* images) {
  kxCLayerTableRouting layers(table);
  return kxRoutingPostLoad(reader, &layers, infos, images);
}

// Destroying the planner also destroys its context, while registered extensions stay in their
// list.
void kxRoutingShutDown() { Planner().reset(); }
