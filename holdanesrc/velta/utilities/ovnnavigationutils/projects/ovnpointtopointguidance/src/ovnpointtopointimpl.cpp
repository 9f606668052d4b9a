/*
 * Turns a stream of fixes into guidance along a copied line, working only when a value is asked
 * for. SetPVT merely stores a fix and marks the results out of date; the next reader goes through
 * Refresh into UpdateGuidanceData, which computes distances, bearings and flags once for that fix.
 * A target change is noted in one update and carried out at the start of the next, so the old
 * target can still be reported. GetPublishState turns the flags into a state and an event word and
 * clears some of them, so it must be called before GetGuidanceEvent to get the events of a new
 * fix.
 */
#include "ovnpointtopointimpl.h"

#include <cmath>
#include <cstring>

#include "ce/bytes.h"
#include "coords/intgeom.h"
#include "ovnerrorlog.h"

namespace {

constexpr float kDegToRad = 0.017453292519943295f;
constexpr double kPi = 3.14159265358979323846;
// Earth radius for which a minute of latitude is 1852 m, and its inverse.
constexpr double kRadius = 6366707.02;
constexpr double kInvRadius = 1.570670673016143e-7;
// Above this speed (m/s) the approach radius is fixed.
constexpr float kFastSpeed = 9.0f;
// Metres; replaces the caller's approach radius at kFastSpeed and above.
constexpr uint32_t kFastApproach = 35;
// The two arrival limits are in metres and are compared with the distance of the previous update,
// not the current one.
constexpr uint32_t kIntermediateArrival = 20;
constexpr uint32_t kDestinationArrival = 2;
// A net count of updates, not a distance.
constexpr int32_t kMovingAwayLimit = 50;

float Radians(int32_t degrees) { return static_cast<float>(degrees) * kDegToRad; }

// Whole degrees, seen at `from` looking toward `to`. Two identical points give 180, which a
// one-point line depends on for its leg.
int32_t Bearing(const kxPosition_t& from, const kxPosition_t& to) {
  return ovnPositionBearing(from, to, 1);
}

// True when `a` (target to position) lies in the sector beyond the corner at
// the target: between the bisector of the corner (b: target to previous, c:
// target to following) and the perpendicular to the incoming leg.
bool PassedCorner(float a, float b, float c) {
  // Angles are in radians. Example in degrees: coming from the south (b = 180) and leaving east (c
  // = 90), the sector starts at 270 and ends at 135, unwrapped to 495. A fix to the north-east (a
  // = 45) becomes 405 and has passed; one at 166 becomes 526 and has not.
  const float pi = static_cast<float>(kPi);
  float start = 0, end = 0;
  if (b < c) {
    if (c - b < pi) {
      start = (b + c) / 2;
      end = b - pi / 2;
    } else {
      // With a gap of half a turn or more, the plain mean points away from the corner and is
      // turned by pi. For b = 10 and c = 350 degrees the mean is 180, while the bisector is 0.
      start = b + pi / 2;
      end = (b + c) / 2 - pi;
    }
  } else if (b - c < pi) {
    start = b + pi / 2;
    end = (b + c) / 2;
  } else {
    start = (b + c) / 2 + pi;
    end = b - pi / 2;
  }
  while (start > end) end += 2 * pi;
  while (start > a) a += 2 * pi;
  return a <= end;
}

}  // namespace

ovnCPointToPointImpl::~ovnCPointToPointImpl() {
  delete m_pLine;
  delete[] m_pszTargetName;
}

// Keeps an owned, terminated copy; `length` excludes the terminator. The old buffer is freed
// before the copy, so `name` must not point into it. A null name leaves no buffer and length 0.
void ovnCPointToPointImpl::SetTargetName(const char* name, uint16_t length) {
  delete[] m_pszTargetName;
  m_pszTargetName = nullptr;
  m_nTargetNameLength = 0;
  if (name == nullptr) return;
  m_pszTargetName = new char[length + 1];
  std::memcpy(m_pszTargetName, name, length);
  m_pszTargetName[length] = 0;
  m_nTargetNameLength = length;
}

