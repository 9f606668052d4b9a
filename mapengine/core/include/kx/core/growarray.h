// The map engine's growable array of fixed-size elements and the element
// lists over it (candidate line records, segment identifiers, packed segment
// records). The array takes its memory from one of the engine's allocator
// objects, or, for one large temporary user at a time, from the shared block
// cache; it remembers the largest count it ever held. Arrays and lists
// belong to their maker and take no locks. Element addresses stay valid
// only until the next growth.
#pragma once

#include <cstdint>

#include "kx/heap.h"
#include "kx/segid.h"

class kxCSharedBlockCache;

// The engine's shared block cache, set by the map set while it holds one
// (null: pooled arrays take allocator blocks).
void kxSetSharedBlockCache(kxCSharedBlockCache* cache);
kxCSharedBlockCache* kxGetSharedBlockCache();

class kxCGrowArray {
 public:
  // Allocator by index (0-3; another index leaves none).
  kxCGrowArray(int32_t growable, int32_t allocatorIndex);
  kxCGrowArray(int32_t growable, kxCAllocator* allocator);

  // Element size s, initial and growth sizes in bytes (each at least one
  // element); `usePool` takes the first block from the shared block cache
  // when it has room. 1 when a block was obtained.
  int32_t Init(uint32_t elementSize, uint32_t initialBytes, uint32_t growthBytes, int32_t usePool);
  // Address of the first of n new elements, or null (nothing changed).
  void* Append(uint32_t n, int32_t force);
  void* Grow(uint32_t n, int32_t force);
  // Gives the block back (fields keep their values; the array is deleted
  // right after).
  void FreeData();

  uint8_t* At(uint32_t i) const { return m_pData + static_cast<size_t>(i) * m_nElementSize; }

  uint32_t m_nHighWater = 0;
  uint32_t m_nCount = 0;
  uint32_t m_nCapacity = 0;
  uint32_t m_nElementSize = 0;
  uint8_t* m_pData = nullptr;
  int32_t m_bGrowable;
  int32_t m_bPooled = 0;
  uint32_t m_nGrowth = 0;
  kxCAllocator* m_pAllocator;
};

// Count record of an element list (engine pool).
struct kxElementCounter_t {
  uint32_t count;
  kxCGrowArray* array;
  int32_t initialise;  // new elements of a resize become empty segment identifiers
};

// A list of fixed-size elements over a growable array, made in the engine
// pool by a variant's Create and released by Destroy.
class kxCElementList {
 public:
  // Releases the counter, the array when it is the list's own, and the
  // list (also what `delete` does through the virtual destructor).
  static void Destroy(kxCElementList* list) { delete list; }
  static void operator delete(void* block);
  virtual ~kxCElementList();

  // 1 stored, 0 when the array could not grow.
  int32_t Add(const void* element);
  int32_t Resize(uint32_t n, int32_t force);
  void Clear();
  uint32_t Count() const { return m_pCounter ? m_pCounter->count : 0; }
  // No bound check.
  uint8_t* At(uint32_t i) const { return m_pArray->At(i); }
  kxCGrowArray* Array() const { return m_pArray; }
  // False when the array or the counter could not be made.
  bool IsUsable() const { return m_pArray && m_pCounter; }

  int32_t m_bBorrowed;
  kxCGrowArray* m_pArray = nullptr;
  kxElementCounter_t* m_pCounter = nullptr;

 protected:
  kxCElementList(uint32_t elementSize, int32_t initialise, kxCGrowArray* array,
                 int32_t allocatorIndex);
  template <class L>
  static L* make(int32_t initialise, kxCGrowArray* array, int32_t allocatorIndex);
};

// Line record references (12 bytes).
class kxCCandidateList : public kxCElementList {
 public:
  static constexpr uint32_t kElementSize = 12;
  static kxCCandidateList* Create(int32_t initialise, kxCGrowArray* array, int32_t allocatorIndex);

 private:
  friend class kxCElementList;
  kxCCandidateList(int32_t i, kxCGrowArray* a, int32_t x) : kxCElementList(kElementSize, i, a, x) {}
};

// Segment identifiers (32 bytes).
class kxCSegmentList : public kxCElementList {
 public:
  static constexpr uint32_t kElementSize = sizeof(kxSegID_t);
  static kxCSegmentList* Create(int32_t initialise, kxCGrowArray* array, int32_t allocatorIndex);
  kxSegID_t* Get(uint32_t i) const { return reinterpret_cast<kxSegID_t*>(At(i)); }

 private:
  friend class kxCElementList;
  kxCSegmentList(int32_t i, kxCGrowArray* a, int32_t x) : kxCElementList(kElementSize, i, a, x) {}
};

// Packed segment records (5 bytes).
class kxCPackedSegmentList : public kxCElementList {
 public:
  static constexpr uint32_t kElementSize = 5;
  static kxCPackedSegmentList* Create(int32_t initialise, kxCGrowArray* array,
                                      int32_t allocatorIndex);

 private:
  friend class kxCElementList;
  kxCPackedSegmentList(int32_t i, kxCGrowArray* a, int32_t x)
      : kxCElementList(kElementSize, i, a, x) {}
};

// The segment identifier list interface over a segment list of its own
// (engine pool, allocator 0). Counts travel as 16 bits: Add refuses the
// 65,536th identifier.
class kxCSegIDElementList : public kxISegIDList {
 public:
  // Null when the engine pool has no room for the object.
  static kxCSegIDElementList* Create();
  static void Destroy(kxCSegIDElementList* list) { delete list; }
  static void operator delete(void* block);
  ~kxCSegIDElementList() override;

  void Clear() override;
  uint16_t GetCount() const override;
  int32_t Add(const kxSegID_t& id) override;
  const kxSegID_t* GetAt(uint16_t index) const override;
  kxSegID_t* GetAt(uint16_t index) override;
  kxSegID_t* GetData() override;

  kxCSegmentList* List() const { return m_pList; }

 private:
  kxCSegIDElementList();
  kxCSegmentList* m_pList;
};
