// Item list.
#include "ui/itemlist.h"

#include "ui/skinscroll.h"

CItemList::CItemList(const PegRect& rect, WORD id, DWORD style)
    : PegVerticalList(rect, id, style) {}

void CItemList::AddToEnd(PegThing* what, bool draw) {
  if (!what) return;
  bool empty = true;
  for (PegThing* c = First(); c && empty; c = c->Next())
    empty = (c->Status() & kPegStatNonClient) != 0;
  if (empty && !(what->Status() & kPegStatNonClient)) {
    const PegRect& area = ClientRect();
    what->Resize({area.left, area.top, area.right,
                  static_cast<SHORT>(area.top + what->Rect().Height() - 1)});
  }
  PegVerticalList::AddToEnd(what, draw);
}

CSkinVScrollBar* CItemList::CreateScrollBar() const { return new CSkinVScrollBar(); }

void CItemList::Restack() {
  PegThing* first = nullptr;
  for (PegThing* c = First(); c && !first; c = c->Next())
    if (!(c->Status() & kPegStatNonClient)) first = c;
  if (!first) return;
  const PegRect tmpl = first->Rect();
  int top = tmpl.top;
  for (PegThing* c = First(); c; c = c->Next()) {
    if (c->Status() & kPegStatNonClient) continue;
    const PegRect r = {tmpl.left, static_cast<SHORT>(top), tmpl.right,
                       static_cast<SHORT>(top + c->Rect().Height() - 1)};
    if (!(r == c->Rect())) c->Resize(r);
    top = r.bottom + 1 + m_spacing;
  }
  Invalidate();
}

void CItemList::RefreshRows() {
  for (PegThing* c = First(); c; c = c->Next()) {
    if ((c->Status() & kPegStatNonClient) || !c->IsVisible()) continue;
    if (auto* row = dynamic_cast<CImageRow*>(c)) row->RenderImages();
  }
  Invalidate(ClientRect());
}

void CItemList::PositionRows() {
  const PegRect& area = ClientRect();
  int top = area.top;
  for (PegThing* c = First(); c; c = c->Next()) {
    if (c->Status() & kPegStatNonClient) continue;
    const PegRect r = {area.left, static_cast<SHORT>(top), area.right,
                       static_cast<SHORT>(top + c->Rect().Height() - 1)};
    if (!(r == c->Rect())) c->Resize(r);
    top = r.bottom + 1 + m_spacing;
  }
}

void CItemList::MakeVisible(PegThing* row) {
  const PegRect& c = ClientRect();
  int dy = 0;
  if (row->Rect().top < c.top)
    dy = c.top - row->Rect().top;
  else if (row->Rect().bottom > c.bottom)
    dy = c.bottom - row->Rect().bottom;
  if (dy == 0) return;
  for (PegThing* r = First(); r; r = r->Next())
    if (!(r->Status() & kPegStatNonClient)) r->Shift(0, dy);
  Invalidate();
}

void CItemList::SelectChild(PegThing* row) {
  if (m_selecting) return;
  m_selecting = true;
  PegRect old = kPegEmptyRect;
  if (m_row) {
    m_row->SetStyle(m_row->Style() & ~kPegStylePressed);
    old = m_row->Rect();
  }
  bool mine = false;
  for (PegThing* c = First(); c && row; c = c->Next()) mine = mine || (c == row);
  if (mine && !(row->Status() & kPegStatNonClient)) {
    m_row = row;
    if (IsVisible()) {
      if (Status() & kPegStatCurrent) {
        row->SetStyle(row->Style() | kPegStylePressed);
        if (PegPresentationManager* pm = Presentation()) pm->SetCurrentThing(row);
      }
      MakeVisible(row);
      Invalidate(old | row->Rect());
    }
  } else {
    m_row = nullptr;
    Invalidate(ClientRect());
  }
  m_selecting = false;
}

int CItemList::Message(const PegMessage& m) {
  switch (m.type) {
    case kPegMsgShow:
      PositionRows();
      if (!m_row) SelectChild(Item(0));
      if (m_row) Restack();
      return PegWindow::Message(m);
    case kRowPenDown: SelectChild(m.source); return 0;
    case kRowPenUp: {
      SelectChild(m.source);
      if (Id() == 0 || !(SignalMask() & (1u << kPegSigListSelect)) || !Parent() || !m.source)
        return 0;
      PegMessage chosen(PegSignalType(Id(), kPegSigListSelect), Parent(),
                        static_cast<SHORT>(m.source->Id()));
      chosen.source = this;
      if (PegMessageQueue* q = MessageQueue()) q->Post(chosen);
      return 0;
    }
    case kPegMsgKeyDown: {
      if (m.param != kPegKeyUp && m.param != kPegKeyDown) break;
      int index = -1;
      for (int i = 0; i < Count() && index < 0; ++i)
        if (Item(i) == m_row) index = i;
      const int next = index + (m.param == kPegKeyUp ? -1 : 1);
      if (next < 0 || next >= Count()) break;
      SelectChild(Item(next));
      return 0;
    }
    default: break;
  }
  // A row that became current (the direction keys) is the selection.
  if (m.type >= kPegMsgFirstSignal && (m.type - kPegMsgFirstSignal) % 16 == kPegSigFocusIn) {
    if (m.source && m.source != m_row) SelectChild(m.source);
    return 0;
  }
  return PegVerticalList::Message(m);
}
