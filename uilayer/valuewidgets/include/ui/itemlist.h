// The vertical list of the application's selectable rows. A row tells the
// list when the pen goes down on it (0x400E) and when it is released
// (0x400F), sending the message straight to the list with itself as the
// source; the release posts signal 12 with the row's id to the list's
// parent (list id not 0, mask bit 12). The selected row carries style bit
// 0x20000 while the list is current. A row that changes its height calls
// Restack, which moves the later rows along. UI thread only.
#pragma once

#include "peg/pegcontrols.h"
#include "peg/pegwidgets.h"

constexpr WORD kRowPenDown = 0x400E;
constexpr WORD kRowPenUp = 0x400F;

class CSkinVScrollBar;

// A row that paints its looks into images of its own once; the list asks
// it to paint them again when what they show has changed.
class CImageRow {
 public:
  virtual void RenderImages() = 0;

 protected:
  ~CImageRow() = default;
};

class CItemList : public PegVerticalList {
 public:
  CItemList(const PegRect& rect, WORD id, DWORD style);
  int Message(const PegMessage& m) override;
  // The first row of an empty list starts at the client top, across the
  // client width; later rows stack under it (a shown list too).
  void AddToEnd(PegThing* what, bool draw = true) override;

  // Selects `row` (null, or not a row of the list: none) and scrolls it
  // into view.
  void SelectChild(PegThing* row);
  PegThing* SelectedRow() const { return m_row; }
  void SetSpacing(int pixels) { m_spacing = pixels; }
  int Spacing() const { return m_spacing; }
  // Stacks the rows from the first one's top, each keeping its height.
  void Restack() override;
  CSkinVScrollBar* CreateScrollBar() const;
  // Has every shown row with images of its own paint them again, then
  // repaints the client area.
  void RefreshRows();

 private:
  // Stacks the rows from the client top.
  void PositionRows();
  void MakeVisible(PegThing* row);
  PegThing* m_row = nullptr;
  int m_spacing = 0;
  bool m_selecting = false;
};
