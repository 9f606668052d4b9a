// Starting a device process and waiting for it to answer.
#pragma once

#include <windows.h>

#include <ce/process.h>
#include <ce/utf.h>

#include <string>
#include <vector>

#include "devicepair.h"
#include "remote/remoteapi.h"
#include "link/test/testcarrier.h"

namespace farhandtest {
// Starts the device host serving `root` on the pair's device end, which this
// process then closes; the PC end carries this process's USB
// link (linktest::UseTestCarrier).
// The process handle, or null when it could not start.
inline HANDLE StartDeviceHost(int fd[2], const std::string& root) {
  const std::u16string line = ce::from_utf8("farhand_host " + std::to_string(fd[1]) + " " + root);
  std::vector<WCHAR> command(line.begin(), line.end());
  command.push_back(0);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, nullptr,
                      &info))
    return nullptr;
  ::CloseHandle(info.hThread);
  CloseEnd(fd[1]);
  linktest::UseTestCarrier(fd[0]);
  return info.hProcess;
}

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
