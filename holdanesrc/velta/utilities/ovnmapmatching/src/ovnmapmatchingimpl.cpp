// The matching engine: per fix, figures of merit from the receiver's
// accuracy, the matching position, the turn state, the adaptive threshold,
// the candidates' positions and their scoring, then the result.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "explication/ovnroutelist.h"
#include "mm/ovnmmengine.h"
#include "ovnerrorlog.h"

namespace {
const char kSource[] = "ovnmapmatchingimpl";

int32_t Clamp100(int32_t v) { return v > 100 ? 100 : v; }
}  // namespace

// The session and the tree are owned here; the route list belongs to the caller and is left alone.
ovnCMapMatchingImpl::~ovnCMapMatchingImpl() {
  m_Tree.Free();
  delete m_pSession;
}

// Returns -1 only if the tree cannot be allocated. With a null handle or an invalid session the
// engine still starts: MatchOneFix passes raw fixes through while m_pSession is null, and
// SetDBHandle can supply a session later.
int32_t ovnCMapMatchingImpl::Init(kxCDbHandle* handle, const ovnMMParams_t* params) {
  m_Input = ovnMMInput_t();
  m_Pos = ovnMMPosition_t();
  m_Pos.m_nMode = OVN_MM_MODE_VEHICLE;
  m_nPrevMode = OVN_MM_MODE_VEHICLE;
  if (params != nullptr)
    m_Params = *params;
  else
    ovnCMapMatching::InitDefaultParams(m_Params);
  if (handle != nullptr) {
    m_pSession = new (std::nothrow) kxCDbSession(handle);
    if (m_pSession != nullptr && !m_pSession->IsValid()) {
      ovnErrorLogPost(kSource, 140, "Routing DB is not initialized");
      delete m_pSession;
      m_pSession = nullptr;
    }
  } else {
    ovnErrorLogPost(kSource, 150, "DbHandle is NULL in init of MapMatching");
  }
  if (m_Tree.Allocate(m_Params.m_nTreePoolSize) != 0) {
    ovnErrorLogPost(kSource, 160, "Memory Allocation Failed");
    return -1;
  }
  return 0;
}

int32_t ovnCMapMatchingImpl::SetDBHandle(kxCDbHandle* handle) {
  // Segment ids in the nodes are used together with the session, so the whole tree goes with it, a
  // kept node included. If the new handle fails, m_pSession stays null and fixes pass through
  // unmatched.
  m_Tree.Empty(true);
  delete m_pSession;
  m_pSession = nullptr;
  if (handle == nullptr) {
    ovnErrorLogPost(kSource, 200, "SetDBHandle:Invalid DB Handle");
    return -1;
  }
  m_pSession = new (std::nothrow) kxCDbSession(handle);
  if (m_pSession == nullptr || !m_pSession->IsValid()) {
    ovnErrorLogPost(kSource, 210, "Routing DB is not initialized");
    delete m_pSession;
    m_pSession = nullptr;
    return -1;
  }
  return 0;
}

// A mode out of range changes nothing. A valid one overwrites four live parameters with the
// profile row, including values the caller gave to Init. Going to off or point-to-point drops the
// route flag, and switching back does not raise it again; that takes another SetRouteList.
int32_t ovnCMapMatchingImpl::SetMode(int32_t mode) {
  if (mode < 0 || mode >= OVN_MM_MODE_COUNT) return -1;
  m_nPrevMode = m_Pos.m_nMode;
  m_Pos.m_nMode = mode;
  if (mode == OVN_MM_MODE_OFF || mode == OVN_MM_MODE_POINT_TO_POINT) m_bRouteActive = 0;
  m_Tree.Empty(false);
  const ovnMMProfile_t& p = m_Params.m_Profiles[mode];
  m_Params.m_nDistBetweenSegSearch = p.DistBetweenSegSearch;
  m_Params.m_nSegSearchDist = p.SegSearchDist;
  m_Params.m_nMinSegmentFom = static_cast<uint16_t>(p.MinSegmentFom);
  m_Params.m_nHeadingDeviation = p.HeadingDeviation;
  return 0;
}

