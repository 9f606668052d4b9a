// Configuration records of the serial-port location data provider: the
// port and receiver kind, and the receiver settings with the command
// delays. The provider fills both from its ini section; every receiver
// control reads them through pointers it is given at construction.
#pragma once

#include <cstdint>

#include "ce/types.h"

#define OVN_LDP_CHIPSET_NONE 0
#define OVN_LDP_CHIPSET_SIRFSTAR 1
#define OVN_LDP_CHIPSET_CENTRALITY 2

#define OVN_LDP_EPHEMERIS_NONE 1
#define OVN_LDP_EPHEMERIS_CALCULATED 2
#define OVN_LDP_EPHEMERIS_DOWNLOADED 3

#define OVN_LDP_NAV_MODE_UNDEFINED 0
#define OVN_LDP_NAV_MODE_VEHICLE 1
#define OVN_LDP_NAV_MODE_OUTDOOR 2

#define OVN_LDP_PORT_CHARS 10

struct ovnLdpComConfig_t {
  WCHAR m_wszPort[OVN_LDP_PORT_CHARS] = {u'C', u'O', u'M', u'1', u':'};
  int32_t m_iBaudRate = 9600;
  uint8_t m_ucByteSize = 8;
  uint8_t m_ucParity = 0;    // serial driver's code: 0 none, 1 odd, 2 even
  uint8_t m_ucStopBits = 0;  // serial driver's code: 0 one, 2 two
  int32_t m_iChipset = OVN_LDP_CHIPSET_NONE;
  // Also how the port is driven: 1 read as NMEA, 2 handed to the
  // extended-ephemeris kit, 3 cannot be opened.
  int32_t m_iEphemerisMode = OVN_LDP_EPHEMERIS_NONE;
};

// Receiver settings and command timing; all int32, delays in ms.
struct ovnLdpGpsSettings_t {
  int32_t m_iOutdoorElevationMaskAngle = 8;  // degrees
  int32_t m_iOutdoorSNRPowerMask = 23;       // dBHz
  int32_t m_iOutdoorUseTrackSmoothing = 0;
  int32_t m_iOutdoorUseStaticNavigation = 0;
  int32_t m_iVehicleElevationMaskAngle = 10;
  int32_t m_iVehicleSNRPowerMask = 25;
  int32_t m_iVehicleUseTrackSmoothing = 1;
  int32_t m_iVehicleUseStaticNavigation = 1;
  int32_t m_iDelayBeforeSwitchToNmea = 300;
  int32_t m_iDelayAfterCommand = 100;
  int32_t m_iDelayAfterNmeaWrite = 100;
  int32_t m_iDelayAfterModeSwitch = 300;
  int32_t m_iDisableNmeaBeforeSwitch = 1;
  int32_t m_iSpare = 0;
  int32_t m_iEnableVtgMessage = 0;
  int32_t m_iAcceptNofixPosition = 0;
  int32_t m_iReadBufferSize = 100;  // bytes
  int32_t m_iReadTimeout = 200;     // ms
};
static_assert(sizeof(ovnLdpGpsSettings_t) == 18 * 4, "eighteen int32 settings");
