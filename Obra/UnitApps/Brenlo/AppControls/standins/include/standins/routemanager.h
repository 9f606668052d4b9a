// Stand-in for the route screens' route manager until those screens are
// built: the one instance, its start, and the active route it holds
// (started, cancelled, or made from the active track backwards). Guidance
// is not told: the route is only held. Starting and cancelling arm and
// clear the route's alarms through the alarm glue. UI thread.
#pragma once

#include <cstdint>
#include <memory>

#include "standins/route.h"

class CRouteManager {
 public:
  static CRouteManager* Instance();
  // 0; counts the starts so a caller's start-up can be checked.
  int32_t Start();
  int32_t Starts() const { return m_starts; }

  bool HasActiveRoute() const { return m_active != nullptr; }
  const CRoute* ActiveRoute() const { return m_active.get(); }
  // Cancels a running route, then holds a copy (the current position first
  // with `addCurrent`); -1 for a null route.
  int32_t StartRoute(const CRoute* route, bool addCurrent);
  // Clears the route's alarms and drops it and the backtrack mark; 0.
  int32_t CancelRoute();
  // -1 while a backtrack runs or when the active track holds fewer than 2
  // points; else starts the track's points backwards (thinned past 50).
  int32_t StartBacktrack();
  bool BacktrackRunning() const { return m_backtrack; }

  static constexpr int32_t kBacktrackAllPoints = 50;
  static constexpr size_t kBacktrackMostPoints = 1022;

 private:
  int32_t m_starts = 0;
  std::unique_ptr<CRoute> m_active;
  bool m_backtrack = false;
};
