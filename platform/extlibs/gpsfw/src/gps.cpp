// "Gps.dll" stand-in: the WBQ variant's driver calls. Failures are reported
// through the thread's last error, as the device's driver does.
#include <algorithm>

#include "ce/error.h"
#include "standin_state.h"

#define GPS_API extern "C" __attribute__((visibility("default")))

// buffer: *size bytes; on success *size becomes the byte count written.
GPS_API BOOL GetGPSVersion(BYTE* buffer, DWORD* size) {
  ++g_state.versionCalls;
  g_state.sizeOnEntry = size ? *size : 0;
  if (!buffer || !size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (g_state.failVersion) {
    SetLastError(g_state.errorCode);
    return FALSE;
  }
  const DWORD n = std::min<DWORD>(std::min<DWORD>(g_state.versionSize, 128), *size);
  std::memcpy(buffer, g_state.version, n);
  *size = g_state.versionSize;  // as reported, which a faulty driver may overstate
  return TRUE;
}

// source: a 520-byte buffer holding a NUL-terminated UTF-16 text.
GPS_API BOOL UpdateGPSFw(WCHAR* source) {
  ++g_state.updateCalls;
  if (!source) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::memcpy(g_state.lastUpdate, source, sizeof(g_state.lastUpdate));
  if (g_state.failUpdate) {
    SetLastError(g_state.errorCode);
    return FALSE;
  }
  return TRUE;
}
