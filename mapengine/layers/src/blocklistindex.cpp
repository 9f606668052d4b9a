// The least block-list spatial index (see blocklistindex.h).
#include "kx/layers/blocklistindex.h"

#include <algorithm>
#include <new>

#include "ce/bytes.h"
#include "kx/enginelock.h"

namespace {
// Reads the box that kxDataBlockRead stores in each expanded record: four little-endian 32-bit
// values at bytes 4 to 19, in the order x min, y min, x max, y max. The record must hold at least
// 20 bytes, which the loader guarantees.
kxIntRect_t RecordBox(const uint8_t* r) {
  return {static_cast<int32_t>(ce::get_le32(r + 4)), static_cast<int32_t>(ce::get_le32(r + 8)),
          static_cast<int32_t>(ce::get_le32(r + 12)), static_cast<int32_t>(ce::get_le32(r + 16))};
}
// Edges count as part of a box, so x ranges 0..10 and 10..20 meet.
bool Meets(const kxIntRect_t& a, const kxIntRect_t& b) {
  return a.xmin <= b.xmax && a.xmax >= b.xmin && a.ymin <= b.ymax && a.ymax >= b.ymin;
}
bool Within(const kxIntRect_t& in, const kxIntRect_t& out) {
  return in.xmin >= out.xmin && in.xmax <= out.xmax && in.ymin >= out.ymin && in.ymax <= out.ymax;
}
}  // namespace

// Drops the reference that each read left with the list. A block still attached to a cursor lives
// on until that cursor detaches, and slots never read are null, which the release ignores.
kxCBlockListSource::~kxCBlockListSource() {
  for (kxCDataBlock* b : blocks) kxDataBlockRelease(b);
}

// Block numbers start at 1. A block is read on first use and then kept, so the returned pointer is
// borrowed and stays valid while the source lives. A failed read leaves the slot null, and the
// next call for that number tries again.
kxCDataBlock* kxCBlockListSource::Block(kxCLayerTable* map, uint32_t number) {
  if (number == 0 || number > entries.size()) return nullptr;
  // Cursors of clones on other threads share the source: one reads a block,
  // the others wait for it rather than growing the list under each other.
  EngineLock(5);
  if (blocks.size() < entries.size()) blocks.resize(entries.size(), nullptr);
  kxCDataBlock*& b = blocks[number - 1];
  if (!b) {
    const kxBlockListEntry& e = entries[number - 1];
    b = kxDataBlockRead(map, file, e.offset, e.storedLength, static_cast<int32_t>(number), nullptr,
                        unpacker);
  }
  // b refers to a slot of the shared vector, so the pointer is copied out while the lock is still
  // held.
  kxCDataBlock* out = b;
  EngineUnlock(5);
  return out;
}

kxCBlockListIndex::kxCBlockListIndex(kxCLayerTable* map, kxCBlockListSource* source)
    : m_map(map), m_source(source) {}

kxCBlockListIndex::~kxCBlockListIndex() { kxBlockCursorDestroy(m_cursor); }

kxSpatialIndex* kxCBlockListIndex::Create(kxCLayerCursor* cursor, void* context) {
  auto* sources = static_cast<kxCBlockListSource*>(context);
  if (!sources) return nullptr;
  // The context is an array of sources with one element per layer, indexed by layer number.
  auto* index = new (std::nothrow) kxCBlockListIndex(cursor->map, &sources[cursor->layerNumber]);
  // Without a block cursor the index cannot walk anything. Deleting it here is fine because the
  // destructor passes on the null cursor, which kxBlockCursorDestroy ignores.
  if (index && !(index->m_cursor = kxBlockCursorCreate(0))) {
    delete index;
    return nullptr;
  }
  return index;
}

int32_t kxCBlockListIndex::IndexValue(kxCLayerCursor* cursor, void* context) {
  auto* sources = static_cast<kxCBlockListSource*>(context);
  return sources ? static_cast<int32_t>(sources[cursor->layerNumber].entries.size()) : 0;
}

