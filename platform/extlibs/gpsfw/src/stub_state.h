// The state block shared by the two stand-in builds (one copy per library).
#pragma once

#include <cstring>

#include "gpsfw_stub.h"

namespace {

GpsStubState g_state = [] {
  GpsStubState s{};
  s.versionSize = static_cast<uint32_t>(std::strlen(GPS_STUB_VERSION));
  std::memcpy(s.version, GPS_STUB_VERSION, s.versionSize);
  return s;
}();

}  // namespace

extern "C" __attribute__((visibility("default"))) GpsStubState* GpsStubControl() { return &g_state; }
