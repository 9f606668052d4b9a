// The shell's two application threads: the start-up list thread starts the
// applications of "Startup.xml" and starts them again at every signal of
// the event "SHRestartApp"; the application monitor frees the slot of an
// application whose process ended.
#pragma once

#include <cstdint>
#include <functional>

#include <ce/kernel.h>

#include "shell/appxml.h"

class ShellSlots;
class ShellDataFile;

// One pass of the monitor: waits at most `timeoutMs` on the slots' refresh
// handle and every running slot's application handle, then frees each slot
// whose application ended and forgets its process; `ended` then hears of
// each such process, outside the slots' lock. False when the wait timed
// out or failed.
bool MonitorApplicationsOnce(ShellSlots& slots, CAppProcessManager& processes, DWORD timeoutMs,
                             const std::function<void(DWORD processId)>& ended = {});

class CAppStartThread {
 public:
  // `onExternalPower`: whether the AC line is on line; `start` is the slot
  // library's start of an application id.
  CAppStartThread(CAppProcessManager& processes, ShellDataFile& store,
                  std::function<bool()> onExternalPower, CStartupXmlHandler::Start start)
      : processes_(processes),
        store_(store),
        onExternalPower_(std::move(onExternalPower)),
        start_(std::move(start)) {}

  // -1 at once without a start-up list. Else starts the list unless the
  // device is on external power in USB mode 0, then starts it again at
  // each "SHRestartApp" until `stop` is signalled; returns 0.
  int32_t Run(HANDLE stop);

 private:
  CAppProcessManager& processes_;
  ShellDataFile& store_;
  std::function<bool()> onExternalPower_;
  CStartupXmlHandler::Start start_;
};
