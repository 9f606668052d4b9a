// The guidance manager: the one object through which the guidance thread
// guides. It owns the on-road, point-to-point and sound guidance, keeps
// the guidance mode and dispatches each request to the guidance the mode
// allows, passes setting changes on and keeps the sound numbers of spoken
// road names. No lock: the guidance thread alone uses it.
#pragma once

#include <cstdint>

#include "guidancemanager/ovnguidanceholders.h"
#include "lineutil/ovncline.h"
#include "ovnguidancerecords.h"
#include "ovnldprecords.h"
#include "soundguidance/ovnsoundguidance.h"

// Guidance modes of the manager.
enum ovnGuidanceMode_e : int32_t {
  ovnGuidanceNone = 0,
  ovnGuidanceOnRoad = 1,
  ovnGuidanceOffRoad = 2,  // point to point
  ovnGuidanceOnAndOffRoad = 3,
};

// The guidance settings as the guidance thread hands them over. "0" in the
// three name settings means on.
struct ovnGuidanceConfig_t {
  int32_t reserved1 = 0;
  int32_t offRoadThreshold = 0;   // metres
  int32_t approachThreshold = 0;  // metres
  int32_t utcOffset = -8;         // hours
  int32_t language = 0;           // 0..11
  int32_t unit = 0;               // 0 statute, 1 metric
  int32_t region = 0;
  int32_t tone = 0;
  int32_t soundPriority = 2;
  int32_t ttsState = 1;
  int32_t speakRoadName = 1;
  int32_t speakRampName = 1;
  int32_t mandatory = 1;
  int32_t unitOption = 0;
  int32_t reserved15 = 0;
  int32_t reserved16 = 0;
  ovnPromptWindow_t* firstItems = nullptr;
  uint16_t firstCount = 0;
  ovnPromptWindow_t* secondItems = nullptr;
  uint16_t secondCount = 0;
  int32_t reserved21 = 13;

  ovnGuidanceConfig_t() = default;
  ovnGuidanceConfig_t(const ovnGuidanceConfig_t&) = delete;
  ovnGuidanceConfig_t& operator=(const ovnGuidanceConfig_t&) = delete;
  ~ovnGuidanceConfig_t() {
    delete[] firstItems;
    delete[] secondItems;
  }
};

class ovnCGuidanceManagerImpl;

// Every operation forwards to the implementation; -1 when there is none.
class ovnCGuidanceManager {
 public:
  ovnCGuidanceManager(kxCDbHandle* handle, const ovnGuidanceConfig_t* config);
  ~ovnCGuidanceManager();
  ovnCGuidanceManager(const ovnCGuidanceManager&) = delete;
  ovnCGuidanceManager& operator=(const ovnCGuidanceManager&) = delete;

  int32_t StartRouteGuidance(ovnCRouteList* route, ovnCManeuverList* maneuvers);
  int32_t StartRouteGuidance(const ovnCLine* line);
  int32_t StopRouteGuidance();
  bool IsGuidanceActive();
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
  int32_t GetRoadNameSound(uint32_t maneuver);

  // What the owner may look at.
  int32_t GetGuidanceMode() const;
  uint8_t GetNameVoicingOn() const;
  const ovnGuidanceConfig_t* GetConfig() const;
  const ovnThresholdParams_t* GetThresholds() const;
  ovnCOnRoadGuidanceHolder* OnRoad();
  ovnCPtpGuidanceHolder* PointToPoint();

 private:
  ovnCGuidanceManagerImpl* m_pImpl;
};