// Forgets the candidates but keeps the mode, the route, the last fix, the smoothed heading and the
// threshold phase, so matching restarts from the next fix without losing its motion history.
void ovnCMapMatchingImpl::PartialReset() {
  m_Tree.Empty(false);
  m_nMMState = OVN_MM_STATE_OFF_ROAD;
  m_Tree.m_pRoot = nullptr;
  // The kept node, if any, is left in the pool unlinked; free it so the
  // count and the pool agree.
  m_Tree.Empty(true);
  m_nMisses = 0;
  m_Tree.m_NearbySegList.clear();
  m_Tree.m_bHasNearbyList = false;
  m_Tree.m_nCandidateCount = 0;
  // These entries point at nodes just released; MatchOneFix reads entry 0 and must not find an old
  // one.
  for (uint16_t i = 0; i < m_Tree.m_nPoolSize; ++i) m_Tree.m_pPPL[i] = nullptr;
  ++m_nPartialResets;
}

void ovnCMapMatchingImpl::FullReset() {
  PartialReset();
  m_pRouteList = nullptr;
  m_bRouteActive = 0;
}

int32_t ovnCMapMatchingImpl::Reset() {
  FullReset();
  return 0;
}

// The list is borrowed, so it must stay alive while the route is active. In off and point-to-point
// mode the call returns 0 but the list is not taken.
int32_t ovnCMapMatchingImpl::SetRouteList(ovnCRouteList* list) {
  if (m_Pos.m_nMode == OVN_MM_MODE_OFF || m_Pos.m_nMode == OVN_MM_MODE_POINT_TO_POINT) {
    m_bRouteActive = 0;
    return 0;
  }
  m_pRouteList = list;
  m_bRouteActive = 1;
  // State 0 means not asked yet. Answers cached for the previous list would be wrong for this one,
  // so RouteBonus has to query again.
  for (uint16_t i = 0; i < m_Tree.m_nPoolSize; ++i) m_Tree.m_pPool[i].m_nRouteState = 0;
  return 0;
}

int32_t ovnCMapMatchingImpl::ClearRouteList() {
  m_bRouteActive = 0;
  return 0;
}

int32_t ovnCMapMatchingImpl::ProcessPosition(const ovnMMInput_t& input) {
  // A fix nobody read is matched now, before m_Input is overwritten. Smoothing, turn state and
  // travelled distance build on successive fixes, so skipping one would leave a gap in them.
  if (m_bMatched == 0) m_nLastRc = MatchOneFix();
  m_Input = input;
  m_bMatched = 0;
  return 0;
}

// The flag makes repeated getters harmless: a second MatchOneFix on the same input would count the
// travelled distance, misses and threshold phases twice.
void ovnCMapMatchingImpl::MatchIfNeeded() {
  if (m_bMatched != 0) return;
  m_nLastRc = MatchOneFix();
  m_bMatched = 1;
}

int32_t ovnCMapMatchingImpl::GetResult(ovnMMResult_t* result) {
  MatchIfNeeded();
  if (result != nullptr) *result = m_Result;
  return 0;
}

// Never triggers a match, so with a fix pending it still gives the previous result.
int32_t ovnCMapMatchingImpl::PeekResult(ovnMMResult_t* result) const {
  if (result != nullptr) *result = m_Result;
  return 0;
}

// Writes the result directly and leaves m_bMatched alone, so a pending fix is still matched at the
// next getter. If that fix is refused, MatchOneFix keeps these coordinates and changes the status
// to off road.
int32_t ovnCMapMatchingImpl::SetUnmatchedPosition(int32_t longitude, int32_t latitude,
                                                  int16_t heading) {
  m_Result.m_Matched = ovnMMSegment_t();
  m_Result.m_Engine = ovnMMEngineSegment_t();
  m_Result.m_nLongitude = longitude;
  m_Result.m_nLatitude = latitude;
  m_Result.m_nOutLatitude = latitude;
  m_Result.m_nOutLongitude = longitude;
  m_Result.m_nHeading = heading;
  m_Result.m_nOutHeading = heading;
  m_Result.m_nMotion = 0;
  m_Result.m_nSpeed = 0;
  m_Result.m_nStatus = OVN_MM_STATUS_DIRECT;
  m_Result.m_nFOM = OVN_MM_FOM_NONE;
  return 0;
}

