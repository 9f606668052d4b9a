// Scroll panel.
#include "ui/scrollpanel.h"

#include <algorithm>
#include <cstdlib>

#include "peg/pegscreen.h"

namespace {
// A signal from a child: its number.
int SignalOf(const PegMessage& m) {
  return m.type >= kPegMsgFirstSignal ? (m.type - kPegMsgFirstSignal) % 16 : -1;
}
}  // namespace

CVerticalPanel::CVerticalPanel(const PegRect& rect) : PegWindow(rect, 0x40000001) {
  AddStatus(0x4C0);
  SetScrollMode(kPegScrollAutoV);
  const PegRect& c = ClientRect();
  m_barRect = {static_cast<SHORT>(c.right - kPegSpinArrow + 1), c.top, c.right, c.bottom};
}

bool CVerticalPanel::Grow(PegThing* what) {
  if (what->Status() & kPegStatNonClient) return false;
  const int below = what->Rect().bottom - Rect().bottom;
  if (below > m_extent) m_extent = below;
  return true;
}

void CVerticalPanel::Resize(const PegRect& rect) {
  const int dx = rect.left - Rect().left, dy = rect.top - Rect().top;
  PegWindow::Resize(rect);
  m_barRect = {static_cast<SHORT>(m_barRect.left + dx), static_cast<SHORT>(m_barRect.top + dy),
               static_cast<SHORT>(m_barRect.right + dx), static_cast<SHORT>(m_barRect.bottom + dy)};
  if (m_bar) m_bar->Resize(m_barRect);
}

int CVerticalPanel::AddExtent(int pixels) {
  const int was = m_extent;
  m_extent += pixels;
  return was;
}

void CVerticalPanel::UpdateScrollBar() {
  if (m_extent <= 0) {
    if (m_bar) {
      PegThing* gone = Remove(m_bar, false);
      m_bar = nullptr;
      delete gone;
    }
    return;
  }
  if (!m_bar) {
    m_bar = new PegScrollBar(m_barRect, true);
    PegWindow::AddToEnd(m_bar, false);
    m_bar->SetVisible(IsVisible());
  }
  m_bar->SetRange(0, m_extent, ClientRect().Height());
  m_bar->SetValue(-m_offset);
}

void CVerticalPanel::MoveContent(int dy) {
  if (m_offset + dy >= 1)
    dy = -m_offset;
  else if (m_offset + dy < -m_extent)
    dy = -m_offset - m_extent;
  if (dy == 0) return;
  for (PegThing* k = First(); k; k = k->Next())
    if (!(k->Status() & kPegStatNonClient)) k->Shift(0, dy);
  m_offset += dy;
}

void CVerticalPanel::ScrollBy(int dy) {
  MoveContent(dy);
  UpdateScrollBar();
  Invalidate();
}

bool CVerticalPanel::DragMessage(const PegMessage& m) {
  PegPresentationManager* pm = Presentation();
  switch (m.type) {
    case kPegMsgPointerMove:
      if (m_dragging) {
        ScrollBy(m.point.y - m_lastY);
        m_lastY = m.point.y;
      } else if (m.param & 0x8000) {
        m_dragging = true;
        m_lastY = m.point.y;
        if (pm) pm->CapturePointer(this);
      }
      return true;
    case kPegMsgPointerUp:
      m_dragging = false;
      if (pm && pm->PointerOwner() == this) pm->ReleasePointer(this);
      return true;
    default: return false;
  }
}

void CVerticalPanel::Draw() {
  PegScreen* s = Screen();
  if (!s || !IsVisible()) return;
  s->BeginDraw(this);
  PegWindow::Draw();
  s->EndDraw();
}

void CScrollPanel::Add(PegThing* what, bool draw) {
  if (!what) return;
  if (Grow(what)) what->RemoveStatus(0x44);
  PegWindow::Add(what, draw);
  if (IsVisible() && !(what->Status() & kPegStatNonClient)) ScrollIntoView(what->Rect());
}

void CScrollPanel::AddToEnd(PegThing* what, bool draw) {
  if (!what) return;
  if (Grow(what)) what->RemoveStatus(0x44);
  PegWindow::AddToEnd(what, draw);
}

void CScrollPanel::RecomputeExtent() {
  const PegRect& c = ClientRect();
  int below = 0, above = 0;
  for (PegThing* k = First(); k; k = k->Next()) {
    if (k->Status() & kPegStatNonClient) continue;
    below = std::max(below, k->Rect().bottom - c.bottom);
    above = std::max(above, c.top - k->Rect().top);
  }
  m_extent = below + above;
  m_offset = -above;
}

void CScrollPanel::ScrollBy(int dy) {
  RecomputeExtent();
  CVerticalPanel::ScrollBy(dy);
}

void CScrollPanel::ScrollIntoView(const PegRect& r) {
  const int top = ClientRect().top, bottom = ClientRect().bottom;
  if (r.Height() > ClientRect().Height()) {
    if (r.top > top)
      ScrollBy(top - r.top);
    else if (r.bottom >= bottom)
      return;
    else
      ScrollBy(bottom - r.bottom);
    return;
  }
  if (r.top < top)
    ScrollBy(top - r.top);
  else if (r.bottom > bottom)
    ScrollBy(bottom - r.bottom);
}

void CScrollPanel::SetFocusChild(PegThing* child) {
  if (m_focus) {
    m_focus->SetStyle(m_focus->Style() & ~static_cast<DWORD>(kPegStyleHighlight));
    m_focus->Invalidate();
  }
  m_focus = nullptr;
  if (!child || child->Parent() != this) return;
  m_focus = child;
  if (!IsVisible()) return;
  ScrollIntoView(child->Rect());
  child->SetStyle(child->Style() | kPegStyleHighlight);
  child->Invalidate();
}

