// Process-wide satellite copies of the UI.
#include "navscreens/satelliterecords.h"

#include <algorithm>
#include <cstring>

namespace {

// The data objects with the copy rule on the way out.
class ListCopy : public ovnCData<ovnSatelliteList_t> {
 public:
  ListCopy() : ovnCData<ovnSatelliteList_t>(LDP_SATELLITE_DATA_ID) {}
  bool CopyOut(ovnSatelliteList_t& out) {
    if (Lock() != 0) return false;
    CopySatelliteList(out, m_Record);
    Unlock();
    return true;
  }
};

class StatusCopy : public ovnCData<ovnSatelliteStatusData_t> {
 public:
  StatusCopy() : ovnCData<ovnSatelliteStatusData_t>(LDP_SATELLITE_STATUS_DATA_ID) {}
  bool CopyOut(ovnSatelliteStatusData_t& out) {
    if (Lock() != 0) return false;
    CopySatelliteStatus(out, m_Record);
    Unlock();
    return true;
  }
};

ListCopy& List() {
  static ListCopy copy;
  return copy;
}
StatusCopy& Status() {
  static StatusCopy copy;
  return copy;
}

}  // namespace

ovnCData<ovnSatelliteList_t>& SatelliteListCopy() { return List(); }
ovnCData<ovnSatelliteStatusData_t>& SatelliteStatusCopy() { return Status(); }

void CopySatelliteList(ovnSatelliteList_t& to, const ovnSatelliteList_t& from) {
  to.m_nCount = from.m_nCount;
  to.m_nInView = from.m_nInView;
  std::memcpy(to.m_UsedPRN, from.m_UsedPRN, sizeof to.m_UsedPRN);
  std::memcpy(to.m_InViewPRN, from.m_InViewPRN, sizeof to.m_InViewPRN);
  // A count past the arrays (the record's own serial form refuses one)
  // copies the arrays and no further.
  const int n = std::min<int>(from.m_nInView, OVN_MAX_SATELLITES);
  for (int i = 0; i < n; ++i) to.m_Sats[i] = from.m_Sats[i];
}

void CopySatelliteStatus(ovnSatelliteStatusData_t& to, const ovnSatelliteStatusData_t& from) {
  to.m_PVT = from.m_PVT;
  CopySatelliteList(to.m_Sats, from.m_Sats);
}

bool LoadSatelliteList(ovnSatelliteList_t& out) { return List().CopyOut(out); }
bool LoadSatelliteStatus(ovnSatelliteStatusData_t& out) { return Status().CopyOut(out); }
