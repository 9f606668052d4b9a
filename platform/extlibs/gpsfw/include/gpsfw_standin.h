// Stand-ins for the platform's GPS driver libraries: "Gps.dll" (WBQ
// hardware: GetGPSVersion, UpdateGPSFw) and "Satmgr.dll" (BRL hardware:
// GetGPSfirmwareVer, UpdateGPSfirmware). They hold no receiver: each answers
// from a state block that a test reaches through the export "GpsStandInControl"
// while it holds its own reference to the library, choosing the answers and
// reading back what the last calls passed.
#pragma once

#include <cstdint>

#include "ce/types.h"

struct GpsStandInState {
  // Answers.
  uint32_t failVersion;  // non-zero: the version call reports failure
  uint32_t failUpdate;   // non-zero: the update call reports failure
  uint32_t errorCode;    // Gps: last error set on failure; Satmgr: code returned
  uint32_t versionSize;  // version bytes the driver hands back (Gps: its size result)
  uint8_t version[128];  // the version bytes
  // What the calls saw.
  uint32_t versionCalls;
  uint32_t updateCalls;
  uint32_t sizeOnEntry;     // Gps: *size on entry; Satmgr: the size argument
  uint32_t baud;            // Satmgr: the baud rate argument
  WCHAR port[16];           // Satmgr: the port name argument (cut to 15 units)
  uint8_t lastUpdate[520];  // the update buffer as passed
};

typedef GpsStandInState* (*GpsStandInControlFn)();

// The default version text both stand-ins answer with.
#define GPS_STANDIN_VERSION "GPS receiver stand-in 3.5.0"
