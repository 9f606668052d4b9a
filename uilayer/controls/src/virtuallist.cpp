// Virtual list and descriptor list.
#include "ui/virtuallist.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "peg/pegresource.h"
#include "peg/pegscreen.h"
#include "ui/icontext.h"
#include "ui/layoutloader.h"

namespace {
constexpr WORD kVirtualListType = 529;
constexpr DWORD kWrapStyle = 0x2000;
constexpr int kSignalListChange = 12;
}  // namespace

CVirtualList::CVirtualList(const PegRect& rect, WORD id, DWORD style) : PegWindow(rect, style) {
  SetId(id);
  SetSignals(1u << kSignalListChange);
  SetType(kVirtualListType);
  AddStatus(0x480);
  SetScrollMode(0x83);
  const PegFont* f = PegDefaultFont();
  m_rowHeight = f ? f->height : 0;
  Relayout();
}

CVirtualList::~CVirtualList() {
  // Rows are children and go with the window; the items are ours.
  for (void* item : m_items) DeleteItem(item);
  m_items.clear();
}

void CVirtualList::DeleteItem(void* item) { delete static_cast<std::u16string*>(item); }

void CVirtualList::AddText(const WCHAR* text) {
  AddItem(new std::u16string(text ? reinterpret_cast<const char16_t*>(text) : u""));
}

void CVirtualList::AddItem(void* item) { m_items.push_back(item); }

void CVirtualList::InsertItem(int position, void* item) {
  if (position < 0 || position > GetItemCount()) {
    DeleteItem(item);
    return;
  }
  m_items.insert(m_items.begin() + position, item);
}

void CVirtualList::RemoveItem(int index) {
  if (index < 0 || index >= GetItemCount()) return;
  DeleteItem(m_items[static_cast<size_t>(index)]);
  m_items.erase(m_items.begin() + index);
}

void CVirtualList::RemoveRows() {
  for (PegThing* r : m_rows) {
    Remove(r, false);
    delete r;
  }
  m_rows.clear();
  m_visible = 0;
}

void CVirtualList::Clear() {
  RemoveRows();
  for (void* item : m_items) DeleteItem(item);
  m_items.clear();
}

PegThing* CVirtualList::CreateRow(const PegRect& rect, int row) {
  const auto* text =
      row < GetItemCount() ? static_cast<std::u16string*>(GetItemData(Item(row))) : nullptr;
  auto* p = new PegPrompt(rect, text ? reinterpret_cast<const WCHAR*>(text->c_str()) : nullptr,
                          static_cast<WORD>(row + Id() + 1),
                          (Style() & 0xE0) | 0x90000001 | kPegStyleCopyText);
  p->SetSignals(static_cast<WORD>(p->SignalMask() | (1u << kPegSigClicked)));
  p->RemoveStatus(0x40);
  return p;
}

void CVirtualList::FillRow(int row, int index) {
  if (row < 0 || row >= m_visible || index < 0 || index >= GetItemCount()) return;
  const auto* text = static_cast<std::u16string*>(GetItemData(Item(index)));
  static_cast<PegPrompt*>(m_rows[static_cast<size_t>(row)])
      ->DataSet(text ? reinterpret_cast<const WCHAR*>(text->c_str()) : nullptr);
}

void CVirtualList::Relayout() {
  const PegRect& r = Rect();
  const int fit = m_rowHeight > 0 ? (r.bottom - r.top + 1) / m_rowHeight : 0;
  const int visible = std::min(fit, GetItemCount());
  if (visible != m_visible) {
    RemoveRows();
    for (int i = 0; i < visible; ++i) {
      const PegRect rr = {r.left, static_cast<SHORT>(r.top + i * m_rowHeight), r.right,
                          static_cast<SHORT>(r.top + (i + 1) * m_rowHeight - 1)};
      PegThing* row = CreateRow(rr, m_first + i < GetItemCount() ? m_first + i : i);
      if (!row) break;
      m_rows.push_back(row);
      PegWindow::AddToEnd(row, false);
    }
    m_visible = static_cast<int>(m_rows.size());
  } else {
    // Same count: the rows move and are refilled, never made twice.
    for (int i = 0; i < m_visible; ++i) {
      const PegRect rr = {r.left, static_cast<SHORT>(r.top + i * m_rowHeight), r.right,
                          static_cast<SHORT>(r.top + (i + 1) * m_rowHeight - 1)};
      if (!(m_rows[i]->Rect() == rr)) m_rows[i]->Resize(rr);
    }
  }
  m_first = std::clamp(m_first, 0, std::max(0, GetItemCount() - m_visible));
  RefillFrom(m_first);
}

