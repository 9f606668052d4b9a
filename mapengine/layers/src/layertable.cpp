// The layer table (see layertable.h).
//
// Ring: a circular list through the nodes of the root's layers and of its
// ring clones; the root's ringHead is the most recently used node, so its
// `next` is the least recently used one.
#include "kx/layers/layertable.h"

#include <algorithm>
#include <cstring>

#include "kx/enginelock.h"
#include "kx/heap.h"
#include "kx/layers/decoder.h"

namespace {

// Heap callback registered by Create with the table as context; the amount asked for becomes the
// target of Trim.
void HeapShort(void* context, uint32_t amount, int32_t) {
  static_cast<kxCLayerTable*>(context)->Trim(amount);
}

// A cursor that no thread holds, locked for the caller; false otherwise.
bool LockIdle(kxCLayerCursor* c) {
  // On true the caller owes a kxLayerUnlock, as Trim and ReleaseCaches show.
  if (!c || kxLayerLockSlotCount() < 0) return false;
  return kxLayerLockCount(c) == 0 && kxLayerTryLock(c);
}

bool MakeCaches(kxCLayerTable* t) {
  t->decoders = kxDecoderCacheCreate();
  t->buffers = kxDecodeBuffersCreate();
  t->selections = kxSelectionPoolCreate(5);
  t->searches = kxSearchPoolCreate();
  return t->decoders && t->buffers && t->selections && t->searches;
}

void Unlink(kxCLayerTable* root, kxLayerRingNode* n) {
  if (!n->linked) return;
  // A node that is its own next is the last one in the ring, so the ring becomes empty.
  if (n->next == n) {
    root->ringHead = nullptr;
  } else {
    // When the head leaves, the node used just before it takes over, which keeps the order of use
    // intact.
    if (root->ringHead == n) root->ringHead = n->prev;
    n->prev->next = n->next;
    n->next->prev = n->prev;
  }
  n->prev = n->next = nullptr;
  n->linked = false;
}

// Inserts the node after the head and makes it the head.
void MakeHead(kxCLayerTable* root, kxLayerRingNode* n) {
  // Expects an unlinked node, which is why Touch calls Unlink first. With head C and ring C, A, B
  // (A oldest), adding D gives D, A, B, C: D is the head and its next is still A.
  kxLayerRingNode* h = root->ringHead;
  if (!h) {
    n->prev = n->next = n;
  } else {
    n->prev = h;
    n->next = h->next;
    h->next->prev = n;
    h->next = n;
  }
  n->linked = true;
  root->ringHead = n;
}

kxCLayerCursor* CursorOf(const kxLayerRingNode* n) {
  return n && n->table ? n->table->GetLayer(n->layer) : nullptr;
}

}  // namespace

kxCLayerTable* kxCLayerTable::Create(uint16_t capacity, kxCEngineFile* files) {
  kxLayersInstallKinds();
  auto* t = static_cast<kxCLayerTable*>(kxMemAllocTyped(kxKindLoadedMap, 1));
  if (!t) return nullptr;
  kxMapObjectDefaults(t);
  t->root = t;
  t->files = files;
  t->capacity = capacity;
  // Capacity 0 still gets one slot, so the arrays are not requested with size zero.
  const uint32_t n = capacity ? capacity : 1;
  t->layers = static_cast<kxCLayerCursor**>(kxMemAlloc(sizeof(kxCLayerCursor*) * n, 1));
  t->drawOrder = static_cast<uint16_t*>(kxMemAlloc(sizeof(uint16_t) * n, 0));
  t->nodes = static_cast<kxLayerRingNode*>(kxMemAlloc(sizeof(kxLayerRingNode) * n, 1));
  if (!t->layers || !t->drawOrder || !t->nodes || !MakeCaches(t)) {
    Destroy(t);
    return nullptr;
  }
  for (uint32_t i = 0; i < n; ++i) {
    // 0xFFFF marks a draw position that is not filled yet. IsComplete refuses it and GetLayer
    // returns nullptr for it, because count cannot exceed 0xFFFF.
    t->drawOrder[i] = 0xFFFF;
    t->nodes[i].table = t;
    t->nodes[i].layer = static_cast<uint16_t>(i);
  }
  EngineLock(1);
  // Registered last, so the heap callback cannot reach a table whose arrays and caches are still
  // being built.
  kxMemRegisterRelease(t, &HeapShort);
  EngineUnlock(1);
  return t;
}

