// TransScrollBar: the kit's windowless scroll bar, drawn into its owner's
// 16-bit buffer. It shows a range, a page and a value; the pen drags its
// thumb (a step every 20 ms) or, held on the track, pages towards the pen
// (every 50 ms) until the thumb reaches it. The listener hears of every
// page, drag step and the release. A horizontal bar follows the same rules
// with x and y exchanged: its track runs left to right and its low values
// are at the left. Pen events and timer ticks come on the owner's UI thread.
//
// TransScrollBarInstall plugs it into every TransList (media/translist.h):
// the list's bar then follows its offset and scrolls it.
#pragma once

#include <cstdint>

#include "media/systimer.h"
#include "media/translist.h"

class ScrollBarListener {
 public:
  virtual ~ScrollBarListener() = default;
  virtual void OnPageBack(int32_t value) = 0;
  virtual void OnPageForward(int32_t value) = 0;
  virtual void OnThumbTrack(int32_t value) = 0;
  virtual void OnThumbRelease(int32_t value) = 0;
};

class TransScrollBar : public TransControl {
 public:
  // orientation 1: vertical; any other value: horizontal.
  TransScrollBar(HWND owner, int32_t x, int32_t y, int32_t width, int32_t height, UiBitmap* track,
                 UiBitmap* thumb, uint16_t* pixels, HDC dc, int32_t bufferWidth,
                 int32_t bufferHeight, int32_t orientation);
  ~TransScrollBar() override;

  void SetListener(ScrollBarListener* listener) { listener_ = listener; }
  // Takes effect at the next SetRange.
  void SetPage(int32_t page) { page_ = page; }
  // Ignored when maximum < minimum; answers the thumb's new top (its left
  // when horizontal).
  int32_t SetRange(int32_t minimum, int32_t maximum);
  // Answers the thumb's new top (left).
  int32_t SetValue(int32_t value);
  int32_t Paint() override;
  void OnPenDown(int32_t x, int32_t y) override;
  void OnPenMove(int32_t x, int32_t y) override;
  void OnPenUp(int32_t x, int32_t y) override;

  // The thumb's top (left) for a value, and the value of a pen position;
  // only the coordinate along the track counts.
  int32_t ValueToPos(int32_t value) const;
  int32_t PosToValue(int32_t x, int32_t y) const;
  int32_t Value() const { return value_; }
  int32_t Minimum() const { return minimum_; }
  int32_t Maximum() const { return maximum_; }
  const RECT& Track() const { return track_; }
  const RECT& Thumb() const { return thumb_; }
  int32_t TimerMode() const { return timerMode_; }
  int32_t Direction() const { return direction_; }

 private:
  // The edges along the track (top/bottom or left/right), those across it
  // and the pen coordinate along it: one code for both orientations.
  struct Axis {
    LONG RECT::*lo;
    LONG RECT::*hi;
    LONG RECT::*crossLo;
    LONG RECT::*crossHi;
    LONG POINT::*at;
  };
  static Axis AxisOf(int32_t orientation);
  RECT Box() const { return {m_left, m_top, m_right, m_bottom}; }
  int32_t Travel() const;
  void Layout();
  void MoveThumbTo(int32_t top);
  void StartTimer(int32_t mode, uint32_t ms);
  void DragStep();
  void PageStep();
  static int32_t OnTimer(void* bar);

  ScrollBarListener* listener_ = nullptr;
  UiBitmap* trackBitmap_;
  UiBitmap* thumbBitmap_;
  int32_t maximum_ = 100, minimum_ = 1, value_ = 1, page_ = 1;
  RECT track_{}, thumb_{};
  int32_t direction_ = 0;
  int32_t orientation_;
  Axis axis_;
  POINT lastPen_{}, pen_{};
  SysTimer* timer_ = nullptr;
  int32_t timerMode_ = 0;
};

// Makes every TransList show a TransScrollBar when its items do not fit.
void TransScrollBarInstall();
