// Path manager; see kx/pathmgr.h.
#include "kx/pathmgr.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>

#include "kx/core/mapcontext.h"
#include "kx/core/mapcoords.h"
#include "kx/core/metric.h"

namespace {

kxSegID_t SegmentOf(const kxEndPointBlock_t& b) {
  kxSegID_t s;
  s.Load(b.m_Record + kxEndPointSegment);
  return s;
}

double FractionOf(const kxEndPointBlock_t& b) {
  double f;
  std::memcpy(&f, b.m_Record + kxEndPointFraction, sizeof f);
  return f;
}

// Compares without the lowest bit of each axis: x values 6 and 7 match (both 3 after the shift), 7
// and 8 do not (3 and 4).
bool SamePosition(const kxPosition_t& a, const kxPosition_t& b) {
  return (a.x >> 1) == (b.x >> 1) && (a.y >> 1) == (b.y >> 1);
}

// 1 same segment the same way, 2 the same segment the other way, else 0.
int32_t CompareSegments(const kxSegID_t& a, const kxSegID_t& b) {
  if (!a.IsSameSegment(b)) return 0;
  // An element travels in stored point order when its start index is below its end index. The
  // index range is sorted first, so direction only matters in the last step: 2 to 5 against 5 to 2
  // has the same range 2..5 and gives 2, while 2 to 5 against 2 to 4 gives 0.
  const bool aStored = a.StartIndex() < a.EndIndex(), bStored = b.StartIndex() < b.EndIndex();
  const uint16_t aLo = aStored ? a.StartIndex() : a.EndIndex();
  const uint16_t aHi = aStored ? a.EndIndex() : a.StartIndex();
  const uint16_t bLo = bStored ? b.StartIndex() : b.EndIndex();
  const uint16_t bHi = bStored ? b.EndIndex() : b.StartIndex();
  if (aLo != bLo || aHi != bHi) return 0;
  return aStored == bStored ? 1 : 2;
}

// Ground distance of two map points in metres; plain map units without a
// latitude table.
double Distance(kxIntPoint_t a, kxIntPoint_t b) {
  const kxIMapContext* c = kxGetMapContext();
  uint32_t metres = 0;
  if (c && kxMapDistanceBearing(c->LatitudeTable(), a, b, &metres, nullptr)) return metres;
  // The casts come before the subtraction, so far apart coordinates cannot overflow the integer
  // type.
  return std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y);
}

}  // namespace

kxCDbPathMgr::kxCDbPathMgr(kxCDbInterface* engineInterface) : m_pInterface(nullptr) {
  Rebind(engineInterface);
}

void kxCDbPathMgr::Rebind(kxCDbInterface* engineInterface) {
  m_pInterface = engineInterface;
  // The old holder went with the old interface's service set.
  m_pSegmentQuery = engineInterface ? engineInterface->GetSegmentQuery() : nullptr;
}

kxCDbPathMgr::~kxCDbPathMgr() {
  // Routing must end here, or the table's user count would never fall to zero and its hooks would
  // stay on.
  if (m_pRoutingTable) SetRoutingCallbacks(m_pRoutingTable, false, m_nRoutingLevel);
  Discard();
}

namespace {

// Path managers routing on each layer table: the hooks stay on until the
// last of them ends, since they share the table's layers.
struct RoutingTables {
  // Guards users and hooks, and is held while an installer runs, so an installer must not call
  // back into the routing functions of kxCDbPathMgr.
  std::mutex lock;
  std::map<kxCLayerTable*, int32_t> users;
  kxRoutingHooksFn hooks = nullptr;
};
RoutingTables& Routing() {
  static RoutingTables* r = new RoutingTables;  // outlives static path managers
  return *r;
}

}  // namespace

void kxCDbPathMgr::SetRoutingHooks(kxRoutingHooksFn hooks) {
  std::lock_guard<std::mutex> g(Routing().lock);
  Routing().hooks = hooks;
}

kxRoutingHooksFn kxCDbPathMgr::RoutingHooks() {
  std::lock_guard<std::mutex> g(Routing().lock);
  return Routing().hooks;
}

