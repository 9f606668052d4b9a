// State and working of point-to-point guidance behind its public handle.
#pragma once

#include <cstdint>

#include "ptpguidance/ovnpointtopointguidance.h"

// Holds one run of guidance at a time. SetGuidanceModeOn resets the run's values, SetPVT stores
// fixes, and the readers compute on demand, so they change state and are not const. It owns two
// raw buffers, the line and the target's name, hence the deleted copies.
class ovnCPointToPointImpl {
 public:
  ovnCPointToPointImpl() = default;
  ~ovnCPointToPointImpl();
  ovnCPointToPointImpl(const ovnCPointToPointImpl&) = delete;
  ovnCPointToPointImpl& operator=(const ovnCPointToPointImpl&) = delete;

  int32_t SetGuidanceModeOn(const ovnCLine* line);
  int32_t SetGuidanceModeOff();
  int32_t SetThresholdParams(const ovnThresholdParams_t* params);
  int32_t SetPVT(const ovnDetailedPVTData_t* pvt);
  int32_t GetNavData(void* destination, int32_t id);
  int32_t GetPublishState(uint32_t* state);
  int32_t GetGuidanceEvent(uint32_t* events);

 private:
  // Brings the guidance values up to the stored fix; -1 without a valid fix.
  int32_t UpdateGuidanceData();
  // Runs the update unless the values are up to date.
  int32_t Refresh();
  void AdvanceTarget();
  void SetTargetName(const char* name, uint16_t length);

  // Owned copy of the caller's line; null while the mode is off.
  ovnCLine* m_pLine = nullptr;
  ovnThresholdParams_t m_Thresholds;
  ovnDetailedPVTData_t m_PVT;
  ovnOffRoadGuidanceData_t m_Data;
  uint32_t m_nPublishState = OVN_PTP_STATE_OFF;
  uint32_t m_nEventWord = 0;
  uint32_t m_nTargetIndex = 0;
  char* m_pszTargetName = nullptr;
  uint16_t m_nTargetNameLength = 0;
  kxPosition_t m_First{0, 0};
  kxPosition_t m_Last{0, 0};
  kxPosition_t m_Target{0, 0};
  kxPosition_t m_Previous{0, 0};
  kxPosition_t m_Following{0, 0};
  bool m_bOn = false;
  // False from an accepted fix until a reader has evaluated it.
  bool m_bUpToDate = false;
  bool m_bPassed = false;
  bool m_bInApproach = false;
  // Set by one update and carried out by the next, or by the first update of a run.
  bool m_bAdvancePending = false;
  bool m_bMovingAway = false;
  bool m_bArrived = false;
  bool m_bDestinationReported = false;
  int32_t m_nMovingAwayCount = 0;
  uint32_t m_nPrevCrossTrack = 0;
  uint32_t m_nPrevDistToTarget = 0;
  int32_t m_nProgress = 0;
  // Metres along the line beyond the current target; 0 once the last point is the target.
  int32_t m_nRemaining = 0;
  float m_fSpeedMadeGood = 0.0f;
};
