// GUI kit notebook control.
#include "peg/pegnotebook.h"

#include <algorithm>

#include "peg/pegcontrols.h"
#include "peg/pegresource.h"
#include "peg/pegscreen.h"

// Each tab has a slot in m_pages, which owns the page, and one in m_texts. The two keep the same
// length, and a slot without a page is null. Only the current page is also in the child list.
PegNotebook::PegNotebook(const PegRect& rect, DWORD style, UCHAR tabCount)
    : PegThing(rect, 0, style), m_pages(tabCount), m_texts(tabCount) {
  LayoutTabs();
}

// m_pages may be empty or the current slot null, so both are tested before the page is taken out.
PegNotebook::~PegNotebook() {
  // The current page is also a child: take it out of the child list so
  // that only m_pages deletes it, while this is still a notebook.
  if (m_current < m_pages.size() && m_pages[m_current]) Remove(m_pages[m_current].get(), false);
  m_pages.clear();
}

// Font height plus 4 pixels; 0 without tabs, which gives the page the whole client area.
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

// All tabs share one width: an equal share of the client width, or the widest text plus 8 if that
// is more. With 200 pixels, 3 tabs and a widest text of 50 it is max(66, 58) = 66. Without a
// screen no text can be measured and the equal share is used.
int PegNotebook::TabWidth() const {
  if (m_pages.empty()) return 0;
  int widest = 0;
  if (PegScreen* s = Screen()) {
    for (const std::u16string& t : m_texts)
      widest = std::max(widest,
                        s->TextWidth(reinterpret_cast<const WCHAR*>(t.c_str()), PegDefaultFont()));
  }
  return std::max(ClientRect().Width() / static_cast<int>(m_pages.size()), widest + 8);
}

// If the tabs do not all fit, room for the spinner's two arrows is taken off first, and at least
// one tab counts as visible however narrow the control is. In the 66-pixel example 3 * 66 = 198
// fits in 200, so all 3 show.
int PegNotebook::VisibleTabCount() const {
  const int w = TabWidth(), count = static_cast<int>(m_pages.size());
  if (w <= 0) return 0;
  if (w * count <= ClientRect().Width()) return count;
  return std::clamp((ClientRect().Width() - 2 * kPegSpinArrow - 2) / w, 1, count);
}

// Adds, moves or removes the spinner to match the room there is. It depends on the client width,
// the tab count and the texts, so it runs again after a change to the size or a text.
void PegNotebook::LayoutTabs() {
  const bool needed = VisibleTabCount() < static_cast<int>(m_pages.size());
  if (!needed) {
    if (m_spinner) {
      // Taken out of the child list before the delete, so no child pointer to it is left behind.
      PegThing* gone = Remove(m_spinner, false);
      m_spinner = nullptr;
      delete gone;
    }
    // With every tab in view, a scroll offset left from a narrower size would hide the first ones.
    m_first = 0;
    return;
  }
  const PegRect& c = ClientRect();
  const PegRect r = {static_cast<SHORT>(c.right - 2 * kPegSpinArrow + 1), c.top, c.right,
                     static_cast<SHORT>(c.top + std::min(TabHeight(), kPegSpinArrow) - 1)};
  if (!m_spinner) {
    m_spinner = new PegSpinButton(r, kPegNotebookSpinId);
    m_spinner->AddStatus(kPegStatNonClient);
    AddToEnd(m_spinner, false);
  } else if (!(m_spinner->Rect() == r)) {
    m_spinner->Resize(r);
  }
  // After a widening the old offset could leave empty slots at the end: 6 tabs with 4 visible
  // allow at most 2.
  m_first = std::clamp(m_first, 0, static_cast<int>(m_pages.size()) - VisibleTabCount());
  ShowTab(m_current);
}

// Scrolls by the least that brings the tab into view. With 4 shown from 0, index 5 makes m_first 5
// - 4 + 1 = 2, so tabs 2 to 5 show.
void PegNotebook::ShowTab(int index) {
  const int shown = VisibleTabCount();
  if (index < m_first) m_first = index;
  if (index >= m_first + shown) m_first = index - shown + 1;
}

// Gives the page index under the point, or -1 off the tab row. The slot is counted from the first
// visible tab, so m_first is added: slot 1 with m_first 2 is tab 3.
int PegNotebook::TabAt(PegPoint p) const {
  if (m_pages.empty()) return -1;
  const PegRect& c = ClientRect();
  if (p.y < c.top || p.y >= c.top + TabHeight() || p.x < c.left || p.x > c.right) return -1;
  const int width = TabWidth();
  if (width <= 0) return -1;
  const int slot = (p.x - c.left) / width;
  // Right of the last visible tab lie the spinner or spare pixels.
  if (slot >= VisibleTabCount()) return -1;
  const int i = m_first + slot;
  return i < static_cast<int>(m_pages.size()) ? i : -1;
}

