// The media application's window and the navigation window, found by title.
#include "navcommon/mediawindow.h"

#include <cstring>

#include "ce/bytes.h"
#include "navcommon/position.h"

// Finds two top-level windows by title and talks to the media application through window messages.
// Handles are looked up afresh on each call and not kept, so either program may restart in
// between. When the window is not there, nothing is sent or shown.
HWND FindMediaWindow() { return FindWindowW(nullptr, kMediaWindowTitle); }
HWND FindNavigationWindow() { return FindWindowW(nullptr, kNavigationWindowTitle); }

bool ShowNavigationWindow() {
  HWND w = FindNavigationWindow();
  if (!w) return false;
  ShowWindow(w, SW_SHOWNORMAL);
  return SetForegroundWindow(w) != FALSE;
}

void HideNavigationWindow() {
  if (HWND w = FindNavigationWindow()) ShowWindow(w, SW_HIDE);
}

LRESULT SendMediaAppData(const void* data, uint32_t code, uint32_t size) {
  HWND media = FindMediaWindow();
  if (!media) return 0;
  COPYDATASTRUCT cds{code, size, const_cast<void*>(data)};
  // Sent, not posted: cds and often the data lie on the stack and must stay valid until the
  // receiver has handled them.
  return SendMessageW(media, WM_COPYDATA, reinterpret_cast<WPARAM>(FindNavigationWindow()),
                      reinterpret_cast<LPARAM>(&cds));
}

LRESULT SendMediaAppMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  HWND media = FindMediaWindow();
  return media ? SendMessageW(media, message, wParam, lParam) : 0;
}

bool PostMediaAppMessage(UINT message) {
  HWND media = FindMediaWindow();
  return media && PostMessageW(media, message, 0, 0);
}

void SendLanguageToMediaApp(int32_t language) {
  // Language numbers go out one higher, so language 0 is sent as 1.
  SendMediaAppMessage(kMediaLanguage, 0, static_cast<LPARAM>(language + 1));
}

void MediaPositionBytes(double latitude, double longitude, double altitude,
                        uint8_t out[kMediaPositionSize]) {
  std::memset(out, 0, kMediaPositionSize);
  const double values[3] = {latitude, longitude, altitude};
  for (int i = 0; i < 3; ++i) {
    uint64_t bits;
    std::memcpy(&bits, &values[i], sizeof bits);
    // Latitude lies at offset 0, longitude at 8 and altitude at 16, each little-endian; 1.0
    // becomes 00 00 00 00 00 00 F0 3F.
    ce::put_le64(out + 8 * i, bits);
  }
}

void SendCurrentPositionToMediaApp(uint32_t code) {
  PositionTriple here;
  GetCurrentPosition(&here, nullptr);
  uint8_t record[kMediaPositionSize];
  MediaPositionBytes(here.latitude, here.longitude, here.altitude, record);
  SendMediaAppData(record, code, sizeof record);
}
