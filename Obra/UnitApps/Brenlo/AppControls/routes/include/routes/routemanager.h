// The one owner of the route being followed: keeps its own copy of the
// route a screen starts, hands it to guidance (GUIDANCE_WAYPOINT_ID), stops
// guidance on cancel (GUIDANCE_TRIP_STOP_ID), starts backtracks along given
// positions or the active track, and answers questions about the stored
// routes. Runs in the caller's thread; the lock guards the active route
// and the backtrack flag against the trip status, which arrives in its
// publisher's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ce/kernel.h"
#include "ovnbccomponent.h"
#include "routes/route.h"

class CRouteManager : public ovnBCComponent {
 public:
  static CRouteManager* Instance();
  // Deletes the instance (program exit and tests); the next Instance makes
  // a new one.
  static void Destroy();
  // Start-up's set-up: nothing to do; 0.
  int32_t Setup() { return 0; }

  // Cancels a running route, then guides along a copy (the current
  // position first with `addStartPoint`); -1 for a null route, else the
  // hand-off's result (the route stays active when it fails).
  int32_t StartRoute(const CRoute* route, bool addStartPoint);
  // Clears the route's alarms, tells guidance to stop, forgets the route
  // and the backtrack; 0.
  int32_t CancelRoute();
  // A backtrack along the positions (named when a name is given); -1 for
  // none.
  int32_t StartBacktrack(const kxPosition_t* positions, int32_t count, const char16_t* name);
  // Along the active track, newest point first (thinned past 50 points);
  // -1 while a backtrack runs or with fewer than two points.
  int32_t StartBacktrackFromTrack();
  bool HasActiveRoute();
  bool IsBacktrackActive();
  // A second shared reference to the active route (null without one).
  std::shared_ptr<CRoute> GetActiveRoute();
  // The current position first, then the active route's points; empty
  // without a route.
  void GetActiveRoutePositions(PositionArray* out);
  void ClearActiveRoute();
  // ACTIVE_TRIPSTATUS: stopped (2) or 6 forgets the route.
  static void OnTripStatus(ovnBCComponent* consumer, ovnBCComponent* publisher, ovnDataID_t id,
                           ovnCData<>* data);
  ovnConsumerCallback_t GetConsumerCallback(ovnDataID_t id) override;
  // The location data provider's stop request; its result.
  int32_t SendPositionSourceAction();

  // The map's view of the active route for one call on the UI thread.
  const CRoute* ActiveRoute() { return GetActiveRoute().get(); }

  // --- stored routes ---
  // Every stored route as a header-only route, or those whose names begin
  // with the prefix (ignoring case). Store failures reach the caller.
  void LoadRoutes(std::vector<std::shared_ptr<CRoute>>* out, const char16_t* prefix);
  size_t CountRoutes();
  bool AnyRouteExists();
  int32_t FindRouteWithWaypoint(int32_t waypointOid, std::u16string* name);
  int32_t FindRouteWithGeocache(int32_t geocacheOid, std::u16string* name);
  int32_t FindRouteWithGeocacheId(const char16_t* identifier, std::u16string* name);
  bool RouteNameExists(const char16_t* name);
  bool IsRouteNameTaken(const CRoute& route);

  // Labels of the map's points: 2 "TR%04i", 3 "BP%04i", else "%04i".
  int32_t routeKind = 0;

  static constexpr int32_t kBacktrackAllPoints = 50;
  static constexpr size_t kBacktrackMostPoints = 1022;

  CRouteManager();
  ~CRouteManager() override;

 private:
  // The active track's path, newest first; empty with fewer than 2 points.
  static PositionArray ReadTrackPath();
  template <class Match>
  int32_t FindRouteWith(Match match, std::u16string* name);

  CRITICAL_SECTION m_Lock;
  std::shared_ptr<CRoute> m_active;
  uint8_t m_bBacktrack = 0;
};

// Thins a track's path the backtrack way: the points (oldest first) past
// the first offered to the turn-point filter until at most 1022 remain,
// then the last offered, reversed.
PositionArray ThinTrackPath(const std::vector<kxPosition_t>& track);
