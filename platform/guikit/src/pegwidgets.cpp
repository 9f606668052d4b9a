// Text box, edit box and buttons of the GUI kit.
#include "peg/pegwidgets.h"

#include <algorithm>

#include "peg/pegresource.h"
#include "peg/pegscreen.h"

namespace {

// Draws and runs the kit's text boxes, edit boxes, buttons, message boxes and scrolling text
// buttons. A text box keeps its source text beside a list of wrapped lines; changes of text, font
// or size go through Rewrap, and the text is drawn from the wrapped lines. The edit box changes
// that same text at a cursor and rewraps after each edit. Buttons share one press and release
// sequence that ends in Clicked, which a subclass can override. The message box is built from
// these widgets and turns their click signals into the result of its modal run.
const PegFont* FontOf(WORD id) {
  const PegFont* f = PegGetFont(id);
  return f ? f : PegDefaultFont();
}

PegPoint At(int x, int y) { return {static_cast<SHORT>(x), static_cast<SHORT>(y)}; }

}  // namespace

// ---------------------------------------------------------------------------
// Text box

PegTextBox::PegTextBox(const PegRect& rect, const WCHAR* text, WORD id, DWORD style, WORD font)
    : PegThing(rect, id, style), m_font(font) {
  SetType(kPegTypeMultiLinePrompt);
  DataSet(text);
}

const PegFont* PegTextBox::Font() const { return FontOf(m_font); }

void PegTextBox::SetFont(WORD font) {
  m_font = font;
  // Glyph widths differ between fonts, so the old line breaks no longer hold.
  Rewrap();
}

void PegTextBox::SetLineHeight(int pixels) {
  // Zero or a negative value hands the line height back to the font.
  m_lineHeight = std::max(0, pixels);
  Invalidate();
}

int PegTextBox::LineHeight() const {
  if (m_lineHeight > 0) return m_lineHeight;
  const PegFont* f = Font();
  // Falls back to 1 without a font or with a font height of 0, because VisibleLines divides by
  // this result.
  return f && f->height ? f->height : 1;
}

// Leaves one pixel free at each side. Wrapping and drawing both use this area, so lines are
// measured against the width they are drawn in.
PegRect PegTextBox::TextArea() const {
  PegRect r = ClientRect();
  r.left = static_cast<SHORT>(r.left + 1);
  r.right = static_cast<SHORT>(r.right - 1);
  return r;
}

// Counts whole lines only: an area 50 high with 12-pixel lines gives 4. The floor of 1 lets a box
// lower than one line still scroll through its text.
int PegTextBox::VisibleLines() const { return std::max(1, TextArea().Height() / LineHeight()); }

void PegTextBox::DataSet(const WCHAR* text) {
  m_text = text ? std::u16string(reinterpret_cast<const char16_t*>(text)) : std::u16string();
  // Rewrap keeps the scroll position where it can, so it is reset here for new text to open at its
  // first line.
  m_top = 0;
  Rewrap();
}

void PegTextBox::Resize(const PegRect& rect) {
  PegThing::Resize(rect);
  Rewrap();
}

// Breaks at spaces where a line would pass the text area; a word wider than
// the area is broken between characters. Line feeds end lines.
void PegTextBox::Rewrap() {
  m_lines.clear();
  const PegScreen* s = Screen();
  const PegFont* f = Font();
  const int width = TextArea().Width();
  auto fits = [&](const std::u16string& t) {
    // Without a screen nothing can be measured, so everything fits and only line feeds break the
    // text.
    return !s || s->TextWidth(reinterpret_cast<const WCHAR*>(t.c_str()), f) <= width;
  };
  size_t start = 0;
  // The test is <= so that a closing line feed still yields an empty last line: "a\n" gives "a"
  // and "", and empty text gives one empty line.
  while (start <= m_text.size()) {
    size_t end = m_text.find(u'\n', start);
    if (end == std::u16string::npos) end = m_text.size();
    std::u16string para = m_text.substr(start, end - start);
    while (!para.empty() && para.back() == u'\r') para.pop_back();
    std::u16string line;
    size_t i = 0;
    while (i < para.size()) {
      size_t j = para.find(u' ', i);
      if (j == std::u16string::npos) j = para.size();
      const std::u16string word = para.substr(i, j - i);
      const std::u16string joined = line.empty() ? word : line + u' ' + word;
      if (fits(joined)) {
        line = joined;
      } else {
        if (!line.empty()) m_lines.push_back(line);
        line.clear();
        for (char16_t c : word) {
          // A line takes at least one character even if that alone is too wide, so no empty line
          // is added here. The rest of the word stays in `line`, and the next word may still join
          // it.
          if (!line.empty() && !fits(line + c)) {
            m_lines.push_back(line);
            line.clear();
          }
          line += c;
        }
      }
      // Steps over the space. Two spaces in a row give an empty word, which the join turns back
      // into a space, so "a  b" keeps both.
      i = j + 1;
    }
    m_lines.push_back(line);
    if (end == m_text.size()) break;
    start = end + 1;
  }
  // Fewer lines than before could leave the view past the end. With 10 lines and 4 visible, the
  // top may be 0 to 6; text that fits pins it to 0.
  m_top = std::clamp(m_top, 0, std::max(0, static_cast<int>(m_lines.size()) - VisibleLines()));
  Invalidate();
}

