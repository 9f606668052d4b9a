// The shell's scrolling list panel: a scroll panel whose current child is
// the list's current row. Shown, it stacks its rows from the top one row
// spacing apart, makes the first row current when none is and scrolls the
// current row into view; with the input focus the current row is drawn
// selected (style 0x20000000); up and down (606, 607 and 604, 605) move
// the current row, keep it in view of the panel's parent, and go on to the
// parent when the row did not change. UI thread only.
#pragma once

#include "ui/scrollpanel.h"

class CShellListPanel : public CScrollPanel {
 public:
  static constexpr DWORD kSelectedRow = 0x20000000;

  // `rowSpacing` 0: each row's own height.
  CShellListPanel(const PegRect& rect, int rowSpacing);
  int Message(const PegMessage& m) override;

  PegThing* CurrentRow() const { return FocusChild(); }

 private:
  void StackRows();
  void MarkCurrent(bool selected);
  int spacing_;
};
