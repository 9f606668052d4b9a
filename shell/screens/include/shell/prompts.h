// The main screen's prompts: the low-battery warning (a message box over
// the applications; OK gives the foreground back to the navigation
// application, Escape suspends) and the key-lock notice (a message box
// without buttons until the keys are unlocked). GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class ShellDataFile;

struct ShellPromptPorts {
  ShellDataFile* store = nullptr;
  std::function<const char16_t*(uint32_t id)> text;
  std::function<void()> playWarningSound;
  std::function<void()> bringShellToFront;
  std::function<bool()> shutdownCountdownOpen;
  // The foreground to the navigation application (133), the shell hidden.
  std::function<void()> backToNavigation;
  std::function<void()> suspend;
  // The hung-application prompt: a slot's process, its application's name
  // (none without a record), the slot library's terminate, the slot's
  // watchdog started again.
  std::function<uint32_t(int32_t slot)> slotProcess;
  std::function<bool(uint32_t process, std::u16string& name)> processName;
  std::function<void(uint32_t process)> terminate;
  std::function<void(int32_t slot)> restartWatchdog;
  // The PC-mode reboot check: whether the PC connection screen is open.
  std::function<bool()> pcConnectOpen;
  std::function<void()> reboot;
};

void SetShellPromptPorts(ShellPromptPorts ports);
// `flag` 0 (external power) or a level above setting 55 (10 when absent)
// shows nothing; nor does a second warning while one shows.
void WarnLowBattery(int32_t level, int32_t flag);
// "Keys locked ...": returns when the notice was closed.
void ShowKeysLocked();
// Closes the open notice (key 3, answered 1).
void CloseKeysLocked();
// "Task NAME don't responding.  Terminate it?" with Yes and No: Yes ends
// the slot's application, No starts its watchdog again. A process without
// a record is named "?".
void AskTerminateHungApp(int32_t slot);
// With the cable's flag set, in USB mode 0 ("Connect to PC") and the PC
// connection screen open, the device restarts.
void RebootInPcMode(int32_t flag);
