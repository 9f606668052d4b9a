#include "shell/appthreads.h"

#include <ce/files.h>

#include <vector>

#include "shell/commanddispatcher.h"
#include "shell/shelldatafile.h"
#include "shell/shellpaths.h"
#include "shell/systemsettings.h"

bool MonitorApplicationsOnce(ShellSlots& slots, CAppProcessManager& processes, DWORD timeoutMs,
                             const std::function<void(DWORD processId)>& ended) {
  std::vector<HANDLE> handles;
  slots.Lock();
  handles.push_back(slots.GetRefreshHandle());
  for (uint32_t s = 0; s < kSlotCount; ++s)
    if (slots.IsRunning(s)) handles.push_back(slots.ApplicationHandle(s));
  slots.Unlock();
  const DWORD got =
      WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, timeoutMs);
  if (got == WAIT_OBJECT_0) {
    slots.RaiseRefreshHandle();
    return true;
  }
  if (got >= WAIT_OBJECT_0 + handles.size()) return false;
  std::vector<DWORD> gone;
  slots.Lock();
  for (uint32_t s = 0; s < kSlotCount; ++s) {
    if (!slots.IsRunning(s) || WaitForSingleObject(slots.ApplicationHandle(s), 0) != WAIT_OBJECT_0)
      continue;
    gone.push_back(slots.ProcessId(s));
    processes.RemoveProcess(slots.ProcessId(s));
    slots.Free(s);
  }
  slots.Unlock();
  if (ended)
    for (DWORD p : gone) ended(p);
  return true;
}

int32_t CAppStartThread::Run(HANDLE stop) {
  const std::u16string path = ShellFilePath(u"/Hubdeck/Startup.xml");
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return -1;
  HANDLE restart = CreateEventW(nullptr, FALSE, FALSE, u"SHRestartApp");
  int32_t usbMode = 0;
  store_.Get(kSetUsbMode, usbMode);
  // Connected to a PC in USB mode 0, the applications wait for a restart.
  bool startNow = !(onExternalPower_ && onExternalPower_() && usbMode == 0);
  const HANDLE waits[] = {restart, stop};
  for (;;) {
    if (startNow) {
      CStartupXmlHandler reader(processes_, start_);
      ReadShellDocument(path, reader);
    }
    if (WaitForMultipleObjects(stop ? 2 : 1, waits, FALSE, INFINITE) != WAIT_OBJECT_0) break;
    startNow = true;
  }
  CloseHandle(restart);
  return 0;
}
