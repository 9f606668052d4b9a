// The media player library's entry points as its callers bind them by
// name, the notices it posts and the 40-byte information record. Both
// builds export the same 24 names, every name a caller binds:
// "Playcore.dll" (decoding through FFmpeg to wave out) and
// "PlaycoreDouble.dll" (a logging stand-in whose results a test scripts).
#pragma once

#include <cstdint>

#include "ce/types.h"

typedef struct HWND__* HWND;

// Posted to the notify window: wParam the position, lParam the duration (ms).
constexpr UINT kPlayerMsgProgress = 0xC02;
constexpr UINT kPlayerMsgPaused = 0xC03;
constexpr UINT kPlayerMsgStopped = 0xC04;
constexpr UINT kPlayerMsgEnd = 0xC05;

// GetMediaInfo's record: zeroed by the caller, 40 bytes.
constexpr int32_t kMediaInfoBytes = 40;
constexpr int32_t kMediaInfoHasPicture = 4;
constexpr int32_t kMediaInfoDuration = 24;
constexpr int32_t kMediaInfoFileSize = 28;

// PlayName's errors.
constexpr int32_t kPlaycoreNoInit = 1;
constexpr int32_t kPlaycoreCannotOpen = 2;
constexpr int32_t kPlaycoreNoAudio = 3;
constexpr int32_t kPlaycoreNoDevice = 4;

// SetDisplayParam's and RefreahDisplay's record, eleven 32-bit words: the
// window video is drawn in (its 32-bit handle), 0, the rectangle of its
// client area for it (left, top, right, bottom), the same again, 0.
struct PlaycoreDisplay {
  uint32_t window;
  int32_t reserved;
  int32_t rect[4];
  int32_t rect2[4];
  int32_t reserved2;
};
static_assert(sizeof(PlaycoreDisplay) == 44);
inline uint32_t PlaycoreWindowWord(HWND window) {
  return uint32_t(reinterpret_cast<uintptr_t>(window));
}
inline HWND PlaycoreDisplayWindow(const PlaycoreDisplay& d) {
  return reinterpret_cast<HWND>(uintptr_t(d.window));
}

// SetRotate's codes: the picture turned clockwise by 0, 270, 90 or 180
// degrees (3 is the full screen's).
constexpr int32_t kPlaycoreTurnNone = 1;
constexpr int32_t kPlaycoreTurn90 = 3;

typedef int32_t (*PlaycoreInitFn)(HWND notify, void* host, const void* playSetting, int32_t eq);
typedef int32_t (*PlaycorePlayNameFn)(const WCHAR* path, int32_t start);
typedef int32_t (*PlaycoreFn0)();
typedef int32_t (*PlaycoreFn1)(int32_t value);
typedef int32_t (*PlaycoreSettingFn)(const void* playSetting);
typedef int32_t (*PlaycoreMediaInfoFn)(const WCHAR* path, void* record);
typedef int32_t (*PlaycoreDurationFn)(const WCHAR* path);
typedef int32_t (*PlaycoreDisplayFn)(const void* displayRecord);
typedef int32_t (*PlaycoreRotateFn)(int32_t code);

// The double's own exports for tests.
// Every call so far, one line each ("PlayName song1.wav 0", "SetStop", ...).
typedef const char* (*PlaycoreDoubleLogFn)();
typedef void (*PlaycoreDoubleClearFn)();
// PlayName of a file whose name ends with `suffix` answers `result`
// (0 removes the script for it).
typedef void (*PlaycoreDoubleScriptFn)(const char* suffix, int32_t result);
