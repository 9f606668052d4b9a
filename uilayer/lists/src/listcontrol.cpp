// List controls.
#include "ui/listcontrol.h"

#include <algorithm>
#include <string>

#include "ce/codepage.h"
#include "peg/pegresource.h"
#include "peg/pegscreen.h"
#include "ui/icontext.h"
#include "ui/layoutloader.h"
#include "ui/scrolllist.h"
#include "ui/twolinerow.h"
#include "ui/virtuallist.h"

namespace {

// Puts rows into an inner list and turns clicks on them into user messages for the parent. Both
// controls create that inner list in Initialize, and until then the row calls do nothing.
// CListControl allocates a widget per row, places it with NextRowRect, hands it to the list and
// lets Grow follow the list's size. CVirtualListControl hands over item descriptors instead.
// Clicks come back through Message, which answers them with Tell.
constexpr WORD kClickedChild1 = PegSignalType(1, kPegSigClicked);

// Calls the parent's Message directly, so the parent's handler has finished before this returns.
// Without a parent the message is dropped.
void Tell(PegThing* self, WORD type, SHORT param) {
  if (PegThing* parent = self->Parent()) {
    PegMessage m(type, parent, param);
    m.source = self;
    parent->Message(m);
  }
}

// A text row of row kind 2: its background is the image of its colour 0,
// or colour 1 while it is selected, else that palette colour; the ids
// callers give are image pack bitmaps beyond the palette's end.
class CColouredRow : public CIconText {
 public:
  using CIconText::CIconText;
  // The fill has to come before the base class draws, or it would cover the icon and text.
  void Draw() override {
    PegScreen* s = Screen();
    if (s && IsVisible()) {
      PegBrush b;
      b.filled = true;
      b.width = 0;
      b.fill = ColourValue((Style() & kPegStyleHighlight) ? kPegColourSelected : kPegColourNormal);
      s->BeginDraw(this);
      s->Rectangle(Rect(), b);
      s->EndDraw();
    }
    CIconText::Draw();
  }
};

void Clickable(PegThing* row) {
  // The click bit is added to the existing mask, so signals the row already sends stay enabled.
  row->SetSignals(static_cast<WORD>(row->SignalMask() | (1u << kPegSigClicked)));
}

}  // namespace

int16_t ListIconInset(WORD icon) {
  const PegBitmap* b = icon ? PegGetBitmap(icon) : nullptr;
  // A bitmap 24 pixels wide gives 34; id 0 or an id with no bitmap gives 10.
  return static_cast<int16_t>((b ? b->width : 0) + 10);
}

CListControl::CListControl(uint16_t id, const PegRect& rect, int widgetClass, int16_t param)
    : CBaseControl(id, rect, 0, nullptr, nullptr), m_class(widgetClass), m_param(param) {}

bool CListControl::Initialize() {
  CBaseControl::Initialize();
  RemoveStatus(0x8000);
  LayoutLoader loader(this);
  const PegRect& r = Rect();
  loader.AddScrollList(r.left, r.top, r.right, r.bottom, kInnerListId);
  // The loader call's result is not used, so the new list is looked up among the children by id,
  // and the cast keeps another kind of child with that id from being taken.
  for (PegThing* k = First(); k; k = k->Next())
    if (k->Id() == kInnerListId && dynamic_cast<CScrollList*>(k))
      m_inner = static_cast<CScrollList*>(k);
  return true;
}

