// Layer object query and block cache: see kx/core/blockquery.h.
#include "kx/core/blockquery.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>

#include "blocks/blockfile.h"
#include "ce/bytes.h"
#include "kx/core/allocseam.h"
#include "kx/enginelock.h"
#include "kx/layers/layertable.h"

namespace {
// Runs spatial queries over the records of one layer. A Select call goes through start(), which
// opens the index and block reader if needed; NextCandidate then walks the matching cells, loads
// the block numbered like each cell and hands out the records whose boxes pass take(). The reader
// keeps blocks in a list ordered by last use and shares them by reference with the other readers
// on its ring, under engine lock 2. One query runs at a time: a new Select is refused until the
// old one has ended or ResetQuery is called. Bad files or blocks set the cursor's error flag,
// which stops the walk.
kxIntRect_t recordBox(const uint8_t* r) {
  return {static_cast<int32_t>(ce::get_le32(r + 4)), static_cast<int32_t>(ce::get_le32(r + 8)),
          static_cast<int32_t>(ce::get_le32(r + 12)), static_cast<int32_t>(ce::get_le32(r + 16))};
}
// Edges count as meeting: a box ending at x 10 meets one starting at x 10.
bool meets(const kxIntRect_t& a, const kxIntRect_t& b) {
  return a.xmin <= b.xmax && a.xmax >= b.xmin && a.ymin <= b.ymax && a.ymax >= b.ymin;
}
bool within(const kxIntRect_t& in, const kxIntRect_t& out) {
  return in.xmin >= out.xmin && in.xmax <= out.xmax && in.ymin >= out.ymin && in.ymax <= out.ymax;
}
uint32_t blockBytes(const kxCDataBlock* b) { return b->footprint ? b->footprint : b->areaSize; }

// Unlocks on scope exit, which the early returns in LoadBlock rely on.
struct LockGuard {
  int32_t n;
  explicit LockGuard(int32_t lock) : n(lock) { EngineLock(n); }
  ~LockGuard() { EngineUnlock(n); }
};
std::atomic<const kxBlockDecoderCallbacks_t*> g_decoders{nullptr};
}  // namespace

void kxInstallBlockDecoderCallbacks(const kxBlockDecoderCallbacks_t* callbacks) {
  g_decoders.store(callbacks);
}

// ---- block reader ----

kxCBlockReader::kxCBlockReader(kxCLayerTable* map, const kxLayerBlockSource_t& source)
    : m_pMap(map), m_Source(source) {}

kxCBlockReader::~kxCBlockReader() {
  // Leaves the ring first, so that no other reader can find an entry here while the list is being
  // freed.
  unlink();
  while (m_pHead) {
    kxBlockCacheEntry_t* e = m_pHead;
    m_pHead = e->next;
    free(e);
  }
}

kxCBlockReader* kxCBlockReader::Create(kxCLayerTable* map, const kxLayerBlockSource_t& source) {
  void* p = kxCorePoolAlloc(sizeof(kxCBlockReader));
  if (!p) return nullptr;
  auto* r = new (p) kxCBlockReader(map, source);
  // The installed callbacks are read once, here; a later install reaches only readers created
  // after it.
  if (!r->m_Source.decoders) r->m_Source.decoders = g_decoders.load();
  // A reader whose files do not open is still returned, with the flag set. Null means the
  // allocation failed.
  if (!source.data || !source.offsets || !source.data->Open() || !source.offsets->Open())
    r->m_nFlags |= 1;
  // The secondary source only when both its files open.
  if (!source.names || !source.nameOffsets || !source.names->Open() || !source.nameOffsets->Open())
    r->m_Source.names = r->m_Source.nameOffsets = nullptr;
  // Linked last, with the source settled, because other readers may search this cache from here
  // on.
  r->link();
  return r;
}

void kxCBlockReader::link() {
  if (!m_Source.ring) return;
  LockGuard lock2(2);
  m_pNextShare = m_Source.ring->head;
  m_Source.ring->head = this;
}

