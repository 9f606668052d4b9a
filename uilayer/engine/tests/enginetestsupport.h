// Helpers of the engine tests: a main window of the window layer with a
// plain window procedure, and a pack file placed in the device's
// application folder.
#pragma once

#include <cstdio>
#include <string>

#include "ce/files.h"
#include "ce/winuser.h"

namespace enginetest {

inline LRESULT PlainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  return DefWindowProcW(w, m, wp, lp);
}

// A 240 x 297 window of class `name` (registered on first use) at (0, top).
inline HWND PlainWindow(const char16_t* name, int top = 0) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = PlainProc;
  wc.lpszClassName = name;
  RegisterClassW(&wc);  // a second registration fails harmlessly
  return CreateWindowExW(0, name, u"", 0, 0, top, 240, 297, nullptr, nullptr, nullptr, nullptr);
}

// Writes "\hdd\app\images.bin"; its host path in *host. False when it
// cannot be written.
inline bool PlaceAppPack(const void* bytes, size_t size, std::string* host) {
  CreateDirectoryW(u"\\hdd", nullptr);
  CreateDirectoryW(u"\\hdd\\app", nullptr);
  if (!ce::resolve_device_path("\\hdd\\app\\images.bin", *host)) return false;
  FILE* f = std::fopen(host->c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

}  // namespace enginetest
