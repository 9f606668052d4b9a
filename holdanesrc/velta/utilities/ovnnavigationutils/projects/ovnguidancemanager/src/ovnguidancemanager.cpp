/*
 * Forms the outer shell of guidance: it owns one implementation object and hands calls to it,
 * keeping no guidance state itself. If that object could not be allocated, the shell still works
 * as an object, and its methods answer with a neutral failure value: -1 for status results, false
 * or 0 for flags, null for pointers. Two pairs of overloads are told apart by argument type, road
 * lists against a line and a matched position against raw position data, and that choice selects
 * the kind of guidance.
 */
#include "guidancemanager/ovnguidancemanager.h"

#include <new>

#include "ovnguidancemanagerimpl.h"

// A constructor has no result to return, so a failed allocation shows only in the answers of later
// calls. The nothrow form covers the storage of the implementation object itself; the records its
// constructor makes with plain new still report failure by an exception.
ovnCGuidanceManager::ovnCGuidanceManager(kxCDbHandle* handle, const ovnGuidanceConfig_t* config)
    : m_pImpl(new (std::nothrow) ovnCGuidanceManagerImpl(handle, config)) {}

// Pointers handed out by GetConfig, GetThresholds, OnRoad and PointToPoint lead into the
// implementation and must not be used after this.
ovnCGuidanceManager::~ovnCGuidanceManager() { delete m_pImpl; }

// Suits only methods whose result is an int32_t status. Those returning a flag or a pointer test
// m_pImpl themselves, because -1 would mean something else there.
#define OVN_FORWARD(call) return m_pImpl != nullptr ? m_pImpl->call : -1

