// The window side of the link with the media application: its main window
// is found by the title "Sonapix", the navigation application's by the
// title "Brenlo". Every send or post is skipped when the media window is
// not there; show and hide do nothing without the navigation window.
// UI thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ce/winuser.h"

inline constexpr const char16_t* kMediaWindowTitle = u"Sonapix";
inline constexpr const char16_t* kNavigationWindowTitle = u"Brenlo";

// Messages the media application handles.
enum : UINT {
  kMediaShowViews = 1124,
  kMediaAfterAttachNotice = 1125,
  kMediaAfterMapNotice = 1126,
  kMediaPlacesClosed = 1127,
  kMediaHideViews = 1133,
  kMediaLanguage = 1624,
};

HWND FindMediaWindow();
HWND FindNavigationWindow();
// Shows the navigation window and makes it the foreground window: the
// foreground call's result, false without a window.
bool ShowNavigationWindow();
void HideNavigationWindow();

// WM_COPYDATA to the media window, the navigation window as the sender:
// the media application's answer, 0 when there is no window.
LRESULT SendMediaAppData(const void* data, uint32_t code, uint32_t size);
LRESULT SendMediaAppMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
bool PostMediaAppMessage(UINT message);
// The UI language changed: 1624 with the language index + 1.
void SendLanguageToMediaApp(int32_t language);

// The 48-byte position record the media application takes: latitude,
// longitude (degrees) and altitude (metres) as little-endian doubles, then
// zeros.
inline constexpr size_t kMediaPositionSize = 48;
void MediaPositionBytes(double latitude, double longitude, double altitude,
                        uint8_t out[kMediaPositionSize]);
// The current position (GetCurrentPosition) as copy-data `code` (200 or
// 208).
void SendCurrentPositionToMediaApp(uint32_t code);
