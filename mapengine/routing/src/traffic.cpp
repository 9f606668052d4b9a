/*
 * Holds the traffic databases of the routed maps in one set, and the details of single segments in
 * a store with its own lock. Names and location databases are entered per map first; Open then
 * opens all named databases in one engine task, and Close drops that task together with the
 * entries. The current set, its open flag and the detail lock are published through atomics, so
 * other code reaches them without knowing the owner.
 */
#include "kx/routing/traffic.h"

#include <atomic>
#include <cstring>

#include "dbengine/dbengine.h"
#include "kx/ossvc.h"

namespace {

std::atomic<kxCTrafficDbSet*> g_set{nullptr};
std::atomic<bool> g_open{false};
std::atomic<kxCRWLock*> g_detailLock{nullptr};

constexpr int32_t kInfoBytes = 572;

}  // namespace

kxCTrafficDbSet::kxCTrafficDbSet(uint16_t mapCount) : m_mapCount(mapCount) {
  m_mutex = kxCMutexTable::Create();
  g_set = this;
}

kxCTrafficDbSet::~kxCTrafficDbSet() { Destroy(); }

kxCTrafficDbSet* kxCTrafficDbSet::Current() { return g_set; }
bool kxCTrafficDbSet::IsOpen() { return g_open; }

int32_t kxCTrafficDbSet::SetEntry(uint16_t map, const char* name, int32_t above1, int32_t atLeast3,
                                  int32_t atLeast4) {
  if (map >= m_mapCount) return 0;
  // The first entry sizes the vector for all maps, so any checked map number is a valid index.
  // Maps never set keep an empty name, which Open skips.
  if (m_entries.empty()) m_entries.resize(m_mapCount);
  kxTrafficEntry_t& e = m_entries[map];
  e.name = name ? name : "";
  e.above1 = above1;
  e.atLeast3 = atLeast3;
  e.atLeast4 = atLeast4;
  return 1;
}

int32_t kxCTrafficDbSet::AddLocationDb(uint16_t map, const kxLocationDb_t& db) {
  if (map >= m_mapCount) return 0;
  if (m_entries.empty()) m_entries.resize(m_mapCount);
  std::vector<kxLocationDb_t>& l = m_entries[map].locations;
  if (l.size() == l.capacity()) l.reserve(l.size() + 10);
  l.push_back(db);
  return 1;
}

int32_t kxCTrafficDbSet::Open() {
  if (m_entries.empty()) return 0;
  // A task left from an earlier Open means the set is already open, so a repeated call succeeds
  // without opening twice.
  if (m_task) return 1;
  // Two names A and B become "A;B", so a single d_open covers them all.
  std::string joined;
  for (const kxTrafficEntry_t& e : m_entries) {
    if (e.name.empty()) continue;
    if (!joined.empty()) joined += ';';
    joined += e.name;
  }
  bool ok = d_opentask(&m_task, nullptr) == 0 && m_task;
  if (!ok) m_task = nullptr;
  ok = ok && d_open(joined.c_str(), "s", m_task) == 0;
  for (size_t i = 0; ok && i < m_entries.size(); ++i) {
    kxTrafficEntry_t& e = m_entries[i];
    if (e.name.empty()) continue;
    // The number can be asked for only after d_open, since it is looked up among the databases
    // open in this task.
    e.dbNumber = d_dbnum(e.name.c_str(), m_task);
    uint8_t info[kInfoBytes] = {};
    if (e.dbNumber == -4 || d_internals(m_task, 9, 0, e.dbNumber, info, kInfoBytes) != 0) {
      ok = false;
      break;
    }
    e.changed = std::memcmp(info, info + 4, 4) != 0;
  }
  if (!ok && m_task) {
    // A half-open set keeps nothing open.
    d_close(m_task);
    d_closetask(m_task);
    m_task = nullptr;
  }
  g_open = ok;
  return ok ? 1 : 0;
}

void kxCTrafficDbSet::Close() {
  // Cleared before the task goes, so IsOpen stops reporting true while the databases are being
  // closed.
  g_open = false;
  if (m_task) {
    d_close(m_task);
    d_closetask(m_task);
    m_task = nullptr;
  }
  m_entries.clear();
}

// Runs again from the destructor after an explicit call: the null task and the mutex of -1 make
// the second pass harmless. The exchange withdraws this set only if it is still the current one,
// so a newer set stays published.
void kxCTrafficDbSet::Destroy() {
  Close();
  if (m_mutex >= 0) kxCMutexTable::Destroy(m_mutex);
  m_mutex = -1;
  kxCTrafficDbSet* self = this;
  g_set.compare_exchange_strong(self, nullptr);
}

// Copies the task as it is now, so an access made before Open carries a null task. The caller
// returns it through DestroyAccess.
kxCTrafficDbAccess* kxCTrafficDbSet::CreateAccess(void* owner) {
  return new kxCTrafficDbAccess{owner, m_task, m_mutex};
}

void kxCTrafficDbSet::DestroyAccess(kxCTrafficDbAccess* access) { delete access; }

namespace {
// The engine's synchronisation service makes the lock, as it makes the
// drawing's; a plain one without a service.
kxCRWLock* NewDetailLock() {
  kxCSyncService* sync = kxCMutexTable::Service();
  kxCRWLock* lock = sync ? sync->CreateRWLock() : nullptr;
  return lock ? lock : new kxCRWLock();
}
}  // namespace

kxCSegmentDetailStore::kxCSegmentDetailStore(uint16_t mapCount)
    : m_a(mapCount), m_b(mapCount), m_lock(NewDetailLock()) {
  g_detailLock = m_lock;
}

kxCSegmentDetailStore::~kxCSegmentDetailStore() {
  // The published pointer is withdrawn before the lock is deleted, and left alone if a newer store
  // has replaced it.
  kxCRWLock* lock = m_lock;
  g_detailLock.compare_exchange_strong(lock, nullptr);
  delete m_lock;
  m_b.Destroy();
  m_a.Destroy();
}

kxCRWLock* kxCSegmentDetailStore::CurrentLock() { return g_detailLock; }
void kxCSegmentDetailStore::LockShared() { m_lock->LockShared(); }
void kxCSegmentDetailStore::UnlockShared() { m_lock->UnlockShared(); }
void kxCSegmentDetailStore::LockExclusive() { m_lock->LockExclusive(); }
void kxCSegmentDetailStore::UnlockExclusive() { m_lock->UnlockExclusive(); }

// Takes no lock itself. The output is cleared first, so a result of 0 leaves it empty.
int32_t kxCSegmentDetailStore::SegmentDetails(const kxSegID_t& s, kxCPairList* out) const {
  if (!out) return 0;
  out->Clear();
  const kxDetailRecord* rec = m_b.Find(s.MapNumber(), s.MapLevel(), s.m_nFeature);
  const kxDetailSet* set = kxItemMapFind(rec, static_cast<uint16_t>(s.m_nPart));
  if (!set) return 0;
  uint16_t a = s.StartIndex(), b = s.EndIndex();
  uint16_t lo = a < b ? a : b, hi = a < b ? b : a;
  std::vector<kxSegmentDetail> all(kxItemSetCount(set));
  kxItemSetCopy(set, all.data());
  // The comparison is strict, so a detail that merely touches an end node is left out. Segment 5
  // to 3 gives lo 3 and hi 5: a detail over 1 to 3 fails, one over 4 to 9 is taken.
  for (const kxSegmentDetail& d : all)
    if (d.fromNode < hi && d.toNode > lo) out->Append({d.value, d.value16});
  return out->Count() ? 1 : 0;
}
