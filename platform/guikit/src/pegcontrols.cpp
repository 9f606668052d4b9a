// Scroll bars, slider, animation window and slide animation of the GUI kit.
#include "peg/pegcontrols.h"

#include <algorithm>

#include "peg/pegmessage.h"
#include "peg/pegresource.h"
#include "peg/pegscreen.h"

namespace {

void Fill(PegScreen* s, const PegRect& r, PegColour c) {
  PegBrush b;
  b.filled = true;
  b.fill = c;
  b.width = 0;
  s->Rectangle(r, b);
}

// Sends a value message to `to`'s parent through the kit queue.
void Report(PegThing* from, WORD type, int value) {
  PegMessageQueue* q = PegThing::MessageQueue();
  if (!q || !from->Parent()) return;
  PegMessage m(type, from->Parent(), static_cast<SHORT>(value));
  m.source = from;
  q->Post(m);
}

}  // namespace

// ---------------------------------------------------------------------------
// Scroll bar

PegScrollBar::PegScrollBar(const PegRect& rect, bool vertical, WORD id)
    : PegThing(rect, id, kPegFrameNone), m_vertical(vertical) {
  AddStatus(kPegStatNonClient);
}

void PegScrollBar::SetRange(int min, int max, int visible) {
  m_min = min;
  m_max = std::max(min, max);
  m_visible = std::max(1, visible);
  m_value = std::clamp(m_value, m_min, m_max);
  Invalidate();
}

void PegScrollBar::SetValue(int value) {
  m_value = std::clamp(value, m_min, m_max);
  Invalidate();
}

int PegScrollBar::ArrowSize() const { return m_vertical ? Rect().Width() : Rect().Height(); }

int PegScrollBar::TrackLength() const {
  return std::max(0, (m_vertical ? Rect().Height() : Rect().Width()) - 2 * ArrowSize());
}

int PegScrollBar::ThumbLength() const {
  const int span = m_max - m_min + m_visible;
  return std::clamp(TrackLength() * m_visible / std::max(1, span), std::min(6, TrackLength()),
                    TrackLength());
}

PegRect PegScrollBar::ThumbRect() const {
  const int free = TrackLength() - ThumbLength();
  const int range = m_max - m_min;
  const int offset = range > 0 ? free * (m_value - m_min) / range : 0;
  PegRect r = Rect();
  const int start = (m_vertical ? r.top : r.left) + ArrowSize() + offset;
  if (m_vertical) {
    r.top = static_cast<SHORT>(start);
    r.bottom = static_cast<SHORT>(start + ThumbLength() - 1);
  } else {
    r.left = static_cast<SHORT>(start);
    r.right = static_cast<SHORT>(start + ThumbLength() - 1);
  }
  return r;
}

bool PegScrollBar::Change(int value) {
  value = std::clamp(value, m_min, m_max);
  if (value == m_value) return false;
  m_value = value;
  Invalidate();
  Report(this, m_vertical ? kPegMsgVScroll : kPegMsgHScroll, value);
  return true;
}

int PegScrollBar::Message(const PegMessage& m) {
  PegPresentationManager* pm = Presentation();
  const int origin = m_vertical ? Rect().top : Rect().left;
  const int end = m_vertical ? Rect().bottom : Rect().right;
  switch (m.type) {
    case kPegMsgPointerDown: {
      const int at = Along(m.point);
      const PegRect thumb = ThumbRect();
      const int thumbStart = m_vertical ? thumb.top : thumb.left;
      if (at < origin + ArrowSize()) {
        Change(m_value - 1);
      } else if (at > end - ArrowSize()) {
        Change(m_value + 1);
      } else if (thumb.Contains(m.point)) {
        m_dragging = true;
        m_grab = at - thumbStart;
        if (pm) pm->CapturePointer(this);
      } else {
        Change(m_value + (at < thumbStart ? -m_visible : m_visible));
      }
      return 0;
    }
    case kPegMsgPointerMove:
      if (m_dragging) {
        const int free = TrackLength() - ThumbLength();
        const int pos = Along(m.point) - m_grab - origin - ArrowSize();
        if (free > 0) Change(m_min + (pos * (m_max - m_min) + free / 2) / free);
      }
      return 0;
    case kPegMsgPointerUp:
      if (m_dragging) {
        m_dragging = false;
        if (pm) pm->ReleasePointer(this);
      }
      return 0;
    default: return PegThing::Message(m);
  }
}

