// What the guidance thread asks of the guidance manager, as a small
// abstract class: the operations of point-to-point guidance, the settings
// setters and the spoken-name bookkeeping. The on-road guidance manager
// implements it; until then ovnCPtpGuidanceManager drives point-to-point
// guidance alone. Used from the guidance thread only.
#pragma once

#include <cstdint>
#include <map>

#include "ovnldprecords.h"

class ovnCLine;
class ovnCPointToPointGuidance;

// The guidance settings as the thread keeps them (0 means on for the three
// name switches).
struct ovnGuidanceSettings_t {
  int32_t language = 0;
  int32_t unit = 0;
  int32_t unitOption = 0;
  int32_t region = 0;
  int32_t tone = 0;
  int32_t utcOffset = 0;
  int32_t soundPriority = 0;
  int32_t ttsState = 0;
  int32_t mandatory = 0;
  int32_t speakRoadName = 0;
  int32_t speakRampName = 0;
  int32_t offRoadThreshold = 0;
  int32_t approachThreshold = 0;
};

class ovnIGuidanceManager {
 public:
  virtual ~ovnIGuidanceManager() = default;

  virtual int32_t SetNewPosition(const ovnDetailedPVTData_t& pvt) = 0;
  // Guidance along a copy of the line.
  virtual int32_t StartRouteGuidance(const ovnCLine* line) = 0;
  virtual int32_t StopRouteGuidance() = 0;
  // 1 while guidance runs, else 0.
  virtual int32_t IsGuidanceActive() = 0;
  virtual int32_t GetPublishState(uint32_t* state) = 0;
  virtual int32_t GetGuidanceEvents(uint32_t* events) = 0;
  // Point-to-point values by number (8 target index, 9 target name, 10 its
  // length, 11 the guidance data record, 13 leg progress, 14 speed made good).
  virtual int32_t GetPTPGuidanceData(void* destination, int32_t id) = 0;
  virtual int32_t SetGuidanceMode(int32_t mode) = 0;

  virtual int32_t SetLanguage(int32_t value) = 0;
  virtual int32_t SetDistanceUnit(int32_t value) = 0;
  virtual int32_t SetUnitOptions(int32_t value) = 0;
  virtual int32_t SetRegion(int32_t value) = 0;
  virtual int32_t SetAlertTone(int32_t value) = 0;
  virtual int32_t SetUtcOffset(int32_t value) = 0;
  virtual int32_t SetSoundPriority(int32_t value) = 0;
  virtual int32_t SetNameOptions(int32_t ttsState, int32_t speakRoad, int32_t speakRamp) = 0;
  virtual int32_t SetMandatoryGuidance(int32_t value) = 0;
  virtual int32_t SetOffRoadDistThreshold(int32_t metres) = 0;
  virtual int32_t SetApproachDistThreshold(int32_t metres) = 0;

  // The spoken item made for a maneuver's name; -1 when none is recorded.
  virtual int32_t AddRoadNameSound(uint16_t maneuver, uint16_t item) = 0;
  virtual int32_t GetRoadNameSound(uint16_t maneuver) = 0;
};

// Point-to-point guidance behind the manager's interface.
class ovnCPtpGuidanceManager : public ovnIGuidanceManager {
 public:
  explicit ovnCPtpGuidanceManager(const ovnGuidanceSettings_t& settings);
  ~ovnCPtpGuidanceManager() override;
  ovnCPtpGuidanceManager(const ovnCPtpGuidanceManager&) = delete;
  ovnCPtpGuidanceManager& operator=(const ovnCPtpGuidanceManager&) = delete;

  int32_t SetNewPosition(const ovnDetailedPVTData_t& pvt) override;
  int32_t StartRouteGuidance(const ovnCLine* line) override;
  int32_t StopRouteGuidance() override;
  int32_t IsGuidanceActive() override { return m_bActive; }
  int32_t GetPublishState(uint32_t* state) override;
  int32_t GetGuidanceEvents(uint32_t* events) override;
  int32_t GetPTPGuidanceData(void* destination, int32_t id) override;
  int32_t SetGuidanceMode(int32_t mode) override;
  int32_t SetLanguage(int32_t) override { return 0; }
  int32_t SetDistanceUnit(int32_t) override { return 0; }
  int32_t SetUnitOptions(int32_t) override { return 0; }
  int32_t SetRegion(int32_t) override { return 0; }
  int32_t SetAlertTone(int32_t) override { return 0; }
  int32_t SetUtcOffset(int32_t) override { return 0; }
  int32_t SetSoundPriority(int32_t) override { return 0; }
  int32_t SetNameOptions(int32_t, int32_t, int32_t) override { return 0; }
  int32_t SetMandatoryGuidance(int32_t) override { return 0; }
  int32_t SetOffRoadDistThreshold(int32_t metres) override;
  int32_t SetApproachDistThreshold(int32_t metres) override;
  int32_t AddRoadNameSound(uint16_t maneuver, uint16_t item) override;
  int32_t GetRoadNameSound(uint16_t maneuver) override;

 private:
  int32_t applyThresholds();

  ovnCPointToPointGuidance* m_pGuidance;
  int32_t m_bActive = 0;
  int32_t m_nMode = 0;
  int32_t m_nOffRoad = 0;
  int32_t m_nApproach = 0;
  std::map<uint16_t, uint16_t> m_NameSounds;
};
