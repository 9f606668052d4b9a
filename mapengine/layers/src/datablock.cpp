// Data block reading and the block cursor (see datablock.h).
//
// The record area holds the raw block at its end; records expand forward
// from its start. Each expanded record is at most 20 bytes longer than its
// raw form (a packed box of at least 1 byte becomes 16, plus 2 bytes of
// header and 3 of padding), and the raw header of 4 + 2D bytes is consumed
// first, so an area of L + 20T - 22D + 16 bytes keeps the write position
// behind the read position for every block that passes the checks.
#include "kx/layers/datablock.h"

#include <cstring>
#include <new>
#include <vector>

#include "blocks/blockfile.h"
#include "blocks/blockindex.h"
#include "blocks/unpack.h"
#include "ce/bytes.h"
#include "kx/enginelock.h"
#include "kx/heap.h"
#include "kx/layers/layertable.h"
#include "kx/layers/objcache.h"

namespace {

constexpr uint32_t kBaseFootprint = 36;
// The top bit of a stored length marks a packed block and the rest is the byte count: 0x80000400
// means 1024 packed bytes.
constexpr uint32_t kPackedFlag = 0x80000000u;

// Reports the error, frees whatever has been built so far and returns null, so that each check in
// kxDataBlockRead can leave in one statement.
kxCDataBlock* Fail(kxCDataBlock* b, int32_t code) {
  kxNotifyEngineError(code);
  kxDataBlockFree(b);
  return nullptr;
}

// The record pointers lead into the block's area and are not freed one by one.
void FreeIndex(kxCRecordIndex* index) {
  if (!index) return;
  if (index->records) kxMemFree(index->records);
  kxMemFreeTyped(kxKindRecordIndex, index);
}

}  // namespace

// Record numbers start at 1 and slot 0 stays empty. The answer is also null for a deleted record.
const uint8_t* kxCDataBlock::Record(uint32_t n) const {
  if (!index || n == 0 || n > index->count) return nullptr;
  return index->records[n];
}