// The nearest focusable child in the key's direction from `from`: its
// edge beyond `from`'s edge, nearest first, then the smallest offset across.
static PegThing* Nearest(const PegThing* panel, const PegThing* from, SHORT key,
                         const std::vector<PegThing*>& tried) {
  PegThing* best = nullptr;
  int64_t bestScore = 0;
  const PegRect f = from->Rect();
  for (PegThing* k = panel->First(); k; k = k->Next()) {
    if (k == from || std::find(tried.begin(), tried.end(), k) != tried.end()) continue;
    const PegRect r = k->Rect();
    int32_t along = 0, across = 0;
    switch (key) {
      case kPegKeyUp:
        along = f.top - r.bottom;
        across = std::abs(r.left - f.left);
        break;
      case kPegKeyDown:
        along = r.top - f.bottom;
        across = std::abs(r.left - f.left);
        break;
      case kPegKeyLeft:
        along = f.left - r.right;
        across = std::abs(r.top - f.top);
        break;
      default:
        along = r.left - f.right;
        across = std::abs(r.top - f.top);
        break;
    }
    if (along < 0) continue;
    const int64_t score = int64_t{along} * 4096 + across;
    if (!best || score < bestScore) {
      best = k;
      bestScore = score;
    }
  }
  return best;
}

bool CScrollPanel::HandleDirection(SHORT key) {
  const PegRect& c = ClientRect();
  const bool vertical = key == kPegKeyUp || key == kPegKeyDown;
  bool scroll = true;
  if (m_focus) {
    const PegRect f = m_focus->Rect();
    const bool tall = f.Height() > c.Height();
    const bool unseen =
        (key == kPegKeyUp && f.top < c.top) || (key == kPegKeyDown && f.bottom > c.bottom);
    if (!(tall && unseen)) {
      std::vector<PegThing*> tried;
      for (PegThing* k = Nearest(this, m_focus, key, tried); k;
           tried.push_back(k), k = Nearest(this, m_focus, key, tried)) {
        if (k->Status() & kPegStatTabStop) {
          SetFocusChild(k);
          return true;
        }
        const bool inside = (k->Rect() & c) == k->Rect();
        if ((k->Status() & kPegStatNonClient) || inside) continue;
        break;
      }
      scroll = vertical;
    }
  }
  if (!scroll) return true;
  const int step = std::max(1, Rect().Height() / 10);
  ScrollBy(key == kPegKeyDown ? -step : step);
  return true;
}

PegThing* CScrollPanel::InnermostAt(PegPoint p) const {
  const PegThing* at = this;
  for (;;) {
    const PegThing* inner = nullptr;
    for (PegThing* k = at->First(); k; k = k->Next())
      if (k->IsVisible() && (k->Rect() & at->ClientRect()).Contains(p)) {
        inner = k;
        break;
      }
    if (!inner) break;
    at = inner;
  }
  return at == this ? nullptr : const_cast<PegThing*>(at);
}

int CScrollPanel::Message(const PegMessage& m) {
  PegPresentationManager* pm = Presentation();
  const int signal = SignalOf(m);
  if (signal == kPegSigFocusIn) {
    if (m.source && m.source->Parent() == this) ScrollIntoView(m.source->Rect());
    return 0;
  }
  if (signal > 0) return Parent() ? Parent()->Message(m) : 0;  // heard by the screen
  switch (m.type) {
    case kPegMsgShow: {
      PegWindow::Message(m);
      RecomputeExtent();
      UpdateScrollBar();
      if (ScrollBar()) ScrollBar()->RemoveStatus(kPegStatSelectable);
      if (!m_focus) {
        PegThing* top = nullptr;
        for (PegThing* k = First(); k; k = k->Next())
          if ((k->Status() & kPegStatTabStop) && (!top || k->Rect().top < top->Rect().top)) top = k;
        if (top) SetFocusChild(top);
      }
      return 0;
    }
    case kPegMsgPointerMove:
    case kPegMsgPointerUp: DragMessage(m); return 0;
    case kPegMsgPointerDown: {
      if (m_busy) return 0;
      PegThing* at = InnermostAt(m.point);
      if (!at) {
        // On the panel itself: the pen's moves come here and may drag.
        if (pm) pm->CapturePointer(this);
        return 0;
      }
      if (!(at->Style() & kPegStyleEnabled)) return 0;
      // Nor what a disabled button or text holds (a label passes its taps
      // on to its button).
      for (const PegThing* t = at->Parent(); t && t != this; t = t->Parent())
        if (!(t->Style() & kPegStyleEnabled) &&
            (dynamic_cast<const PegButtonBase*>(t) || dynamic_cast<const PegPrompt*>(t)))
          return 0;
      if (at != m_focus) SetFocusChild(at);
      PegMessage passed = m;
      passed.target = at;
      m_busy = true;
      at->Message(passed);
      m_busy = false;
      return 0;
    }
    case kPegMsgKeyDown:
      if (m.param == kPegKeyUp || m.param == kPegKeyDown || m.param == kPegKeyLeft ||
          m.param == kPegKeyRight)
        return HandleDirection(m.param) ? 0 : PegWindow::Message(m);
      [[fallthrough]];
    case kPegMsgKeyUp:
      if (m_focus && !m_busy) {
        m_busy = true;
        const int r = m_focus->Message(m);
        m_busy = false;
        return r;
      }
      return m.type == kPegMsgKeyDown ? PegWindow::Message(m) : 0;
    default: return PegWindow::Message(m);
  }
}
