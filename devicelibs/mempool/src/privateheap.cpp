// The region is reserved and committed with the platform's VirtualAlloc, as
// on the device, so a stray access outside the committed areas faults.
#include "privateheap.h"

#include <sanitizer/asan_interface.h>
#if defined(__SANITIZE_ADDRESS__)
#define POOLKEEP_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define POOLKEEP_LEAK_CHECKER 1
#endif
#endif
#ifdef POOLKEEP_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
#endif

#include "ce/kernel.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace poolkeep {

using Guard = std::lock_guard<std::mutex>;

namespace {

// Blocks of the region hold pointers to C-heap blocks (the object store's
// objects own strings and vectors); the leak checker scans only memory it
// knows, so the region is one of its roots while it is reserved.
void AddLeakCheckRoot([[maybe_unused]] const void* base, [[maybe_unused]] size_t size) {
#ifdef POOLKEEP_LEAK_CHECKER
  __lsan_register_root_region(base, size);
#endif
}

void RemoveLeakCheckRoot([[maybe_unused]] const void* base, [[maybe_unused]] size_t size) {
#ifdef POOLKEEP_LEAK_CHECKER
  __lsan_unregister_root_region(base, size);
#endif
}

}  // namespace

PrivateHeap::PrivateHeap(bool reserve) {
  if (!reserve) return;
  void* p = VirtualAlloc(nullptr, kRegionSize, MEM_RESERVE, PAGE_NOACCESS);
  if (!p) return;
  base_ = static_cast<uint8_t*>(p);
  if (!CommitNextArea() || !tlsf_.Init(base_, kAreaSize)) {
    VirtualFree(base_, 0, MEM_RELEASE);
    base_ = nullptr;
    areas_ = 0;
    return;
  }
  AddLeakCheckRoot(base_, kRegionSize);
}

PrivateHeap::~PrivateHeap() {
  Unload();
  if (!base_) return;
  RemoveLeakCheckRoot(base_, kRegionSize);
  VirtualFree(base_, 0, MEM_RELEASE);
}

void PrivateHeap::Unload() {
  Guard guard(lock_);
  if (!base_ || unloaded_) return;
  unloaded_ = true;
  ASAN_UNPOISON_MEMORY_REGION(base_, kRegionSize);
  // The reservation stays so that the address test in Free keeps working.
  VirtualFree(base_, kRegionSize, MEM_DECOMMIT);
  areas_ = 0;
}

bool PrivateHeap::CommitNextArea() {
  if (areas_ >= kMaxAreas) return false;
  if (!VirtualAlloc(base_ + areas_ * kAreaSize, kAreaSize, MEM_COMMIT, PAGE_READWRITE))
    return false;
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
  Guard guard(lock_);
  return areas_;
}

bool PrivateHeap::Check() const {
  Guard guard(lock_);
  return HasRegion() && tlsf_.Check();
}

uint32_t PrivateHeap::FreeBytes() const {
  Guard guard(lock_);
  return HasRegion() ? tlsf_.FreeBytes() : 0;
}

void* PrivateHeap::Alloc(uint32_t size) {
  if (size <= kRegionSize) {
    Guard guard(lock_);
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
    Guard guard(lock_);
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
