// GUI kit window and presentation manager: focus by direction keys, modal
// runs, the run loop with its routing, current object and pointer capture.
#include <climits>
#include <cstdlib>

#include "peg/pegkit.h"
#include "peg/pegresource.h"
#include "pegfill.h"

namespace {

// Hands `m` to every descendant of `t`, parents before their children; a
// handler may remove itself.
void TellAll(PegThing* t, const PegMessage& m) {
  for (PegThing* c = t->First(); c;) {
    PegThing* next = c->Next();
    PegMessage copy = m;
    copy.target = c;
    c->Message(copy);
    TellAll(c, m);
    c = next;
  }
}

}  // namespace

namespace {
PegKit* gKit = nullptr;

bool IsPointerMessage(WORD type) { return type >= kPegMsgPointerMove && type <= kPegMsgRightUp; }

// Who takes input meant for `t`: `t` itself, or, when `t` sits in (or is)
// a control switched off, what holds the outermost such control.
PegThing* InputHolder(PegThing* t, PegThing* top) {
  PegThing* holder = t;
  for (PegThing* p = t; p && p != top; p = p->Parent())
    if (!p->TakesInput()) holder = p->Parent() ? p->Parent() : top;
  return holder;
}

// Distances for the focus search, from the current rectangle to a
// candidate in the key's direction: `along` the direction (> 0 when the
// candidate lies that way), `across` between the centres the other way.
struct Reach {
  int along, across;
  bool overlaps;
};

Reach Measure(const PegRect& from, const PegRect& to, SHORT key) {
  const int fcx = from.left + from.right, fcy = from.top + from.bottom;  // doubled centres
  const int tcx = to.left + to.right, tcy = to.top + to.bottom;
  switch (key) {
    case kPegKeyUp:
    case kPegKeyUpAlt:
      return {fcy - tcy, std::abs(fcx - tcx), to.left <= from.right && to.right >= from.left};
    case kPegKeyDown:
    case kPegKeyDownAlt:
      return {tcy - fcy, std::abs(fcx - tcx), to.left <= from.right && to.right >= from.left};
    case kPegKeyLeft:
      return {fcx - tcx, std::abs(fcy - tcy), to.top <= from.bottom && to.bottom >= from.top};
    default:
      return {tcx - fcx, std::abs(fcy - tcy), to.top <= from.bottom && to.bottom >= from.top};
  }
}
}  // namespace

PegKit::PegKit(int width, int height) : PegKit(width, height, nullptr) {}

PegKit::PegKit(int width, int height, PresentationMaker make)
    : m_queue(std::make_unique<PegMessageQueue>()),
      m_timers(std::make_unique<PegTimerManager>(m_queue.get())) {
  const PegRect r{0, 0, static_cast<SHORT>(width - 1), static_cast<SHORT>(height - 1)};
  m_screen = std::make_unique<PegScreen>(r);
  gKit = this;
  m_presentation = make ? make(r) : nullptr;
  if (!m_presentation) m_presentation = new PegPresentationManager(r);
  m_queue->SetDrawHook([this] { m_presentation->DrawPending(); });
}

PegKit::~PegKit() {
  m_queue->SetDrawHook(nullptr);
  delete m_presentation;
  gKit = nullptr;
}

PegKit* PegKit::Current() { return gKit; }

// ---------------------------------------------------------------------------
// Window

PegWindow::PegWindow(const PegRect& rect, DWORD style) : PegThing(rect, 0, style) {
  SetType(kPegTypeWindow);
}

void PegWindow::Draw() {
  PegScreen* s = Screen();
  if (!s || !IsVisible()) return;
  s->BeginDraw(this);
  const PegBitmap* bg = PegGetBitmap(m_background);
  StandardBorder(0, false);
  if (!ChildHides(s->Clip() & ClientRect())) {
    s->BeginDraw(this, ClientRect());
    if (bg && m_tiled) {
      s->BitmapTile(ClientRect(), bg);
    } else {
      PegBrush fill;
      fill.filled = true;
      fill.fill = ColourValue(kPegColourNormal);
      fill.width = 0;
      if (bg)
        s->Rectangle(ClientRect(), fill);
      else
        PegFillUncovered(*this, *s, ClientRect(), fill);
      if (bg) s->Bitmap({ClientRect().left, ClientRect().top}, bg);
    }
    s->EndDraw();
  }
  DrawChildren();
  s->EndDraw();
  ClearInvalid();
}

