// Cache of decoded 256 x 256 raster tiles in a memory block the application
// hands over (131072 bytes a slot), least recently used evicted first. No
// allocation per tile: slots are fixed parts of the block and the recency
// list is kept in arrays made when the block is set. One process-wide cache,
// map drawing thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kx/raster/canvas.h"

struct kxTileKey_t {
  uint32_t a;      // tile column
  uint32_t b;      // tile row
  uint32_t image;  // raster image (layer) number
};

struct kxTileSlot_t {
  kxTileKey_t key;
  kxBitmap_t bitmap;  // 256 x 256 over its part of the block
  int16_t index;
};

inline constexpr uint32_t kTileSlotBytes = 256 * 256 * 2;

class kxCTileCache {
 public:
  kxCTileCache() = default;
  virtual ~kxCTileCache();
  kxCTileCache(const kxCTileCache&) = delete;
  kxCTileCache& operator=(const kxCTileCache&) = delete;

  // Discards every tile; 0 and an empty cache for a missing or too small
  // block, else 1.
  int SetBuffer(void* block, size_t size);
  void Reset();
  virtual int16_t Find(const kxTileKey_t& key);
  // -1 when the bitmap is not 256 x 256 (nothing changes).
  virtual int16_t Insert(const kxTileKey_t& key, const kxBitmap_t& bitmap);
  virtual const kxBitmap_t* GetBitmap(int16_t index);
  int32_t GetCapacity() const { return m_nCapacity; }
  uint16_t GetCount() const { return m_nCount; }

 private:
  void Unlink(int16_t i);
  void PushFront(int16_t i);

  kxTileSlot_t* m_pSlots = nullptr;
  int16_t* m_pNext = nullptr;  // recency list, most recent first
  int16_t* m_pPrev = nullptr;
  int16_t m_nFront = -1, m_nBack = -1;
  uint8_t* m_pBlock = nullptr;
  size_t m_nSize = 0;
  int32_t m_nCapacity = 0;
  uint16_t m_nCount = 0;
};

extern kxCTileCache kxTheTileCache;
int kxSetTileCacheBuffer(void* block, size_t size);
