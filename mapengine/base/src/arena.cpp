// Arena allocator over one fixed region: a ring of blocks in address order,
// first fit from a roving start, merging of free neighbours deferred to the
// next search that passes them, and carving of the region in 1 KB steps.
//
// Ring invariants:
//  1. Every block's word 0 names the next block; bit 0 marks the block in use.
//  2. Blocks of one carved chunk follow each other in address order and end
//     at the chunk's last block; the last block points back to the first
//     sentinel, so the whole chain is a ring.
//  3. A free block's next block lies above it in the same chunk, so its size
//     is the distance to its next block.
#include <cstring>

#include "ce/bytes.h"
#include "kx/enginelock.h"
#include "kx/heap.h"

namespace {

constexpr uint32_t kSentinel1 = 0xFFFFFFF0u;
constexpr uint32_t kSentinel2 = 0xFFFFFFF8u;
constexpr uint32_t kHeader = 8;

struct Ring {
  kxCHeapArena& a;
  uint8_t* s1() { return reinterpret_cast<uint8_t*>(&a.sentinel[0]); }
  uint8_t* s2() { return reinterpret_cast<uint8_t*>(&a.sentinel[2]); }
  uint32_t enc(uint8_t* p) {
    if (p == s1()) return kSentinel1;
    if (p == s2()) return kSentinel2;
    return static_cast<uint32_t>(p - a.base);
  }
  uint8_t* dec(uint32_t w) {
    w &= ~1u;
    if (w == kSentinel1) return s1();
    if (w == kSentinel2) return s2();
    return a.base + w;
  }
  bool inUse(const uint8_t* p) { return (ce::get_le32(p) & 1u) != 0; }
  uint8_t* next(const uint8_t* p) { return dec(ce::get_le32(p)); }
  void link(uint8_t* p, uint8_t* nx, bool used, uint32_t size) {
    ce::put_le32(p, enc(nx) | (used ? 1u : 0u));
    ce::put_le32(p + 4, size);
  }
};

}  // namespace

void kxCHeapArena::Setup(int32_t lockNumber) {
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  lock = lockNumber;
}

bool kxCHeapArena::Contains(const void* p) const {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  // By address alone: blocks of a reset arena must not reach the runtime heap.
  return begin && b >= begin && b < end;
}

void kxCHeapArena::Init(void* regionStart, void* regionEnd) {
  EngineLock(lock);
  rover = last = resizeTarget = mergedStart = mergedEnd = nullptr;
  std::memset(sentinel, 0, sizeof(sentinel));
  uint8_t* s = static_cast<uint8_t*>(regionStart);
  uint8_t* e = static_cast<uint8_t*>(regionEnd);
  initialised = 0;
  if (s && e && e > s) {
    // Blocks are 8-aligned for their callers.
    uintptr_t aligned = (reinterpret_cast<uintptr_t>(s) + 7u) & ~static_cast<uintptr_t>(7u);
    uint8_t* b = reinterpret_cast<uint8_t*>(aligned);
    if (b < e && static_cast<uint64_t>(e - b) <= 0xFFFFFFF0u) {
      base = begin = carve = b;
      end = e;
      initialised = 1;
      uint64_t usable = static_cast<uint64_t>(end - begin) & ~static_cast<uint64_t>(1023u);
      if (usable > 16) {
        void* all = AllocLocked(static_cast<uint32_t>(usable - 16));
        if (all) FreeLocked(all);
      }
    }
  }
  EngineUnlock(lock);
}

void kxCHeapArena::Reset() {
  EngineLock(lock);
  rover = last = resizeTarget = mergedStart = mergedEnd = nullptr;
  std::memset(sentinel, 0, sizeof(sentinel));
  carve = begin;
  EngineUnlock(lock);
}