bool PegTextBox::ScrollLines(int delta) {
  const int most = std::max(0, static_cast<int>(m_lines.size()) - VisibleLines());
  const int top = std::clamp(m_top + delta, 0, most);
  // False tells Message that nothing moved, so at either end of the text the key goes on to the
  // base handler.
  if (top == m_top) return false;
  m_top = top;
  Invalidate();
  return true;
}

int PegTextBox::Message(const PegMessage& m) {
  if (m.type == kPegMsgKeyDown && (m.param == kPegKeyUp || m.param == kPegKeyDown)) {
    if (ScrollLines(m.param == kPegKeyUp ? -1 : 1)) return 0;
  }
  return PegThing::Message(m);
}

void PegTextBox::Draw() {
  PegScreen* s = Screen();
  if (!s || !IsVisible()) return;
  s->BeginDraw(this);
  StandardBorder(ColourValue(kPegColourNormal));
  DrawLines();
  s->EndDraw();
  ClearInvalid();
}

void PegTextBox::DrawLines() {
  PegScreen* s = Screen();
  if (!s) return;
  const PegRect area = TextArea();
  const PegFont* f = Font();
  s->BeginDraw(this, area);
  int y = area.top;
  // Runs while a line's top is inside the area, so a last line that fits only in part is drawn
  // too, although VisibleLines does not count it.
  for (size_t i = static_cast<size_t>(m_top); i < m_lines.size() && y <= area.bottom; ++i) {
    const WCHAR* t = reinterpret_cast<const WCHAR*>(m_lines[i].c_str());
    int x = area.left;
    // Right wins when both flags are set, and with neither the line is centred. The right edge is
    // the last pixel inside the area, hence the + 1.
    if (Style() & kPegTextRight)
      x = area.right + 1 - s->TextWidth(t, f);
    else if (!(Style() & kPegTextLeft))
      x = area.left + (area.Width() - s->TextWidth(t, f)) / 2;
    if (!m_lines[i].empty()) s->DrawText(At(x, y), t, ColourValue(kPegColourText), f);
    y += LineHeight();
  }
  s->EndDraw();
}

// ---------------------------------------------------------------------------
// Edit box

PegEditBox::PegEditBox(const PegRect& rect, WORD id, DWORD style, const WCHAR* text, int maxLength)
    : PegTextBox(rect, nullptr, id, style), m_max(std::max(0, maxLength)) {
  AddStatus(kPegStatFocusBits);
  // The base is built without text so that the initial text comes in through SetText, which
  // applies the length limit and places the cursor.
  SetText(text);
}

void PegEditBox::SetText(const WCHAR* text) {
  std::u16string t = text ? std::u16string(reinterpret_cast<const char16_t*>(text)) : u"";
  if (t.size() > static_cast<size_t>(m_max)) t.resize(static_cast<size_t>(m_max));
  DataSet(reinterpret_cast<const WCHAR*>(t.c_str()));
  m_cursor = static_cast<int>(m_text.size());
}

void PegEditBox::SetCursor(int at) {
  // Insert and the delete keys index the text by the cursor, so it must stay within the text. The
  // upper end is valid and means behind the last character.
  m_cursor = std::clamp(at, 0, static_cast<int>(m_text.size()));
  Invalidate();
}

