// Registered window messages and posting, the part of the window layer that
// libraries without windows of their own call, and a small test API: a
// message-only window whose posted messages a test takes one by one.
#pragma once

#include "ce/types.h"

#ifndef CE_HWND_DEFINED
#define CE_HWND_DEFINED
typedef struct HWND__* HWND;
#endif

#define ERROR_INVALID_WINDOW_HANDLE 1400u
#define ERROR_MESSAGE_SYNC_ONLY 1159u

// Numbers 0xC000-0xFFFF, one per name within the process, names compared
// without regard to case; 0 for an empty or null name.
UINT RegisterWindowMessageW(LPCWSTR name);
// Queues the message for the window's thread; FALSE (last error 1400) when
// the window is unknown, or 1159 for a text or WM_COPYDATA pointer posted
// to another program's window (only a send carries them across).
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

namespace ce {

struct PostedMessage {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// A hidden window of its own class; messages posted to it stay queued until
// take_posted_message takes them (from any thread).
HWND create_message_window();
void destroy_message_window(HWND window);
// Takes the oldest message posted to the window, waiting up to the time-out
// (platform clock); false when none came or the window is gone.
bool take_posted_message(HWND window, PostedMessage* out, DWORD milliseconds);

}  // namespace ce
