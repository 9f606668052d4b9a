// The shape cache of a handle's road services: the last 25 decoded lines in
// most-recently-used order, each with its cut into packed segment records
// built on demand for one level at a time. Decoding a line is the costly
// step; lookups move the entry to the front and replacement takes the
// least recently used one. A level change drops the packed lists of
// levelled (kind-1) maps only, keeping the decoded lines. The shape store
// holds the cache with the candidate list of line record references that
// the network reader's rectangle search fills. One thread's.
#pragma once

#include <cstdint>
#include <memory>

#include "kx/network/packedseg.h"
#include "kx/network/roaddata.h"

class kxCCandidateList;
class kxCGrowArray;
struct kxCRecordDecoder;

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
  // The key's entry with the line of a line decoder that has just decoded
  // it, when the entry has none yet (saves decoding it again); 0 when the
  // decoder holds no decoded line.
  int32_t EnsureLineFrom(const kxLineKey& key, const kxCRecordDecoder* decoder);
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

// A line record reference as the candidate list holds it (12 bytes): id,
// part, a 16-bit word 0, map number, level and two further bytes.
void kxPutLineRecordRef(const kxLineKey& key, uint8_t out[12]);
kxLineKey kxGetLineRecordRef(const uint8_t ref[12]);

class kxCDbShapeStore {
 public:
  explicit kxCDbShapeStore(kxIRoadData* data);
  ~kxCDbShapeStore();
  kxCDbShapeStore(const kxCDbShapeStore&) = delete;
  kxCDbShapeStore& operator=(const kxCDbShapeStore&) = delete;

  kxCShapeCache* Cache() { return &m_Cache; }
  // Null when its array could not be made.
  kxCCandidateList* Candidates() const { return m_pCandidates; }

 private:
  kxCShapeCache m_Cache;
  kxCCandidateList* m_pCandidates = nullptr;  // over m_pArray
  kxCGrowArray* m_pArray = nullptr;
};

// The line key of a segment identifier (class word map number and level).
kxLineKey kxSegLineKey(const kxSegID_t& id);
