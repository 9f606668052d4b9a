// The screens' one-line text field.
#include "navcommon/textwidget.h"

#include "peg/pegresource.h"
#include "peg/pegscreen.h"

// Draws one line of text at an offset inside its rectangle, with an optional picture against the
// right edge. Setting the text just invalidates the widget; the painting happens in Draw.
CTextWidget::CTextWidget(const PegRect& rect, WORD id, WORD font)
    : PegThing(rect, id), m_font(font) {}

void CTextWidget::SetText(const WCHAR* text) {
  m_text = text ? text : u"";
  Invalidate();
}

void CTextWidget::Draw() {
  PegScreen* s = Screen();
  if (!s || !IsVisible()) return;
  s->BeginDraw(this, Rect());
  PegBrush fill{};
  fill.fill = ColourValue(kPegColourNormal);
  fill.filled = true;
  fill.width = 0;
  s->Rectangle(Rect(), fill);
  // An index with no font falls back to the default one.
  const PegFont* font = PegGetFont(m_font) ? PegGetFont(m_font) : PegDefaultFont();
  s->DrawText(PegPoint{static_cast<SHORT>(Rect().left + m_offsetX),
                       static_cast<SHORT>(Rect().top + m_offsetY)},
              m_text.c_str(), ColourValue(kPegColourText), font);
  if (const PegBitmap* b = m_images[3] ? PegGetBitmap(m_images[3]) : nullptr) {
    const int y = Rect().top + (Rect().Height() - b->height) / 2;
    // Rectangles include their right column, hence the + 1: right 129 and width 16 start at 114.
    s->Bitmap(PegPoint{static_cast<SHORT>(Rect().right + 1 - b->width), static_cast<SHORT>(y)}, b);
  }
  s->EndDraw();
}
