// Sliding panel.
//
// Positions: 0 (closed) -> 1 -> ... -> count - 1 -> closing slide -> 0.
// The handle rectangle moves only when a slide ends: up by one step's
// share after each opening slide, back onto the strip after a closing one.
#include "ui/slidingpanel.h"

#include <algorithm>
#include <cstdlib>

#include "peg/pegresource.h"
#include "peg/pegscreen.h"

CSlidingPanel::CSlidingPanel(const PegRect& rect, int steps, int period, int stripHeight,
                             int positions)
    : PegWindow(rect, kPegStyleProgram | kPegFrameNone),
      m_strip(stripHeight),
      m_closedTop(rect.top + (rect.bottom - rect.top) - stripHeight + 1),
      m_openTop(rect.top),
      m_count(std::clamp(positions, 2, 3)),
      m_handle(rect),
      m_steps(std::max(1, steps)),
      m_period(std::max(1, period)) {}

void CSlidingPanel::SetPositionBitmap(int index, WORD id) {
  if (index < 0 || index > 2) return;
  m_bitmaps[index] = id;
  if (index == m_position) ShowPositionBitmap();
}

void CSlidingPanel::ShowPositionBitmap() {
  SetBackgroundBitmap(m_position < 3 ? m_bitmaps[m_position] : 0, false);
  Invalidate();
}

void CSlidingPanel::Begin(int target, State state, int distance) {
  m_target = target;
  m_state = state;
  // At least a pixel a tick, so a slide shorter than its steps still ends.
  int step = distance / m_steps;
  if (step == 0 && distance != 0) step = distance > 0 ? 1 : -1;
  m_stepY = step;
  SetTimer(kSlideTimer, static_cast<DWORD>(m_period), static_cast<DWORD>(m_period));
}

void CSlidingPanel::SlideOpen() {
  const int target =
      m_closedTop + (m_openTop - m_closedTop) * (m_position + 1) / std::max(1, m_count - 1);
  Begin(target, kOpening, m_openTop - m_closedTop);
}

void CSlidingPanel::SlideClosed() { Begin(m_closedTop, kClosing, m_closedTop - m_openTop); }

void CSlidingPanel::Close() {
  if (m_state == kIdle && Rect().top == m_closedTop) {
    // Already closed: only the position and handle are put right.
    Closed();
    return;
  }
  SlideClosed();
}

void CSlidingPanel::Opened() {
  if (m_position < m_count - 1) {
    ++m_position;
    const int lift = (m_openTop - m_closedTop) / (m_count - 1);
    m_handle.Shift(0, lift);
    m_handleLift += lift;
  } else {
    m_position = 0;
  }
  ShowPositionBitmap();
}

void CSlidingPanel::Closed() {
  m_position = 0;
  m_handle.Shift(0, -m_handleLift);
  m_handleLift = 0;
  ShowPositionBitmap();
}

void CSlidingPanel::Step() {
  const PegRect before = Rect();
  const int left = m_target - before.top;
  const bool last = std::abs(left) <= std::abs(m_stepY) || m_stepY == 0;
  Shift(0, last ? left : m_stepY);
  // The area the panel left shows what lies behind it again.
  if (PegPresentationManager* pm = Presentation()) pm->AddPending(before | Rect());
  if (!last) return;
  KillTimer(kSlideTimer);
  const State was = m_state;
  m_state = kIdle;
  if (was == kOpening)
    Opened();
  else if (was == kClosing)
    Closed();
}

int CSlidingPanel::Message(const PegMessage& m) {
  switch (m.type) {
    case kPegMsgShow:
      if (const int down = m_closedTop - Rect().top; down != 0 && m_state == kIdle) {
        Shift(0, down);
        m_handle.Shift(0, down);
      }
      return PegWindow::Message(m);
    case kPegMsgPointerDown:
      if (m_handle.Contains(m.point)) {
        if (m_position < m_count - 1)
          SlideOpen();
        else
          SlideClosed();
      }
      return 0;
    case kPegMsgTimer:
      if (m.param != kSlideTimer) return PegWindow::Message(m);
      Invalidate();
      if (m_state != kIdle) Step();
      return 0;
    default: return PegWindow::Message(m);
  }
}

void CSlidingPanel::Draw() {
  PegScreen* s = Screen();
  if (!s || !IsVisible()) return;
  s->BeginDraw(this);
  if (const PegBitmap* b = PegGetBitmap(BackgroundBitmap()))
    s->Bitmap({Rect().left, Rect().top}, b);
  else
    StandardBorder(ColourValue(kPegColourNormal));
  DrawChildren();
  s->EndDraw();
  ClearInvalid();
}
