// Growable array and element lists: see kx/core/growarray.h.
#include "kx/core/growarray.h"

#include <cstring>

#include "blocks/blockindex.h"
#include "kx/core/allocseam.h"

namespace {
kxCSharedBlockCache* g_sharedBlocks = nullptr;

// Byte size of `elements` elements, 0 when it does not fit 32 bits (a
// request that would wrap is refused rather than made small).
uint32_t byteSize(uint64_t elements, uint32_t elementSize) {
  const uint64_t bytes = elements * elementSize;
  return bytes > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(bytes);
}
}  // namespace

// Stores a plain pointer and takes no ownership. Grow and FreeData hand pooled blocks to whichever
// cache is set at that moment, so it must not be swapped or cleared while pooled arrays are alive.
void kxSetSharedBlockCache(kxCSharedBlockCache* cache) { g_sharedBlocks = cache; }
kxCSharedBlockCache* kxGetSharedBlockCache() { return g_sharedBlocks; }

kxCGrowArray::kxCGrowArray(int32_t growable, int32_t allocatorIndex)
    : m_bGrowable(growable), m_pAllocator(kxGetAllocator(allocatorIndex)) {}

kxCGrowArray::kxCGrowArray(int32_t growable, kxCAllocator* allocator)
    : m_bGrowable(growable), m_pAllocator(allocator) {}

// Capacity and growth are counted in whole elements, rounded down but at least 1: 100 initial
// bytes of 12-byte elements give 8 slots in a 96-byte block. Returns 0 for element size 0 or when
// no block was obtained.
int32_t kxCGrowArray::Init(uint32_t elementSize, uint32_t initialBytes, uint32_t growthBytes,
                           int32_t usePool) {
  if (elementSize == 0) return 0;
  m_nElementSize = elementSize;
  m_nGrowth = growthBytes / elementSize;
  if (m_nGrowth == 0) m_nGrowth = 1;
  m_nCapacity = initialBytes / elementSize;
  if (m_nCapacity == 0) m_nCapacity = 1;
  m_nHighWater = m_nCount = 0;
  m_bPooled = usePool;
  const uint32_t bytes = m_nCapacity * elementSize;  // never above initialBytes, or one element
  m_pData = nullptr;
  if (m_bPooled) {
    if (g_sharedBlocks) m_pData = g_sharedBlocks->Alloc(bytes);
    // With the flag cleared the block below comes from the allocator, and Grow and FreeData will
    // return it there and not to the cache.
    if (!m_pData) m_bPooled = 0;
  }
  if (!m_pData && m_pAllocator) m_pData = static_cast<uint8_t*>(m_pAllocator->Alloc(bytes));
  return m_pData ? 1 : 0;
}

// Returns the first of n consecutive new slots, whose contents are not set here. A later growth
// may move the block, so the pointer must not be kept across further appends.
void* kxCGrowArray::Append(uint32_t n, int32_t force) {
  if (static_cast<uint64_t>(m_nCount) + n <= m_nCapacity) {
    const uint32_t old = m_nCount;
    m_nCount = old + n;
    if (m_nCount > m_nHighWater) m_nHighWater = m_nCount;
    return At(old);
  }
  return Grow(n, force);
}

void* kxCGrowArray::Grow(uint32_t n, int32_t force) {
  uint32_t step = n > m_nGrowth ? n : m_nGrowth;
  if (!m_bGrowable && !force) return nullptr;
  if (!m_pAllocator || m_nElementSize == 0) return nullptr;
  uint8_t* block = nullptr;
  for (;;) {
    const uint32_t bytes = byteSize(static_cast<uint64_t>(m_nCapacity) + step, m_nElementSize);
    if (bytes != 0) {
      // Realloc is only for blocks this allocator handed out; a pooled block needs a new one plus
      // the copy below. No field changes until an allocation succeeds.
      block = static_cast<uint8_t*>(m_bPooled ? m_pAllocator->Alloc(bytes)
                                              : m_pAllocator->Realloc(m_pData, bytes));
    }
    if (block) break;
    // Backs off when memory is short: halve while the half still covers n, then try exactly n,
    // then give up. With n = 3 and step = 20 the tries are 20, 10, 5 and 3.
    if (2ull * n < step) {
      step >>= 1;
    } else if (step > n) {
      step = n;
    } else {
      return nullptr;
    }
  }
  if (m_bPooled) {
    // The pooled block leaves the shared cache at its first growth.
    m_bPooled = 0;
    if (m_pData) std::memcpy(block, m_pData, static_cast<size_t>(m_nCount) * m_nElementSize);
    if (g_sharedBlocks) g_sharedBlocks->Free(m_pData);
  }
  m_pData = block;
  const uint32_t old = m_nCount;
  m_nCount += n;
  // step is the amount that was finally obtained, which may be less than m_nGrowth.
  m_nCapacity += step;
  if (m_nCount > m_nHighWater) m_nHighWater = m_nCount;
  return At(old);
}

// Leaves the fields as they are, so call it once, when the array is finished with; the list
// destructor deletes the array object straight afterwards.
void kxCGrowArray::FreeData() {
  if (!m_pData) return;
  if (m_bPooled) {
    if (g_sharedBlocks) g_sharedBlocks->Free(m_pData);
  } else if (m_pAllocator) {
    m_pAllocator->Free(m_pData);
  }
}

// Element lists.

void kxCElementList::operator delete(void* block) { kxCorePoolFree(block); }