int32_t kxCDbPathMgr::SetRoutingCallbacks(kxCLayerTable* table, bool on, int32_t level) {
  RoutingTables& r = Routing();
  // Ends the running routing before the lock is taken, because the nested call takes the same
  // non-recursive mutex. This happens before the new table is checked, so a start that then fails
  // leaves no routing at all. Restarting as the only user of a table takes its hooks off and puts
  // them on again.
  if (on && m_pRoutingTable) SetRoutingCallbacks(m_pRoutingTable, false, m_nRoutingLevel);
  std::lock_guard<std::mutex> g(r.lock);
  if (!on) {
    // Only the table this manager routes on can be ended; another table, or a second call, changes
    // nothing.
    if (!m_pRoutingTable || table != m_pRoutingTable) return 0;
    m_pRoutingTable = nullptr;
    m_nRoutingLevel = -1;
    auto it = r.users.find(table);
    // With two users the count falls to 1 and the hooks stay; the last user brings it to 0 and
    // goes on to remove them.
    if (it == r.users.end() || --it->second > 0) return 0;
    r.users.erase(it);
    return r.hooks ? r.hooks(table, false) : 0;
  }
  if (!table || !r.hooks) return -1;
  // A table seen for the first time gets an entry with count 0, which is what triggers the
  // installation below. Later managers on the same table skip the installer and get 0 as their
  // count.
  int32_t& users = r.users[table];
  int32_t n = 0;
  if (users == 0) {
    n = r.hooks(table, true);
    if (n < 0) {
      // Drops the entry just made, so a failed start leaves no trace and the next one calls the
      // installer again.
      r.users.erase(table);
      return n;
    }
  }
  // Counted only once the hooks are on, so that each user has exactly one matching end.
  ++users;
  m_pRoutingTable = table;
  m_nRoutingLevel = level;
  return n;
}

kxIPathSegments* kxCDbPathMgr::Segments() const {
  // The interface's segment service, made on first use by the installed maker.
  return m_pInterface ? dynamic_cast<kxIPathSegments*>(m_pInterface->GetSegmentService()) : nullptr;
}

const kxSegID_t* kxCDbPathMgr::GetElement(int32_t index) const {
  // Without a path the count is -1, so the range test refuses every index. The pointer leads into
  // the element block and is void once the path is released or replaced.
  return index >= 0 && index < m_nCount ? &m_Path.m_pData[index] : nullptr;
}

// The old path is released first and is gone even when this fails. On success the count is already
// set but the elements are uninitialised, so the caller must fill all of them before anything
// reads the path.
int32_t kxCDbPathMgr::AllocateElements(int32_t count, bool usePool) {
  ReleaseElements();
  if (count < 0) return 0;
  kxCDbServices* services = m_pInterface ? m_pInterface->GetServices() : nullptr;
  // Exactly n + 2 elements, on the heap that kxCSegIDArray::Free gives back to.
  auto* data =
      static_cast<kxSegID_t*>(std::malloc((static_cast<size_t>(count) + 2) * sizeof(kxSegID_t)));
  if (!data) return 0;
  m_Path.m_pData = data;
  m_Path.m_nCapacity = count + 2;
  m_Path.m_nCount = count;
  m_nCount = count;
  // Only the primary handle's path managers pool, one of them at a time.
  if (usePool && services && m_pInterface->IsPrimaryHandle() &&
      services->m_pSharedBlockOwner == nullptr) {
    // The elements come from malloc either way; this only records which manager holds the shared
    // block, until ReleaseElements clears the entry.
    services->m_pSharedBlockOwner = this;
    m_bShared = true;
  }
  return 1;
}

void kxCDbPathMgr::ReleaseElements() {
  if (m_bShared) {
    kxCDbServices* services = m_pInterface ? m_pInterface->GetServices() : nullptr;
    // Clears the owner only if it is still this manager, so another manager's claim survives.
    if (services && services->m_pSharedBlockOwner == this) services->m_pSharedBlockOwner = nullptr;
    m_bShared = false;
  }
  kxCSegIDArray::Free(&m_Path);
  m_nCount = -1;
}

void kxCDbPathMgr::Discard() {
  ReleaseElements();
  m_Items.Free();
}

int32_t kxCDbPathMgr::Restore(const kxEndPointBlock_t& start, const kxEndPointBlock_t& destination,
                              kxISegIDList* ids, kxCPathItemList* items) {
  // Empties m_Items before the new items are copied, so the caller must not pass this manager's
  // own GetItemList() here or to SetPath.
  Discard();
  m_Start = start;
  m_Destination = destination;
  // An empty identifier list is refused here, whereas SetPath accepts one as a path of no
  // elements.
  if (m_pInterface == nullptr || ids == nullptr || ids->GetCount() == 0) return 0;
  for (uint16_t i = 0; i < ids->GetCount(); ++i) {
    const kxSegID_t* id = ids->GetAt(i);
    // One bad identifier drops the elements already added too. Only validity is checked: unlike
    // SetPath, Restore does not call Validate, so unconnected elements are accepted.
    if (!id->IsValid() || kxCSegIDArray::Add(&m_Path, *id) == 0) {
      Discard();
      return 0;
    }
  }
  if (items != nullptr && !m_Items.Assign(*items)) {
    Discard();
    return 0;
  }
  // Set last: until here the count is -1 and the manager reports no path.
  m_nCount = m_Path.m_nCount;
  return 1;
}