PegThing* PegWindow::CurrentChild() const {
  for (PegThing* c = First(); c; c = c->Next())
    if (c->Status() & kPegStatCurrent) return c;
  return nullptr;
}

bool PegWindow::MoveFocus(SHORT key) {
  PegPresentationManager* pm = Presentation();
  PegThing* cur = CurrentChild();
  if (!cur) {
    for (PegThing* c = First(); c; c = c->Next())
      if (c->IsFocusable()) {
        if (pm) pm->SetCurrentThing(c);
        return pm != nullptr;
      }
    return false;
  }
  const bool vertical =
      key == kPegKeyUp || key == kPegKeyDown || key == kPegKeyUpAlt || key == kPegKeyDownAlt;
  const bool any = vertical ? m_anyVertical : m_anyHorizontal;
  PegThing* best = nullptr;
  long long bestScore = LLONG_MAX;
  for (PegThing* c = First(); c; c = c->Next()) {
    if (c == cur || !c->IsFocusable()) continue;
    const Reach r = Measure(cur->Rect(), c->Rect(), key);
    if (r.along <= 0 || (!any && !r.overlaps)) continue;
    // Nearest along the direction first; the one straightest ahead among
    // equals; the first child among full ties.
    const long long score = static_cast<long long>(r.along) * 65536 + r.across;
    if (score < bestScore) {
      bestScore = score;
      best = c;
    }
  }
  if (!best || !pm) return false;
  pm->SetCurrentThing(best);
  return true;
}

namespace {
PegWindow::FocusKeyFilter gFocusKeyFilter = nullptr;
}  // namespace

void PegWindow::SetFocusKeyFilter(FocusKeyFilter filter) { gFocusKeyFilter = filter; }

int PegWindow::Message(const PegMessage& m) {
  if (m.type == kPegMsgKeyDown) {
    switch (m.param) {
      case kPegKeyUp:
      case kPegKeyDown:
      case kPegKeyUpAlt:
      case kPegKeyDownAlt:
      case kPegKeyLeft:
      case kPegKeyRight:
        if ((!gFocusKeyFilter || gFocusKeyFilter(m.param)) && MoveFocus(m.param)) return 0;
        break;
      case kPegKeyEscape:
      case kPegKeyCancel:
        if (m_modal) {
          EndModal(m.param);
          return 0;
        }
        break;
      default: break;
    }
  }
  return PegThing::Message(m);
}

void PegWindow::EndModal(int result) {
  m_modalResult = result;
  m_modal = false;
}

int PegWindow::Execute() {
  PegPresentationManager* pm = Presentation();
  PegMessageQueue* q = MessageQueue();
  if (!pm || !q) return 0;
  if (!Parent()) pm->Add(this);
  m_modal = true;
  m_modalResult = 0;
  PegMessage m;
  while (m_modal && q->Take(&m)) {
    if (m.type == kPegMsgDestroy && m.source == this) {
      // Its deletion waits for the loop outside this one.
      m_modal = false;
      q->Post(m);
      break;
    }
    if (pm->Dispatch(m) == kPegLoopExit) {
      PegMessage exit(kPegMsgExit, pm);
      q->Post(exit);  // the outer loop ends as well
      m_modal = false;
    }
  }
  m_modal = false;
  if (Parent()) Parent()->Remove(this);
  return m_modalResult;
}

// ---------------------------------------------------------------------------
// Presentation manager

PegPresentationManager::PegPresentationManager(const PegRect& rect)
    : PegWindow(rect, kPegFrameNone) {
  SetType(kPegTypePresentation);
  SetVisible(true);
  SetColour(kPegColourNormal, kPegBlack);
}

PegPresentationManager::~PegPresentationManager() {
  m_closing = true;  // nothing takes the focus back any more
  // Objects waiting for their deferred deletion, then the children, while
  // this is still a presentation manager for their destructors to call.
  if (PegMessageQueue* q = MessageQueue()) {
    PegMessage m;
    while (q->TryTake(&m)) {
      if (m.type == kPegMsgDestroy && m.source && m.source != this) delete m.source;
    }
  }
  while (PegThing* c = First()) {
    PegThing::Remove(c, false);
    delete c;
  }
}

