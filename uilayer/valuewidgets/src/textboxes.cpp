// Text boxes and the edit field.
#include "ui/textboxes.h"

#include "skingeometry.h"

#include <string>

#include "peg/pegresource.h"
#include "peg/pegscreen.h"
#include "peg/pegstring.h"

namespace {

using vw::At;
using vw::Box;

// Provides a text box with a bitmap frame, a single-line edit field and a text view with a length
// limit. The framed box refits its height when SetText changes its text, and chooses its frame
// bitmaps by the highlight style each time it draws. The edit field lets its base class handle a
// message first, then passes presses on to its parent and adjusts the cursor or selection after
// other messages.
constexpr WORD kTextIdSignals = 0x12, kTextSignals = 0x10;

}  // namespace

CFramedTextBox::CFramedTextBox(const PegRect& rect, WORD textId, WORD id, DWORD style)
    : PegTextBox(rect, PegLookupString(textId), id, style) {
  RemoveStatus(0x8000);
  AddStatus(0x444);
  SetSignals(kTextIdSignals);
}

CFramedTextBox::CFramedTextBox(const WCHAR* text, const PegRect& rect, WORD id, DWORD style)
    : PegTextBox(rect, text, id, style) {
  RemoveStatus(0x8000);
  AddStatus(0x444);
  SetSignals(kTextSignals);
}

// Draw adds 9 to the slot while the box is highlighted, so each part needs a second image nine
// slots higher for that state.
void CFramedTextBox::SetFrameImage(int index, WORD bitmapId) {
  if (index < 0 || index >= kFrameSlots) return;
  m_frames[index] = bitmapId;
  if (IsVisible()) Invalidate();
}

// Counts the lines already laid out, so the text must be set first. The space above the text is
// repeated below it: with top 10, client top 12, margin 3 and two lines of 14 + 2 pixels, bottom
// becomes 10 + 2 * 5 + 32 = 52.
void CFramedTextBox::FitHeight() {
  const PegRect& r = Rect();
  const int font = Font() ? Font()->height : 0;
  const int lines = static_cast<int>(Lines().size());
  PegRect grown = r;
  grown.bottom = static_cast<SHORT>(r.top + 2 * (m_margin + ClientRect().top - r.top) +
                                    lines * (font + m_spacing));
  if (m_spacing + font != LineHeight()) SetLineHeight(font + m_spacing);
  if (!(grown == r)) Resize(grown);
}

void CFramedTextBox::SetText(const WCHAR* text) {
  DataSet(text);
  FitHeight();
}

void CFramedTextBox::SetTextById(WORD textId) { SetText(PegLookupString(textId)); }

void CFramedTextBox::Draw() {
  PegScreen* s = Screen();
  if (!s || !IsVisible()) return;
  const int base = (Style() & kPegStyleHighlight) ? 9 : 0;
  // Corners keep their size and edges stretch between them. A missing corner counts as 0 wide and
  // high, so the edges run on to the box's border; with 8-pixel corners on 0 to 99, the top edge
  // covers 8 to 91.
  auto part = [&](int slot) { return PegGetBitmap(m_frames[base + slot]); };
  auto w = [&](const PegBitmap* b) { return b ? int{b->width} : 0; };
  auto h = [&](const PegBitmap* b) { return b ? int{b->height} : 0; };
  const PegRect& r = Rect();
  const PegBitmap* tl = part(kFrameTopLeft);
  const PegBitmap* tr = part(kFrameTopRight);
  const PegBitmap* br = part(kFrameBottomRight);
  const PegBitmap* bl = part(kFrameBottomLeft);
  s->BeginDraw(this);
  if (const PegBitmap* c = part(kFrameCentre)) s->BitmapStretch(ClientRect(), c);
  if (tl) s->Bitmap(At(r.left, r.top), tl);
  if (tr) s->Bitmap(At(r.right - w(tr) + 1, r.top), tr);
  if (bl) s->Bitmap(At(r.left, r.bottom - h(bl) + 1), bl);
  if (br) s->Bitmap(At(r.right - w(br) + 1, r.bottom - h(br) + 1), br);
  if (const PegBitmap* e = part(kFrameTop))
    s->BitmapStretch(Box(r.left + w(tl), r.top, r.right - w(tr), r.top + h(e) - 1), e);
  if (const PegBitmap* e = part(kFrameLeft))
    s->BitmapStretch(Box(r.left, r.top + h(tl), r.left + w(e) - 1, r.bottom - h(bl)), e);
  if (const PegBitmap* e = part(kFrameRight))
    s->BitmapStretch(Box(r.right - w(e) + 1, r.top + h(tr), r.right, r.bottom - h(br)), e);
  if (const PegBitmap* e = part(kFrameBottom))
    s->BitmapStretch(Box(r.left + w(bl), r.bottom - h(e) + 1, r.right - w(br), r.bottom), e);
  DrawLines();
  DrawChildren();
  s->EndDraw();
  ClearInvalid();
}

int CFramedTextBox::Message(const PegMessage& m) {
  const int result = PegTextBox::Message(m);
  if (m.type == kPegMsgCurrent || m.type == kPegMsgNotCurrent) Invalidate();
  return result;
}

CEditText::CEditText(const PegRect& rect, WORD id, DWORD style, const WCHAR* text, int maxLength)
    : PegEditBox(rect, id, style, text, maxLength) {}

void CEditText::SetCursor(int column, int line) {
  if (line != 0) return;  // a single line
  PegEditBox::SetCursor(column);
  Invalidate();
}

int CEditText::Message(const PegMessage& m) {
  const int result = PegEditBox::Message(m);
  if (m.type == kPegMsgPointerDown) {
    PegThing* owner = Parent();
    if (!owner) return result;
    PegMessage copy = m;
    // The owner gets the field's id in param, which tells it which field was pressed, and its
    // result replaces the base class's.
    copy.param = static_cast<SHORT>(Id());
    copy.target = owner;
    return owner->Message(copy);
  }
  const int length = static_cast<int>(
      std::char_traits<char16_t>::length(reinterpret_cast<const char16_t*>(DataGet())));
  if (Style() & kEditCursorAtEnd) {
    // Runs after every message but a press, so the cursor keeps returning to the end of the text
    // unless m_keep is set.
    if (!m_keep) {
      PegEditBox::SetCursor(length);
      m_caret = true;
      Invalidate();
    }
  } else if ((Style() & kPegStyleEnabled) && length > 0) {
    m_selected = true;
    Invalidate();
  }
  return result;
}

CTextView::CTextView(const WCHAR* text, const PegRect& rect, WORD id, DWORD style, int maxLength)
    : PegTextBox(rect, nullptr, id, style), m_max(maxLength) {
  // The base class is given no text, so that the first text too goes through the cut to m_max.
  SetText(text);
}

void CTextView::SetText(const WCHAR* text) {
  std::u16string t = text ? reinterpret_cast<const char16_t*>(text) : u"";
  // A negative m_max means no limit. The limit counts 16-bit units: with 5, "Volume" becomes
  // "Volum".
  if (m_max >= 0 && t.size() > static_cast<size_t>(m_max)) t.resize(static_cast<size_t>(m_max));
  DataSet(reinterpret_cast<const WCHAR*>(t.c_str()));
}
