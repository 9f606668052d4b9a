/*
 * Decides from map-matching results whether the user is still on the road route. The setters store
 * an input and mark it as new; CheckOnOffRoute does the work and, with nothing new, repeats its
 * remembered answer. A fix on a road is looked up in the route: a hit clears the latch and the
 * count, a miss adds distance and count until the limits are passed. A fix off road is judged, if
 * configured, by its distance from the last position kept. The latch holds until a match or a
 * reset. Set the route before region and result, because setting it clears both.
 */
#include "onroadguidance/ovnoffroutedetect.h"

#include <cstdio>

#include "ce/debug.h"
#include "coords/intgeom.h"
#include "ovnerrorlog.h"
#include "vsi/segments.h"

namespace {

const char kSource[] =
    "holdanesrc/velta/utilities/ovnnavigationutils/projects/ovnonroadguidance/private/"
    "ovnoffroutedetect";

// A macro and not a function, so that __LINE__ is the line of the failing call.
#define POST(message) ovnErrorLogPost(kSource, __LINE__, (message))

void Trace(const char* text) {
  if ((ovnDebugZoneMask & OVN_ZONE_OFF_ROUTE) == 0) return;
  NKDbgPrintfW(u"%S", text);
}

// Entry 1 serves mode 1, entry 0 the other modes. Both leave offRoadCheck at 0, so unmatched fixes
// after a route match are judged only once SetConfig turns it on.
constexpr ovnOffRouteConfig_t kConfig[2] = {{1000, 400, 0, 3, 2}, {100, 40, 0, 3, 2}};

// The brace lists depend on the order a, c, b, d. a and b are metres, c and d are counts; {150, 6,
// 300, 12} pairs 150 m with a count of 6 and 300 m with 12.
struct Limits {
  int32_t a, c, b, d;
};

// No-route-match thresholds, mode 0: [row][region][turned].
constexpr Limits kModeZero[3][2][2] = {
    {{{150, 6, 300, 12}, {75, 4, 150, 8}}, {{150, 8, 300, 16}, {75, 4, 150, 8}}},
    {{{100, 4, 200, 10}, {50, 3, 100, 6}}, {{100, 6, 200, 12}, {50, 3, 100, 6}}},
    {{{50, 3, 100, 8}, {25, 3, 50, 5}}, {{50, 5, 100, 10}, {25, 3, 50, 5}}},
};
// The counts are 0 because mode 1 decides by distance alone.
constexpr Limits kModeOne[3] = {{15, 0, 30, 0}, {10, 0, 20, 0}, {5, 0, 10, 0}};

}  // namespace

ovnCOffRouteDetect::ovnCOffRouteDetect(kxCDbHandle* handle, int32_t mode)
    : m_Config(kConfig[mode == 1 ? 1 : 0]), m_nMode(mode) {
  m_pSession = new kxCDbSession(handle);
  Reset();
}

ovnCOffRouteDetect::~ovnCOffRouteDetect() { delete m_pSession; }

// Keeps the mode, the configuration and the session. The route is only let go, not deleted, so its
// owner must keep it alive while it is set here.
void ovnCOffRouteDetect::Reset() {
  m_pRoute = nullptr;
  m_nRegion = 0;
  m_Result = ovnMMResult_t();
  m_LastOnRoad = kxPosition_t(0, 0);
  m_nLastMatch = 0;
  m_bLatched = m_bRouteMatched = false;
  m_bNewResult = m_bNewRegion = m_bNewRoute = false;
  m_bTurned = m_bNearEnd = false;
  m_nDistOffRoute = m_nOnRouteRun = m_nOffRouteCounter = 0;
  Remember(0, -1);
}

// A null route clears the detector and succeeds, after which CheckOnOffRoute returns -1. An empty
// route is refused, but the earlier state is gone by then.
int32_t ovnCOffRouteDetect::SetRouteList(ovnCRouteList* route, const kxPosition_t& start) {
  Reset();
  m_pRoute = route;
  if (route == nullptr) return 0;
  if (route->GetSize() == 0) return -1;
  m_bNewRoute = true;
  m_LastOnRoad = start;
  return 0;
}

int32_t ovnCOffRouteDetect::SetMMResult(const ovnMMResult_t& result) {
  m_Result = result;
  m_bNewResult = true;
  return 0;
}

int32_t ovnCOffRouteDetect::SetRegionFlag(uint32_t flag) {
  m_nRegion = flag;
  m_bNewRegion = true;
  return 0;
}