int PegPresentationManager::Execute() {
  PegMessageQueue* q = MessageQueue();
  if (!q) return -1;
  PegMessage m;
  while (q->Take(&m))
    if (Dispatch(m) == kPegLoopExit) return 0;
  return -1;
}

PegThing* PegPresentationManager::ObjectAt(PegPoint p) const {
  const PegThing* at = this;
  for (;;) {
    const PegThing* hit = nullptr;
    for (PegThing* c = at->First(); c && !hit; c = c->Next())
      if (c->IsVisible() && c->Rect().Contains(p)) hit = c;
    if (!hit) return const_cast<PegThing*>(at);
    at = hit;
  }
}

int PegPresentationManager::Dispatch(const PegMessage& m) {
  if (m.target) return m.target->Message(m);
  // A key typed before the focus came back goes where it comes back to.
  if (m_resume && (m.type == kPegMsgKeyDown || m.type == kPegMsgKeyUp)) ResumeFocus();
  PegThing* to = this;
  if (IsPointerMessage(m.type)) {
    to = m_capture ? m_capture : ObjectAt(m.point);
    // A switched-off control takes no pen wherever it sits (a scroll
    // panel's child as much as a window's).
    if (!m_capture && InputHolder(to, this) != to) return 0;
    if (!m_capture && m.type == kPegMsgPointerDown)
      for (PegThing* p = to->Parent(); p && p != this; p = p->Parent())
        if (p->RoutesPresses()) to = p;
    if (m.type == kPegMsgPointerMove && to != m_over) {
      if (m_over) {
        PegMessage leave(kPegMsgPointerLeave, m_over);
        leave.point = m.point;
        m_over->Message(leave);
      }
      m_over = to;
      PegMessage enter(kPegMsgPointerEnter, to);
      enter.point = m.point;
      to->Message(enter);
    }
  } else if (m.type == kPegMsgKeyDown || m.type == kPegMsgKeyUp) {
    if (PegThing* c = CurrentThing()) to = InputHolder(c, this);
  }
  PegMessage routed = m;
  routed.target = to;
  return to->Message(routed);
}

int PegPresentationManager::Message(const PegMessage& m) {
  switch (m.type) {
    case kPegMsgExit:
      if (m.source != this) return kPegLoopExit;
      // Posted when the last child went: a child that came back keeps the
      // loop; otherwise the first handling posts it once more and the
      // second ends the loop.
      if (First()) return 0;
      if (m.param == 0) {
        PegMessage again(kPegMsgExit, this, 1);
        again.source = this;
        if (PegMessageQueue* q = MessageQueue()) q->Post(again);
        return 0;
      }
      return kPegLoopExit;
    case kPegMsgDestroy:
      if (m.source && m.source != this && !m.source->Parent()) delete m.source;
      return 0;
    case kPegMsgResources: Invalidate(); return 0;
    case kPegMsgCurrent:
      if (m.source == this) {
        ResumeFocus();
        return 0;
      }
      return PegWindow::Message(m);
    case kPegMsgLanguage:
      // Every window hears of it, then everything is drawn again.
      TellAll(this, m);
      Invalidate();
      return 0;
    case kPegMsgKeyDown:
    case kPegMsgKeyUp:
      if (m.type == kPegMsgKeyDown) PegWindow::Message(m);
      return 0;  // the top of the tree: nobody above
    default: return PegWindow::Message(m);
  }
}

PegThing* PegPresentationManager::Remove(PegThing* what, bool draw) {
  // A window on top that goes with the focus in it gives the focus back.
  const bool hadFocus = what && what->Parent() == this && (what->Status() & kPegStatCurrent) &&
                        dynamic_cast<PegWindow*>(what);
  PegThing* gone = PegWindow::Remove(what, draw);
  if (gone && hadFocus) ResumeFocusLater();
  if (gone && !First()) {
    PegMessage m(kPegMsgExit, this);
    m.source = this;
    if (PegMessageQueue* q = MessageQueue()) q->Post(m);
  }
  return gone;
}

void PegPresentationManager::Center(PegThing* what) {
  if (!what) return;
  PegRect r = what->Rect();
  const int left = Rect().left + (Rect().Width() - r.Width()) / 2;
  const int top = Rect().top + (Rect().Height() - r.Height()) / 2;
  r.Shift(left - r.left, top - r.top);
  what->Resize(r);
}

