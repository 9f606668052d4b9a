// The state block shared by the two stand-in builds (one copy per library).
#pragma once

#include <cstring>

#include "gpsfw_standin.h"

namespace {

GpsStandInState g_state = [] {
  GpsStandInState s{};
  s.versionSize = static_cast<uint32_t>(std::strlen(GPS_STANDIN_VERSION));
  std::memcpy(s.version, GPS_STANDIN_VERSION, s.versionSize);
  return s;
}();

}  // namespace

extern "C" __attribute__((visibility("default"))) GpsStandInState* GpsStandInControl() {
  return &g_state;
}
