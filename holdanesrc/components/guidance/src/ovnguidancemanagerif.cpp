// Point-to-point guidance behind the manager's interface.
#include <new>

#include "guidance/ovnguidancemanagerif.h"
#include "ptpguidance/ovnpointtopointguidance.h"

namespace {
// Used while a threshold setting is 0: an off-course event needs a real
// distance off the leg, and a point counts as approached within 30 m.
constexpr uint32_t kDefaultOffCourse = 100;
constexpr uint32_t kDefaultApproach = 30;
}  // namespace

// The allocation doesn't throw, so a failed one leaves m_pGuidance null and the methods that
// forward to it answer -1. The thresholds are stored first because applyThresholds reads the
// members, not the settings.
ovnCPtpGuidanceManager::ovnCPtpGuidanceManager(const ovnGuidanceSettings_t& settings)
    : m_pGuidance(new (std::nothrow) ovnCPointToPointGuidance()),
      m_nOffRoad(settings.offRoadThreshold),
      m_nApproach(settings.approachThreshold) {
  applyThresholds();
}

ovnCPtpGuidanceManager::~ovnCPtpGuidanceManager() { delete m_pGuidance; }

// Sends both distances together, so changing one resends the stored value of the other. Zero and
// negative settings take the default: off-road 0 with approach 50 sends 100 and 50.
int32_t ovnCPtpGuidanceManager::applyThresholds() {
  if (!m_pGuidance) return -1;
  ovnThresholdParams_t params;
  params.m_nOffCourseDistance =
      m_nOffRoad > 0 ? static_cast<uint32_t>(m_nOffRoad) : kDefaultOffCourse;
  params.m_nApproachDistance =
      m_nApproach > 0 ? static_cast<uint32_t>(m_nApproach) : kDefaultApproach;
  return m_pGuidance->SetThresholdParams(&params);
}

int32_t ovnCPtpGuidanceManager::SetNewPosition(const ovnDetailedPVTData_t& pvt) {
  if (!m_pGuidance || !m_bActive) return -1;
  return m_pGuidance->SetPVT(&pvt);
}

// A refused line leaves m_bActive and the recorded names as they were. After a successful start
// the names go, since they are keyed by maneuver numbers of the previous guidance.
int32_t ovnCPtpGuidanceManager::StartRouteGuidance(const ovnCLine* line) {
  if (!m_pGuidance || m_pGuidance->SetGuidanceModeOn(line) != 0) return -1;
  m_bActive = 1;
  m_NameSounds.clear();
  return 0;
}

// The flag drops before the mode is switched off, so later positions and queries are refused even
// if that call reports an error.
int32_t ovnCPtpGuidanceManager::StopRouteGuidance() {
  if (!m_pGuidance) return -1;
  m_bActive = 0;
  return m_pGuidance->SetGuidanceModeOff();
}

int32_t ovnCPtpGuidanceManager::GetPublishState(uint32_t* state) {
  if (!m_pGuidance || !m_bActive) return -1;
  return m_pGuidance->GetPublishState(state);
}

int32_t ovnCPtpGuidanceManager::GetGuidanceEvents(uint32_t* events) {
  if (!m_pGuidance || !m_bActive) return -1;
  return m_pGuidance->GetGuidanceEvent(events);
}

int32_t ovnCPtpGuidanceManager::GetPTPGuidanceData(void* destination, int32_t id) {
  if (!m_pGuidance || !m_bActive) return -1;
  return m_pGuidance->GetNavData(destination, id);
}

int32_t ovnCPtpGuidanceManager::SetGuidanceMode(int32_t mode) {
  m_nMode = mode;
  return 0;
}

int32_t ovnCPtpGuidanceManager::SetOffRoadDistThreshold(int32_t metres) {
  m_nOffRoad = metres;
  return applyThresholds();
}

int32_t ovnCPtpGuidanceManager::SetApproachDistThreshold(int32_t metres) {
  m_nApproach = metres;
  return applyThresholds();
}

int32_t ovnCPtpGuidanceManager::AddRoadNameSound(uint16_t maneuver, uint16_t item) {
  m_NameSounds[maneuver] = item;
  return 0;
}

// Stored items are 16-bit values, so -1 can't be mistaken for one. Looking up with find keeps a
// query from adding an entry.
int32_t ovnCPtpGuidanceManager::GetRoadNameSound(uint16_t maneuver) {
  auto it = m_NameSounds.find(maneuver);
  return it == m_NameSounds.end() ? -1 : it->second;
}