const uint8_t* kxCBlockListIndex::GetRecord(uint32_t block, uint32_t record) {
  kxCDataBlock* b = m_source->Block(m_map, block);
  return b ? b->Record(record) : nullptr;
}

// Shared start of the four selections. The old query is dropped first, so after a false return the
// index is inactive and NextCandidate delivers nothing. An onlyBlock of 0 means no restriction to
// one block.
bool kxCBlockListIndex::Start(const kxIntRect_t& rect, const kxIntRect_t* exclusion,
                              uint32_t onlyBlock) {
  ResetQuery();
  m_rect = rect;
  // An absent or inverted exclusion (min above max) counts as none.
  m_hasExclusion =
      exclusion && exclusion->xmin <= exclusion->xmax && exclusion->ymin <= exclusion->ymax;
  if (m_hasExclusion) m_exclusion = *exclusion;
  m_onlyBlock = onlyBlock;
  // The single block is read here already, so an unreadable one fails the selection and not the
  // first fetch.
  if (onlyBlock && (onlyBlock > m_source->entries.size() || !m_source->Block(m_map, onlyBlock)))
    return false;
  m_active = true;
  return true;
}

bool kxCBlockListIndex::SelectArea(const kxSelectionRecord& s) {
  return Start(s.area, &s.area2, 0);
}

// Searches the square around the point; a negative extent counts as 0. The sums are made in 64
// bits and clamped: x = 2147483600 with extent 100 gives 2147483500 to 2147483647, where a 32-bit
// sum would overflow.
bool kxCBlockListIndex::SelectNear(int32_t x, int32_t y, int32_t extent, int32_t) {
  const int64_t e = std::max(extent, 0);
  auto clamp = [](int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  };
  return Start({clamp(x - e), clamp(y - e), clamp(x + e), clamp(y + e)}, nullptr, 0);
}

