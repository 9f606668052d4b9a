// Stand-in for the route screens' route manager until those screens are
// built: the one instance, its start, which always succeeds, and the
// active route it keeps (no guidance is started).
#pragma once

#include <cstdint>
#include <mutex>

#include "standins/route.h"

class CRouteManager {
 public:
  static CRouteManager* Instance();
  // 0; counts the starts so a caller's start-up can be checked.
  int32_t Start();
  int32_t Starts() const { return m_starts; }
  // Keeps a copy of the route as the active one; -1 for a route without
  // points, else 0. The current position the flag asks for first comes
  // with the route screens.
  int32_t StartRoute(const CRoute& route, bool addCurrentPosition);
  bool HasActiveRoute() const;
  CRoute ActiveRoute() const;
  void CancelRoute();

 private:
  int32_t m_starts = 0;
  mutable std::mutex m_lock;
  bool m_active = false;
  CRoute m_route;
};
