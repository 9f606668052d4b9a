// Cached pool blocks are poisoned for AddressSanitizer between free and
// reuse, so a use after free through the pool is still caught.
#include "mempool.h"

#include <sanitizer/asan_interface.h>

#include <thread>

namespace poolkeep {
namespace {

uint32_t ClassOf(uint32_t size) { return size / 4 + (size % 4 != 0); }

}  // namespace

MemPool::MemPool(PrivateHeap& heap) : heap_(heap) {
  for (uint32_t k = 0; k < kClasses; ++k) {
    classes_[k] = ClassNode{nullptr, 0, 0, 0, k == 0 ? 0 : k - 1, k + 1 < kClasses ? k + 1 : 0};
  }
  classes_[0].next = 1;
  classes_[0].prev = kClasses - 1;
}

MemPool::~MemPool() { Unload(); }

// A spin lock that needs nothing of the thread (no thread record, no
// thread-local look-up on every call), so it works while the process exits.
void MemPool::Lock() const {
  for (;;) {
    uint32_t expected = 0;
    if (owner_.compare_exchange_weak(expected, 1, std::memory_order_acquire)) return;
    std::this_thread::yield();
  }
}

void MemPool::Unlock() const { owner_.store(0, std::memory_order_release); }

void MemPool::MoveToEnd(uint32_t k) {
  ClassNode& n = classes_[k];
  classes_[n.prev].next = n.next;
  classes_[n.next].prev = n.prev;
  const uint32_t last = classes_[0].prev;
  n.prev = last;
  n.next = 0;
  classes_[last].next = k;
  classes_[0].prev = k;
}

// The counters change under the pool lock only: a hit then costs the lock
// and nothing else, where atomic counters beside it cost three locked
// operations an allocation.
void MemPool::CountAllocation() {
  ++allocations_;
  if (++outstanding_ > peakOutstanding_) peakOutstanding_ = outstanding_;
}

void* MemPool::Alloc(uint32_t size) {
  if (size == 0) return nullptr;
  const uint32_t k = ClassOf(size);
  if (k < kClasses) {
    Lock();
    ClassNode& n = classes_[k];
    if (n.head && !unloaded_) {
      PoolBlockHeader* blk = n.head;
      ASAN_UNPOISON_MEMORY_REGION(blk + 1, blk->size);
      n.head = blk->link;
      cachedBytes_ -= blk->size;
      blk->link = nullptr;
      --n.count;
      ++n.hits;
      CountAllocation();
      Unlock();
      return blk + 1;
    }
    Unlock();
  }
  PoolBlockHeader* blk = nullptr;
  if (k <= (UINT32_MAX - kHeader) / 4)
    blk = static_cast<PoolBlockHeader*>(heap_.Alloc(4 * k + kHeader));
  Lock();
  ++misses_;
  if (blk) CountAllocation();
  Unlock();
  if (!blk) return nullptr;
  blk->link = nullptr;
  blk->size = 4 * k;
  return blk + 1;
}

void MemPool::Free(void* block) {
  if (!block) return;
  PoolBlockHeader* blk = static_cast<PoolBlockHeader*>(block) - 1;
  const uint32_t k = ClassOf(blk->size);
  Lock();
  --outstanding_;
  if (k >= kClasses) {
    Unlock();
    heap_.Free(blk);
    return;
  }
  if (unloaded_) {
    Unlock();
    heap_.Free(blk);
    return;
  }
  if (cachedBytes_ >= kCacheLimit) {
    Trim();
    if (cachedBytes_ >= kCacheLimit) {
      Unlock();
      heap_.Free(blk);
      return;
    }
  }
  ClassNode& n = classes_[k];
  blk->link = n.head;
  n.head = blk;
  ++n.count;
  cachedBytes_ += blk->size;
  if (cachedBytes_ > peakCachedBytes_) peakCachedBytes_ = cachedBytes_;
  MoveToEnd(k);
  ASAN_POISON_MEMORY_REGION(blk + 1, blk->size);
  Unlock();
}

// Called with the pool lock held: one block per class per walk, least
// recently refilled class first, until the cache is below the limit.
void MemPool::Trim() {
  for (;;) {
    bool freed = false;
    for (uint32_t k = classes_[0].next; k != 0; k = classes_[k].next) {
      ClassNode& n = classes_[k];
      if (!n.head) continue;
      PoolBlockHeader* blk = n.head;
      n.head = blk->link;
      --n.count;
      cachedBytes_ -= blk->size;
      ASAN_UNPOISON_MEMORY_REGION(blk + 1, blk->size);
      heap_.Free(blk);
      freed = true;
      if (cachedBytes_ < kCacheLimit) return;
    }
    if (!freed || cachedBytes_ <= kCacheLimit) return;
  }
}

void MemPool::Unload() {
  Lock();
  if (!unloaded_) {
    unloaded_ = true;
    for (uint32_t k = 1; k < kClasses; ++k) {
      ClassNode& n = classes_[k];
      while (n.head) {
        PoolBlockHeader* blk = n.head;
        n.head = blk->link;
        ASAN_UNPOISON_MEMORY_REGION(blk + 1, blk->size);
        heap_.Free(blk);
      }
      n.count = 0;
    }
    cachedBytes_ = 0;
  }
  Unlock();
}

PoolStats MemPool::Stats() const {
  Lock();
  PoolStats s{cachedBytes_, peakCachedBytes_, misses_,
              allocations_, outstanding_,     peakOutstanding_};
  Unlock();
  return s;
}

uint32_t MemPool::CachedCount(uint32_t k) const {
  Lock();
  const uint32_t c = k < kClasses ? classes_[k].count : 0;
  Unlock();
  return c;
}

uint32_t MemPool::Hits(uint32_t k) const {
  Lock();
  const uint32_t h = k < kClasses ? classes_[k].hits : 0;
  Unlock();
  return h;
}

std::vector<uint32_t> MemPool::RecencyOrder() const {
  Lock();
  std::vector<uint32_t> order;
  for (uint32_t k = classes_[0].next; k != 0 && order.size() < kClasses; k = classes_[k].next)
    order.push_back(k);
  Unlock();
  return order;
}

bool MemPool::Check() const {
  Lock();
  uint64_t sum = 0;
  bool ok = true;
  for (uint32_t k = 1; k < kClasses; ++k) {
    uint32_t count = 0;
    for (PoolBlockHeader* b = classes_[k].head; b; b = b->link) {
      ++count;
      sum += b->size;
      if (b->size != 4 * k) ok = false;
    }
    if (count != classes_[k].count) ok = false;
  }
  ok = ok && sum == cachedBytes_;
  Unlock();
  return ok;
}

}  // namespace poolkeep
