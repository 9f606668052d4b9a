// GUI kit notebook control.
#include "peg/pegnotebook.h"

#include "peg/pegresource.h"
#include "peg/pegscreen.h"

PegNotebook::PegNotebook(const PegRect& rect, DWORD style, UCHAR tabCount)
    : PegThing(rect, 0, style), m_pages(tabCount), m_texts(tabCount) {}

PegNotebook::~PegNotebook() {
  // The current page is also a child: take it out of the child list so
  // that only m_pages deletes it, while this is still a notebook.
  if (m_current < m_pages.size() && m_pages[m_current]) Remove(m_pages[m_current].get(), false);
  m_pages.clear();
}

int PegNotebook::TabHeight() const {
  if (m_pages.empty()) return 0;
  const PegFont* f = PegDefaultFont();
  return (f ? f->height : 0) + 4;
}

PegRect PegNotebook::PageRect() const {
  PegRect r = ClientRect();
  r.top = static_cast<SHORT>(r.top + TabHeight());
  return r;
}

int PegNotebook::TabAt(PegPoint p) const {
  if (m_pages.empty()) return -1;
  const PegRect& c = ClientRect();
  if (p.y < c.top || p.y >= c.top + TabHeight() || p.x < c.left || p.x > c.right) return -1;
  const int width = c.Width() / static_cast<int>(m_pages.size());
  if (width <= 0) return -1;
  const int i = (p.x - c.left) / width;
  return i < static_cast<int>(m_pages.size()) ? i : -1;
}

void PegNotebook::SetTabText(UCHAR index, const WCHAR* text) {
  if (index >= m_texts.size()) return;
  m_texts[index] = text ? std::u16string(reinterpret_cast<const char16_t*>(text)) : u"";
  Invalidate();
}

const WCHAR* PegNotebook::TabText(UCHAR index) const {
  return index < m_texts.size() ? reinterpret_cast<const WCHAR*>(m_texts[index].c_str()) : nullptr;
}

void PegNotebook::Unlink(PegThing* page) {
  if (!page) return;
  Remove(page, false);
  page->SetParent(this);
  page->SetVisible(false);
}

void PegNotebook::ShowCurrentPage() {
  if (m_current >= m_pages.size() || !m_pages[m_current]) return;
  PegThing* page = m_pages[m_current].get();
  if (!(page->Rect() == PageRect())) page->Resize(PageRect());
  AddToEnd(page, false);
  page->SetParent(this);
  page->SetVisible(IsVisible());
}

void PegNotebook::Resize(const PegRect& rect) {
  PegThing::Resize(rect);
  if (m_current < m_pages.size() && m_pages[m_current]) m_pages[m_current]->Resize(PageRect());
}

void PegNotebook::SetPage(UCHAR index, PegThing* page) {
  if (index >= m_pages.size()) return;
  if (index == m_current && m_pages[index]) Remove(m_pages[index].get(), false);
  m_pages[index].reset(page);
  if (!page) return;
  page->SetParent(this);
  if (index == m_current)
    ShowCurrentPage();
  else
    page->SetVisible(false);
  Invalidate();
}

PegThing* PegNotebook::GetPage(UCHAR index) const {
  return index < m_pages.size() ? m_pages[index].get() : nullptr;
}

void PegNotebook::SetCurrentTab(UCHAR index) {
  if (index >= m_pages.size() || index == m_current) return;
  if (m_pages[m_current]) Unlink(m_pages[m_current].get());
  m_current = index;
  ShowCurrentPage();
  Invalidate();
}

void PegNotebook::UserSelect(int index) {
  if (index < 0 || index >= static_cast<int>(m_pages.size()) || index == m_current) return;
  SetCurrentTab(static_cast<UCHAR>(index));
  CheckSendSignal(kPegSigForward);
}

int PegNotebook::Message(const PegMessage& m) {
  switch (m.type) {
    case kPegMsgPointerDown: {
      const int tab = TabAt(m.point);
      if (tab < 0) return PegThing::Message(m);
      UserSelect(tab);
      return 0;
    }
    case kPegMsgKeyDown:
      if (m.param == kPegKeyLeft && m_current > 0) {
        UserSelect(m_current - 1);
        return 0;
      }
      if (m.param == kPegKeyRight && m_current + 1 < static_cast<int>(m_pages.size())) {
        UserSelect(m_current + 1);
        return 0;
      }
      if (m.param == kPegKeyNextPage && !m_pages.empty()) {
        UserSelect((m_current + 1) % static_cast<int>(m_pages.size()));
        return 0;
      }
      return PegThing::Message(m);
    default: return PegThing::Message(m);
  }
}

void PegNotebook::Draw() {
  PegScreen* s = Screen();
  if (!s || !IsVisible()) return;
  s->BeginDraw(this);
  StandardBorder(ColourValue(kPegColourNormal));
  const PegRect& c = ClientRect();
  const int count = static_cast<int>(m_pages.size());
  const int width = count ? c.Width() / count : 0;
  const PegFont* f = PegDefaultFont();
  for (int i = 0; i < count && width > 0; ++i) {
    const bool on = i == m_current;
    const PegRect tab = {static_cast<SHORT>(c.left + width * i), c.top,
                         static_cast<SHORT>(c.left + width * (i + 1) - 1),
                         static_cast<SHORT>(c.top + TabHeight() - 1)};
    PegBrush b;
    b.filled = true;
    b.fill = ColourValue(on ? kPegColourSelected : kPegColourNormal);
    b.line = PegGetColour(kPegDarkGray);
    b.width = 1;
    s->Rectangle(tab, b);
    const WCHAR* t = TabText(static_cast<UCHAR>(i));
    if (t && *t) {
      s->BeginDraw(this, tab);
      const int x = tab.left + (tab.Width() - s->TextWidth(t, f)) / 2;
      s->DrawText({static_cast<SHORT>(x), static_cast<SHORT>(tab.top + 2)}, t,
                  ColourValue(on ? kPegColourSelectedText : kPegColourText), f);
      s->EndDraw();
    }
  }
  DrawChildren();
  s->EndDraw();
  ClearInvalid();
}