void kxCBlockReader::unlink() {
  if (!m_Source.ring) return;
  LockGuard lock2(2);
  for (kxCBlockReader** at = &m_Source.ring->head; *at; at = &(*at)->m_pNextShare)
    if (*at == this) {
      *at = m_pNextShare;
      break;
    }
  m_pNextShare = nullptr;
}

kxCDataBlock* kxCBlockReader::sharedBlock(uint32_t number) {
  // Engine lock 2 (held by LoadBlock) guards every reader's cache list.
  if (!m_Source.ring) return nullptr;
  // Blocks are matched by number alone, so readers on one ring must read the same block data. The
  // added reference belongs to the asking reader's entry, which releases it in free().
  for (kxCBlockReader* r = m_Source.ring->head; r; r = r->m_pNextShare) {
    if (r == this) continue;
    for (kxBlockCacheEntry_t* e = r->m_pHead; e; e = e->next)
      if (e->number == number && e->data) {
        kxDataBlockAddRef(e->data);
        return e->data;
      }
  }
  return nullptr;
}

void kxCBlockReader::Destroy(kxCBlockReader* reader) {
  if (!reader) return;
  // The reader was built by placement new in a pool block, so the destructor runs by hand before
  // the block goes back.
  reader->~kxCBlockReader();
  kxCorePoolFree(reader);
}

// Counts whole entries only: 100 bytes give 8 narrow entries or 6 wide ones. A missing or
// unreadable file gives 0.
uint32_t kxCBlockReader::CountEntries(kxIBlockFile* offsets, bool wide) {
  const int64_t size = offsets ? offsets->Size() : -1;
  return size > 0 ? static_cast<uint32_t>(size / (wide ? 16 : 12)) : 0;
}

void kxCBlockReader::free(kxBlockCacheEntry_t* e) {
  releaseDecoder(e);
  if (e->data) {
    // Takes off the size noted at load, the same number that was added, so the total stays
    // balanced.
    m_nTotal -= e->size;
    kxDataBlockRelease(e->data);
  }
  kxCorePoolFree(e);
}

bool kxCBlockReader::locate(uint32_t number, uint32_t* offset, uint32_t* length, int32_t* value) {
  // A number outside the range returns false without setting the error flag, so a query passes
  // over that cell instead of stopping.
  if (number < m_Source.first || number > m_Source.last) return false;
  // Wide entries are 16 bytes apart, but only their first 12 are read: with first = 100, wide
  // entry 103 is read at byte 48.
  const int64_t width = m_Source.wide ? 16 : 12;
  uint8_t entry[12];
  const int64_t at = static_cast<int64_t>(number - m_Source.first) * width;
  const int64_t dataSize = m_Source.data->Size();
  bool good = m_Source.offsets->ReadAt(at, entry, 12) == 12 && dataSize >= 0;
  // The top bit of the length is left out of the bounds test but handed on to the block read. The
  // sum is taken in 64 bits, so a large offset cannot wrap past the check.
  if (good) {
    *offset = ce::get_le32(entry);
    *length = ce::get_le32(entry + 4);
    *value = static_cast<int32_t>(ce::get_le32(entry + 8));
    // The block must lie wholly inside its file: the offset table comes from
    // the map, not from us.
    good = static_cast<int64_t>(*offset) + (*length & 0x7FFFFFFFu) <= dataSize;
  }
  if (!good) m_nFlags |= 1;
  return good;
}

bool kxCBlockReader::locateNames(uint32_t number, kxBlockNameSource* out) {
  if (!m_Source.names || number < m_Source.first || number > m_Source.last) return false;
  uint8_t entry[12];
  const int64_t at = static_cast<int64_t>(number - m_Source.first) * (m_Source.wide ? 16 : 12);
  const int64_t size = m_Source.names->Size();
  const bool good = m_Source.nameOffsets->ReadAt(at, entry, 12) == 12 && size >= 0 &&
                    static_cast<int64_t>(ce::get_le32(entry)) + ce::get_le32(entry + 4) <= size;
  if (!good) {
    // A bad secondary entry drops the secondary source, not the layer.
    m_Source.names = m_Source.nameOffsets = nullptr;
    return false;
  }
  *out = {m_Source.names, ce::get_le32(entry + 4), ce::get_le32(entry)};
  // Length 0 means this block has no secondary data; the source itself stays in use for other
  // blocks.
  return out->length != 0;
}

