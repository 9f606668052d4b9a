// The screens an application asks the shell for through its slot (the
// dispatcher posts the request to the main screen): the shell takes the
// foreground, runs the screen until it closes, gives the foreground back
// to the requester and completes the request with 0. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "ce/types.h"

struct ShellDialogPorts {
  std::function<void(uint32_t bits, bool set)> setFlags;
  // Window message 0x5701 to the shell's own window (it comes forward).
  std::function<void()> postShellFront;
  std::function<int(int16_t screen)> runScreen;
  std::function<void()> hideMainWindow;
  // The requester's top-level window to the foreground.
  std::function<void(DWORD process)> foregroundTo;
  // CommandComplete (`ui` false) or CommandUICallComplete of the slot.
  std::function<void(uint32_t slot, bool ui, uint32_t result)> complete;
  // The touch calibration with its text kept; the calibration marker is
  // current from before it until the request is completed.
  std::function<void()> calibrate;
};

void SetShellDialogPorts(ShellDialogPorts ports);
// The request message (16487, 16490, 16491, 16505-16507, 16509, 16511)
// with the requester's process and slot, or the command screen's (16486,
// nothing completed); false for another message.
bool ShowRequestedScreen(uint16_t message, DWORD process, uint32_t slot);