void PegScrollBar::Draw() {
  PegScreen* s = Screen();
  if (!s || !IsVisible()) return;
  s->BeginDraw(this);
  Fill(s, Rect(), PegGetColour(kPegLightGray));
  const int a = ArrowSize();
  PegRect first = Rect(), last = Rect();
  if (m_vertical) {
    first.bottom = static_cast<SHORT>(first.top + a - 1);
    last.top = static_cast<SHORT>(last.bottom - a + 1);
  } else {
    first.right = static_cast<SHORT>(first.left + a - 1);
    last.left = static_cast<SHORT>(last.right - a + 1);
  }
  Fill(s, first, PegGetColour(kPegDarkGray));
  Fill(s, last, PegGetColour(kPegDarkGray));
  Fill(s, ThumbRect(), ColourValue(kPegColourSelected));
  s->EndDraw();
  ClearInvalid();
}

// ---------------------------------------------------------------------------
// Slider

PegSlider::PegSlider(const PegRect& rect, int min, int max, WORD id, WORD background, WORD thumb)
    : PegThing(rect, id, kPegFrameNone),
      m_min(min),
      m_max(std::max(min, max)),
      m_value(min),
      m_background(background),
      m_thumb(thumb) {
  AddStatus(kPegStatFocusBits);
}

int PegSlider::ThumbWidth() const {
  const PegBitmap* b = PegGetBitmap(m_thumb);
  return b ? b->width : 7;
}

int PegSlider::ThumbX() const {
  const int half = ThumbWidth() / 2;
  const int track = Rect().Width() - 2 * half - 1;
  const int range = m_max - m_min;
  return Rect().left + half + (range > 0 ? track * (m_value - m_min) / range : 0);
}

int PegSlider::ValueAt(int x) const {
  const int half = ThumbWidth() / 2;
  const int track = Rect().Width() - 2 * half - 1;
  if (track <= 0) return m_min;
  const int pos = std::clamp(x - Rect().left - half, 0, track);
  return m_min + (pos * (m_max - m_min) + track / 2) / track;
}

void PegSlider::SetValue(int value) {
  m_value = std::clamp(value, m_min, m_max);
  Invalidate();
}

bool PegSlider::Change(int value) {
  value = std::clamp(value, m_min, m_max);
  if (value == m_value) return false;
  m_value = value;
  Invalidate();
  Report(this, kPegMsgSliderChange, value);
  return true;
}

int PegSlider::Message(const PegMessage& m) {
  PegPresentationManager* pm = Presentation();
  switch (m.type) {
    case kPegMsgPointerDown:
      PegThing::Message(m);
      m_dragging = true;
      if (pm) pm->CapturePointer(this);
      Change(ValueAt(m.point.x));
      return 0;
    case kPegMsgPointerMove:
      if (m_dragging) Change(ValueAt(m.point.x));
      return 0;
    case kPegMsgPointerUp:
      if (m_dragging) {
        m_dragging = false;
        if (pm) pm->ReleasePointer(this);
      }
      return 0;
    case kPegMsgKeyDown:
      if (m.param == kPegKeyLeft || m.param == kPegKeyRight) {
        Change(m_value + (m.param == kPegKeyLeft ? -1 : 1));
        return 0;
      }
      return PegThing::Message(m);
    default: return PegThing::Message(m);
  }
}

