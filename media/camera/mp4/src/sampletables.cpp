// The sample tables (stts, stsc, stsz, stco, stss). Each block-list table
// keeps one fixed block of the muxer's scratch area with its entries
// already big-endian; a full block is written into the media data at the
// stream position (readers following the tables never see it) and read
// back in batches through the scratch area when the table is written.
//
// Invariant: once any table of a file has spilled, every table spills its
// partial block before the first one is written, because reading back
// overwrites the whole scratch area (the muxer's SpillAll).
#include <new>

#include "boxes.h"
#include "ce/bytes.h"

namespace mp4 {

// Gathers the index of a track while samples arrive and writes it out as boxes at the end. The Add
// methods take a slot from Reserve and fill it in big-endian form, and Reserve moves a full block
// out to the stream when the next entry needs room. For output, Write asks for the final size
// first, since that step can also settle header fields, and then sends header and entries. The
// sample-to-chunk table stays apart: it grows on the heap and is never spilled.
CBlockListBox::~CBlockListBox() { SysMemFree(nullptr, spillPositions); }

// Counts the new entry and hands out its place; the caller must fill it at once. A full block is
// spilled only when one more entry arrives, so the newest entry is still in memory after each
// call. GrowLastSampleSize depends on that.
int32_t CBlockListBox::Reserve(uint8_t** slot) {
  if (!block) return kMp4MissingBox;
  if (!CanAdd()) return kMp4NoMemory;  // the spill-position table is full
  if (entries == 0 && !spillPositions) {
    spillPositions = static_cast<int64_t*>(SysMemAlloc(nullptr, sizeof(int64_t) * kMaxSpills));
    if (!spillPositions) return kMp4NoMemory;
  } else if (inBlock == capacity) {
    // The position is read before the write, because it is where the block will start. inBlock is
    // reset only after the write succeeded, so a short write loses no entries from memory.
    const int64_t at = stream->Position(stream->file());
    const int32_t bytes = int32_t(capacity * entrySize);
    if (stream->Write(block, bytes) != bytes) return kMp4ShortWrite;
    spillPositions[spilled++] = at;
    inBlock = 0;
  }
  ++entries;
  *slot = block + size_t(inBlock) * entrySize;
  ++inBlock;
  return 0;
}

// Meant for the end of recording, after the last entry: the block stays marked as filled, so a
// later Reserve would continue behind entries that are already spilled. Tables that write no
// entries are skipped.
int32_t CBlockListBox::SpillPartialBlock(SysFile*) {
  if (!WritesEntries() || inBlock == 0) return 0;
  if (spilled >= kMaxSpills) return kMp4NoMemory;
  const int64_t at = stream->Position(stream->file());
  const int32_t bytes = int32_t(inBlock * entrySize);
  if (stream->Write(block, bytes) != bytes) return kMp4ShortWrite;
  spillPositions[spilled++] = at;
  // inBlock stays: it is the length of the last spilled block.
  return 0;
}

int32_t CBlockListBox::WriteEntries(SysFile* file) {
  // The code below reads and writes the file directly, so bytes still buffered in the stream must
  // reach it first, both to be readable and to keep the order.
  MP4_TRY(stream->Flush());
  if (spilled == 0) return stream->Put(block, int32_t(inBlock * entrySize));
  const uint32_t full = capacity * entrySize;
  uint32_t next = 0;
  while (next < spilled) {
    uint32_t batch = 0;
    while (next < spilled) {
      // Spilled blocks are full except the last, whose length is what SpillPartialBlock left in
      // inBlock.
      const uint32_t len = next + 1 == spilled ? inBlock * entrySize : full;
      // Collects as many whole blocks as fit, then writes them in one go. The block that did not
      // fit opens the next batch.
      if (batch + len > kScratchBytes) break;
      if (SysFileSeek(file, 0, spillPositions[next]) != 0) return kMp4SeekFailed;
      if (SysFileRead(file, scratchBase + batch, int32_t(len)) != int32_t(len))
        return kMp4ShortRead;
      batch += len;
      ++next;
    }
    // Reading moved the file position into the media data, so it is set again before the batch is
    // written.
    if (SysFileSeek(file, 1, 0) != 0) return kMp4SeekFailed;
    if (SysFileWrite(file, scratchBase, int32_t(batch)) != int32_t(batch)) return kMp4ShortWrite;
  }
  return 0;
}

int32_t CBlockListBox::Write(uint32_t* outSize, SysFile* file) {
  if (!outSize || !file) return kMp4BadArg;
  uint32_t size = 0;
  // Has to come before WriteHeader: for sample sizes the final call decides which common size the
  // header carries.
  MP4_TRY(GetSize(&size, file, true));
  *outSize = 0;
  MP4_TRY(WriteHeader(size));
  if (WritesEntries()) MP4_TRY(WriteEntries(file));
  *outSize = size;
  return 0;
}

// ---- stts -----------------------------------------------------------------------

int32_t CTimeToSampleBox::AddRun(uint32_t count, uint32_t delta) {
  if (count == 0 || delta == 0) return kMp4BadArg;
  uint8_t* slot = nullptr;
  MP4_TRY(Reserve(&slot));
  ce::put_be32(slot, count);
  ce::put_be32(slot + 4, delta);
  return 0;
}

// The running figure counts each 8-byte entry twice, which leaves room for a spilled copy in the
// media data besides the table itself. The final figure counts it once.
int32_t CTimeToSampleBox::GetSize(uint32_t* outSize, SysFile* file, bool final) {
  if (!outSize || !file) return kMp4BadArg;
  *outSize = 16 + (final ? 8 : 16) * entries;
  return 0;
}

int32_t CTimeToSampleBox::WriteHeader(uint32_t size) {
  MP4_TRY(Header(size));
  MP4_TRY(stream->WriteU32(version));
  return stream->WriteU32(entries);
}

// ---- stsz -----------------------------------------------------------------------

int32_t CSampleSizeBox::AddSampleSize(uint32_t size) {
  // Zero is refused because a common size of 0 in the header means that a table of sizes follows.
  if (size == 0) return kMp4BadArg;
  uint8_t* slot = nullptr;
  MP4_TRY(Reserve(&slot));
  ce::put_be32(slot, size);
  if (entries == 1)
    sampleSize = size;
  else if (size != sampleSize)
    allEqual = false;
  return 0;
}

// Adds n bytes to the newest sample, for data that joins a sample already recorded. A size of 100
// grown by 20 becomes 120 and no longer matches the common size 100, so the full table will be
// written.
void CSampleSizeBox::GrowLastSampleSize(uint32_t n) {
  if (inBlock == 0) return;
  uint8_t* last = block + size_t(inBlock - 1) * 4;
  const uint32_t grown = ce::get_be32(last) + n;
  ce::put_be32(last, grown);
  if (grown != sampleSize) allEqual = false;
}

int32_t CSampleSizeBox::GetSize(uint32_t* outSize, SysFile* file, bool final) {
  if (!outSize || !file) return kMp4BadArg;
  if (!final) {
    *outSize = 20 + 8 * entries;
    return 0;
  }
  // Equal sizes need no table: three samples of 160 give 20 bytes and a common size of 160. With
  // 160, 160, 200 the box takes 20 + 12 = 32 bytes and the common size becomes 0. This changes the
  // box, so ask for the final size only after the last sample.
  if (entries == 0 || allEqual) {
    finalSize = 20;
  } else {
    finalSize = 20 + 4 * entries;
    sampleSize = 0;
  }
  *outSize = finalSize;
  return 0;
}

int32_t CSampleSizeBox::WriteHeader(uint32_t size) {
  MP4_TRY(Header(size));
  MP4_TRY(stream->WriteU32(version));
  MP4_TRY(stream->WriteU32(sampleSize));
  return stream->WriteU32(entries);
}

// ---- stco / stss ------------------------------------------------------------------

int32_t CChunkOffsetBox::AddValue(uint32_t value) {
  if (value == 0) return kMp4BadArg;
  uint8_t* slot = nullptr;
  MP4_TRY(Reserve(&slot));
  ce::put_be32(slot, value);
  return 0;
}

int32_t CChunkOffsetBox::GetSize(uint32_t* outSize, SysFile* file, bool final) {
  if (!outSize || !file) return kMp4BadArg;
  *outSize = 16 + (final ? 4 : 8) * entries;
  return 0;
}

int32_t CChunkOffsetBox::WriteHeader(uint32_t size) {
  MP4_TRY(Header(size));
  MP4_TRY(stream->WriteU32(version));
  return stream->WriteU32(entries);
}

// ---- stsc -----------------------------------------------------------------------

CSampleToChunkBox::~CSampleToChunkBox() { SysMemFree(nullptr, table); }

int32_t CSampleToChunkBox::AddEntry(uint32_t firstChunk, uint32_t perChunk, uint32_t index) {
  if (firstChunk == 0 || perChunk == 0 || index == 0) return kMp4BadArg;
  // Capacity is in bytes and grows by 256, room for 21 entries of 12 bytes. Entry 22 would need
  // 264 and triggers the next step.
  if ((entries + 1) * 12 > capacityBytes) {
    auto* grown = static_cast<uint32_t*>(SysMemAlloc(nullptr, capacityBytes + 256));
    if (!grown) return kMp4NoMemory;
    if (table) SysMemCopy(grown, table, size_t(entries) * 12);
    SysMemFree(nullptr, table);
    table = grown;
    capacityBytes += 256;
  }
  table[entries * 3] = firstChunk;
  table[entries * 3 + 1] = perChunk;
  table[entries * 3 + 2] = index;
  ++entries;
  return 0;
}

int32_t CSampleToChunkBox::GetSize(uint32_t* outSize, SysFile* file, bool) {
  if (!outSize || !file) return kMp4BadArg;
  *outSize = 16 + 12 * entries;
  return 0;
}

int32_t CSampleToChunkBox::Write(uint32_t* outSize, SysFile* file) {
  if (!outSize || !file) return kMp4BadArg;
  *outSize = 0;
  MP4_TRY(Header(16 + 12 * entries));
  MP4_TRY(stream->WriteU32(version));
  MP4_TRY(stream->WriteU32(entries));
  // This table is kept in native byte order, unlike the block lists, so it goes out through
  // WriteU32 value by value.
  for (uint32_t i = 0; i < entries * 3; ++i) MP4_TRY(stream->WriteU32(table[i]));
  *outSize = 16 + 12 * entries;
  return 0;
}

// ---- stbl -----------------------------------------------------------------------

int32_t CSampleTableBox::Prepare(uint32_t kind, uint32_t entryType, SysFile* file) {
  // Only video gets a sync sample table.
  if (!file) return kMp4BadArg;
  // Linked at the head: written stsd, stts, stsc, stsz, stco, stss.
  CBox* made[6] = {
      kind == FourCC("vide") ? new (std::nothrow) CSyncSampleBox(stream) : nullptr,
      new (std::nothrow) CChunkOffsetBox(stream),
      new (std::nothrow) CSampleSizeBox(stream),
      new (std::nothrow) CSampleToChunkBox(stream),
      new (std::nothrow) CTimeToSampleBox(stream),
      new (std::nothrow) CSampleDescriptionBox(stream),
  };
  for (CBox* b : made)
    if (b) AddChild(b);
  return CContainerBox::Prepare(kind, entryType, file);
}

}  // namespace mp4