bool PegEditBox::Insert(WCHAR c) {
  if (m_text.size() >= static_cast<size_t>(m_max)) return false;
  m_text.insert(m_text.begin() + m_cursor, static_cast<char16_t>(c));
  ++m_cursor;
  Rewrap();
  return true;
}

int PegEditBox::Message(const PegMessage& m) {
  if (m.type != kPegMsgKeyDown) return PegThing::Message(m);
  const int key = m.param;
  switch (key) {
    case kPegKeyLeft: SetCursor(m_cursor - 1); return 0;
    case kPegKeyRight: SetCursor(m_cursor + 1); return 0;
    case kPegKeyBack:
      if (m_cursor > 0) {
        // The decrement comes first, so the character before the cursor goes: "abc" with the
        // cursor at 2 loses "b" and leaves the cursor at 1.
        m_text.erase(static_cast<size_t>(--m_cursor), 1);
        Rewrap();
      }
      return 0;
    case kPegKeyDelete:
      if (m_cursor < static_cast<int>(m_text.size())) {
        m_text.erase(static_cast<size_t>(m_cursor), 1);
        Rewrap();
      }
      return 0;
    default:
      // These codes are typed as characters. They count as handled even when Insert refuses them,
      // so a full box does not pass typing on.
      if (key >= 32 && key < kPegKeyUpAlt) {
        Insert(static_cast<WCHAR>(key));
        return 0;
      }
      // Goes straight to PegThing, past the text box's handler, so the up and down keys do not
      // scroll an edit box.
      return PegThing::Message(m);
  }
}

void PegEditBox::Draw() {
  // The text comes first so that the cursor bar lies on top of it.
  PegTextBox::Draw();
  PegScreen* s = Screen();
  if (!s || !IsVisible() || !(Status() & kPegStatCurrent)) return;
  // The cursor: a bar before the character at the cursor, on the first line.
  const PegRect area = TextArea();
  const PegFont* f = Font();
  const int x =
      area.left +
      s->TextWidth(reinterpret_cast<const WCHAR*>(m_text.c_str()), f,
                   std::min(m_cursor, static_cast<int>(Lines().empty() ? 0 : Lines()[0].size())));
  PegBrush b;
  b.line = ColourValue(kPegColourText);
  b.width = 1;
  s->BeginDraw(this, area);
  s->Line(x, area.top, x, area.top + LineHeight() - 1, b);
  s->EndDraw();
}

// ---------------------------------------------------------------------------
// Buttons

PegButtonBase::PegButtonBase(const PegRect& rect, WORD id, DWORD style)
    : PegThing(rect, id, style) {
  AddStatus(kPegStatFocusBits);
  // The mask holds one bit per signal number; subclasses add theirs by or-ing with SignalMask().
  SetSignals(static_cast<WORD>(1u << kPegSigClicked));
}

int PegButtonBase::Message(const PegMessage& m) {
  PegPresentationManager* pm = Presentation();
  switch (m.type) {
    case kPegMsgPointerDown:
      if (!IsEnabled()) return 0;
      PegThing::Message(m);
      m_pressed = true;
      // While captured, the presentation manager routes pointer messages here wherever the pointer
      // is, so the release arrives even when it happens outside the button.
      if (pm) pm->CapturePointer(this);
      Invalidate();
      return 0;
    case kPegMsgPointerUp:
      // A release without a press on this button is swallowed and does not click.
      if (!m_pressed) return 0;
      m_pressed = false;
      if (pm) pm->ReleasePointer(this);
      Invalidate();
      // Sliding off before letting go cancels the click. Clicked runs last, when the pressed state
      // and the capture are already cleared.
      if (Rect().Contains(m.point)) Clicked();
      return 0;
    case kPegMsgKeyDown:
      if (IsEnabled() && (m.param == kPegKeyEnter || m.param == kPegKeySpace)) {
        Clicked();
        return 0;
      }
      return PegThing::Message(m);
    default: return PegThing::Message(m);
  }
}

PegTextButton::PegTextButton(const PegRect& rect, const WCHAR* text, WORD id, DWORD style,
                             WORD font)
    : PegButtonBase(rect, id, style), m_font(font) {
  SetType(kPegTypeTextButton);
  DataSet(text);
}

void PegTextButton::DataSet(const WCHAR* text) {
  m_text = text ? std::u16string(reinterpret_cast<const char16_t*>(text)) : u"";
  Invalidate();
}