// Quality 0 or 1 computes new figures, 4 wears the old ones down, 5 clears them, and other values
// leave them as they were. Example for quality 1 with a position error of 50: u = 10, position 100
// - 30 + 5 = 75, heading 100 - 40 + 5 = 65.
void ovnCMapMatchingImpl::ComputeFoms() {
  const int32_t q = m_Input.m_nFixQuality;
  ovnGpsFOMs_t& s = m_Foms;
  if (q == 0 || q == 1) {
    float u = m_Input.m_fPositionError > 0.0f && m_Input.m_fPositionError < 200.0f
                  ? 0.2f * m_Input.m_fPositionError
                  : m_Input.m_fHDOP;
    if (u < 1.0f) u = 1.0f;
    // With u between 1 and 100 the logarithm runs from 0 to 2, which keeps position at 40 or more
    // and heading at 20 or more.
    if (u > 100.0f) u = 100.0f;
    int32_t pos = static_cast<int32_t>(100.0 - 30.0 * std::log10(u));
    int32_t head = static_cast<int32_t>(100.0 - 40.0 * std::log10(u));
    if (q == 1) {
      pos = Clamp100(pos + 5);
      head = Clamp100(head + 5);
    }
    const int32_t vel = pos;
    // Course means little at low speed: at 0.5 the heading figure loses 10 points, at standstill
    // 15, and it stops at 0.
    if (m_Input.m_fSpeed < 1.5f) {
      const int32_t loss = static_cast<int32_t>((1.5f - m_Input.m_fSpeed) * 10.0f);
      head = head - loss < 1 ? 0 : head - loss;
    }
    s.byGPSPositionFOM = static_cast<uint16_t>(pos);
    s.byGPSHeadingFOM = static_cast<uint16_t>(head);
    s.byGPSVelocityFOM = static_cast<uint16_t>(vel);
  }
  if (q == 4) {
    // One point per fix, stopping at 0 because the fields are unsigned.
    auto drop = [](uint16_t& v) { v = v < 2 ? 0 : static_cast<uint16_t>(v - 1); };
    drop(s.byGPSPositionFOM);
    drop(s.byGPSHeadingFOM);
    drop(s.byGPSVelocityFOM);
  }
  // PrepareMatchPosition refuses states 0 and 2 but goes on matching in state 3. State 0 is left
  // only by a fix with both coordinates non-zero, and state 2 only by quality 0 or 1, so quality 4
  // straight after a loss does not resume matching.
  switch (s.m_nState) {
    case 0:
      if ((q == 0 || q == 1) && m_Input.m_fLatitude != 0.0f && m_Input.m_fLongitude != 0.0f)
        s.m_nState = 1;
      break;
    case 2:
      if (q == 0 || q == 1) s.m_nState = 1;
      break;
    case 3:
      if (q == 0 || q == 1) s.m_nState = 1;
      if (q == 5) s.m_nState = 2;
      break;
    case 1:
      if (q == 4) s.m_nState = 3;
      if (q == 5) s.m_nState = 2;
      break;
    default: break;
  }
  s.byGPSPositionFOM = static_cast<uint16_t>(Clamp100(s.byGPSPositionFOM));
  s.byGPSHeadingFOM = static_cast<uint16_t>(Clamp100(s.byGPSHeadingFOM));
  s.byGPSVelocityFOM = static_cast<uint16_t>(Clamp100(s.byGPSVelocityFOM));
  if (q == 5) s.byGPSPositionFOM = s.byGPSHeadingFOM = s.byGPSVelocityFOM = 0;
}

// Blends the previous heading with the new course by speed: below 1 the old heading stands, above
// 2 the course is taken whole.
float ovnCMapMatchingImpl::SmoothHeading(float dt, float v, float c) {
  float p = m_fSmoothedHeading;
  if (dt > 30.0f) p = c;
  const float w = v < 1.0f ? 0.0f : (v > 2.0f ? 1.0f : v - 1.0f);
  float next;
  // The smaller angle is lifted by 360 so the blend takes the short way round. Example: p = 350, c
  // = 20, v = 1.5 gives 0.5 * 350 + 0.5 * 380 = 365, then 5.
  if (p - c > 180.0f)
    next = (1.0f - w) * p + w * (c + 360.0f);
  else if (p - c < -180.0f)
    next = (1.0f - w) * (p + 360.0f) + w * c;
  else
    next = (1.0f - w) * p + w * c;
  if (next > 360.0f) next -= 360.0f;
  m_fSmoothedHeading = next;
  return next;
}