PegThing* PegPresentationManager::CurrentThing() const {
  const PegThing* at = this;
  for (;;) {
    const PegThing* next = nullptr;
    for (PegThing* c = at->First(); c && !next; c = c->Next())
      if (c->Status() & kPegStatCurrent) next = c;
    if (!next) return at == this ? nullptr : const_cast<PegThing*>(at);
    at = next;
  }
}

void PegPresentationManager::SetCurrentThing(PegThing* what) {
  const SHORT how = m_givingBack ? kPegFocusGivenBack : 0;
  m_givingBack = false;
  // The new chain runs from `what` up to (not including) this object.
  std::vector<PegThing*> chain;
  for (PegThing* t = what; t && t != this; t = t->Parent()) chain.push_back(t);
  if (what && (chain.empty() || chain.back()->Parent() != this)) return;  // not on the screen
  const uint64_t move = ++m_focusMove;
  // Every handler below may move the focus itself; its call then did the
  // rest.
  auto overtaken = [&] { return m_focusMove != move; };
  auto inChain = [&](PegThing* t) {
    return std::find(chain.begin(), chain.end(), t) != chain.end();
  };
  std::vector<PegThing*> old;
  for (PegThing* t = CurrentThing(); t && t != this; t = t->Parent()) old.push_back(t);
  for (PegThing* t : old) {
    if (inChain(t)) continue;
    t->RemoveStatus(kPegStatCurrent);
    PegMessage m(kPegMsgNotCurrent, t);
    t->Message(m);
    if (overtaken()) return;
  }
  for (PegThing* t : chain) t->m_focusStamp = ++m_stamp;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    PegThing* t = *it;
    if (t->Status() & kPegStatCurrent) continue;
    t->AddStatus(kPegStatCurrent);
    PegMessage m(kPegMsgCurrent, t, how);
    t->Message(m);
    if (overtaken()) return;
  }
}

void PegPresentationManager::ResumeFocusLater() {
  if (m_closing || m_resume) return;
  m_resume = true;
  PegMessage resume(kPegMsgCurrent, this);
  resume.source = this;
  if (PegMessageQueue* q = MessageQueue()) q->Post(resume);
}

void PegPresentationManager::ResumeFocus() {
  if (!m_resume) return;
  m_resume = false;
  PegThing* const current = CurrentThing();
  PegThing* at = current ? current : First();  // the window below
  if (!at) return;
  // Down the children that had the focus last.
  for (;;) {
    PegThing* last = nullptr;
    for (PegThing* c = at->First(); c; c = c->Next())
      if (c->IsVisible() && c->m_focusStamp && (!last || c->m_focusStamp > last->m_focusStamp))
        last = c;
    if (!last) break;
    at = last;
  }
  if (at == current) return;
  m_givingBack = true;
  SetCurrentThing(at);
}

void PegPresentationManager::CapturePointer(PegThing* what) {
  if (m_capture) m_capture->RemoveStatus(kPegStatCapture);
  m_capture = what;
  if (what) what->AddStatus(kPegStatCapture);
}

void PegPresentationManager::ReleasePointer(PegThing* what) {
  if (m_capture != what || !what) return;
  what->RemoveStatus(kPegStatCapture);
  m_capture = nullptr;
}

void PegPresentationManager::Forget(PegThing* what) {
  auto within = [what](const PegThing* t) {
    for (; t; t = t->Parent())
      if (t == what) return true;
    return false;
  };
  if (within(m_capture)) {
    m_capture->RemoveStatus(kPegStatCapture);
    m_capture = nullptr;
  }
  if (within(m_over)) m_over = nullptr;
  // A subtree leaving the screen takes its current marks with it.
  for (PegThing* t = what; t;) {
    t->RemoveStatus(kPegStatCurrent);
    PegThing* next = nullptr;
    for (PegThing* c = t->First(); c && !next; c = c->Next())
      if (c->Status() & kPegStatCurrent) next = c;
    t = next;
  }
}

void PegPresentationManager::AddPending(const PegRect& r) { m_pending = m_pending | (r & Rect()); }

void PegPresentationManager::DrawPending() {
  PegScreen* s = Screen();
  if (!s || m_pending.IsEmpty()) return;
  const PegRect area = m_pending;
  m_pending = kPegEmptyRect;
  s->BeginDraw(this, area);
  Draw();
  s->EndDraw();
}