// Mode 0 borrows the source's cursors, mode 1 clones the cursors and joins the ring, and mode 2
// also duplicates the files and the scratch contents.
kxCLayerTable* kxCLayerTable::Clone(kxCLayerTable* source, int32_t mode) {
  if (!source || mode < 0 || mode > 2) return nullptr;
  EngineLock(0);
  // Drops what idle layers on the root's ring have cached before the clone allocates anything.
  source->ReleaseCaches();
  auto* t = static_cast<kxCLayerTable*>(kxMemAllocTyped(kxKindLoadedMap, 1));
  if (!t) {
    EngineUnlock(0);
    return nullptr;
  }
  kxMapObjectDefaults(t);
  kxCLayerTable* root = source->root;
  t->root = root;
  t->clone = 1;
  t->ring = mode != 0;
  t->deep = mode == 2;
  // Clones of clones count on the root too. The count rises before any step that can fail, since
  // Destroy lowers it for every clone.
  ++root->cloneCount;
  t->transform = source->transform;
  t->scale2 = source->scale2;
  t->kind = source->kind;
  if (mode == 2 && source->scratch && source->scratchSize) {
    if (kxMapScratch(t, source->scratchSize))
      std::memcpy(t->scratch, source->scratch, source->scratchSize);
  }
  t->capacity = source->capacity;
  t->count = source->count;
  // Draw order and ranges are shared pointers that belong to the root. Destroy frees them for the
  // master alone, and SetDrawOrder and SetMapRanges refuse clones.
  t->drawOrder = source->drawOrder;
  t->ranges = source->ranges;
  t->rangeCount = source->rangeCount;
  t->indexOps = source->indexOps;
  t->unpacker = source->unpacker;
  const uint32_t n = t->capacity ? t->capacity : 1;
  t->layers = static_cast<kxCLayerCursor**>(kxMemAlloc(sizeof(kxCLayerCursor*) * n, 1));
  bool ok = t->layers && MakeCaches(t);
  // For mode 0 these borrowed pointers are final; the ring modes replace them with cloned cursors
  // below.
  if (ok) std::memcpy(t->layers, source->layers, sizeof(kxCLayerCursor*) * t->count);
  // A deep clone reads its own opened copies of the files.
  t->files = source->files;
  if (ok && mode == 2 && source->files) {
    t->files = static_cast<kxCEngineFile*>(kxMemAlloc(sizeof(kxCEngineFile) * 2 * n, 1));
    ok = t->files != nullptr;
    // There are two file entries per layer slot, so capacity 4 means 8 entries. An entry is opened
    // here only if its source is open.
    for (uint32_t i = 0; ok && i < 2u * t->capacity; ++i) {
      t->files[i] = kxCEngineFile{};
      if (source->files[i].id == kxNoSuchFile) continue;
      ok = kxCEngineFile::Duplicate(&source->files[i], &t->files[i]) &&
           (!source->files[i].IsOpen() || kxCEngineFile::Open(&t->files[i]));
    }
  }
  if (ok && mode != 0) {
    t->nodes = static_cast<kxLayerRingNode*>(kxMemAlloc(sizeof(kxLayerRingNode) * n, 1));
    ok = t->nodes != nullptr;
    for (uint16_t i = 0; ok && i < t->count; ++i) {
      t->nodes[i].table = t;
      t->nodes[i].layer = i;
      t->layers[i] =
          source->layers[i] ? kxCLayerCursor::Clone(source->layers[i], t, mode == 2) : nullptr;
      ok = !source->layers[i] || t->layers[i];
    }
    if (ok) {
      // In layer order right after the root's head.
      EngineLock(4);
      kxLayerRingNode* head = root->ringHead;
      // Going backwards while inserting right after the head yields ascending order: for three
      // layers, 2, 1, 0 are inserted and the ring reads head, 0, 1, 2, then the former oldest
      // node. The clone's layers are thus the first that Trim visits. In an empty ring the last
      // layer becomes the head.
      for (uint16_t i = t->count; i-- > 0;) {
        kxLayerRingNode* node = &t->nodes[i];
        if (!head) {
          MakeHead(root, node);
          head = node;
          continue;
        }
        node->prev = head;
        node->next = head->next;
        head->next->prev = node;
        head->next = node;
        node->linked = true;
      }
      EngineUnlock(4);
    }
  }
  EngineUnlock(0);
  if (!ok) {
    Destroy(t);
    return nullptr;
  }
  return t;
}