// Returns false when the fix should not be matched. The later checks run after m_Pos has been
// filled, so m_Pos may then describe a refused fix, while m_LastFix still holds the last accepted
// one.
bool ovnCMapMatchingImpl::PrepareMatchPosition() {
  if (m_Foms.m_nState == 2) {
    m_nMMState = OVN_MM_STATE_GPS_LOST;
    return false;
  }
  if (m_Foms.m_nState == 0) {
    m_nMMState = OVN_MM_STATE_NO_FIX;
    return false;
  }
  float dt = 1.0f;
  const float now = m_Input.m_fTimeOfWeek;
  // A negative time on either side means no usable interval, and one second is assumed; the same
  // goes for gaps over five seconds.
  if (!(m_fPrevTimeOfWeek < 0.0f || now < 0.0f)) {
    // Time of week restarts after 604800 seconds: previous 604799 and now 1 give 2 seconds.
    dt = now < m_fPrevTimeOfWeek ? now + 604800.0f - m_fPrevTimeOfWeek : now - m_fPrevTimeOfWeek;
    if (dt > 5.0f) dt = 1.0f;
  }
  m_Pos.m_fInterval = dt;
  // Without coordinates the previous position stays in m_Pos.
  if (m_Input.m_fLatitude != 0.0f && m_Input.m_fLongitude != 0.0f) {
    const int32_t lon = static_cast<int32_t>(m_Input.m_fLongitude * 100000.0f + 0.5f);
    const int32_t lat = static_cast<int32_t>(m_Input.m_fLatitude * 100000.0f + 0.5f);
    ovnPositionToMapUnits(lon, lat, &m_Pos.m_Position, m_pSession);
  }
  m_Pos.m_fTimeOfWeek = now;
  m_Pos.m_nPositionFOM = m_Foms.byGPSPositionFOM;
  m_Pos.m_nHeadingFOM = static_cast<int16_t>(m_Foms.byGPSHeadingFOM);
  m_Pos.m_nVelocityFOM = static_cast<int16_t>(m_Foms.byGPSVelocityFOM);
  m_Pos.m_nSpeed = static_cast<int16_t>(m_Input.m_fSpeed + 0.5f);
  m_Pos.m_nHeading = static_cast<int16_t>(SmoothHeading(dt, m_Input.m_fSpeed, m_Input.m_fCourse));
  int32_t t = static_cast<int32_t>(m_Input.m_fSpeed * dt * 20.0f + 0.5f);
  if (t < 0) t = 0;
  if (t != 0) {
    // Distance is counted in twentieths of a metre and the remainder is carried, so slow travel is
    // not lost to rounding. Example: 21 twentieths advance 1 metre and carry 1 into the next fix.
    t += m_nAdvanceCarry;
    m_nAdvanceCarry = t % 20;
  }
  m_Pos.m_nAdvanced = static_cast<int16_t>(t / 20);
  m_Pos.m_nHeadingChange = ovnAbsHeadingDiff(m_LastFix.m_nHeading, m_Pos.m_nHeading);
  m_Pos.m_nAdvancedTwo = static_cast<int16_t>(m_Pos.m_nAdvanced + m_LastFix.m_nAdvanced);
  // A speed jump this large is taken as a bad fix. The comparison is with the last accepted fix,
  // not with the refused one.
  if (std::abs(m_LastFix.m_nSpeed - m_Pos.m_nSpeed) > 75.0f * dt) return false;
  if (m_Pos.m_nMode == OVN_MM_MODE_PEDESTRIAN || m_Pos.m_nAdvanced != 0) return true;
  if (m_nMMState != OVN_MM_STATE_NO_FIX &&
      ovnMapUnitsDistance(m_LastFix.m_Position, m_Pos.m_Position, m_pSession) != 0)
    return true;
  // A stationary fix is normally skipped and the old result stands, but the first one after start
  // or signal loss must be matched even without movement.
  return m_nMMState == OVN_MM_STATE_NO_FIX || m_nMMState == OVN_MM_STATE_GPS_LOST;
}

