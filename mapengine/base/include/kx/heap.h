// The map engine heap: one usage-limited heap behind replaceable allocator
// hooks, arenas over fixed regions (first-fit with a roving start, deferred
// merging, carving in 1 KB steps), the release callbacks the heap calls when
// it runs short, the runtime allocation pair of the database engine, the
// alternative allocator of record decoders and the allocator set that
// growable arrays choose from.
// Heap state is guarded by engine lock 6 (recursive: release callbacks free
// memory while it is held); each arena by its own engine lock.
#pragma once

#include <cstddef>
#include <cstdint>

// Arena over one region. Block header: two 32-bit words in front of the
// caller's data: next block (bit 0 set when in use), size including the
// 8-byte header (0 when free). Ring pointers are kept as 32-bit offsets from
// the region start (the two sentinel blocks live in the descriptor and have
// reserved codes), so a region is at most 4 GB - 16 bytes.
struct kxCHeapArena {
  uint8_t* rover;
  uint8_t* last;
  uint8_t* resizeTarget;
  uint32_t sentinel[4];
  uint8_t* mergedStart;
  uint8_t* mergedEnd;
  uint8_t* base;
  uint8_t* begin;
  uint8_t* carve;
  uint8_t* end;
  int32_t initialised;
  int32_t lock;

  // Clears the descriptor and stores the lock number (static set-up).
  void Setup(int32_t lockNumber);
  // Records the region and formats it (one free block spanning it).
  void Init(void* regionStart, void* regionEnd);
  void* Alloc(uint32_t size);
  void Free(void* block);
  void* Realloc(void* block, uint32_t size);
  uint32_t BlockSize(const void* block) const;
  // Forgets the region's blocks (the memory is the host's).
  void Reset();
  // True when the address lies inside the region.
  bool Contains(const void* p) const;

  // Internals (lock held).
  void* AllocLocked(uint32_t size);
  void FreeLocked(void* block);
};

// Engine heap.
void* kxMemAlloc(uint32_t size, int32_t zero);
void* kxMemRealloc(void* block, uint32_t size);
void kxMemFree(void* block);
uint32_t kxMemGetUsage();
uint32_t kxMemGetLimit();
void kxMemSetLimit(uint32_t limit);

typedef void* (*kxAllocFn)(uint32_t size);
typedef void* (*kxReallocFn)(void* block, uint32_t size);
typedef void (*kxFreeFn)(void* block);
typedef uint32_t (*kxSizeFn)(void* block);
void kxMemSetHooks(kxAllocFn alloc, kxReallocFn realloc, kxFreeFn free, kxSizeFn size);
// Back to the placeholder hooks (allocate nothing), limit none, usage 0.
void kxMemResetHooks();

// Main heap part of the memory configuration: mode 0 an arena over the
// region, any other mode the four functions.
struct kxHeapConfig_t {
  int32_t mode;
  void* regionStart;
  void* regionEnd;
  kxAllocFn alloc;
  kxReallocFn realloc;
  kxFreeFn free;
  kxSizeFn size;
};
void kxMemConfigure(const kxHeapConfig_t* config, uint32_t limit);
// The main heap arena (engine lock 7).
kxCHeapArena* kxMainArena();

// Release callbacks: (context, amount wanted, flag); a slot with a null
// context is free. Called newest first while the heap is short.
typedef void (*kxReleaseFn)(void* context, uint32_t amount, int32_t flag);
bool kxMemRegisterRelease(void* context, kxReleaseFn callback);
bool kxMemUnregisterRelease(void* context);
bool kxMemReserveReleaseSlots(uint32_t count);
void kxMemFreeReleaseTable();
// Drops a release table carved from the main arena without freeing it: the
// arena is being reset, so the table is gone with it (a later map set starts
// a new one instead of reading the old region).
void kxMemForgetArenaReleaseTable();

// Alternative allocator (record decoders and their callback chains).
void kxMemSetAltAllocator(kxAllocFn alloc, kxReallocFn realloc, kxFreeFn free);
void* kxMemAllocAlt(uint32_t size, int32_t zero);
void kxMemFreeEx(void* block);

// Runtime allocation hooks of the database engine.
typedef void* (*kxRuntimeAllocFn)(uint32_t size, void* hooks);
typedef void (*kxRuntimeFreeFn)(void* block, void* hooks);
void kxSetRuntimeHooks(kxRuntimeAllocFn alloc, kxRuntimeFreeFn free);
void* kxRuntimeAlloc(uint32_t size);
void* kxRuntimeCalloc(uint32_t count, uint32_t size);
void kxRuntimeFree(void* block);
// Back to malloc/free.
void kxResetRuntimeHooks();

// Allocator objects.
class kxCAllocator {
 public:
  virtual ~kxCAllocator() = default;
  virtual void* Alloc(uint32_t size) = 0;
  virtual void* Realloc(void* block, uint32_t size) = 0;
  virtual int32_t Free(void* block) = 0;
  virtual int32_t Usage() = 0;
};

class kxCHeapAllocator : public kxCAllocator {
 public:
  void* Alloc(uint32_t size) override;
  void* Realloc(void* block, uint32_t size) override;
  int32_t Free(void* block) override;
  int32_t Usage() override;
};

class kxCRuntimeAllocator : public kxCAllocator {
 public:
  void* Alloc(uint32_t size) override;
  void* Realloc(void* block, uint32_t size) override;
  int32_t Free(void* block) override;
  int32_t Usage() override;
};

// Arena with a lock number over a region; overflow goes to the engine heap.
class kxCArenaAllocator : public kxCAllocator {
 public:
  kxCArenaAllocator(int32_t lock, void* regionStart, void* regionEnd);
  void* Alloc(uint32_t size) override;
  void* Realloc(void* block, uint32_t size) override;
  int32_t Free(void* block) override;
  int32_t Usage() override;
  kxCHeapArena& Arena() { return m_arena; }

 private:
  kxCHeapArena m_arena;
};

// Four host functions; the fourth is kept and never called.
class kxCCallbackAllocator : public kxCAllocator {
 public:
  kxCCallbackAllocator(kxAllocFn alloc, kxReallocFn realloc, kxFreeFn free, void* extra);
  void* Alloc(uint32_t size) override;
  void* Realloc(void* block, uint32_t size) override;
  int32_t Free(void* block) override;
  int32_t Usage() override;

 private:
  kxAllocFn m_alloc;
  kxReallocFn m_realloc;
  kxFreeFn m_free;
  void* m_extra;
};

// Configuration of the allocators of kinds 9 and 10: mode 0 an arena over the
// region, 2 the engine heap, any other value the callback functions.
struct kxAllocatorConfig_t {
  int32_t mode;
  void* regionStart;
  void* regionEnd;
  kxAllocFn alloc;
  kxReallocFn realloc;
  kxFreeFn free;
  void* extra;
};

enum : int32_t { kxAllocEngineHeap = 0, kxAllocRuntime = 1, kxAllocKind9 = 2, kxAllocKind10 = 3 };
void kxCreateAllocators(const kxAllocatorConfig_t* kind9, const kxAllocatorConfig_t* kind10);
void kxDestroyAllocators();
// Allocator by index 0..3, null when the set is not built.
kxCAllocator* kxGetAllocator(int32_t index);
