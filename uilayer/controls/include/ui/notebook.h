// The application's tabbed page container: tabs of equal width drawn from
// bitmaps (or the kit's text tabs), a tab-strip bitmap behind them that
// gives the tab height, pages chosen by the pen in the tab row and by keys
// (left and right without wrapping, key 31 wrapping, Enter hands the focus
// to the page); a disabled tab is never chosen. Showing the notebook
// always shows page 0. A page change while visible posts signal 8 with the
// new page index in the payload. UI thread only.
#pragma once

#include <vector>

#include "ui/seqnotebook.h"

class CNotebook : public CSequentialNotebook {
 public:
  // Style bit 0x400 is dropped.
  CNotebook(const PegRect& rect, DWORD style, UCHAR tabCount);
  void Draw() override;
  int Message(const PegMessage& m) override;
  int TabHeight() const override;
  int TabWidth() const override;

  void SetTabStrip(WORD bitmap) { m_strip = bitmap; }
  WORD TabStrip() const { return m_strip; }
  void SetTabImages(UCHAR index, WORD normal, WORD selected);
  void SelectPage(int index);
  void EnableTab(UCHAR index);
  void DisableTab(UCHAR index);
  bool IsTabEnabled(UCHAR index) const;
  // Stores the page at the next index (reset when shown); false without
  // tabs.
  bool AppendPage(PegThing* page) { return AddPage(page); }

 private:
  struct Tab {
    WORD normal = 0, selected = 0;
    bool enabled = true;
  };
  void PostChange();
  std::vector<Tab> m_tabs;
  WORD m_strip = 0;
};
