// GUI kit notebook control.
#include "peg/pegnotebook.h"

PegNotebook::PegNotebook(const PegRect& rect, DWORD style, UCHAR tabCount)
    : PegThing(rect, 0, style), m_pages(tabCount) {}

PegNotebook::~PegNotebook() {
  // Pages point back here; they go while this is still a notebook.
  m_pages.clear();
}

void PegNotebook::Draw() {
  if (m_current < m_pages.size() && m_pages[m_current]) m_pages[m_current]->Draw();
}

int PegNotebook::Message(const PegMessage& m) { return PegThing::Message(m); }

void PegNotebook::SetPage(UCHAR index, PegThing* page) {
  if (index >= m_pages.size()) return;
  m_pages[index].reset(page);
  if (page) {
    page->SetParent(this);
    page->SetVisible(index == m_current && IsVisible());
  }
}

PegThing* PegNotebook::GetPage(UCHAR index) const {
  return index < m_pages.size() ? m_pages[index].get() : nullptr;
}

void PegNotebook::SetCurrentTab(UCHAR index) {
  if (index >= m_pages.size()) return;
  m_current = index;
  for (size_t i = 0; i < m_pages.size(); ++i)
    if (m_pages[i]) m_pages[i]->SetVisible(i == index && IsVisible());
}
