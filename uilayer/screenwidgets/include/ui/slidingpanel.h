// A drawer: a window that lies below the bottom of its rectangle showing
// only a strip, and slides up by one step on each tap of its handle; after
// the top position the next tap slides it back down. Each position has its
// own background bitmap. The slide moves the panel a fixed number of
// pixels a tick of its timer 1001 and snaps to the target at the end.
// UI thread only.
#pragma once

#include "peg/pegthing.h"

class CSlidingPanel : public PegWindow {
 public:
  static constexpr WORD kSlideTimer = 1001;
  enum State : LONG { kIdle = 0, kOpening = 1, kClosing = 2 };

  // `positions` counts the closed one; above 3 it is cut to the three
  // bitmap slots. A panel of fewer than two positions never slides.
  CSlidingPanel(const PegRect& rect, int steps, int period, int stripHeight, int positions);

  void Draw() override;
  int Message(const PegMessage& m) override;

  // In screen coordinates of the panel as it stands now; it moves with
  // the panel at the end of each slide.
  void SetHandleRect(const PegRect& r) { m_handle = r; }
  const PegRect& HandleRect() const { return m_handle; }
  // Index 0 to 2; the current position's bitmap shows at once.
  void SetPositionBitmap(int index, WORD id);
  // Slides closed from any position; ends in position 0.
  void Close();

  int Position() const { return m_position; }
  int PositionCount() const { return m_count; }
  State SlideState() const { return m_state; }
  int ClosedTop() const { return m_closedTop; }
  int OpenTop() const { return m_openTop; }

 protected:
  virtual void SlideOpen();
  virtual void SlideClosed();
  virtual void Opened();
  virtual void Closed();

 private:
  void Begin(int target, State state, int distance);
  void Step();
  void ShowPositionBitmap();

  int m_strip;
  int m_closedTop;
  int m_openTop;
  int m_count;
  WORD m_bitmaps[3] = {0, 0, 0};
  PegRect m_handle;
  int m_handleLift = 0;  // how far the handle moved up since position 0
  int m_position = 0;
  // The slide record: pixels a tick, target top, state, steps, period.
  int m_stepY = 0;
  int m_target = 0;
  State m_state = kIdle;
  int m_steps;
  int m_period;
};
