// Two-line list row.
#include "ui/twolinerow.h"

#include "peg/pegresource.h"
#include "peg/pegscreen.h"

namespace {
constexpr int kTapSlack = 25;  // squared pixels a tap may wander

const PegFont* FontById(WORD id) {
  const PegFont* f = PegGetFont(id);
  return f ? f : PegDefaultFont();
}
}  // namespace

CTwoLineRow::CTwoLineRow(const PegRect& rect, WORD textId, WCHAR separator, WORD id, DWORD style)
    : CMultiLinePrompt(rect, textId, separator, id, style), m_secondFont(FontId()) {
  SetSignals(static_cast<WORD>(SignalMask() | (1u << kPegSigClicked)));
}

CTwoLineRow::CTwoLineRow(const WCHAR* text, const PegRect& rect, WCHAR separator, WORD id,
                         DWORD style)
    : CMultiLinePrompt(text, rect, separator, id, style), m_secondFont(FontId()) {
  SetSignals(static_cast<WORD>(SignalMask() | (1u << kPegSigClicked)));
}

void CTwoLineRow::SetBackground(int index, WORD bitmapId) {
  if (index < 0 || index > 1) return;
  m_backgrounds[index] = bitmapId;
  if (IsVisible()) Invalidate();
}

PegPoint CTwoLineRow::TextOrigin() const {
  const PegRect& c = ClientRect();
  const int x = m_icon ? Rect().left + m_icon->width + 10 : Rect().left + 5;
  const int block = Font()->height + FontById(m_secondFont)->height;
  const int top = c.Height() < block ? c.top : c.top + (c.Height() - block + 1) / 2;
  return {static_cast<SHORT>(x), static_cast<SHORT>(top)};
}

void CTwoLineRow::Draw() {
  PegScreen* s = Screen();
  if (!s || !IsVisible()) return;
  const bool lit = (Style() & kPegStyleHighlight) != 0;
  const PegColour colour = ColourValue(lit ? kPegColourSelectedText : kPegColourText);
  s->BeginDraw(this);
  if (const PegBitmap* b = PegGetBitmap(m_backgrounds[lit ? 1 : 0]))
    s->Bitmap({Rect().left, Rect().top}, b);
  if (m_icon)
    s->Bitmap({static_cast<SHORT>(Rect().left + 5),
               static_cast<SHORT>(Rect().top + (Rect().Height() - m_icon->height + 1) / 2)},
              m_icon);
  const PegPoint at = TextOrigin();
  const TextLines& lines = Lines();
  if (lines.Count() > 0 && !lines.lines[0].empty())
    s->DrawText(at, reinterpret_cast<const WCHAR*>(lines.lines[0].c_str()), colour, Font());
  if (lines.Count() > 1)
    s->DrawText({at.x, static_cast<SHORT>(at.y + Font()->height)},
                reinterpret_cast<const WCHAR*>(lines.lines[1].c_str()), colour,
                FontById(m_secondFont));
  DrawChildren();
  s->EndDraw();
  ClearInvalid();
}

int CTwoLineRow::Message(const PegMessage& m) {
  PegPresentationManager* pm = Presentation();
  switch (m.type) {
    case kPegMsgPointerDown:
      m_press = m.point;
      m_held = true;
      if (pm) pm->CapturePointer(this);
      return 0;
    case kPegMsgPointerMove: {
      if (!(m.param & 0x8000) || !m_held) return CMultiLinePrompt::Message(m);
      const int dx = m.point.x - m_press.x, dy = m.point.y - m_press.y;
      if (dx * dx + dy * dy <= kTapSlack) return 0;
      // A drag: the list takes it, and the row clicks no more.
      m_held = false;
      if (pm && pm->PointerOwner() == this) pm->ReleasePointer(this);
      return Parent() ? Parent()->Message(m) : 0;
    }
    case kPegMsgPointerUp:
      if (!m_held) return 0;
      m_held = false;
      SetStyle(Style() | kPegStyleHighlight);
      Invalidate();
      CheckSendSignal(kPegSigClicked);
      if (pm && pm->PointerOwner() == this) pm->ReleasePointer(this);
      return 0;
    default: return CMultiLinePrompt::Message(m);
  }
}
