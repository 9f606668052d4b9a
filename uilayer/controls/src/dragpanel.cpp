// Drag panel.
#include "ui/dragpanel.h"

void CDragPanel::Add(PegThing* what, bool draw) {
  if (!what) return;
  Grow(what);
  PegWindow::Add(what, draw);
}

void CDragPanel::AddToEnd(PegThing* what, bool draw) {
  if (!what) return;
  Grow(what);
  PegWindow::AddToEnd(what, draw);
}

void CDragPanel::ScrollBy(int dy) {
  CVerticalPanel::ScrollBy(dy);
  // The pen's drag: on the screen now, not at the next idle.
  if (PegPresentationManager* pm = Presentation()) pm->DrawPending();
}

// Moves by just the part that sticks out. With the panel from 100 to 300, a child top at 80
// scrolls by 20 and a child bottom at 330 by -30. The top edge goes first, so a child that sticks
// out at both ends shows its start.
void CDragPanel::ScrollIntoView(const PegRect& r) {
  if (r.top < Rect().top)
    ScrollBy(Rect().top - r.top);
  else if (r.bottom > Rect().bottom)
    ScrollBy(Rect().bottom - r.bottom);
}

int CDragPanel::Message(const PegMessage& m) {
  // The signal kind is the remainder by 16. Focus signals end here, but only a direct child's
  // moves the panel.
  if (m.type >= kPegMsgFirstSignal && (m.type - kPegMsgFirstSignal) % 16 == kPegSigFocusIn) {
    if (m.source && m.source->Parent() == this) ScrollIntoView(m.source->Rect());
    return 0;
  }
  if (DragMessage(m)) return 0;
  if (m.type == kPegMsgShow) {
    PegWindow::Message(m);
    UpdateScrollBar();
    if (ScrollBar()) ScrollBar()->RemoveStatus(kPegStatSelectable);
    return 0;
  }
  return PegWindow::Message(m);
}
