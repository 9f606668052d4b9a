// The private heap behind __ovnHeapAlloc: a 2 MB region reserved at load and
// committed in 64 KB areas on demand, managed by TLSF; requests it cannot
// serve go to the C runtime heap. Frees tell the two apart by address.
#pragma once

#include <cstdint>
#include <mutex>

#include "tlsf.h"

namespace poolkeep {

class PrivateHeap {
 public:
  static constexpr uint32_t kRegionSize = 2097152;
  static constexpr uint32_t kAreaSize = 65536;
  static constexpr uint32_t kMaxAreas = kRegionSize / kAreaSize;
  // Bytes before each payload holding the requested size: 4 on the device;
  // 8 here so payloads stay 8-aligned for 64-bit pointers and doubles.
  static constexpr uint32_t kPrefix = 8;

  // reserve = false stands for a region that could not be reserved.
  explicit PrivateHeap(bool reserve = true);
  ~PrivateHeap();
  PrivateHeap(const PrivateHeap&) = delete;
  PrivateHeap& operator=(const PrivateHeap&) = delete;

  void* Alloc(uint32_t size);
  uint32_t Free(void* block);
  void* ReAlloc(void* block, uint32_t size);

  // Decommits the region; afterwards every request goes to the C heap and
  // frees of region blocks are ignored, so late callers cannot fault.
  void Unload();

  bool HasRegion() const { return base_ != nullptr && !unloaded_; }
  bool Owns(const void* p) const;
  uint32_t CommittedAreas() const;
  bool Check() const;
  uint32_t FreeBytes() const;

 private:
  bool CommitNextArea();

  uint8_t* base_ = nullptr;
  bool unloaded_ = false;
  uint32_t areas_ = 0;
  // Guards the TLSF pool and the area count. A std::mutex rather than the
  // platform's critical section: frees arrive during process exit, after
  // the platform's per-thread records are gone.
  mutable std::mutex lock_;
  Tlsf tlsf_;
};

}  // namespace poolkeep