int32_t ovnCPointToPointImpl::SetGuidanceModeOn(const ovnCLine* line) {
  if (m_bOn) {
    OVN_ERROR_POST("Guidance mode is already ON in SetGuidanceModeOn.");
    return -1;
  }
  if (line == nullptr || line->GetCount() < 1) {
    OVN_ERROR_POST("Line has no points in SetGuidanceModeOn.");
    return -1;
  }
  // The first update therefore advances from index 0 to 1, making the second point the first
  // target. A one-point line stays at 0.
  m_bAdvancePending = true;
  m_bUpToDate = m_bPassed = m_bInApproach = m_bArrived = m_bDestinationReported = false;
  // A moving-away state of an earlier run must not reach this one.
  m_bMovingAway = false;
  m_PVT.m_PVT.m_Position.m_dLongitude = 0.0;
  m_PVT.m_PVT.m_Position.m_dLatitude = 0.0;
  // Makes the readers fail until SetPVT stores a fix with a positive state.
  m_PVT.m_PVT.m_Position.m_nFixState = 0;
  m_PVT.m_PVT.m_fSpeed = 0.0f;
  m_Data = ovnOffRoadGuidanceData_t();
  // Times are computed only at a positive speed, so these zeros are what a standing receiver
  // reads.
  m_Data.m_nTimeToDest = m_Data.m_nTimeToTarget = 0;
  SetTargetName(nullptr, 0);
  m_nProgress = m_nRemaining = 0;
  m_fSpeedMadeGood = 0.0f;
  m_nTargetIndex = 0;

  m_bOn = true;
  delete m_pLine;
  m_pLine = new ovnCLine(*line);
  const int32_t n = m_pLine->GetCount();
  m_pLine->GetPosition(&m_First, 0);
  m_pLine->GetPosition(&m_Last, n - 1);
  kxPosition_t a = m_First;
  // Sums all legs. AdvanceTarget then takes off the leg to each new target, leaving the length
  // beyond it: two legs of 1000 m give 2000 here and 1000 after the first advance.
  for (int32_t i = 1; i < n; ++i) {
    kxPosition_t b;
    m_pLine->GetPosition(&b, i);
    m_nRemaining += ovnPositionDistance(a, b);
    a = b;
  }
  return 0;
}

int32_t ovnCPointToPointImpl::SetGuidanceModeOff() {
  if (!m_bOn) {
    OVN_ERROR_POST("Guidance mode is already OFF in SetGuidanceModeOff.");
    return -1;
  }
  m_bOn = false;
  delete m_pLine;
  m_pLine = nullptr;
  return 0;
}

int32_t ovnCPointToPointImpl::SetThresholdParams(const ovnThresholdParams_t* params) {
  if (params == nullptr) {
    OVN_ERROR_POST("Threshold Params is NULL in SetThresholdParams.");
    return -1;
  }
  // Kept across runs, as switching the mode does not reset it. The off-course distance counts from
  // the next GetPublishState, the approach radius from the next update.
  m_Thresholds = *params;
  return 0;
}