// Returns a block owned by the cache, so the caller must not release it. It stays valid until its
// entry is evicted or trimmed; SetInUse prevents both. The entry's decoder becomes the current
// one.
kxCDataBlock* kxCBlockReader::LoadBlock(uint32_t number) {
  LockGuard lock2(2);
  kxBlockCacheEntry_t** link = &m_pHead;
  while (*link && (*link)->number != number) link = &(*link)->next;
  kxBlockCacheEntry_t* e = *link;
  if (e) {
    *link = e->next;  // to the front
    // This also holds when e is already in front: link is then &m_pHead, which has just become
    // e->next and becomes e again below.
    e->next = m_pHead;
    m_pHead = e;
    if (e->data) {
      m_pCurrentDecoder = e->decoder;
      return e->data;
    }
  }
  uint32_t offset = 0, length = 0;
  int32_t value = 0;
  if (!locate(number, &offset, &length, &value)) return nullptr;
  kxCDataBlock* block;
  {
    // Lock 5 is taken inside lock 2. Code that needs both must keep this order, or two threads can
    // deadlock.
    LockGuard lock5(5);
    block = sharedBlock(number);
    if (block) {
      ++m_nShared;
    } else {
      kxBlockNameSource names{};
      const bool named = locateNames(number, &names);
      block = kxDataBlockRead(m_pMap, m_Source.data, offset, length, value,
                              named ? &names : nullptr, m_Source.unpacker);
      if (block) ++m_nRead;
    }
  }
  if (!block) return nullptr;
  if (!e) {
    e = static_cast<kxBlockCacheEntry_t*>(kxCorePoolAlloc(sizeof(kxBlockCacheEntry_t)));
    if (!e) {
      // With no entry to own it, the reference from the read or the share has to be given back
      // here.
      kxDataBlockRelease(block);
      return nullptr;
    }
    *e = {m_pHead, number, nullptr, 0, 0, nullptr};
    m_pHead = e;
    ++m_nCount;
    makeDecoder(e);
  }
  e->data = block;
  e->size = blockBytes(block);
  m_nTotal += e->size;
  m_pCurrentDecoder = e->decoder;
  // The new entry is in front, where evictOne does not look, so the returned block survives. At
  // most one entry leaves per load, and the cache may exceed its size while the others are in use.
  if (m_nCount > m_Source.cacheSize) evictOne();
  return block;
}

// Index into the callbacks' make array; -1 means blocks of this record kind get no decoder.
int32_t kxCBlockReader::slot() const {
  switch (m_Source.recordKind) {
    case 17:
    case 18: return 0;
    case 13: return 1;
    default: return -1;
  }
}

void kxCBlockReader::makeDecoder(kxBlockCacheEntry_t* e) {
  const kxBlockDecoderCallbacks_t* c = m_Source.decoders;
  const int32_t s = slot();
  if (c && s >= 0 && c->make[s])
    e->decoder = c->make[s](c->user, m_Source.layer, m_Source.secondLayer, e->number);
}

void kxCBlockReader::releaseDecoder(kxBlockCacheEntry_t* e) {
  const kxBlockDecoderCallbacks_t* c = m_Source.decoders;
  if (e->decoder && c && c->release) c->release(c->user, e->decoder);
  // Clears the current decoder as well, so that it never points to a released one.
  if (m_pCurrentDecoder == e->decoder) m_pCurrentDecoder = nullptr;
  e->decoder = nullptr;
}