// Reads the block's counts first, sizes the area from them, loads the raw form at the area's end
// and expands it forward from the start. The caller receives the block with one reference and
// gives it back through kxDataBlockRelease; every failure returns null.
kxCDataBlock* kxDataBlockRead(kxCLayerTable* map, kxIBlockFile* file, uint32_t offset,
                              uint32_t storedLength, int32_t value, const kxBlockNameSource* names,
                              const kxCUnpackTable* unpacker) {
  kxLayersInstallKinds();
  // The block must start out zeroed, since Fail can free it while its area, index and names are
  // still unset.
  auto* b = static_cast<kxCDataBlock*>(kxMemAlloc(sizeof(kxCDataBlock), 1));
  if (!b) return nullptr;
  b->footprint = kBaseFootprint;
  b->value = value;
  // The error flag stays set until the last step has succeeded, and kxBlockCursorAttach refuses a
  // block that carries it.
  b->flags = kxBlockError;
  if (!file) return Fail(b, kxErrRecord);

  const bool packed = (storedLength & kPackedFlag) != 0;
  const uint32_t stored = storedLength & ~kPackedFlag;
  uint32_t rawLength = stored;  // length of the unpacked form
  uint8_t head[4];
  const uint8_t* packedBytes = nullptr;
  uint32_t packedLength = 0;
  if (packed) {
    // The trailer with the unpacked length is part of the stored bytes.
    if (!unpacker || stored < 4) return Fail(b, kxErrUnpack);
    // The scratch buffer belongs to the map and is reused by later requests, so the packed bytes
    // may be used only within this call. A packed block therefore cannot be read without a map.
    uint8_t* scratch = map ? kxMapScratch(map, stored) : nullptr;
    if (!scratch) return Fail(b, kxErrRecord);
    if (file->ReadAt(offset, scratch, static_cast<int32_t>(stored)) != static_cast<int32_t>(stored))
      return Fail(b, kxErrRecord);
    // The last four stored bytes give the unpacked length: of 1024 stored bytes, 1020 are packed
    // data and the trailer starts at 1020.
    rawLength = ce::get_le32(scratch + stored - 4);
    packedBytes = scratch;
    packedLength = stored - 4;
    // Only the first four bytes are unpacked here, because the record counts in them are needed to
    // size the area.
    if (kxUnpackBlock(packedBytes, packedLength, head, 4, unpacker, false) != 4)
      return Fail(b, kxErrUnpack);
  } else {
    if (stored < 4 || file->ReadAt(offset, head, 4) != 4) return Fail(b, kxErrRecord);
  }
  const uint16_t total = ce::get_le16(head);
  const uint16_t deleted = ce::get_le16(head + 2);
  // Refuses a block without a live record, an empty one included, and a raw form too short for its
  // header and its list of deleted numbers.
  if (deleted >= total || rawLength < 4u + 2u * deleted) return Fail(b, kxErrRecord);

  // With 1000 raw bytes, 40 records and 2 deleted this gives 1000 + 800 - 44 + 16 = 1772, so the
  // raw form starts at byte 772.
  int64_t want = static_cast<int64_t>(rawLength) + 20 * total - 22 * deleted + 16;
  // Many deleted records can push the sum below the raw length: 205 raw bytes with 99 of 100
  // deleted give 43. The area must still hold the raw form, so 205 is used and then rounded up to
  // 206.
  if (want < rawLength) want = rawLength;
  want = (want + 1) & ~int64_t{1};
  if (want > 0x7FFFFFFF) return Fail(b, kxErrRecord);
  b->areaSize = static_cast<uint32_t>(want);
  b->area = static_cast<uint8_t*>(kxMemAlloc(b->areaSize, 0));
  if (!b->area) return Fail(b, kxErrRecord);
  uint8_t* raw = b->area + b->areaSize - rawLength;
  if (packed) {
    if (kxUnpackBlock(packedBytes, packedLength, raw, rawLength, unpacker, true) !=
        static_cast<int32_t>(rawLength))
      return Fail(b, kxErrUnpack);
  } else if (file->ReadAt(offset, raw, static_cast<int32_t>(rawLength)) !=
             static_cast<int32_t>(rawLength)) {
    return Fail(b, kxErrRecord);
  }

  b->total = total;
  b->index = static_cast<kxCRecordIndex*>(kxMemAllocTyped(kxKindRecordIndex, 1));
  if (!b->index) return Fail(b, kxErrRecord);
  // One slot more than there are records, so a record number is its own index. The slots must
  // start as null, because null is what marks a deleted record.
  b->index->records =
      static_cast<uint8_t**>(kxMemAlloc(sizeof(uint8_t*) * (static_cast<uint32_t>(total) + 1), 1));
  if (!b->index->records) return Fail(b, kxErrRecord);
  b->index->count = total;
  b->index->countPlus1 = static_cast<uint16_t>(total + 1);
  if (deleted == 0) b->flags |= kxBlockNoDeleted;

  // Deleted numbers first: they must lie in 1 .. T and mark distinct slots.
  const uint8_t* rawEnd = raw + rawLength;
  std::vector<uint8_t> isDeleted(static_cast<size_t>(total) + 1, 0);
  for (uint16_t i = 0; i < deleted; ++i) {
    const uint16_t n = ce::get_le16(raw + 4 + 2 * i);
    if (n == 0 || n > total || isDeleted[n]) return Fail(b, kxErrRecord);
    isDeleted[n] = 1;
  }

  // Expand the records forward.
  const uint8_t* in = raw + 4 + 2 * deleted;
  uint8_t* out = b->area;
  uint16_t present = 0;
  uint16_t number = 1;
  // Live records are stored in number order without their numbers, so numbers are handed out in
  // sequence, stepping over deleted ones: with 5 records, 2 and 4 deleted, the three stored become
  // 1, 3 and 5.
  while (present < total - deleted) {
    while (number <= total && isDeleted[number]) ++number;
    // Data that ends too early only leaves the loop; the count test after it rejects the block.
    if (in + 2 > rawEnd) break;
    const uint32_t e = ce::get_le16(in);
    // The length word counts the expanded record without the word itself: 2 further header bytes,
    // 16 of box and the payload. A word of 25 means 7 payload bytes, size 27 and 28 after padding;
    // anything below 18 cannot hold the box.
    if (e + 2 < 20) return Fail(b, kxErrRecord);
    int32_t box[4];
    // The box goes into a local array, since writing the expanded record may cover its packed
    // bytes. The result is the number of packed bytes used.
    const int32_t c = kxUnpackBox(in + 2, static_cast<uint32_t>(rawEnd - (in + 2)), box);
    if (c < 0) return Fail(b, kxErrRecord);
    const uint32_t payload = e - 18;
    const uint8_t* body = in + 2 + c;
    if (payload > static_cast<uint32_t>(rawEnd - body)) return Fail(b, kxErrRecord);
    const uint32_t size = e + 2;
    const uint32_t padded = (size + 3) & ~3u;
    // Never write over bytes of the records still to be read.
    if (out + padded > body + payload) return Fail(b, kxErrRecord);
    // Source and target may overlap, which memcpy does not allow.
    std::memmove(out + 20, body, payload);
    ce::put_le16(out, static_cast<uint16_t>(size));
    ce::put_le16(out + 2, 0);
    for (int i = 0; i < 4; ++i) ce::put_le32(out + 4 + 4 * i, static_cast<uint32_t>(box[i]));
    // The padding can lie over the end of the source payload, so it is cleared only after the
    // move.
    std::memset(out + size, 0, padded - size);
    b->index->records[number] = out;
    out += padded;
    in = body + payload;
    ++present;
    ++number;
  }
  // Good only when number T received a record and every present number did.
  if (present != total - deleted || !b->index->records[total]) return Fail(b, kxErrRecord);
  b->present = present;

  uint32_t nameBytes = 0;
  if (names && names->file) {
    b->names = kxCBlockKeyIndex::Load(names->file, names->length, names->offset);
    if (!b->names) return Fail(b, kxErrRecord);
    // Added to the footprint only: 100 entries and 300 values count as 2 * (600 + 300 + 10) = 1820
    // bytes.
    nameBytes = 2u * (b->names->entryCount * 6u + b->names->valueCount + 10u);
  }
  // An area of 1772 bytes and 40 records without names give 36 + 1772 + 160 = 1968.
  b->footprint = kBaseFootprint + b->areaSize + 4u * total + nameBytes;
  b->refCount = 1;
  b->flags &= ~kxBlockError;
  return b;
}

