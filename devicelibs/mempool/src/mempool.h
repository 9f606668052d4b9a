// The small-block pool behind _ovnMPoolAlloc: 63 size classes of 4-byte
// steps with cached free blocks, bounded at 512 KB and trimmed from the
// classes refilled least recently. Misses and large blocks go to the heap.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "privateheap.h"

namespace poolkeep {

// Header in front of every pool block. The link is pointer-sized, so on a
// 64-bit host the header is 16 bytes (8 on the device) and payloads stay
// 8-aligned.
struct PoolBlockHeader {
  PoolBlockHeader* link;  // next cached block of the class; null in use
  uint32_t size;          // requested size rounded up to a multiple of 4
};
static_assert(sizeof(PoolBlockHeader) == (sizeof(void*) == 8 ? 16 : 8));

struct PoolStats {
  uint32_t cachedBytes;
  uint32_t peakCachedBytes;
  uint32_t misses;
  uint32_t allocations;
  uint32_t outstanding;
  uint32_t peakOutstanding;
};

class MemPool {
 public:
  static constexpr uint32_t kClasses = 64;  // entry 0 anchors the recency list
  static constexpr uint32_t kCacheLimit = 0x80000;
  static constexpr uint32_t kHeader = sizeof(PoolBlockHeader);

  explicit MemPool(PrivateHeap& heap);
  ~MemPool();
  MemPool(const MemPool&) = delete;
  MemPool& operator=(const MemPool&) = delete;

  void* Alloc(uint32_t size);
  void Free(void* block);
  // Returns every cached block to the heap; later frees bypass the cache.
  void Unload();

  PoolStats Stats() const;
  uint32_t CachedCount(uint32_t k) const;
  uint32_t Hits(uint32_t k) const;
  // Class numbers from least to most recently refilled.
  std::vector<uint32_t> RecencyOrder() const;
  // Cached bytes equal the sum over the class lists.
  bool Check() const;

 private:
  struct ClassNode {
    PoolBlockHeader* head;
    uint32_t count;
    uint32_t spare;
    uint32_t hits;
    uint32_t prev;  // recency list, by class number (0 ends it)
    uint32_t next;
  };

  void Lock() const;
  void Unlock() const;
  void Trim();
  void MoveToEnd(uint32_t k);
  void CountAllocation();  // with the lock held

  PrivateHeap& heap_;
  ClassNode classes_[kClasses];
  uint32_t cachedBytes_ = 0;
  uint32_t peakCachedBytes_ = 0;
  bool unloaded_ = false;
  mutable std::atomic<uint32_t> owner_{0};  // 0 free, 1 held
  // Guarded by the lock, as the class lists are.
  uint32_t misses_ = 0;
  uint32_t allocations_ = 0;
  uint32_t outstanding_ = 0;
  uint32_t peakOutstanding_ = 0;
};

}  // namespace poolkeep