int32_t ovnCPointToPointImpl::SetPVT(const ovnDetailedPVTData_t* pvt) {
  if (!m_bOn) {
    OVN_ERROR_POST("Guidance Mode is OFF in SetPVT.");
    return -1;
  }
  if (pvt == nullptr) {
    OVN_ERROR_POST("New position is NULL in SetPVT.");
    return -1;
  }
  const double lat = pvt->m_PVT.m_Position.m_dLatitude;
  const double lon = pvt->m_PVT.m_Position.m_dLongitude;
  // The latitude is held to the longitude's range: a fix just past a pole
  // still guides.
  if (!(lat >= -180.0 && lat <= 180.0) || !(lon >= -180.0 && lon <= 180.0)) {
    // NaN ends up here too: it fails both comparisons, and the negation makes that a refusal.
    OVN_ERROR_POST("Invalid Position input in SetPVT.");
    return -1;
  }
  const ovnPositionData_t& stored = m_PVT.m_PVT.m_Position;
  // Both coordinates must differ. A fix due east of the stored one at speed 0 is ignored with a
  // minimum speed of 0, but is taken at 0.5 m/s.
  const bool moved = lat != stored.m_dLatitude && lon != stored.m_dLongitude;
  if (moved || pvt->m_PVT.m_fSpeed > static_cast<float>(m_Thresholds.m_nMinimumSpeed)) {
    m_PVT = *pvt;
    m_bUpToDate = false;
    return 0;
  }
  m_bUpToDate = true;
  return 0;
}

void ovnCPointToPointImpl::AdvanceTarget() {
  const int32_t n = m_pLine->GetCount();
  m_nMovingAwayCount = 0;
  // The index stops at the last point, so an advance there just reloads the same target.
  if (static_cast<int32_t>(m_nTargetIndex) < n - 1) ++m_nTargetIndex;
  const int32_t i = static_cast<int32_t>(m_nTargetIndex);
  m_pLine->GetPosition(&m_Target, i);
  const ovnCLinePoint* point = m_pLine->GetPointObject(i);
  if (m_pLine->GetMode() == ovnCLine::LINKED_LIST && point != nullptr) {
    SetTargetName(point->GetName() != nullptr ? point->GetName() : "",
                  point->GetName() != nullptr ? point->GetNameLength() : 0);
  } else {
    SetTargetName(nullptr, 0);
  }
  if (i > 0) {
    m_pLine->GetPosition(&m_Previous, i - 1);
    m_nRemaining -= ovnPositionDistance(m_Previous, m_Target);
  } else {
    m_pLine->GetPosition(&m_Previous, 0);
  }
  if (i == n - 1) {
    m_Following = m_Target;
    // Set outright, because an advance repeated at the last point would subtract the final leg
    // again.
    m_nRemaining = 0;
  } else {
    m_pLine->GetPosition(&m_Following, i + 1);
  }
  m_bAdvancePending = false;
}

