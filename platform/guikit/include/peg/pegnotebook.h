// GUI kit notebook: a tabbed container with a tab count fixed at
// construction whose pages it owns (outside its child list; only the
// current page is drawn). UI thread only.
#pragma once

#include <memory>
#include <vector>

#include "peg/pegthing.h"

class PegNotebook : public PegThing {
 public:
  PegNotebook(const PegRect& rect, DWORD style, UCHAR tabCount);
  ~PegNotebook() override;
  WORD Type() const override { return kPegTypeNotebook; }
  void Draw() override;
  int Message(const PegMessage& m) override;
  // Puts `page` at `index`, releasing a page that was there; the page is
  // shown when it is the current tab of a visible notebook. An index
  // beyond the tab count is ignored (the caller keeps `page`).
  virtual void SetPage(UCHAR index, PegThing* page);
  PegThing* GetPage(UCHAR index) const;
  UCHAR TabCount() const { return static_cast<UCHAR>(m_pages.size()); }
  UCHAR CurrentTab() const { return m_current; }
  void SetCurrentTab(UCHAR index);

 private:
  std::vector<std::unique_ptr<PegThing>> m_pages;
  UCHAR m_current = 0;
};
