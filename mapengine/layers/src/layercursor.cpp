// Layer cursor: header, selections and the candidate loop (see
// layercursor.h). Lifecycle of a selection:
//   idle --Select*--> active (when the index took the query)
//   active --Next ... false / Reset--> idle (decoder and selection released)
// Errors are sticky: once kxCursorError is set, selections and Next answer
// false until the cursor is made again.
#include "kx/layers/layercursor.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>

#include "ce/bytes.h"
#include "kx/enginelock.h"
#include "kx/heap.h"
#include "kx/layers/decoder.h"
#include "kx/layers/fastcache.h"
#include "kx/layers/layertable.h"

namespace {

// Walks the objects of one layer that match a query and decodes them where the query or the caller
// needs it. Create reads the layer header and Clone borrows it; the Select methods pass the query
// to a spatial index, and NextSlow and NextLine pull candidates from it, either as record numbers
// picked from a block in hand or as copies in a batch. The decoder is borrowed from the map's
// cache or created, and leaves the cursor when the selection ends. NextSlow keeps the layer lock
// across calls while a block's candidates last, with holder naming the thread that has it.
double F32(const uint8_t* p) { return std::bit_cast<float>(ce::get_le32(p)); }
double F64(const uint8_t* p) { return std::bit_cast<double>(ce::get_le64(p)); }
int32_t I32(const uint8_t* p) { return static_cast<int32_t>(ce::get_le32(p)); }

int32_t ToUnit(double deg, double origin, double scale, bool up) {
  double u = (deg - origin) / scale;
  u = up ? std::ceil(u) : std::floor(u);
  if (!(u > -2147483648.0)) return INT32_MIN;  // also NaN
  if (u > 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(u);
}

void LinkAfter(kxCLayerTable* map, kxCLayerCursor* after, kxCLayerCursor* c) {
  EngineLock(5);
  // A clone goes right behind its source; a cursor without a predecessor becomes the head of the
  // map's list.
  if (after) {
    c->prev = after;
    c->next = after->next;
    if (after->next) after->next->prev = c;
    after->next = c;
  } else {
    c->prev = nullptr;
    c->next = map->cursors;
    if (map->cursors) map->cursors->prev = c;
    map->cursors = c;
  }
  EngineUnlock(5);
}

void Unlink(kxCLayerCursor* c) {
  EngineLock(5);
  // The head is changed only if it really is this cursor, so unlinking one that was never linked
  // leaves the list alone.
  if (c->prev)
    c->prev->next = c->next;
  else if (c->map && c->map->cursors == c)
    c->map->cursors = c->next;
  if (c->next) c->next->prev = c->prev;
  c->next = c->prev = nullptr;
  EngineUnlock(5);
}

kxCEngineFile* LayerFile(kxCLayerCursor* c, int32_t which) {
  kxCLayerTable* m = c->map;
  if (!m || !m->files || c->layerNumber >= m->capacity) return nullptr;
  // Two files per layer lie side by side: layer 3 has entries 6 and 7. Capacity therefore counts
  // layers, not files.
  return &m->files[2 * c->layerNumber + which];
}

}  // namespace

bool kxParseLayerHeader(const uint8_t* h, bool allowLong, kxLayerInfo* info) {
  // Defaults go in before any check, so a header refused for its magic or version still leaves
  // record type 255 and the last value at -1.
  std::memset(info, 0, sizeof(*info));
  info->recordType = 255;
  info->values[2] = -1;
  std::memcpy(info->magic, h, 4);
  const uint32_t word = ce::get_le32(h + 4);
  // Bit 30 is a flag and the low 30 bits are the version: 0x40000002 means flag 1, version 2. Bit
  // 31 marks the long form, which is honoured only if the caller allows it.
  info->extraFlag = (word >> 30) & 1;
  info->version = word & 0x3FFFFFFFu;
  if (std::memcmp(h, "MHGO", 4) != 0 || info->version > 2) return false;
  const bool longForm = allowLong && (word & 0x80000000u);
  if (longForm) {
    // Both forms fill the same fields from different byte positions. Several lie on odd boundaries
    // for their size, so they are read byte-wise through the helpers and not through a struct.
    info->layerId = static_cast<int16_t>(ce::get_le16(h + 82));
    info->xmin = F32(h + 48);
    info->xmax = F32(h + 52);
    info->ymin = F32(h + 56);
    info->ymax = F32(h + 60);
    info->value16 = ce::get_le16(h + 80);
    info->value32 = ce::get_le32(h + 64);
    info->scaleX = F64(h + 8);
    info->scaleY = F64(h + 16);
    info->originX = F32(h + 24);
    info->originY = F32(h + 28);
    info->unitBounds = {I32(h + 32), I32(h + 36), I32(h + 40), I32(h + 44)};
    info->recordType = h[84];
    for (int i = 0; i < 3; ++i) info->values[i] = I32(h + 68 + 4 * i);
  } else {
    info->layerId = static_cast<int16_t>(ce::get_le16(h + 8));
    info->xmin = F32(h + 10);
    info->xmax = F32(h + 14);
    info->ymin = F32(h + 18);
    info->ymax = F32(h + 22);
    info->value16 = ce::get_le16(h + 26);
    info->value32 = ce::get_le32(h + 28);
    info->scaleX = F64(h + 32);
    info->scaleY = F64(h + 40);
    info->originX = F32(h + 48);
    info->originY = F32(h + 52);
    info->unitBounds = {I32(h + 56), I32(h + 60), I32(h + 64), I32(h + 68)};
    info->recordType = h[72];
    for (int i = 0; i < 3; ++i) info->values[i] = I32(h + 74 + 4 * i);
  }
  // Written as a negated comparison so that NaN is refused along with zero and negative scales;
  // the Select methods divide by these.
  if (!(info->scaleX > 0) || !(info->scaleY > 0)) return false;
  if (info->value32 == 0) info->values[0] = 0;
  return true;
}

kxCLayerCursor* kxCLayerCursor::Create(kxCLayerTable* map, uint16_t layerNumber, uint16_t mapSlot,
                                       void* context) {
  kxLayersInstallKinds();
  auto* c = static_cast<kxCLayerCursor*>(kxMemAllocTyped(kxKindLayerCursor, 1));
  if (!c) return nullptr;
  c->map = map;
  c->context = context;
  c->layerNumber = layerNumber;
  c->mapSlot = mapSlot;
  c->indexParam = 10;
  c->networkFileIndex = c->trafficFileIndex = -1;
  c->secondary = 0xFFFF;
  c->third = 0xFFFF;
  // Starts out in error, and the flag is cleared only once a header has parsed. A caller gets null
  // only if the cursor itself can't be allocated, so it has to check the error state too.
  c->flags = kxCursorError | kxCursorOwnDecoder;
  c->info = static_cast<kxLayerInfo*>(kxMemAlloc(sizeof(kxLayerInfo), 1));
  c->data = static_cast<kxCLayerData*>(kxMemAlloc(sizeof(kxCLayerData), 1));
  if (c->info && c->data && map) {
    // A record of the loaded fast cache, else of the table's own entries.
    const uint8_t* e = kxFastCacheTake(kxFastCacheEntrySize);
    if (!e && map->fastCache && map->fastCacheEntry == kxFastCacheEntrySize &&
        map->fastCachePos + kxFastCacheEntrySize <= map->fastCacheSize) {
      e = map->fastCache + map->fastCachePos;
      map->fastCachePos += kxFastCacheEntrySize;
    }
    if (e) {
      // An entry that was found but doesn't parse leaves the cursor in error; the layer's own file
      // isn't tried instead.
      if (kxParseLayerHeader(e, true, c->info)) {
        // The index value follows directly after the header in a cache entry, which saves asking
        // the index for it.
        c->info->indexValue = I32(e + kxLayerHeaderSize);
        c->flags &= ~kxCursorError;
        c->Touch();
      }
    } else if (kxCEngineFile* f = LayerFile(c, 0)) {
      uint8_t h[kxLayerHeaderSize];
      const bool opened = f->IsOpen() || kxCEngineFile::Open(f);
      if (opened &&
          kxCEngineFile::ReadAt(f, 0, 0, kxLayerHeaderSize, h) ==
              static_cast<int32_t>(kxLayerHeaderSize) &&
          kxParseLayerHeader(h, kxGetLongHeaders() != 0, c->info)) {
        c->flags &= ~kxCursorError;
        c->Touch();
        // Asked before the files are closed below, and after the header is in info, so the
        // callback can use both.
        if (map->indexOps.indexValue)
          c->info->indexValue = map->indexOps.indexValue(c, map->indexOps.context);
      }
      kxCEngineFile::Close(f);
      if (kxCEngineFile* x = LayerFile(c, 1)) kxCEngineFile::Close(x);
    }
  }
  if (map) LinkAfter(map, nullptr, c);
  return c;
}

kxCLayerCursor* kxCLayerCursor::Clone(const kxCLayerCursor* source, kxCLayerTable* map,
                                      bool ownFiles) {
  kxLayersInstallKinds();
  if (!source) return nullptr;
  auto* c = static_cast<kxCLayerCursor*>(kxMemAllocTyped(kxKindLayerCursor, 1));
  if (!c) return nullptr;
  c->map = map;
  // Info and data are borrowed, not copied. The source frees them in its Destroy, so a clone has
  // to be destroyed first.
  c->info = source->info;
  c->data = source->data;
  c->layerNumber = source->layerNumber;
  c->mapSlot = source->mapSlot;
  c->context = source->context;
  c->indexParam = source->indexParam;
  c->networkFileIndex = c->trafficFileIndex = -1;
  c->secondary = 0xFFFF;
  c->third = 0xFFFF;
  c->flags = kxCursorClone | kxCursorOwnDecoder | (ownFiles ? kxCursorOwnFiles : 0);
  // A clone of a cursor without usable layer information stays in error.
  if (!c->info || source->InError()) c->flags |= kxCursorError;
  LinkAfter(map, const_cast<kxCLayerCursor*>(source), c);
  return c;
}

void kxCLayerCursor::Destroy(kxCLayerCursor* c) {
  if (!c) return;
  {
    // The inner scope ends the lock before the cursor is unlinked and its memory freed; the guard
    // must not outlive the cursor it refers to.
    kxCLayerLockGuard lock(c);
    c->EndSelection();
    c->DropIndex();
    const bool clone = c->flags & kxCursorClone;
    const bool ownFiles = c->flags & kxCursorOwnFiles;
    // A clone that doesn't own its files leaves them open for the source. With owned files the
    // entries are cleared as well as closed.
    if (!clone || ownFiles) {
      for (int w = 0; w < 2; ++w) {
        if (kxCEngineFile* f = LayerFile(c, w)) {
          kxCEngineFile::Close(f);
          if (ownFiles) kxCEngineFile::Clear(f);
        }
      }
    }
    if (!clone && c->info) kxMemFree(c->info);
    c->info = nullptr;
    c->ReleaseDecoder();  // gives back what it borrowed from the layer data
    // Layer data goes after the decoder, whose reset steps may still hand scratch back to it.
    if (!clone && c->data) {
      kxLayerDataRelease(c->data);
      kxMemFree(c->data);
    }
    c->data = nullptr;
    if (c->batch) kxMemFree(c->batch);
    c->batch = nullptr;
  }
  Unlink(c);
  kxMemFreeTyped(kxKindLayerCursor, c);
}

void kxCLayerCursor::SetCacheSize(uint16_t size) {
  kxCLayerLockGuard lock(this);
  cacheSize = size;
}

// The index is made on first use and kept between selections. A parameter set earlier was only
// stored in indexParam, so it is passed on here.
bool kxCLayerCursor::EnsureIndex() {
  if (index) return true;
  if (!map || !map->indexOps.create) return false;
  index = map->indexOps.create(this, map->indexOps.context);
  if (index) index->SetParam(indexParam);
  return index != nullptr;
}

void kxCLayerCursor::ReleaseDecoder() {
  if (!decoder) return;
  // Scratch borrowed from this layer goes back before the decoder can serve
  // another layer or the layer data goes away.
  kxCRecordDecoder::RunReset(decoder);
  decoder->layerData = nullptr;
  // An owned decoder is destroyed. A borrowed one is offered back to the map's cache under its
  // record type, and destroyed if there is no map or the cache won't take it.
  if (flags & kxCursorOwnDecoder)
    kxCRecordDecoder::Destroy(decoder);
  else if (!map || !kxDecoderCacheGive(map->decoders, decoder, info ? info->recordType : 255))
    kxCRecordDecoder::Destroy(decoder);
  decoder = nullptr;
}

// Makes the decoder serve this layer, and decodes one record if asked. ref is read only when
// decode is true. A missing decoder or a record that fails to decode puts the cursor in error for
// good.
bool kxCLayerCursor::BindDecoder(const kxObjectRef* ref, const uint8_t* record, bool decode) {
  if (!info || !map) {
    flags |= kxCursorError;
    return false;
  }
  if (!decoder) {
    decoder = kxDecoderCacheTake(map->decoders, info->recordType);
    if (decoder) {
      // The flag follows where the decoder came from, as ReleaseDecoder decides by it between
      // cache and destruction.
      flags &= ~kxCursorOwnDecoder;
    } else {
      decoder = kxCRecordDecoder::Create(info->recordType);
      flags |= kxCursorOwnDecoder;
    }
  }
  if (!decoder) {
    flags |= kxCursorError;
    return false;
  }
  // Comes before Decode, which copies transform, origin and kind-dependent settings from the map
  // and so needs the map bound to this layer.
  map->BindLayer(*info);
  kxCRecordDecoder::SetMap(decoder, map);
  decoder->layerData = data;
  if (decode && !kxCRecordDecoder::Decode(decoder, record, ref->Word0(), ref->block, ref->record)) {
    flags |= kxCursorError;
    return false;
  }
  return true;
}

bool kxCLayerCursor::BeginSelection(int32_t mode) {
  // A running selection isn't replaced silently: it has to end through Reset or a false Next
  // before a new one can begin.
  if ((flags & (kxCursorError | kxCursorActive)) || !info) return false;
  // The low five bits keep the flags and the mode is put in above them, cut to 0 to 7.
  flags = static_cast<uint8_t>((flags & 0x1F) | ((mode & 7) << kxCursorModeShift));
  Touch();
  if (!EnsureIndex()) return false;
  index->ResetQuery();
  if (!selection) selection = kxSelectionPoolTake(map->selections);
  if (!selection) return false;
  // Records from the pool may have been used before, and one left by an earlier Select call still
  // holds its query.
  std::memset(selection, 0, sizeof(*selection));
  // The batch buffer outlives the selection and is reused by the next one, until Shrink frees it.
  if (!batch)
    batch =
        static_cast<kxIndexCandidate*>(kxMemAlloc(sizeof(kxIndexCandidate) * kxCursorBatchSize, 0));
  batchPos = batchCount = 0;
  run = {};
  pickPos = pickCount = 0;
  return batch != nullptr;
}

// Also used when nothing is active. The decoder goes back here, so one handed out by an earlier
// Next must not be used afterwards.
void kxCLayerCursor::EndSelection() {
  flags &= ~kxCursorActive;
  batchPos = batchCount = 0;
  run = {};
  pickPos = pickCount = 0;
  if (index) index->ResetQuery();
  ReleaseDecoder();
  if (selection) kxSelectionPoolGive(selection, map ? map->selections : nullptr);
  selection = nullptr;
  // Last: the index and the selection are torn down under the block's lock,
  // before a trimming or waiting thread can take the cursor.
  ReleaseHold();
}

bool kxCLayerCursor::SelectArea(const double area[4], int32_t mode, const double* exclusion) {
  kxCLayerLockGuard lock(this);
  if (!lock.ok() || !BeginSelection(mode)) return false;
  const kxLayerInfo& L = *info;
  // area: x min, x max, y min, y max; edges count as overlap.
  if (area[1] < L.xmin || area[0] > L.xmax || area[3] < L.ymin || area[2] > L.ymax) return true;
  double q[4] = {std::fmax(area[0], L.xmin), std::fmin(area[1], L.xmax), std::fmax(area[2], L.ymin),
                 std::fmin(area[3], L.ymax)};
  kxSelectionRecord& s = *selection;
  std::memcpy(s.query, q, sizeof(q));
  // Rounded outward, so an object at the border isn't lost: with origin 0 and scale 0.5, x from
  // 1.2 to 3.3 becomes 2 to 7. The exact limits stay in query for the decoder's area test.
  s.area = {ToUnit(q[0], L.originX, L.scaleX, false), ToUnit(q[2], L.originY, L.scaleY, false),
            ToUnit(q[1], L.originX, L.scaleX, true), ToUnit(q[3], L.originY, L.scaleY, true)};
  s.area2 = {1, 1, 0, 0};  // empty
  if (exclusion) {
    if (q[1] <= exclusion[1] && q[0] >= exclusion[0] && q[2] >= exclusion[2] &&
        q[3] <= exclusion[3])
      return true;  // wholly excluded: nothing to select
    std::memcpy(s.query + 4, exclusion, 4 * sizeof(double));
    // Rounded inward, the opposite of the area, so an object that reaches slightly out of the
    // exclusion isn't dropped: 1.2 to 3.3 becomes 3 to 6.
    s.area2 = {ToUnit(exclusion[0], L.originX, L.scaleX, true),
               ToUnit(exclusion[2], L.originY, L.scaleY, true),
               ToUnit(exclusion[1], L.originX, L.scaleX, false),
               ToUnit(exclusion[3], L.originY, L.scaleY, false)};
  }
  if (index->SelectArea(s)) flags |= kxCursorActive;
  return true;
}

bool kxCLayerCursor::SelectNear(double x, double y, int32_t extent, int32_t value) {
  kxCLayerLockGuard lock(this);
  // Mode 3 accepts the index's candidates as they come, so the index alone decides what is near.
  if (!lock.ok() || !BeginSelection(3)) return false;
  const kxLayerInfo& L = *info;
  const double ux = std::round((x - L.originX) / L.scaleX);
  const double uy = std::round((y - L.originY) / L.scaleY);
  // Catches NaN and infinity as well as points too far off for an int; the query then simply has
  // no hits.
  if (!(std::fabs(ux) < 2147483647.0) || !(std::fabs(uy) < 2147483647.0)) return true;
  selection->value = value;
  selection->words[0] = static_cast<int32_t>(ux);
  selection->words[1] = static_cast<int32_t>(uy);
  if (index->SelectNear(static_cast<int32_t>(ux), static_cast<int32_t>(uy), extent, value))
    flags |= kxCursorActive;
  return true;
}

bool kxCLayerCursor::SelectBlock(uint32_t block) {
  kxCLayerLockGuard lock(this);
  if (!lock.ok() || !BeginSelection(3)) return false;
  if (index->SelectBlock(block)) flags |= kxCursorActive;
  // Unlike the other Select methods, this one reports false when the index doesn't take the query.
  return (flags & kxCursorActive) != 0;
}

bool kxCLayerCursor::SelectRect(const kxIntRect_t& r) {
  kxCLayerLockGuard lock(this);
  if (!lock.ok() || !BeginSelection(3)) return false;
  const kxIntRect_t& b = info->unitBounds;
  // Works in map units, so the clipping uses unitBounds and needs no rounding.
  if (r.xmax < b.xmin || r.xmin > b.xmax || r.ymax < b.ymin || r.ymin > b.ymax) return true;
  kxIntRect_t c = {std::max(r.xmin, b.xmin), std::max(r.ymin, b.ymin), std::min(r.xmax, b.xmax),
                   std::min(r.ymax, b.ymax)};
  selection->area = c;
  selection->area2 = {1, 1, 0, 0};
  if (index->SelectRect(c)) flags |= kxCursorActive;
  return true;
}

bool kxCLayerCursor::DecodeCandidate(const kxIndexCandidate& c) {
  kxObjectRef ref;
  MakeRef(c, &ref);
  return BindDecoder(&ref, c.data, true);
}

namespace {
bool Inside(const kxIntRect_t& in, const kxIntRect_t& out) {
  return in.xmin >= out.xmin && in.xmax <= out.xmax && in.ymin >= out.ymin && in.ymax <= out.ymax;
}
}  // namespace

// An index without batches hands its candidates over one at a time.
int32_t kxSpatialIndex::NextBatch(kxIndexCandidate* out, int32_t max) {
  return max > 0 && NextCandidate(out) ? 1 : 0;
}

// -1 tells Fetch that this index has no runs and should be asked for batches; 0 would end the
// selection.
int32_t kxSpatialIndex::NextRun(kxIndexRun*) { return -1; }

void kxCLayerCursor::ReleaseHold() {
  if (!holder) return;
  // Cleared before the unlock. Afterwards another thread may already have taken the lock and
  // written its own tag, which this store would wipe out.
  holder = nullptr;
  kxLayerUnlock(this);
}

namespace {
// The filter loop of kxIndexRun::Take, one copy without the exclusion test.
template <bool kExcluding>
uint32_t TakeRun(uint8_t* const* table, uint32_t n, uint32_t end, kxIntRect_t q, kxIntRect_t x,
                 uint16_t* out, uint16_t max, uint16_t* got) {
  uint16_t k = 0;
  // Stops at the end of the run or when out is full. The returned number is where the next call
  // goes on, so a long block is filtered in several portions.
  for (; n <= end && k < max; ++n) {
    const uint8_t* r = table[n];
    if (!r) continue;  // deleted
    const int32_t x0 = static_cast<int32_t>(ce::get_le32(r + 4));
    const int32_t y0 = static_cast<int32_t>(ce::get_le32(r + 8));
    const int32_t x1 = static_cast<int32_t>(ce::get_le32(r + 12));
    const int32_t y1 = static_cast<int32_t>(ce::get_le32(r + 16));
    // Touching edges count as a hit: a record from x 10 to 20 meets a query that ends at 10.
    if (x0 > q.xmax || x1 < q.xmin || y0 > q.ymax || y1 < q.ymin) continue;
    // Only a record wholly within the exclusion is dropped; one that reaches across its border is
    // kept.
    if (kExcluding && x0 >= x.xmin && x1 <= x.xmax && y0 >= x.ymin && y1 <= x.ymax) continue;
    out[k++] = static_cast<uint16_t>(n);
  }
  *got = k;
  return n;
}
}  // namespace

uint16_t kxIndexRun::Take(uint16_t* out, uint16_t max) {
  uint16_t got = 0;
  // Keeping next in the run is what lets repeated calls continue through the block.
  next = excluding ? TakeRun<true>(table, next, last, rect, exclusion, out, max, &got)
                   : TakeRun<false>(table, next, last, rect, exclusion, out, max, &got);
  return got;
}

bool kxCLayerCursor::Pick() {
  // The picks are about to be overwritten, so the last one is saved for GetCurrent, which would
  // otherwise lose the object just returned.
  if (pickCount) run.current = picks[pickCount - 1];
  pickPos = 0;
  pickCount = run.table ? run.Take(picks, kxCursorPicks) : 0;
  run.taken += pickCount;
  return pickCount != 0;
}

bool kxCLayerCursor::TakeHeld(kxIndexCandidate* c) {
  if (pickPos < pickCount) {
    const uint32_t n = picks[pickPos++];
    const uint8_t* r = run.table[n];
    c->block = run.block;
    c->record = n;
    c->data = r;
    c->box = {static_cast<int32_t>(ce::get_le32(r + 4)), static_cast<int32_t>(ce::get_le32(r + 8)),
              static_cast<int32_t>(ce::get_le32(r + 12)),
              static_cast<int32_t>(ce::get_le32(r + 16))};
    // Refills right after the last pick is used, not on the next call. The caller can then see at
    // once whether the block has more, and NextSlow can give up the lock along with the last hit.
    if (pickPos >= pickCount) Pick();
    return true;
  }
  if (batchPos < batchCount) {
    *c = batch[batchPos++];
    return true;
  }
  return false;
}

bool kxCLayerCursor::Fetch() {
  batchPos = batchCount = 0;
  if (!batch || !index) return false;
  for (;;) {
    pickPos = pickCount = 0;
    const int32_t got = index->NextRun(&run);
    // Negative means the index works without runs, and 0 that the query is finished. A run in
    // which no record passes the filter is skipped and the next one fetched.
    if (got < 0) break;
    if (got == 0) return false;
    if (Pick()) return true;
  }
  const int32_t n = index->NextBatch(batch, kxCursorBatchSize);
  if (n <= 0) return false;
  batchCount = static_cast<uint16_t>(n);
  return true;
}

// The second TakeHeld delivers the first candidate of what Fetch has just brought in.
bool kxCLayerCursor::Pull(kxIndexCandidate* c) { return TakeHeld(c) || (Fetch() && TakeHeld(c)); }

bool kxCLayerCursor::NextSlow(kxObjectRef* ref, const uint8_t** record, kxCRecordDecoder** dec) {
  const void* me = kxThreadTag();
  for (;;) {
    // The lock is ours while the block's candidates last; otherwise take it
    // (waiting for another thread's block to end) and fetch the next block.
    if (std::atomic_ref<const void*>(holder).load(std::memory_order_relaxed) != me) {
      if (!kxLayerLock(this)) return false;
      // Checked again under the lock, since another thread may have ended the selection or hit an
      // error during the wait.
      if ((flags & kxCursorError) || !(flags & kxCursorActive) || !batch) {
        kxLayerUnlock(this);
        return false;
      }
      std::atomic_ref<const void*>(holder).store(me, std::memory_order_relaxed);
    }
    // Modes from 5 up have no acceptance test below, so they end here without fetching a block.
    if (!HasHeld() && (Mode() >= 5 || !Fetch())) {
      EndSelection();
      return false;
    }
    const kxSelectionRecord& s = *selection;
    kxIndexCandidate c;
    while (TakeHeld(&c)) {
      bool decoded = false;
      bool accept = false;
      int32_t inside = 0;
      // Mode 0 takes objects that meet the area, 1 only those reported inside it, 2 those that
      // meet it but aren't inside, 3 takes everything, and 4 tests against the second rectangle in
      // units.
      switch (Mode()) {
        case 3: accept = true; break;
        case 0:
        case 2: {
          if (!DecodeCandidate(c)) {
            EndSelection();
            return false;
          }
          decoded = true;
          const kxDblBox_t q = {s.query[0], s.query[1], s.query[2], s.query[3]};
          if (Mode() == 0)
            accept = kxCRecordDecoder::AreaTest(decoder, q, nullptr) != 0;
          else
            accept = kxCRecordDecoder::AreaTest(decoder, q, &inside) != 0 && inside == 0;
          break;
        }
        case 1: {
          // A candidate whose box lies within the area needs no geometry test, which spares
          // decoding the record.
          if (Inside(c.box, s.area)) {
            accept = true;
            break;
          }
          if (!DecodeCandidate(c)) {
            EndSelection();
            return false;
          }
          decoded = true;
          const kxDblBox_t q = {s.query[0], s.query[1], s.query[2], s.query[3]};
          accept = kxCRecordDecoder::AreaTest(decoder, q, &inside) != 0 && inside != 0;
          break;
        }
        case 4:
          if (!DecodeCandidate(c)) {
            EndSelection();
            return false;
          }
          decoded = true;
          accept = kxCRecordDecoder::BoxTest(decoder, s.area2.xmin, s.area2.ymin, s.area2.xmax,
                                             s.area2.ymax) != 0;
          break;
        default: break;
      }
      if (!accept) continue;
      if (dec) {
        // Modes that accept without decoding do it only now, and only if the caller wants the
        // decoder; callers that need just the reference skip the cost.
        if (!decoded && !DecodeCandidate(c)) {
          EndSelection();
          return false;
        }
        *dec = decoder;
      }
      if (ref) MakeRef(c, ref);
      if (record) *record = c.data;
      if (!HasHeld()) ReleaseHold();  // the block is done
      return true;
    }
    // No hit among these candidates: the lock is given up before the next block, so a waiting
    // thread gets its turn.
    ReleaseHold();
  }
}

bool kxCLayerCursor::NextLine(int32_t x, uint16_t* first, uint16_t* last, kxObjectRef* ref,
                              const uint8_t** record, kxCRecordDecoder** dec) {
  kxCLayerLockGuard lock(this);
  if (!lock.ok() || (flags & kxCursorError) || !(flags & kxCursorActive)) return false;
  // Copied before the loop, because ending the selection gives the record back to the pool.
  const kxIntRect_t area = selection->area;
  kxIndexCandidate c;
  while (Pull(&c)) {
    if (!DecodeCandidate(c)) {
      EndSelection();
      return false;
    }
    // Objects other than decoded lines of type 13 fail this test, so a layer without them is read
    // to its end and answers false.
    if (!kxCRecordDecoder::LineRangeTest(x, first, last, area, decoder)) continue;
    if (ref) MakeRef(c, ref);
    if (record) *record = c.data;
    if (dec) *dec = decoder;
    return true;
  }
  EndSelection();
  return false;
}

bool kxCLayerCursor::GetCurrent(kxObjectRef* ref, const uint8_t** record) {
  kxCLayerLockGuard lock(this);
  if (!lock.ok() || !(flags & kxCursorActive) || !index) return false;
  kxIndexCandidate c;
  // After a refill pickPos is 0 and the last object returned is in run.current. 0 stands for no
  // pick, and then the batch and finally the index are asked.
  const uint32_t picked = pickPos ? picks[pickPos - 1] : run.current;
  if (picked) {
    c.block = run.block;
    c.record = picked;
    c.data = run.table[picked];
  } else if (batchPos > 0) {
    c = batch[batchPos - 1];
  } else if (!index->Current(&c)) {
    return false;
  }
  if (ref) MakeRef(c, ref);
  if (record) *record = c.data;
  return true;
}

void kxCLayerCursor::Reset() {
  kxCLayerLockGuard lock(this);
  if (lock.ok()) EndSelection();
}

const uint8_t* kxCLayerCursor::GetRecord(uint32_t block, uint32_t record) {
  kxCLayerLockGuard lock(this);
  // Needs no selection: the index is created if necessary, and a running query stays as it is.
  if (!lock.ok() || (flags & kxCursorError) || !EnsureIndex()) return nullptr;
  return index->GetRecord(block, record);
}

kxCRecordDecoder* kxCLayerCursor::GetDecoder(const kxObjectRef& ref, const uint8_t* record) {
  kxCLayerLockGuard lock(this);
  if (!lock.ok() || (flags & kxCursorError)) return nullptr;
  // This is the cursor's one decoder, so the next decode overwrites its contents; copy what must
  // last. With a null record Decode fetches it through the map.
  return BindDecoder(&ref, record, true) ? decoder : nullptr;
}

bool kxCLayerCursor::IsIdle() const {
  return !(flags & kxCursorActive) && (!map || map->currentLayer != layerNumber);
}

void kxCLayerCursor::SetIndexParam(int32_t value) {
  kxCLayerLockGuard lock(this);
  // Stored even without an index, for EnsureIndex to apply later.
  indexParam = value;
  if (index) index->SetParam(value);
}

void kxCLayerCursor::DropIndex() {
  kxCLayerLockGuard lock(this);
  // The selection ends while the index still exists, as EndSelection resets its query. Destroy
  // comes here with the lock already taken, so the guard has to allow nesting.
  if (flags & kxCursorActive) EndSelection();
  delete index;
  index = nullptr;
}

void kxCLayerCursor::SetSecondary(uint16_t fileNumber) { secondary = fileNumber; }
void kxCLayerCursor::SetThird(uint16_t value) { third = value; }

int32_t kxCLayerCursor::IndexCount() {
  kxCLayerLockGuard lock(this);
  // Candidates of the run in hand are the index's too.
  return lock.ok() && index ? index->Count() + static_cast<int32_t>(run.taken) : 0;
}
void kxCLayerCursor::IndexSetA(int32_t value) {
  kxCLayerLockGuard lock(this);
  if (lock.ok() && EnsureIndex()) index->SetA(value);
}
void kxCLayerCursor::IndexSetB(int32_t value) {
  kxCLayerLockGuard lock(this);
  if (lock.ok() && EnsureIndex()) index->SetB(value);
}

int32_t kxCLayerCursor::SelectionValue() {
  kxCLayerLockGuard lock(this);
  // -1 stands for no active selection, and can't be told apart from a stored value of -1.
  if (!lock.ok() || !(flags & kxCursorActive) || !selection) return -1;
  return selection->value;
}

int32_t kxCLayerCursor::SelectionWord(int32_t which) {
  kxCLayerLockGuard lock(this);
  if (!lock.ok() || !(flags & kxCursorActive) || !selection) return -1;
  // Masked to the two words SelectNear stores: 0 is x and 1 is y, in map units.
  return selection->words[which & 1];
}

void kxCLayerCursor::Touch() {
  if (map) map->Touch(layerNumber);
}

uint32_t kxCLayerCursor::Shrink(uint32_t bytes) {
  // bytes only says whether anything is wanted: the batch is freed whole or not at all, and the
  // result is the amount actually freed. An active selection still reads from it, so it is refused
  // then.
  if ((flags & kxCursorActive) || !batch || bytes == 0) return 0;
  kxMemFree(batch);
  batch = nullptr;
  return sizeof(kxIndexCandidate) * kxCursorBatchSize;
}

uint32_t kxCLayerCursor::FreeCached() {
  if (flags & kxCursorActive) return 0;
  // The result covers the batch only; memory given back with the index isn't counted.
  const uint32_t freed = Shrink(0xFFFFFFFFu);
  DropIndex();
  return freed;
}
