/*
 * Stacks its child rows vertically, scrolls the current one into view and moves the selection with
 * the up and down keys. The selection is a style bit on the row; it follows the current row as the
 * panel gains or loses currency and as keys move it.
 */
#include "shell/shelllistpanel.h"

#include "peg/pegmessage.h"

CShellListPanel::CShellListPanel(const PegRect& rect, int rowSpacing)
    : CScrollPanel(rect), spacing_(rowSpacing) {}

void CShellListPanel::StackRows() {
  int top = ClientRect().top;
  for (PegThing* row = First(); row; row = row->Next()) {
    if (row->Status() & kPegStatNonClient) continue;  // the scroll bar
    const PegRect r = row->Rect();
    const int height = r.bottom - r.top + 1;
    row->Resize(
        PegRect{r.left, static_cast<SHORT>(top), r.right, static_cast<SHORT>(top + height - 1)});
    // A positive spacing is the distance from top to top, not a gap: rows 20 high from 10 start at
    // 10 and 34 with a spacing of 24, but at 10 and 30 with none.
    top += spacing_ > 0 ? spacing_ : height;
  }
}

void CShellListPanel::MarkCurrent(bool selected) {
  PegThing* row = CurrentRow();
  if (!row) return;
  row->SetStyle(selected ? row->Style() | kSelectedRow : row->Style() & ~kSelectedRow);
  row->Invalidate();
}

int CShellListPanel::Message(const PegMessage& m) {
  switch (m.type) {
    case kPegMsgShow: {
      // Stacking comes first because ScrollIntoView() below works from the row's final rectangle.
      StackRows();
      if (!CurrentRow())
        for (PegThing* row = First(); row; row = row->Next())
          if (!(row->Status() & kPegStatNonClient)) {
            SetFocusChild(row);
            break;
          }
      if (PegThing* row = CurrentRow()) ScrollIntoView(row->Rect());
      return CScrollPanel::Message(m);
    }
    case kPegMsgCurrent: MarkCurrent(true); return CScrollPanel::Message(m);
    case kPegMsgNotCurrent: MarkCurrent(false); return CScrollPanel::Message(m);
    case kPegMsgKeyDown:
      if (m.param == kPegKeyUp || m.param == kPegKeyDown || m.param == kPegKeyUpAlt ||
          m.param == kPegKeyDownAlt) {
        PegThing* before = CurrentRow();
        SHORT key = m.param;
        if (key == kPegKeyUpAlt) key = kPegKeyUp;
        if (key == kPegKeyDownAlt) key = kPegKeyDown;
        // Read before the move, so that a list showing no selection does not gain one through a
        // key.
        const bool selected = before && (before->Style() & kSelectedRow);
        HandleDirection(key);
        PegThing* after = CurrentRow();
        // The row did not change, as at either end of the list, so the parent gets the original
        // key and can move on from the panel.
        if (after == before) return Parent() ? Parent()->Message(m) : 0;
        if (selected) {
          before->SetStyle(before->Style() & ~kSelectedRow);
          before->Invalidate();
          MarkCurrent(true);
        }
        // A panel nested in another scroll panel may itself be partly out of view, so the outer
        // one scrolls too.
        if (auto* outer = dynamic_cast<CScrollPanel*>(Parent()))
          if (after) outer->ScrollIntoView(after->Rect());
        return 0;
      }
      return CScrollPanel::Message(m);
    default: return CScrollPanel::Message(m);
  }
}