void PegTextButton::DrawLabel(const PegRect& area, bool left) {
  PegScreen* s = Screen();
  if (m_text.empty()) return;
  const PegFont* f = FontOf(m_font);
  const WCHAR* t = reinterpret_cast<const WCHAR*>(m_text.c_str());
  const int x = left ? area.left : area.left + (area.Width() - s->TextWidth(t, f)) / 2;
  const int y = area.top + (area.Height() - s->TextHeight(f)) / 2;
  const bool hi = IsCurrent() || IsPressed();
  PegColour ink = ColourValue(hi ? kPegColourSelectedText : kPegColourText);
  // Tested last, so a disabled button is gray even while it is current.
  if (!IsEnabled()) ink = PegGetColour(kPegDarkGray);
  s->BeginDraw(this, area);
  s->DrawText(At(x, y), t, ink, f);
  s->EndDraw();
}

void PegTextButton::Draw() {
  PegScreen* s = Screen();
  if (!s || !IsVisible()) return;
  s->BeginDraw(this);
  // The face follows the label's ink: a tapped button stays current, and
  // its selected text on the plain face would not be seen.
  StandardBorder(ColourValue(IsCurrent() || IsPressed() ? kPegColourSelected : kPegColourNormal));
  PegRect area = ClientRect();
  // Moves the label one pixel right and down, so that it appears to sink with the press.
  if (IsPressed()) area.Shift(1, 1);
  DrawLabel(area, false);
  s->EndDraw();
  ClearInvalid();
}

PegRadioButton::PegRadioButton(const PegRect& rect, const WCHAR* text, WORD id, DWORD style,
                               WORD font)
    : PegTextButton(rect, text, id, style, font) {
  SetSignals(static_cast<WORD>(SignalMask() | (1u << kPegSigRadio)));
}

// Selecting clears the other radio buttons among the parent's direct children, so all those under
// one parent form one group. Switching one off leaves the others alone. No signal is sent from
// here, only from Clicked.
void PegRadioButton::SetSelected(bool on) {
  if (on && Parent())
    for (PegThing* c = Parent()->First(); c; c = c->Next())
      if (auto* r = dynamic_cast<PegRadioButton*>(c); r && r != this && r->m_selected) {
        r->m_selected = false;
        r->Invalidate();
      }
  m_selected = on;
  Invalidate();
}

void PegRadioButton::Clicked() {
  // A second click neither switches the button off nor sends the signal again.
  if (m_selected) return;
  SetSelected(true);
  CheckSendSignal(kPegSigRadio);
}

void PegRadioButton::Draw() {
  PegScreen* s = Screen();
  if (!s || !IsVisible()) return;
  s->BeginDraw(this);
  StandardBorder(ColourValue(kPegColourNormal));
  const PegRect c = ClientRect();
  // Follows the height but stays between 2 and 6: a client area 20 high gives 6, one 8 high gives
  // 3, and one 4 high is raised from 1 to 2.
  const int radius = std::max(2, std::min(c.Height() / 2 - 1, 6));
  const int cx = c.left + radius + 1, cy = c.top + c.Height() / 2;
  PegBrush ring;
  ring.line = ColourValue(kPegColourText);
  ring.width = 1;
  s->Circle(cx, cy, radius, ring);
  if (m_selected) {
    PegBrush dot = ring;
    dot.filled = true;
    dot.fill = ring.line;
    s->Circle(cx, cy, std::max(1, radius - 3), dot);
  }
  PegRect label = c;
  label.left = static_cast<SHORT>(cx + radius + 4);
  DrawLabel(label, true);
  s->EndDraw();
  ClearInvalid();
}

PegBitmapButton::PegBitmapButton(const PegRect& rect, WORD normal, WORD id, DWORD style)
    : PegButtonBase(rect, id, style) {
  SetType(kPegTypeBitmapButton);
  m_faces[kNormal] = normal;
}

// The first match wins, so a disabled button shows its disabled face whatever its other states,
// and a pressed one shows pressed rather than focused.
PegBitmapButton::Face PegBitmapButton::CurrentFace() const {
  if (!IsEnabled()) return kDisabled;
  if (IsPressed()) return kPressed;
  if (IsCurrent()) return kFocused;
  return kNormal;
}

