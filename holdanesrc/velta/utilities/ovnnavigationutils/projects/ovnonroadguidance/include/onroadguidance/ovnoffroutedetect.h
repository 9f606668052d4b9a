// Off-route detection: for each map-matching result, whether the user is
// still on the road route and on which element, or has left it. Thresholds
// depend on the guidance mode, the region, the kind of road and whether
// the heading has swung. Traces go to the debug port while bit 0x800 of
// ovnDebugZoneMask is set. Used from the guidance thread only.
#pragma once

#include <cstdint>

#include "explication/ovnroutelist.h"
#include "ovnguidancerecords.h"
#include "ovnsegidlist.h"

#define OVN_ZONE_OFF_ROUTE 0x00000800u

struct ovnOffRouteConfig_t {
  uint32_t startDistance;  // metres from the route start, before any match
  uint32_t startSecond;
  uint8_t offRoadCheck;  // 1: judge unmatched fixes after a route match
  uint32_t scaleNumerator;
  uint32_t scaleDenominator;  // 0: unscaled
};

class ovnCOffRouteDetect {
 public:
  ovnCOffRouteDetect(kxCDbHandle* handle, int32_t mode);
  ~ovnCOffRouteDetect();
  ovnCOffRouteDetect(const ovnCOffRouteDetect&) = delete;
  ovnCOffRouteDetect& operator=(const ovnCOffRouteDetect&) = delete;

  void Reset();
  int32_t SetRouteList(ovnCRouteList* route, const kxPosition_t& start);
  int32_t SetMMResult(const ovnMMResult_t& result);
  int32_t SetRegionFlag(uint32_t flag);
  int32_t CheckOnOffRoute(uint8_t* offRoute, int32_t* element);

  const ovnOffRouteConfig_t& Config() const { return m_Config; }
  void SetConfig(const ovnOffRouteConfig_t& config) { m_Config = config; }
  bool IsLatched() const { return m_bLatched; }
  int32_t DistanceOffRoute() const { return m_nDistOffRoute; }
  int32_t OffRouteCounter() const { return m_nOffRouteCounter; }

 private:
  int32_t MatchSegmentToRoute();
  bool IsRouteElementSegment(uint32_t index);
  int32_t SnapToRouteElement(const ovnRouteElement_t& element);
  int32_t ProcessOnRoadNoRouteMatch(uint8_t* offRoute);
  int32_t ProcessOnRoadMatchedToRoute(int32_t index);
  int32_t ProcessOffRoad(uint8_t* offRoute);
  void Remember(uint8_t offRoute, int32_t element) {
    m_nLastOffRoute = offRoute;
    m_nLastElement = element;
  }

  ovnMMResult_t m_Result;
  ovnCRouteList* m_pRoute = nullptr;
  ovnOffRouteConfig_t m_Config;
  int32_t m_nMode;
  uint32_t m_nRegion = 0;
  kxPosition_t m_LastOnRoad{0, 0};
  int32_t m_nLastMatch = 0;
  bool m_bLatched = false;
  int16_t m_nLastHeading = 0;
  uint16_t m_nElementAttr = 0;
  bool m_bRouteMatched = false;
  bool m_bNewResult = false, m_bNewRegion = false, m_bNewRoute = false;
  bool m_bTurned = false;
  int32_t m_nDistOffRoute = 0;
  int32_t m_nOnRouteRun = 0;
  int32_t m_nOffRouteCounter = 0;
  bool m_bNearEnd = false;
  uint8_t m_nLastOffRoute = 0;
  int32_t m_nLastElement = -1;
  kxCDbSession* m_pSession = nullptr;
};