void PegSlider::Draw() {
  PegScreen* s = Screen();
  if (!s || !IsVisible()) return;
  s->BeginDraw(this);
  if (const PegBitmap* bg = PegGetBitmap(m_background))
    s->BitmapStretch(Rect(), bg);
  else
    Fill(s, Rect(), ColourValue(kPegColourNormal));
  const int x = ThumbX(), half = ThumbWidth() / 2;
  if (const PegBitmap* t = PegGetBitmap(m_thumb)) {
    s->Bitmap({static_cast<SHORT>(x - half),
               static_cast<SHORT>(Rect().top + (Rect().Height() - t->height) / 2)},
              t);
  } else {
    Fill(s, {static_cast<SHORT>(x - half), Rect().top, static_cast<SHORT>(x + half), Rect().bottom},
         ColourValue(kPegColourSelected));
  }
  s->EndDraw();
  ClearInvalid();
}

// ---------------------------------------------------------------------------
// Animation window

PegAnimationWindow::PegAnimationWindow(const PegRect& rect, const std::vector<WORD>& frames,
                                       DWORD period)
    : PegWindow(rect, kPegFrameNone), m_frames(frames), m_period(std::max<DWORD>(1, period)) {}

void PegAnimationWindow::Start() {
  if (m_frames.empty()) return;
  m_running = true;
  SetTimer(1, m_period, m_period);
}

void PegAnimationWindow::Stop() {
  m_running = false;
  KillTimer(1);
}

int PegAnimationWindow::Message(const PegMessage& m) {
  if (m.type == kPegMsgTimer && m.param == 1 && m_running) {
    m_frame = (m_frame + 1) % m_frames.size();
    Invalidate();
    return 0;
  }
  if (m.type == kPegMsgHide) Stop();
  return PegWindow::Message(m);
}

void PegAnimationWindow::Draw() {
  PegScreen* s = Screen();
  if (!s || !IsVisible()) return;
  s->BeginDraw(this);
  const PegBitmap* b = m_frames.empty() ? nullptr : PegGetBitmap(m_frames[m_frame]);
  StandardBorder(ColourValue(kPegColourNormal), b == nullptr);
  if (b) s->Bitmap({ClientRect().left, ClientRect().top}, b);
  DrawChildren();
  s->EndDraw();
  ClearInvalid();
}

// ---------------------------------------------------------------------------
// Slide animation

PegSlideWindow::PegSlideWindow(const PegRect& rect, DWORD style) : PegWindow(rect, style) {}

void PegSlideWindow::Begin(int target, LONG state) {
  const int distance = target - Rect().left;
  const int steps = std::max<LONG>(1, m_slide.steps);
  m_slide.target = target;
  m_slide.state = state;
  m_slide.steps = steps;
  m_slide.step = distance / steps;
  SetTimer(kPegSlideTimer, static_cast<DWORD>(m_slide.period), static_cast<DWORD>(m_slide.period));
}

void PegSlideWindow::Open(int target, int steps, DWORD period) {
  m_home = Rect().left;
  m_openSteps = std::max(1, steps);
  m_slide.steps = m_openSteps;
  m_slide.period = static_cast<LONG>(std::max<DWORD>(1, period));
  Begin(target, 1);
}

void PegSlideWindow::Close() {
  m_slide.steps = m_openSteps;
  Begin(m_home, 2);
}

int PegSlideWindow::Message(const PegMessage& m) {
  if (m.type != kPegMsgTimer || m.param != static_cast<SHORT>(kPegSlideTimer))
    return PegWindow::Message(m);
  if (m_slide.state == 0) return 0;
  PegPresentationManager* pm = Presentation();
  const PegRect before = Rect();
  // The last step lands exactly on the target, whatever the rounding left.
  const int dx = m_slide.steps <= 1 ? m_slide.target - Rect().left : m_slide.step;
  Shift(dx, 0);
  if (pm) {
    pm->AddPending(before);
    Invalidate();
  }
  if (--m_slide.steps > 0) return 0;
  KillTimer(kPegSlideTimer);
  const LONG was = m_slide.state;
  m_slide.state = 0;
  m_slide.steps = 0;
  if (was == 1)
    Opened();
  else
    Closed();
  return 0;
}

// ---------------------------------------------------------------------------
// Vertical list

PegVerticalList::PegVerticalList(const PegRect& rect, WORD id, DWORD style)
    : PegWindow(rect, style) {
  SetId(id);
  SetType(kPegTypeVerticalList);
  SetSignals(static_cast<WORD>(1u << kPegSigListSelect));
}

