// The Maps screen's list and options pop-up; see maplistwidgets.h.
#include "mapscreens/maplistwidgets.h"

#include "peg/pegmessage.h"
#include "peg/pegresource.h"
#include "peg/pegscreen.h"
#include "peg/pegstring.h"
#include "ui/icontext.h"

namespace {

constexpr DWORD kSelectedStyle = kPegStyleHighlight;
constexpr WORD kToggleSignal = 0x80B4;  // signal 4 of id 11

bool IsSignal(const PegMessage& m, BYTE n) {
  return m.type >= kPegMsgFirstSignal && (m.type - kPegMsgFirstSignal) % 16 == n;
}

// Left, right or centred by the prompt's alignment style, vertically
// centred; clipped to `area`.
void DrawAligned(PegScreen* s, const PegThing& t, const PegRect& area, const WCHAR* text,
                 const PegFont* font, PegColour colour) {
  if (text == nullptr || *text == 0) return;
  int x = area.left + (area.Width() - s->TextWidth(text, font)) / 2;
  if (t.Style() & kPegTextLeft)
    x = area.left;
  else if (t.Style() & kPegTextRight)
    x = area.right - s->TextWidth(text, font);
  const int y = area.top + (area.Height() - s->TextHeight(font) + 1) / 2;
  s->BeginDraw(&t, area);
  s->DrawText({static_cast<SHORT>(x), static_cast<SHORT>(y)}, text, colour, font);
  s->EndDraw();
}

PegRect Clip(const PegRect& a, const PegRect& b) {
  PegRect r = a;
  if (b.left > r.left) r.left = b.left;
  if (b.top > r.top) r.top = b.top;
  if (b.right < r.right) r.right = b.right;
  if (b.bottom < r.bottom) r.bottom = b.bottom;
  return r;
}

}  // namespace

int BitmapWidth(WORD id) {
  const PegBitmap* b = PegGetBitmap(id);
  return b ? b->width : 0;
}

int BitmapHeight(WORD id) {
  const PegBitmap* b = PegGetBitmap(id);
  return b ? b->height : 0;
}

// ---------------------------------------------------------------------------

void MapLabel::Draw() {
  PegScreen* s = Screen();
  if (s == nullptr || !IsVisible()) return;
  s->BeginDraw(this);
  const BYTE slot = (Style() & kSelectedStyle) ? kPegColourSelectedText : kPegColourText;
  DrawAligned(s, *this, ClientRect(), DataGet(), Font(), ColourValue(slot));
  s->EndDraw();
  ClearInvalid();
}

int MapLabel::Message(const PegMessage& m) {
  if ((m.type == kPegMsgPointerDown || m.type == kPegMsgPointerUp ||
       m.type == kPegMsgPointerMove) &&
      Parent() != nullptr)
    return Parent()->Message(m);
  return PegPrompt::Message(m);
}

// ---------------------------------------------------------------------------

MapListBox::MapListBox(const PegRect& rect, WORD id) : PegListWindow(rect, id, kPegFrameThin) {
  SetStyle(Style() | kPegStyleProgram);
  RemoveStatus(0x8000);
  SetScrollMode(2);
}

MapListBox::~MapListBox() { m_rows.clear(); }

void MapListBox::RemoveAllRows() {
  m_rows.clear();
  for (PegThing* item = Item(0); item != nullptr; item = Item(0)) delete Remove(item, false);
  Invalidate();
}

MapPresentationPtr MapListBox::RowPresentation(int index) const {
  return index >= 0 && index < static_cast<int>(m_rows.size()) ? m_rows[index] : nullptr;
}

void MapListBox::Select(int index) {
  SetSelected(index);
  if (!IsVisible() || Presentation() == nullptr) MarkSelected();
}

void MapListBox::MarkSelected() {
  const int selected = Selected();
  for (int i = 0; i < Count(); ++i) {
    PegThing* item = Item(i);
    const DWORD style =
        i == selected ? item->Style() | kSelectedStyle : item->Style() & ~kSelectedStyle;
    if (style != item->Style()) {
      item->SetStyle(style);
      item->Invalidate();
    }
  }
}

