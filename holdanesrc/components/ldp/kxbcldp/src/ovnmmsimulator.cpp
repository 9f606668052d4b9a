// Route simulation over the active route list.
#include "ldp/ovnmmsimulator.h"

#include <new>

#include "coords/intgeom.h"
#include "explication/ovnroutelist.h"
#include "ovnerrorlog.h"
#include "vsi/areasearch.h"

namespace {
const char kSource[] = "ovnmapmatchingsimulator";
const float kClassSpeeds[9] = {13.9f, 36.1f, 36.1f, 27.8f, 25.0f, 19.4f, 13.9f, 8.3f, 3.0f};
}  // namespace

float ovnSimClassSpeed(uint32_t roadClass) { return kClassSpeeds[roadClass > 8 ? 8 : roadClass]; }

ovnCMapMatchingSimulator::ovnCMapMatchingSimulator(float timeStep, float speedFactor)
    : m_fTimeStep(timeStep), m_fSpeedFactor(speedFactor) {
  Reset();
}

ovnCMapMatchingSimulator::~ovnCMapMatchingSimulator() { delete m_pSession; }

void ovnCMapMatchingSimulator::Reset() {
  m_bAtStart = 1;
  m_nShapeElement = -1;
  m_pRouteList = nullptr;
  m_nRouteId = -1;
  m_dDistance = 0.0;
  m_nElement = 0;
  m_nElements = 0;
  m_fRouteLength = 0.0f;
  m_bEndReached = 0;
  m_dInElement = 0.0;
  m_LegLengths.clear();
  m_bRepositioned = 0;
  m_nWeek = 0;
  m_fTime = 0.0f;
  m_dLastTick = 0.0;
}

int32_t ovnCMapMatchingSimulator::SetRoute(kxCDbHandle* handle, ovnCRouteList* list,
                                           int32_t routeId) {
  if (handle == nullptr) return -1;
  if (list == nullptr) {
    Reset();
    return 0;
  }
  if (m_pRouteList != nullptr) {
    if (routeId == m_nRouteId)
      m_bEndReached = 0;
    else
      Reset();
  }
  m_pRouteList = list;
  m_nRouteId = routeId;
  list->GetTotalDist(&m_fRouteLength);
  m_nElements = static_cast<int32_t>(list->GetSize());
  if (m_pSession == nullptr) {
    m_pSession = new (std::nothrow) kxCDbSession(handle);
    if (m_pSession == nullptr) return -1;
  }
  return 0;
}

int32_t ovnCMapMatchingSimulator::ReadElement(uint32_t index, ovnRouteElement_t* element) {
  return m_pRouteList->GetRouteElement(index, element);
}

float ovnCMapMatchingSimulator::Speed(const ovnRouteElement_t& e) const {
  return ovnSimClassSpeed(e.roadClass) * m_fSpeedFactor;
}

int32_t ovnCMapMatchingSimulator::Tick(ovnMMResult_t* result) {
  if (m_pSession == nullptr || m_pRouteList == nullptr || m_nElements == 0) return -1;
  float length = 0.0f;
  m_pRouteList->GetTotalDist(&length);
  const int32_t count = static_cast<int32_t>(m_pRouteList->GetSize());
  if (length != m_fRouteLength || count != m_nElements) {
    m_fRouteLength = length;
    m_nElements = count;
  }
  int32_t rc = 0;
  if (m_bRepositioned == 0) rc = Step();
  if (GetLocalMMResult(result) != 0) {
    ovnErrorLogPost(kSource, 302, "Simulation: GetLocalMMResult FAILED");
    return -1;
  }
  m_bRepositioned = 0;
  return rc;
}

