// Expanding list row.
#include "ui/expandingrow.h"

#include <algorithm>

#include "peg/pegresource.h"
#include "peg/pegscreen.h"
#include "ui/gradientcache.h"
#include "ui/itemlist.h"

namespace {

const WCHAR* Wide(const std::u16string& s) { return reinterpret_cast<const WCHAR*>(s.c_str()); }

const PegFont* FontOr(WORD id) {
  const PegFont* f = PegGetFont(id);
  return f ? f : PegDefaultFont();
}

// Colours from top to bottom of each look.
constexpr PegColour kGradients[4][2] = {
    {0xCF1F, 0x9DFD}, {0xFFDD, 0xFF96}, {0x9DFD, 0xCF1F}, {0xFF96, 0xFFDD}};

}  // namespace

CExpandingRow::CExpandingRow(int collapsedLines, int expandedLines, const WCHAR* collapsed,
                             const WCHAR* expanded, WORD id, DWORD style, DWORD valueA,
                             DWORD valueB, WORD fallbackFont)
    : PegPrompt({0, 0, 0, static_cast<SHORT>(collapsedLines * kLineHeight - 1)},
                static_cast<const WCHAR*>(nullptr), id, style | kPegStyleCopyText, 0),
      m_collapsedLines(std::max(1, collapsedLines)),
      m_expandedLines(std::max(1, expandedLines)),
      m_fallback(fallbackFont),
      m_values{valueA, valueB} {
  SetTexts(collapsed, expanded);
  DataSet(Wide(m_collapsed));
  AddStatus(0x8040);
  SetColour(kPegColourText, 0);
}

CExpandingRow::~CExpandingRow() { FreeImages(); }

void CExpandingRow::FreeImages() {
  PegScreen* s = Screen();
  for (PegBitmap*& b : m_images) {
    if (b && s) s->DestroyBitmap(b);
    b = nullptr;
  }
}

void CExpandingRow::SetTexts(const WCHAR* collapsed, const WCHAR* expanded) {
  if (collapsed) m_collapsed = reinterpret_cast<const char16_t*>(collapsed);
  if (expanded) m_expanded = reinterpret_cast<const char16_t*>(expanded);
}

void CExpandingRow::RenderImages() {
  PegScreen* s = Screen();
  if (!s) return;
  FreeImages();
  const int width = Rect().Width();
  if (width <= 0) return;
  const PegFont* rowFont = FontOr(kRowFont);
  const PegFont* fallback = FontOr(m_fallback);
  for (int i = 0; i < 4; ++i) {
    const bool expanded = i == kExpandedNormal || i == kExpandedPressed;
    const int lines = expanded ? m_expandedLines : m_collapsedLines;
    const int height = lines * kLineHeight;
    PegBitmap* b = s->CreateBitmap(width, height);
    if (!b) continue;
    const PegRect r = {Rect().left, Rect().top, static_cast<SHORT>(Rect().left + width - 1),
                       static_cast<SHORT>(Rect().top + height - 1)};
    s->OpenCanvas(b, {r.left, r.top});
    s->BeginDraw(nullptr, r);
    PegBrush edge;
    edge.line = 0xFFFF;
    s->Line(r.left, r.top, r.right, r.top, edge);
    edge.line = 0xC618;
    edge.dash = 0xCCCCCCCC;
    s->Line(r.left, r.top, r.right, r.top, edge);
    GradientStepper st;
    st.Start(height - 1, kGradients[i][0], kGradients[i][1]);
    PegBrush row;
    for (int y = r.top + 1; y <= r.bottom; ++y, st.Next()) {
      row.line = st.Colour();
      s->Line(r.left, y, r.right, y, row);
    }
    const std::u16string& text = expanded ? m_expanded : m_collapsed;
    size_t from = 0;
    for (int k = 0; k < lines && from <= text.size(); ++k) {
      const int y = r.top + kLineHeight * k;
      if (y >= r.bottom - 2) break;
      size_t end = text.find(u'\n', from);
      if (end == std::u16string::npos) end = text.size();
      const std::u16string line = text.substr(from, end - from);
      const PegFont* f = s->TextWidth(Wide(line), rowFont) > r.Width() - 4 ? fallback : rowFont;
      s->DrawText({static_cast<SHORT>(r.left + 4), static_cast<SHORT>(y)}, Wide(line),
                  ColourValue(kPegColourText), f);
      from = end + 1;
    }
    s->EndDraw();
    s->CloseCanvas();
    m_images[i] = b;
  }
}

void CExpandingRow::Draw() {
  PegScreen* s = Screen();
  if (!s || !IsVisible()) return;
  const int image = (IsExpanded() ? 1 : 0) + (m_pressed ? 2 : 0);
  s->BeginDraw(this);
  if (const PegBitmap* b = m_images[image]) s->Bitmap({Rect().left, Rect().top}, b);
  s->EndDraw();
  ClearInvalid();
}

void CExpandingRow::Tell(WORD type) {
  if (PegThing* p = Parent()) {
    PegMessage m(type, p);
    m.source = this;
    p->Message(m);
  }
}

void CExpandingRow::SetPressed(bool on) {
  if (on && Parent())
    for (PegThing* t = Parent()->First(); t; t = t->Next())
      if (auto* row = dynamic_cast<CExpandingRow*>(t);
          row && row != this && row->m_pressed && !(row->Status() & kPegStatNonClient))
        row->SetPressed(false);
  m_pressed = on;
  if (IsVisible()) Invalidate();
}

void CExpandingRow::Grow(bool expand) {
  SetStyle(expand ? Style() | kPegStylePressed : Style() & ~static_cast<DWORD>(kPegStylePressed));
  PegRect r = Rect();
  r.bottom =
      static_cast<SHORT>(r.top + (expand ? m_expandedLines : m_collapsedLines) * kLineHeight - 1);
  Resize(r);
  DataSet(Wide(expand ? m_expanded : m_collapsed));
  if (auto* items = dynamic_cast<CItemList*>(Parent())) items->Restack();
}

int CExpandingRow::Message(const PegMessage& m) {
  PegPresentationManager* pm = Presentation();
  switch (m.type) {
    case kPegMsgShow: RenderImages(); return PegPrompt::Message(m);
    case kPegMsgPointerDown:
      SetPressed(!m_pressed);
      if (pm) pm->CapturePointer(this);
      Tell(kMsgPressed);
      return 0;
    case kPegMsgPointerUp:
      if (!m_pressed) return 0;
      SetPressed(false);
      if (pm && pm->PointerOwner() == this) pm->ReleasePointer(this);
      PegPrompt::Message(m);
      Tell(kMsgReleased);
      return 0;
    case kPegMsgCurrent:
      PegPrompt::Message(m);
      Grow(true);
      return 0;
    case kPegMsgNotCurrent:
      PegPrompt::Message(m);
      Grow(false);
      return 0;
    case kPegMsgKeyDown:
      if (m.param == kPegKeyEnter && !m_pressed) {
        SetPressed(true);
        Tell(kMsgPressed);
        return 0;
      }
      return PegPrompt::Message(m);
    case kPegMsgKeyUp:
      if (m.param == kPegKeyEnter && m_pressed) {
        SetPressed(false);
        Tell(kMsgReleased);
        return 0;
      }
      return PegPrompt::Message(m);
    default: return PegPrompt::Message(m);
  }
}