bool kxCLayerTable::Destroy(kxCLayerTable* t) {
  if (!t) return true;
  EngineLock(0);
  // A root must outlive its clones, which use its ring, draw order and ranges. False means that
  // nothing was destroyed.
  const bool cloned = t->cloneCount > 0;
  EngineUnlock(0);
  if (cloned) return false;
  const bool master = !t->clone;
  // A mode 0 clone merely borrows its cursors, so it frees the pointer array but not the cursors.
  const bool ownsCursors = master || t->ring;
  if (master) {
    EngineLock(1);
    // Done before any teardown, so that the heap callback no longer arrives for a table that is
    // being dismantled.
    kxMemUnregisterRelease(t);
    EngineUnlock(1);
  }
  if (t->nodes) {
    EngineLock(4);
    // Nodes leave the ring before their cursors are destroyed; otherwise Trim, which walks the
    // ring under the same lock, could reach a freed cursor. Nodes that never joined are skipped by
    // Unlink.
    for (uint16_t i = 0; i < t->capacity; ++i) Unlink(t->root, &t->nodes[i]);
    EngineUnlock(4);
  }
  if (t->layers) {
    if (ownsCursors)
      for (uint16_t i = 0; i < t->count; ++i) kxCLayerCursor::Destroy(t->layers[i]);
    kxMemFree(t->layers);
  }
  // Cursors of other tables linked here keep their own tables; cut them off.
  EngineLock(5);
  for (kxCLayerCursor* c = t->cursors; c; c = c->next)
    if (c->map == t) c->map = nullptr;
  t->cursors = nullptr;
  EngineUnlock(5);
  if (master) {
    if (t->drawOrder) kxMemFree(t->drawOrder);
    if (t->ranges) {
      for (uint16_t i = 0; i < t->rangeCount; ++i)
        if (t->ranges[i].sorted) kxMemFree(t->ranges[i].sorted);
      kxMemFree(t->ranges);
    }
  }
  if (t->deep && t->files) {
    for (uint32_t i = 0; i < 2u * t->capacity; ++i) {
      kxCEngineFile::Close(&t->files[i]);
      kxCEngineFile::Clear(&t->files[i]);
    }
    kxMemFree(t->files);
  }
  if (t->nodes) kxMemFree(t->nodes);
  kxDecoderCacheDestroy(t->decoders);
  kxDecodeBuffersDestroy(t->buffers);
  kxSelectionPoolDestroy(t->selections);
  kxSearchPoolDestroy(t->searches);
  if (t->scratch) kxMemFree(t->scratch);
  if (t->clone && t->root) {
    EngineLock(0);  // clones of one root come and go on several threads
    // Lowered only after the last use of the root, because at zero another thread may destroy it.
    --t->root->cloneCount;
    EngineUnlock(0);
  }
  kxMemFreeTyped(kxKindLoadedMap, t);
  return true;
}

// Without ranges the whole table counts as map 0. With ranges, bounds are inclusive, the first
// match wins, and -1 means the index lies in none, which makes AddLayer fail.
int32_t kxCLayerTable::MapOfIndex(uint16_t index) const {
  if (!ranges || rangeCount == 0) return 0;
  for (uint16_t m = 0; m < rangeCount; ++m)
    if (ranges[m].first <= index && index <= ranges[m].last) return m;
  return -1;
}

bool kxCLayerTable::AddLayer(void* context) {
  if (count >= capacity) return false;
  const int32_t m = MapOfIndex(count);
  if (m < 0) return false;
  kxCLayerCursor* c = kxCLayerCursor::Create(this, count, static_cast<uint16_t>(m), context);
  if (!c) return false;
  // The new cursor is not in layers yet, so the search cannot find the cursor itself, only an
  // earlier layer with the same id in the same map.
  if (c->InError() || FindLayerById(static_cast<uint16_t>(m), c->info->layerId)) {
    kxCLayerCursor::Destroy(c);
    return false;
  }
  layers[count] = c;
  drawOrder[count] = count;
  // The count must rise before Touch, which links only layers below it. Touch also sets
  // currentLayer, hence the reset to -1 after it.
  ++count;
  Touch(c->layerNumber);
  currentLayer = -1;
  return true;
}

kxCLayerCursor* kxCLayerTable::GetLayer(uint32_t index) const {
  return index < count ? layers[index] : nullptr;
}