int32_t kxCBlockReader::RedoDecoders(int32_t which) {
  LockGuard lock2(2);
  const int32_t s = slot();
  // 0 or 1 restricts the call to that decoder slot; other values take either. A reader of kind 17
  // uses slot 0, so which = 1 leaves it alone and returns 0.
  if (s < 0 || ((which == 0 || which == 1) && which != s)) return 0;
  int32_t redone = 0;
  for (kxBlockCacheEntry_t* e = m_pHead; e; e = e->next) {
    // Must be noted before releaseDecoder, which clears m_pCurrentDecoder.
    const bool current = m_pCurrentDecoder && m_pCurrentDecoder == e->decoder;
    releaseDecoder(e);
    makeDecoder(e);
    if (current) m_pCurrentDecoder = e->decoder;
    ++redone;
  }
  return redone;
}

void kxCBlockReader::evictOne() {
  // The least recent entry that is not in use (never the front one).
  kxBlockCacheEntry_t** victim = nullptr;
  for (kxBlockCacheEntry_t** link = &m_pHead->next; *link; link = &(*link)->next)
    if (!((*link)->flags & kxBlockEntryInUse)) victim = link;
  if (!victim) return;
  kxBlockCacheEntry_t* e = *victim;
  *victim = e->next;
  --m_nCount;
  free(e);
}

void kxCBlockReader::SetInUse(uint32_t number, bool inUse) {
  for (kxBlockCacheEntry_t* e = m_pHead; e; e = e->next) {
    if (e->number != number) continue;
    e->flags = inUse ? (e->flags | kxBlockEntryInUse) : (e->flags & ~kxBlockEntryInUse);
    return;
  }
}

// Drops entries from the least recent end until at least `bytes` are counted, and unlike evictOne
// may take the front one. With sizes 300, 200, 100 from the front, Trim(250) drops 100 and 200 and
// returns 300. Entries in use stay, so the result can fall short.
uint32_t kxCBlockReader::Trim(uint32_t bytes) {
  LockGuard lock2(2);
  uint32_t freed = 0;
  while (freed < bytes) {
    kxBlockCacheEntry_t** victim = nullptr;
    for (kxBlockCacheEntry_t** link = &m_pHead; *link; link = &(*link)->next)
      if (!((*link)->flags & kxBlockEntryInUse)) victim = link;
    if (!victim) break;
    kxBlockCacheEntry_t* e = *victim;
    *victim = e->next;
    --m_nCount;
    freed += e->data ? e->size : 0;
    free(e);
  }
  return freed;
}

// ---- layer query ----

void kxCLayerBlockQuery::operator delete(void* block) { kxCorePoolFree(block); }

kxCLayerBlockQuery::kxCLayerBlockQuery(kxCLayerCursor* layer) : m_pLayer(layer) {}

kxCLayerBlockQuery::~kxCLayerBlockQuery() {
  // Comes first because it clears the in-use mark through the reader and returns the cell cursor
  // to the pool, so both must still exist.
  ResetQuery();
  kxBlockCursorDestroy(m_pBlock);
  kxCBlockReader::Destroy(m_pReader);
  kxCellIndexDestroy(m_pIndex);
}

kxSpatialIndex* kxCLayerBlockQuery::Create(kxCLayerCursor* cursor, void* context) {
  auto* sources = static_cast<const kxLayerBlockSource_t*>(context);
  if (!sources || !cursor || !cursor->info) return nullptr;
  // The context is an array of sources indexed by layer number, so it must have an entry for each
  // layer opened this way.
  const kxLayerBlockSource_t& src = sources[cursor->layerNumber];
  void* p = kxCorePoolAlloc(sizeof(kxCLayerBlockQuery));
  if (!p) return nullptr;
  auto* q = new (p) kxCLayerBlockQuery(cursor);
  // Works on a copy, since the fields left at 0 or 0xFFFF are filled from this cursor and the
  // array is const.
  kxLayerBlockSource_t own = src;
  if (own.recordKind == 0) own.recordKind = cursor->info->recordType;
  if (own.layer == 0xFFFF) own.layer = cursor->layerNumber;
  if (own.secondLayer == 0xFFFF) own.secondLayer = cursor->secondary;
  q->m_Source = own;
  bool ok = q->open();
  if (ok) q->m_pBlock = kxBlockCursorCreate(0);
  ok = ok && q->m_pBlock;
  if (!ok) {
    delete q;
    return nullptr;
  }
  return q;
}

