// Stand-in route manager; see routemanager.h.
#include "standins/routemanager.h"

#include <cmath>
#include <vector>

#include "appcontrols/brenloalarms.h"
#include "navcommon/position.h"
#include "navinfo/ovnactivetrackref.h"
#include "ovndataids.h"
#include "ovnmanager.h"

namespace {

struct TrackPoint {
  double longitude, latitude;
};

// The active track's points, oldest first; empty without a track.
std::vector<TrackPoint> ActiveTrackPoints() {
  std::vector<TrackPoint> out;
  ovnBCComponent* owner = ovnCManager::GetComponent(ACTIVE_TRACK_DATA_ID);
  auto* ref = owner != nullptr
                  ? dynamic_cast<ovnCActiveTrackRef*>(owner->GetDataPtr(ACTIVE_TRACK_DATA_ID))
                  : nullptr;
  if (ref == nullptr) return out;
  ref->AddRef();
  if (ovnCActiveTrack* track = ref->GetTrack(); track != nullptr && track->Lock() == 0) {
    for (uint16_t i = 0; i < track->GetPointCount(); ++i) {
      const ovnTrackPoint_t* p = track->GetPoint(i);
      out.push_back({p->m_fLongitude, p->m_fLatitude});
    }
    track->Unlock();
  }
  ref->Release();
  return out;
}

double Metres(const TrackPoint& a, const TrackPoint& b) {
  const double k = 111194.9;  // metres per degree on the mean sphere
  const double dx = (a.longitude - b.longitude) * k * std::cos(a.latitude * M_PI / 180.0);
  const double dy = (a.latitude - b.latitude) * k;
  return std::sqrt(dx * dx + dy * dy);
}

// Points at least `gap` metres from the last one kept, the ends always;
// the gap starts at 15 m and grows by 5 m while too many remain.
std::vector<TrackPoint> Thin(const std::vector<TrackPoint>& in) {
  std::vector<TrackPoint> out;
  for (double gap = 15.0;; gap += 5.0) {
    out.assign(1, in.front());
    for (size_t i = 1; i + 1 < in.size(); ++i)
      if (Metres(out.back(), in[i]) >= gap) out.push_back(in[i]);
    out.push_back(in.back());
    if (out.size() <= CRouteManager::kBacktrackMostPoints) return out;
  }
}

}  // namespace

CRouteManager* CRouteManager::Instance() {
  static CRouteManager manager;
  return &manager;
}

int32_t CRouteManager::Start() {
  ++m_starts;
  return 0;
}

int32_t CRouteManager::StartRoute(const CRoute* route, bool addCurrent) {
  if (route == nullptr) return -1;
  if (m_active) CancelRoute();
  m_active = std::make_unique<CRoute>(*route);
  if (addCurrent) m_active->InsertCurrentPosition();
  return 0;
}

int32_t CRouteManager::CancelRoute() {
  if (m_active) CBrenloAlarms::Instance()->SetRouteAlarms(m_active.get(), false);
  m_active.reset();
  m_backtrack = false;
  return 0;
}

int32_t CRouteManager::StartBacktrack() {
  if (m_backtrack) return -1;
  std::vector<TrackPoint> track = ActiveTrackPoints();
  if (track.size() < 2) return -1;
  if (track.size() > static_cast<size_t>(kBacktrackAllPoints)) track = Thin(track);
  CRoute route;
  for (auto p = track.rbegin(); p != track.rend(); ++p)
    route.AppendPosition(RoundToMapUnit(p->longitude), RoundToMapUnit(p->latitude));
  if (StartRoute(&route, false) != 0) return -1;
  m_backtrack = true;
  return 0;
}
