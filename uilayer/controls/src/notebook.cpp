// Notebook of the application's screens.
#include "ui/notebook.h"

#include <algorithm>

#include "peg/pegresource.h"
#include "peg/pegscreen.h"

CNotebook::CNotebook(const PegRect& rect, DWORD style, UCHAR tabCount)
    : CSequentialNotebook(nullptr, rect, 0, tabCount, 0), m_tabs(tabCount) {
  SetStyle(style & ~static_cast<DWORD>(0x400));
}

int CNotebook::TabHeight() const {
  if (TabCount() == 0) return 0;
  if (const PegBitmap* b = PegGetBitmap(m_strip)) return b->height;
  return PegNotebook::TabHeight();
}

int CNotebook::TabWidth() const {
  const bool images =
      std::any_of(m_tabs.begin(), m_tabs.end(), [](const Tab& t) { return t.normal; });
  if (!images || TabCount() == 0) return PegNotebook::TabWidth();
  return Rect().Width() / TabCount();
}

void CNotebook::SetTabImages(UCHAR index, WORD normal, WORD selected) {
  if (index >= m_tabs.size()) return;
  m_tabs[index].normal = normal;
  m_tabs[index].selected = selected;
  Invalidate();
}

void CNotebook::EnableTab(UCHAR index) {
  if (index < m_tabs.size()) m_tabs[index].enabled = true;
}

void CNotebook::DisableTab(UCHAR index) {
  if (index < m_tabs.size()) m_tabs[index].enabled = false;
}

bool CNotebook::IsTabEnabled(UCHAR index) const {
  return index < m_tabs.size() && m_tabs[index].enabled;
}

void CNotebook::PostChange() {
  PegMessageQueue* q = MessageQueue();
  if (!q || !Parent() || Id() == 0) return;
  PegMessage m(PegSignalType(Id(), kPegSigForward), Parent(), static_cast<SHORT>(Id()));
  m.source = this;
  m.words[0] = CurrentTab();
  q->Post(m);
}

void CNotebook::SelectPage(int index) {
  if (index < 0 || index >= TabCount() || !m_tabs[static_cast<size_t>(index)].enabled ||
      index == CurrentTab())
    return;
  SetCurrentTab(static_cast<UCHAR>(index));
  if (IsVisible()) {
    Invalidate();
    PostChange();
  }
}

int CNotebook::Message(const PegMessage& m) {
  const int count = TabCount();
  switch (m.type) {
    case kPegMsgShow: {
      const int r = CSequentialNotebook::Message(m);
      if (count == 0) return r;
      // Page 0 is always the one shown first.
      if (CurrentTab() != 0 && m_tabs[0].enabled) SetCurrentTab(0);
      Invalidate();
      return r;
    }
    case kPegMsgPointerDown: {
      const int tab = TabAt(m.point);
      if (tab < 0) return CSequentialNotebook::Message(m);
      SelectPage(tab);
      // A tapped tab takes the keys: the arrows then change the page and
      // Enter goes into it.
      if (PegPresentationManager* pm = Presentation(); pm && IsVisible()) pm->SetCurrentThing(this);
      return 0;
    }
    case kPegMsgKeyDown:
      if (count == 0) return CSequentialNotebook::Message(m);
      switch (m.param) {
        case kPegKeyEnter:
          if (PegThing* page = GetPage(CurrentTab()))
            if (PegPresentationManager* pm = Presentation()) pm->SetCurrentThing(page);
          return 0;
        case kPegKeyNextPage: SelectPage((CurrentTab() + 1) % count); return 0;
        case kPegKeyLeft: SelectPage(CurrentTab() - 1); return 0;
        case kPegKeyRight: SelectPage(CurrentTab() + 1); return 0;
        case kPegKeyUp:
        case kPegKeyDown: return 0;
        default: return CSequentialNotebook::Message(m);
      }
    default: return CSequentialNotebook::Message(m);
  }
}

void CNotebook::Draw() {
  const bool images =
      std::any_of(m_tabs.begin(), m_tabs.end(), [](const Tab& t) { return t.normal; });
  PegScreen* s = Screen();
  if (!s || !IsVisible()) return;
  if (!images && !m_strip) {
    CSequentialNotebook::Draw();
    return;
  }
  s->BeginDraw(this);
  PegBrush fill;
  fill.filled = true;
  fill.fill = ColourValue(kPegColourNormal);
  fill.width = 0;
  // The page shown is a window, which paints all of its rectangle: where
  // it spans the notebook's width at the bottom, the fill leaves it out.
  PegRect area = Rect();
  const PegThing* page = GetPage(static_cast<UCHAR>(CurrentTab()));
  if (page != nullptr && page->Parent() == this && page->IsVisible() &&
      !(page->Status() & (kPegStatNonClient | kPegStatTransparent)) &&
      dynamic_cast<const PegWindow*>(page) != nullptr) {
    const PegRect& r = page->Rect();
    if (r.left <= area.left && r.right >= area.right && r.bottom >= area.bottom &&
        r.top <= area.bottom)
      area.bottom = static_cast<SHORT>(r.top - 1);
  }
  if (!area.IsEmpty()) s->Rectangle(area, fill);
  if (const PegBitmap* strip = PegGetBitmap(m_strip)) s->Bitmap({Rect().left, Rect().top}, strip);
  const int w = TabWidth(), h = TabHeight();
  const int last = std::min<int>(TabCount(), FirstVisibleTab() + VisibleTabCount());
  for (int i = FirstVisibleTab(); i < last && w > 0; ++i) {
    const bool on = i == CurrentTab();
    const PegBitmap* b = PegGetBitmap(on ? m_tabs[i].selected : m_tabs[i].normal);
    if (!b) continue;
    const int slot = Rect().left + w * (i - FirstVisibleTab());
    int x = slot + (w - b->width) / 2;
    if (on && i == 0) x = Rect().left;
    if (on && i == TabCount() - 1) x = Rect().right - b->width + 1;
    const int y = on ? Rect().top + (h - b->height) / 2 : Rect().top + (h - b->height - 7) / 2;
    s->Bitmap({static_cast<SHORT>(x), static_cast<SHORT>(y)}, b);
  }
  DrawChildren();
  s->EndDraw();
  ClearInvalid();
}
