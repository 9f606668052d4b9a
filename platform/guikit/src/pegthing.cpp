// GUI kit base object: tree links, messages, signals, drawing frame.
#include "peg/pegthing.h"

#include <algorithm>

#include "peg/pegcontrols.h"
#include "peg/pegkit.h"
#include "peg/pegresource.h"
#include "pegfill.h"

// Base of the widget tree, with the rectangle arithmetic it rests on and a simple text prompt.
// Each object heads a singly linked list of children, first on top, and deletes them with itself.
// Changes of position or content call Invalidate, which hands the area to the presentation
// manager; a paint message later leads to Draw, which paints frame, background and children inside
// nested screen clips. Signals to the parent go through the message queue, while show, hide and
// broadcast messages are direct calls. Queue, timers, screen and manager all come from the current
// PegKit, and most uses do nothing without one.
PegRect PegRect::operator&(const PegRect& o) const {
  // Rectangles that do not meet give an inverted one, such as left 10 and right 5, which users
  // like Invalidate test with IsEmpty.
  PegRect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
            std::min(bottom, o.bottom)};
  return r;
}

PegRect PegRect::operator|(const PegRect& o) const {
  // An empty rectangle adds nothing, so an accumulator such as m_invalid can start out empty
  // without pulling the result towards its coordinates.
  if (IsEmpty()) return o;
  if (o.IsEmpty()) return *this;
  return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right),
          std::max(bottom, o.bottom)};
}

void PegRect::Shift(int dx, int dy) {
  left = static_cast<SHORT>(left + dx);
  right = static_cast<SHORT>(right + dx);
  top = static_cast<SHORT>(top + dy);
  bottom = static_cast<SHORT>(bottom + dy);
}

namespace {
// One observer serves all objects; setting another replaces it.
PegThing::DeletionObserver gDeletionObserver = nullptr;
}  // namespace

PegThing::PegThing(const PegRect& rect, WORD id, DWORD style)
    : m_rect(rect), m_client(rect), m_style(style), m_id(id) {
  // These are palette entries, not pixel values; ColourValue translates them when drawing.
  m_colours[kPegColourNormal] = kPegWhite;
  m_colours[kPegColourSelected] = kPegBlue;
  m_colours[kPegColourText] = kPegBlack;
  m_colours[kPegColourSelectedText] = kPegWhite;
  UpdateClient();
}

PegThing::~PegThing() {
  // Makes Destroy ignore this object if something called during the teardown asks for it again.
  m_destroying = true;
  // The messages of the whole tree go in one pass of the queue; a widget
  // below skips its own while nothing was posted since.
  // The kit looked up once: every widget of a closing screen comes here.
  PegKit* kit = PegKit::Current();
  PegMessageQueue* q = kit ? &kit->Queue() : nullptr;
  // A stamp is the queue's post count at the purge plus one, which leaves 0 for "not purged". A
  // purge at 41 posts gives 42, and one more post makes the comparison 43 against 42, so the stamp
  // has expired.
  const auto purged = [q](uint64_t stamp) { return stamp != 0 && q->Posts() + 1 == stamp; };
  uint64_t stamp = q && purged(m_purgedAt) ? m_purgedAt : 0;
  // Without children there is no tree to walk; a single object is handled by the Purge further
  // down.
  if (q && !stamp && m_first) {
    // The presentation manager has no parent, so it is in no tree but its
    // own; messages to it (a paint posted at start) need no walk.
    const PegThing* pm = &kit->Presentation();
    stamp = q->PurgeTree(this, pm && !pm->Parent() ? pm : nullptr) + 1;
  }
  while (PegThing* c = m_first) {
    m_first = c->m_next;
    // Cutting the links before the delete keeps the child's destructor from searching this list
    // for itself.
    c->m_parent = nullptr;
    c->m_next = nullptr;
    c->m_purgedAt = stamp;
    delete c;
  }
  if (m_parent) {
    // Deleted while still linked: unlink so the parent keeps no dangling
    // child (an owner such as a notebook may hold it outside its list).
    PegThing** p = &m_parent->m_first;
    while (*p && *p != this) p = &(*p)->m_next;
    if (*p) *p = m_next;
  }
  // The manager must drop its references to this object, but it cannot be asked while it is itself
  // being destroyed.
  if (kit && &kit->Presentation() != this) kit->Presentation().Forget(this);
  if (kit) kit->Timers().StopAll(this);
  // Needed when no tree purge was made or when a message was posted while the children were being
  // deleted.
  if (q && !purged(stamp)) q->Purge(this);
  // Destructors of derived classes have already run here, so the observer sees only the PegThing
  // part.
  if (gDeletionObserver) gDeletionObserver(this);
}