void PegVerticalList::Add(PegThing* what, bool draw) { AddToEnd(what, draw); }

void PegVerticalList::AddToEnd(PegThing* what, bool draw) {
  if (!what) return;
  // An item reports becoming current to the list, which makes it selected.
  what->AddStatus(kPegStatFocusBits);
  what->SetSignals(static_cast<WORD>(what->SignalMask() | (1u << kPegSigFocusIn)));
  // Signals need an id; an item without one gets 2000 + its index.
  if (what->Id() == 0) what->SetId(static_cast<WORD>(2000 + Count()));
  PegWindow::AddToEnd(what, draw);
  Restack();
}

PegThing* PegVerticalList::Remove(PegThing* what, bool draw) {
  const int index = IndexOf(what);
  PegThing* gone = PegWindow::Remove(what, draw);
  if (gone && index == m_selected) m_selected = -1;
  if (gone && index < m_selected) --m_selected;
  Restack();
  return gone;
}

int PegVerticalList::Count() const {
  int n = 0;
  for (PegThing* c = First(); c; c = c->Next()) n += (c->Status() & kPegStatNonClient) ? 0 : 1;
  return n;
}

PegThing* PegVerticalList::Item(int index) const {
  int i = 0;
  for (PegThing* c = First(); c; c = c->Next()) {
    if (c->Status() & kPegStatNonClient) continue;
    if (i++ == index) return c;
  }
  return nullptr;
}

int PegVerticalList::IndexOf(const PegThing* what) const {
  int i = 0;
  for (PegThing* c = First(); c; c = c->Next()) {
    if (c->Status() & kPegStatNonClient) continue;
    if (c == what) return i;
    ++i;
  }
  return -1;
}

void PegVerticalList::Restack() {
  const PegRect& client = ClientRect();
  int y = client.top - m_offset;
  for (PegThing* c = First(); c; c = c->Next()) {
    if (c->Status() & kPegStatNonClient) continue;
    const int h = c->Rect().Height();
    const PegRect r = {client.left, static_cast<SHORT>(y), client.right,
                       static_cast<SHORT>(y + h - 1)};
    if (!(c->Rect() == r)) c->Resize(r);
    y += h;
  }
  Invalidate();
}

void PegVerticalList::ScrollIntoView(int index) {
  const PegThing* item = Item(index);
  if (!item) return;
  const PegRect& client = ClientRect();
  int top = item->Rect().top + m_offset - client.top;  // within the stack
  if (top < m_offset)
    m_offset = top;
  else if (top + item->Rect().Height() > m_offset + client.Height())
    m_offset = top + item->Rect().Height() - client.Height();
  Restack();
}

void PegVerticalList::SetSelected(int index) {
  PegThing* item = Item(index);
  if (!item) return;
  if (PegPresentationManager* pm = Presentation(); pm && IsVisible()) {
    pm->SetCurrentThing(item);  // the item's focus signal selects it
    return;
  }
  m_selected = index;
  ScrollIntoView(index);
}

int PegVerticalList::Message(const PegMessage& m) {
  if (m.type >= kPegMsgFirstSignal && (m.type - kPegMsgFirstSignal) % 16 == kPegSigFocusIn) {
    const int index = IndexOf(m.source);
    if (index >= 0 && index != m_selected) {
      m_selected = index;
      ScrollIntoView(index);
      CheckSendSignal(kPegSigListSelect);
    }
    return 0;
  }
  if (m.type == kPegMsgKeyDown && (m.param == kPegKeyUp || m.param == kPegKeyDown)) {
    const int next = m_selected + (m.param == kPegKeyUp ? -1 : 1);
    if (next >= 0 && next < Count()) {
      SetSelected(next);
      return 0;
    }
  }
  return PegWindow::Message(m);
}

// ---------------------------------------------------------------------------
// Combo box