// Sets the score that EvaluateNetwork demands for a match. On road it is low, to hold the match.
// Off road it goes through three phases: four fixes, then just over 200 metres at a strict level,
// then a slow decline to 55.
void ovnCMapMatchingImpl::AdaptiveThreshold() {
  const uint16_t f = m_Pos.m_nPositionFOM;
  uint8_t& th = m_Params.m_nMatchThreshold;
  if (m_nMMState == OVN_MM_STATE_ON_ROAD) {
    th = f > 60 ? 60 : 55;
    m_nThresholdPhase = 0;
    m_nPhaseFixes = 0;
    return;
  }
  // After signal loss the short first phase is skipped and the counters of the later ones start
  // over.
  if (m_nMMState == OVN_MM_STATE_GPS_LOST) {
    m_nThresholdPhase = 1;
    m_nPhaseFixes = m_nPhaseFixes2 = m_nThresholdStep = 0;
    m_nPhaseDistance = 0;
  }
  switch (m_nThresholdPhase) {
    case 0:
      th = f <= 60 ? 65 : 75;
      if (++m_nPhaseFixes > 3) {
        m_nPhaseDistance = 0;
        m_nThresholdPhase = 1;
      }
      break;
    case 1:
      th = f <= 60 ? 65 : 80;
      if (m_Pos.m_nAdvanced > 0)
        m_nPhaseDistance = static_cast<uint16_t>(m_nPhaseDistance + m_Pos.m_nAdvanced);
      if (m_nPhaseDistance > 200) {
        m_nThresholdPhase = 2;
        m_nPhaseFixes2 = 0;
        m_nThresholdStep = 0;
      }
      break;
    case 2: {
      const int32_t base = f <= 60 ? 65 : 80;
      const int32_t v = base - m_nThresholdStep;
      th = static_cast<uint8_t>(v < 55 ? 55 : v);
      // The threshold falls one point per six fixes. From 80 it takes 25 steps, or 150 fixes, to
      // reach 55; from 65 it takes ten steps.
      if (++m_nPhaseFixes2 > 5) {
        m_nPhaseFixes2 = 0;
        if (m_nThresholdStep < 25) ++m_nThresholdStep;
      }
      break;
    }
    default: break;
  }
}

// Reads m_Result.m_nStatus, so the status must be settled before the call. It also copies time and
// altitude, which therefore stay current even when a fix is refused.
void ovnCMapMatchingImpl::UpdateSignalStrength() {
  const uint16_t a = m_Foms.byGPSVelocityFOM;
  const int32_t q = m_Input.m_nFixQuality;
  uint32_t b;
  if (a > 75 && q == 1)
    b = 101;
  else if (m_Result.m_nStatus == OVN_MM_STATUS_DIRECT)
    b = OVN_MM_FOM_NONE;
  else if (q == 4)
    b = a < 75 ? a : 75;
  else {
    if (a >= 256)
      ovnErrorLogPost(kSource, 700,
                      "[MM]UpdateSignalStrength()  GpsFOMs.byGPSVelocityFOM is too big");
    b = a;
  }
  m_Result.m_nFOM = static_cast<uint8_t>(b);
  int32_t level;
  // Levels run from 0 to 8. Example: b = 60 with quality 1 gives 5 + 1 = 6.
  if (b == OVN_MM_FOM_NONE)
    level = 0;
  else
    level = (b <= 25 ? 1 : b <= 50 ? 3 : b <= 75 ? 5 : 7) + (q == 1 ? 1 : 0);
  m_Result.m_nSignalLevel = level;
  m_Result.m_nGPSWeek = static_cast<uint16_t>(m_Input.m_nWeek);
  m_Result.m_fGPSTimeOfWeek = m_Input.m_fTimeOfWeek;
  m_Result.m_fAltitude = m_Input.m_fAltitude;
}

void ovnCMapMatchingImpl::FillRawResult() {
  m_Result.m_Matched = ovnMMSegment_t();
  m_Result.m_Engine = ovnMMEngineSegment_t();
  m_Result.m_nLongitude = static_cast<int32_t>(m_Input.m_fLongitude * 100000.0f);
  m_Result.m_nLatitude = static_cast<int32_t>(m_Input.m_fLatitude * 100000.0f);
  m_Result.m_nOutLatitude = m_Result.m_nLatitude;
  m_Result.m_nOutLongitude = m_Result.m_nLongitude;
  m_Result.m_nHeading = static_cast<int16_t>(m_Input.m_fCourse);
  m_Result.m_nOutHeading = m_Result.m_nHeading;
  // Negative speed becomes 0 first, since converting a negative float to unsigned is undefined.
  const int16_t speed = static_cast<int16_t>(
      static_cast<uint32_t>(m_Input.m_fSpeed > 0.0f ? m_Input.m_fSpeed : 0.0f));
  m_Result.m_nMotion = speed;
  m_Result.m_nSpeed = speed;
  m_Result.m_nStatus = OVN_MM_STATUS_OFF_ROAD;
  UpdateSignalStrength();
}

