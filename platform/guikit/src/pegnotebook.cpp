// GUI kit base object and notebook control.
#include "peg/pegnotebook.h"

PegThing::~PegThing() = default;

PegNotebook::PegNotebook(const PegRect& rect, WORD style, UCHAR tabCount)
    : PegThing(rect, 0, style), m_pages(tabCount) {}

PegNotebook::~PegNotebook() = default;

void PegNotebook::Draw() {
  if (m_current < m_pages.size() && m_pages[m_current]) m_pages[m_current]->Draw();
}

int PegNotebook::Message(int code) { return PegThing::Message(code); }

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
