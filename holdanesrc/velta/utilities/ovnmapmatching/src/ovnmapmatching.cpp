/*
 * Exposes the map matcher through a facade that owns one ovnCMapMatchingImpl and forwards calls to
 * it, and supplies the default tuning values and the per-mode profiles. A caller obtains the
 * object from Create, feeds fixes through ProcessPosition and reads the outcome through the
 * getters. Matching is deferred: the single-value getters call MatchIfNeeded before copying a
 * field out of the shared m_Result, so the first read after a fix does the work and later reads
 * reuse it. Destroy ends the life of both objects.
 */
#include "mm/ovnmapmatching.h"

#include <cstring>
#include <new>

#include "mm/ovnmmengine.h"

namespace {
const char* const kProfileNames[OVN_MM_MODE_COUNT] = {
    "MM_Off", "MM_Vehicle", "MM_Pedestrian", "MM_Bicycle", "MM_Moped", "MM_PointToPoint"};
// Rows are indexed by mode, like the names above, so their order must follow the mode values.
// SetMode copies a row into the live parameters; Init does not, so the values from
// InitDefaultParams or the caller hold until the first SetMode.
const ovnMMProfile_t kProfiles[OVN_MM_MODE_COUNT] = {{0, 0, 0, 0, 0},       {50, 75, 120, 15, 0},
                                                     {12, 25, 5000, 45, 0}, {30, 30, 2000, 15, 0},
                                                     {40, 30, 2000, 15, 0}, {500, 30, 1000, 25, 0}};
}  // namespace

ovnCMapMatching* ovnCMapMatching::Create(kxCDbHandle* handle, const ovnMMParams_t* params) {
  auto* facade = new (std::nothrow) ovnCMapMatching();
  if (facade == nullptr) return nullptr;
  facade->m_pImpl = new (std::nothrow) ovnCMapMatchingImpl();
  // Init fails when the tree cannot be allocated, not when the database handle is missing. Destroy
  // also copes with a null m_pImpl, because deleting null does nothing.
  if (facade->m_pImpl == nullptr || facade->m_pImpl->Init(handle, params) != 0) {
    facade->Destroy();
    return nullptr;
  }
  return facade;
}

// The object deletes itself, so it must come from new, as in Create, and the pointer is dead after
// this call.
void ovnCMapMatching::Destroy() {
  delete m_pImpl;
  delete this;
}

int32_t ovnCMapMatching::SetDBHandle(kxCDbHandle* handle) { return m_pImpl->SetDBHandle(handle); }
int32_t ovnCMapMatching::SetMode(int32_t mode) { return m_pImpl->SetMode(mode); }
int32_t ovnCMapMatching::Reset() { return m_pImpl->Reset(); }
int32_t ovnCMapMatching::SetRouteList(ovnCRouteList* list) { return m_pImpl->SetRouteList(list); }
int32_t ovnCMapMatching::ClearRouteList() { return m_pImpl->ClearRouteList(); }
int32_t ovnCMapMatching::ProcessPosition(const ovnMMInput_t& input) {
  return m_pImpl->ProcessPosition(input);
}
int32_t ovnCMapMatching::GetResult(ovnMMResult_t* result) { return m_pImpl->GetResult(result); }
int32_t ovnCMapMatching::PeekResult(ovnMMResult_t* result) { return m_pImpl->PeekResult(result); }
// Needs a non-null pointer, as do the other single-value getters; GetResult and PeekResult accept
// null.
int32_t ovnCMapMatching::GetMatchedSegment(ovnMMSegment_t* segment) {
  m_pImpl->MatchIfNeeded();
  *segment = m_pImpl->m_Result.m_Matched;
  return 0;
}
int32_t ovnCMapMatching::GetMatchedLocus(ovnMMEngineSegment_t* locus) {
  m_pImpl->MatchIfNeeded();
  *locus = m_pImpl->m_Result.m_Engine;
  return 0;
}
int32_t ovnCMapMatching::GetMatchedPosition(kxPosition_t* position) {
  m_pImpl->MatchIfNeeded();
  *position = kxPosition_t(m_pImpl->m_Result.m_nLongitude, m_pImpl->m_Result.m_nLatitude);
  return 0;
}
int32_t ovnCMapMatching::GetMatchStatus(int32_t* status) {
  m_pImpl->MatchIfNeeded();
  *status = m_pImpl->m_Result.m_nStatus;
  return 0;
}
// Normally the distance moved since the previous fix; when the engine passes raw fixes through,
// the field holds the truncated speed instead.
int32_t ovnCMapMatching::GetDistanceAdvanced(int16_t* metres) {
  m_pImpl->MatchIfNeeded();
  *metres = m_pImpl->m_Result.m_nMotion;
  return 0;
}
int32_t ovnCMapMatching::GetMatchedHeading(int16_t* heading) {
  m_pImpl->MatchIfNeeded();
  *heading = m_pImpl->m_Result.m_nHeading;
  return 0;
}
int32_t ovnCMapMatching::GetMatchedSpeed(int16_t* speed) {
  m_pImpl->MatchIfNeeded();
  *speed = m_pImpl->m_Result.m_nSpeed;
  return 0;
}
uint8_t ovnCMapMatching::IsRouteActive() { return m_pImpl->IsRouteActive() ? 1 : 0; }
int32_t ovnCMapMatching::SetUnmatchedPosition(int32_t longitude, int32_t latitude,
                                              int16_t heading) {
  return m_pImpl->SetUnmatchedPosition(longitude, latitude, heading);
}