int32_t ovnCGuidanceManager::StartRouteGuidance(ovnCRouteList* route, ovnCManeuverList* maneuvers) {
  OVN_FORWARD(StartRouteGuidance(route, maneuvers));
}
int32_t ovnCGuidanceManager::StartRouteGuidance(const ovnCLine* line) {
  OVN_FORWARD(StartRouteGuidance(line));
}
int32_t ovnCGuidanceManager::StopRouteGuidance() { OVN_FORWARD(StopRouteGuidance()); }
// Written out because -1 converted to bool would be true, and a manager without an implementation
// would then claim to be guiding.
bool ovnCGuidanceManager::IsGuidanceActive() {
  return m_pImpl != nullptr && m_pImpl->IsGuidanceActive();
}
int32_t ovnCGuidanceManager::SetRouteComplete() { OVN_FORWARD(SetRouteComplete()); }
int32_t ovnCGuidanceManager::PauseRouteGuidance() { OVN_FORWARD(PauseRouteGuidance()); }
int32_t ovnCGuidanceManager::ResumeRouteGuidance() { OVN_FORWARD(ResumeRouteGuidance()); }
int32_t ovnCGuidanceManager::SetGuidanceMode(int32_t setting) {
  OVN_FORWARD(SetGuidanceMode(setting));
}
// Takes the matched position for on-road guidance. The overload below takes raw position data for
// point to point, so a bare nullptr is ambiguous and a null argument needs a typed pointer.
int32_t ovnCGuidanceManager::SetNewPosition(const ovnMMResult_t* result) {
  OVN_FORWARD(SetNewPosition(result));
}
int32_t ovnCGuidanceManager::SetNewPosition(const ovnDetailedPVTData_t* pvt) {
  OVN_FORWARD(SetNewPosition(pvt));
}
int32_t ovnCGuidanceManager::SetDBHandle(kxCDbHandle* handle) { OVN_FORWARD(SetDBHandle(handle)); }
int32_t ovnCGuidanceManager::SetStartPost(ovnRouteSpot_t spot) { OVN_FORWARD(SetStartPost(spot)); }
int32_t ovnCGuidanceManager::SetTrafficOnRoute(const ovnRouteTrafficData_t* traffic) {
  OVN_FORWARD(SetTrafficOnRoute(traffic));
}
int32_t ovnCGuidanceManager::GetPublishState(uint32_t* state) {
  OVN_FORWARD(GetPublishState(state));
}
int32_t ovnCGuidanceManager::GetGuidanceEvents(int32_t* events) {
  OVN_FORWARD(GetGuidanceEvents(events));
}
int32_t ovnCGuidanceManager::GetOnRoadGuidanceData(ovnOnRoadGuidanceData_t* data) {
  OVN_FORWARD(GetOnRoadGuidanceData(data));
}
int32_t ovnCGuidanceManager::GetPTPGuidanceData(void* buffer, int32_t id) {
  OVN_FORWARD(GetPTPGuidanceData(buffer, id));
}
int32_t ovnCGuidanceManager::GetSoundGuidanceInput(ovnSoundGuidanceInput_t* input, uint8_t repeat) {
  OVN_FORWARD(GetSoundGuidanceInput(input, repeat));
}
int32_t ovnCGuidanceManager::GetRerouteParameters(ovnRerouteParamData_t* params) {
  OVN_FORWARD(GetRerouteParameters(params));
}
int32_t ovnCGuidanceManager::GetLastOnRouteIndex(int32_t* index) {
  OVN_FORWARD(GetLastOnRouteIndex(index));
}
int32_t ovnCGuidanceManager::SetNextSoundManeuver(const ovnSoundInputHolder_t* holder) {
  OVN_FORWARD(SetNextSoundManeuver(holder));
}
int32_t ovnCGuidanceManager::GetGuidancePhrase(ovnCSoundPhrase* phrase) {
  OVN_FORWARD(GetGuidancePhrase(phrase));
}
int32_t ovnCGuidanceManager::SetRegion(int32_t region) { OVN_FORWARD(SetRegion(region)); }
int32_t ovnCGuidanceManager::SetDistanceUnit(int32_t unit) { OVN_FORWARD(SetDistanceUnit(unit)); }
int32_t ovnCGuidanceManager::SetNameOptions(int32_t ttsState, int32_t speakRoadName,
                                            int32_t speakRampName) {
  OVN_FORWARD(SetNameOptions(ttsState, speakRoadName, speakRampName));
}
int32_t ovnCGuidanceManager::SetUtcOffset(int32_t hours) { OVN_FORWARD(SetUtcOffset(hours)); }
int32_t ovnCGuidanceManager::SetLanguage(int32_t language) { OVN_FORWARD(SetLanguage(language)); }
int32_t ovnCGuidanceManager::SetAlertTone(int32_t tone) { OVN_FORWARD(SetAlertTone(tone)); }
int32_t ovnCGuidanceManager::SetOffRoadDistThreshold(int32_t metres) {
  OVN_FORWARD(SetOffRoadDistThreshold(metres));
}
int32_t ovnCGuidanceManager::SetApproachDistThreshold(int32_t metres) {
  OVN_FORWARD(SetApproachDistThreshold(metres));
}
int32_t ovnCGuidanceManager::SetMandatoryGuidance(int32_t mandatory) {
  OVN_FORWARD(SetMandatoryGuidance(mandatory));
}
int32_t ovnCGuidanceManager::SetSoundPriority(int32_t priority) {
  OVN_FORWARD(SetSoundPriority(priority));
}
int32_t ovnCGuidanceManager::SetUnitOptions(int32_t option) { OVN_FORWARD(SetUnitOptions(option)); }
int32_t ovnCGuidanceManager::SetSoundFileID(int32_t id) { OVN_FORWARD(SetSoundFileID(id)); }
int32_t ovnCGuidanceManager::AddRoadNameSound(uint32_t maneuver, uint16_t sound) {
  OVN_FORWARD(AddRoadNameSound(maneuver, sound));
}
// Sound numbers come back as 0 to 65535, so -1 can only mean that no number is stored or there is
// no implementation.
int32_t ovnCGuidanceManager::GetRoadNameSound(uint32_t maneuver) {
  OVN_FORWARD(GetRoadNameSound(maneuver));
}
int32_t ovnCGuidanceManager::GetGuidanceMode() const { OVN_FORWARD(GetGuidanceMode()); }

#undef OVN_FORWARD

// Falls back to 0, since -1 in a uint8_t would read as 255, a nonzero flag.
uint8_t ovnCGuidanceManager::GetNameVoicingOn() const {
  return m_pImpl != nullptr ? m_pImpl->GetNameVoicingOn() : 0;
}
// Returns the manager's live record, not a snapshot: later setter calls show through the same
// pointer. The caller must not delete it.
const ovnGuidanceConfig_t* ovnCGuidanceManager::GetConfig() const {
  return m_pImpl != nullptr ? m_pImpl->GetConfig() : nullptr;
}
const ovnThresholdParams_t* ovnCGuidanceManager::GetThresholds() const {
  return m_pImpl != nullptr ? m_pImpl->GetThresholds() : nullptr;
}
// Gives direct access to the holder inside the implementation. Calls made through it skip the mode
// checks and leave the manager's mode and stored configuration as they were, so the two can drift
// apart.
ovnCOnRoadGuidanceHolder* ovnCGuidanceManager::OnRoad() {
  return m_pImpl != nullptr ? m_pImpl->OnRoad() : nullptr;
}
ovnCPtpGuidanceHolder* ovnCGuidanceManager::PointToPoint() {
  return m_pImpl != nullptr ? m_pImpl->PointToPoint() : nullptr;
}