int32_t ovnCOffRouteDetect::CheckOnOffRoute(uint8_t* offRoute, int32_t* element) {
  uint8_t flag = 0;
  int32_t index = -1;
  auto answer = [&](uint8_t f, int32_t i) {
    flag = f;
    index = i;
    if (offRoute != nullptr) *offRoute = f;
    if (element != nullptr) *element = i;
  };
  answer(0, -1);
  if (m_pRoute == nullptr) {
    POST("Calling CheckOnOffRoute with no RouteList set");
    Remember(0, -1);
    return -1;
  }
  if (!m_bNewResult && !m_bNewRegion && !m_bNewRoute) {
    answer(m_nLastOffRoute, m_nLastElement);
    return 0;
  }
  m_bNewResult = m_bNewRegion = m_bNewRoute = false;
  // Compared with the heading of the last fix matched to the route. Once set, the flag stays until
  // Reset and selects the tighter limits.
  if (m_nMode == 0 && ovnAbsHeadingDiff(m_nLastHeading, m_Result.m_nHeading) > 50) m_bTurned = true;
  const bool matched = m_Result.m_nStatus == OVN_MM_STATUS_ON_ROAD;
  const int32_t m = matched ? MatchSegmentToRoute() : -1;
  if (matched && m == -1) {
    uint8_t off = 0;
    if (ProcessOnRoadNoRouteMatch(&off) != 0) {
      POST("ProcessOnRoad_NoRouteMatch failed");
      Remember(flag, index);
      return -1;
    }
    // The caller gets 0 and -1 this time, but a repeat call without new input returns the answer
    // remembered before, such as the last matched element.
    if (off == 0) return 0;  // on route for now, not remembered
    answer(1, -1);
  } else if (matched) {
    if (ProcessOnRoadMatchedToRoute(m) != 0) {
      POST("ProcessOnRoad_MatchedToRoute failed");
      Remember(flag, index);
      return -1;
    }
    answer(0, m);
  } else if (!m_bRouteMatched) {
    // The start point follows the user until the route is first matched.
    // Its second test compares a quantity that is always 0 here, so an
    // unmatched fix before the first match never declares off route.
    if (m_Result.m_nSignalLevel != 0)
      m_LastOnRoad = kxPosition_t(m_Result.m_nLongitude, m_Result.m_nLatitude);
  } else if (m_Config.offRoadCheck != 0) {
    uint8_t off = 0;
    if (ProcessOffRoad(&off) != 0) {
      POST("ProcessOffRoad() failed");
      return -1;
    }
    answer(off, -1);
  }
  Remember(flag, index);
  return 0;
}

int32_t ovnCOffRouteDetect::MatchSegmentToRoute() {
  if (m_Result.m_nStatus != OVN_MM_STATUS_ON_ROAD) return -1;
  ovnSegEndPoints_t attr;
  if (kxDbGetSegmentAttributes(m_pSession, &m_Result.m_Matched.m_Segment, &attr) != KX_DB_OK) {
    POST("FAILED TO GET SEG DATA");
    return -1;
  }
  const uint32_t size = m_pRoute->GetSize();
  int32_t found = -1;
  if (size > 0x7FFFFFFEu) {
    POST("Route List size exceeds guidance capability");
    return -1;
  }
  // The search starts one element before the last match and wraps round: after a match at 7 in a
  // route of 10 it tries 6, 7, 8, 9, then 0 to 5. If a segment occurs twice in the route, the
  // occurrence reached first in this order wins.
  uint32_t start = m_nLastMatch > 0 ? static_cast<uint32_t>(m_nLastMatch - 1) : 0;
  if (start >= size) start = 0;
  for (uint32_t n = 0; n < size; ++n) {
    const uint32_t i = (start + n) % size;
    if (IsRouteElementSegment(i)) {
      found = static_cast<int32_t>(i);
      break;
    }
  }
  char line[96];
  if (found >= 0) {
    m_nLastMatch = found;
    m_bRouteMatched = true;
    std::snprintf(line, sizeof line, "\n++ ++++++++++++ Curent Segment Matches RouteList[%d]",
                  found);
    Trace(line);
    std::snprintf(line, sizeof line, "\n++ Current Segment FromBaseMap  = %d",
                  attr.m_bNonRoadClass);
    Trace(line);
  } else {
    Trace("\n+++++++++ Current Segment Mismatching All Route Segments ++++++++++");
  }
  // Near either end of the matched segment.
  ovnSegmentInfo_t info;
  // If the segment cannot be read, the freeway bit stays and the widest end margins apply.
  uint16_t bits = OVN_ATTR_FREEWAY;
  if (ovnGetSegmentInfo(m_Result.m_Matched.m_Segment, &info, m_pSession) == 0)
    ovnSetSegmentAttributes(&bits, info);
  const bool one = m_nMode == 1;
  uint32_t ahead = one ? 5 : 50, behind = one ? 8 : 80;
  if (bits & OVN_ATTR_FREEWAY) {
    ahead = one ? 10 : 100;
    behind = one ? 12 : 120;
  } else if (bits & OVN_ATTR_RAMP) {
    ahead = one ? 8 : 80;
    behind = one ? 10 : 100;
  }
  // Only a route match away from both ends clears the flag. It therefore survives a run of
  // unmatched segments, where it makes the counter rise by 2 for each fix.
  if (m_Result.m_Matched.m_nDistAhead < ahead || m_Result.m_Matched.m_nDistBehind < behind)
    m_bNearEnd = true;
  else if (found >= 0)
    m_bNearEnd = false;
  return found;
}