void PegThing::SetDeletionObserver(DeletionObserver observer) { gDeletionObserver = observer; }

PegMessageQueue* PegThing::MessageQueue() {
  PegKit* k = PegKit::Current();
  return k ? &k->Queue() : nullptr;
}
PegPresentationManager* PegThing::Presentation() {
  PegKit* k = PegKit::Current();
  return k ? &k->Presentation() : nullptr;
}
PegScreen* PegThing::Screen() {
  PegKit* k = PegKit::Current();
  return k ? &k->Screen() : nullptr;
}
PegTimerManager* PegThing::TimerManager() {
  PegKit* k = PegKit::Current();
  return k ? &k->Timers() : nullptr;
}

// The widths must match the number of rings StandardBorder draws for the same style, or the client
// area would overlap the frame or leave a gap.
int PegThing::FrameWidth() const {
  switch (m_style & kPegFrameMask) {
    case kPegFrameThin: return 1;
    case kPegFrameRaised:
    case kPegFrameRecessed: return 2;
    case kPegFrameThick: return 5;
    default: return 0;
  }
}

// Has to run after every change of m_rect or the frame style. Shift is the exception, as it moves
// both rectangles alike.
void PegThing::UpdateClient() {
  const int w = FrameWidth();
  m_client = m_rect;
  m_client.left = static_cast<SHORT>(m_client.left + w);
  m_client.top = static_cast<SHORT>(m_client.top + w);
  m_client.right = static_cast<SHORT>(m_client.right - w);
  m_client.bottom = static_cast<SHORT>(m_client.bottom - w);
}

// Nothing is invalidated here, so a visible change needs a repaint from the caller.
void PegThing::SetStyle(DWORD style) {
  m_style = style;
  UpdateClient();
}

PegColour PegThing::ColourValue(BYTE slot) const { return PegGetColour(GetColour(slot)); }

void PegThing::SetVisible(bool v) {
  if (v)
    m_status |= kPegStatVisible;
  else
    m_status &= ~kPegStatVisible;
  // The whole subtree takes the same state, whatever each child had before.
  for (PegThing* c = m_first; c; c = c->m_next) c->SetVisible(v);
}

void PegThing::Link(PegThing* what, bool atEnd, bool draw) {
  if (!what || what == this) return;
  // An object has one parent at most. Leaving the old one also clears m_next, which the append
  // below relies on to end the list.
  if (what->m_parent) what->m_parent->Remove(what, draw);
  what->m_parent = this;
  if (atEnd) {
    PegThing** p = &m_first;
    while (*p) p = &(*p)->m_next;
    *p = what;
  } else {
    // The head of the list is drawn last, so Add puts the object on top of its siblings and
    // AddToEnd beneath them.
    what->m_next = m_first;
    m_first = what;
  }
  // Under a hidden parent nothing is sent; SetVisible reaches the child when the parent is shown.
  if (IsVisible()) {
    PegMessage show(kPegMsgShow, what);
    what->Message(show);
    if (draw) what->Invalidate();
  }
}

void PegThing::Add(PegThing* what, bool draw) { Link(what, false, draw); }
void PegThing::AddToEnd(PegThing* what, bool draw) { Link(what, true, draw); }