void* kxCHeapArena::AllocLocked(uint32_t n) {
  if (n == 0 || !initialised) return nullptr;
  if (static_cast<uint64_t>(n) >= static_cast<uint64_t>(end - begin)) return nullptr;
  Ring r{*this};
  const uint32_t b = kHeader + ((n + 7u) & ~7u);
  if (!rover) {
    r.link(r.s1(), r.s2(), true, kHeader);
    r.link(r.s2(), r.s1(), true, kHeader);
    rover = r.s1();
    last = r.s2();
  }
  for (;;) {
    uint8_t* const start = rover;
    uint8_t* p = start;
    uint8_t* top = nullptr;
    bool passed = false;
    for (;;) {
      if (r.inUse(p)) {
        p = r.next(p);
        if (p == start) break;
        continue;
      }
      uint8_t* q = r.next(p);
      while (!r.inUse(q)) {
        if (q <= p) return nullptr;  // the chain would wrap: corrupt ring
        if (q == rover) rover = p;
        if (q == start) passed = true;
        uint8_t* q2 = r.next(q);
        r.link(p, q2, false, 0);
        q = q2;
      }
      if (q <= p) return nullptr;
      if (resizeTarget && resizeTarget >= p && resizeTarget < q) {
        mergedStart = p;
        mergedEnd = q;
      }
      if (q == last) top = p;
      const uint64_t avail = static_cast<uint64_t>(q - p);
      if (avail >= b) {
        uint8_t* blk;
        if (avail - b >= 16) {
          bool bottom =
              p == resizeTarget || (q == last && (!resizeTarget || r.next(resizeTarget) != last));
          if (bottom) {
            blk = p;
            uint8_t* rest = p + b;
            r.link(rest, q, false, 0);
            r.link(blk, rest, true, b);
            rover = rest;
          } else {
            blk = q - b;
            r.link(p, blk, false, 0);
            r.link(blk, q, true, b);
            rover = p;
          }
        } else {
          blk = p;
          r.link(blk, q, true, b);
        }
        uint8_t* blkEnd = r.next(blk);
        if (rover >= blk && rover < blkEnd) rover = blkEnd;
        return blk + kHeader;
      }
      p = q;
      if (p == start || passed) break;
    }
    // Every block was passed once: carve more of the region.
    const uint64_t g = (static_cast<uint64_t>(b) + 8u + 1023u) & ~static_cast<uint64_t>(1023u);
    if (static_cast<uint64_t>(end - carve) < g) return nullptr;
    uint8_t* chunk = carve;
    carve += g;
    uint8_t* newLast = chunk + g - kHeader;
    ce::put_le32(newLast, ce::get_le32(last) | 1u);
    ce::put_le32(newLast + 4, kHeader);
    uint8_t* fb;
    if (chunk == last + kHeader) {
      fb = top ? top : last;
      r.link(fb, newLast, false, 0);
    } else {
      r.link(last, chunk, true, kHeader);
      fb = chunk;
      r.link(chunk, newLast, false, 0);
    }
    last = newLast;
    rover = fb;
  }
}

void* kxCHeapArena::Alloc(uint32_t size) {
  EngineLock(lock);
  void* p = AllocLocked(size);
  EngineUnlock(lock);
  return p;
}

void kxCHeapArena::FreeLocked(void* block) {
  if (!block || !initialised) return;
  Ring r{*this};
  uint8_t* p = static_cast<uint8_t*>(block) - kHeader;
  uint8_t* nx = r.next(p);
  r.link(p, nx, false, 0);
  if (rover == nx) rover = p;
}

void kxCHeapArena::Free(void* block) {
  if (!block) return;
  EngineLock(lock);
  FreeLocked(block);
  EngineUnlock(lock);
}

uint32_t kxCHeapArena::BlockSize(const void* block) const {
  if (!block) return 0;
  return ce::get_le32(static_cast<const uint8_t*>(block) - kHeader + 4);
}

void* kxCHeapArena::Realloc(void* block, uint32_t size) {
  if (!block) return Alloc(size);
  if (size == 0) {
    Free(block);
    return nullptr;
  }
  EngineLock(lock);
  if (!initialised) {
    EngineUnlock(lock);
    return nullptr;
  }
  Ring r{*this};
  uint8_t* p = static_cast<uint8_t*>(block) - kHeader;
  const uint32_t oldW0 = ce::get_le32(p);
  const uint32_t oldW1 = ce::get_le32(p + 4);
  uint8_t* oldNext = r.dec(oldW0);
  r.link(p, oldNext, false, 0);
  rover = p;
  resizeTarget = p;
  mergedStart = mergedEnd = nullptr;
  void* res = AllocLocked(size);
  resizeTarget = nullptr;
  if (res) {
    if (res != block) {
      uint32_t keep = oldW1 - kHeader;
      uint32_t room = BlockSize(res) - kHeader;
      std::memmove(res, block, keep < room ? keep : room);
    }
    mergedStart = mergedEnd = nullptr;
    EngineUnlock(lock);
    return res;
  }
  // Nothing fits: put the block back and split a region merged around it.
  uint8_t* cur = mergedStart ? mergedStart : p;
  uint8_t* curEnd = r.next(cur);
  if (cur < p) r.link(cur, p, false, 0);
  ce::put_le32(p, oldW0);
  ce::put_le32(p + 4, oldW1);
  if (oldNext > p && oldNext < curEnd) r.link(oldNext, curEnd, false, 0);
  if (rover > p && rover < oldNext) rover = p;
  mergedStart = mergedEnd = nullptr;
  EngineUnlock(lock);
  return nullptr;
}