bool ovnCOffRouteDetect::IsRouteElementSegment(uint32_t index) {
  const ovnRouteElement_t* element = m_pRoute->GetRouteElementPtr(index);
  if (element == nullptr) return false;
  const kxSegID_t& seg = m_Result.m_Matched.m_Segment;
  const int32_t c = kxDbCompareSegID(m_pSession, &element->segId, &seg);
  if (c == 1 || c == 2) return true;
  if (c != 0) {
    POST("UNHANDLED SEG COMPARE RESULT");
    return false;
  }
  ovnSegEndPoints_t mine, theirs;
  if (kxDbGetSegmentAttributes(m_pSession, &seg, &mine) != KX_DB_OK ||
      kxDbGetSegmentAttributes(m_pSession, &element->segId, &theirs) != KX_DB_OK) {
    POST("GetSegmentData failed");
    return false;
  }
  int32_t cross = 0;
  // The segment with m_bNonRoadClass set has to be the first argument, hence the two mirrored
  // calls.
  if (mine.m_bNonRoadClass && !theirs.m_bNonRoadClass) {
    cross = ovnIsSameSegmentInDetailedMap(seg, element->segId, m_pSession);
  } else if (theirs.m_bNonRoadClass && !mine.m_bNonRoadClass) {
    cross = ovnIsSameSegmentInDetailedMap(element->segId, seg, m_pSession);
  } else if (mine.m_bNonRoadClass && theirs.m_bNonRoadClass) {
    POST("HAVE NOT IMPLEMENTED HANDLING FOR PARTIAL BASEMAP MATCH!!!!!");
    return false;
  } else {
    return false;
  }
  if (cross < 0 || cross > 2) POST("Unhandled result");
  if (cross != 1) return false;
  // Rewrites the stored result in terms of the route's segment, so the near-end test that follows
  // in MatchSegmentToRoute uses distances along that segment.
  SnapToRouteElement(*element);
  return true;
}

int32_t ovnCOffRouteDetect::SnapToRouteElement(const ovnRouteElement_t& element) {
  m_Result.m_Matched.m_Segment = element.segId;
  m_Result.m_Matched.m_Point = element.position;
  ovnSegmentInfo_t info;
  if (ovnGetSegmentInfo(element.segId, &info, m_pSession) != 0) {
    POST("GetSegData Failure");
    return -1;
  }
  kxPosition_t from = info.m_Attr.m_StartPos, to = info.m_Attr.m_EndPos;
  if (info.m_Attr.m_StartPos == element.position) {
    m_Result.m_Matched.m_nDirection = 0;
  } else {
    m_Result.m_Matched.m_nDirection = 1;
    std::swap(from, to);
  }
  const kxPosition_t here(m_Result.m_nLongitude, m_Result.m_nLatitude);
  // The length is split in proportion to the straight distances to the two nodes: e = 30, f = 90
  // and a length of 200 give 30 * 200 / 120 = 50 ahead and 150 behind.
  const uint64_t e = static_cast<uint64_t>(ovnPositionDistance(here, from));
  const uint64_t f = static_cast<uint64_t>(ovnPositionDistance(here, to));
  const uint64_t length = info.GetLength();
  // On both nodes at once (a segment of no extent) the fix is at its start.
  const uint64_t ahead = e + f == 0 ? length : e * length / (e + f);
  m_Result.m_Matched.m_nDistAhead = static_cast<uint32_t>(ahead);
  m_Result.m_Matched.m_nDistBehind = static_cast<uint32_t>(length - ahead);
  return 0;
}

