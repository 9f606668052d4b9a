// The shape cache of a handle's road services: the last 25 decoded lines in
// most-recently-used order, each with its cut into packed segment records
// built on demand for one level at a time. Decoding a line is the costly
// step; lookups move the entry to the front and replacement takes the
// least recently used one. A level change drops the packed lists of
// levelled (kind-1) maps only, keeping the decoded lines. One thread's.
#pragma once

#include <cstdint>

#include "kx/network/packedseg.h"
#include "kx/network/roaddata.h"

struct kxCShapeEntry {
  kxLineKey key;
  int32_t nameRef = -1;
  uint16_t count = 0;
  kxIntPoint_t* points = nullptr;  // owned
  uint32_t word = 0;
  uint8_t attributes[kxLineAttributeBytes] = {};
  kxPackedList* packed = nullptr;  // owned, null until built
  kxCShapeEntry* next = nullptr;
  kxCShapeEntry* prev = nullptr;
};

// What callers get of a cached line (the points stay the cache's).
struct kxLineData {
  int32_t nameRef = -1;
  uint16_t count = 0;
  const kxIntPoint_t* points = nullptr;
  uint32_t word = 0;
  uint8_t attributes[kxLineAttributeBytes] = {};
};

// Builds the packed list of a line of a levelled map (the network reader).
class kxIPackedBuilder {
 public:
  virtual ~kxIPackedBuilder() = default;
  virtual bool BuildPackedFromNetwork(const kxLineKey& key, const kxLineData& line, uint16_t level,
                                      kxPackedList* out) = 0;
};

class kxCShapeCache {
 public:
  static constexpr uint16_t kEntries = 25;

  explicit kxCShapeCache(kxIRoadData* data) : m_pData(data) {}
  ~kxCShapeCache();
  kxCShapeCache(const kxCShapeCache&) = delete;
  kxCShapeCache& operator=(const kxCShapeCache&) = delete;
  void SetBuilder(kxIPackedBuilder* builder) { m_pBuilder = builder; }

  // The key's entry, made the most recently used (a new or reused entry
  // holds no line yet).
  kxCShapeEntry* Find(const kxLineKey& key);
  // 1 when the entry has its points (decoded now when missing).
  int32_t EnsureLine(const kxLineKey& key, kxCShapeEntry* entry);
  int32_t GetLineData(const kxLineKey& key, kxLineData* out);
  // 0 for an identifier without its valid bit.
  int32_t GetSegmentLine(const kxSegID_t& id, kxLineData* out);
  // The line's packed list at the level, built when missing; null when the
  // level is not below the map's level count or the list cannot be built.
  const kxPackedList* GetPackedSegments(const kxLineKey& key, uint16_t level);
  void ReleaseLine(kxCShapeEntry* entry);
  void DropPacked(kxCShapeEntry* entry);
  void ReleaseAll();

  uint16_t Count() const { return m_nCount; }
  int16_t CurrentLevel() const { return m_nLevel; }
  // The cached entry of the key, or null (no reordering).
  const kxCShapeEntry* Peek(const kxLineKey& key) const;

 private:
  void MoveToFront(kxCShapeEntry* e);

  kxCShapeEntry m_Entries[kEntries];
  uint16_t m_nCount = 0;
  kxCShapeEntry* m_pHead = nullptr;
  kxIRoadData* m_pData;
  kxIPackedBuilder* m_pBuilder = nullptr;
  int16_t m_nLevel = -1;
};

// The line key of a segment identifier (class word map number and level).
kxLineKey kxSegLineKey(const kxSegID_t& id);
