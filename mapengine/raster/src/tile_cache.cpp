// The raster tile cache.
#include "kx/raster/tile_cache.h"

#include <algorithm>
#include <cstring>
#include <new>

kxCTileCache kxTheTileCache;

int kxSetTileCacheBuffer(void* block, size_t size) { return kxTheTileCache.SetBuffer(block, size); }

kxCTileCache::~kxCTileCache() { Reset(); }

// The pixel block is only forgotten, not freed; it stays the caller's.
void kxCTileCache::Reset() {
  delete[] m_pSlots;
  delete[] m_pNext;
  delete[] m_pPrev;
  m_pSlots = nullptr;
  m_pNext = m_pPrev = nullptr;
  m_nFront = m_nBack = -1;
  m_pBlock = nullptr;
  m_nSize = 0;
  m_nCapacity = 0;
  m_nCount = 0;
}

int kxCTileCache::SetBuffer(void* block, size_t size) {
  Reset();
  if (block == nullptr || size < kTileSlotBytes) return 0;
  // Slot numbers are 16-bit.
  const int32_t capacity = static_cast<int32_t>(std::min<size_t>(size / kTileSlotBytes, 0x7FFF));
  m_pSlots = new (std::nothrow) kxTileSlot_t[capacity];
  m_pNext = new (std::nothrow) int16_t[capacity];
  m_pPrev = new (std::nothrow) int16_t[capacity];
  if (m_pSlots == nullptr || m_pNext == nullptr || m_pPrev == nullptr) {
    Reset();
    return 1;
  }
  m_pBlock = static_cast<uint8_t*>(block);
  m_nSize = size;
  m_nCapacity = capacity;
  for (int32_t i = 0; i < capacity; ++i) {
    // Each slot points at its own stretch of the block from here on; Insert replaces only the
    // pixels and the key.
    m_pSlots[i] = {{0, 0, 0},
                   {0, 0, 256, 256, 0, m_pBlock + static_cast<size_t>(i) * kTileSlotBytes},
                   static_cast<int16_t>(i)};
  }
  return 1;
}

// Slot i keeps its old links; both callers go on to PushFront, which overwrites them.
void kxCTileCache::Unlink(int16_t i) {
  const int16_t p = m_pPrev[i], n = m_pNext[i];
  if (p >= 0)
    m_pNext[p] = n;
  else
    m_nFront = n;
  if (n >= 0)
    m_pPrev[n] = p;
  else
    m_nBack = p;
}

void kxCTileCache::PushFront(int16_t i) {
  m_pPrev[i] = -1;
  m_pNext[i] = m_nFront;
  if (m_nFront >= 0) m_pPrev[m_nFront] = i;
  m_nFront = i;
  if (m_nBack < 0) m_nBack = i;
}

// A hit moves to the front, so the list runs from most to least recently used and a lookup changes
// state. The scan is linear.
int16_t kxCTileCache::Find(const kxTileKey_t& key) {
  for (int16_t i = m_nFront; i >= 0; i = m_pNext[i]) {
    const kxTileKey_t& k = m_pSlots[i].key;
    if (k.a == key.a && k.b == key.b && k.image == key.image) {
      Unlink(i);
      PushFront(i);
      return i;
    }
  }
  return -1;
}

int16_t kxCTileCache::Insert(const kxTileKey_t& key, const kxBitmap_t& bitmap) {
  if (m_nCapacity == 0 || bitmap.width != 256 || bitmap.height != 256 ||
      bitmap.bitsPerPixel != 16 || bitmap.pixels == nullptr) {
    return -1;
  }
  int16_t i;
  // Once the cache is full the back slot, the least recently used, is overwritten, so an index
  // handed out earlier may come to hold another tile. Until then slots are taken in order, which
  // is why GetBitmap can test an index against m_nCount. Keys are not compared here: inserting one
  // twice uses two slots.
  if (m_nCount == m_nCapacity) {
    i = m_nBack;
    Unlink(i);
  } else {
    i = static_cast<int16_t>(m_nCount++);
  }
  std::memcpy(m_pSlots[i].bitmap.pixels, bitmap.pixels, kTileSlotBytes);
  m_pSlots[i].key = key;
  PushFront(i);
  return i;
}

const kxBitmap_t* kxCTileCache::GetBitmap(int16_t index) {
  if (index < 0 || index >= m_nCount) return nullptr;
  return &m_pSlots[index].bitmap;
}
