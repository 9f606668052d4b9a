// Position cache, current position and the position keeper.
#include "navcommon/position.h"

#include <atomic>
#include <cmath>

#include "coords/intgeom.h"
#include "ldp/ovnldpdata.h"
#include "navcommon/savedsetting.h"
#include "navcommon/usersettings.h"
#include "ovnmanager.h"

namespace {

// Supplies the current position from the provider's cache, the saved settings or a default, and
// keeps the last fix for the next start. Deliveries reach the static callback, which updates the
// cache first and then lets the running keeper record the fix. Keeper fields are read and written
// under its lock, while the keeper itself is reached through an atomic pointer that is null when
// none runs.
FILETIME LocalNow() {
  SYSTEMTIME st{};
  GetLocalTime(&st);
  FILETIME ft{};
  SystemTimeToFileTime(&st, &ft);
  return ft;
}

std::atomic<CPositionKeeper*> g_keeper{nullptr};

}  // namespace

CPositionCacheData& PositionCache() {
  static CPositionCacheData cache(LDP_POSITION_DATA_ID, 1);
  return cache;
}

int32_t GetCachedPosition(ovnPositionData_t* out) {
  if (!out) return -1;
  // Loads into a copy, so a failed load leaves the caller's record unchanged.
  ovnPositionData_t copy;
  const int32_t rc = PositionCache().Load(copy);
  if (rc == 0) *out = copy;
  return rc;
}

bool ReadSavedPosition(PositionTriple* out, ovnDataID_t id, uint16_t version) {
  return ReadSavedRecord(out, id, version);
}

bool GetCurrentPosition(PositionTriple* position, FILETIME* time) {
  ovnPositionData_t cached;
  GetCachedPosition(&cached);
  PositionTriple p;
  FILETIME t = LocalNow();
  // A valid fix wins. Without one, the cached values are still used unless the custom position is
  // on; only then do the saved position and finally the default come in.
  if (cached.m_nFixState == OVN_FIX_STATE_VALID || !IsCustomPositionOn()) {
    p = {cached.m_dLongitude, cached.m_dLatitude, cached.m_dAltitude};
  } else if (ReadSavedPosition(&p, kSavedLastPosition, 0)) {
    FILETIME saved;
    // Without a saved time the current local time stands.
    if (ReadSavedRecord(&saved, kSavedLastPositionTime, 0)) t = saved;
  } else {
    p = kDefaultPosition;
  }
  if (position) *position = p;
  if (time) *time = t;
  return true;
}

void GetCurrentOrDefaultPosition(PositionTriple* out) {
  if (out == nullptr) return;
  const CPositionKeeper* keeper = CPositionKeeper::Instance();
  // LastPosition fills out even when it returns false, so the default must be written after the
  // call.
  if (keeper == nullptr || !keeper->LastPosition(out, nullptr)) *out = kDefaultPosition;
}

int32_t GetPositionDistance(kxPosition_t a, kxPosition_t b) { return ovnPositionDistance(a, b); }

// Rounds degrees to whole units of 0.00001 degree by taking the floor of v * 100000 + 0.5. For
// 12.345678 that is the floor of 1234568.3, so 1234568; for -12.345678, x is -1234567.3 and x - 1
// truncates to -1234568.
int32_t RoundToMapUnit(double v) {
  const double x = v * 100000 + 0.5;
  const auto i = static_cast<int64_t>(x);
  double t;
  if (x == static_cast<double>(i))
    t = x;
  else if (x > 0)
    t = static_cast<double>(i);
  else
    t = static_cast<double>(static_cast<int64_t>(x - 1));
  // The cast truncates towards zero, so the 0.1 pushes t away from zero and a value just short of
  // a whole number does not lose a unit.
  return static_cast<int32_t>(v >= 0 ? t + 0.1 : t - 0.1);
}

void GetCurrentMapPosition(kxPosition_t* out) {
  if (!out) return;
  PositionTriple p;
  GetCurrentPosition(&p, nullptr);
  out->x = RoundToMapUnit(p.longitude);
  out->y = RoundToMapUnit(p.latitude);
}

void CPositionKeeper::Start() {
  // The pointer is set only after the constructor has finished; a delivery during construction
  // updates the cache alone.
  if (g_keeper.load() == nullptr) g_keeper = new CPositionKeeper();
}

