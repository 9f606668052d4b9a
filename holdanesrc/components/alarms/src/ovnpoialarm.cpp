// Point-of-interest proximity alarm and its searcher.
#include "alarms/ovnpoialarm.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "coords/intgeom.h"

namespace {

// The timer's user value is 32 bits wide: callbacks find their alarm
// through this table. Its lock also orders the callback's stop against the
// alarm thread's start and the alarm's destruction.
std::mutex& TimerLock() {
  static std::mutex m;
  return m;
}
std::map<uint32_t, ovnCPoiAlarm*>& TimerAlarms() {
  static std::map<uint32_t, ovnCPoiAlarm*> table;
  return table;
}
// Changed only under TimerLock. On wrapping it skips 0, so no timer is given key 0.
uint32_t g_nextTimerKey = 1;

}  // namespace

// ---- searchers ---------------------------------------------------------------

int32_t ovnCPoiGroupSearch::AttachSearch(kxCDbGroupSearch* search) {
  // The search passed in is owned from here on: one that is not ready is deleted, and the previous
  // one goes in either case. After -1 the searcher has neither a group search nor cached results.
  m_Cache.clear();
  delete m_pGroupSearch;
  m_pGroupSearch = nullptr;
  if (search == nullptr) return -1;
  if (!search->IsReady()) {
    delete search;
    return -1;
  }
  m_pGroupSearch = search;
  return 0;
}

// A null argument returns before AttachSearch, so the cache is emptied but a group search already
// attached stays.
int32_t ovnCPoiGroupSearch::Attach(kxCDbHandle* handle, kxCDbDatabase* database) {
  m_Cache.clear();
  if (handle == nullptr || database == nullptr) return -1;
  return AttachSearch(kxNewGroupSearch(handle, database));
}

// The group search is left out because each searcher deletes its own, and a shared pointer would
// be deleted twice. The copy needs its own Attach before it can search, but Check already works
// from the copied cache.
ovnCPoiSearchBase* ovnCPoiSearch::Clone() const {
  auto* copy = new (std::nothrow) ovnCPoiSearch();
  if (copy == nullptr) return nullptr;
  copy->m_nKind = m_nKind;
  copy->m_nFlags = m_nFlags;
  copy->m_nCategory = m_nCategory;
  copy->m_nSubcategory = m_nSubcategory;
  std::memcpy(copy->m_szName, m_szName, sizeof m_szName);
  std::memcpy(copy->m_nZone, m_nZone, sizeof m_nZone);
  copy->m_Cache = m_Cache;
  return copy;
}

// Zeroing the buffer and copying at most one byte less than its size keeps the name terminated;
// longer names are cut. Null clears the filter.
void ovnCPoiSearch::SetNameFilter(const char* name) {
  std::memset(m_szName, 0, sizeof m_szName);
  if (name != nullptr) std::strncpy(m_szName, name, sizeof m_szName - 1);
}

void ovnCPoiSearch::SetZones(int16_t a, int16_t b, int16_t c, int16_t d) {
  m_nZone[0] = a;
  m_nZone[1] = b;
  m_nZone[2] = c;
  m_nZone[3] = d;
}

// The buffer must hold OVN_POI_NAME_SIZE bytes, as that many are written whatever the name's
// length. A longer name is cut.
int32_t ovnCPoiSearch::GetCategoryName(char* buffer) {
  if (m_pGroupSearch == nullptr || buffer == nullptr) return -1;
  char name[OVN_POI_NAME_SIZE + 16] = {};
  if (m_pGroupSearch->GetEntryName(m_nCategory, m_nSubcategory, name) != 0) return -1;
  std::memcpy(buffer, name, OVN_POI_NAME_SIZE - 1);
  buffer[OVN_POI_NAME_SIZE - 1] = 0;
  return 0;
}

