// A straight synthetic road for the on-road tests: six segments of about
// 1000 m eastwards along latitude 1 degree, the route along them (class 3)
// and three maneuvers (start, a turn at the end of element 2, arrival at
// the end of element 5); a side road well north of the route.
#pragma once

#include <vector>

#include "explication/ovnmaneuverlist.h"
#include "explication/ovnroutelist.h"
#include "kxdb/roadnetwork.h"
#include "ovnguidancerecords.h"
#include "ovntest/fakemapdb.h"

namespace onroadtest {

constexpr int32_t kX0 = 100000;
constexpr int32_t kY0 = 100000;
constexpr int32_t kStep = 900;  // units per segment

class Road {
 public:
  // `lastUnits`: the length of the last segment in units.
  explicit Road(int segments = 6, int32_t lastUnits = kStep) {
    for (int i = 0; i < segments; ++i) {
      const int32_t end = i + 1 == segments ? kX0 + i * kStep + lastUnits : kX0 + (i + 1) * kStep;
      segs.push_back(db.AddSegment({{kX0 + i * kStep, kY0}, {end, kY0}}));
      ovnRouteElement_t e;
      e.segId = segs.back();
      e.position = kxPosition_t(kX0 + i * kStep, kY0);
      kxDbGetSegmentLength(db.Session(), &e.segId, &e.length);
      e.roadClass = 3;
      lengths.push_back(e.length);
      route.AddRouteElement(e);
    }
    route.ComputeRemaining();
    side = db.AddSegment({{kX0 + 450, kY0 + 500}, {kX0 + 450, kY0 + 1400}});
  }

  // Start, turn (type 7, detail 1) after element 2, arrival after the last.
  void AddManeuvers(int32_t firstType = 1, int32_t turnType = 7, int32_t lastType = 21) {
    const int32_t n = static_cast<int32_t>(segs.size());
    Add(firstType, 0, 0, 0);
    Add(turnType, 1, 2, lengths[0] + lengths[1] + lengths[2]);
    uint32_t rest = 0;
    for (int32_t i = 3; i < n; ++i) rest += lengths[i];
    Add(lastType, 0, static_cast<uint16_t>(n - 1), rest);
  }

  void Add(int32_t type, int32_t detail, uint16_t routeIndex, uint32_t distance) {
    ovnCManListElement m;
    m.SetManeuverType(type);
    m.SetManeuverDetail(detail);
    m.SetRouteIndex(routeIndex);
    m.SetDistance(distance);
    m.SetTime(distance / 18);
    const int32_t x = routeIndex == 0 && type <= 2 ? kX0 : kX0 + (routeIndex + 1) * kStep;
    m.SetPosition(x, kY0);
    maneuvers.AddManeuver(m);
  }

  // A fix matched to element k with `ahead` metres left on it.
  ovnMMResult_t OnElement(uint32_t k, uint32_t ahead, int16_t moved = 100, int16_t speed = 15) {
    ovnMMResult_t r;
    r.m_Matched.m_Segment = segs[k];
    r.m_Matched.m_nDistAhead = ahead;
    r.m_Matched.m_nDistBehind = lengths[k] - ahead;
    r.m_Matched.m_nDirection = 1;
    const int32_t x =
        kX0 + static_cast<int32_t>(k) * kStep +
        static_cast<int32_t>(static_cast<int64_t>(lengths[k] - ahead) * kStep / lengths[k]);
    r.m_Matched.m_Point = kxPosition_t(x, kY0);
    r.m_nLongitude = x;
    r.m_nLatitude = kY0;
    r.m_nStatus = OVN_MM_STATUS_ON_ROAD;
    r.m_nMotion = moved;
    r.m_nSpeed = speed;
    r.m_nHeading = 90;
    r.m_nFOM = 50;
    r.m_nSignalLevel = 5;
    return r;
  }

  // A fix matched to the side road, about `north` units north of the
  // route near its start.
  ovnMMResult_t OnSideRoad(int32_t north, int16_t moved = 10) {
    ovnMMResult_t r;
    r.m_Matched.m_Segment = side;
    r.m_Matched.m_nDistAhead = 300;
    r.m_Matched.m_nDistBehind = 300;
    r.m_nLongitude = kX0 + 450;
    r.m_nLatitude = kY0 + north;
    r.m_Matched.m_Point = kxPosition_t(r.m_nLongitude, r.m_nLatitude);
    r.m_nStatus = OVN_MM_STATUS_ON_ROAD;
    r.m_nMotion = moved;
    r.m_nSpeed = 10;
    r.m_nHeading = 0;
    r.m_nFOM = 50;
    r.m_nSignalLevel = 5;
    return r;
  }

  ovntest::FakeMapDb db;
  std::vector<kxSegID_t> segs;
  std::vector<uint32_t> lengths;
  kxSegID_t side;
  ovnCRouteList route;
  ovnCManeuverList maneuvers;
};

}  // namespace onroadtest