int32_t kxCDbPathMgr::SetPath(const kxEndPointBlock_t& start, const kxEndPointBlock_t& destination,
                              kxISegIDList* ids, kxCPathItemList* items) {
  Discard();
  const int32_t n = ids ? ids->GetCount() : 0;
  if (!ids || !AllocateElements(n, false)) return 0;
  m_Start = start;
  m_Destination = destination;
  for (int32_t i = 0; i < n; ++i) m_Path.m_pData[i] = *ids->GetAt(static_cast<uint16_t>(i));
  // Validate reads the elements, the count and both end points, so it can only run once all of
  // them are stored.
  if ((items && !m_Items.Assign(*items)) || !Validate()) {
    Discard();
    return 0;
  }
  return 1;
}

int32_t kxCDbPathMgr::Validate() const {
  if (m_nCount < 0) return 0;
  for (int32_t i = 1; i < m_nCount; ++i)
    if (!SamePosition(m_Path.m_pData[i].m_StartPoint, m_Path.m_pData[i - 1].m_EndPoint)) return 0;
  if (m_nCount == 0) return 1;
  // The start lies along the travel direction and the destination against it. A path of one
  // element must therefore meet both: result 1 with the start's segment and 2 with the
  // destination's, whose indices run the other way.
  return CompareSegments(m_Path.m_pData[0], SegmentOf(m_Start)) == 1 &&
         CompareSegments(m_Path.m_pData[m_nCount - 1], SegmentOf(m_Destination)) == 2;
}

double kxCDbPathMgr::ElementFraction(int32_t i) const {
  const double fs = FractionOf(m_Start), fd = FractionOf(m_Destination);
  // If either end point has no fraction, every element counts in full, as do the elements between
  // the first and the last.
  if (fs == -1.0 || fd == -1.0 || (i != 0 && i != m_nCount - 1)) return 1.0;
  // Both ends lie on one element, so the part between them counts: 0.25 and 0.4 give 0.15.
  if (m_nCount == 1) return std::fabs(fd - fs);
  const kxSegID_t& e = m_Path.m_pData[i];
  const bool against = e.EndIndex() < e.StartIndex();
  // Fractions follow stored point order, so the direction decides which side is used. Leaving from
  // 0.25, travel in stored order covers the remaining 0.75, travel against it covers 0.25.
  if (i == 0) return against ? std::fabs(fs) : std::fabs(1.0 - fs);
  // Arriving is the mirror case: at 0.4, travel in stored order has covered 0.4, travel against it
  // 0.6.
  return against ? std::fabs(1.0 - fd) : std::fabs(fd);
}

bool kxCDbPathMgr::GetElementInfo(int32_t index, float* length, float* time, bool scale) const {
  const kxSegID_t* e = GetElement(index);
  kxIPathSegments* segments = Segments();
  if (!e || !segments || !length || !time) return false;
  const int32_t ok = segments->GetLengthAndTime(*e, length, time);
  if (scale) {
    const double f = ElementFraction(index);
    *length = static_cast<float>(*length * f);
    *time = static_cast<float>(*time * f);
  }
  return ok != 0;
}

const kxIntPoint_t* kxCDbPathMgr::GetElementShape(int32_t index, uint16_t* count,
                                                  bool* reversed) const {
  const kxSegID_t* e = GetElement(index);
  kxIPathSegments* segments = Segments();
  if (!e || !segments) return nullptr;
  // Set before the shape is fetched, so it can be written even when the service then answers null.
  // The points themselves are not turned round; the caller reads them backwards.
  if (reversed) *reversed = e->EndIndex() < e->StartIndex();
  return segments->GetShape(*e, count);
}

int32_t kxCDbPathMgr::FindNearestElement(kxDblPoint_t point, kxDblPoint_t* nearest) const {
  kxIPathSegments* segments = Segments();
  if (m_nCount < 0 || !segments) return -1;
  const kxIntPoint_t p = kxDegreesToMapPoint(point);
  int32_t best = -1;
  double bestDistance = std::numeric_limits<double>::max();
  kxIntPoint_t bestPoint{};
  for (int32_t i = 0; i < m_nCount; ++i) {
    kxIntPoint_t q;
    // One failed projection ends the whole search with -1 and leaves nearest untouched, rather
    // than answering from only some of the elements.
    if (!segments->ProjectPoint(m_Path.m_pData[i], p, &q)) return -1;
    const double d = Distance(p, q);
    if (d < bestDistance) {  // the first of equal distances stays
      bestDistance = d;
      best = i;
      bestPoint = q;
    }
  }
  if (best >= 0 && nearest) *nearest = MapCoordToDegrees(bestPoint);
  return best;
}

int32_t kxCDbPathMgr::Locate(const kxPosition_t& position, kxPosition_t* point) const {
  // Map units in, map units out, through the degree form of the search.
  const kxDblPoint_t degrees = MapCoordToDegrees({position.x, position.y});
  kxDblPoint_t nearest{};
  const int32_t i = FindNearestElement(degrees, &nearest);
  // Without a match the caller's point is left as it was.
  if (i >= 0 && point) {
    const kxIntPoint_t q = kxDegreesToMapPoint(nearest);
    *point = kxPosition_t(q.x, q.y);
  }
  return i;
}