int MapListBox::Message(const PegMessage& m) {
  if (IsSignal(m, kPegSigClicked) && m.source != nullptr && m.source->Parent() == this) {
    if (m.source->Type() == kMapHeadingType) return 0;
    if (m.source->Type() == kMapRowType && m.source == Item(Selected()) && Parent() != nullptr) {
      PegMessage toggle(kToggleSignal, Parent(), kMapItemToggle);
      toggle.source = this;
      return Parent()->Message(toggle);
    }
  }
  // Gaining the focus is told to the screen (signal 1).
  if (m.type == kPegMsgCurrent && m.target == this) CheckSendSignal(kPegSigFocusIn);
  if (m.type == kPegMsgPointerEnter) {  // the list gains the focus
    if (Selected() == 0)
      Select(1);
    else if (Selected() > 0)
      Select(Selected());
  }
  if (m.type == kPegMsgKeyDown) {
    // A selection lands when the row's focus signal comes back through the
    // queue, so the row the kit list would move on to is chosen here.
    const int s = Selected();
    const bool up = m.param == kPegKeyUpAlt || m.param == kPegKeyUp;
    const bool down = m.param == kPegKeyDownAlt || m.param == kPegKeyDown;
    auto heading = [this](int i) {
      const PegThing* t = Item(i);
      return t != nullptr && t->Type() == kMapHeadingType;
    };
    if (up && s >= 0) {
      const PegThing* first = Item(0);
      const bool firstShown = first != nullptr && first->Rect().top >= ClientRect().top;
      if (s != 1 || firstShown) {
        const int t = s > 0 && heading(s - 1) ? s - 1 : s;
        if (t == 0) {
          Select(0);
          if (PegMessageQueue* q = MessageQueue()) {
            PegMessage key = m;
            key.source = this;
            key.target = Parent();
            q->Post(key);
          }
          return 0;
        }
        if (t > 0) Select(t - 1);
        return 0;
      }
      Select(0);  // brought into view
      Select(1);
      return 0;
    }
    if (down && s >= 0) {
      if (s == Count() - 1) return PegWindow::Message(m);
      const int t = heading(s + 1) && s + 2 < Count() ? s + 2 : s + 1;
      Select(t);
      return 0;
    }
  }
  const int r = PegListWindow::Message(m);
  if (IsSignal(m, kPegSigFocusIn)) MarkSelected();
  return r;
}

void MapListBox::Draw() {
  if (PegScreen* s = Screen()) {
    s->BeginDraw(this);
    PegListWindow::Draw();
    s->EndDraw();
  }
}

// ---------------------------------------------------------------------------

MapListHeading::MapListHeading(const WCHAR* text, const PegRect& rect, WORD id)
    : PegPrompt(rect, text, id, 0x50000041, 35) {
  SetColour(2, 0);
  SetColour(3, 0);
  SetColour(0, 25);
  SetColour(1, 25);
  SetType(kMapHeadingType);
  AddStatus(kPegStatSelectable);
  SetSignals(static_cast<WORD>(SignalMask() | 0x10));
}

void MapListHeading::Draw() {
  PegScreen* s = Screen();
  if (s == nullptr || !IsVisible()) return;
  const PegRect& r = Rect();
  s->BeginDraw(this);
  if (const PegBitmap* b = PegGetBitmap(m_background)) s->Bitmap({r.left, r.top}, b);
  if (const PegBitmap* b = PegGetBitmap(m_mark))
    s->Bitmap({static_cast<SHORT>(r.left + m_margin), static_cast<SHORT>(r.bottom + 1 - b->height)},
              b);
  PegRect area = ClientRect();
  area.left = static_cast<SHORT>(area.left + 6);
  area.right = static_cast<SHORT>(area.right - 6);
  const BYTE slot = (Style() & kSelectedStyle) ? kPegColourSelectedText : kPegColourText;
  DrawAligned(s, *this, area, DataGet(), Font(), ColourValue(slot));
  DrawChildren();
  s->EndDraw();
  ClearInvalid();
}

// ---------------------------------------------------------------------------

MapListRow::MapListRow(const WCHAR* text, const PegRect& rect, WORD id)
    : PegPrompt(rect, text, id, 0xD0000041, 39) {
  m_iconColumn = static_cast<int16_t>(BitmapWidth(930));
  SetColour(2, 0);
  SetColour(3, 0);
  SetColour(0, 25);
  SetColour(1, 25);
  SetType(kMapRowType);
  SetSignals(static_cast<WORD>(SignalMask() | 0x10));
}

void MapListRow::SetRowState(int32_t state) {
  if (state != kMapRowNone && state != kMapRowEnabled && state != kMapRowUnusable) return;
  m_state = state;
  Invalidate();
}

