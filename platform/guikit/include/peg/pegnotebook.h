// GUI kit notebook: a tabbed container with a tab count fixed at
// construction whose pages it owns. The current page is its child, placed
// over the page area below the row of text tabs, and gets the pen; the
// other pages are kept unlinked and hidden. A tap on a tab, the left and
// right keys (no wrap) and key 31 (next, wrapping) change the page; a
// change by the user sends signal 8 to the parent when the mask enables
// it. UI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "peg/pegthing.h"

// Selects the next page, wrapping after the last.
constexpr SHORT kPegKeyNextPage = 31;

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
  int TabHeight() const;
  PegRect PageRect() const;
  // The tab whose part of the row holds `p`, or -1.
  int TabAt(PegPoint p) const;

 protected:
  // Places the current page over the page area and links it as a child.
  virtual void ShowCurrentPage();

 private:
  void Unlink(PegThing* page);
  // A change the user asked for; reported with signal 8.
  void UserSelect(int index);

  std::vector<std::unique_ptr<PegThing>> m_pages;
  std::vector<std::u16string> m_texts;
  UCHAR m_current = 0;
};
