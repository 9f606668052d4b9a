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
  // An item keeps its id, 0 among them: its owner may read it as the row's
  // value (the kit lets a list's items signal without one).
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

int PegVerticalList::StackHeight() const {
  int h = 0;
  for (PegThing* c = First(); c; c = c->Next())
    if (!(c->Status() & kPegStatNonClient)) h += c->Rect().Height();
  return h;
}

void PegVerticalList::SetOffset(int offset) {
  m_offset = std::clamp(offset, 0, std::max(0, StackHeight() - ClientRect().Height()));
  Restack();
}

void PegVerticalList::Restack() {
  const PegRect area = ItemArea();
  int y = area.top - m_offset;
  for (PegThing* c = First(); c; c = c->Next()) {
    if (c->Status() & kPegStatNonClient) continue;
    const int h = c->Rect().Height();
    const PegRect r = {area.left, static_cast<SHORT>(y), area.right, static_cast<SHORT>(y + h - 1)};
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

// ---------------------------------------------------------------------------
// Spin button

PegSpinButton::PegSpinButton(const PegRect& rect, WORD id, DWORD style, bool vertical)
    : PegThing(rect, id, style), m_vertical(vertical) {}

int PegSpinButton::Message(const PegMessage& m) {
  if (m.type != kPegMsgPointerDown) return PegThing::Message(m);
  if (!(Style() & kPegStyleEnabled)) return 0;
  const bool first = m_vertical ? m.point.y < Rect().top + Rect().Height() / 2
                                : m.point.x < Rect().left + Rect().Width() / 2;
  Report(this, m_vertical ? kPegMsgVScroll : kPegMsgHScroll, first ? -1 : 1);
  return 0;
}

void PegSpinButton::Draw() {
  PegScreen* s = Screen();
  if (!s || !IsVisible()) return;
  s->BeginDraw(this);
  Fill(s, Rect(), PegGetColour(kPegLightGray));
  PegRect a = Rect(), b = Rect();
  if (m_vertical) {
    a.bottom = static_cast<SHORT>(a.top + a.Height() / 2 - 1);
    b.top = static_cast<SHORT>(a.bottom + 1);
  } else {
    a.right = static_cast<SHORT>(a.left + a.Width() / 2 - 1);
    b.left = static_cast<SHORT>(a.right + 1);
  }
  // Each arrow a filled triangle pointing away from the middle.
  const PegColour ink = PegGetColour((Style() & kPegStyleEnabled) ? kPegBlack : kPegDarkGray);
  for (int which = 0; which < 2; ++which) {
    const PegRect& r = which ? b : a;
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    const int half = std::max(1, std::min(r.Width(), r.Height()) / 3);
    for (int k = 0; k <= half; ++k) {
      const int tip = which ? half - k : k;  // distance from the tip
      PegRect line;
      if (m_vertical) {
        const int y = cy - half / 2 + k;
        line = {static_cast<SHORT>(cx - tip), static_cast<SHORT>(y), static_cast<SHORT>(cx + tip),
                static_cast<SHORT>(y)};
      } else {
        const int x = cx - half / 2 + k;
        line = {static_cast<SHORT>(x), static_cast<SHORT>(cy - tip), static_cast<SHORT>(x),
                static_cast<SHORT>(cy + tip)};
      }
      Fill(s, line, ink);
    }
  }
  s->EndDraw();
  ClearInvalid();
}

// ---------------------------------------------------------------------------
// List window

PegListWindow::PegListWindow(const PegRect& rect, WORD id, DWORD style)
    : PegVerticalList(rect, id, style) {}

PegRect PegListWindow::ItemArea() const {
  PegRect r = ClientRect();
  if (m_bar) r.right = static_cast<SHORT>(m_bar->Rect().left - 1);
  return r;
}

void PegListWindow::Restack() {
  if (m_restacking) return;
  m_restacking = true;
  const PegRect& c = ClientRect();
  const bool needed = StackHeight() > c.Height();
  if (needed && !m_bar) {
    m_bar = new PegScrollBar(
        {static_cast<SHORT>(c.right - kPegSpinArrow + 1), c.top, c.right, c.bottom}, true);
    PegWindow::AddToEnd(m_bar, false);
  } else if (!needed && m_bar) {
    PegScrollBar* bar = m_bar;
    m_bar = nullptr;
    PegWindow::Remove(bar, false);
    delete bar;
    SetOffset(0);
  }
  PegVerticalList::Restack();
  if (m_bar) {
    m_bar->SetRange(0, StackHeight() - c.Height(), c.Height());
    m_bar->SetValue(Offset());
  }
  m_restacking = false;
}

int PegListWindow::Message(const PegMessage& m) {
  if (m.type == kPegMsgVScroll && m_bar && m.source == m_bar) {
    SetOffset(m.param);
    return 0;
  }
  return PegVerticalList::Message(m);
}

// ---------------------------------------------------------------------------
// Grid

PegGrid::PegGrid(const PegRect& rect, int rows, int columns, WORD id, DWORD style)
    : PegThing(rect, id, (style & ~static_cast<DWORD>(kPegFrameMask)) | kPegFrameNone),
      m_widths(static_cast<size_t>(std::max(0, columns)), 0),
      m_heights(static_cast<size_t>(std::max(0, rows)), 0) {
  SetType(kPegTypeGrid);
}

void PegGrid::SetPadding(int pixels) {
  m_padding = std::max(0, pixels);
  PlaceAll();
}

void PegGrid::SetBorder(int pixels) {
  m_border = std::max(0, pixels);
  PlaceAll();
}

void PegGrid::SetColumnWidth(int column, int width, bool force) {
  if (column < 0 || column >= Columns()) return;
  const int w = std::max(0, width) + Extra();
  int& now = m_widths[static_cast<size_t>(column)];
  if (force || w > now) now = w;
  PlaceAll();
}

void PegGrid::SetRowHeight(int row, int height, bool force) {
  if (row < 0 || row >= Rows()) return;
  const int h = std::max(0, height) + Extra();
  int& now = m_heights[static_cast<size_t>(row)];
  if (force || h > now) now = h;
  PlaceAll();
}

int PegGrid::ColumnWidth(int column) const {
  return column >= 0 && column < Columns() ? m_widths[static_cast<size_t>(column)] : 0;
}

int PegGrid::RowHeight(int row) const {
  return row >= 0 && row < Rows() ? m_heights[static_cast<size_t>(row)] : 0;
}

PegRect PegGrid::CellRect(int row, int column, int rowSpan, int columnSpan) const {
  const PegRect& c = ClientRect();
  int x = c.left, y = c.top, w = 0, h = 0;
  for (int i = 0; i < column; ++i) x += ColumnWidth(i);
  for (int i = 0; i < row; ++i) y += RowHeight(i);
  for (int i = column; i < column + columnSpan; ++i) w += ColumnWidth(i);
  for (int i = row; i < row + rowSpan; ++i) h += RowHeight(i);
  return {static_cast<SHORT>(x), static_cast<SHORT>(y), static_cast<SHORT>(x + w - 1),
          static_cast<SHORT>(y + h - 1)};
}

bool PegGrid::SetCell(int row, int column, PegThing* what, int rowSpan, int columnSpan,
                      BYTE flags) {
  if (!what || row < 0 || column < 0 || rowSpan < 1 || columnSpan < 1 || row + rowSpan > Rows() ||
      column + columnSpan > Columns())
    return false;
  for (auto it = m_cells.begin(); it != m_cells.end(); ++it) {
    if (it->row == row && it->column == column) {
      PegThing* old = it->what;
      m_cells.erase(it);
      if (old != what) {
        Remove(old, false);
        delete old;
      }
      break;
    }
  }
  if (what->Parent() && what->Parent() != this) what->Parent()->Remove(what, false);
  if (what->Parent() != this) AddToEnd(what, false);
  m_cells.push_back({row, column, rowSpan, columnSpan, flags, what});
  // A one-cell object widens its column and row to hold it.
  if (columnSpan == 1 && !(flags & kPegCellFill)) {
    int& w = m_widths[static_cast<size_t>(column)];
    w = std::max(w, what->Rect().Width() + Extra());
  }
  if (rowSpan == 1 && !(flags & kPegCellFill)) {
    int& h = m_heights[static_cast<size_t>(row)];
    h = std::max(h, what->Rect().Height() + Extra());
  }
  PlaceAll();
  return true;
}

PegThing* PegGrid::Cell(int row, int column) const {
  for (const Entry& e : m_cells)
    if (e.row == row && e.column == column) return e.what;
  return nullptr;
}

void PegGrid::Place(const Entry& e) {
  const PegRect cell = CellRect(e.row, e.column, e.rowSpan, e.columnSpan);
  const int before = m_border + m_padding / 2;
  const int after = m_border + (m_padding - m_padding / 2);
  const PegRect inner = {
      static_cast<SHORT>(cell.left + before), static_cast<SHORT>(cell.top + before),
      static_cast<SHORT>(cell.right - after), static_cast<SHORT>(cell.bottom - after)};
  PegRect r;
  if (e.flags & kPegCellFill) {
    r = inner;
  } else {
    const int w = e.what->Rect().Width(), h = e.what->Rect().Height();
    int x = inner.left, y = inner.top;
    if (e.flags & kPegCellCentreX) x += (inner.Width() - w) / 2;
    if (e.flags & kPegCellCentreY) y += (inner.Height() - h) / 2;
    r = {static_cast<SHORT>(x), static_cast<SHORT>(y), static_cast<SHORT>(x + w - 1),
         static_cast<SHORT>(y + h - 1)};
  }
  if (!(e.what->Rect() == r)) e.what->Resize(r);
}

void PegGrid::PlaceAll() {
  for (const Entry& e : m_cells) Place(e);
  Invalidate();
}

void PegGrid::Resize(const PegRect& rect) {
  PegThing::Resize(rect);
  PlaceAll();
}

void PegGrid::Draw() {
  PegScreen* s = Screen();
  if (!s || !IsVisible()) return;
  s->BeginDraw(this);
  Fill(s, Rect(), ColourValue(kPegColourNormal));
  const PegColour ink = PegGetColour(kPegDarkGray);
  const PegRect all = CellRect(0, 0, Rows(), Columns());
  if (m_border > 0) {
    const DWORD style = Style();
    // Lines fill the border pixels on each side of a boundary.
    if (style & kPegGridColumnLines) {
      for (int i = 1; i < Columns(); ++i) {
        const int x = CellRect(0, i).left;
        Fill(s,
             {static_cast<SHORT>(x - m_border), all.top, static_cast<SHORT>(x + m_border - 1),
              all.bottom},
             ink);
      }
    }
    if (style & kPegGridRowLines) {
      for (int i = 1; i < Rows(); ++i) {
        const int y = CellRect(i, 0).top;
        Fill(s,
             {all.left, static_cast<SHORT>(y - m_border), all.right,
              static_cast<SHORT>(y + m_border - 1)},
             ink);
      }
    }
    if (style & kPegGridFrame) {
      const SHORT b = static_cast<SHORT>(m_border - 1);
      Fill(s, {all.left, all.top, all.right, static_cast<SHORT>(all.top + b)}, ink);
      Fill(s, {all.left, static_cast<SHORT>(all.bottom - b), all.right, all.bottom}, ink);
      Fill(s, {all.left, all.top, static_cast<SHORT>(all.left + b), all.bottom}, ink);
      Fill(s, {static_cast<SHORT>(all.right - b), all.top, all.right, all.bottom}, ink);
    }
  }
  DrawChildren();
  s->EndDraw();
  ClearInvalid();
}