void ovnCMapMatchingImpl::FillResult(MMSegmentTreeElement_t* best) {
  ovnMMResult_t& r = m_Result;
  kxPosition_t deg(0, 0);
  if (best != nullptr) {
    r.m_Matched.m_Segment = best->m_SegID;
    r.m_Matched.m_Point = best->m_ExitNode;
    r.m_Matched.m_nDirection = best->m_nDirection;
    // Past the end of the segment this is 0, so distance ahead and behind still add up to the
    // length.
    const int32_t toEnd =
        best->m_nLength - best->m_nOffset > 0 ? best->m_nLength - best->m_nOffset : 0;
    r.m_Matched.m_nDistAhead = static_cast<uint32_t>(toEnd);
    r.m_Matched.m_nDistBehind = static_cast<uint32_t>(best->m_nLength - toEnd);
    ovnMapUnitsToPosition(best->m_MatchedPos.x, best->m_MatchedPos.y, &deg, m_pSession);
    r.m_nLongitude = deg.x;
    r.m_nLatitude = deg.y;
    r.m_nHeading = best->m_nMatchedHeading;
    r.m_nStatus = OVN_MM_STATUS_ON_ROAD;
    r.m_Engine.m_Segment = best->m_SegID;
    r.m_Engine.m_nDirectionFlag = best->m_nDirection == 1 ? 0 : 1;
    // Measured from the same end of the segment whatever the travel direction, then scaled to
    // 0..255. Example: length 200, offset 50 gives 63 in direction 1 and, with 150 to go, 191 in
    // the other.
    const int32_t along = best->m_nDirection == 1 ? best->m_nLength - toEnd : toEnd;
    r.m_Engine.m_nRelPosition =
        static_cast<uint8_t>(best->m_nLength > 0 ? 255 * along / best->m_nLength : 0);
    r.m_Engine.m_Point = deg;
  } else {
    r.m_Matched = ovnMMSegment_t();
    ovnMapUnitsToPosition(m_Pos.m_Position.x, m_Pos.m_Position.y, &deg, m_pSession);
    r.m_nLongitude = deg.x;
    r.m_nLatitude = deg.y;
    r.m_nHeading = m_Pos.m_nHeading;
    r.m_nStatus = OVN_MM_STATUS_OFF_ROAD;
  }
  r.m_nMotion = m_Pos.m_nAdvanced;
  r.m_nSpeed = m_Pos.m_nSpeed;
  // Both calls read the status and coordinates set above, so they come last.
  UpdateSignalStrength();
  OutputPosition(best);
}

// Moves the published position ahead along the road to make up for travel, leaving the matched
// position itself unchanged. Roundabouts are left out because the shift follows one fixed heading.
void ovnCMapMatchingImpl::OutputPosition(MMSegmentTreeElement_t* best) {
  ovnMMResult_t& r = m_Result;
  kxPosition_t out(r.m_nLongitude, r.m_nLatitude);
  const int16_t heading = r.m_nStatus == OVN_MM_STATUS_ON_ROAD && best != nullptr
                              ? best->m_nMatchedHeading
                              : m_Pos.m_nHeading;
  // -999 marks that no heading has been stored yet; using the current one makes the first heading
  // change 0.
  if (m_Tree.m_nLastOutHeading == -999) m_Tree.m_nLastOutHeading = m_Pos.m_nHeading;
  if (best != nullptr && !IsRoundabout(best) && m_Pos.m_nSpeed > m_Params.m_nLeadMinSpeed) {
    const int32_t h =
        ovnAbsHeadingDiff(m_Pos.m_nHeading, static_cast<int16_t>(m_Tree.m_nLastOutHeading));
    if (h < m_Params.m_nLeadMaxHeadingChange) {
      float k = m_Params.m_fLeadFactor;
      if (m_Pos.m_nSpeed <= m_Params.m_nLeadFullSpeed)
        k = k * static_cast<float>(m_Pos.m_nSpeed) / static_cast<float>(m_Params.m_nLeadFullSpeed);
      // The lead shrinks by a tenth per degree of heading change. Example with the defaults: speed
      // 10 and change 2 give k = 1.3 * 10 / 13 = 1 and d = 0.8 * 10 * 1, about 8.
      const float d =
          (1.0f - 0.1f * static_cast<float>(h)) * static_cast<float>(m_Pos.m_nSpeed) * k;
      if (d > 0.0f) {
        kxPosition_t moved(0, 0);
        ovnMovePosition(out, heading, static_cast<int32_t>(d), &moved);
        out = moved;
      }
    }
  }
  r.m_nOutLongitude = out.x;
  r.m_nOutLatitude = out.y;
  r.m_nOutHeading = heading;
  m_Tree.m_nLastOutHeading = m_Pos.m_nHeading;
}

