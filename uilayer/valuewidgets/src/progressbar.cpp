// Progress bar.
#include "ui/progressbar.h"

#include <algorithm>
#include <cstdint>

#include "peg/pegscreen.h"

CProgressBar::CProgressBar(const PegRect& rect, DWORD style, LONG minimum, LONG maximum, LONG value)
    : PegPrompt(rect, static_cast<const WCHAR*>(nullptr), 0, style, kProgressBarFont),
      m_min(minimum),
      m_max(maximum),
      m_value(value) {
  SetType(kProgressBarType);
  SetColour(kPegColourNormal, 17);
  SetColour(kPegColourSelected, 19);
  SetColour(kPegColourText, 22);
  SetColour(kPegColourSelectedText, 22);
  Recompute();
  MakeFill();
}

void CProgressBar::Recompute() {
  const PegRect& c = ClientRect();
  m_fillRect = c;
  if (m_min >= m_max) return;
  const int64_t range = int64_t{m_max} - m_min;
  const int64_t v = std::clamp<int64_t>(m_value, m_min, m_max) - m_min;
  if (Style() & kBarVertical)
    m_fillRect.top = static_cast<SHORT>(c.bottom + 1 - v * c.Height() / range);
  else
    m_fillRect.right = static_cast<SHORT>(c.left - 1 + v * c.Width() / range);
}

void CProgressBar::MakeFill() {
  if (m_fill) {
    delete Remove(m_fill, false);
    m_fill = nullptr;
  }
  if (m_noFill || (Style() & kBarSegments)) return;
  const DWORD style = (Style() & kBarSunkenFill) ? 0x20000 : 0x80000004;
  m_fill = new PegThing(m_fillRect, 0, style);
  m_fill->SetColour(kPegColourNormal, GetColour(kPegColourSelected));
  Add(m_fill, false);
}

void CProgressBar::DropFill() {
  m_noFill = true;
  MakeFill();
}

void CProgressBar::SetValue(LONG value) {
  if (IsVisible()) Invalidate();
  m_value = value;
  Recompute();
  if (m_fill) m_fill->Resize(m_fillRect);
}

void CProgressBar::SetRange(DWORD style, LONG minimum, LONG maximum) {
  SetStyle(style);
  m_min = minimum;
  m_max = maximum;
  Recompute();
  MakeFill();
  Invalidate();
}

void CProgressBar::Resize(const PegRect& rect) {
  PegPrompt::Resize(rect);
  Recompute();
  if (m_fill) m_fill->Resize(m_fillRect);
}

void CProgressBar::SetColor(BYTE slot, BYTE index) {
  SetColour(slot, index);
  if (slot == kPegColourSelected && m_fill) m_fill->SetColour(kPegColourNormal, index);
}

std::u16string CProgressBar::ValueText() const {
  int64_t shown = m_value;
  if (Style() & kBarPercent) {
    // An empty range counts as complete.
    if (m_min >= m_max)
      shown = 100;
    else
      shown = (std::clamp<int64_t>(m_value, m_min, m_max) - m_min) * 100 / (int64_t{m_max} - m_min);
  }
  std::u16string text;
  for (char ch : std::to_string(shown)) text += static_cast<char16_t>(ch);
  if (Style() & kBarPercent) text += u'%';
  return text;
}

void CProgressBar::DrawSegments() {
  PegScreen* s = Screen();
  const PegRect& c = ClientRect();
  const bool vertical = (Style() & kBarVertical) != 0;
  const int step = std::max(3, (vertical ? c.Height() : c.Width()) / 20);
  PegBrush b;
  b.filled = true;
  b.width = 0;
  b.fill = ColourValue(kPegColourSelected);
  for (int at = 0;; at += step) {
    PegRect seg = c;
    if (vertical) {
      seg.bottom = static_cast<SHORT>(c.bottom - at);
      seg.top = static_cast<SHORT>(seg.bottom - (step - 2));
      if (seg.top < m_fillRect.top || seg.top < c.top) break;
    } else {
      seg.left = static_cast<SHORT>(c.left + at);
      seg.right = static_cast<SHORT>(seg.left + (step - 2));
      if (seg.right > m_fillRect.right || seg.right > c.right) break;
    }
    s->Rectangle(seg, b);
  }
}

void CProgressBar::DrawValueText() {
  PegScreen* s = Screen();
  const std::u16string text = ValueText();
  const WCHAR* t = reinterpret_cast<const WCHAR*>(text.c_str());
  const PegFont* f = Font();
  const PegRect& c = ClientRect();
  const int w = s->TextWidth(t, f), h = s->TextHeight(f);
  const PegPoint at = {static_cast<SHORT>(c.left + (c.Width() - w) / 2),
                       static_cast<SHORT>(c.top + (c.Height() - h) / 2)};
  const PegRect box = {at.x, at.y, static_cast<SHORT>(at.x + w - 1),
                       static_cast<SHORT>(at.y + h - 1)};
  const PegRect filled = m_fillRect & c;
  if (GetColour(kPegColourText) == GetColour(kPegColourSelectedText) || (box & filled).IsEmpty()) {
    s->DrawText(at, t, ColourValue(kPegColourText), f);
    return;
  }
  if ((box & filled) == box) {
    s->DrawText(at, t, ColourValue(kPegColourSelectedText), f);
    return;
  }
  // Across the fill's edge: each side in its own colour.
  PegRect rest = c;
  if (Style() & kBarVertical)
    rest.bottom = static_cast<SHORT>(filled.top - 1);
  else
    rest.left = static_cast<SHORT>(filled.right + 1);
  s->BeginDraw(this, filled);
  s->DrawText(at, t, ColourValue(kPegColourSelectedText), f);
  s->EndDraw();
  s->BeginDraw(this, rest);
  s->DrawText(at, t, ColourValue(kPegColourText), f);
  s->EndDraw();
}

void CProgressBar::Draw() {
  PegScreen* s = Screen();
  if (!s || !IsVisible()) return;
  s->BeginDraw(this);
  if (!(Style() & kBarNoFrame)) StandardBorder(ColourValue(kPegColourNormal));
  if (Style() & kBarSegments)
    DrawSegments();
  else if (m_fill && !m_fillRect.IsEmpty())
    m_fill->Draw();
  if (Style() & kBarShowValue) {
    s->BeginDraw(this, ClientRect());
    DrawValueText();
    s->EndDraw();
  }
  s->EndDraw();
  ClearInvalid();
}
