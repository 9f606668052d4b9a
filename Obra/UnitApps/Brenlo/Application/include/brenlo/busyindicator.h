// The busy indicator: a thread of its own watches the tick of the main
// window's last message and, once the main thread has been silent longer
// than the delay, saves the screen under the animation and draws frame
// after frame blended over it; when messages flow again it puts the
// background back, but only while the screen still shows the last frame it
// drew (a repaint made meanwhile stays). The window procedure notes each
// message's tick; everything else runs on the indicator's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "brenlo/busyanimation.h"
#include "ce/wingdi.h"
#include "ce/winuser.h"

// The tick of the last window message (interlocked).
void NoteMessageTick(DWORD tick);
DWORD LastMessageTick();

class BusyPainter {
 public:
  BusyPainter() = default;
  ~BusyPainter() { Destroy(); }
  BusyPainter(const BusyPainter&) = delete;
  BusyPainter& operator=(const BusyPainter&) = delete;

  // The animation centred in the 240 x 297 client area of `window`.
  bool Init(HWND window, DWORD period, DWORD delay, const uint8_t* data, size_t length);
  // One check: with more than the delay of silence since `last` while the
  // window is in front, shows (saving the background first) and draws the
  // next frame; otherwise hides when showing. A window not in front waits
  // on another program's screen (a shell screen it asked for): nothing is
  // drawn over that. True while showing.
  bool Check(DWORD now, DWORD last, bool inFront = true);
  void SaveBackground();
  void DrawFrame();
  void Restore();
  void Destroy();

  bool Showing() const { return m_showing; }
  DWORD Period() const { return m_period; }
  int Left() const { return m_left; }
  int Top() const { return m_top; }
  int Width() const { return m_w; }
  int Height() const { return m_h; }

  // One pixel of the blend: frame word over a background pixel (red in
  // bits 16-23, green 8-15, blue 0-7).
  static uint32_t Blend(uint32_t frame, uint32_t background);

 private:
  HWND m_window = nullptr;
  DWORD m_period = 180;
  DWORD m_delay = 2000;
  BusyAnimation m_animation;
  int m_w = 0, m_h = 0, m_left = 0, m_top = 0;
  HDC m_screen = nullptr;
  HDC m_memory = nullptr;
  HBITMAP m_background = nullptr;
  HGDIOBJ m_previous = nullptr;
  uint32_t* m_saved = nullptr;  // the background section's pixels
  std::vector<uint32_t> m_output;
  BITMAPINFO m_info{};
  bool m_showing = false;
};

// Starts the indicator's thread over the main window (period 180 ms, delay
// 2000 ms, the program's spinner); false when it could not start.
bool StartBusyIndicator(HWND window);
// Signals the thread and waits up to 1000 ms for it; a showing animation
// is left as it stands.
void StopBusyIndicator();
// Checks the thread has made since it started (tests wait on it).
uint32_t BusyIndicatorChecks();
