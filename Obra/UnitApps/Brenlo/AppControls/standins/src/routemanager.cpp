// Stand-in route manager: one process-wide object whose start succeeds.
#include "standins/routemanager.h"

// The manager is built on the first call, and every caller gets the same object.
CRouteManager* CRouteManager::Instance() {
  static CRouteManager manager;
  return &manager;
}

int32_t CRouteManager::Start() {
  ++m_starts;
  return 0;
}

int32_t CRouteManager::StartRoute(const CRoute& route, bool) {
  // An empty route is refused before anything is touched, so a route already active stays active.
  if (route.Points().empty()) return -1;
  std::lock_guard<std::mutex> g(m_lock);
  // Route and flag change under one lock, so no reader sees the flag set with the former route
  // still in place.
  m_route = route;
  m_active = true;
  return 0;
}

bool CRouteManager::HasActiveRoute() const {
  std::lock_guard<std::mutex> g(m_lock);
  return m_active;
}

// Returns a copy, which stays usable after a later cancel; with no route active it is an empty
// one.
CRoute CRouteManager::ActiveRoute() const {
  std::lock_guard<std::mutex> g(m_lock);
  return m_route;
}

void CRouteManager::CancelRoute() {
  std::lock_guard<std::mutex> g(m_lock);
  m_active = false;
  m_route = CRoute();
}

void CRoute::ResetNames(const char16_t* text) {
  for (std::u16string& n : names) n = text ? text : u"";
  changed = true;
}

void CRoute::Append(CRoutePoint point) {
  m_points.push_back(std::move(point));
  changed = true;
}

std::vector<std::pair<int32_t, int32_t>> CRoute::PointPositions() const {
  std::vector<std::pair<int32_t, int32_t>> out;
  for (const CRoutePoint& p : m_points) out.emplace_back(p.longitude, p.latitude);
  return out;
}