void kxReleaseBlockExtra(kxBlockExtra* extra) {
  if (!extra) return;
  for (void* b : extra->buffers) kxMemFree(b);
  for (void* b : extra->further) kxMemFree(b);
  kxMemFree(extra);
}

void kxFreeBlockExtra(kxCDataBlock* block) {
  if (!block || !block->further) return;
  kxReleaseBlockExtra(static_cast<kxBlockExtra*>(block->further));
  // Clearing the pointer makes a second call do nothing.
  block->further = nullptr;
}

// Frees at once, whatever the reference count says. It suits blocks that nobody else holds; shared
// ones go through kxDataBlockRelease.
void kxDataBlockFree(kxCDataBlock* b) {
  if (!b) return;
  if (b->names) kxCBlockKeyIndex::Free(b->names);
  FreeIndex(b->index);
  kxFreeBlockExtra(b);
  if (b->area) kxMemFree(b->area);
  kxMemFree(b);
}

void kxDataBlockAddRef(kxCDataBlock* b) {
  if (!b) return;
  EngineLock(5);
  ++b->refCount;
  EngineUnlock(5);
}

void kxDataBlockRelease(kxCDataBlock* b) {
  if (!b) return;
  EngineLock(5);
  // The count is lowered and tested under one lock, so only one thread sees it reach zero, and
  // that thread frees the block after leaving the lock.
  const bool last = --b->refCount <= 0;
  EngineUnlock(5);
  if (last) kxDataBlockFree(b);
}

