/*
 * Each holder owns at most one heap-allocated guidance object and passes calls on to it. Create
 * makes the object and Destroy deletes it. The remaining methods in this code go through one
 * macro, which returns the object's own result, or -1 while the holder is empty. An object may
 * also answer -1 itself, so a caller that must tell an empty holder from a refused call has to ask
 * IsNull first.
 */
#include "guidancemanager/ovnguidanceholders.h"

#include <new>

// Destroying first lets Create run again on a filled holder without leaking; whatever state the
// former object had is lost. A failed allocation gives null instead of an exception, so the holder
// stays empty and -1 is returned. A result of 0 says only that the object exists, not that it
// obtained a database session.
int32_t ovnCOnRoadGuidanceHolder::Create(kxCDbHandle* handle, const ovnOnRoadSettings_t* params) {
  Destroy();
  m_pImpl = new (std::nothrow) ovnCOnRoadGuidance(handle, params);
  return m_pImpl != nullptr ? 0 : -1;
}

// Deleting null does nothing, so an empty holder may be destroyed again. Resetting the pointer is
// what makes later calls answer -1 instead of reaching a deleted object.
void ovnCOnRoadGuidanceHolder::Destroy() {
  delete m_pImpl;
  m_pImpl = nullptr;
}

// Expands to a complete return statement, so it must be the last statement of a method. The
// arguments sit inside the conditional and are not evaluated when the holder is empty.
#define OVN_FORWARD(call) return m_pImpl != nullptr ? m_pImpl->call : -1

int32_t ovnCOnRoadGuidanceHolder::SetDBHandle(kxCDbHandle* handle) {
  OVN_FORWARD(SetDBHandle(handle));
}
int32_t ovnCOnRoadGuidanceHolder::SetPosition(const ovnMMResult_t* result) {
  OVN_FORWARD(SetPosition(result));
}
int32_t ovnCOnRoadGuidanceHolder::SetGuidanceModeOn(ovnCRouteList* route,
                                                    ovnCManeuverList* maneuvers) {
  OVN_FORWARD(SetGuidanceModeOn(route, maneuvers));
}
int32_t ovnCOnRoadGuidanceHolder::SetGuidanceModeOff() { OVN_FORWARD(SetGuidanceModeOff()); }
int32_t ovnCOnRoadGuidanceHolder::SetUtcOffset(int32_t hours) { OVN_FORWARD(SetUtcOffset(hours)); }
int32_t ovnCOnRoadGuidanceHolder::SetRegion(int32_t region) { OVN_FORWARD(SetRegion(region)); }
int32_t ovnCOnRoadGuidanceHolder::SetDistanceUnit(int32_t unit) {
  OVN_FORWARD(SetDistanceUnit(unit));
}
int32_t ovnCOnRoadGuidanceHolder::SetNameFlag(int32_t flag) { OVN_FORWARD(SetNameFlag(flag)); }
int32_t ovnCOnRoadGuidanceHolder::GetPublishState(uint32_t* state) {
  OVN_FORWARD(GetPublishState(state));
}
int32_t ovnCOnRoadGuidanceHolder::GetGuidanceEvents(int32_t* events) {
  OVN_FORWARD(GetGuidanceEvents(events));
}
int32_t ovnCOnRoadGuidanceHolder::GetGuidanceData(ovnOnRoadGuidanceData_t* data) {
  OVN_FORWARD(GetGuidanceData(data));
}
int32_t ovnCOnRoadGuidanceHolder::GetSoundGuidanceInput(ovnSoundGuidanceInput_t* input,
                                                        uint8_t flag) {
  OVN_FORWARD(GetSoundGuidanceInput(input, flag));
}
int32_t ovnCOnRoadGuidanceHolder::GetRerouteParameters(ovnRerouteParamData_t* params) {
  OVN_FORWARD(GetRerouteParameters(params));
}
int32_t ovnCOnRoadGuidanceHolder::SetRouteComplete() { OVN_FORWARD(SetRouteComplete()); }
int32_t ovnCOnRoadGuidanceHolder::SetNotMandatory(int32_t flag) {
  OVN_FORWARD(SetNotMandatory(flag));
}
int32_t ovnCOnRoadGuidanceHolder::SetTrafficOnRoute(const ovnCImpactList* impacts) {
  OVN_FORWARD(SetTrafficOnRoute(impacts));
}
int32_t ovnCOnRoadGuidanceHolder::GetLastOnRouteIndex(int32_t* index) {
  OVN_FORWARD(GetLastOnRouteIndex(index));
}
int32_t ovnCOnRoadGuidanceHolder::SetGuidanceMode(int32_t mode) {
  OVN_FORWARD(SetGuidanceMode(mode));
}
int32_t ovnCOnRoadGuidanceHolder::SetStartPost(uint32_t first, uint32_t second, uint32_t third,
                                               ovnLocus_t locus) {
  OVN_FORWARD(SetStartPost(first, second, third, locus));
}
int32_t ovnCOnRoadGuidanceHolder::PauseRouteGuidance() { OVN_FORWARD(PauseRouteGuidance()); }
int32_t ovnCOnRoadGuidanceHolder::ResumeRouteGuidance() { OVN_FORWARD(ResumeRouteGuidance()); }

// Unlike the on-road Create, this takes no settings. Thresholds have to be handed over with
// SetThresholdParams afterwards, and again after a repeated Create, because the new object knows
// nothing of the old one's.
int32_t ovnCPtpGuidanceHolder::Create() {
  Destroy();
  m_pImpl = new (std::nothrow) ovnCPointToPointGuidance;
  return m_pImpl != nullptr ? 0 : -1;
}

void ovnCPtpGuidanceHolder::Destroy() {
  delete m_pImpl;
  m_pImpl = nullptr;
}

int32_t ovnCPtpGuidanceHolder::SetGuidanceModeOn(const ovnCLine* line) {
  OVN_FORWARD(SetGuidanceModeOn(line));
}
int32_t ovnCPtpGuidanceHolder::SetGuidanceModeOff() { OVN_FORWARD(SetGuidanceModeOff()); }
int32_t ovnCPtpGuidanceHolder::SetThresholdParams(const ovnThresholdParams_t* params) {
  OVN_FORWARD(SetThresholdParams(params));
}
int32_t ovnCPtpGuidanceHolder::SetPVT(const ovnDetailedPVTData_t* pvt) { OVN_FORWARD(SetPVT(pvt)); }
int32_t ovnCPtpGuidanceHolder::GetNavData(void* destination, int32_t id) {
  OVN_FORWARD(GetNavData(destination, id));
}
int32_t ovnCPtpGuidanceHolder::GetPublishState(uint32_t* state) {
  OVN_FORWARD(GetPublishState(state));
}
int32_t ovnCPtpGuidanceHolder::GetGuidanceEvent(uint32_t* events) {
  OVN_FORWARD(GetGuidanceEvent(events));
}

#undef OVN_FORWARD