bool CVirtualList::CanMovePixels(const PegRect& rows) const {
  PegScreen* s = Screen();
  PegPresentationManager* pm = Presentation();
  if (!s || !pm || !IsVisible() || pm->Pending().Overlaps(rows)) return false;
  // Nothing may lie over the rows: their pixels are moved as they stand.
  const PegPoint probes[] = {{rows.left, rows.top},
                             {rows.right, rows.top},
                             {rows.left, rows.bottom},
                             {rows.right, rows.bottom},
                             {static_cast<SHORT>((rows.left + rows.right) / 2),
                              static_cast<SHORT>((rows.top + rows.bottom) / 2)}};
  for (const PegPoint& p : probes) {
    const PegThing* at = pm->ObjectAt(p);
    if (at != this && (!at || at->Parent() != this)) return false;
  }
  return true;
}

void CVirtualList::RefillFrom(int first) {
  const int delta = first - m_first;
  const PegRect rows = {Rect().left, Rect().top, Rect().right,
                        static_cast<SHORT>(Rect().top + m_visible * m_rowHeight - 1)};
  const bool fast = delta != 0 && std::abs(delta) < m_visible && CanMovePixels(rows);
  // The highlight stays with the current item, whichever row shows it.
  PegThing* was = GetCurrentRow();
  const bool lit = was && (was->Style() & kPegStyleHighlight);
  if (was) was->SetStyle(was->Style() & ~static_cast<DWORD>(kPegStyleHighlight));
  // Rows refilled while hidden queue no redraw of their own.
  if (fast)
    for (PegThing* r : m_rows) r->RemoveStatus(kPegStatVisible);
  m_first = first;
  for (int i = 0; i < m_visible; ++i) FillRow(i, m_first + i);
  if (PegThing* now = GetCurrentRow(); now && lit) now->SetStyle(now->Style() | kPegStyleHighlight);
  if (!fast) {
    Invalidate();
    return;
  }
  for (PegThing* r : m_rows) r->AddStatus(kPegStatVisible);
  // A scroll by a few rows: the pixels of the rows that stay in view move,
  // and only the rows scrolled in are drawn.
  PegScreen* s = Screen();
  s->BeginDraw(this, rows);
  s->MoveArea(rows, -delta * m_rowHeight);
  const int from = delta > 0 ? m_visible - delta : 0;
  const int to = delta > 0 ? m_visible : -delta;
  for (int i = from; i < to; ++i) m_rows[static_cast<size_t>(i)]->Draw();
  s->EndDraw();
}

void CVirtualList::Resize(const PegRect& rect) {
  PegWindow::Resize(rect);
  Relayout();
}

void CVirtualList::SetRowHeight(int pixels) {
  m_rowHeight = std::max(0, pixels);
  Relayout();
}

void CVirtualList::SetFont(WORD font) {
  const PegFont* f = PegGetFont(font);
  if (!f) f = PegDefaultFont();
  m_rowHeight = f ? f->height : 0;
  Relayout();
}

PegThing* CVirtualList::GetCurrentRow() const {
  const int row = m_current - m_first;
  return row >= 0 && row < m_visible ? m_rows[static_cast<size_t>(row)] : nullptr;
}

void CVirtualList::Highlight(bool on) {
  PegThing* row = GetCurrentRow();
  if (!row) return;
  const DWORD s = row->Style();
  row->SetStyle(on ? s | kPegStyleHighlight : s & ~static_cast<DWORD>(kPegStyleHighlight));
  row->Invalidate();
}

void CVirtualList::Refresh() {
  m_first = 0;
  Relayout();
  RefillFrom(0);
  if (m_current >= GetItemCount()) m_current = GetItemCount() - 1;
  ScrollIntoView(m_current);
  if (Status() & kPegStatCurrent) Highlight(true);
  Invalidate();
}