// ---- block cursor ----

kxCBlockCursor* kxBlockCursorCreate(int32_t value) {
  kxLayersInstallKinds();
  auto* c = static_cast<kxCBlockCursor*>(kxMemAllocTyped(kxKindBlockCursor, 1));
  if (c) c->value = value;
  return c;
}

void kxBlockCursorDestroy(kxCBlockCursor* c) {
  if (!c) return;
  // Detaching comes first because the point cursor's index belongs to the block and has to be
  // cleared before the block may go.
  kxBlockCursorDetach(c);
  if (c->points) kxCBlockKeyCursor::Free(c->points);
  kxMemFreeTyped(kxKindBlockCursor, c);
}

// A refused block leaves the cursor as it was, with its earlier block still attached.
bool kxBlockCursorAttach(kxCBlockCursor* c, kxCDataBlock* block) {
  if (!c || !block || (block->flags & kxBlockError)) return false;
  // The caller needs a reference of its own during this call: when the same block is attached
  // again, the detach could otherwise free it before the new reference is taken.
  kxBlockCursorDetach(c);
  kxDataBlockAddRef(block);
  c->block = block;
  c->flags &= ~kxBlockCursorNoPointIndex;
  if (block->names) {
    // The point cursor survives a detach and is only pointed at the new block's name index.
    if (c->points) {
      c->points->index = block->names;
      c->points->entry = -1;
    } else {
      c->points = new (std::nothrow) kxCBlockKeyCursor();
      if (c->points) {
        c->points->index = block->names;
        c->footprint += 8;
      } else {
        // Running out of memory here does not fail the attach: with no point cursor,
        // kxBlockCursorStartAt and kxBlockCursorNextAt scan all records instead.
        c->flags |= kxBlockCursorNoPointIndex;
      }
    }
  }
  return true;
}

void kxBlockCursorDetach(kxCBlockCursor* c) {
  if (!c) return;
  c->flags &= ~kxBlockCursorActive;
  if (c->points) {
    c->points->index = nullptr;
    c->points->entry = -1;
  }
  if (c->block) kxDataBlockRelease(c->block);
  c->block = nullptr;
  c->current = nullptr;
}

// Refuses while a walk is active; the walk has to run out, be stopped or be detached first. Number
// 0 stands for the place before record 1.
bool kxBlockCursorStartAll(kxCBlockCursor* c) {
  if (!c || (c->flags & kxBlockCursorActive) || !c->block) return false;
  c->flags |= kxBlockCursorActive;
  c->number = 0;
  c->current = nullptr;
  return true;
}

bool kxBlockCursorNextAll(kxCBlockCursor* c, uint16_t* number, const uint8_t** record) {
  if (!c || !(c->flags & kxBlockCursorActive) || !c->block) return false;
  const kxCDataBlock* b = c->block;
  if (!b->index || b->index->bad) {
    c->flags &= ~kxBlockCursorActive;
    return false;
  }
  // Held in 32 bits so that stepping past record 65535 does not wrap to 0.
  uint32_t n = c->number;
  // Without deleted records every slot is filled and the null test can be skipped. Otherwise empty
  // slots are stepped over: with 2 and 4 of 5 deleted, the walk gives 1, 3, 5 and then ends.
  if (b->flags & kxBlockNoDeleted) {
    n = n < b->total ? n + 1 : 0;
  } else {
    do {
      ++n;
    } while (n <= b->total && !b->index->records[n]);
    if (n > b->total) n = 0;
  }
  if (n == 0) {
    c->number = 0;
    c->flags &= ~kxBlockCursorActive;
    return false;
  }
  c->number = static_cast<uint16_t>(n);
  c->current = b->index->records[n];
  if (number) *number = c->number;
  if (record) *record = c->current;
  return true;
}