bool kxCBlockListIndex::SelectBlock(uint32_t block) {
  return Start({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, nullptr, block);
}

bool kxCBlockListIndex::SelectRect(const kxIntRect_t& rect) { return Start(rect, nullptr, 0); }

void kxCBlockListIndex::ResetQuery() {
  m_active = false;
  m_hasCurrent = false;
  m_block = 0;
  m_count = 0;
  // Gives up the cursor's reference to its block; the source keeps its own, so the block stays
  // loaded.
  if (m_cursor) kxBlockCursorDetach(m_cursor);
}

// Attaching detaches the previous block and clears the cursor's active flag, without which
// kxBlockCursorStartAll would refuse.
bool kxCBlockListIndex::Attach(uint32_t number) {
  kxCDataBlock* b = m_source->Block(m_map, number);
  if (!b || !kxBlockCursorAttach(m_cursor, b)) return false;
  return kxBlockCursorStartAll(m_cursor);
}

// Moves m_block to the next block worth walking, 0 meaning that none has been tried yet. A block
// that cannot be read or attached is passed over, and the search goes on with the one after it.
bool kxCBlockListIndex::AttachNextBlock() {
  const uint32_t total = static_cast<uint32_t>(m_source->entries.size());
  for (;;) {
    if (m_onlyBlock) {
      // The single block gets one try: the second time round m_block already equals it and the
      // query ends.
      if (m_block == m_onlyBlock) return false;
      m_block = m_onlyBlock;
    } else {
      if (m_block >= total) return false;
      ++m_block;
      // The box in the block list is tested first, so blocks outside the query are never read.
      if (!Meets(m_source->entries[m_block - 1].box, m_rect)) continue;
    }
    if (Attach(m_block)) return true;
  }
}

bool kxCBlockListIndex::NextCandidate(kxIndexCandidate* out) {
  if (!m_active) return false;
  for (;;) {
    // Before the first block is attached there is nothing to walk.
    if (m_block != 0) {
      uint16_t n = 0;
      const uint8_t* r = nullptr;
      while (kxBlockCursorNextAll(m_cursor, &n, &r)) {
        const kxIntRect_t box = RecordBox(r);
        if (!m_onlyBlock && !Meets(box, m_rect)) continue;
        // Only records lying wholly inside the exclusion are dropped; one that merely overlaps it
        // is still delivered.
        if (m_hasExclusion && Within(box, m_exclusion)) continue;
        m_current = {m_block, n, r, box};
        m_hasCurrent = true;
        ++m_count;
        *out = m_current;
        return true;
      }
    }
    if (!AttachNextBlock()) {
      m_active = false;
      m_hasCurrent = false;
      return false;
    }
  }
}

// A batch never crosses into another block, so fewer than max candidates does not mean the end;
// with a positive max, only 0 does.
int32_t kxCBlockListIndex::NextBatch(kxIndexCandidate* out, int32_t max) {
  if (max <= 0 || !NextCandidate(out)) return 0;
  // The rest of the block the first candidate came from, walked over the
  // block's record table directly.
  // The query is copied to locals: the stores into `out` could otherwise
  // alias this index's fields and have them read again for every record.
  int32_t n = 1;
  // NextCandidate has just succeeded, so a block with a usable record table is attached and the
  // cursor stands on the first candidate.
  const kxCDataBlock* b = m_cursor->block;
  const uint32_t total = b->total;
  uint32_t number = m_cursor->number;
  const uint32_t block = m_block;
  const kxIntRect_t rect =
      m_onlyBlock ? kxIntRect_t{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX} : m_rect;
  const bool excluding = m_hasExclusion;
  const kxIntRect_t exclusion = m_exclusion;
  uint8_t* const* table = b->index->records;
  while (n < max && number < total) {
    const uint8_t* r = table[++number];
    if (!r) continue;  // deleted
    const kxIntRect_t box = RecordBox(r);
    if (!Meets(box, rect) || (excluding && Within(box, exclusion))) continue;
    kxIndexCandidate& c = out[n++];
    c.block = block;
    c.record = number;
    c.data = r;
    c.box = box;
  }
  // With the table used up the cursor is stopped, which makes the next NextCandidate go to the
  // following block. Otherwise the cursor is set to the last record delivered: if record 6 filled
  // the batch, the next call starts looking at 7.
  if (number >= total) {
    kxBlockCursorStop(m_cursor);
  } else {
    m_cursor->number = static_cast<uint16_t>(number);
    m_cursor->current = b->index->records[number];
  }
  m_current = out[n - 1];
  // NextCandidate has already counted the first one.
  m_count += n - 1;
  return n;
}

// Hands out a whole block's record table and leaves the box tests to the taker, so a run may hold
// no match at all. The caller passes the same run back each time, because its current and taken
// fields are read before it is cleared; taken must be 0 on the first call.
int32_t kxCBlockListIndex::NextRun(kxIndexRun* run) {
  if (!m_active) return 0;
  // What the taker did with the previous run (its block is still attached).
  if (run->table && run->current) {
    // Must come before AttachNextBlock, which lets go of the block that this table belongs to.
    const uint8_t* r = run->table[run->current];
    m_current = {run->block, run->current, r, RecordBox(r)};
    m_hasCurrent = true;
  }
  m_count += static_cast<int32_t>(run->taken);
  *run = {};
  while (AttachNextBlock()) {
    const kxCDataBlock* b = m_cursor->block;
    // The taker walks the record table itself, not the block cursor.
    kxBlockCursorStop(m_cursor);
    if (!b->index || b->index->bad) continue;
    run->table = b->index->records;
    run->block = m_block;
    run->next = 1;
    run->last = std::min<uint32_t>(b->total, b->index->count);
    run->rect = m_onlyBlock ? kxIntRect_t{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX} : m_rect;
    run->excluding = m_hasExclusion;
    run->exclusion = m_exclusion;
    return 1;
  }
  m_active = false;
  m_hasCurrent = false;
  return 0;
}

// Answers for the last candidate delivered, and is false before the first one and after the query
// has ended; out is then left untouched.
bool kxCBlockListIndex::Current(kxIndexCandidate* out) const {
  if (!m_hasCurrent) return false;
  *out = m_current;
  return true;
}