namespace {

// The pop-up list tells its combo box which item was chosen.
class ComboPopup : public PegVerticalList {
 public:
  ComboPopup(const PegRect& r, PegComboBox* owner) : PegVerticalList(r, 1), m_owner(owner) {}
  // Deleted first (the kit tearing down), the list lets its box know.
  ~ComboPopup() override {
    if (m_owner) m_owner->ForgetPopup();
  }
  void Detach() { m_owner = nullptr; }
  int Message(const PegMessage& m) override {
    const int before = Selected();
    const int result = PegVerticalList::Message(m);
    if (m_owner && Selected() != before && m.type >= kPegMsgFirstSignal) {
      PegMessage chosen(kPegMsgFirstUser, m_owner, static_cast<SHORT>(Selected()));
      if (PegMessageQueue* q = MessageQueue()) q->Post(chosen);
    }
    return result;
  }

 private:
  PegComboBox* m_owner;
};

}  // namespace

PegComboBox::PegComboBox(const PegRect& rect, WORD id, DWORD style) : PegThing(rect, id, style) {
  AddStatus(kPegStatFocusBits);
  SetSignals(static_cast<WORD>(1u << kPegSigListSelect));
}

PegComboBox::~PegComboBox() { Close(); }

void PegComboBox::AddItem(const WCHAR* text) {
  m_items.emplace_back(text ? reinterpret_cast<const char16_t*>(text) : u"");
  if (m_selected < 0) m_selected = 0;
  Invalidate();
}

void PegComboBox::SetSelected(int index) {
  if (index < 0 || index >= Count()) return;
  m_selected = index;
  Invalidate();
}

const WCHAR* PegComboBox::SelectedText() const {
  return m_selected < 0 ? nullptr : reinterpret_cast<const WCHAR*>(m_items[m_selected].c_str());
}

void PegComboBox::Open() {
  PegPresentationManager* pm = Presentation();
  if (m_list || !pm || m_items.empty()) return;
  const PegFont* f = PegDefaultFont();
  const int h = (f ? f->height : 12) + 4;
  const int shown = std::min(Count(), 6);
  const PegRect r = {Rect().left, static_cast<SHORT>(Rect().bottom + 1), Rect().right,
                     static_cast<SHORT>(Rect().bottom + h * shown + 2)};
  m_list = new ComboPopup(r, this);
  for (const std::u16string& t : m_items)
    m_list->AddToEnd(new PegPrompt({0, 0, 1, static_cast<SHORT>(h - 1)},
                                   reinterpret_cast<const WCHAR*>(t.c_str()), 0,
                                   kPegFrameNone | kPegTextLeft | kPegStyleCopyText));
  pm->Add(m_list);
}

void PegComboBox::Close() {
  if (!m_list) return;
  PegVerticalList* list = m_list;
  m_list = nullptr;
  static_cast<ComboPopup*>(list)->Detach();
  if (list->Parent())
    list->Parent()->Destroy(list);
  else
    delete list;
  Invalidate();
}

int PegComboBox::Message(const PegMessage& m) {
  switch (m.type) {
    case kPegMsgPointerDown:
      PegThing::Message(m);
      if (IsOpen())
        Close();
      else
        Open();
      return 0;
    case kPegMsgFirstUser:
      if (m.param >= 0 && m.param < Count()) {
        m_selected = m.param;
        Close();
        CheckSendSignal(kPegSigListSelect);
      }
      return 0;
    default: return PegThing::Message(m);
  }
}

void PegComboBox::Draw() {
  PegScreen* s = Screen();
  if (!s || !IsVisible()) return;
  s->BeginDraw(this);
  StandardBorder(ColourValue(kPegColourNormal));
  const PegRect c = ClientRect();
  if (const WCHAR* t = SelectedText()) {
    const PegFont* f = PegDefaultFont();
    s->BeginDraw(this, c);
    s->DrawText({static_cast<SHORT>(c.left + 2),
                 static_cast<SHORT>(c.top + (c.Height() - s->TextHeight(f)) / 2)},
                t, ColourValue(kPegColourText), f);
    s->EndDraw();
  }
  s->EndDraw();
  ClearInvalid();
}