// Direct access by number, which neither needs a walk nor moves one.
const uint8_t* kxBlockCursorGet(kxCBlockCursor* c, uint32_t number) {
  return c && c->block ? c->block->Record(number) : nullptr;
}

bool kxBlockCursorStartAt(kxCBlockCursor* c, int32_t x, int32_t y) {
  if (!c || (c->flags & kxBlockCursorActive) || !c->block) return false;
  c->x = x;
  c->y = y;
  c->number = 0;
  c->current = nullptr;
  if (c->points && c->points->index) {
    // True is returned even when the point index has nothing at this point; the cursor then stays
    // inactive and the first kxBlockCursorNextAt answers false.
    if (c->points->Find(x, y)) c->flags |= kxBlockCursorActive;
  } else {
    c->flags |= kxBlockCursorActive;
  }
  return true;
}

namespace {
// A segment record touches the point at one of its ends; the top two bits
// of the first payload word give its direction.
bool SegmentEndAt(const uint8_t* r, int32_t x, int32_t y) {
  const int32_t x0 = static_cast<int32_t>(ce::get_le32(r + 4));
  const int32_t y0 = static_cast<int32_t>(ce::get_le32(r + 8));
  const int32_t x1 = static_cast<int32_t>(ce::get_le32(r + 12));
  const int32_t y1 = static_cast<int32_t>(ce::get_le32(r + 16));
  // A record shorter than 24 bytes has no full payload word and is treated as direction 0.
  const uint32_t dir = ce::get_le16(r) >= 24 ? ce::get_le32(r + 20) >> 30 : 0;
  // Directions 0 and 3 run along one diagonal of the box, 1 and 2 along the other. For the box 10,
  // 20, 30, 40 the ends are (10, 20) and (30, 40) in the first case, (30, 20) and (10, 40) in the
  // second.
  if (dir == 0 || dir == 3) return (x == x0 && y == y0) || (x == x1 && y == y1);
  return (x == x1 && y == y0) || (x == x0 && y == y1);
}
}  // namespace

// With a point index the matching numbers come straight from it and the geometry is not tested
// again; without one, every record is walked and its ends compared with the point.
bool kxBlockCursorNextAt(kxCBlockCursor* c, uint16_t* number, const uint8_t** record) {
  if (!c || !(c->flags & kxBlockCursorActive) || !c->block) return false;
  if (c->points && c->points->index) {
    uint16_t n = 0;
    while (c->points->Next(&n)) {
      const uint8_t* r = c->block->Record(n);
      if (!r) continue;  // a name table entry for a deleted or unknown number
      c->number = n;
      c->current = r;
      if (number) *number = n;
      if (record) *record = r;
      return true;
    }
    c->flags &= ~kxBlockCursorActive;
    return false;
  }
  uint16_t n = 0;
  const uint8_t* r = nullptr;
  // kxBlockCursorNextAll keeps the position and clears the active flag at the end, so the final
  // false needs no clean-up.
  while (kxBlockCursorNextAll(c, &n, &r)) {
    if (SegmentEndAt(r, c->x, c->y)) {
      if (number) *number = n;
      if (record) *record = r;
      return true;
    }
  }
  return false;
}

// Ends the walk but keeps the block attached, which kxCBlockListIndex::NextRun relies on while its
// taker reads the record table.
void kxBlockCursorStop(kxCBlockCursor* c) {
  if (!c) return;
  c->flags &= ~kxBlockCursorActive;
  if (c->points) c->points->entry = -1;
}
