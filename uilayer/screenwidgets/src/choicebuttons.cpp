// State and choice buttons.
#include "ui/choicebuttons.h"

#include <algorithm>

#include "peg/pegresource.h"
#include "peg/pegscreen.h"
#include "peg/pegstring.h"

namespace {

const PegFont* FontOr(WORD id) {
  const PegFont* f = PegGetFont(id);
  return f ? f : PegDefaultFont();
}

std::u16string TextById(WORD id) {
  const WCHAR* t = PegLookupString(id);
  return t ? std::u16string(reinterpret_cast<const char16_t*>(t)) : std::u16string();
}

const WCHAR* Wide(const std::u16string& s) { return reinterpret_cast<const WCHAR*>(s.c_str()); }

// The kit bitmap button's own drawing, with the pressed face taken from
// style bit 17: disabled, pressed, focused (current) or normal.
void DrawFace(PegBitmapButton* b) {
  PegScreen* s = PegThing::Screen();
  PegBitmapButton::Face face = PegBitmapButton::kNormal;
  if (!(b->Style() & kPegStyleEnabled))
    face = PegBitmapButton::kDisabled;
  else if ((b->Style() & kPegStylePressed) || b->IsPressed())
    face = PegBitmapButton::kPressed;
  else if (b->Status() & kPegStatCurrent)
    face = PegBitmapButton::kFocused;
  const PegBitmap* bm = PegGetBitmap(b->FaceBitmap(face));
  if (!bm) bm = PegGetBitmap(b->FaceBitmap(PegBitmapButton::kNormal));
  if (bm) s->Bitmap({b->Rect().left, b->Rect().top}, bm);
}

// A text in the colour the button's state picks, over its background
// colour unless `plain`.
void DrawTextAt(PegThing* t, int x, int y, const std::u16string& text, const PegFont* f,
                bool disabledColour, bool plain) {
  if (text.empty()) return;
  PegScreen* s = PegThing::Screen();
  const bool hi = (t->Style() & kPegStyleHighlight) != 0 && !plain;
  PegColour ink = t->ColourValue(hi ? kPegColourSelectedText : kPegColourText);
  if (disabledColour && !(t->Style() & kPegStyleEnabled))
    ink = PegColourCount() > kDisabledTextColour ? PegGetColour(kDisabledTextColour) : 0;
  if (!plain) {
    PegBrush back;
    back.filled = true;
    back.width = 0;
    back.fill = t->ColourValue(hi ? kPegColourSelected : kPegColourNormal);
    const int w = s->TextWidth(Wide(text), f);
    s->Rectangle({static_cast<SHORT>(x), static_cast<SHORT>(y), static_cast<SHORT>(x + w - 1),
                  static_cast<SHORT>(y + s->TextHeight(f) - 1)},
                 back);
  }
  s->DrawText({static_cast<SHORT>(x), static_cast<SHORT>(y)}, Wide(text), ink, f);
}

int Middle(const PegRect& r, int height) { return (r.top + r.bottom) / 2 - height / 2; }

}  // namespace

// ---------------------------------------------------------------------------
// Image text button

CImageTextButton::CImageTextButton(const PegRect& rect, const WCHAR* text, WORD id, DWORD style)
    : PegRadioButton(rect, text, id, style) {}

void CImageTextButton::Clicked() {
  PegRadioButton::Clicked();
  for (PegThing* t = Parent() ? Parent()->First() : nullptr; t; t = t->Next())
    if (auto* b = dynamic_cast<CImageTextButton*>(t))
      b->SetStyle(b->IsSelected() ? b->Style() | kPegStylePressed
                                  : b->Style() & ~static_cast<DWORD>(kPegStylePressed));
}

void CImageTextButton::Draw() {
  PegScreen* s = Screen();
  if (!s || !IsVisible()) return;
  s->BeginDraw(this);
  const bool enabled = IsEnabled();
  const WORD id = m_states[(IsTicked() ? 0 : 1) + (enabled ? 0 : 2)];
  const PegRect& r = Rect();
  if (const PegBitmap* b = PegGetBitmap(id))
    s->Bitmap({static_cast<SHORT>(r.left + 3), static_cast<SHORT>(Middle(r, b->height))}, b);
  const PegFont* f = FontOr(0);
  DrawTextAt(this, r.left + 50, Middle(r, f->height), m_text, f, true, false);
  s->EndDraw();
  ClearInvalid();
}

