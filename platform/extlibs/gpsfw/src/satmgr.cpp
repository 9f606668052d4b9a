// "Satmgr.dll" stand-in: the BRL variant's driver calls, which return 0 on
// success and an error code otherwise.
#include <algorithm>

#include "standin_state.h"

#define SATMGR_API extern "C" __attribute__((visibility("default")))

namespace {
void KeepPort(LPCWSTR port, DWORD baud) {
  std::memset(g_state.port, 0, sizeof(g_state.port));
  for (size_t i = 0; port && port[i] && i < 15; ++i) g_state.port[i] = port[i];
  g_state.baud = baud;
}
}  // namespace

SATMGR_API DWORD GetGPSfirmwareVer(LPCWSTR port, DWORD baud, BYTE* buffer, DWORD size) {
  ++g_state.versionCalls;
  KeepPort(port, baud);
  g_state.sizeOnEntry = size;
  if (g_state.failVersion) return g_state.errorCode ? g_state.errorCode : 1;
  if (!buffer) return 87;
  std::memcpy(buffer, g_state.version,
              std::min<DWORD>(std::min<DWORD>(g_state.versionSize, 128), size));
  return 0;
}

SATMGR_API DWORD UpdateGPSfirmware(LPCWSTR port, DWORD baud, BYTE* buffer) {
  ++g_state.updateCalls;
  KeepPort(port, baud);
  if (!buffer) return 87;
  std::memcpy(g_state.lastUpdate, buffer, sizeof(g_state.lastUpdate));
  if (g_state.failUpdate) return g_state.errorCode ? g_state.errorCode : 1;
  return 0;
}