int32_t kxCLayerBlockQuery::IndexValue(kxCLayerCursor* cursor, void* context) {
  auto* sources = static_cast<const kxLayerBlockSource_t*>(context);
  if (!sources) return 0;
  const kxLayerBlockSource_t& s = sources[cursor->layerNumber];
  return static_cast<int32_t>(kxCBlockReader::CountEntries(s.offsets, s.wide));
}

// Builds whichever of index and reader is missing. Queries and GetRecord call it first, which is
// what lets ReleaseIfIdle drop both at any idle moment.
bool kxCLayerBlockQuery::open() {
  if (!m_pIndex) {
    m_pIndex = kxCellIndexCreate(m_pLayer->info->unitBounds, m_Source.highestLevel, false, &m_Pool);
    if (m_pIndex && !kxCellIndexSetRange(*m_pIndex, m_Source.first, m_Source.last)) {
      kxCellIndexDestroy(m_pIndex);
      m_pIndex = nullptr;
    }
    if (!m_pIndex) return false;
  }
  if (!m_pReader) {
    m_pReader = kxCBlockReader::Create(m_pLayer->map, m_Source);
    if (!m_pReader) return false;
    if (m_pReader->InError()) {
      // Files that do not open mark the layer, as a bad index does.
      m_pLayer->flags |= kxCursorError;
      kxCBlockReader::Destroy(m_pReader);
      m_pReader = nullptr;
      return false;
    }
    // A cache size set earlier is applied again, because the reader may be a new one.
    if (m_bHasCacheSize) m_pReader->SetCacheSize(m_nCacheSize);
  }
  return true;
}

int32_t kxCLayerBlockQuery::ReleaseIfIdle() {
  // A running query still stands on the index and on a block of the reader, so nothing is released
  // and 0 is returned.
  if (m_bActive) return 0;
  ResetQuery();
  kxCBlockReader::Destroy(m_pReader);
  m_pReader = nullptr;
  kxCellIndexDestroy(m_pIndex);
  m_pIndex = nullptr;
  return 1;
}

void kxCLayerBlockQuery::SetParam(int32_t value) {
  m_bHasCacheSize = true;
  // Keeps the low 16 bits: 65537 becomes 1.
  m_nCacheSize = static_cast<uint16_t>(value);
  if (m_pReader) m_pReader->SetCacheSize(m_nCacheSize);
}

void kxCLayerBlockQuery::fail() {
  // A bad block marks the layer: its cursor refuses further queries until
  // the layer is loaded again.
  m_pLayer->flags |= kxCursorError;
}

// Works without a running query and does not disturb one. The block is not marked in use, so the
// record pointer holds only until a later load or trim drops that block.
const uint8_t* kxCLayerBlockQuery::GetRecord(uint32_t block, uint32_t record) {
  if (!open()) return nullptr;
  kxCDataBlock* b = m_pReader->LoadBlock(block);
  if (!b) {
    if (m_pReader->InError()) fail();
    return nullptr;
  }
  return b->Record(record);
}

bool kxCLayerBlockQuery::start(Mode mode, const kxIntRect_t& outer, const kxIntRect_t* inner,
                               uint32_t block) {
  if (m_bActive) return false;
  ResetQuery();
  if (!open()) return false;
  m_Mode = mode;
  m_Outer = outer;
  // An inner rectangle with min above max means no exclusion, which is how SelectArea can pass
  // area2 unconditionally.
  m_bHasInner = inner && inner->xmin <= inner->xmax && inner->ymin <= inner->ymax;
  if (m_bHasInner) m_Inner = *inner;
  m_nOnly = block;
  if (mode == kBlock) {
    if (!enterBlock(block)) return false;
  } else {
    m_pCells = kxCellCursorPoolGet(m_Pool);
    if (!m_pCells) return false;
    m_pCells->Start(outer, *m_pIndex);
  }
  // Set last, so a start that fails leaves the query idle and ready for another Select.
  m_bActive = true;
  return true;
}