// ---------------------------------------------------------------------------
// Radio button

CRadioButton::CRadioButton(const PegRect& rect, WORD normal, WORD pressed, WORD focused,
                           WORD textId, WORD id, DWORD style)
    : PegBitmapButton(rect, normal, id, style | 0x200000), m_text(TextById(textId)) {
  SetFace(kPressed, pressed);
  SetFace(kFocused, focused);
  SetSignals(1u << kPegSigRadio);
}

bool CRadioButton::ColoursDiffer() const {
  return GetColour(kPegColourNormal) != GetColour(kPegColourSelected) ||
         GetColour(kPegColourText) != GetColour(kPegColourSelectedText);
}

void CRadioButton::Clicked() {
  for (PegThing* t = Parent() ? Parent()->First() : nullptr; t; t = t->Next())
    if (t != this && dynamic_cast<CRadioButton*>(t) && (t->Style() & kPegStylePressed)) {
      t->SetStyle(t->Style() & ~static_cast<DWORD>(kPegStylePressed));
      t->Invalidate();
    }
  if (!IsChosen()) {
    SetStyle(Style() | kPegStylePressed);
    CheckSendSignal(kPegSigRadio);
  }
  Invalidate();
}

int CRadioButton::Message(const PegMessage& m) {
  if (m.type == kPegMsgCurrent) {
    PegThing::Message(m);
    if (ColoursDiffer()) SetStyle(Style() | kPegStyleHighlight);
    Invalidate();
    return 0;
  }
  if (m.type == kPegMsgNotCurrent) {
    PegThing::Message(m);
    if (Status() & kPegStatCapture) {
      if (PegPresentationManager* pm = Presentation()) pm->ReleasePointer(this);
      if (Style() & kPegStyleRepeat) KillTimer(1);
    }
    if (ColoursDiffer()) SetStyle(Style() & ~static_cast<DWORD>(kPegStyleHighlight));
    Invalidate();
    return 0;
  }
  return PegBitmapButton::Message(m);
}

void CRadioButton::Draw() {
  PegScreen* s = Screen();
  if (!s || !IsVisible()) return;
  s->BeginDraw(this);
  DrawFace(this);
  const PegBitmap* pressed = PegGetBitmap(FaceBitmap(kPressed));
  const PegFont* f = FontOr(m_font);
  DrawTextAt(this, Rect().left + (pressed ? pressed->width : 0) + 10, Middle(Rect(), f->height),
             m_text, f, false, false);
  s->EndDraw();
  ClearInvalid();
}

// ---------------------------------------------------------------------------
// Check box

CCheckBox::CCheckBox(const PegRect& rect, WORD normal, WORD pressed, WORD focused, WORD textId,
                     WORD id, DWORD style)
    : PegBitmapButton(rect, normal, id, style | 0x100000), m_text(TextById(textId)) {
  SetFace(kPressed, pressed);
  SetFace(kFocused, focused);
  SetSignals(0x300);
}

void CCheckBox::SetCheckImage(int index, WORD bitmap) {
  if (index < 0 || index > 3) return;
  m_checks[index] = bitmap;
  Invalidate();
}

WORD CCheckBox::ShownCheckImage() const {
  return m_checks[(IsChecked() ? 0 : 1) + (IsEnabled() ? 0 : 2)];
}

void CCheckBox::Clicked() {
  SetStyle(Style() ^ kPegStylePressed);
  CheckSendSignal(IsChecked() ? kPegSigForward : kPegSigBack);
  Invalidate();
}

void CCheckBox::Draw() {
  PegScreen* s = Screen();
  if (!s || !IsVisible()) return;
  s->BeginDraw(this);
  // The box's own face; its pressed look is the check bitmap's business.
  const DWORD style = Style();
  SetStyle(style & ~static_cast<DWORD>(kPegStylePressed));
  DrawFace(this);
  SetStyle(style);
  int x = Rect().left + 3;
  if (const PegBitmap* b = PegGetBitmap(ShownCheckImage())) {
    s->Bitmap({static_cast<SHORT>(x), static_cast<SHORT>(Middle(Rect(), b->height))}, b);
    x += b->width;
  }
  const PegFont* f = FontOr(m_font);
  DrawTextAt(this, x + 10 - 3, Middle(Rect(), f->height), m_text, f, true, false);
  s->EndDraw();
  ClearInvalid();
}