// Takes a direct child out and hands its ownership to the caller; anything else returns null and
// changes nothing.
PegThing* PegThing::Remove(PegThing* what, bool draw) {
  if (!what || what->m_parent != this) return nullptr;
  PegThing** p = &m_first;
  while (*p && *p != what) p = &(*p)->m_next;
  if (!*p) return nullptr;
  if (draw && what->IsVisible()) Invalidate(what->Rect());
  *p = what->m_next;
  what->m_next = nullptr;
  what->m_parent = nullptr;
  // The link is already cut at this point, so the manager works with a tree that no longer holds
  // the object.
  if (PegPresentationManager* pm = Presentation()) pm->Forget(what);
  if (what->IsVisible()) {
    PegMessage hide(kPegMsgHide, what);
    what->Message(hide);
  }
  return what;
}

void PegThing::Destroy(PegThing* what) {
  // The flag set below makes a second request harmless while the first is still queued.
  if (!what || what->m_destroying) return;
  // A modal window must end its modal state, here with result 0, before it goes.
  if (auto* w = dynamic_cast<PegWindow*>(what); w && w->IsModal()) w->EndModal(0);
  PegMessageQueue* q = MessageQueue();
  PegPresentationManager* pm = Presentation();
  what->m_destroying = true;
  PegMessage m(kPegMsgDestroy, pm);
  // The message is addressed to the manager and carries the doomed object as its source.
  m.source = what;
  // Its deletion is queued before it leaves the tree, so that it is gone
  // before the focus it took away comes back below it.
  const bool later = q && pm && q->Post(m);
  if (what->m_parent) what->m_parent->Remove(what);
  if (!later) delete what;  // nobody would delete it later
}

// Direct children are checked before any grandchild, so a near match wins over a deeper one in an
// earlier branch. An id of 0 means unnamed and is never found.
PegThing* PegThing::Find(WORD id, bool recursive) const {
  if (id == 0) return nullptr;
  for (PegThing* c = m_first; c; c = c->m_next)
    if (c->m_id == id) return c;
  if (recursive)
    for (PegThing* c = m_first; c; c = c->m_next)
      if (PegThing* f = c->Find(id, true)) return f;
  return nullptr;
}

void PegThing::Shift(int dx, int dy) {
  // Resizing in place shifts by nothing: the whole subtree need not be walked.
  if (dx == 0 && dy == 0) return;
  m_rect.Shift(dx, dy);
  m_client.Shift(dx, dy);
  for (PegThing* c = m_first; c; c = c->m_next) c->Shift(dx, dy);
}

void PegThing::Resize(const PegRect& rect) {
  const bool shown = IsVisible();
  // Invalidate clips to m_rect, so the old area must be reported before the change and the new one
  // after it.
  if (shown) Invalidate();
  const int dx = rect.left - m_rect.left, dy = rect.top - m_rect.top;
  // Children follow the top-left corner and keep their size: moving left from 10 to 15 shifts them
  // by 5, while a new width alone leaves them in place.
  for (PegThing* c = m_first; c; c = c->m_next) c->Shift(dx, dy);
  m_rect = rect;
  UpdateClient();
  if (shown) Invalidate();
}

// Reaches direct children only, by direct calls. Each gets its own copy so that the target can
// name it, and their results are dropped.
void PegThing::Broadcast(const PegMessage& m) {
  for (PegThing* c = m_first; c;) {
    PegThing* next = c->m_next;  // a handler may remove itself
    PegMessage copy = m;
    copy.target = c;
    c->Message(copy);
    c = next;
  }
}

void PegThing::Invalidate() { Invalidate(m_rect); }

void PegThing::Invalidate(const PegRect& r) {
  if (!IsVisible()) return;
  const PegRect part = r & m_rect;
  if (part.IsEmpty()) return;
  // Collects the area until a Draw clears it.
  m_invalid = m_invalid | part;
  if (PegPresentationManager* pm = Presentation()) pm->AddPending(part);
}

