// The navigation application's one window, "Brenlo": every window message
// passes its procedure, which notes the tick for the busy indicator, lets
// the long-press key watcher set the event kind of keys and ticks, handles
// the card messages and the shell's power and USB notice, and hands the
// rest to the screen manager as kit events. Main thread.
#pragma once

#include <cstdint>

#include "ce/winuser.h"

constexpr const char16_t* kMainWindowClass = u"Brenlo";
// The shell's notice (wParam the detail, lParam the notice: 10 suspend, 11
// resume, 12 USB mode change, 13 a long press through the shell) and the
// long-press message (wParam the Windows key code).
constexpr UINT kShellNotification = 0xFBB;
constexpr UINT kLongPressMessage = 0x5FE;

bool RegisterMainWindowClass(HINSTANCE instance, const char16_t* name, WNDPROC proc);
// Visible, at (0, 23), 240 x 297; null when it cannot be made.
HWND CreateMainWindow(HINSTANCE instance, const char16_t* name);
HWND MainWindow();
// The start-up image (the program's own, 16-bit), centred on (120, 160)
// of the window with a top-down device-independent blit.
void DrawSplashImage(HWND window);
inline constexpr int kSplashWidth = 96;
inline constexpr int kSplashHeight = 96;

UINT RegisterCardInsertMessage();
UINT RegisterCardRemoveMessage();

LRESULT MainWindowProc(HWND window, UINT message, WPARAM first, LPARAM second);
bool HandleCardMessage(HWND window, UINT message);
void HandleShellNotification(WPARAM first, LPARAM second);

// Windows key code to the kit's device key code; other codes unchanged.
uint32_t TranslateKeyCode(uint32_t code);