int32_t ovnCPointToPointImpl::UpdateGuidanceData() {
  // Leaves before anything changes, so a pending advance waits for a valid fix.
  if (m_PVT.m_PVT.m_Position.m_nFixState <= 0) return -1;
  const int32_t n = m_pLine != nullptr ? m_pLine->GetCount() : 0;
  if (n == 0) return 0;
  if (m_bAdvancePending) AdvanceTarget();
  const int32_t i = static_cast<int32_t>(m_nTargetIndex);
  // Must run before the new values overwrite the old. On a one-point line the index stays 0 and no
  // previous values are kept.
  if (i > 0) {
    m_nPrevDistToTarget = m_Data.m_nDistToTarget;
    m_nPrevCrossTrack = m_Data.m_nCrossTrack;
  }

  // Units of 1e-5 degree, longitude first, cut toward zero: 47.0000199 becomes 4700001.
  const kxPosition_t p(static_cast<int32_t>(m_PVT.m_PVT.m_Position.m_dLongitude * 100000.0),
                       static_cast<int32_t>(m_PVT.m_PVT.m_Position.m_dLatitude * 100000.0));
  const int32_t a = Bearing(m_Previous, p);
  const int32_t leg = Bearing(m_Previous, m_Target);
  const int32_t back = Bearing(m_Target, m_Previous);
  const int32_t t = Bearing(m_Target, p);
  const int32_t legLength = ovnPositionDistance(m_Previous, m_Target);
  m_Data.m_nBearingToTarget = Bearing(p, m_Target);
  m_Data.m_nDistToTarget = static_cast<uint32_t>(ovnPositionDistance(p, m_Target));
  m_Data.m_nBearingToDest = Bearing(p, m_Last);
  // Straight to the target, then along the remaining legs, whereas the bearing to the destination
  // is direct.
  m_Data.m_nDistToDest = m_Data.m_nDistToTarget + static_cast<uint32_t>(m_nRemaining);

  const float offLeg = Radians(std::abs(leg - m_Data.m_nBearingToTarget));
  const double along = static_cast<double>(m_Data.m_nDistToTarget) * std::cos(offLeg);
  // The distance to the target is projected onto the leg: 600 m away at 60 degrees off a 1000 m
  // leg leaves about 300 m, so progress is about 700. It goes negative when the projection is
  // longer than the leg.
  m_nProgress = legLength - std::abs(static_cast<int32_t>(along));

  const float speed = m_PVT.m_PVT.m_fSpeed;
  // Avoids dividing by zero; without speed the times and the speed made good keep their last
  // values.
  if (speed > 0.0f) {
    m_Data.m_nTimeToTarget =
        static_cast<uint32_t>(static_cast<float>(m_Data.m_nDistToTarget) / speed);
    m_Data.m_nTimeToDest = static_cast<uint32_t>(static_cast<float>(m_Data.m_nDistToDest) / speed);
    // The angle lies between the leg and the line from the previous point to the fix, not the
    // direction of travel. At 2 m/s and 60 degrees this gives about 1 m/s.
    m_fSpeedMadeGood = static_cast<float>(speed * std::cos(Radians(std::abs(a - leg))));
  }

  const float tRad = Radians(t);
  const float backRad = Radians(back);
  // Spherical right triangle with the distance to the target as its long side: 500 m at 30 degrees
  // from the leg gives about 250 m. The absolute value drops the side, so left and right read
  // alike.
  const double across = std::sin(m_Data.m_nDistToTarget * kInvRadius) *
                        std::fabs(std::sin(static_cast<double>(tRad - backRad)));
  m_Data.m_nCrossTrack = static_cast<uint32_t>(kRadius * std::asin(across));

  // Signed, since an unsigned difference would wrap when the fix nears the leg. From 20 m, a
  // change to 32 counts up and one to 8 counts down; 27 leaves the count alone, and at 23 the
  // distance to the target decides.
  const int32_t d =
      static_cast<int32_t>(m_Data.m_nCrossTrack) - static_cast<int32_t>(m_nPrevCrossTrack);
  if (d > 10) {
    ++m_nMovingAwayCount;
  } else if (d < -10) {
    --m_nMovingAwayCount;
  } else if (std::abs(d) <= 5) {
    if (m_Data.m_nDistToTarget > m_nPrevDistToTarget) ++m_nMovingAwayCount;
    if (m_Data.m_nDistToTarget < m_nPrevDistToTarget) --m_nMovingAwayCount;
  }

  const uint32_t dist = m_Data.m_nDistToTarget;
  m_bInApproach = (speed < kFastSpeed && dist < m_Thresholds.m_nApproachDistance) ||
                  (speed >= kFastSpeed && dist < kFastApproach);
  if (i < n - 1) {
    // Arrival at an intermediate point means having been within 20 m and now receding: 15 m, then
    // 18 m, inside the radius.
    m_bArrived =
        m_bInApproach && m_nPrevDistToTarget < dist && m_nPrevDistToTarget <= kIntermediateArrival;
  } else {
    // The destination needs no receding, only a previous fix within 2 m, so a fix at 1 m is still
    // an approach and the next one arrives.
    m_bArrived = m_bInApproach && m_nPrevDistToTarget <= kDestinationArrival;
  }

  m_bAdvancePending = false;
  m_bPassed = false;
  // A fix on the equator or the zero meridian never asks for an advance, but the approach and
  // arrival flags set above stay and are still reported.
  if (p.x == 0 || p.y == 0 || !m_bInApproach) return 0;

  // The last point has no outgoing leg, so 0 fills in; GetPublishState reads the passed flag for
  // intermediate points only.
  const float f = i < n - 1 ? Radians(Bearing(m_Target, m_Following)) : 0.0f;
  m_bPassed = PassedCorner(tRad, backRad, f);
  if (i < n - 1) {
    // Being inside the radius is enough to move on. A fix 10 m short of the point reports the
    // approach, and the next update aims at the following point.
    m_bAdvancePending = true;
  } else if (m_nMovingAwayCount > kMovingAwayLimit) {
    m_bAdvancePending = true;
    m_bMovingAway = true;
  } else if (m_bArrived) {
    m_bAdvancePending = true;
  }
  return 0;
}

