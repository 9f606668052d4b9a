// Two-Level Segregated Fit allocator (after M. Masmano, I. Ripoll, A. Crespo,
// "TLSF: a new dynamic memory allocator for real-time systems", ECRTS 2004,
// design revision 2.4) over one contiguous region addressed by 32-bit offsets.
// Offsets keep block headers at 8 bytes on 64-bit hosts, as on the device.
// Not thread-safe: the caller holds its own lock.
#pragma once

#include <cstdint>

namespace poolkeep {

// Control block at offset 0 of the region (the pool's first area):
//   OFFSET SIZE  MEANING
//   0      4     signature 0x2A59FA59
//   4      4     offset of the newest area's info record (0 = none)
//   8      4     first-level bitmap
//   12     96    24 second-level bitmaps
//   108    3072  24 x 32 free-list heads (block offsets, 0 = empty)
// Block:   +0 previous physical block (offset), +4 size | flags, +8 payload;
//          a free block keeps its list links (prev, next) in the payload.
class Tlsf {
 public:
  static constexpr uint32_t kSignature = 0x2A59FA59;
  static constexpr uint32_t kAlign = 8;
  static constexpr uint32_t kMinBlock = 8;
  static constexpr uint32_t kOverhead = 8;
  static constexpr uint32_t kMinFirstArea = 3244;
  static constexpr uint32_t kControlSize = 3180;

  // Lays the control block and the first area over [base, base + size).
  // Returns false when size is below kMinFirstArea.
  bool Init(uint8_t* base, uint32_t size);
  // Joins [offset, offset + size) to the pool, merging with an adjacent
  // area. Returns the usable bytes added.
  uint32_t AddArea(uint32_t offset, uint32_t size);
  // Payload offset of a block of at least size bytes, 0 when none fits.
  uint32_t Malloc(uint32_t size);
  // Returns a payload to the pool; a block already free is left alone.
  void Free(uint32_t payload);
  // Usable bytes of an allocated payload.
  uint32_t BlockSize(uint32_t payload) const;

  // Walks every area and free list; false on any inconsistency.
  bool Check() const;
  uint32_t FreeBytes() const;
  uint32_t LargestFree() const;

 private:
  uint32_t Rd(uint32_t off) const;
  void Wr(uint32_t off, uint32_t v);
  uint32_t SizeOf(uint32_t b) const { return Rd(b + 4) & ~3u; }
  uint32_t Next(uint32_t b) const { return b + kOverhead + SizeOf(b); }
  uint32_t Head(int fl, int sl) const;
  void SetHead(int fl, int sl, uint32_t b);
  void Insert(uint32_t b);
  void Extract(uint32_t b);
  uint32_t ProcessArea(uint32_t offset, uint32_t size);

  uint8_t* base_ = nullptr;
};

}  // namespace poolkeep