// Returns true only if the signal was queued. The parent handles it later from the queue, not
// inside this call.
bool PegThing::CheckSendSignal(BYTE n) {
  // The range test comes first because m_signals is tested one bit per signal, 0 to 15.
  if (n > 15 || !(m_signals & (1u << n)) || !m_parent) return false;
  // Only a list's items signal without an id: the list knows them by the
  // message's source.
  if (m_id == 0 && dynamic_cast<const PegVerticalList*>(m_parent) == nullptr) return false;
  PegMessageQueue* q = MessageQueue();
  if (!q) return false;
  PegMessage m(PegSignalType(m_id, n), m_parent, static_cast<SHORT>(m_id));
  m.source = this;
  return q->Post(m);
}

void PegThing::SetTimer(WORD id, DWORD first, DWORD period) {
  // Without a kit no timer is started and the caller is not told. Timers left running are stopped
  // by the destructor.
  if (PegTimerManager* t = TimerManager()) t->Start(this, id, first, period);
}

void PegThing::KillTimer(WORD id) {
  if (PegTimerManager* t = TimerManager()) t->Stop(this, id);
}

int PegThing::Message(const PegMessage& m) {
  switch (m.type) {
    case kPegMsgShow: SetVisible(true); return 0;
    case kPegMsgHide: SetVisible(false); return 0;
    case kPegMsgResize: Resize(m.rect); return 0;
    case kPegMsgPaint: Draw(); return 0;
    case kPegMsgCurrent:
      // Focus that merely returns to this object repaints it but raises no signal.
      if (m.param != kPegFocusGivenBack) CheckSendSignal(kPegSigFocusIn);
      Invalidate();
      return 0;
    case kPegMsgNotCurrent:
      CheckSendSignal(kPegSigFocusOut);
      Invalidate();
      return 0;
    case kPegMsgPointerDown:
      if (IsFocusable())
        if (PegPresentationManager* pm = Presentation()) pm->SetCurrentThing(this);
      return 0;
    case kPegMsgKeyDown:
    case kPegMsgKeyUp:
      // Keys this object does not use go up to its parent.
      return m_parent ? m_parent->Message(m) : 0;
    default: return 0;
  }
}

void PegThing::StandardBorder(PegColour fill, bool doFill) {
  PegScreen* s = Screen();
  if (!s) return;
  if (doFill) {
    PegBrush b;
    b.filled = true;
    b.fill = fill;
    // No outline from the brush: the frame is drawn separately below.
    b.width = 0;
    PegFillUncovered(*this, *s, m_client, b);
  }
  const int w = FrameWidth();
  if (w == 0) return;
  const PegColour dark = PegGetColour(kPegDarkGray), light = PegGetColour(kPegWhite),
                  black = PegGetColour(kPegBlack), grey = PegGetColour(kPegLightGray);
  PegBrush line;
  line.width = 1;
  // Draws one ring, `inset` pixels inside the edge. The bottom and right lines come last, so the
  // top-right and bottom-left corners take the second colour.
  auto box = [&](int inset, PegColour topLeft, PegColour bottomRight) {
    const int l = m_rect.left + inset, t = m_rect.top + inset, r = m_rect.right - inset,
              b2 = m_rect.bottom - inset;
    line.line = topLeft;
    s->Line(l, t, r, t, line);
    s->Line(l, t, l, b2, line);
    line.line = bottomRight;
    s->Line(l, b2, r, b2, line);
    s->Line(r, t, r, b2, line);
  };
  switch (m_style & kPegFrameMask) {
    case kPegFrameThin: box(0, black, black); break;
    case kPegFrameRaised:
      box(0, light, black);
      box(1, grey, dark);
      break;
    case kPegFrameRecessed:
      box(0, dark, light);
      box(1, black, grey);
      break;
    case kPegFrameThick:
      box(0, black, black);
      // Three plain rings between the outer and inner edges make up the five pixels of FrameWidth.
      for (int i = 1; i < 4; ++i) box(i, grey, grey);
      box(4, dark, light);
      break;
    default: break;
  }
}

