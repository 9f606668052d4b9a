// A windowless label for a title that may be wider than its place: while
// scrolling is on and the text does not fit, the text runs right to left
// 2 pixels every 50 ms and comes in again from the right edge.
#pragma once

#include "media/systimer.h"
#include "photoview/transbutton.h"

class ScrollingLabel : public TransLabel {
 public:
  using TransLabel::TransLabel;
  ~ScrollingLabel() override;

  // Null clears it; at most 259 characters are kept. Scrolling restarts
  // from the start position of the new text when it was running.
  void SetText(const WCHAR* text);
  void StartScroll();
  void StopScroll();
  int32_t Paint() override;
  void SetFont(HFONT font, UINT alignment) override;
  void CreateFont(int32_t points, COLORREF colour, const WCHAR* face, int32_t bold, int32_t italic,
                  UINT alignment) override;

  // One step of the timer (public for the tests).
  void Step();
  bool Running() const { return m_running; }
  bool Scrolls() const { return m_textWidth > GetWidth(); }
  int32_t TextLeft() const { return m_textLeft; }
  int32_t TextWidth() const { return m_textWidth; }
  bool TimerRunning() const { return m_timer && SysTimerIsRunning(m_timer); }

 private:
  static int32_t OnTick(void* self);
  void Measure();
  bool m_running = false;
  int32_t m_textLeft = 0;  // control coordinates
  int32_t m_textWidth = 0;
  SysTimer* m_timer = nullptr;
};