// The pointer is cleared before the destructor runs, so later deliveries no longer find the
// keeper. Without a keeper this does nothing.
void CPositionKeeper::Stop() { delete g_keeper.exchange(nullptr); }

CPositionKeeper* CPositionKeeper::Instance() { return g_keeper; }

CPositionKeeper::CPositionKeeper() {
  if (ovnBCComponent* ldp = ovnCManager::GetComponent(LDP_POSITION_DATA_ID)) {
    // m_publisher is set only if the subscription succeeded, which is what the destructor goes by.
    if (SubscribeTo(ldp, LDP_POSITION_DATA_ID, 251) == 0) m_publisher = ldp;
  }
  ovnPositionData_t cached;
  GetCachedPosition(&cached);
  PositionTriple saved;
  if (cached.m_nFixState != OVN_FIX_STATE_NONE || !ReadSavedPosition(&saved, kSavedLastPosition, 0))
    return;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // m_count is not raised: a position from the last run is no fix of this one, and LastPosition
    // does not report it as such.
    m_last = saved;
  }
  // The provider takes the saved position as its current one.
  ovnLdpRequest_t request;
  request.m_dLongitude = saved.longitude;
  request.m_dLatitude = saved.latitude;
  request.m_dAltitude = saved.altitude;
  ovnCData<ovnLdpRequest_t> data(LDP_SET_POSITION_ID, 1);
  data.Store(request);
  ovnCManager::DoAction(LDP_SET_POSITION_ID, &data);
}

CPositionKeeper::~CPositionKeeper() {
  if (m_publisher) UnsubscribeFrom(m_publisher, LDP_POSITION_DATA_ID);
  // Forces a last store, after the subscription has ended.
  OnPosition(true);
}

ovnConsumerCallback_t CPositionKeeper::GetConsumerCallback(ovnDataID_t id) {
  return id == LDP_POSITION_DATA_ID ? &CPositionKeeper::OnPositionDelivery : nullptr;
}

void CPositionKeeper::OnPositionDelivery(ovnBCComponent*, ovnBCComponent*, ovnDataID_t,
                                         ovnCData<>* data) {
  // Must come first, because OnPosition reads the fix back from the cache.
  PositionCache().SetData(data);
  if (CPositionKeeper* keeper = g_keeper.load()) keeper->OnPosition(false);
}

void CPositionKeeper::OnPosition(bool force) {
  ovnPositionData_t cached;
  if (GetCachedPosition(&cached) != 0 || cached.m_nFixState != OVN_FIX_STATE_VALID) {
    // At the end, a receiver fallen silent since its last fix: that fix is
    // still the last position known, kept for the next start.
    if (force) {
      std::lock_guard<std::mutex> guard(m_lock);
      // Without a valid fix in this run, the stored position is left as it is.
      if (m_count > 0) {
        StoreSavedRecord(m_last, kSavedLastPosition, 0, 0);
        StoreSavedRecord(m_lastTime, kSavedLastPositionTime, 1, 0);
      }
    }
    return;
  }
  const PositionTriple p{cached.m_dLongitude, cached.m_dLatitude, cached.m_dAltitude};
  const FILETIME now = LocalNow();
  std::lock_guard<std::mutex> guard(m_lock);
  m_last = p;
  m_lastTime = now;
  // Stores the first fix and then every fifteenth, at m_count 0, 15, 30 and so on, to limit the
  // writes.
  if (force || m_count % 15 == 0) {
    StoreSavedRecord(p, kSavedLastPosition, 0, 0);
    StoreSavedRecord(now, kSavedLastPositionTime, m_count % 300 == 0 ? 1 : 0, 0);
  }
  // Counts valid fixes only, and after the test above, so that the first one is stored at once.
  ++m_count;
}

uint32_t CPositionKeeper::ValidFixes() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_count;
}

// Both outputs are optional and are filled even when the result is false, meaning no valid fix has
// come in yet.
bool CPositionKeeper::LastPosition(PositionTriple* position, FILETIME* time) const {
  std::lock_guard<std::mutex> guard(m_lock);
  if (position) *position = m_last;
  if (time) *time = m_lastTime;
  return m_count > 0;
}