void CVirtualList::ScrollIntoView(int index) {
  if (index < 0) return;
  if (index < m_first) {
    RefillFrom(index);
  } else if (index >= m_first + m_visible) {
    const int first = index - m_visible + 1;
    if (first == m_first) return;
    RefillFrom(first);
  }
}

void CVirtualList::SetCurrent(int index) {
  if (index < 0 || index >= GetItemCount() || index == m_current) return;
  // Scrolled first, the highlight moving with the current item: with no
  // row's redraw waiting yet, a scroll by a row or two moves the pixels and
  // draws only the rows scrolled in, not the whole list.
  ScrollIntoView(index);
  Highlight(false);
  m_current = index;
  Highlight(true);
  if (Id() != 0 && (SignalMask() & (1u << kSignalListChange)) && Parent()) {
    if (PegMessageQueue* q = MessageQueue()) {
      PegMessage m(PegSignalType(Id(), kSignalListChange), Parent(),
                   static_cast<SHORT>(Id() + index + 1));
      m.source = this;
      q->Post(m);
    }
  }
}

int CVirtualList::Message(const PegMessage& m) {
  // The rows' signals are the owner's to hear.
  if (m.type >= kPegMsgFirstSignal && m.source && m.source->Parent() == this)
    return Parent() ? Parent()->Message(m) : 0;
  if (m.type == kPegMsgKeyDown) {
    const int count = GetItemCount();
    switch (m.param) {
      case kPegKeyUpAlt: SetCurrent(std::max(0, m_first - m_visible + 1)); return 0;
      case kPegKeyDownAlt: SetCurrent(std::min(m_first + 2 * m_visible - 2, count - 1)); return 0;
      case kPegKeyUp:
        if (m_current > 0)
          SetCurrent(m_current - 1);
        else if (Style() & kWrapStyle)
          SetCurrent(count - 1);
        return 0;
      case kPegKeyDown:
        if (m_current + 1 < count)
          SetCurrent(m_current + 1);
        else if (Style() & kWrapStyle)
          SetCurrent(0);
        return 0;
      default: break;
    }
  }
  if (m.type == kPegMsgVScroll) {
    RefillFrom(std::clamp<int>(m.param, 0, std::max(0, GetItemCount() - m_visible)));
    return 0;
  }
  return PegWindow::Message(m);
}

// ---------------------------------------------------------------------------
// Descriptor list

CDescriptorList::CDescriptorList(const PegRect& rect, WORD id, DWORD style)
    : CVirtualList(rect, id, style) {
  AddStatus(0x80);
  RemoveStatus(0x8000);
}

CDescriptorList::~CDescriptorList() {
  // The base destructor would delete the items as texts.
  Clear();
}

void CDescriptorList::DeleteItem(void* item) { delete static_cast<ItemDescriptor*>(item); }

namespace {

// A row of a descriptor list: the list has its own rules for the pen, so
// the pen's messages that reach a row go on to the list.
class DescriptorRow : public CIconText {
 public:
  using CIconText::CIconText;
  int Message(const PegMessage& m) override {
    const bool pen =
        m.type == kPegMsgPointerDown || m.type == kPegMsgPointerMove || m.type == kPegMsgPointerUp;
    if (pen && Parent()) return Parent()->Message(m);
    return CIconText::Message(m);
  }
};

void FillFrom(CIconText* t, const ItemDescriptor* d) {
  t->SetId(d->controlId);
  t->SetSecondText(d->secondTextId, d->secondFont, d->secondColour, d->secondX, d->secondY);
  t->SetCaptionById(static_cast<WORD>(d->captionId));
  t->SetCaptionLook(d->captionFont, d->captionX, d->captionY, 0);
  t->SetTextInset(d->textInset);
  t->SetTextYOffset(d->textY);
  t->SetFont(static_cast<WORD>(d->font));
  if (d->textId)
    t->DataSet(PegLookupString(static_cast<WORD>(d->textId)));
  else
    t->DataSet(ConvertLayoutText(reinterpret_cast<const uint8_t*>(d->text), sizeof d->text));
  for (int i = 0; i < 4; ++i) t->SetBitmap(i, d->bitmaps[i]);
  t->SetColour(kPegColourNormal, static_cast<BYTE>(d->normalColour));
  t->SetColour(kPegColourSelected, static_cast<BYTE>(d->highlightColour));
  // The row keeps its highlight; the rest of the style is the item's.
  t->SetStyle((d->style & ~static_cast<DWORD>(kPegStyleHighlight)) |
              (t->Style() & kPegStyleHighlight) | kPegStyleCopyText);
}

}  // namespace