// The first row sits 2 pixels inside the client area, each next one on
// the line after the last; the kit's stack keeps them where they start.
PegRect CListControl::NextRowRect() {
  PegRect r;
  const int count = m_inner->Count();
  if (count == 0) {
    const PegRect& c = ClientRect();
    // The bottom of 0 is a placeholder, replaced once the row height is added below.
    r = {static_cast<SHORT>(c.left + 2), static_cast<SHORT>(c.top + 2),
         static_cast<SHORT>(c.right - 2), 0};
    // For the first row the stack is collapsed to the row's top edge and kept no wider than the
    // row, so that it starts where the row does.
    PegThing* stack = m_inner->InnerList();
    const PegRect s = stack->Rect();
    stack->Resize({r.left, r.top, std::min(s.right, r.right), r.top});
  } else {
    // The last row's rectangle is read through the selection, so adding or inserting a row moves
    // the selection to the row that was last.
    m_inner->SelectIndex(count - 1);
    const PegRect last = m_inner->GetSelected()->Rect();
    r = last;
    r.top = static_cast<SHORT>(last.bottom + 1);
  }
  // With a height of 20, a row at top 2 gets bottom 22 and the next runs from 23 to 43; with
  // doubleHeight at 1 the first would end at 42.
  r.bottom = static_cast<SHORT>(r.top + (doubleHeight == 1 ? 2 : 1) * m_rowHeight);
  return r;
}

void CListControl::Grow() {
  // Only ever enlarges: once the list is taller than this control, the control takes over the
  // list's whole rectangle.
  if (m_inner->Rect().Height() > Rect().Height()) ResizeTo(m_inner->Rect());
}

void CListControl::AddRow(const WCHAR* text, const WCHAR*, DWORD rowStyle, bool, WORD normal,
                          WORD highlighted, WORD icon, WORD font) {
  if (!m_inner) return;
  if (m_rowKind == 2) {
    // Text rows: `normal` and `highlighted` are the backgrounds.
    auto* row = new CColouredRow(text, NextRowRect(), kRowId, rowStyle);
    row->SetFont(font);
    // The cast keeps the low eight bits, so id 300 gives colour 44, while SetBitmap below receives
    // the full id.
    row->SetColour(kPegColourNormal, static_cast<BYTE>(normal));
    row->SetColour(kPegColourSelected, static_cast<BYTE>(highlighted));
    row->SetBitmap(0, normal);
    row->SetBitmap(1, highlighted);
    row->SetBitmap(2, icon);
    row->SetTextInset(ListIconInset(icon));
    row->SetTextYOffset(0);
    Clickable(row);
    m_inner->Add(row, true);
    Grow();
    return;
  }
  auto* row = new CIconText(text, NextRowRect(), kRowId, rowStyle);
  row->SetFont(font);
  row->SetBitmap(0, normal);
  row->SetBitmap(1, highlighted);
  row->SetBitmap(2, icon);
  row->SetTextInset(ListIconInset(icon));
  row->SetTextYOffset(0);
  // Message learns of a tap through this click signal, so it must be enabled on the row.
  Clickable(row);
  m_inner->Add(row, true);
  Grow();
}

void CListControl::InsertRow(const WCHAR* text, const WCHAR*, int position, DWORD rowStyle,
                             WORD normal, WORD highlighted, WORD font) {
  if (!m_inner) return;
  // No icon or text inset is set on an inserted row; those keep what the row class starts with.
  auto* row = new CIconText(text, NextRowRect(), kRowId, rowStyle);
  row->SetFont(font);
  row->SetBitmap(0, normal);
  row->SetBitmap(1, highlighted);
  Clickable(row);
  m_inner->Insert(row, position, true);
  Grow();
}

void CListControl::AddMultiLineRow(const WCHAR* text, const WCHAR*, WORD id, DWORD rowStyle,
                                   bool show, WORD normal, WORD highlighted, WORD font,
                                   WORD secondFont, const PegBitmap* icon) {
  if (!m_inner) return;
  // Message recognises clicks by id, so a row given an id other than kRowId or 1 does not reach
  // its click branches.
  auto* row = new CTwoLineRow(text, NextRowRect(), u'|', id, rowStyle);
  row->SetFont(font);
  row->SetSecondFont(secondFont);
  row->SetIcon(icon);
  row->SetBackground(1, highlighted);
  row->SetBackground(0, normal);
  m_inner->Add(row, show);
  Grow();
}

void CListControl::InsertMultiLineRow(const WCHAR* text, const WCHAR*, int position, DWORD rowStyle,
                                      WORD normal, WORD highlighted, WORD font, WORD secondFont,
                                      const PegBitmap* icon) {
  if (!m_inner) return;
  auto* row = new CTwoLineRow(text, NextRowRect(), u'|', kRowId, rowStyle);
  row->SetFont(font);
  row->SetSecondFont(secondFont);
  row->SetIcon(icon);
  row->SetBackground(1, highlighted);
  row->SetBackground(0, normal);
  m_inner->Insert(row, position, true);
  Grow();
}