kxCLayerCursor* kxCLayerTable::FindLayerById(uint16_t mapIndex, int16_t layerId) const {
  uint16_t first = 0, last = count ? count - 1 : 0;
  if (ranges && rangeCount) {
    if (mapIndex >= rangeCount) return nullptr;
    const kxMapRange& r = ranges[mapIndex];
    if (r.sorted) {
      const uint32_t* begin = r.sorted;
      const uint32_t* end = begin + r.sortedCount;
      // Sorted entries hold the layer id in the upper 16 bits and the table index in the lower 16.
      // Id 5 at index 3 is 0x00050003; searching for 0x00050000 lands on the lowest index with
      // that id. The cast to unsigned makes id -1 0xFFFF rather than spilling sign bits.
      const uint32_t key = static_cast<uint32_t>(static_cast<uint16_t>(layerId)) << 16;
      const uint32_t* at = std::lower_bound(begin, end, key);
      if (at == end || (*at >> 16) != static_cast<uint16_t>(layerId)) return nullptr;
      return GetLayer(*at & 0xFFFF);
    }
    first = r.first;
    last = r.last;
  } else if (mapIndex != 0) {
    return nullptr;
  }
  // Used when the range has no sorted table. The test against count also ends the loop at once for
  // an empty table, where last is 0.
  for (uint32_t i = first; i <= last && i < count; ++i)
    if (layers[i] && layers[i]->info && layers[i]->info->layerId == layerId) return layers[i];
  return nullptr;
}

const uint8_t* kxCLayerTable::GetObject(uint32_t word0, uint32_t block, uint32_t record) {
  kxCLayerCursor* c =
      FindLayerById(static_cast<uint16_t>(word0 & 0xFFFF), static_cast<int16_t>(word0 >> 16));
  return c ? c->GetRecord(block, record) : nullptr;
}

void kxCLayerTable::SetDrawOrder(const uint16_t* indexes) {
  // Copies capacity entries, not count, so the caller's array must be that long even when fewer
  // layers are loaded.
  if (indexes && drawOrder && !clone) std::memcpy(drawOrder, indexes, sizeof(uint16_t) * capacity);
}

bool kxCLayerTable::SetMapRanges(const kxMapRange* in, uint16_t n) {
  if (clone) return false;
  if (ranges) {
    for (uint16_t i = 0; i < rangeCount; ++i)
      if (ranges[i].sorted) kxMemFree(ranges[i].sorted);
    kxMemFree(ranges);
  }
  // The old ranges are gone by now, so an empty input, or a failed allocation, leaves a table that
  // acts as a single map 0.
  ranges = nullptr;
  rangeCount = 0;
  if (!in || !n) return true;
  ranges = static_cast<kxMapRange*>(kxMemAlloc(sizeof(kxMapRange) * n, 1));
  if (!ranges) return false;
  for (uint16_t i = 0; i < n; ++i) ranges[i] = {nullptr, 0, in[i].first, in[i].last};
  rangeCount = n;
  return true;
}

// Takes a snapshot of the layers present now. Layers added later are not found through a sorted
// range until this runs again.
bool kxCLayerTable::SortMapRanges() {
  for (uint16_t m = 0; m < rangeCount; ++m) {
    kxMapRange& r = ranges[m];
    if (r.sorted) kxMemFree(r.sorted);
    r.sorted = nullptr;
    r.sortedCount = 0;
    if (r.first > r.last) continue;
    const uint32_t n = static_cast<uint32_t>(r.last - r.first + 1);
    r.sorted = static_cast<uint32_t*>(kxMemAlloc(sizeof(uint32_t) * n, 0));
    if (!r.sorted) return false;
    // A range may reach past the loaded layers; sortedCount holds the entries really written,
    // which can be fewer than were allocated.
    for (uint32_t i = r.first; i <= r.last && i < count; ++i) {
      if (!layers[i] || !layers[i]->info) continue;
      r.sorted[r.sortedCount++] =
          static_cast<uint32_t>(static_cast<uint16_t>(layers[i]->info->layerId)) << 16 | i;
    }
    std::sort(r.sorted, r.sorted + r.sortedCount);
  }
  return true;
}

bool kxCLayerTable::IsComplete() const {
  for (uint16_t i = 0; i < count; ++i) {
    if (!layers[i] || layers[i]->InError()) return false;
    // Checks that each position names a loaded layer, not that the positions differ. An empty
    // table passes, but StartRange still refuses it.
    if (!drawOrder || drawOrder[i] >= count) return false;
  }
  return true;
}

