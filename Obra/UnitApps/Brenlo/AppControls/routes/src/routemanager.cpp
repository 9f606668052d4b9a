// The route manager; see routemanager.h.
#include "routes/routemanager.h"

#include <algorithm>

#include "appcontrols/brenloalarms.h"
#include "coords/intgeom.h"
#include "items/itemstore.h"
#include "storecontext.h"
#include "ovndataids.h"
#include "ovnldprecords.h"
#include "ovnmanager.h"
#include "ovnudsapi.h"
#include "activeroutetraffic/ovnroutetraffic.h"
#include "routes/activetrack.h"
#include "routes/routepoints.h"
#include "userdata/udsroute.h"

namespace {

// Keeps the one route being followed and searches the stored routes. Starting a route clones it
// into m_active, may put the current position first, and begins guidance; a backtrack takes the
// same path with a route made from positions. The trip status callback drops the active route at
// certain states. m_active and m_bBacktrack are guarded by m_Lock, which nested calls enter again,
// while the store searches open their own context and don't take the lock.
constexpr ovnDataID_t kLdpStopSourceId = 0x02005001;

// Made by the first call of Instance; after Destroy the next call makes a new one.
CRouteManager* g_instance = nullptr;

// Holds the section until the end of the scope, on early returns and exceptions too. The same
// thread may enter a critical section repeatedly, and the manager relies on it: StartBacktrack,
// StartRoute, CancelRoute and ClearActiveRoute nest, each with its own guard.
class Locked {
 public:
  explicit Locked(CRITICAL_SECTION* lock) : m_p(lock) { EnterCriticalSection(m_p); }
  ~Locked() { LeaveCriticalSection(m_p); }
  // A copy would leave the section a second time.
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  CRITICAL_SECTION* m_p;
};

// Turns degrees into whole hundred-thousandths, dropping the rest towards zero: 12.345678 becomes
// 1234567, and -0.000019 becomes -1.
kxPosition_t TrackPosition(const ovnTrackPoint_t* p) {
  return {static_cast<int32_t>(static_cast<double>(p->m_fLongitude) * 100000.0),
          static_cast<int32_t>(static_cast<double>(p->m_fLatitude) * 100000.0)};
}

std::u16string NameOf(RouteRecord route) {
  UdsStringField field = route.GetName();
  if (field.IsNull() || field.Get().c_str() == nullptr) return {};
  return field.Get().c_str();
}

// Ignores case, character by character. An empty prefix fits every text.
bool StartsWithNoCase(const std::u16string& text, const std::u16string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (ce_towupper(text[i]) != ce_towupper(prefix[i])) return false;
  return true;
}

}  // namespace

// Reduces a long track to a backtrack route, newest point first. The turn point filter runs over
// the whole track with a growing threshold, 15, 20, 25 and so on, until no more than
// kBacktrackMostPoints are accepted. Fewer than two points give an empty path.
PositionArray ThinTrackPath(const std::vector<kxPosition_t>& track) {
  PositionArray kept;
  const size_t n = track.size();
  if (n < 2) return kept;
  ovnCTurnPointFilter filter;
  for (int16_t threshold = 15;; threshold = static_cast<int16_t>(threshold + 5)) {
    filter.SetThresholds(threshold, 20);
    // Each pass starts afresh; points kept under the last threshold don't count.
    kept.clear();
    kxPosition_t offered{0, 0};
    bool tooMany = false;
    for (size_t i = 1; i < n; ++i) {
      offered = track[i];
      if (!filter.Accept(&offered, 0)) continue;
      kept.push_back(offered);
      if (kept.size() > CRouteManager::kBacktrackMostPoints) {
        tooMany = true;
        // The pass has already failed, so the rest of the track needn't be filtered.
        break;
      }
    }
    if (tooMany) continue;
    // The last point offered is added whatever the filter said, so the route begins where the
    // track ended. The path can therefore be one longer than the limit.
    kept.push_back(offered);
    std::reverse(kept.begin(), kept.end());
    return kept;
  }
}

CRouteManager::CRouteManager() { InitializeCriticalSection(&m_Lock); }

CRouteManager::~CRouteManager() {
  // The route is let go while the section still exists.
  m_active.reset();
  DeleteCriticalSection(&m_Lock);
}

CRouteManager* CRouteManager::Instance() {
  if (g_instance == nullptr) g_instance = new CRouteManager();
  return g_instance;
}

void CRouteManager::Destroy() {
  delete g_instance;
  g_instance = nullptr;
}

