// The least layer table of one loaded map (see layertable.h).
#include "kx/layers/layertable.h"

#include <cstring>

#include "kx/enginelock.h"
#include "kx/heap.h"
#include "kx/layers/decoder.h"

namespace {

// Asked by the engine heap when it runs short: idle cursors that no thread
// holds give back their candidate buffers and spatial indexes, which the
// next selection makes again. Cursors in use (locked by any thread, this one
// included) are left alone.
void ReleaseIdle(void* context, uint32_t, int32_t) {
  auto* t = static_cast<kxCLayerTable*>(context);
  if (kxLayerLockSlotCount() < 0) return;  // no lock pool: nothing is safe to take
  EngineLock(1);
  for (uint16_t i = 0; i < t->count; ++i) {
    kxCLayerCursor* c = t->layers[i];
    if (!c || kxLayerLockCount(c) != 0 || !kxLayerTryLock(c)) continue;
    if (!c->IsActive()) {
      c->DropIndex();
      if (c->batch) kxMemFree(c->batch);
      c->batch = nullptr;
    }
    kxLayerUnlock(c);
  }
  EngineUnlock(1);
}

}  // namespace

kxCLayerTable* kxCLayerTable::Create(uint16_t capacity, kxCEngineFile* files) {
  kxLayersInstallKinds();
  auto* t = static_cast<kxCLayerTable*>(kxMemAllocTyped(kxKindLoadedMap, 1));
  if (!t) return nullptr;
  kxMapObjectDefaults(t);
  t->files = files;
  t->capacity = capacity;
  const uint32_t n = capacity ? capacity : 1;
  t->layers = static_cast<kxCLayerCursor**>(kxMemAlloc(sizeof(kxCLayerCursor*) * n, 1));
  t->recent = static_cast<uint16_t*>(kxMemAlloc(sizeof(uint16_t) * n, 1));
  t->decoders = kxDecoderCacheCreate();
  t->buffers = kxDecodeBuffersCreate();
  t->selections = kxSelectionPoolCreate(5);
  t->searches = kxSearchPoolCreate();
  if (!t->layers || !t->recent || !t->decoders || !t->buffers || !t->selections || !t->searches) {
    Destroy(t);
    return nullptr;
  }
  kxMemRegisterRelease(t, &ReleaseIdle);
  return t;
}

bool kxCLayerTable::Destroy(kxCLayerTable* t) {
  if (!t) return true;
  kxMemUnregisterRelease(t);
  if (t->layers) {
    for (uint16_t i = 0; i < t->count; ++i) kxCLayerCursor::Destroy(t->layers[i]);
    kxMemFree(t->layers);
  }
  // Cursors of other map objects linked here keep their own maps; cut them off.
  EngineLock(5);
  for (kxCLayerCursor* c = t->cursors; c; c = c->next)
    if (c->map == t) c->map = nullptr;
  t->cursors = nullptr;
  EngineUnlock(5);
  if (t->recent) kxMemFree(t->recent);
  kxDecoderCacheDestroy(t->decoders);
  kxDecodeBuffersDestroy(t->buffers);
  kxSelectionPoolDestroy(t->selections);
  kxSearchPoolDestroy(t->searches);
  if (t->scratch) kxMemFree(t->scratch);
  kxMemFreeTyped(kxKindLoadedMap, t);
  return true;
}

bool kxCLayerTable::AddLayer(void* context) {
  if (count >= capacity) return false;
  kxCLayerCursor* c = kxCLayerCursor::Create(this, count, count, context);
  if (!c) return false;
  if (c->InError() || FindLayerById(c->info->layerId)) {
    kxCLayerCursor::Destroy(c);
    return false;
  }
  layers[count] = c;
  ++count;
  Touch(c->layerNumber);
  return true;
}

kxCLayerCursor* kxCLayerTable::GetLayer(uint32_t index) const {
  return index < count ? layers[index] : nullptr;
}

kxCLayerCursor* kxCLayerTable::FindLayerById(int16_t layerId) const {
  for (uint16_t i = 0; i < count; ++i)
    if (layers[i] && layers[i]->info && layers[i]->info->layerId == layerId) return layers[i];
  return nullptr;
}

const uint8_t* kxCLayerTable::GetObject(uint32_t word0, uint32_t block, uint32_t record) {
  kxCLayerCursor* c = GetLayer(word0 & 0xFFFF);
  if (!c || !c->info || static_cast<uint16_t>(c->info->layerId) != (word0 >> 16)) return nullptr;
  return c->GetRecord(block, record);
}

void kxCLayerTable::Touch(uint16_t layerNumber) {
  if (layerNumber >= capacity) return;
  EngineLock(4);
  uint16_t at = recentCount;
  for (uint16_t i = 0; i < recentCount; ++i) {
    if (recent[i] == layerNumber) {
      at = i;
      break;
    }
  }
  if (at == recentCount) ++recentCount;
  std::memmove(recent + 1, recent, sizeof(uint16_t) * at);
  recent[0] = layerNumber;
  currentLayer = layerNumber;
  EngineUnlock(4);
}

void kxCLayerTable::BindLayer(const kxLayerInfo& info) {
  transform = {info.scaleX, info.scaleY, info.originX, info.originY};
}