// Keeps several readers from evaluating one fix twice, which would compare it with itself and
// disturb the previous distances and the moving-away count. After a failure the next reader tries
// again.
int32_t ovnCPointToPointImpl::Refresh() {
  if (m_bUpToDate) return 0;
  if (UpdateGuidanceData() != 0) {
    m_bUpToDate = false;
    return -1;
  }
  m_bUpToDate = true;
  return 0;
}

int32_t ovnCPointToPointImpl::GetPublishState(uint32_t* state) {
  if (!m_bOn) {
    m_nPublishState = OVN_PTP_STATE_OFF;
    if (state != nullptr) *state = 0;
    OVN_ERROR_POST("Guidance Mode OFF in GetPublishState.");
    return -1;
  }
  if (Refresh() != 0) return -1;
  const int32_t n = m_pLine->GetCount();
  const int32_t i = static_cast<int32_t>(m_nTargetIndex);
  // Rebuilt on each successful refresh here, and kept until the next one for GetGuidanceEvent.
  m_nEventWord = 0;
  // The branches below add their bits with |=, so this one survives: 300 m off with a limit of 100
  // gives 0x202. A limit of 0 matches at any distance.
  if (m_Data.m_nCrossTrack >= m_Thresholds.m_nOffCourseDistance) {
    m_nPublishState = OVN_PTP_STATE_EVENT_UPDATE;
    m_nEventWord = OVN_GUID_EVENT_OFF_COURSE;
  }
  if (i < n - 1) {
    if (m_bMovingAway) {
      m_nPublishState = OVN_PTP_STATE_EVENT;
      m_nEventWord |= OVN_GUID_EVENT_MOVING_AWAY;
      m_bMovingAway = false;
    } else if (m_bArrived || m_bPassed) {
      m_nPublishState = OVN_PTP_STATE_EVENT_UPDATE;
      m_nEventWord |= OVN_GUID_EVENT_TARGET_REACHED;
      if (m_bArrived) {
        m_bArrived = false;
      } else {
        m_bPassed = false;
      }
    } else if (m_bInApproach) {
      m_nPublishState = OVN_PTP_STATE_EVENT_UPDATE;
      m_nEventWord |= OVN_GUID_EVENT_APPROACH;
    } else {
      m_nPublishState = OVN_PTP_STATE_UPDATE;
      m_nEventWord |= OVN_GUID_EVENT_UPDATE;
    }
  } else if (i == n - 1) {
    // Reported once per run; only SetGuidanceModeOn clears the mark. After that the approach is
    // silent too, and fixes near the destination bring plain updates.
    if (m_bArrived && !m_bDestinationReported) {
      m_nPublishState = OVN_PTP_STATE_EVENT_UPDATE;
      m_nEventWord |= OVN_GUID_EVENT_DEST_REACHED;
      m_bArrived = false;
      m_bDestinationReported = true;
    } else if (m_bInApproach && !m_bDestinationReported) {
      m_nPublishState = OVN_PTP_STATE_EVENT_UPDATE;
      m_nEventWord |= OVN_GUID_EVENT_APPROACH;
    } else {
      m_nPublishState = OVN_PTP_STATE_UPDATE;
      m_nEventWord |= OVN_GUID_EVENT_UPDATE;
    }
  }
  if (state != nullptr) *state = m_nPublishState;
  return 0;
}