// Returns -1 without a route, otherwise the result of StartGuidance.
int32_t CRouteManager::StartRoute(const CRoute* route, bool addStartPoint) {
  Locked guard(&m_Lock);
  if (route == nullptr) return -1;
  // Ends the old trip and its alarms while m_active still points to the old route.
  if (m_active) CancelRoute();
  // The clone makes the guided route independent of the caller's; the backtracks pass a local
  // object that is gone when they return.
  m_active = std::shared_ptr<CRoute>(route->Clone());
  if (addStartPoint) {
    CRoutePoint start;
    MakeCurrentPositionPoint(&start, true);
    // Must happen before guidance starts, which works on the points as they are then.
    m_active->InsertFirst(start);
  }
  return m_active->StartGuidance();
}

int32_t CRouteManager::CancelRoute() {
  Locked guard(&m_Lock);
  // Needs the route, so it comes before ClearActiveRoute.
  CBrenloAlarms::Instance()->SetRouteAlarms(m_active.get(), false);
  ovnCData<ovnTSerialValue<uint8_t>> stop(GUIDANCE_TRIP_STOP_ID);
  stop.Store(ovnTSerialValue<uint8_t>(0));
  ovnCManager::DoAction(GUIDANCE_TRIP_STOP_ID, &stop);
  ClearActiveRoute();
  m_bBacktrack = 0;
  return 0;
}

int32_t CRouteManager::StartBacktrack(const kxPosition_t* positions, int32_t count,
                                      const char16_t* name) {
  if (count <= 0 || positions == nullptr) return -1;
  // The caller's array is copied before the lock is taken, so the lock isn't held meanwhile.
  const PositionArray copy(positions, positions + count);
  Locked guard(&m_Lock);
  CRoute route(copy);
  route.SetName(name);
  StartRoute(&route, false);
  // Set after StartRoute, because cancelling a running route resets it.
  m_bBacktrack = 1;
  return 0;
}

// Returns the recorded track from its newest point back to its oldest, thinned if it is long, or
// nothing if it has fewer than two points.
PositionArray CRouteManager::ReadTrackPath() {
  std::vector<kxPosition_t> track;
  {
    ActiveTrackConsumer consumer;
    consumer.Subscribe();
    // Lock gives 0 on success. The points are copied out so that the line is unlocked again before
    // any thinning, and the subscription ends with the block.
    if (ovnCTrackLine* line = ActiveTrackHolder().Line(); line != nullptr && line->Lock() == 0) {
      for (uint16_t i = 0; i < line->GetPointCount(); ++i)
        track.push_back(TrackPosition(line->GetPoint(i)));
      line->Unlock();
    }
  }
  if (track.size() <= 1) return {};
  if (track.size() <= static_cast<size_t>(kBacktrackAllPoints))
    return PositionArray(track.rbegin(), track.rend());
  return ThinTrackPath(track);
}

int32_t CRouteManager::StartBacktrackFromTrack() {
  // A second request is turned down rather than restarting along the track being followed back.
  if (IsBacktrackActive()) return -1;
  // The track is read before the lock is taken, so other callers of the manager needn't wait for
  // it.
  const PositionArray path = ReadTrackPath();
  if (path.empty()) return -1;
  Locked guard(&m_Lock);
  CRoute route(path);
  StartRoute(&route, false);
  m_bBacktrack = 1;
  return 0;
}

bool CRouteManager::HasActiveRoute() {
  Locked guard(&m_Lock);
  return m_active != nullptr;
}

bool CRouteManager::IsBacktrackActive() {
  Locked guard(&m_Lock);
  return m_bBacktrack != 0;
}

// The caller shares ownership, so the route outlives a ClearActiveRoute in between.
std::shared_ptr<CRoute> CRouteManager::GetActiveRoute() {
  Locked guard(&m_Lock);
  return m_active;
}

void CRouteManager::GetActiveRoutePositions(PositionArray* out) {
  out->clear();
  // The reference is taken under the lock; the trip status may drop the
  // manager's own meanwhile, this one keeps the route alive.
  const std::shared_ptr<CRoute> route = GetActiveRoute();
  if (route) route->GetPositions(out);
}

void CRouteManager::ClearActiveRoute() {
  Locked guard(&m_Lock);
  m_active.reset();
}

void CRouteManager::OnTripStatus(ovnBCComponent*, ovnBCComponent*, ovnDataID_t id,
                                 ovnCData<>* data) {
  if (id != ACTIVE_TRIPSTATUS || data == nullptr) return;
  // Data of another type gives null here and is ignored.
  auto* typed = dynamic_cast<ovnCData<ovnTripStatusData_t>*>(data);
  if (typed == nullptr) return;
  ovnTripStatusData_t status;
  typed->Load(status);
  // The callback is handed no manager, so it goes through Instance.
  if (status.m_nStatus == 2 || status.m_nStatus == 6) Instance()->ClearActiveRoute();
}

ovnConsumerCallback_t CRouteManager::GetConsumerCallback(ovnDataID_t id) {
  return id == ACTIVE_TRIPSTATUS ? &CRouteManager::OnTripStatus : nullptr;
}

