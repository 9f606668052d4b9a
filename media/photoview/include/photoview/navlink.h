// The screens' side of the link to the navigation program: windows that
// receive its copy-data answers, the requests they make, and the check
// every answer passes before a screen reads it.
#pragma once

#include <cstdint>

#include "ce/types.h"
#include "ce/winuser.h"

// Requests (CNavLink::Request codes) the view library makes.
constexpr int32_t kNavRequestPosition = 1325;
constexpr int32_t kNavRequestDeleted = 204;
constexpr int32_t kNavRequestFullScreen = 1129;
constexpr int32_t kNavRequestNormalScreen = 1134;
constexpr int32_t kNavRequestShowPlaces = 202;
constexpr int32_t kNavRequestItemInfo = 203;
constexpr int32_t kNavRequestCount = 210;
constexpr int32_t kNavRequestAttachTo = 211;
constexpr int32_t kNavRequestVideoStart = 1135;
constexpr int32_t kNavRequestVideoEnd = 1136;
// Copy-data answers and their sizes in bytes.
//   200: latitude, longitude, altitude (doubles), then zeros
//   203: latitude, longitude (doubles), 8 spare, the item's name from 24
//        (UTF-16, up to 39 characters and a NUL)
//   210: how many kinds of item the file is attached to (int32)
constexpr ULONG_PTR kNavAnswerPosition = 200;
constexpr DWORD kNavAnswerPositionBytes = 48;
constexpr ULONG_PTR kNavAnswerItemInfo = 203;
constexpr DWORD kNavAnswerItemInfoBytes = 704;
constexpr int32_t kNavItemNameOffset = 24;
constexpr int32_t kNavItemNameChars = 39;
constexpr ULONG_PTR kNavAnswerCount = 210;
constexpr DWORD kNavAnswerCountBytes = 4;

class PvNavLink {
 public:
  virtual void AddWindow(HWND window) = 0;
  virtual void RemoveWindow(HWND window) = 0;
  // Sent or posted to the navigation program; 0 for codes it does not
  // carry.
  virtual int32_t Request(HWND window, int32_t code, int32_t recordId, const WCHAR* path) = 0;
  // The navigation program's window, the only sender of answers.
  virtual HWND NavigationWindow() = 0;
  // The navigation program's language: 1 English, 2 French .. 11 Portuguese.
  virtual int32_t LanguageIndex() { return 1; }

 protected:
  ~PvNavLink() = default;
};

// The record of a WM_COPYDATA answer when it came from the navigation
// program's window with the code and exactly the size expected; else null.
// Anything else (another window, a short or long record) is dropped.
const void* PvNavAnswer(PvNavLink* link, WPARAM sender, LPARAM copyData, ULONG_PTR code,
                        DWORD bytes);
