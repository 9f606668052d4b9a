// Waiting for a device process to answer.
#pragma once

#include <windows.h>

#include "remote/remoteapi.h"

namespace farhandtest {
// A device process just started may take longer than one call's wait to
// answer (loading its libraries under load): asks until it answers, for at
// most `seconds`.
inline bool WaitForDevice(ovnCRemoteAPI* api, int seconds = 60) {
  DWORD start = GetTickCount();
  while (GetTickCount() - start < static_cast<DWORD>(seconds) * 1000u) {
    if (!api) return false;
    api->GetFileAttributes(u"\\");
    if (api->GetLastCallError() != ERROR_TIMEOUT) return true;
  }
  return false;
}
}  // namespace farhandtest
