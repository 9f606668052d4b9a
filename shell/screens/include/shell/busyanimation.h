// The busy animation: a worker thread draws the 16 frames of the image
// pack's progress indicator ("ani_ProgressIndicator_Frame01.bmp" ...) in
// the middle of the main window, one each 100 ms, straight onto the
// window's DC, until its stop event ("//Shell/AnimatorStopper", auto-reset:
// one set stops one thread) is set. The shell holds that event open from
// its start (`ShellBusyAnimation`), so a stop set before the thread opened
// it is kept for the thread, not lost with the last handle. Black (0)
// pixels of a frame show the background saved under the animation at its
// first tick. The last frame stays until the screen is drawn again.
#pragma once

#include <ce/kernel.h>
#include <ce/winuser.h>

#include <cstdint>

constexpr const char16_t* kBusyAnimationStopEvent = u"//Shell/AnimatorStopper";

// Thread procedure; the parameter is the main window (an HWND).
DWORD BusyAnimationThread(LPVOID window);

// A 16-bit 5-6-5 frame pixel as the 32-bit DIB's 0x00RRGGBB, 0 as the
// saved background's pixel.
uint32_t BusyFramePixel(uint16_t pixel, uint32_t background);

// The shell's busy animation: the stop event is made with the object and
// kept until it goes.
class ShellBusyAnimation {
 public:
  ShellBusyAnimation();
  ~ShellBusyAnimation();
  ShellBusyAnimation(const ShellBusyAnimation&) = delete;
  ShellBusyAnimation& operator=(const ShellBusyAnimation&) = delete;

  // Starts the thread over `window`; its handle for the caller to close,
  // null when it could not start.
  HANDLE Start(HWND window);
  // Ends the running animation or, when none has opened the event yet, the
  // next one at its first wait.
  void Stop();

 private:
  HANDLE stop_;
};