void PegBitmapButton::Draw() {
  PegScreen* s = Screen();
  if (!s || !IsVisible()) return;
  s->BeginDraw(this);
  const Face face = CurrentFace();
  const PegBitmap* b = PegGetBitmap(m_faces[face]);
  // A state without a bitmap of its own borrows the normal face.
  if (!b) b = PegGetBitmap(m_faces[kNormal]);
  StandardBorder(ColourValue(kPegColourNormal), b == nullptr);
  if (b) s->Bitmap({ClientRect().left, ClientRect().top}, b);
  s->EndDraw();
  ClearInvalid();
}

// ---------------------------------------------------------------------------
// Message box

PegMessageBox::PegMessageBox(const WCHAR* title, const WCHAR* text, WORD buttons, int width,
                             int height)
    : PegWindow({0, 0, static_cast<SHORT>(width - 1), static_cast<SHORT>(height - 1)},
                kPegFrameRaised) {
  m_title = title ? std::u16string(reinterpret_cast<const char16_t*>(title)) : u"";
  // Must come before ClientRect is read: centring moves the window, and the children's rectangles
  // below are computed from its final place.
  if (PegPresentationManager* pm = Presentation()) pm->Center(this);
  const PegRect c = ClientRect();
  const PegFont* f = PegDefaultFont();
  const int line = f ? f->height : 12;
  // Leaves room for a button of the line height plus 6 pixels. With a line of 12 it starts 20
  // above the client bottom and ends 3 above it.
  const int buttonTop = c.bottom - line - 8;
  AddToEnd(new PegTextBox(
      {c.left, static_cast<SHORT>(c.top + line + 4), c.right, static_cast<SHORT>(buttonTop - 3)},
      text, 0, kPegFrameNone | kPegTextLeft));
  struct Kind {
    WORD flag, id;
    const char16_t* label;
  };
  static const Kind kinds[] = {{kPegMbOk, kPegIdOk, u"OK"},
                               {kPegMbYes, kPegIdYes, u"Yes"},
                               {kPegMbNo, kPegIdNo, u"No"},
                               {kPegMbCancel, kPegIdCancel, u"Cancel"}};
  int count = 0;
  for (const Kind& k : kinds) count += (buttons & k.flag) ? 1 : 0;
  // With no known flag set the box gets an OK button, so it can be answered and the division below
  // has no zero divisor.
  if (count == 0) {
    buttons = kPegMbOk;
    count = 1;
  }
  const int slot = c.Width() / count;
  int i = 0;
  for (const Kind& k : kinds) {
    if (!(buttons & k.flag)) continue;
    // Each button sits 4 pixels inside its slot at both sides. A client width of 200 with two
    // buttons gives slots of 100: the first covers offsets 4 to 95, the second starts at 104.
    const int left = c.left + slot * i++ + 4;
    AddToEnd(new PegTextButton(
        {static_cast<SHORT>(left), static_cast<SHORT>(buttonTop),
         static_cast<SHORT>(left + slot - 9), static_cast<SHORT>(buttonTop + line + 5)},
        reinterpret_cast<const WCHAR*>(k.label), k.id));
  }
}

int PegMessageBox::Message(const PegMessage& m) {
  // Escape answers no button: 0, not the key's code the window would give.
  if (IsModal() && m.type == kPegMsgKeyDown &&
      (m.param == kPegKeyEscape || m.param == kPegKeyCancel)) {
    EndModal(0);
    return 0;
  }
  // A signal's type is the first signal plus 16 times the sender's id plus the signal number. An
  // id of 3 gives an offset of 48 plus the click number, and the division returns 3 as the result.
  if (m.type >= kPegMsgFirstSignal && (m.type - kPegMsgFirstSignal) % 16 == kPegSigClicked) {
    EndModal((m.type - kPegMsgFirstSignal) / 16);
    return 0;
  }
  return PegWindow::Message(m);
}

void PegMessageBox::Draw() {
  PegWindow::Draw();
  PegScreen* s = Screen();
  if (!s || !IsVisible() || m_title.empty()) return;
  const PegRect c = ClientRect();
  // The title is drawn over the finished window, in the strip the constructor left free above the
  // text box.
  s->BeginDraw(this, c);
  s->DrawText(At(c.left + 2, c.top + 2), reinterpret_cast<const WCHAR*>(m_title.c_str()),
              ColourValue(kPegColourText), PegDefaultFont());
  s->EndDraw();
}

