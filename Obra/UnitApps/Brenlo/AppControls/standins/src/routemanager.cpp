// Stand-in route manager: one process-wide object whose start succeeds.
#include "standins/routemanager.h"

CRouteManager* CRouteManager::Instance() {
  static CRouteManager manager;
  return &manager;
}

int32_t CRouteManager::Start() {
  ++m_starts;
  return 0;
}