// Builds a result from the given fix alone, reading no engine state; fields not set here keep
// their default values.
int32_t ovnCMapMatching::FillUnmatchedResult(const ovnMMUnmatchedFix_t& fix,
                                             ovnMMResult_t& result) {
  result = ovnMMResult_t();
  result.m_nLatitude = fix.m_nLatitude;
  result.m_nLongitude = fix.m_nLongitude;
  result.m_nOutLatitude = fix.m_nLatitude;
  result.m_nOutLongitude = fix.m_nLongitude;
  result.m_nOutHeading = static_cast<int16_t>(fix.m_nCourse);
  result.m_nHeading = static_cast<int16_t>(fix.m_nCourse);
  result.m_nStatus = OVN_MM_STATUS_OFF_ROAD;
  result.m_nFOM = OVN_MM_FOM_NONE;
  return 0;
}

int32_t ovnCMapMatching::InitDefaultParams(ovnMMParams_t& p) {
  // Parameters without an assignment below stay zero.
  std::memset(&p, 0, sizeof p);
  p.m_nTreePoolSize = 50;
  p.m_nTurnStartHeading = 7;
  p.m_nTurnStartDistance = 2;
  p.m_nTurnProgressHeading = 20;
  p.m_nTurnProgressDistance = 8;
  p.m_nFalseTurnDistance = 8;
  p.m_nMaxTurnDistance = 50;
  p.m_nEndLookAhead = 45;
  p.m_nSpare1 = 45;
  const uint16_t winding[3] = {12, 8, 5};
  // Each set of five sums to 100, for example 48 + 28 + 0 + 2 + 22, so figures of merit up to 100
  // give a weighted sum up to 10000, and score / 100 is back on the 100 scale.
  const uint8_t a[5] = {60, 20, 0, 0, 20}, b[5] = {48, 28, 0, 6, 18}, c[5] = {48, 28, 0, 2, 22};
  std::memcpy(p.m_nWinding, winding, sizeof winding);
  std::memcpy(p.m_nWeightsA, a, 5);
  std::memcpy(p.m_nWeightsB, b, 5);
  std::memcpy(p.m_nWeightsC, c, 5);
  p.m_nMatchThreshold = 60;
  p.m_nHeadingDeviation = 15;
  p.m_nSpare2 = 60;
  p.m_nDistanceBoost = 15;
  p.m_nMinSegmentFom = 2000;
  p.m_nSpare3 = 1;
  p.m_nCompMinSegLength = 100;
  p.m_nCompMinTravel = 75;
  p.m_nCompShare = 75;
  p.m_nCompMaxDistFom = 75;
  p.m_nSpare4 = 75;
  p.m_nCompMinDistToFix = 25;
  p.m_fLeadFactor = 1.3f;
  p.m_nLeadFullSpeed = 13;
  p.m_nLeadMinSpeed = 8;
  p.m_nLeadMaxHeadingChange = 10;
  p.m_nLockScore = 85;
  p.m_nLockMargin = 20;
  p.m_nLockTreeSize = 30;
  p.m_nLockAssocRamp = 6;
  p.m_nLockAssocWinding = 3;
  p.m_nLockAssoc = 5;
  p.m_nLockOffset = 50;
  p.m_nLockRemaining = 46;
  p.m_nLowScoreLimit = 45;
  p.m_nLowScoreFixes = 3;
  p.m_nDistBetweenSegSearch = 50;
  p.m_nSegSearchDist = 100;
  p.m_nRouteBonusBase = 14;
  p.m_nRouteHeadingWindow = 20;
  p.m_nRouteSpeedThreshold = 20;
  p.m_fRouteFactorBase = 0.2f;
  p.m_fRouteFactorHeading = 1.1f;
  p.m_fRouteFactorRoundabout = 1.5f;
  p.m_fRouteWeakFix = 1.2f;
  p.m_fRouteFastRoad = 1.2f;
  std::memcpy(p.m_Profiles, kProfiles, sizeof kProfiles);
  return 0;
}

const char* ovnCMapMatching::GetProfileName(int32_t mode) {
  return mode >= 0 && mode < OVN_MM_MODE_COUNT ? kProfileNames[mode] : nullptr;
}
