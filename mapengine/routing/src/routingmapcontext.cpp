// The route planner's context through kxIMapContext; see
// kx/routing/routingmapcontext.h.
#include "kx/routing/routingmapcontext.h"

#include "kx/routing/planner.h"

namespace {
// Looked up afresh on each call and possibly null, so the getters below each carry a fallback for
// running without a planner context.
const kxCRoutingContext* current() { return kxCRoutingContext::Current(); }

// Gives null without a context, without a record array, or for n at or past mapCount, so the
// per-map getters need just one test. The pointer leads into the context's own array.
const kxMapRouting_t* record(uint16_t n) {
  const kxCRoutingContext* c = current();
  return c && c->records && n < c->mapCount ? &c->records[n] : nullptr;
}

// Static storage keeps the pointer registered by kxInstallRoutingMapContext valid while planner
// contexts come and go.
kxCRoutingMapContext g_adapter;
}  // namespace

int32_t kxCRoutingMapContext::State() const {
  const kxCRoutingContext* c = current();
  return c && c->mapCount > 0 ? 1 : 0;
}

// The result is kept in m_transform and returned by reference, so a later call overwrites what an
// earlier reference shows.
const kxUnitTransform_t& kxCRoutingMapContext::Transform() const {
  const kxCRoutingContext* c = current();
  if (c && c->hasFrame)
    m_transform = kxUnitTransform_t{c->frame[0], c->frame[1], c->frame[2], c->frame[3]};
  else
    m_transform = kxUnitTransform_t{1.0, 1.0, 0.0, 0.0};
  return m_transform;
}

bool kxCRoutingMapContext::CostInMillisec() const {
  const kxCRoutingContext* c = current();
  return c && c->params.costInMillisec != 0;
}

uint16_t kxCRoutingMapContext::CosMultiplier() const {
  const kxCRoutingContext* c = current();
  return c ? c->params.latScale : 1;
}

float kxCRoutingMapContext::RoutingVersion() const {
  const kxCRoutingContext* c = current();
  return c ? c->params.version : 0.0f;
}

int32_t kxCRoutingMapContext::LengthCalcType() const {
  const kxCRoutingContext* c = current();
  return c ? static_cast<int32_t>(c->params.lengthEstimateKind) : 0;
}

// Reports 0 when the table pointer is null, so a loop bounded by this size never reads through a
// null CosTable.
int32_t kxCRoutingMapContext::CosTableSize() const {
  const kxCRoutingContext* c = current();
  return c && c->params.cosTable ? c->params.cosTableSize : 0;
}

int32_t kxCRoutingMapContext::CosOriginIndex() const {
  const kxCRoutingContext* c = current();
  return c ? c->params.originIndex : 0;
}

int32_t kxCRoutingMapContext::CosStep() const {
  const kxCRoutingContext* c = current();
  // A step of 0 would divide by zero in the readers.
  return c && c->params.latStep != 0 ? c->params.latStep : 1;
}

const uint16_t* kxCRoutingMapContext::CosTable() const {
  const kxCRoutingContext* c = current();
  return c ? c->params.cosTable : nullptr;
}

uint16_t kxCRoutingMapContext::SpeedCategoryCount() const {
  const kxCRoutingContext* c = current();
  if (!c) return 0;
  // The speed table holds ten categories at most.
  return c->params.categoryCount < 10 ? c->params.categoryCount : 10;
}

const uint16_t* kxCRoutingMapContext::SpeedTable() const {
  const kxCRoutingContext* c = current();
  return c ? c->params.speeds : nullptr;
}

// Counts maps only when records exist, so an index below this count has a record behind it. State
// tests mapCount alone and can be 1 while this is 0.
uint16_t kxCRoutingMapContext::MapCount() const {
  const kxCRoutingContext* c = current();
  return c && c->records ? c->mapCount : 0;
}

int32_t kxCRoutingMapContext::MapKind(uint16_t n) const {
  const kxMapRouting_t* r = record(n);
  if (!r) return 0;
  switch (r->type) {
    case kxRouteMapDetail: return 1;
    case kxRouteMapApproximated: return 2;
    default: return 0;
  }
}

uint16_t kxCRoutingMapContext::LevelCount(uint16_t n) const {
  const kxMapRouting_t* r = record(n);
  return r ? r->setCount : 0;
}

// An index from 10 up yields 0, as does a map without a record. Entries from setCount up to 9 are
// returned as stored, so LevelCount is the bound to loop by.
int32_t kxCRoutingMapContext::LevelValue(uint16_t n, uint16_t i) const {
  const kxMapRouting_t* r = record(n);
  return r && i < 10 ? r->setLimits[i] : 0;
}

// A stored count of 12 is reported as 9, which holds a loop over LayerIds to nine entries.
// SecondaryCount applies the same cap.
uint16_t kxCRoutingMapContext::LayerCount(uint16_t n) const {
  const kxMapRouting_t* r = record(n);
  return r ? (r->layerCount < 9 ? r->layerCount : 9) : 0;
}

const int16_t* kxCRoutingMapContext::LayerIds(uint16_t n) const {
  const kxMapRouting_t* r = record(n);
  return r ? r->layers : nullptr;
}

uint16_t kxCRoutingMapContext::SecondaryCount(uint16_t n) const {
  const kxMapRouting_t* r = record(n);
  return r ? (r->altCount < 9 ? r->altCount : 9) : 0;
}

// The array is handed out in place, its bits read as unsigned 16-bit numbers; nothing is copied or
// converted.
const uint16_t* kxCRoutingMapContext::SecondaryIds(uint16_t n) const {
  const kxMapRouting_t* r = record(n);
  return r ? reinterpret_cast<const uint16_t*>(r->altLayers) : nullptr;
}

void kxInstallRoutingMapContext() { kxSetMapContext(&g_adapter); }