int MapListRow::Message(const PegMessage& m) {
  // A tap on the row that was already selected clicks it.
  if (m.type == kPegMsgPointerDown) m_armed = (Status() & kPegStatCurrent) != 0;
  if (m.type == kPegMsgPointerUp) {
    if (m_armed) CheckSendSignal(kPegSigClicked);
    m_armed = false;
    return 0;
  }
  return PegPrompt::Message(m);
}

void MapListRow::Draw() {
  PegScreen* s = Screen();
  if (s == nullptr || !IsVisible()) return;
  const bool selected = (Style() & kSelectedStyle) != 0;
  s->BeginDraw(this);
  const WORD background = selected ? m_bitmaps[0] : m_bitmaps[1];
  const PegRect& r = Rect();
  if (const PegBitmap* b = PegGetBitmap(background)) {
    s->Bitmap({r.left, r.top}, b);
  } else if (selected || (Style() & kPegFrameMask) != kPegFrameNone) {
    PegBrush fill;
    fill.filled = true;
    fill.fill = fill.line = ColourValue(selected ? kPegColourSelected : kPegColourNormal);
    s->Rectangle(ClientRect(), fill);
  }
  PegRect area = ClientRect();
  area.left = static_cast<SHORT>(area.left + 1 + m_iconColumn + 2 * m_margin);
  area.right = static_cast<SHORT>(area.right - 1 - 2 * m_margin);
  DrawAligned(s, *this, Clip(area, ClientRect()), DataGet(), Font(),
              ColourValue(selected ? kPegColourSelectedText : kPegColourText));
  const WORD icon = m_state == kMapRowEnabled    ? m_bitmaps[2]
                    : m_state == kMapRowUnusable ? m_bitmaps[3]
                                                 : 0;
  if (const PegBitmap* b = PegGetBitmap(icon))
    s->Bitmap({static_cast<SHORT>(r.left + m_margin),
               static_cast<SHORT>(r.top + (r.Height() - b->height + 1) / 2)},
              b);
  DrawChildren();
  s->EndDraw();
  ClearInvalid();
}

// ---------------------------------------------------------------------------

MapOptionsMenu::MapOptionsMenu(WORD id) : PegWindow({0, 0, 20, 20}, kPegFrameNone) {
  SetId(id);
  SetStyle(Style() | kPegStyleProgram);
  RemoveStatus(0x8000);
  SetSignals(16);
  const int w = BitmapWidth(933);
  int y = 0;
  AddBitmap({0, 0, static_cast<SHORT>(w - 1), static_cast<SHORT>(BitmapHeight(933) - 1)}, 933);
  y = BitmapHeight(933);
  const int h = BitmapHeight(113);
  for (auto [item, text] : {std::pair<WORD, WORD>{kMapItemDetails, 722}, {kMapItemToggle, 600}}) {
    AddItem({0, static_cast<SHORT>(y), static_cast<SHORT>(w - 1), static_cast<SHORT>(y + h - 1)},
            item, text);
    y += h;
  }
  AddBitmap({0, static_cast<SHORT>(y), static_cast<SHORT>(w - 1),
             static_cast<SHORT>(y + BitmapHeight(325) - 1)},
            325);
  y += BitmapHeight(325);
  Resize({0, 0, static_cast<SHORT>(w - 1), static_cast<SHORT>(y - 1)});
  LinkWrapAround();
}

void MapOptionsMenu::AddItem(const PegRect& rect, WORD id, WORD textId) {
  auto* button = new CIconButton(rect, 113, 114, 114, id, 0xC0000001);
  auto* label = new MapLabel(rect, textId, 0, 0x40000081, 33);
  label->SetColour(2, 0);
  label->SetColour(3, 0);
  label->SetColour(0, 25);
  label->SetColour(1, 25);
  button->Add(label, false);
  AddToEnd(button, false);
}

void MapOptionsMenu::AddBitmap(const PegRect& rect, WORD bitmap) {
  auto* b = new CIconButton(rect, bitmap, bitmap, bitmap, 0, 0x40000001);
  b->RemoveStatus(0x44);
  AddToEnd(b, false);
}

void MapOptionsMenu::SetToggleText(bool enable) {
  PegThing* item = Find(kMapItemToggle);
  if (item == nullptr) return;
  if (auto* label = dynamic_cast<PegPrompt*>(item->First()))
    label->DataSet(PegLookupString(enable ? 600 : 572));
  item->Invalidate();
}