void PegThing::DrawChildren() {
  PegScreen* s = Screen();
  if (!s || !m_first) return;
  s->BeginDraw(this, m_client);
  const PegRect clip = s->Clip();
  // Back to front: the first child is on top; children under one that
  // covers the whole clip would be painted over, so drawing starts there.
  std::vector<PegThing*> order;
  for (PegThing* c = m_first; c; c = c->m_next) {
    order.push_back(c);
    // Everything after this child in the list lies beneath it and would not show. A hidden or
    // transparent child does not stop the search.
    if (c->Hides(clip)) break;
  }
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    PegThing* c = *it;
    if (!c->IsVisible()) continue;
    const bool nonClient = (c->m_status & kPegStatNonClient) != 0;
    if (!nonClient && !c->m_rect.Overlaps(clip)) continue;
    c->Draw();
  }
  s->EndDraw();
}

bool PegThing::Hides(const PegRect& r) const {
  // The last test holds only when r lies wholly inside this object.
  return IsVisible() && !(m_status & (kPegStatNonClient | kPegStatTransparent)) &&
         (m_rect & r) == r;
}

bool PegThing::ChildHides(const PegRect& r) const {
  for (PegThing* c = m_first; c; c = c->m_next)
    if (c->Hides(r)) return true;
  return false;
}

void PegThing::Draw() {
  PegScreen* s = Screen();
  if (!s || !IsVisible()) return;
  s->BeginDraw(this);
  // Frame only; the background follows separately so that it can be left out.
  StandardBorder(0, false);
  PegBrush fill;
  fill.filled = true;
  fill.fill = ColourValue((m_style & kPegStyleHighlight) ? kPegColourSelected : kPegColourNormal);
  fill.width = 0;
  // When one child covers all of the visible client area, filling it first would be wasted and
  // could flicker.
  if (!ChildHides(s->Clip() & m_client)) PegFillUncovered(*this, *s, m_client, fill);
  DrawChildren();
  s->EndDraw();
  ClearInvalid();
}

// ---------------------------------------------------------------------------
// Prompt

PegPrompt::PegPrompt(const PegRect& rect, const WCHAR* text, WORD id, DWORD style, WORD font)
    : PegThing(rect, id, style), m_font(font) {
  SetType(kPegTypePrompt);
  DataSet(text);
}

PegPrompt::PegPrompt(const PegRect& rect, WORD textId, WORD id, DWORD style, WORD font)
    : PegPrompt(rect, PegLookupString(textId), id, style, font) {
  // The text was looked up once, in the language set at that moment; only its id is kept here.
  m_textId = textId;
}

void PegPrompt::DataSet(const WCHAR* text) {
  if ((Style() & kPegStyleCopyText) && text) {
    // Without the copy style only the pointer is kept, so the caller's text must outlive the
    // prompt or the next DataSet.
    m_copy = text;
    m_text = m_copy.c_str();
  } else {
    m_text = text;
  }
  Invalidate();
}

const PegFont* PegPrompt::Font() const {
  const PegFont* f = PegGetFont(m_font);
  // An unknown font number falls back to the default font.
  return f ? f : PegDefaultFont();
}

void PegPrompt::Draw() {
  PegScreen* s = Screen();
  if (!s || !IsVisible()) return;
  const bool hi = (Style() & kPegStyleHighlight) != 0;
  s->BeginDraw(this);
  StandardBorder(ColourValue(hi ? kPegColourSelected : kPegColourNormal));
  if (m_text && *m_text) {
    const PegFont* f = Font();
    const PegRect& c = ClientRect();
    int x = c.left + 1;
    // Right alignment wins if both flags are set, and with neither the text is centred: 40 pixels
    // of text in a client 100 wide start 30 from its left.
    if (Style() & kPegTextRight)
      x = c.right - s->TextWidth(m_text, f);
    else if (!(Style() & kPegTextLeft))
      x = c.left + (c.Width() - s->TextWidth(m_text, f)) / 2;
    const int y = c.top + (c.Height() - s->TextHeight(f)) / 2;
    // The inner frame limits the text to the client area, so a long one cannot run over the
    // border.
    s->BeginDraw(this, c);
    s->DrawText({static_cast<SHORT>(x), static_cast<SHORT>(y)}, m_text,
                ColourValue(hi ? kPegColourSelectedText : kPegColourText), f);
    s->EndDraw();
  }
  s->EndDraw();
  ClearInvalid();
}