// Takes item 0 until none is left, since each removal moves the rest up. A removed row belongs to
// this method, which deletes it.
void CListControl::RemoveAllRows() {
  if (!m_inner) return;
  while (PegThing* first = m_inner->GetItem(0)) delete m_inner->Remove(first, false);
  m_inner->Invalidate();
}

int CListControl::Message(const PegMessage& m) {
  if (m.type == kClickedChild1) {
    Tell(this, kListMsgActivate, 100);
    return 0;
  }
  // The selection is set before Tell because the parent's handler runs inside that call and may
  // read it. Kind 2 reports activation with 100 and kind 1 a row tap with 0; other kinds select
  // the row but send nothing.
  if (m.type == PegSignalType(kRowId, kPegSigClicked)) {
    // The tapped row is the one the parent reads as selected.
    if (m_inner != nullptr && m.source != nullptr && m_inner->IndexOf(m.source) >= 0)
      m_inner->Select(m.source);
    if (m_rowKind == 2)
      Tell(this, kListMsgActivate, 100);
    else if (m_rowKind == 1)
      Tell(this, kListMsgRowTapped, 0);
    return 0;
  }
  // The inner list's own selection signal stops here and does not reach the base class.
  if (m.type == PegSignalType(kInnerListId, kPegSigListSelect)) return 0;
  return CBaseControl::Message(m);
}

CVirtualListControl::CVirtualListControl(uint16_t id, const PegRect& rect)
    : CBaseControl(id, rect, 0, nullptr, nullptr) {}

bool CVirtualListControl::Initialize() {
  CBaseControl::Initialize();
  RemoveStatus(0x8000);
  // The list is built over this control's full rectangle and then added as a child; m_inner is
  // only a plain pointer for later calls.
  m_inner = new CDescriptorList(Rect(), kInnerListId, 0x40002040);
  m_inner->SetRowHeight(25);
  Add(m_inner);
  return true;
}

void CVirtualListControl::AddItem(const WCHAR* text, DWORD style, WORD normal, WORD highlighted,
                                  WORD icon, WORD font) {
  if (!m_inner) return;
  auto* d = new ItemDescriptor;
  d->controlId = kItemId;
  d->textInset = ListIconInset(icon);
  d->font = font;
  d->bitmaps[0] = normal;
  d->bitmaps[1] = highlighted;
  d->bitmaps[2] = icon;
  if (text) {
    // Code page 1252 is one byte a character: 30 characters, 30 bytes.
    const std::u16string head(text, std::min(std::char_traits<char16_t>::length(text), kTextBytes));
    // A failed conversion leaves an empty text instead of a partly written one.
    if (ce_wcstombs(d->text, head.c_str(), kTextBytes) == static_cast<size_t>(-1)) d->text[0] = 0;
    // A text of 40 characters is cut to 30, which fills the conversion limit, so the end is
    // written separately at index 30. The buffer therefore needs 31 bytes.
    d->text[kTextBytes] = 0;
  }
  d->style = style;
  // The descriptor is handed to the list and not kept here; ClearItems goes through the list as
  // well.
  m_inner->AddItem(d);
}

void CVirtualListControl::ClearItems() {
  if (m_inner) m_inner->Clear();
}

void CVirtualListControl::Refresh() {
  if (m_inner) m_inner->Refresh();
}

int CVirtualListControl::Message(const PegMessage& m) {
  if (m.type == kClickedChild1) {
    Tell(this, kListMsgActivate, 100);
    return 0;
  }
  // Sends the same tap message as CListControl's row kind 1, but selects nothing first.
  if (m.type == PegSignalType(kItemId, kPegSigClicked)) {
    Tell(this, kListMsgRowTapped, 0);
    return 0;
  }
  if (m.type == PegSignalType(kInnerListId, kPegSigListSelect)) return 0;
  return CBaseControl::Message(m);
}