// An array passed in is borrowed, and elementSize is then ignored. Otherwise the list creates a
// growable array with room for 10 elements and growth of 5; if that fails, m_pArray stays null
// although the list object exists.
kxCElementList::kxCElementList(uint32_t elementSize, int32_t initialise, kxCGrowArray* array,
                               int32_t allocatorIndex)
    : m_bBorrowed(array != nullptr), m_pArray(array) {
  if (!m_pArray) {
    m_pArray = kxCoreNew<kxCGrowArray>(1, allocatorIndex);
    if (m_pArray && !m_pArray->Init(elementSize, 10 * elementSize, 5 * elementSize, 0)) {
      kxCoreDelete(m_pArray);
      m_pArray = nullptr;
    }
  }
  m_pCounter = static_cast<kxElementCounter_t*>(kxCorePoolAlloc(sizeof(kxElementCounter_t)));
  if (m_pCounter) *m_pCounter = {0, m_pArray, initialise};
}

kxCElementList::~kxCElementList() {
  if (m_pCounter) {
    m_pCounter->count = 0;
    if (m_pArray) m_pArray->m_nCount = 0;
    kxCorePoolFree(m_pCounter);
  }
  // A borrowed array was emptied above, but its storage and object stay with its owner.
  if (!m_bBorrowed && m_pArray) {
    m_pArray->FreeData();
    kxCoreDelete(m_pArray);
  }
}

template <class L>
L* kxCElementList::make(int32_t initialise, kxCGrowArray* array, int32_t allocatorIndex) {
  void* p = kxCorePoolAlloc(sizeof(L));
  return p ? new (p) L(initialise, array, allocatorIndex) : nullptr;
}

kxCCandidateList* kxCCandidateList::Create(int32_t i, kxCGrowArray* a, int32_t x) {
  return make<kxCCandidateList>(i, a, x);
}
kxCSegmentList* kxCSegmentList::Create(int32_t i, kxCGrowArray* a, int32_t x) {
  return make<kxCSegmentList>(i, a, x);
}
kxCPackedSegmentList* kxCPackedSegmentList::Create(int32_t i, kxCGrowArray* a, int32_t x) {
  return make<kxCPackedSegmentList>(i, a, x);
}

int32_t kxCElementList::Add(const void* element) {
  if (!IsUsable()) return 0;
  // force is 0, so a full array that is not growable makes Add fail with nothing changed.
  void* slot = m_pArray->Append(1, 0);
  if (!slot) return 0;
  std::memcpy(slot, element, m_pArray->m_nElementSize);
  ++m_pCounter->count;
  return 1;
}

// Going from 4 to 10 appends 6 slots; going from 10 to 4 only lowers the counts and keeps the
// memory.
int32_t kxCElementList::Resize(uint32_t n, int32_t force) {
  if (!IsUsable()) return 0;
  const uint32_t c = m_pCounter->count;
  if (c < n) {
    if (!m_pArray->Append(n - c, force)) return 0;
    // Only elements the size of a kxSegID_t are reset; new slots of other sizes are left
    // unwritten. At(i) uses the list's own count as index, which relies on list and array counts
    // agreeing.
    if (m_pCounter->initialise && m_pArray->m_nElementSize == sizeof(kxSegID_t)) {
      for (uint32_t i = c; i < n; ++i) {
        kxSegID_t empty;
        empty.Reset();
        std::memcpy(m_pArray->At(i), &empty, sizeof empty);
      }
    }
    m_pCounter->count = n;
    return 1;
  }
  m_pCounter->count = n;
  if (m_pArray->m_nCount >= c - n) {
    m_pArray->m_nCount -= c - n;
    return 1;
  }
  return 0;
}

void kxCElementList::Clear() {
  if (m_pCounter) m_pCounter->count = 0;
  if (m_pArray) m_pArray->m_nCount = 0;
}

// Segment identifier list.

void kxCSegIDElementList::operator delete(void* block) { kxCorePoolFree(block); }

kxCSegIDElementList::kxCSegIDElementList() : m_pList(kxCSegmentList::Create(0, nullptr, 0)) {}

kxCSegIDElementList::~kxCSegIDElementList() { kxCElementList::Destroy(m_pList); }

kxCSegIDElementList* kxCSegIDElementList::Create() {
  void* p = kxCorePoolAlloc(sizeof(kxCSegIDElementList));
  return p ? new (p) kxCSegIDElementList() : nullptr;
}

void kxCSegIDElementList::Clear() {
  if (m_pList) m_pList->Clear();
}

uint16_t kxCSegIDElementList::GetCount() const {
  return m_pList ? static_cast<uint16_t>(m_pList->Count()) : 0;
}

int32_t kxCSegIDElementList::Add(const kxSegID_t& id) {
  // The limit keeps the count within the 16 bits GetCount returns; one more element would make it
  // read as 0.
  if (!m_pList || m_pList->Count() >= 0xFFFF) return 0;
  return m_pList->Add(&id);
}

const kxSegID_t* kxCSegIDElementList::GetAt(uint16_t index) const {
  // A missing list counts as 0 elements, so this one test also covers a null m_pList.
  return index < GetCount() ? m_pList->Get(index) : nullptr;
}

kxSegID_t* kxCSegIDElementList::GetAt(uint16_t index) {
  return index < GetCount() ? m_pList->Get(index) : nullptr;
}

// The pointer goes stale once a later Add makes the array grow.
kxSegID_t* kxCSegIDElementList::GetData() {
  return m_pList && m_pList->IsUsable() ? m_pList->Get(0) : nullptr;
}
