/*
 * Forwards each guidance call to one implementation object on the heap, which holds all the state
 * and does the checking. The constructor creates that object and the destructor frees it; copying
 * is deleted, so it has a single owner. Answers pass through unchanged, and -1 also stands for a
 * handle without an implementation.
 */
#include "ptpguidance/ovnpointtopointguidance.h"

#include "ovnpointtopointimpl.h"

ovnCPointToPointGuidance::ovnCPointToPointGuidance() : m_pImpl(new ovnCPointToPointImpl) {}

ovnCPointToPointGuidance::~ovnCPointToPointGuidance() { delete m_pImpl; }

int32_t ovnCPointToPointGuidance::SetGuidanceModeOn(const ovnCLine* line) {
  return m_pImpl != nullptr ? m_pImpl->SetGuidanceModeOn(line) : -1;
}
int32_t ovnCPointToPointGuidance::SetGuidanceModeOff() {
  return m_pImpl != nullptr ? m_pImpl->SetGuidanceModeOff() : -1;
}
int32_t ovnCPointToPointGuidance::SetThresholdParams(const ovnThresholdParams_t* params) {
  return m_pImpl != nullptr ? m_pImpl->SetThresholdParams(params) : -1;
}
int32_t ovnCPointToPointGuidance::SetPVT(const ovnDetailedPVTData_t* pvt) {
  return m_pImpl != nullptr ? m_pImpl->SetPVT(pvt) : -1;
}
int32_t ovnCPointToPointGuidance::GetNavData(void* destination, int32_t id) {
  return m_pImpl != nullptr ? m_pImpl->GetNavData(destination, id) : -1;
}
int32_t ovnCPointToPointGuidance::GetPublishState(uint32_t* state) {
  return m_pImpl != nullptr ? m_pImpl->GetPublishState(state) : -1;
}
int32_t ovnCPointToPointGuidance::GetGuidanceEvent(uint32_t* events) {
  return m_pImpl != nullptr ? m_pImpl->GetGuidanceEvent(events) : -1;
}