// ---------------------------------------------------------------------------
// Scrolling text button

PegMarqueeButton::PegMarqueeButton(const PegRect& rect, const WCHAR* text, WORD id, DWORD style,
                                   WORD font)
    : PegTextButton(rect, text, id, style, font) {
  SetType(kPegTypeMarqueeButton);
  SetSignals(static_cast<WORD>(SignalMask() | (1u << kPegSigMarqueeEnd)));
}

PegMarqueeButton::~PegMarqueeButton() { Release(); }

void PegMarqueeButton::Release() {
  PegScreen* s = Screen();
  for (PegBitmap*& b : m_faces) {
    if (b && s) s->DestroyBitmap(b);
    b = nullptr;
  }
}

void PegMarqueeButton::Render() {
  // Bitmaps from an earlier run go first, since the pointers to them are overwritten below.
  Release();
  PegScreen* s = Screen();
  if (!s || m_text.empty()) return;
  const PegFont* f = FontOf(m_font);
  const WCHAR* t = reinterpret_cast<const WCHAR*>(m_text.c_str());
  m_textWidth = s->TextWidth(t, f);
  const int h = ClientRect().Height();
  const BYTE fills[2] = {kPegColourNormal, kPegColourSelected};
  const BYTE inks[2] = {kPegColourText, kPegColourSelectedText};
  // Index 0 is the normal look and 1 the selected one, matching the choice in Draw. Both are drawn
  // once here, so a scroll step only copies a bitmap.
  for (int i = 0; i < 2; ++i) {
    m_faces[i] = s->CreateBitmap(std::max(1, m_textWidth), std::max(1, h));
    // The null entry stays, and Draw then shows the plain text button for that look.
    if (!m_faces[i]) continue;
    // The drawing up to CloseCanvas goes into the bitmap, so its coordinates start at 0, 0 and not
    // at the button's place.
    s->OpenCanvas(m_faces[i], {0, 0});
    s->BeginDraw(nullptr);
    PegBrush b;
    b.filled = true;
    b.fill = ColourValue(fills[i]);
    b.width = 0;
    s->Rectangle({0, 0, static_cast<SHORT>(m_textWidth - 1), static_cast<SHORT>(h - 1)}, b);
    s->DrawText(At(0, (h - s->TextHeight(f)) / 2), t, ColourValue(inks[i]), f);
    s->EndDraw();
    s->CloseCanvas();
  }
}

void PegMarqueeButton::Start(int step, DWORD period) {
  m_step = std::max(1, step);
  Render();
  m_offset = 0;
  // Text that fits stays still and needs no timer. The width compared here is measured by Render,
  // which therefore has to run first.
  if (m_textWidth > ClientRect().Width()) SetTimer(1, period, period);
}

void PegMarqueeButton::Stop() {
  KillTimer(1);
  m_offset = 0;
  Invalidate();
}

int PegMarqueeButton::Message(const PegMessage& m) {
  if (m.type == kPegMsgTimer && m.param == 1) {
    m_offset += m_step;
    // The text has to leave completely before it starts over. At width 100 and step 30 the offsets
    // are 30, 60 and 90; the next, 120, becomes 0 and sends the end signal.
    if (m_offset > m_textWidth) {
      m_offset = 0;
      CheckSendSignal(kPegSigMarqueeEnd);
    }
    Invalidate();
    return 0;
  }
  // A hidden button needs no scroll steps; the message still goes on to the base handler.
  if (m.type == kPegMsgHide) KillTimer(1);
  return PegTextButton::Message(m);
}

void PegMarqueeButton::Draw() {
  PegScreen* s = Screen();
  if (!s || !IsVisible()) return;
  const PegBitmap* face = m_faces[IsCurrent() || IsPressed() ? 1 : 0];
  if (!face) {
    PegTextButton::Draw();
    return;
  }
  s->BeginDraw(this);
  StandardBorder(ColourValue(IsCurrent() ? kPegColourSelected : kPegColourNormal));
  const PegRect c = ClientRect();
  // The inner pair narrows drawing to the client area, since the bitmap may be wider than the
  // button and starts left of it once the offset grows.
  s->BeginDraw(this, c);
  s->Bitmap(At(c.left - m_offset, c.top), face);
  s->EndDraw();
  s->EndDraw();
  ClearInvalid();
}
