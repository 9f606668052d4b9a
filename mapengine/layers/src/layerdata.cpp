// Layer data object: scratch areas lent to the record decoders.
#include "kx/layers/layerdata.h"

#include <atomic>

#include "kx/heap.h"

// The busy flag goes from 0 to 1 in one atomic step, so when two threads ask at once, one gets the
// buffer and the other nullptr. Each successful borrow must be matched by kxScratchGiveBack.
uint8_t* kxScratchBorrow(kxScratchArea* area, uint32_t bytes) {
  if (!area || !area->data || area->capacity < bytes) return nullptr;
  int32_t expected = 0;
  if (!std::atomic_ref<int32_t>(area->busy).compare_exchange_strong(expected, 1)) return nullptr;
  return area->data;
}

void kxScratchGiveBack(kxScratchArea* area) {
  if (area) std::atomic_ref<int32_t>(area->busy).store(0);
}

namespace {
// An exact match keeps the buffer; any other size replaces it without copying its contents. Size 0
// frees it and succeeds.
bool Size(kxScratchArea* a, uint32_t bytes) {
  if (a->capacity == bytes && (a->data || bytes == 0)) return true;
  if (a->data) kxMemFree(a->data);
  a->data = nullptr;
  a->capacity = 0;
  a->busy = 0;
  if (bytes == 0) return true;
  a->data = static_cast<uint8_t*>(kxMemAlloc(bytes, 1));
  if (!a->data) return false;
  a->capacity = bytes;
  return true;
}
}  // namespace

bool kxLayerDataSizeScratch(kxCLayerData* data, uint32_t lineBytes, uint32_t areaBytes) {
  if (!data) return false;
  // Both calls run before the results are joined, so a failure on the first does not skip the
  // second.
  const bool a = Size(&data->linePoints, lineBytes);
  const bool b = Size(&data->areaBlocks, areaBytes);
  return a && b;
}

void kxLayerDataRelease(kxCLayerData* data) {
  if (data) kxLayerDataSizeScratch(data, 0, 0);
}
