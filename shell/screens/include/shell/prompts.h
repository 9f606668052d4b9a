// The main screen's prompts: the low-battery warning (a message box over
// the applications; OK gives the foreground back to the navigation
// application, Escape suspends) and the key-lock notice (a message box
// without buttons until the keys are unlocked). GUI thread only.
#pragma once

#include <cstdint>
#include <functional>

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
};

void SetShellPromptPorts(ShellPromptPorts ports);
// `flag` 0 (external power) or a level above setting 55 (10 when absent)
// shows nothing; nor does a second warning while one shows.
void WarnLowBattery(int32_t level, int32_t flag);
// "Keys locked ...": returns when the notice was closed.
void ShowKeysLocked();
// Closes the open notice (key 3, answered 1).
void CloseKeysLocked();