int32_t ovnCOffRouteDetect::ProcessOnRoadNoRouteMatch(uint8_t* offRoute) {
  *offRoute = 0;
  m_nOnRouteRun = 0;
  m_nDistOffRoute += m_Result.m_nMotion;
  // Away from segment ends, mode 0 counts 1, 2, 3, 4, 6, 8, so a longer absence weighs more.
  if (m_bNearEnd)
    m_nOffRouteCounter += 2;
  else if (m_nMode == 0)
    m_nOffRouteCounter += m_nOffRouteCounter < 4 ? 1 : 2;
  else
    m_nOffRouteCounter = 0;
  if (m_bLatched) {
    *offRoute = 1;
    return 0;
  }
  ovnSegmentInfo_t info;
  uint16_t bits = 0;
  int row = 0;
  // Until the route is first matched the limits are stretched, by 3 / 2 in the built-in
  // configuration. An unreadable segment gets the unscaled freeway row.
  bool scale = !m_bRouteMatched;
  if (ovnGetSegmentInfo(m_Result.m_Matched.m_Segment, &info, m_pSession) != 0) {
    POST("Failed to Get Segment in ORD");
    scale = false;
  } else {
    ovnSetSegmentAttributes(&bits, info);
    row = (bits & OVN_ATTR_FREEWAY) ? 0 : (bits & OVN_ATTR_RAMP) ? 1 : 2;
  }
  Limits l = m_nMode == 1 ? kModeOne[row] : kModeZero[row][m_nRegion == 1][m_bTurned];
  if (scale && m_Config.scaleDenominator != 0) {
    const int32_t num = static_cast<int32_t>(m_Config.scaleNumerator);
    const int32_t den = static_cast<int32_t>(m_Config.scaleDenominator);
    // Integer division cuts the result: {50, 3, 100, 8} becomes {75, 4, 150, 12}, so a count of 4
    // and more than 75 m then mean off route.
    l = {l.a * num / den, l.c * num / den, l.b * num / den, l.d * num / den};
  }
  bool off;
  if (m_nMode == 1)
    off = m_nDistOffRoute > l.b || m_nDistOffRoute > l.a;
  else
    off = (m_nOffRouteCounter >= l.d && m_nDistOffRoute > l.b) ||
          (m_nOffRouteCounter >= l.c && m_nDistOffRoute > l.a);
  if (off) {
    m_bLatched = true;
    m_LastOnRoad = kxPosition_t(m_Result.m_nLongitude, m_Result.m_nLatitude);
    *offRoute = 1;
  }
  return 0;
}

int32_t ovnCOffRouteDetect::ProcessOnRoadMatchedToRoute(int32_t index) {
  // The distance is cleared only by the third match in a row, while latch and counter are cleared
  // by the first. After 120 m off route, one stray match and 40 m more, the sum is 160 m.
  if (m_nOnRouteRun < 3 && ++m_nOnRouteRun == 3) m_nDistOffRoute = 0;
  m_LastOnRoad = kxPosition_t(m_Result.m_nLongitude, m_Result.m_nLatitude);
  m_nLastHeading = m_Result.m_nHeading;
  m_nOffRouteCounter = 0;
  m_bLatched = false;
  const ovnRouteElement_t* element = m_pRoute->GetRouteElementPtr(static_cast<uint32_t>(index));
  if (element == nullptr) {
    POST("Failed to Get RLElement");
    m_nElementAttr = 0;
    return -1;
  }
  // Bit 0 is kept for ProcessOffRoad, which picks its limits by it when later fixes have no road.
  m_nElementAttr = element->attributes & 0x1;
  return 0;
}

int32_t ovnCOffRouteDetect::ProcessOffRoad(uint8_t* offRoute) {
  *offRoute = 0;
  if (m_bLatched) {
    *offRoute = 1;
    return 0;
  }
  const kxPosition_t here(m_Result.m_nLongitude, m_Result.m_nLatitude);
  // Straight distance from the last kept position, not the distance travelled.
  const int32_t d = ovnPositionDistance(m_LastOnRoad, here);
  int32_t first = 0, second = 0;
  if (m_nElementAttr != 0) {
    if (m_nMode == 0) {
      first = m_nRegion == 1 ? 200 : 500;
      second = m_nRegion == 1 ? 200 : 750;
    } else {
      first = m_nRegion == 1 ? 20 : 50;
      second = m_nRegion == 1 ? 20 : 75;
    }
  } else {
    first = m_nMode == 0 ? 350 : 35;
    second = m_nMode == 0 ? 500 : 50;
  }
  // In mode 0 the shorter limit counts only after a turn: with the attribute bit clear, 400 m is
  // off route if the heading has swung, otherwise it takes more than 500 m.
  const bool off =
      m_nMode == 0 ? ((m_bTurned && d > first) || d > second) : (d > first || d > second);
  if (off) {
    m_bLatched = true;
    m_LastOnRoad = here;
    *offRoute = 1;
  }
  return 0;
}