// Null text is stored as an empty string. A new text can change the common tab width, hence the
// new layout.
void PegNotebook::SetTabText(UCHAR index, const WCHAR* text) {
  if (index >= m_texts.size()) return;
  m_texts[index] = text ? std::u16string(reinterpret_cast<const char16_t*>(text)) : u"";
  LayoutTabs();
  Invalidate();
}

const WCHAR* PegNotebook::TabText(UCHAR index) const {
  return index < m_texts.size() ? reinterpret_cast<const WCHAR*>(m_texts[index].c_str()) : nullptr;
}

// Takes a page out of the child list but keeps it for later. The parent is set again after Remove,
// so a hidden page still refers to the notebook.
void PegNotebook::Unlink(PegThing* page) {
  if (!page) return;
  Remove(page, false);
  page->SetParent(this);
  page->SetVisible(false);
}

void PegNotebook::ShowCurrentPage() {
  if (m_current >= m_pages.size() || !m_pages[m_current]) return;
  PegThing* page = m_pages[m_current].get();
  // Hidden pages are not resized along with the notebook, so a page catches up here when it is
  // shown.
  if (!(page->Rect() == PageRect())) page->Resize(PageRect());
  AddToEnd(page, false);
  page->SetParent(this);
  // Follows the notebook's own state: a page in a hidden notebook stays hidden.
  page->SetVisible(IsVisible());
}

void PegNotebook::Resize(const PegRect& rect) {
  PegThing::Resize(rect);
  LayoutTabs();
  if (m_current < m_pages.size() && m_pages[m_current]) m_pages[m_current]->Resize(PageRect());
}

// Takes ownership of the page and deletes the one it replaces; null just empties the slot.
void PegNotebook::SetPage(UCHAR index, PegThing* page) {
  if (index >= m_pages.size()) return;
  // Must come before the reset, which deletes the old page while the child list would still point
  // to it.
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
  // Also proves that there are pages, so m_pages[m_current] below can be read.
  if (index >= m_pages.size() || index == m_current) return;
  if (m_pages[m_current]) Unlink(m_pages[m_current].get());
  m_current = index;
  ShowTab(index);
  ShowCurrentPage();
  Invalidate();
}

// The path for pointer and keys: it sends the signal after the switch, which SetCurrentTab alone
// does not. Choosing the current tab again sends nothing.
void PegNotebook::UserSelect(int index) {
  if (index < 0 || index >= static_cast<int>(m_pages.size()) || index == m_current) return;
  SetCurrentTab(static_cast<UCHAR>(index));
  CheckSendSignal(kPegSigForward);
}

int PegNotebook::Message(const PegMessage& m) {
  switch (m.type) {
    case kPegMsgHScroll:
      // Only the notebook's own spinner scrolls the tabs. The current tab stays as it is, even
      // when it moves out of view.
      if (m_spinner && m.source == m_spinner) {
        const int last = static_cast<int>(m_pages.size()) - VisibleTabCount();
        m_first = std::clamp(m_first + m.param, 0, std::max(0, last));
        Invalidate();
        return 0;
      }
      return PegThing::Message(m);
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
      // Wraps from the last tab to the first; with a single tab the result is the current one and
      // UserSelect ignores it.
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
  const int width = TabWidth();
  const int last = std::min(count, m_first + VisibleTabCount());
  const PegFont* f = PegDefaultFont();
  for (int i = m_first; i < last && width > 0; ++i) {
    const bool on = i == m_current;
    const int slot = i - m_first;
    // Right and bottom edges are inclusive, hence the - 1: with width 66, slot 0 covers offsets 0
    // to 65 and slot 1 starts at 66.
    const PegRect tab = {static_cast<SHORT>(c.left + width * slot), c.top,
                         static_cast<SHORT>(c.left + width * (slot + 1) - 1),
                         static_cast<SHORT>(c.top + TabHeight() - 1)};
    PegBrush b;
    b.filled = true;
    b.fill = ColourValue(on ? kPegColourSelected : kPegColourNormal);
    b.line = PegGetColour(kPegDarkGray);
    b.width = 1;
    s->Rectangle(tab, b);
    const WCHAR* t = TabText(static_cast<UCHAR>(i));
    if (t && *t) {
      // A nested pair for the tab's rectangle, closed by its own EndDraw before the next tab.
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