int32_t CRouteManager::SendPositionSourceAction() {
  ovnCData<ovnLdpRequest_t> request(kLdpStopSourceId);
  request.Store(ovnLdpRequest_t());
  return ovnCManager::DoAction(kLdpStopSourceId, &request);
}

void CRouteManager::LoadRoutes(std::vector<std::shared_ptr<CRoute>>* out, const char16_t* prefix) {
  out->clear();
  RouteStoreContext context;
  if (context.get() == nullptr) return;
  // A null and an empty prefix both mean no filter.
  const std::u16string wanted = prefix != nullptr ? prefix : u"";
  RouteRecordSet set;
  OpenRouteSet(*context.get(), set);
  while (set.Next()) {
    RouteRecord record = set.GetCurrent();
    if (!wanted.empty() && !StartsWithNoCase(NameOf(record), wanted)) continue;
    out->push_back(std::make_shared<CRoute>(context.get(), record, false));
  }
}

// Builds an object for every stored route just to count them; AnyRouteExists is the cheaper
// question.
size_t CRouteManager::CountRoutes() {
  std::vector<std::shared_ptr<CRoute>> all;
  LoadRoutes(&all, nullptr);
  return all.size();
}

bool CRouteManager::AnyRouteExists() {
  try {
    RouteStoreContext context;
    if (context.get() == nullptr) return false;
    RouteRecordSet set;
    OpenRouteSet(*context.get(), set);
    // One record is enough for the answer. A store that can't be opened or read counts as having
    // no routes.
    return set.Next();
  } catch (...) {
    return false;
  }
}

// Walks routes, their point lists and the points in each, and hands every point with its item to
// match. The first hit ends the search with that route's object id. The result is 0 if nothing
// fits or the store throws, and name is written only on a hit.
template <class Match>
int32_t CRouteManager::FindRouteWith(Match match, std::u16string* name) {
  try {
    RouteStoreContext context;
    if (context.get() == nullptr) return 0;
    RouteRecordSet routes;
    OpenRouteSet(*context.get(), routes);
    while (routes.Next()) {
      RouteRecord route = routes.GetCurrent();
      Table1016RecordSet lists = route.GetPointLists();
      while (lists.Next()) {
        UdsLinkedList chain = lists.GetCurrent().GetRoutePointList();
        while (chain.NextOrThrow()) {
          RoutePointRecord point(chain.GetCurrent().GetRecord());
          ItemRecord item = point.GetRef102006().GetTarget();
          // Points without an item are skipped first, so match never gets a null one.
          if (item.IsNull() || !match(point, item)) continue;
          if (name) *name = NameOf(route);
          return route.GetOID();
        }
      }
    }
  } catch (...) {
  }
  return 0;
}

int32_t CRouteManager::FindRouteWithWaypoint(int32_t oid, std::u16string* name) {
  return FindRouteWith(
      [oid](RoutePointRecord& point, ItemRecord& item) {
        WaypointRecord wp;
        // The type is tested before the record is fetched, so an item of another table never
        // reaches GetWaypoint.
        return item.GetType() == WaypointRecord::kTableId &&
               point.GetRef102006().GetWaypoint(wp) >= 0 && !wp.IsNull() && wp.GetOID() == oid;
      },
      name);
}

int32_t CRouteManager::FindRouteWithGeocache(int32_t oid, std::u16string* name) {
  return FindRouteWith(
      [oid](RoutePointRecord& point, ItemRecord& item) {
        GeocacheRecord gc;
        return item.GetType() == GeocacheRecord::kTableId &&
               point.GetRef102006().GetGeocache(gc) >= 0 && !gc.IsNull() && gc.GetOID() == oid;
      },
      name);
}

int32_t CRouteManager::FindRouteWithGeocacheId(const char16_t* identifier, std::u16string* name) {
  // A null identifier is searched for as an empty text.
  const std::u16string wanted = identifier != nullptr ? identifier : u"";
  return FindRouteWith(
      [&wanted](RoutePointRecord& point, ItemRecord& item) {
        GeocacheRecord gc;
        if (item.GetType() != GeocacheRecord::kTableId ||
            point.GetRef102006().GetGeocache(gc) < 0 || gc.IsNull() || gc.GetField1().IsNull())
          return false;
        const ovnstring_t& text = gc.GetField1().Get();
        return text.c_str() != nullptr && wanted == text.c_str();
      },
      name);
}

bool CRouteManager::RouteNameExists(const char16_t* name) {
  try {
    RouteStoreContext context;
    if (context.get() == nullptr) return false;
    return CRoute::FindByName(*context.get(), nullptr, name);
  } catch (...) {
    return false;
  }
}

bool CRouteManager::IsRouteNameTaken(const CRoute& route) {
  // A stored route may keep its own name. If "Lake" is renamed to "Hill", "Hill" is looked up; a
  // new route is looked up in any case.
  if (!route.isNew && route.name == route.storedName) return false;
  return RouteNameExists(route.name.c_str());
}
