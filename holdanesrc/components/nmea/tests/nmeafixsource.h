// A location data provider that completes one fix on request: 08:15:00 on
// 17 March 2009, 33.5 S 151.25 E, four satellites (7 to 10), HDOP 1. The
// NMEA output component's tests and those of its readers share it.
#pragma once

#include "ldp/ovnbcldp.h"

namespace nmeatest {

class Receiver : public ovnBCLdp {
 public:
  void Fix() {
    m_Position.m_dLatitude = -33.5;
    m_Position.m_dLongitude = 151.25;
    m_Position.m_dAltitude = 0.0;  // with 4 satellites and no GSA: a 2D fix
    m_Position.m_nFixState = OVN_FIX_STATE_VALID;
    m_DetailedPVT.m_nSatsUsed = 4;
    m_DetailedPVT.m_fDop[OVN_DOP_HDOP] = 1.0f;
    ovnSatelliteList_t list;
    list.m_nInView = 4;
    for (uint8_t i = 0; i < 4; ++i) list.m_Sats[i].m_nPRN = static_cast<uint8_t>(i + 7);
    m_SatelliteData.Store(list);
    m_bGsvDone = 1;
    m_bGgaSeen = 1;
    SetGPSTime(81500.0, 170309);
    m_bRmcSeen = 1;
    FixComplete();
  }
  int32_t ProcessReceiverData() override { return 0; }
  int32_t SetInitialPosition(double, double, uint16_t, uint32_t) override { return 0; }
  int32_t SetGPSMode(int32_t) override { return 0; }
  int32_t SetEphemerisMode(int32_t) override { return 0; }
  int32_t ResetGPS(uint8_t) override { return 0; }
};

}  // namespace nmeatest