// A search that cannot begin leaves the earlier results in the cache. Once begun, it replaces
// them, and finding nothing returns -1 with the cache empty.
int32_t ovnCPoiSearch::Search(const ovnPVTData_t& fix, const ovnCPoiAlarm& alarm) {
  if (m_pGroupSearch == nullptr || !m_pGroupSearch->IsReady()) return -1;
  if (m_pGroupSearch->BeginNear(fix.m_Position.m_dLongitude, fix.m_Position.m_dLatitude,
                                m_nCategory, m_nSubcategory, alarm.GetMaxResults(),
                                alarm.GetRadius(), m_nFlags, m_szName) != 0)
    return -1;
  m_Cache.clear();
  kxSearchResult_t result;
  for (int32_t rc = m_pGroupSearch->GetResult(3, &result); rc == 0;
       rc = m_pGroupSearch->GetResult(1, &result)) {
    // The search reports degrees north positive, so the map axes' negated
    // y is already undone here.
    m_Cache[static_cast<uint32_t>(result.m_nId)] =
        kxPosition_t(ovnAlarmRound(result.m_dLon), ovnAlarmRound(result.m_dLat));
  }
  return m_Cache.empty() ? -1 : 0;
}

uint8_t ovnCPoiSearch::Check(const ovnPVTData_t& fix, ovnPoiMap_t* out) {
  if (m_Cache.empty() || out == nullptr) return 0;
  out->clear();
  // Each pair may be given in either order, since the smaller and larger values are picked here
  // and not in SetZones.
  const int16_t nearKm = std::min(m_nZone[0], m_nZone[1]);
  const int16_t farKm = std::max(m_nZone[0], m_nZone[1]);
  const int16_t narrow = std::min(m_nZone[2], m_nZone[3]);
  const int16_t wide = std::max(m_nZone[2], m_nZone[3]);
  // The limits are 16-bit: a far value above 65 km wraps.
  const int32_t farLimit = static_cast<uint16_t>(farKm * 1000);
  const int32_t nearLimit = static_cast<uint16_t>(nearKm * 1000);
  const int32_t narrowHalf = narrow / 2;
  const int32_t wideHalf = wide / 2;
  const kxPosition_t here = ovnAlarmFixPosition(fix);
  for (const auto& [id, poi] : m_Cache) {
    const int32_t distance = ovnPositionDistance(here, poi);
    const int32_t bearing = ovnPositionBearing(here, poi, 1);
    // Two sectors overlap: a narrow one out to the far limit and a wide one out to the near limit.
    // With zones 2, 5, 60 and 180, a place at distance 4000 needs a bearing of at most 30, while
    // one at 1500 may have up to 90.
    if ((distance < farLimit && bearing <= narrowHalf) ||
        (distance < nearLimit && bearing <= wideHalf))
      (*out)[id] = poi;
  }
  return out->empty() ? 0 : 1;
}

// ---- alarm ----------------------------------------------------------------------

ovnCPoiAlarm::ovnCPoiAlarm() : ovnCAlarm(OVN_ALARM_POI, 1) {}

// The timer goes first, so that a late callback cannot write to an alarm that is being destroyed.
ovnCPoiAlarm::~ovnCPoiAlarm() {
  SetTimerEnabled(false);
  delete m_pSearch;
}

int32_t ovnCPoiAlarm::SetTimerEnabled(bool on) {
  if (on) {
    if (m_pTimer != nullptr) return 0;
    // Holding the lock over creation and table entry makes an early callback wait until both the
    // timer pointer and the key are in place.
    std::lock_guard<std::mutex> guard(TimerLock());
    m_nTimerKey = g_nextTimerKey++;
    if (g_nextTimerKey == 0) g_nextTimerKey = 1;
    m_pTimer =
        ovnTimerCreate(static_cast<int32_t>(m_nPeriod), 1, &ovnCPoiAlarm::OnTimer, m_nTimerKey);
    if (m_pTimer != nullptr) TimerAlarms()[m_nTimerKey] = this;
    m_bTimerEnabled = 1;
    return 0;
  }
  ovnTimer_t* timer = nullptr;
  {
    // Out of the table first, so a callback now waiting for the lock finds
    // nothing; the timer is deleted without the lock, as deleting waits for
    // a callback that runs.
    std::lock_guard<std::mutex> guard(TimerLock());
    TimerAlarms().erase(m_nTimerKey);
    timer = m_pTimer;
    m_pTimer = nullptr;
  }
  if (timer != nullptr) ovnTimerDelete(timer);
  m_bTimerEnabled = 0;
  return 0;
}

