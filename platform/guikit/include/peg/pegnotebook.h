// GUI kit objects, the least so far: the base object (owner of its pages'
// lifetime through its virtual destructor) and the notebook control, a
// tabbed container with a tab count fixed at construction whose pages are
// child objects it owns. UI thread only.
#pragma once

#include <memory>
#include <vector>

#include "ce/types.h"

struct PegRect {
  SHORT left, top, right, bottom;
};

class PegThing {
 public:
  PegThing(const PegRect& rect, WORD id = 0, WORD style = 0)
      : m_rect(rect), m_id(id), m_style(style) {}
  virtual ~PegThing();
  virtual WORD Type() const { return 0; }
  virtual void Draw() {}
  virtual int Message(int code) { return code == 0 ? 0 : -1; }
  const PegRect& Rect() const { return m_rect; }
  WORD Id() const { return m_id; }
  WORD Style() const { return m_style; }
  bool IsVisible() const { return m_visible; }
  void SetVisible(bool v) { m_visible = v; }
  PegThing* Parent() const { return m_parent; }
  void SetParent(PegThing* p) { m_parent = p; }

 private:
  PegRect m_rect;
  WORD m_id;
  WORD m_style;
  bool m_visible = false;
  PegThing* m_parent = nullptr;
};

constexpr WORD kPegTypeNotebook = 520;

class PegNotebook : public PegThing {
 public:
  PegNotebook(const PegRect& rect, WORD style, UCHAR tabCount);
  ~PegNotebook() override;
  WORD Type() const override { return kPegTypeNotebook; }
  void Draw() override;
  int Message(int code) override;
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