int32_t ovnCMapMatchingSimulator::Step() {
  if (m_pRouteList == nullptr || m_nElements == 0) return -1;
  if (m_bEndReached != 0) {
    m_dLastTick = 0.0;
    return static_cast<int32_t>(m_dDistance);
  }
  ovnRouteElement_t e;
  if (ReadElement(static_cast<uint32_t>(m_nElement), &e) != 0) {
    ovnErrorLogPost(kSource, 337, "Simulation: GetRouteElement FAILED");
    return -1;
  }
  m_dLastTick = 0.0;
  float t = m_fTimeStep;
  bool ranOut = false;
  while (t > 0.0001f) {
    if (m_bAtStart != 0 && m_nElement == 0) {
      if (m_dInElement < 0.0) m_dInElement = 0.0;
      m_bAtStart = 0;
    }
    const double remaining = static_cast<double>(e.length) - m_dInElement;
    const float v = Speed(e);
    const double needed = remaining / v;
    if (needed >= t) {
      const double d = static_cast<double>(v) * t;
      m_dDistance += d;
      m_dInElement += d;
      m_fTime += t;
      m_dLastTick += d;
      ranOut = true;
      break;
    }
    if (m_nElement + 1 >= m_nElements) {
      m_dDistance = m_fRouteLength + 0.5;
      m_dInElement = e.length;
      m_fTime += static_cast<float>(needed);
      m_dLastTick += remaining;
      m_bEndReached = 1;
      break;
    }
    ++m_nElement;
    if (ReadElement(static_cast<uint32_t>(m_nElement), &e) != 0) {
      ovnErrorLogPost(kSource, 337, "Simulation: GetRouteElement FAILED");
      return -1;
    }
    m_dDistance += remaining;
    m_dInElement = 0.0;
    m_fTime += static_cast<float>(needed);
    m_dLastTick += remaining;
    t -= static_cast<float>(needed);
  }
  if (!ranOut && m_dInElement < 0.0) m_dInElement = 0.0;
  if (m_fTime < 0.0f) m_fTime = 0.0f;
  return static_cast<int32_t>(m_dDistance);
}

int32_t ovnCMapMatchingSimulator::Move(int32_t metres) {
  ovnRouteElement_t e;
  if (ReadElement(static_cast<uint32_t>(m_nElement), &e) != 0) return -1;
  double rest = metres;
  if (rest > 0) {
    while (rest > 0) {
      double remaining;
      if (m_bAtStart != 0 && m_nElement == 0) {
        const double seg = GetSegLength(e.segId, m_pSession);
        if (m_dInElement == 0.0) m_dInElement = seg - e.length;
        if (m_dInElement < 0.0) m_dInElement = 0.0;
        remaining = seg - m_dInElement;
      } else {
        remaining = static_cast<double>(e.length) - m_dInElement;
      }
      const float v = Speed(e);
      if (remaining >= rest) {
        m_dDistance += rest;
        m_dInElement += rest;
        m_fTime += static_cast<float>(rest / v);
        break;
      }
      if (m_nElement + 1 >= m_nElements) {
        m_dDistance = m_fRouteLength;
        m_dInElement = e.length;
        m_fTime += static_cast<float>(remaining / v);
        break;
      }
      ++m_nElement;
      if (ReadElement(static_cast<uint32_t>(m_nElement), &e) != 0) return -1;
      m_dDistance += remaining;
      m_dInElement = 0.0;
      m_fTime += static_cast<float>(remaining / v);
      rest -= remaining;
    }
  } else {
    while (rest < 0) {
      const float v = Speed(e);
      if (m_dInElement + rest >= 0.0) {
        m_dInElement += rest;
        m_dDistance += rest;
        m_fTime += static_cast<float>(rest / v);
        break;
      }
      if (m_nElement == 0) {
        m_dDistance = 0.0;
        m_dInElement = 0.0;
        break;
      }
      m_dDistance -= m_dInElement;
      rest += m_dInElement;
      m_fTime -= static_cast<float>(m_dInElement / v);
      --m_nElement;
      if (ReadElement(static_cast<uint32_t>(m_nElement), &e) != 0) return -1;
      m_dInElement = e.length;
    }
  }
  if (m_fTime < 0.0f) m_fTime = 0.0f;
  return static_cast<int32_t>(m_dDistance);
}

int32_t ovnCMapMatchingSimulator::Reposition(int32_t position, int32_t kind) {
  if (m_pRouteList == nullptr) return -1;
  double delta = 0.0;
  switch (kind) {
    case OVN_SIM_ABSOLUTE: delta = position - m_dDistance; break;
    case OVN_SIM_RELATIVE: delta = position; break;
    case OVN_SIM_FROM_END: delta = (m_fRouteLength + position) - m_dDistance; break;
    default: break;
  }
  if (m_dDistance + delta > m_fRouteLength) delta = m_fRouteLength - m_dDistance;
  if (m_dDistance + delta < 0.0) delta = -m_dDistance;
  if (static_cast<int32_t>(delta) != 0) Move(static_cast<int32_t>(delta));
  m_dLastTick = 0.0;
  m_bRepositioned = 1;
  return static_cast<int32_t>(m_dDistance);
}