// ---------------------------------------------------------------------------
// Cycle button

CCycleButton::CCycleButton(const PegRect& rect, WORD normal, WORD focused, WORD rightMarker,
                           WORD leftMarker, const WCHAR* const* texts, int count, WORD id,
                           DWORD style)
    : PegBitmapButton(rect, normal, id, style), m_left(leftMarker), m_right(rightMarker) {
  SetFace(kFocused, focused);
  for (int i = 0; texts && i < count; ++i)
    m_texts.emplace_back(texts[i] ? reinterpret_cast<const char16_t*>(texts[i]) : u"");
}

const std::u16string& CCycleButton::ShownText() const {
  static const std::u16string kNone;
  return m_texts.empty() ? kNone : m_texts[static_cast<size_t>(m_index)];
}

void CCycleButton::SetMarkers(WORD left, WORD right) {
  m_left = left;
  m_right = right;
  Invalidate();
}

int CCycleButton::Message(const PegMessage& m) {
  if (m.type == kPegMsgKeyDown && (m.param == kPegKeyLeft || m.param == kPegKeyRight)) {
    const int to = m_index + (m.param == kPegKeyRight ? 1 : -1);
    if (to >= 0 && to < static_cast<int>(m_texts.size())) {
      m_index = to;
      Draw();
    }
    return 0;
  }
  return PegBitmapButton::Message(m);
}

void CCycleButton::Draw() {
  PegScreen* s = Screen();
  if (!s || !IsVisible()) return;
  s->BeginDraw(this);
  DrawFace(this);
  const PegRect& r = Rect();
  if (const PegBitmap* b = PegGetBitmap(m_left))
    s->Bitmap({static_cast<SHORT>(r.left + 5), static_cast<SHORT>(Middle(r, b->height))}, b);
  if (const PegBitmap* b = PegGetBitmap(m_right))
    s->Bitmap(
        {static_cast<SHORT>(r.right - b->width - 5), static_cast<SHORT>(Middle(r, b->height))}, b);
  const PegFont* f = FontOr(m_font);
  const std::u16string& t = ShownText();
  const int w = s->TextWidth(Wide(t), f);
  DrawTextAt(this, r.left + (r.Width() - w + 1) / 2, Middle(r, f->height), t, f, false, false);
  s->EndDraw();
  ClearInvalid();
}

// ---------------------------------------------------------------------------
// Multi-line button

CMultiLineButton::CMultiLineButton(const PegRect& rect, WORD normal, WORD pressed, WORD focused,
                                   WORD textId, WCHAR separator, WORD id, DWORD style)
    : PegBitmapButton(rect, normal, id, style), m_separator(separator) {
  SetFace(kPressed, pressed);
  SetFace(kFocused, focused);
  SetTextById(textId);
}

void CMultiLineButton::SetText(const WCHAR* text) {
  m_text = text ? std::u16string(reinterpret_cast<const char16_t*>(text)) : u"";
  m_lines = {};
  if (!m_text.empty()) SplitTextLines(Wide(m_text), m_separator, FontOr(m_font), &m_lines);
  Invalidate();
}

void CMultiLineButton::SetTextById(WORD textId) { SetText(PegLookupString(textId)); }

void CMultiLineButton::SetFont(WORD font) {
  m_font = font;
  MeasureTextLines(FontOr(m_font), &m_lines);
  Invalidate();
}

void CMultiLineButton::Draw() {
  PegScreen* s = Screen();
  if (!s || !IsVisible()) return;
  s->BeginDraw(this);
  DrawFace(this);
  if (m_lines.Count() > 0) {
    PegColour ink = ColourValue(kPegColourText);
    if (!IsEnabled())
      ink = PegColourCount() > kDisabledTextColour ? PegGetColour(kDisabledTextColour) : 0;
    DrawTextLines(m_lines, ClientRect(), Style(), ink, FontOr(m_font));
  }
  s->EndDraw();
  ClearInvalid();
}