// Refreshes the values but not the word, so after a new fix it still returns the events of the
// last GetPublishState.
int32_t ovnCPointToPointImpl::GetGuidanceEvent(uint32_t* events) {
  if (!m_bOn) {
    if (events != nullptr) *events = 0;
    OVN_ERROR_POST("Guidance Mode OFF in GetGuidanceEvent.");
    return -1;
  }
  if (Refresh() != 0) return -1;
  if (m_nPublishState == OVN_PTP_STATE_OFF) {
    if (events != nullptr) *events = 0;
    OVN_ERROR_POST("No GuidanceEvents available.");
    return -1;
  }
  if (events != nullptr) *events = m_nEventWord;
  return 0;
}

int32_t ovnCPointToPointImpl::GetNavData(void* destination, int32_t id) {
  if (!m_bOn) {
    OVN_ERROR_POST("Guidance Mode OFF in GetNavData.");
    return -1;
  }
  if (Refresh() != 0) {
    OVN_ERROR_POST("UpdateGuidanceData Failed in GetNavData().");
    return -1;
  }
  if (destination == nullptr) return -1;
  auto* out = static_cast<uint8_t*>(destination);
  uint32_t value = 0;
  switch (id) {
    case OVN_PTP_BEARING_TO_DEST: value = static_cast<uint32_t>(m_Data.m_nBearingToDest); break;
    case OVN_PTP_BEARING_TO_TARGET: value = static_cast<uint32_t>(m_Data.m_nBearingToTarget); break;
    case OVN_PTP_DIST_TO_TARGET: value = m_Data.m_nDistToTarget; break;
    case OVN_PTP_DIST_TO_DEST: value = m_Data.m_nDistToDest; break;
    case OVN_PTP_TIME_TO_TARGET: value = m_Data.m_nTimeToTarget; break;
    case OVN_PTP_TIME_TO_DEST: value = m_Data.m_nTimeToDest; break;
    case OVN_PTP_CROSS_TRACK: value = m_Data.m_nCrossTrack; break;
    case OVN_PTP_TARGET_INDEX: value = m_nTargetIndex; break;
    case OVN_PTP_TARGET_NAME:
      // The destination must hold as many bytes as OVN_PTP_TARGET_NAME_LENGTH reports. With length
      // 0 the buffer may be null and nothing is written.
      if (m_nTargetNameLength > 0) std::memcpy(out, m_pszTargetName, m_nTargetNameLength);
      return 0;
    case OVN_PTP_TARGET_NAME_LENGTH: ce::put_le16(out, m_nTargetNameLength); return 0;
    case OVN_PTP_GUIDANCE_DATA: {
      // Written as a struct, so the destination must be aligned and sized for one; the numeric ids
      // go out byte by byte.
      auto* record = static_cast<ovnOffRoadGuidanceData_t*>(destination);
      record->m_nDistToDest = m_Data.m_nDistToDest;
      record->m_nDistToTarget = m_Data.m_nDistToTarget;
      record->m_nTimeToDest = m_Data.m_nTimeToDest;
      record->m_nTimeToTarget = m_Data.m_nTimeToTarget;
      record->m_nBearingToDest = m_Data.m_nBearingToDest;
      record->m_nBearingToTarget = m_Data.m_nBearingToTarget;
      record->m_nCrossTrack = m_Data.m_nCrossTrack;
      return 0;
    }
    // May be negative; the cast keeps the bits for a reader that casts back to int32_t.
    case OVN_PTP_LEG_PROGRESS: value = static_cast<uint32_t>(m_nProgress); break;
    case OVN_PTP_SPEED_MADE_GOOD: std::memcpy(&value, &m_fSpeedMadeGood, sizeof value); break;
    default: OVN_ERROR_POST("Data Id Error in GetNavData."); return -1;
  }
  ce::put_le32(out, value);
  return 0;
}
