/*
 * Draws a label whose text glides to the left while Scrolls() holds, and leaves the drawing to
 * TransLabel otherwise. A new text or font is measured again, each timer tick shifts the text
 * offset and asks the owner window for a redraw, and Paint draws at that offset, clipped to the
 * label.
 */
#include "musicview/scrolllabel.h"

#include "media/sys.h"

ScrollingLabel::~ScrollingLabel() { StopScroll(); }

void ScrollingLabel::Measure() {
  m_textLeft = 0;
  m_textWidth = 0;
  const int32_t n = int32_t(SysWcsLen(m_text));
  if (!n) return;
  // A label without a surface yet is measured on a temporary DC, which is deleted below; the width
  // stays 0 if measuring fails.
  HDC dc = m_dc ? m_dc : CreateCompatibleDC(nullptr);
  if (!dc) return;
  HGDIOBJ old = m_font ? SelectObject(dc, m_font) : nullptr;
  SIZE size{};
  if (GetTextExtentPoint32W(dc, m_text, n, &size)) m_textWidth = size.cx;
  if (old) SelectObject(dc, old);
  if (dc != m_dc) DeleteDC(dc);
}

void ScrollingLabel::SetText(const WCHAR* text) {
  // Read first, because StopScroll clears the flag.
  const bool was = m_running;
  StopScroll();
  TransTextPart::SetText(text);  // keeps 259 characters
  Measure();
  if (was) StartScroll();
}

void ScrollingLabel::SetFont(HFONT font, UINT alignment) {
  TransLabel::SetFont(font, alignment);
  Measure();
}

void ScrollingLabel::CreateFont(int32_t points, COLORREF colour, const WCHAR* face, int32_t bold,
                                int32_t italic, UINT alignment) {
  TransLabel::CreateFont(points, colour, face, bold, italic, alignment);
  Measure();
}

void ScrollingLabel::StartScroll() {
  if (!m_timer && SysTimerCreate(&m_timer) != 0) m_timer = nullptr;
  // Set even if no timer was started, so SetText tries again with the next text.
  m_running = true;
  if (m_timer && Scrolls()) SysTimerStart(m_timer, 50, &ScrollingLabel::OnTick, this);
}

void ScrollingLabel::StopScroll() {
  m_running = false;
  if (m_timer) {
    SysTimerStop(m_timer);
    SysTimerDestroy(m_timer);
    m_timer = nullptr;
  }
}

// With a text of 100 and a label of 60 pixels, the offset runs 0, -2 and so on to -102, then jumps
// to 60.
void ScrollingLabel::Step() {
  // Past the left edge: it comes in again from the right edge.
  if (m_textLeft + m_textWidth < 0)
    m_textLeft = GetWidth();
  else
    m_textLeft -= 2;
}

int32_t ScrollingLabel::OnTick(void* self) {
  auto* label = static_cast<ScrollingLabel*>(self);
  label->Step();
  // Each tick arms the next one; the chain ends when StopScroll destroys the timer.
  if (label->m_timer) SysTimerStart(label->m_timer, 50, &ScrollingLabel::OnTick, label);
  if (label->m_owner)
    SendMessageW(label->m_owner, kPvMsgRedrawControls, 0, reinterpret_cast<LPARAM>(label));
  return 0;
}

int32_t ScrollingLabel::Paint() {
  if (!m_pixels) return 0;
  if (!Scrolls()) return TransLabel::Paint();
  if (!m_dc) return 0;
  HGDIOBJ old = m_font ? SelectObject(m_dc, m_font) : nullptr;
  SetBkMode(m_dc, TRANSPARENT);
  SetTextColor(m_dc, m_textColour);
  const RECT clip{m_left, m_top, m_right, m_bottom};
  SIZE size{};
  GetTextExtentPoint32W(m_dc, m_text, int32_t(SysWcsLen(m_text)), &size);
  const int32_t y = m_top + (GetHeight() - size.cy) / 2;
  ExtTextOutW(m_dc, m_left + m_textLeft, y, ETO_CLIPPED, &clip, m_text, UINT(SysWcsLen(m_text)),
              nullptr);
  if (old) SelectObject(m_dc, old);
  return 1;
}
