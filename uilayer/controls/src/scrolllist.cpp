// Scroll list.
#include "ui/scrolllist.h"

#include <algorithm>
#include <vector>

#include "peg/pegscreen.h"

namespace {

bool IsSignal(const PegMessage& m, int signal) {
  return m.type >= kPegMsgFirstSignal && (m.type - kPegMsgFirstSignal) % 16 == signal;
}

// The kit list inside: what its items report (a tap making one current,
// keys they do not use, a drag they hand on) goes to the scroll list,
// which keeps the selection and does the scrolling.
class ItemStack : public PegVerticalList {
 public:
  using PegVerticalList::PegVerticalList;
  int Message(const PegMessage& m) override {
    auto* owner = static_cast<CScrollList*>(Parent());
    if (!owner) return PegVerticalList::Message(m);
    if (IsSignal(m, kPegSigFocusIn)) {
      if (m.source && m.source->Parent() == this) owner->ItemTouched(m.source);
      return 0;
    }
    // The items' other signals (a row clicked) go on to the screen.
    if (m.type >= kPegMsgFirstSignal) return owner->Message(m);
    switch (m.type) {
      case kPegMsgKeyDown:
      case kPegMsgKeyUp:
      case kPegMsgPointerMove: return owner->Message(m);
      default: return PegVerticalList::Message(m);
    }
  }
};

}  // namespace

CScrollList::CScrollList(const PegRect& rect, WORD id, DWORD style) : CScrollPanel(rect) {
  SetId(id);
  AddStatus(0x80);
  const PegRect r = {rect.left, rect.top, static_cast<SHORT>(rect.right - kScrollBarWidth),
                     rect.top};
  m_inner = new ItemStack(r, id, style);
  m_inner->RemoveStatus(0x8000 | kPegStatFocus);
  CScrollPanel::Add(m_inner, false);
}

bool CScrollList::IsItem(const PegThing* what) const {
  return what != m_inner && what->Type() != kPegTypeVScroll;
}

int CScrollList::Count() const { return m_inner->Count(); }

void CScrollList::Grow(PegThing* item) {
  PegRect r = m_inner->Rect();
  r.bottom = static_cast<SHORT>(r.bottom + item->Rect().Height());
  m_inner->Resize(r);
  item->RemoveStatus(kPegStatFocus);
}

void CScrollList::Add(PegThing* what, bool draw) {
  if (!what) return;
  if (!IsItem(what)) {
    CScrollPanel::Add(what, draw);
    return;
  }
  Grow(what);
  m_inner->AddToEnd(what, draw);
  RecomputeExtent();
  UpdateScrollBar();
}

void CScrollList::AddToEnd(PegThing* what, bool draw) { Add(what, draw); }

void CScrollList::Insert(PegThing* item, int position, bool select) {
  if (!item) return;
  const int count = Count();
  position = std::clamp(position, 0, count);
  std::vector<PegThing*> after;
  for (int i = position; i < count; ++i) after.push_back(m_inner->Item(i));
  for (PegThing* k : after) m_inner->PegWindow::Remove(k, false);
  Grow(item);
  m_inner->AddToEnd(item, false);
  for (PegThing* k : after) m_inner->AddToEnd(k, false);
  if (m_selected >= position) ++m_selected;
  RecomputeExtent();
  UpdateScrollBar();
  if (select) SelectIndex(position);
  Invalidate();
}

PegThing* CScrollList::Remove(PegThing* what, bool draw) {
  if (!what) return nullptr;
  if (!IsItem(what)) return CScrollPanel::Remove(what, draw);
  const int index = IndexOf(what);
  if (index < 0) return nullptr;
  const int h = what->Rect().Height();
  PegRect r = m_inner->Rect();
  r.bottom = static_cast<SHORT>(std::max<int>(r.top, r.bottom - h));
  m_inner->Resize(r);
  // Scrolled: the list comes down by what it lost, at most back to the top.
  const int scrolled = ClientRect().top - m_inner->Rect().top;
  if (scrolled > 0) m_inner->Shift(0, std::min(h, scrolled));
  PegThing* gone = m_inner->Remove(what, draw);
  if (gone == m_rowsItem) m_rowsItem = nullptr;
  if (index == m_selected)
    m_selected = -1;
  else if (index < m_selected)
    --m_selected;
  RecomputeExtent();
  UpdateScrollBar();
  Invalidate();
  return gone;
}

int CScrollList::RemoveAll() {
  int removed = 0;
  for (PegThing* k = m_inner->First(); k;) {
    PegThing* next = k->Next();
    if (!(k->Status() & kPegStatNonClient)) {
      delete m_inner->PegWindow::Remove(k, false);
      ++removed;
    }
    k = next;
  }
  const PegRect& c = ClientRect();
  m_inner->Resize({m_inner->Rect().left, c.top, m_inner->Rect().right, c.top});
  m_selected = -1;
  m_rowsItem = nullptr;
  RecomputeExtent();
  UpdateScrollBar();
  Invalidate();
  return removed;
}