bool kxCLayerTable::StartRange(const kxRangeWalk& w) {
  if (walkActive || !IsComplete() || w.start >= count) return false;
  walkArea = w.area;
  walkMode = w.mode;
  walkStart = w.start;
  walkLength = w.length;
  // The end is inclusive: start 2 and length 3 give 4, cut to count - 1. Length 0 walks the start
  // layer alone. The 32-bit sum keeps large lengths from wrapping before the cut.
  const uint32_t end = static_cast<uint32_t>(w.start) + w.length - (w.length ? 1 : 0);
  walkEnd = static_cast<uint16_t>(std::min<uint32_t>(end, count - 1u));
  walkPos = w.start;
  walkActive = walkFirst = true;
  return true;
}

bool kxCLayerTable::NextInRange(uint16_t* index, kxCLayerCursor** layer) {
  if (!walkActive) return false;
  if (walkFirst) {
    walkFirst = false;
  } else {
    // The layer handed out by the previous call is reset here, so callers must be done with it
    // before asking for the next. walkPos is a position in the draw order, not a layer index.
    if (kxCLayerCursor* c = GetLayer(drawOrder[walkPos])) c->Reset();
    if (walkPos >= walkEnd) {
      EndRange();
      return false;
    }
    ++walkPos;
  }
  const uint16_t i = drawOrder[walkPos];
  if (index) *index = i;
  if (layer) *layer = GetLayer(i);
  return true;
}

// Also ends a walk early, resetting the layer at the current position.
void kxCLayerTable::EndRange() {
  walkActive = walkFirst = false;
  if (walkPos < count)
    if (kxCLayerCursor* c = GetLayer(drawOrder[walkPos])) c->Reset();
}

void kxCLayerTable::Touch(uint16_t layerNumber) {
  if (layerNumber >= capacity) return;
  EngineLock(4);
  currentLayer = layerNumber;
  // A layer joins the ring once it is added (its cursor touches it while
  // it is still being opened).
  if ((!clone || ring) && nodes && layerNumber < count) {
    kxLayerRingNode* n = &nodes[layerNumber];
    if (root->ringHead != n) {
      Unlink(root, n);
      MakeHead(root, n);
    }
  }
  EngineUnlock(4);
}

uint32_t kxCLayerTable::Trim(uint32_t bytes) {
  kxCLayerTable* r = root;
  uint32_t freed = 0;
  EngineLock(1);
  EngineLock(4);
  kxLayerRingNode* head = r->ringHead;
  // What is still to be freed, never below zero: 1000 wanted and 1200 freed gives 0. 0xFFFFFFFF
  // does not shrink, so with it every step runs.
  auto missing = [&] { return bytes == 0xFFFFFFFFu ? bytes : bytes - std::min(bytes, freed); };
  // Least recently used first: partly, then whole idle layers, then the head.
  for (int pass = 0; head && pass < 2 && missing() > 0; ++pass) {
    // Starts at the least recently used node and stops before the head. Layers in use are passed
    // over.
    for (kxLayerRingNode* n = head->next; n != head && missing() > 0; n = n->next) {
      kxCLayerCursor* c = CursorOf(n);
      if (!LockIdle(c)) continue;
      freed += pass == 0 ? c->Shrink(missing()) : c->FreeCached();
      kxLayerUnlock(c);
    }
  }
  if (head && missing() > 0) {
    kxCLayerCursor* c = CursorOf(head);
    if (LockIdle(c)) {
      // The most recently used layer is only shrunk, never freed whole, even when the target is
      // not met.
      freed += c->Shrink(missing());
      kxLayerUnlock(c);
    }
  }
  EngineUnlock(4);
  EngineUnlock(1);
  return freed;
}

void kxCLayerTable::ReleaseCaches() {
  EngineLock(1);
  // Trim takes lock 1 again while it is held here, so that lock must allow repeated entry by one
  // thread.
  Trim(0xFFFFFFFFu);
  EngineLock(4);
  kxCLayerCursor* c = CursorOf(root->ringHead);
  EngineUnlock(4);
  // Finishes what Trim leaves out by freeing the head's cache as well, if that layer is idle.
  if (LockIdle(c)) {
    c->FreeCached();
    kxLayerUnlock(c);
  }
  EngineUnlock(1);
}

// Overwrites the table's scale and origin, so they describe one layer at a time, the one bound
// last.
void kxCLayerTable::BindLayer(const kxLayerInfo& info) {
  transform = {info.scaleX, info.scaleY, info.originX, info.originY};
  // The header's extra flag tells that wide point deltas may occur.
  extra = info.extraFlag;
}