PegThing* CDescriptorList::CreateRow(const PegRect& rect, int row) {
  if (row < 0 || row >= GetItemCount() || !Item(row)) return nullptr;
  const auto* d = static_cast<const ItemDescriptor*>(Item(row));
  auto* t = new DescriptorRow(rect, 0, d->controlId, (Style() & 0xE0) | 0xD0000001);
  FillFrom(t, d);
  t->SetSignals(static_cast<WORD>(t->SignalMask() | (1u << kPegSigClicked)));
  t->AddStatus(0x44);
  return t;
}

void CDescriptorList::FillRow(int row, int index) {
  if (row < 0 || row >= m_visible || index < 0 || index >= GetItemCount() || !Item(index)) return;
  if (auto* t = dynamic_cast<CIconText*>(m_rows[static_cast<size_t>(row)]))
    FillFrom(t, static_cast<const ItemDescriptor*>(Item(index)));
}

int CDescriptorList::RowAt(int y) const {
  return m_rowHeight > 0 ? m_first + (y - Rect().top) / m_rowHeight : -1;
}

int CDescriptorList::Message(const PegMessage& m) {
  PegPresentationManager* pm = Presentation();
  const int count = GetItemCount();
  switch (m.type) {
    case kPegMsgPointerDown: {
      const int row = RowAt(m.point.y);
      if (row < 0 || row >= count || row >= m_first + m_visible) return 0;
      if (row != m_current) SetCurrent(row);
      if (pm) pm->CapturePointer(this);
      m_armed = true;
      return 0;
    }
    case kPegMsgPointerMove: {
      const bool holding = pm && pm->PointerOwner() == this;
      if (!m_dragging) {
        if (holding) m_dragging = true;  // the first move only starts the drag
        return 0;
      }
      const int row = RowAt(m.point.y);
      int candidate = row;
      if (row < m_current)
        candidate = m_first + m_visible + m_current - row - 1;
      else if (row > m_current)
        candidate = m_first + m_current - row;
      if (candidate >= 0 && candidate < count && candidate != row) {
        ScrollIntoView(candidate);
        Highlight(true);
      }
      m_armed = false;
      return 0;
    }
    case kPegMsgPointerUp: {
      m_dragging = false;
      if (pm && pm->PointerOwner() == this) pm->ReleasePointer(this);
      if (m_armed) {
        m_armed = false;
        if (PegThing* row = GetCurrentRow()) row->CheckSendSignal(kPegSigClicked);
      }
      return 0;
    }
    case kPegMsgCurrent:
      if (m_current < 0 && count > 0) SetCurrent(0);
      ScrollIntoView(m_current);
      Highlight(true);
      return 0;
    case kPegMsgNotCurrent: Highlight(false); return 0;
    case kPegMsgKeyDown:
      switch (m.param) {
        case kPegKeyEnter:
          if (PegThing* row = GetCurrentRow(); row && Parent()) {
            PegMessage click(PegSignalType(row->Id(), kPegSigClicked), Parent(),
                             static_cast<SHORT>(row->Id()));
            click.source = row;
            return Parent()->Message(click);
          }
          return 0;
        case kPegKeyUpAlt:
        case kPegKeyUp:
          // The kit's handling: the parent moves the focus on.
          if (m_current > 0) return CVirtualList::Message(m);
          if (!m_edge[0] && !m_edge[1]) return PegThing::Message(m);
          return 0;
        case kPegKeyDownAlt:
        case kPegKeyDown:
          if (m_current != count - 1) return CVirtualList::Message(m);
          if (!m_edge[0] || !m_edge[1]) return PegThing::Message(m);
          return 0;
        case kPegKeyRight:
          if (!m_edge[0]) PegThing::Message(m);
          return CVirtualList::Message(m);
        default: return CVirtualList::Message(m);
      }
    default: return CVirtualList::Message(m);
  }
}
