// The guidance manager's implementation (see ovnguidancemanager.h).
#pragma once

#include <cstdint>
#include <map>

#include "guidancemanager/ovnguidancemanager.h"

// Holds the engines, the records they are built from and the mode that chooses between them. The
// engines receive pointers to records kept here, so those records have to outlive them. Nothing in
// the class locks, so calls from several threads must be serialised by the caller.
class ovnCGuidanceManagerImpl {
 public:
  ovnCGuidanceManagerImpl(kxCDbHandle* handle, const ovnGuidanceConfig_t* config);
  ~ovnCGuidanceManagerImpl();
  // The class deletes raw pointers in its destructor; a member-wise copy would delete them twice.
  ovnCGuidanceManagerImpl(const ovnCGuidanceManagerImpl&) = delete;
  ovnCGuidanceManagerImpl& operator=(const ovnCGuidanceManagerImpl&) = delete;

  int32_t StartRouteGuidance(ovnCRouteList* route, ovnCManeuverList* maneuvers);
  int32_t StartRouteGuidance(const ovnCLine* line);
  int32_t StopRouteGuidance();
  bool IsGuidanceActive() const { return m_nGuidanceMode != ovnGuidanceNone; }
  int32_t SetRouteComplete();
  int32_t PauseRouteGuidance();
  int32_t ResumeRouteGuidance();
  int32_t SetGuidanceMode(int32_t setting);

  int32_t SetNewPosition(const ovnMMResult_t* result);
  int32_t SetNewPosition(const ovnDetailedPVTData_t* pvt);
  int32_t SetDBHandle(kxCDbHandle* handle);
  int32_t SetStartPost(ovnRouteSpot_t spot);
  int32_t SetTrafficOnRoute(const ovnRouteTrafficData_t* traffic);

  int32_t GetPublishState(uint32_t* state);
  int32_t GetGuidanceEvents(int32_t* events);
  int32_t GetOnRoadGuidanceData(ovnOnRoadGuidanceData_t* data);
  int32_t GetPTPGuidanceData(void* buffer, int32_t id);
  int32_t GetSoundGuidanceInput(ovnSoundGuidanceInput_t* input, uint8_t repeat);
  int32_t GetRerouteParameters(ovnRerouteParamData_t* params);
  int32_t GetLastOnRouteIndex(int32_t* index);
  int32_t SetNextSoundManeuver(const ovnSoundInputHolder_t* holder);
  int32_t GetGuidancePhrase(ovnCSoundPhrase* phrase);

  int32_t SetRegion(int32_t region);
  int32_t SetDistanceUnit(int32_t unit);
  int32_t SetNameOptions(int32_t ttsState, int32_t speakRoadName, int32_t speakRampName);
  int32_t SetUtcOffset(int32_t hours);
  int32_t SetLanguage(int32_t language);
  int32_t SetAlertTone(int32_t tone);
  int32_t SetOffRoadDistThreshold(int32_t metres);
  int32_t SetApproachDistThreshold(int32_t metres);
  int32_t SetMandatoryGuidance(int32_t mandatory);
  int32_t SetSoundPriority(int32_t priority);
  int32_t SetUnitOptions(int32_t option);
  int32_t SetSoundFileID(int32_t id);

  int32_t AddRoadNameSound(uint32_t maneuver, uint16_t sound);
  int32_t GetRoadNameSound(uint32_t maneuver) const;

  int32_t GetGuidanceMode() const { return m_nGuidanceMode; }
  uint8_t GetNameVoicingOn() const { return m_nNameVoicingOn; }
  const ovnGuidanceConfig_t* GetConfig() const { return m_pConfig; }
  // Address of a member, so unlike the configuration pointer it is never null.
  const ovnThresholdParams_t* GetThresholds() const { return &m_Thresholds; }
  ovnCOnRoadGuidanceHolder* OnRoad() { return &m_OnRoad; }
  ovnCPtpGuidanceHolder* PointToPoint() { return &m_Ptp; }

 private:
  void Init();
  void SwitchBothOff();
  int32_t HandThresholds(const char* absent);
  // Gives 1 only if tts is 0 and road and ramp are not both set. So (0,1,0) and (0,0,0) give 1,
  // while (0,1,1) and (1,0,0) give 0.
  static uint8_t NameVoicing(int32_t tts, int32_t road, int32_t ramp) {
    return tts != 0 || (road != 0 && ramp != 0) ? 0 : 1;
  }

  ovnCOnRoadGuidanceHolder m_OnRoad;
  ovnCSoundGuidance* m_pSound = nullptr;
  ovnCPtpGuidanceHolder m_Ptp;
  ovnGuidanceConfig_t* m_pConfig = nullptr;
  // Zeroed at the start because only the off-course and approach distances are ever filled in; the
  // other fields reach the engine as 0.
  ovnThresholdParams_t m_Thresholds{};
  ovnOnRoadSettings_t* m_pOnRoadSettings = nullptr;
  ovnSoundGuidanceSettings_t* m_pSoundSettings = nullptr;
  // Last accepted matched position. It is a member because the on-road engine is given its
  // address; m_PVT does the same for point to point.
  ovnMMResult_t m_MM;
  ovnDetailedPVTData_t m_PVT;
  kxCDbHandle* m_pHandle;
  uint8_t m_nNameVoicingOn = 0;
  // Changed only by starting and stopping; the setting passed to SetGuidanceMode is something else
  // and is not stored here.
  int32_t m_nGuidanceMode = ovnGuidanceNone;
  // Maneuver number to sound number. The first entry for a maneuver stays until StopRouteGuidance
  // clears the map.
  std::map<uint32_t, uint16_t> m_RoadNameSounds;
  ovnRouteSpot_t m_StartPost;
};