void MapOptionsMenu::SetToggleEnabled(bool enabled) {
  PegThing* item = Find(kMapItemToggle);
  if (item == nullptr) return;
  item->SetSignals(enabled ? static_cast<WORD>(item->SignalMask() | 0x10)
                           : static_cast<WORD>(item->SignalMask() & ~0x10));
  if (PegThing* label = item->First()) {
    label->SetColour(2, enabled ? 0 : 8);
    label->SetColour(3, enabled ? 0 : 8);
  }
  item->Invalidate();
}

void MapOptionsMenu::AddDisableDetailItem() {
  PegThing* toggle = Find(kMapItemToggle);
  if (toggle == nullptr || toggle->Next() == nullptr) return;
  PegThing* bottom = Remove(toggle->Next(), false);
  const PegRect t = toggle->Rect();
  const SHORT h = t.Height();
  AddItem({t.left, static_cast<SHORT>(t.bottom + 1), t.right, static_cast<SHORT>(t.bottom + h)},
          kMapItemDisableDetail, 571);
  const SHORT bh = bottom->Rect().Height();
  bottom->Resize({t.left, static_cast<SHORT>(t.bottom + h + 1), t.right,
                  static_cast<SHORT>(t.bottom + h + bh)});
  AddToEnd(bottom, false);
  Resize({t.left, Rect().top, t.right, static_cast<SHORT>(t.bottom + h + bh)});
  LinkWrapAround();
}

void MapOptionsMenu::LinkWrapAround() {
  std::vector<PegThing*> children;
  for (PegThing* c = First(); c != nullptr; c = c->Next()) children.push_back(c);
  if (children.size() < 2) return;
  const WORD a = children[1]->Id();
  const WORD b = children[children.size() - 2]->Id();
  m_wrap[b].down = a;
  m_wrap[a].up = b;
}

void MapOptionsMenu::MoveFocus(SHORT key) {
  PegPresentationManager* pm = Presentation();
  PegThing* focused = pm ? pm->CurrentThing() : nullptr;
  if (focused == nullptr) return;
  auto it = m_wrap.find(focused->Id());
  if (it == m_wrap.end()) return;
  const WORD target = key == kPegKeyUp     ? it->second.up
                      : key == kPegKeyDown ? it->second.down
                      : key == kPegKeyLeft ? it->second.left
                                           : it->second.right;
  PegThing* to = target != 0 ? Find(target) : nullptr;
  if (to != nullptr && (to->Style() & kPegStyleEnabled)) pm->SetCurrentThing(to);
}

int MapOptionsMenu::Message(const PegMessage& m) {
  if (m.type == kPegMsgNotCurrent || m.type == 0x80B4 || m.type == 0x80C4) {
    if (PegMessageQueue* q = MessageQueue())
      q->Post(PegMessage(kPegMsgKeyDown, this, kPegKeyCancel));
  }
  // The items' signals go on to the screen.
  if (m.type >= kPegMsgFirstSignal && m.source != nullptr && m.source->Parent() == this &&
      Parent() != nullptr)
    return Parent()->Message(m);
  if (m.type == kPegMsgNotCurrent) return PegWindow::Message(m);
  if (m.type == kPegMsgKeyDown) {
    if (m.param == kPegKeyCancel) {
      if (Parent() != nullptr) Parent()->Invalidate();
      std::function<void()> onClose = std::move(m_onClose);
      Destroy(this);
      if (onClose) onClose();
      return 0;
    }
    if (m.param == kPegKeyUp || m.param == kPegKeyDown) {
      // Inside the items the kit moves the focus; at the ends it wraps.
      PegPresentationManager* pm = Presentation();
      PegThing* focused = pm ? pm->CurrentThing() : nullptr;
      if (focused != nullptr && m_wrap.count(focused->Id()) != 0 &&
          ((m.param == kPegKeyUp && m_wrap[focused->Id()].up != 0) ||
           (m.param == kPegKeyDown && m_wrap[focused->Id()].down != 0))) {
        MoveFocus(m.param);
      } else if (focused != nullptr) {
        // The next or previous enabled item.
        std::vector<PegThing*> items;
        for (PegThing* c = First(); c != nullptr; c = c->Next())
          if (c->Id() != 0 && (c->Style() & kPegStyleEnabled)) items.push_back(c);
        for (size_t i = 0; i < items.size(); ++i)
          if (items[i] == focused) {
            const size_t j = m.param == kPegKeyUp ? i - 1 : i + 1;
            if (j < items.size()) pm->SetCurrentThing(items[j]);
            break;
          }
      }
      return 0;
    }
    return 0;
  }
  return PegWindow::Message(m);
}