int32_t ovnCMapMatchingSimulator::GetLocalMMResult(ovnMMResult_t* result) {
  if (result == nullptr || m_pSession == nullptr) return -1;
  ovnRouteElement_t e;
  if (ReadElement(static_cast<uint32_t>(m_nElement), &e) != 0) return -1;
  if (m_nShapeElement != m_nElement) {
    ovnShapePointList_t list;
    if (ovnRetrieveSegShapePointsMapUnits(e.segId, &list, m_pSession) != 0 || list.m_nCount < 2)
      return -1;
    m_MapShape.assign(list.m_pPoints, list.m_pPoints + list.m_nCount);
    m_Shape.clear();
    for (const kxPosition_t& p : m_MapShape) {
      kxPosition_t deg(0, 0);
      ovnMapUnitsToPosition(p.x, p.y, &deg, m_pSession);
      m_Shape.push_back(deg);
    }
    m_LegLengths.clear();
    for (size_t i = 0; i + 1 < m_Shape.size(); ++i)
      m_LegLengths.push_back(ovnPositionDistanceDouble(m_Shape[i], m_Shape[i + 1]));
    m_nShapeElement = m_nElement;
  }
  const bool forward = ovnIsSegmentEndPoint(e.segId, e.position, m_pSession) != 0;
  const int32_t legs = static_cast<int32_t>(m_LegLengths.size());
  auto point = [&](int32_t walkIndex) -> size_t {
    return forward ? static_cast<size_t>(walkIndex) : m_Shape.size() - 1 - walkIndex;
  };
  auto legLength = [&](int32_t walkLeg) {
    return m_LegLengths[forward ? walkLeg : legs - 1 - walkLeg];
  };
  float d = static_cast<float>(m_dInElement);
  int32_t leg = 0;
  while (leg < legs && d > 0.0f && d > legLength(leg)) {
    d -= legLength(leg);
    ++leg;
  }
  kxPosition_t place(0, 0);
  size_t a, b;
  if (leg < legs) {
    a = point(leg);
    b = point(leg + 1);
    const float len = legLength(leg);
    const float f = len > 0.0f ? d / len : 0.0f;
    place.x = m_Shape[a].x + static_cast<int32_t>((m_Shape[b].x - m_Shape[a].x) * f);
    place.y = m_Shape[a].y + static_cast<int32_t>((m_Shape[b].y - m_Shape[a].y) * f);
  } else {
    a = point(legs - 1);
    b = point(legs);
    place = m_Shape[b];
  }
  const int16_t heading =
      static_cast<int16_t>(ovnMapUnitsBearing(m_pSession, m_MapShape[a], m_MapShape[b]));

  ovnMMResult_t r;
  r.m_Matched.m_Segment = e.segId;
  r.m_Matched.m_Point = e.position;
  r.m_Matched.m_nDirection = forward ? 1 : 0;
  const int32_t ahead = static_cast<int16_t>(static_cast<int32_t>(e.length - m_dInElement));
  const int32_t behind = static_cast<int16_t>(static_cast<int32_t>(m_dInElement));
  r.m_Matched.m_nDistAhead = static_cast<uint32_t>(ahead);
  r.m_Matched.m_nDistBehind = static_cast<uint32_t>(behind);
  ovnSegmentInfo_t info;
  ovnLocus_t locus;
  if (ovnGetSegmentInfo(e.segId, &info, m_pSession) == 0 &&
      ovnBuildLocusAtDistance(info, e.position, static_cast<uint32_t>(behind), &locus,
                              m_pSession) == 0) {
    r.m_Engine.m_Segment = locus.m_Segment;
    r.m_Engine.m_nRelPosition = locus.m_nSpot;
    r.m_Engine.m_nDirectionFlag = locus.m_nSide;
    r.m_Engine.m_Point = place;
  }
  r.m_nLongitude = place.x;
  r.m_nLatitude = place.y;
  r.m_nOutLongitude = place.x;
  r.m_nOutLatitude = place.y;
  r.m_fAltitude = 0.0f;
  r.m_nGPSWeek = m_nWeek;
  r.m_fGPSTimeOfWeek = m_fTime;
  r.m_nOutHeading = heading;
  r.m_nHeading = heading;
  r.m_nStatus = OVN_MM_STATUS_ON_ROAD;
  r.m_nMotion = static_cast<int16_t>(m_dLastTick);
  r.m_nSpeed = static_cast<int16_t>(ovnSimClassSpeed(e.roadClass));
  r.m_nFOM = 101;
  *result = r;
  return 0;
}