// Only stops the timer and sets a flag; the search itself is left to the next OnPVT, which then
// starts the timer again. A key that is not in the table belongs to an alarm that has dropped its
// timer, and is ignored.
void CALLBACK ovnCPoiAlarm::OnTimer(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  std::lock_guard<std::mutex> guard(TimerLock());
  auto it = TimerAlarms().find(static_cast<uint32_t>(user));
  if (it == TimerAlarms().end()) return;
  ovnCPoiAlarm* alarm = it->second;
  ovnTimerStop(alarm->m_pTimer);
  alarm->m_bTimerExpired = 1;
}

// Without the lock, SetTimerEnabled could clear and delete the timer between the null test and the
// read.
bool ovnCPoiAlarm::IsTimerRunning() const {
  std::lock_guard<std::mutex> guard(TimerLock());
  return m_pTimer != nullptr && m_pTimer->m_bRunning != 0;
}

// The alarm owns the searcher and deletes the one it replaces. Passing the current one again is
// allowed, and null is refused with the current one kept.
int32_t ovnCPoiAlarm::SetSearch(ovnCPoiSearchBase* search) {
  if (search == nullptr) return -1;
  if (search != m_pSearch) delete m_pSearch;
  m_pSearch = search;
  return 0;
}

// With the timer off, each tested fix searches again. With it on, a fix searches only after the
// period has expired, and the fixes in between are checked against the cached places.
uint8_t ovnCPoiAlarm::OnPVT(const ovnPVTData_t& pvt) {
  if (BeginTest() == 0 || m_pSearch == nullptr) return 0;
  if (m_bTimerEnabled == 0) {
    m_pSearch->Search(pvt, *this);
  } else if (m_bTimerExpired != 0) {
    m_pSearch->Search(pvt, *this);
    // Cleared before the timer restarts; clearing it afterwards could wipe out the expiry of the
    // new period.
    m_bTimerExpired = 0;
    std::lock_guard<std::mutex> guard(TimerLock());
    if (m_pTimer != nullptr) ovnTimerStart(m_pTimer);
  } else {
    std::lock_guard<std::mutex> guard(TimerLock());
    if (m_pTimer != nullptr && m_pTimer->m_bRunning == 0) ovnTimerStart(m_pTimer);
  }
  return Transition(m_pSearch->Check(pvt, &m_InRange));
}

// The old text stays when there is no searcher or the category name cannot be read.
void ovnCPoiAlarm::UpdateText() {
  char name[OVN_POI_NAME_SIZE] = {};
  if (m_pSearch == nullptr || m_pSearch->GetCategoryName(name) != 0) return;
  SetTextF("Near to POI %s", name);
}

ovnCAlarm* ovnCPoiAlarm::Clone() const {
  auto* copy = new (std::nothrow) ovnCPoiAlarm();
  if (copy != nullptr) copy->CopyFrom(*this);
  return copy;
}

// The type test must come before the cast. Only the searcher is copied, as a clone, so the two
// alarms never delete the same one; period and timer state stay the target's own.
int32_t ovnCPoiAlarm::CopyFrom(const ovnCAlarm& other) {
  if (other.GetType() != m_nType) return -1;
  const auto& o = static_cast<const ovnCPoiAlarm&>(other);
  ovnCPoiSearchBase* search = o.m_pSearch != nullptr ? o.m_pSearch->Clone() : nullptr;
  if (&o == this) {
    delete search;
    return 0;
  }
  delete m_pSearch;
  m_pSearch = search;
  return 0;
}