int32_t ovnCMapMatchingImpl::MatchOneFix() {
  // Runs before the early exits, because the raw and refused paths also report signal strength
  // from these figures.
  ComputeFoms();
  if (m_pSession == nullptr || m_Pos.m_nMode == OVN_MM_MODE_OFF ||
      m_Pos.m_nMode == OVN_MM_MODE_POINT_TO_POINT) {
    FillRawResult();
    return 0;
  }
  if (!PrepareMatchPosition()) {
    // Called while the status may still be direct, which UpdateSignalStrength takes into account;
    // only then is the status changed. Otherwise the previous match stands.
    UpdateSignalStrength();
    if (m_Result.m_nStatus == OVN_MM_STATUS_DIRECT) {
      m_Result.m_nStatus = OVN_MM_STATUS_OFF_ROAD;
      m_Result.m_nMotion = 0;
      m_Result.m_nSpeed = 0;
    }
    return 0;
  }
  m_fPrevTimeOfWeek = m_Input.m_fTimeOfWeek;
  // When the new fix lies more than 50 from the last matched point the old tree is no longer a
  // useful start. The reset also sets the state to off road, which the threshold step below then
  // sees.
  if (m_nMMState == OVN_MM_STATE_ON_ROAD) {
    MMSegmentTreeElement_t* first = m_Tree.m_pPPL != nullptr ? m_Tree.m_pPPL[0] : nullptr;
    if (first == nullptr)
      ovnErrorLogPost(kSource, 400, "pointer to PPL shouldn't be NULL");
    else if (ovnMapUnitsDistance(first->m_MatchedPos, m_Pos.m_Position, m_pSession) > 50)
      PartialReset();
  }
  // The turn state picks the weights and the threshold decides the match, so both must be ready
  // before EvaluateNetwork. They work on m_LastFix and m_nMMState as the previous fix left them,
  // which is why those are updated further down.
  ovnMMUpdateTurnState(m_Turn, m_nMMState, m_Params, m_Pos, m_LastFix, m_pSession);
  AdaptiveThreshold();
  UpdatePositions();
  UpdateAssociatedPositions();
  MMSegmentTreeElement_t* best = EvaluateNetwork();
  if (best != nullptr) {
    m_nMisses = 0;
    m_nMMState = OVN_MM_STATE_ON_ROAD;
  } else {
    ++m_nMisses;
    m_nMMState = OVN_MM_STATE_OFF_ROAD;
    // Two misses in a row keep the candidates; the third drops them.
    if (m_nMisses > 2) PartialReset();
  }
  FillResult(best);
  m_LastFix.m_Position = m_Pos.m_Position;
  m_LastFix.m_nHeading = m_Pos.m_nHeading;
  m_LastFix.m_nSpeed = m_Pos.m_nSpeed;
  m_LastFix.m_nAdvanced = m_Pos.m_nAdvanced;
  // Copies the bit pattern of the float, not its value converted to an integer.
  std::memcpy(&m_LastFix.m_nTimeOfWeekBits, &m_Pos.m_fTimeOfWeek, 4);
  const bool onRoundabout = m_Result.m_nStatus == OVN_MM_STATUS_ON_ROAD && IsRoundabout(best);
  if (onRoundabout) {
    m_bRoundabout = 1;
  } else if (m_Result.m_nStatus == OVN_MM_STATUS_ON_ROAD && m_bRoundabout != 0) {
    // On the first matched fix after a roundabout the tree built inside it is dropped. m_Result is
    // already filled, so this fix is still reported as on road.
    PartialReset();
    m_bRoundabout = 0;
  } else {
    m_bRoundabout = 0;
  }
  return 0;
}
