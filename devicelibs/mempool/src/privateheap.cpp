// Region reservation and commits use mmap/mprotect directly until the
// platform layer's VirtualAlloc is in place.
#include "privateheap.h"

#include <sys/mman.h>

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace poolkeep {

PrivateHeap::PrivateHeap(bool reserve) {
  if (!reserve) return;
  void* p = mmap(nullptr, kRegionSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return;
  base_ = static_cast<uint8_t*>(p);
  if (!CommitNextArea() || !tlsf_.Init(base_, kAreaSize)) {
    munmap(base_, kRegionSize);
    base_ = nullptr;
    areas_ = 0;
  }
}

PrivateHeap::~PrivateHeap() {
  Unload();
  if (base_) munmap(base_, kRegionSize);
}

void PrivateHeap::Unload() {
  std::lock_guard<std::mutex> guard(lock_);
  if (!base_ || unloaded_) return;
  unloaded_ = true;
  ASAN_UNPOISON_MEMORY_REGION(base_, kRegionSize);
  // The reservation stays so that the address test in Free keeps working.
  madvise(base_, kRegionSize, MADV_DONTNEED);
  mprotect(base_, kRegionSize, PROT_NONE);
  areas_ = 0;
}

bool PrivateHeap::CommitNextArea() {
  if (areas_ >= kMaxAreas) return false;
  if (mprotect(base_ + areas_ * kAreaSize, kAreaSize, PROT_READ | PROT_WRITE) != 0) return false;
  ++areas_;
  return true;
}

bool PrivateHeap::Owns(const void* p) const {
  if (!base_) return false;
  const auto a = reinterpret_cast<uintptr_t>(p);
  const auto b = reinterpret_cast<uintptr_t>(base_);
  return a >= b && a < b + kRegionSize;
}

uint32_t PrivateHeap::CommittedAreas() const {
  std::lock_guard<std::mutex> guard(lock_);
  return areas_;
}

bool PrivateHeap::Check() const {
  std::lock_guard<std::mutex> guard(lock_);
  return HasRegion() && tlsf_.Check();
}

uint32_t PrivateHeap::FreeBytes() const {
  std::lock_guard<std::mutex> guard(lock_);
  return HasRegion() ? tlsf_.FreeBytes() : 0;
}

void* PrivateHeap::Alloc(uint32_t size) {
  if (size <= kRegionSize) {
    std::lock_guard<std::mutex> guard(lock_);
    if (HasRegion()) {
      uint32_t off = tlsf_.Malloc(size + kPrefix);
      while (!off && CommitNextArea()) {
        tlsf_.AddArea((areas_ - 1) * kAreaSize, kAreaSize);
        off = tlsf_.Malloc(size + kPrefix);
      }
      if (off) {
        uint8_t* p = base_ + off;
        std::memcpy(p, &size, 4);
        std::memset(p + 4, 0, kPrefix - 4);
        // Bytes past the request stay poisoned: an overrun is reported.
        ASAN_POISON_MEMORY_REGION(p + kPrefix + size, tlsf_.BlockSize(off) - kPrefix - size);
        return p + kPrefix;
      }
    }
  }
  return std::malloc(size);
}

uint32_t PrivateHeap::Free(void* block) {
  if (!block) return 0;
  uint8_t* p = static_cast<uint8_t*>(block) - kPrefix;
  if (Owns(p)) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!HasRegion()) return 1;
    const uint32_t off = static_cast<uint32_t>(p - base_);
    ASAN_UNPOISON_MEMORY_REGION(p, tlsf_.BlockSize(off));
    tlsf_.Free(off);
    return 1;
  }
  std::free(block);
  return 1;
}

void* PrivateHeap::ReAlloc(void* block, uint32_t size) {
  if (!block) return Alloc(size);
  uint8_t* p = static_cast<uint8_t*>(block) - kPrefix;
  if (!Owns(p)) return std::realloc(block, size);
  if (!HasRegion()) return nullptr;  // unloaded: the old bytes are gone
  void* fresh = Alloc(size);
  if (!fresh) return nullptr;
  uint32_t old;
  std::memcpy(&old, p, 4);
  std::memcpy(fresh, block, std::min(old, size));
  Free(block);
  return fresh;
}

}  // namespace poolkeep