int CScrollList::IndexOf(const PegThing* item) const {
  for (int i = 0, n = Count(); i < n; ++i)
    if (m_inner->Item(i) == item) return i;
  return -1;
}

PegThing* CScrollList::GetSelected() const { return GetItem(m_selected); }

PegThing* CScrollList::GetItem(int index) const {
  return index >= 0 ? m_inner->Item(index) : nullptr;
}

void CScrollList::Highlight(PegThing* item, bool on) {
  if (!item) return;
  const DWORD style = on ? item->Style() | kPegStyleHighlight
                         : item->Style() & ~static_cast<DWORD>(kPegStyleHighlight);
  if (style == item->Style()) return;
  item->SetStyle(style);
  item->Invalidate();
}

void CScrollList::MoveTo(int index, bool signal) {
  PegThing* item = GetItem(index);
  if (!item) return;
  const bool changed = index != m_selected;
  if (changed) Highlight(GetSelected(), false);
  m_selected = index;
  if (Status() & kPegStatCurrent) {
    Highlight(item, true);
    KeepInView(item);
  } else {
    Highlight(item, false);
  }
  if (changed && signal) m_inner->CheckSendSignal(kPegSigListSelect);
}

void CScrollList::KeepInView(const PegThing* item) {
  if (item != m_rowsItem) ScrollIntoView(item->Rect());
}

void CScrollList::SelectIndex(int index) { MoveTo(index, false); }

void CScrollList::Select(PegThing* item) { MoveTo(IndexOf(item), false); }

void CScrollList::ItemTouched(PegThing* item) { MoveTo(IndexOf(item), true); }

void CScrollList::SetScrollBarWidth(int width) {
  PegRect r = m_inner->Rect();
  r.right = static_cast<SHORT>(Rect().right - width);
  m_inner->Resize(r);
}

PegBitmap* CScrollList::RenderSelected(bool highlighted) {
  PegThing* item = GetSelected();
  PegScreen* s = Screen();
  if (!item || !s) return nullptr;
  const DWORD was = item->Style();
  item->SetStyle(highlighted ? was | kPegStyleHighlight
                             : was & ~static_cast<DWORD>(kPegStyleHighlight));
  PegBitmap* b = s->RenderToBitmap(item);
  item->SetStyle(was);
  return b;
}

int CScrollList::DirectionKey(const PegMessage& m, bool up) {
  const int last = Count() - 1;
  if (up ? m_selected > 0 : (last >= 0 && m_selected < last)) {
    MoveTo(up ? m_selected - 1 : m_selected + 1, true);
    return 0;
  }
  if (up) {
    if (m_neighbour) {
      m_neighbour->Message(m);
      return 0;
    }
    // Nothing before the first item here: the focus may leave the list.
    if (!m_firstEdge && !m_secondEdge) return PegWindow::Message(m);
    return 0;
  }
  if (m_firstEdge && m_secondEdge) return 0;
  return PegWindow::Message(m);
}

int CScrollList::Message(const PegMessage& m) {
  switch (m.type) {
    case kPegMsgShow: {
      CScrollPanel::Message(m);
      if (PegThing* item = GetSelected()) {
        Highlight(item, false);
        item->Invalidate();
        KeepInView(item);
      }
      return 0;
    }
    case kPegMsgCurrent:
      CScrollPanel::Message(m);
      if (PegThing* item = GetSelected()) {
        Highlight(item, true);
        KeepInView(item);
      } else if (Count() > 0) {
        SelectIndex(0);
      }
      return 0;
    case kPegMsgNotCurrent:
      CScrollPanel::Message(m);
      Highlight(GetSelected(), false);
      return 0;
    case kPegMsgKeyDown:
      if (m_rowsItem != nullptr && m_rowsItem->Message(m) == 0) return 0;
      switch (m.param) {
        case kPegKeyEnter:
          if (PegThing* item = GetSelected(); item && !m_inEnter) {
            m_inEnter = true;
            const int r = item->Message(m);
            m_inEnter = false;
            return r;
          }
          return PegWindow::Message(m);
        case kPegKeyUp:
        case kPegKeyUpAlt: return DirectionKey(m, true);
        case kPegKeyDown:
        case kPegKeyDownAlt: return DirectionKey(m, false);
        case kPegKeyRight:
          if (!m_firstEdge) return PegWindow::Message(m);
          return CScrollPanel::Message(m);
        default: return CScrollPanel::Message(m);
      }
    default: return CScrollPanel::Message(m);
  }
}
