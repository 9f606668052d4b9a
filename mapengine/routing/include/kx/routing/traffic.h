// The two stores of the routing data: the traffic database set (per map the
// traffic database's name, version flags and location databases, all opened
// in one database task) and the segment detail store (the detail tables A
// and B with their readers-writer lock, and which details apply to a road
// segment).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kx/routing/detailtables.h"
#include "kx/segid.h"

struct DbTask;
class kxCRWLock;

// A location database: offset, quantity, table number and country code
// (all bits set until read).
struct kxLocationDb_t {
  int32_t offset = -1;
  int32_t quantity = -1;
  uint8_t table = 0xFF;
  uint8_t country = 0xFF;
};

struct kxTrafficEntry_t {
  std::vector<kxLocationDb_t> locations;
  int32_t dbNumber = -1;
  std::string name;
  int32_t changed = 0;
  int32_t above1 = 0, atLeast3 = 0, atLeast4 = 0;
};

class kxCTrafficDbSet;

struct kxCTrafficDbAccess {
  void* owner;
  DbTask* task;
  int32_t mutex;
};

class kxCTrafficDbSet {
 public:
  // Entries for `mapCount` maps; creates the set's mutex and publishes it.
  explicit kxCTrafficDbSet(uint16_t mapCount);
  ~kxCTrafficDbSet();  // Destroy
  kxCTrafficDbSet(const kxCTrafficDbSet&) = delete;
  kxCTrafficDbSet& operator=(const kxCTrafficDbSet&) = delete;

  // 0 for a map index not below the map count (nothing created), else 1.
  int32_t SetEntry(uint16_t map, const char* name, int32_t above1, int32_t atLeast3,
                   int32_t atLeast4);
  int32_t AddLocationDb(uint16_t map, const kxLocationDb_t& db);
  // Opens every named database in one task; 1 when all opened (also when a
  // task is open already), 0 without entries or on any failure.
  int32_t Open();
  void Close();
  void Destroy();
  kxCTrafficDbAccess* CreateAccess(void* owner);
  static void DestroyAccess(kxCTrafficDbAccess* access);

  uint16_t MapCount() const { return m_mapCount; }
  const kxTrafficEntry_t* Entry(uint16_t map) const {
    return map < m_entries.size() ? &m_entries[map] : nullptr;
  }
  DbTask* Task() const { return m_task; }
  int32_t Mutex() const { return m_mutex; }

  // The published set and whether its last open succeeded.
  static kxCTrafficDbSet* Current();
  static bool IsOpen();

 private:
  uint16_t m_mapCount;
  DbTask* m_task = nullptr;
  std::vector<kxTrafficEntry_t> m_entries;  // allocated on first use
  int32_t m_mutex = -1;
};

// Growable list of (32-bit, 16-bit) pairs.
struct kxPair_t {
  uint32_t value;
  uint16_t value16;
};
struct kxCPairList {
  std::vector<kxPair_t> items;
  void Append(const kxPair_t& p) { items.push_back(p); }
  void Clear() { items.clear(); }
  uint32_t Count() const { return static_cast<uint32_t>(items.size()); }
};

class kxCSegmentDetailStore {
 public:
  // Rows for `mapCount` maps; creates the readers-writer lock and publishes it.
  explicit kxCSegmentDetailStore(uint16_t mapCount);
  ~kxCSegmentDetailStore();
  kxCSegmentDetailStore(const kxCSegmentDetailStore&) = delete;
  kxCSegmentDetailStore& operator=(const kxCSegmentDetailStore&) = delete;

  kxCLayerKeyTable& TableA() { return m_a; }
  kxCLayerItemTable& TableB() { return m_b; }
  kxCostRuleSet* FindA(uint16_t map, uint16_t level, uint32_t id) const {
    return m_a.Find(map, level, id);
  }
  kxDetailRecord* FindB(uint16_t map, uint16_t level, uint32_t id) const {
    return m_b.Find(map, level, id);
  }
  bool RowPresentA(uint16_t map) const { return m_a.RowPresent(map); }
  bool CellPresentA(uint16_t map, uint16_t level) const { return m_a.Has(map, level); }
  bool CellPresentB(uint16_t map, uint16_t level) const { return m_b.Has(map, level); }
  void LockShared();
  void UnlockShared();
  void LockExclusive();
  void UnlockExclusive();

  // The (value, value16) of every detail of the segment's record and
  // sub-identifier (table B at its map and sub-level) whose node range
  // meets the segment's: from-node below the larger and to-node above the
  // smaller of its two nodes. 1 when any was found.
  int32_t SegmentDetails(const kxSegID_t& segment, kxCPairList* out) const;

  static kxCRWLock* CurrentLock();

 private:
  kxCLayerKeyTable m_a;
  kxCLayerItemTable m_b;
  kxCRWLock* m_lock;
};