bool kxCLayerBlockQuery::SelectArea(const kxSelectionRecord& s) {
  return start(kRect, s.area, &s.area2, 0);
}

bool kxCLayerBlockQuery::SelectRect(const kxIntRect_t& rect) {
  return start(kRect, rect, nullptr, 0);
}

bool kxCLayerBlockQuery::SelectNear(int32_t x, int32_t y, int32_t extent, int32_t) {
  if (m_bActive) return false;  // the running query keeps its circle
  // Widened to 64 bits so that x - e, x + e and e * e cannot overflow. With x = 2147483000 and
  // extent 1000 the right edge is clamped to 2147483647.
  const int64_t e = extent < 0 ? 0 : extent;
  auto clamp = [](int64_t v) {
    return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
  };
  m_Centre = {x, y};
  m_nRadiusSq = e * e;
  return start(kCircle, {clamp(x - e), clamp(y - e), clamp(x + e), clamp(y + e)}, nullptr, 0);
}

bool kxCLayerBlockQuery::SelectBlock(uint32_t block) {
  return start(kBlock, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, nullptr, block);
}

bool kxCLayerBlockQuery::SelectRadius(double x, double y, int32_t radius, bool wholeCell) {
  const kxLayerInfo* info = m_pLayer->info;
  if (!info || m_bActive) return false;
  // Converts a coordinate to layer units: with origin 10 and scale 0.5, 12 becomes 4. The clamp
  // keeps the cast in range, as converting a larger double to int32_t is undefined.
  auto unit = [](double v, double origin, double scale) {
    const double u = std::round((v - origin) / scale);
    return static_cast<int32_t>(std::clamp(u, -2147483647.0, 2147483647.0));
  };
  if (!SelectNear(unit(x, info->originX, info->scaleX), unit(y, info->originY, info->scaleY),
                  radius, 0))
    return false;
  // Must follow SelectNear, because start() resets the query and clears this flag. When set, all
  // records of the visited cells are taken without the distance test.
  m_bForceWhole = wholeCell;
  return true;
}

void kxCLayerBlockQuery::ResetQuery() {
  // The mark is cleared while m_nBlock still names the block; left set, it would keep the entry
  // from eviction.
  if (m_bInBlock && m_pReader) m_pReader->SetInUse(m_nBlock, false);
  if (m_pBlock) kxBlockCursorDetach(m_pBlock);
  if (m_pCells) kxCellCursorPoolRelease(m_Pool, m_pCells);
  m_pCells = nullptr;
  m_nBlock = 0;
  m_bInBlock = false;
  m_bActive = false;
  m_bHasCurrent = false;
  m_bForceWhole = false;
  m_nCount = 0;
}

bool kxCLayerBlockQuery::enterBlock(uint32_t number) {
  kxCDataBlock* b = m_pReader->LoadBlock(number);
  if (!b) {
    if (m_pReader->InError()) fail();
    return false;
  }
  // The point start uses the corner xmin, ymin of the outer box as its point.
  const bool started = kxBlockCursorAttach(m_pBlock, b) &&
                       (m_bAtPoint ? kxBlockCursorStartAt(m_pBlock, m_Outer.xmin, m_Outer.ymin)
                                   : kxBlockCursorStartAll(m_pBlock));
  if (!started) {
    fail();
    return false;
  }
  // Keeps the block cached while the cursor walks it, since a GetRecord between two candidates may
  // load another block and evict.
  m_pReader->SetInUse(number, true);
  m_nBlock = number;
  m_bInBlock = true;
  return true;
}

