// The least of window messages that a library without windows of its own
// needs: registered message numbers and posting to a host's window. Hosts
// (and tests) get a window handle from ce::create_message_window(); posted
// messages queue there in order until ce::take_posted_message takes them.
// Full windows, classes and message loops come with the window layer.
#pragma once

#include "ce/types.h"

#ifndef CE_HWND_DEFINED
#define CE_HWND_DEFINED
typedef struct HWND__* HWND;
#endif

#define ERROR_INVALID_WINDOW_HANDLE 1400u

// Numbers 0xC000-0xFFFF, one per name within the process, names compared
// without regard to case; 0 for an empty or null name.
UINT RegisterWindowMessageW(LPCWSTR name);
// Queues the message for the window; FALSE (last error 1400) when the
// window is unknown.
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

namespace ce {

struct PostedMessage {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

HWND create_message_window();
void destroy_message_window(HWND window);
// Takes the oldest message posted to the window, waiting up to the time-out
// (platform clock); false when none came.
bool take_posted_message(HWND window, PostedMessage* out, DWORD milliseconds);

}  // namespace ce
