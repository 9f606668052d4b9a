// GUI kit notebook: a tabbed container with a tab count fixed at
// construction whose pages it owns. The current page is its child, placed
// over the page area below the row of text tabs, and gets the pen; the
// other pages are kept unlinked and hidden. A tap on a tab, the left and
// right keys (no wrap) and key 31 (next, wrapping) change the page; a
// change by the user sends signal 8 to the parent when the mask enables
// it. Tabs are as wide as the widest text needs (at least an equal share
// of the row); when they do not all fit, a spin button (id 1000, a
// non-client child) at the right end of the row moves the first tab shown,
// and selecting a tab scrolls the row to show it. UI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "peg/pegthing.h"

// Selects the next page, wrapping after the last.
constexpr SHORT kPegKeyNextPage = 31;

class PegSpinButton;

// Id of the notebook's tab spinner.
constexpr WORD kPegNotebookSpinId = 1000;

class PegNotebook : public PegThing {
 public:
  PegNotebook(const PegRect& rect, DWORD style, UCHAR tabCount);
  ~PegNotebook() override;
  WORD Type() const override { return kPegTypeNotebook; }
  void Draw() override;
  int Message(const PegMessage& m) override;
  void Resize(const PegRect& rect) override;
  // Puts `page` at `index`, releasing a page that was there; the page is
  // shown when it is the current tab of a visible notebook. An index
  // beyond the tab count is ignored (the caller keeps `page`).
  virtual void SetPage(UCHAR index, PegThing* page);
  PegThing* GetPage(UCHAR index) const;
  UCHAR TabCount() const { return static_cast<UCHAR>(m_pages.size()); }
  UCHAR CurrentTab() const { return m_current; }
  void SetCurrentTab(UCHAR index);

  // The text of tab `index` (copied).
  void SetTabText(UCHAR index, const WCHAR* text);
  const WCHAR* TabText(UCHAR index) const;
  // Height of the tab row (0 without tabs) and the area the pages get.
  virtual int TabHeight() const;
  PegRect PageRect() const;
  // The tab whose part of the row holds `p`, or -1.
  int TabAt(PegPoint p) const;
  // Width of every tab, the first tab shown and how many are shown.
  virtual int TabWidth() const;
  int FirstVisibleTab() const { return m_first; }
  int VisibleTabCount() const;
  // The spinner, or null while every tab fits.
  PegSpinButton* TabSpinner() const { return m_spinner; }

 protected:
  // Places the current page over the page area and links it as a child.
  virtual void ShowCurrentPage();

 private:
  void Unlink(PegThing* page);
  // Creates, places or drops the spinner after a size or text change.
  void LayoutTabs();
  void ShowTab(int index);
  // A change the user asked for; reported with signal 8.
  void UserSelect(int index);

  std::vector<std::unique_ptr<PegThing>> m_pages;
  std::vector<std::u16string> m_texts;
  UCHAR m_current = 0;
  int m_first = 0;
  PegSpinButton* m_spinner = nullptr;
};