bool kxCLayerBlockQuery::take(const kxIntRect_t& box) const {
  switch (m_Mode) {
    case kBlock: return true;
    case kCircle: {
      if (m_bWholeCell) return true;
      const int64_t dx = static_cast<int64_t>(box.xmin) - m_Centre.x;
      const int64_t dy = static_cast<int64_t>(box.ymin) - m_Centre.y;
      // Measures to the box's xmin, ymin corner, rim included: with centre 0, 0 and radius 5 a
      // corner at 3, 4 gives 25 <= 25 and is taken.
      return dx * dx + dy * dy <= m_nRadiusSq;
    }
    case kRect:
    // A cell wholly inside the outer box saves the overlap test, but the inner exclusion is still
    // checked per record.
    default: return (m_bWholeCell || meets(box, m_Outer)) && !(m_bHasInner && within(box, m_Inner));
  }
}

// Each round first drains the block in hand, then moves on to the next cell whose block loads.
// Returns one record per call; false ends and resets the query.
bool kxCLayerBlockQuery::NextCandidate(kxIndexCandidate* out) {
  if (!m_bActive) return false;
  for (;;) {
    if (m_bInBlock) {
      uint16_t n = 0;
      const uint8_t* r = nullptr;
      while (m_bAtPoint ? kxBlockCursorNextAt(m_pBlock, &n, &r)
                        : kxBlockCursorNextAll(m_pBlock, &n, &r)) {
        const kxIntRect_t box = recordBox(r);
        // In point mode the block cursor has already chosen the records, so the box test is
        // skipped.
        if (!m_bAtPoint && !take(box)) continue;
        m_Current = {m_nBlock, n, r, box};
        m_bHasCurrent = true;
        ++m_nCount;
        *out = m_Current;
        return true;
      }
      m_pReader->SetInUse(m_nBlock, false);
      kxBlockCursorDetach(m_pBlock);
      m_nBlock = 0;
      m_bInBlock = false;
      if (m_Mode == kBlock || !m_pCells) break;
      // Steps off the finished cell; otherwise the search below would enter the same block again.
      if (!m_pCells->Advance()) break;
    }
    // The cell the cursor stands on: a block that loads ends the search, a
    // missing one is passed over.
    bool found = false;
    while (m_pCells && m_pCells->Active()) {
      const uint32_t cell = m_pCells->Cell();
      if (!(m_pLayer->flags & kxCursorError) && enterBlock(cell)) {
        m_bWholeCell = m_bForceWhole || m_pCells->IsCellInside();
        found = true;
        break;
      }
      // Tells a bad block, which ends the query, from a missing one, which only moves it to the
      // next cell.
      if (m_pLayer->flags & kxCursorError) break;
      if (!m_pCells->Advance()) break;
    }
    if (!found) break;
  }
  // ResetQuery zeroes the count, so it is saved and put back to stay readable after the query has
  // ended.
  const int32_t count = m_nCount;
  ResetQuery();
  m_nCount = count;
  return false;
}

bool kxCLayerBlockQuery::NextAtPoint(kxIndexCandidate* out) {
  // Holds for this one call, but enterBlock picks the block cursor's start by it, so a query
  // should not mix this with NextCandidate.
  m_bAtPoint = true;
  const bool got = NextCandidate(out);
  m_bAtPoint = false;
  return got;
}

bool kxCLayerBlockQuery::Current(kxIndexCandidate* out) const {
  // False before the first candidate and again once the query has ended or been reset.
  if (!m_bHasCurrent) return false;
  *out = m_Current;
  return true;
}

int32_t kxRedoBlockDecoders(kxCLayerTable* table, int32_t which) {
  int32_t redone = 0;
  for (uint16_t i = 0; table && i < table->GetCount(); ++i) {
    kxCLayerCursor* cursor = table->GetLayer(i);
    // Layers without an index, or with one of another class, are skipped; a null table gives 0.
    if (auto* q = cursor ? dynamic_cast<kxCLayerBlockQuery*>(cursor->index) : nullptr)
      redone += q->RedoDecoders(which);
  }
  return redone;
}
