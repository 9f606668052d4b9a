// Windowless controls and the scrolling lists.
#include "media/translist.h"

#include <algorithm>
#include <cstring>

#include "ce/time.h"
#include "ce/winmsg.h"

// ---- TransControl --------------------------------------------------------------------

TransControl::TransControl(HWND owner, int32_t left, int32_t top, int32_t width, int32_t height,
                           uint16_t* pixels, HDC dc, int32_t bufferWidth, int32_t bufferHeight)
    : m_name{u'T', u'r', u'a', u'n', u's', u'C', u'o', u'n', u't', u'r', u'o', u'l', 0},
      m_owner(owner),
      m_pixels(pixels),
      m_dc(dc),
      m_bufferWidth(bufferWidth),
      m_bufferHeight(bufferHeight),
      m_left(left),
      m_top(top),
      m_right(left + width),
      m_bottom(top + height) {}

// Only a font made by CreateFont is deleted here. One handed to SetFont clears m_fontOwned and
// stays with whoever passed it.
TransControl::~TransControl() {
  if (m_fontOwned && m_font) DeleteObject(m_font);
}

// All four edges count as inside: with m_left 10 and a width of 100, x from 10 to 110 is a hit.
// TransList::ItemAt therefore turns down y == GetHeight() itself.
int32_t TransControl::HitTest(int32_t x, int32_t y) const {
  return x >= m_left && x <= m_right && y >= m_top && y <= m_bottom ? 1 : 0;
}

int32_t TransControl::HandlePenHit(int32_t x, int32_t y) {
  if (!m_enabled || !m_visible || !HitTest(x, y)) return 0;
  OnPenHit(x - m_left, y - m_top);
  return 1;
}

int32_t TransControl::HandlePenDown(int32_t x, int32_t y) {
  if (!m_enabled || !m_visible || !HitTest(x, y)) return 0;
  // The capture is taken before the handler runs, so OnPenDown already sees m_captured set. From
  // here on HandlePenMove and HandlePenUp go by that flag and not by the hit test, so a drag that
  // leaves the control still reaches it, with negative coordinates when it goes past the left or
  // top edge.
  CapturePen();
  OnPenDown(x - m_left, y - m_top);
  return 1;
}

int32_t TransControl::HandlePenUp(int32_t x, int32_t y) {
  if (!m_captured) return 0;
  // Released before the handlers, so OnPenUp and OnClick run with m_captured at 0 and can start
  // something new. OnClick follows only if the pen is lifted inside the control.
  ReleasePen();
  OnPenUp(x - m_left, y - m_top);
  if (HitTest(x, y)) OnClick(x - m_left, y - m_top);
  return 1;
}

int32_t TransControl::HandlePenMove(int32_t x, int32_t y) {
  if (!m_captured) return 0;
  OnPenMove(x - m_left, y - m_top);
  return 1;
}

void TransControl::CapturePen() {
  m_captured = 1;
  if (m_owner) SetCapture(m_owner);
}

void TransControl::ReleasePen() {
  // A control that holds no capture must not call ReleaseCapture, which would take the capture
  // from whichever window has it.
  if (!m_captured) return;
  m_captured = 0;
  ReleaseCapture();
}

void TransControl::SetDrawTarget(uint16_t* pixels, HDC dc, int32_t width, int32_t height) {
  m_pixels = pixels, m_dc = dc, m_bufferWidth = width, m_bufferHeight = height;
}

void TransControl::SetRect(const RECT* r) {
  // Move takes top before left, unlike the constructor, so the first two arguments are not in the
  // usual order.
  if (r) Move(r->top, r->left, r->right - r->left, r->bottom - r->top);
}

void TransControl::Move(int32_t top, int32_t left, int32_t width, int32_t height) {
  m_left = left, m_top = top, m_right = left + width, m_bottom = top + height;
}

// The new font stays the caller's and has to outlive its use here. Unlike CreateFont this repaints
// at once when the control is visible.
void TransControl::SetFont(HFONT font, UINT alignment) {
  if (m_fontOwned && m_font) DeleteObject(m_font);
  m_font = font;
  m_fontOwned = 0;
  m_alignment = alignment;
  if (m_visible) Paint();
}

void TransControl::CreateFont(int32_t points, COLORREF colour, const WCHAR* face, int32_t bold,
                              int32_t italic, UINT alignment) {
  // The former font goes first if it was made here. The colour is kept in m_textColour as well as
  // set in the DC, because the list sets the DC's colour anew for each row it draws.
  if (m_fontOwned && m_font) DeleteObject(m_font);
  m_font = UiCreateFont(m_dc, face, bold, points, italic);
  m_textColour = colour;
  if (m_dc) SetTextColor(m_dc, colour);
  m_fontOwned = 1;
  m_alignment = alignment;
}

// ---- TransListSource -------------------------------------------------------------------

void TransListSource::AddListener(TransList* listener) {
  // A listener is entered once however often it is added, yet it is told the count on each call.
  // That first call is what gives a new list its selection, scroll range and bar.
  if (!listener) return;
  if (m_listeners.Find(listener) < 0) m_listeners.Add(listener);
  listener->OnListChanged(&m_listeners, GetCount());
}

void TransListSource::RemoveListener(TransList* listener) {
  const int32_t at = m_listeners.Find(listener);
  if (at >= 0) m_listeners.RemoveAt(at);
}

void TransListSource::NotifyChanged() {
  // The count is read once, so each listener is told the same number.
  const int32_t count = GetCount();
  for (int32_t i = 0; i < m_listeners.Count(); ++i)
    static_cast<TransList*>(m_listeners.GetAt(i))->OnListChanged(&m_listeners, count);
}

void TransListSource::NotifyItem(int32_t index) {
  for (int32_t i = 0; i < m_listeners.Count(); ++i)
    static_cast<TransList*>(m_listeners.GetAt(i))->OnItemChanged(&m_listeners, index);
}

// ---- TransList -----------------------------------------------------------------------

namespace {

// The timer hands back the list pointer given to SysTimerStart in ArmTimer, so the timer must be
// gone before the list is.
int32_t ListTimer(void* user) {
  static_cast<TransList*>(user)->OnTimer();
  return 0;
}

// A record can outlive its pixels: UiReleaseResBitmap frees them and keeps the UiBitmap, so a
// non-null pointer alone does not mean there is something to draw.
bool HasPixels(const UiBitmap* b) { return b && b->pixels; }

}  // namespace

TransList::TransList(HWND owner, int32_t left, int32_t top, int32_t width, int32_t height,
                     TransListSource* source, UiBitmap* selected, UiBitmap* selectedMask,
                     UiBitmap* normal, UiBitmap* normalMask, UiBitmap* track, UiBitmap* thumb,
                     uint16_t* pixels, HDC dc, int32_t bufferWidth, int32_t bufferHeight)
    : TransControl(owner, left, top, width, height, pixels, dc, bufferWidth, bufferHeight),
      m_source(source),
      m_selectedImage(selected),
      m_normalImage(normal),
      m_track(track),
      m_thumb(thumb),
      m_selectedMask(selectedMask),
      m_normalMask(normalMask) {}

TransList::~TransList() {
  // The timer goes first because its callback uses this object. Then the source forgets the list,
  // so that a later NotifyChanged does not call into freed memory, and the bar is deleted last.
  if (m_timer) SysTimerDestroy(m_timer);
  m_timer = nullptr;
  if (m_source) m_source->RemoveListener(this);
  delete m_bar;
}

int32_t TransList::Create() {
  ComputeMax();
  // AddListener calls straight back into OnListChanged, which sets the selection and builds the
  // scroll bar. Without a source the list stays empty, with a scroll range of 0.
  if (m_source) m_source->AddListener(this);
  return 1;
}

int32_t TransList::GetCount() const { return m_source ? m_source->GetCount() : 0; }

// The row height comes from the normal picture and not from the font; 15 pixels serve a list that
// has no picture.
int32_t TransList::GetItemHeight() const { return m_normalImage ? m_normalImage->height : 15; }

int32_t TransList::GetItemWidth() const {
  return m_normalImage ? m_normalImage->width : GetWidth();
}

// The furthest the rows can scroll: 20 rows of 15 pixels in a list 100 high give 300 - 100 = 200,
// while 5 rows give 0. m_offset is not touched, so ClampOffset has to follow when the range may
// have shrunk.
void TransList::ComputeMax() {
  const int32_t h = GetItemHeight(), count = GetCount();
  m_maxOffset = 0;
  if (m_source && GetHeight() > 0 && h > 0) m_maxOffset = std::max(0, count * h - GetHeight());
}

void TransList::ClampOffset() { m_offset = std::clamp(m_offset, 0, m_maxOffset); }

namespace {
TransScrollBarFactory g_scrollBarFactory = nullptr;
}  // namespace

void TransListSetScrollBarFactory(TransScrollBarFactory factory) { g_scrollBarFactory = factory; }

TransScrollBarHook* TransList::MakeScrollBar(int32_t left, int32_t top, int32_t width,
                                             int32_t height, int32_t page, int32_t maximum) {
  // Without a factory there is no bar, and the list scrolls all the same. Each use of m_bar is
  // therefore tested for null.
  if (!g_scrollBarFactory) return nullptr;
  return g_scrollBarFactory(this, m_owner, left, top, width, height, page, maximum, m_track,
                            m_thumb, m_pixels, m_dc, m_bufferWidth, m_bufferHeight);
}

// Keeps the bar in step with m_maxOffset: made when there is something to scroll, deleted when all
// rows fit, otherwise only given the new range. Its position is set afterwards by EnsureVisible,
// so m_maxOffset must be up to date before the call.
void TransList::RebuildScrollBar() {
  if (m_maxOffset > 0 && !m_bar) {
    // The bar is 3 pixels wider than its track picture, so a track of 12 gives a bar of 15 set
    // against the list's right edge.
    const int32_t width = m_track ? m_track->width + 3 : 10;
    const int32_t height = m_track ? std::min(GetHeight(), m_track->height) : GetHeight() - 5;
    m_bar = MakeScrollBar(m_right - width, m_top, width, height, GetHeight(), m_maxOffset);
    if (m_bar) {
      m_bar->SetDrawTarget(m_pixels, m_dc, m_bufferWidth, m_bufferHeight);
      m_bar->SetRange(0, m_maxOffset);
      m_bar->SetPos(m_offset);
    }
  } else if (m_maxOffset == 0 && m_bar) {
    delete m_bar;
    m_bar = nullptr;
    // A press may still belong to the bar just deleted. Clearing the mark lets the following pen
    // events go to the list again.
    m_barPen = 0;
  } else if (m_bar) {
    m_bar->SetRange(0, m_maxOffset);
  }
}

void TransList::SetDrawTarget(uint16_t* pixels, HDC dc, int32_t width, int32_t height) {
  TransControl::SetDrawTarget(pixels, dc, width, height);
  // The bar draws into the same buffer as the rows, so it has to be told of a new one too.
  if (m_bar) m_bar->SetDrawTarget(pixels, dc, width, height);
}

void TransList::Repaint() {
  // SendMessageW returns only after the owner has handled the message, so members must be in their
  // final state before Repaint is called.
  if (m_owner)
    SendMessageW(m_owner, kTransMsgRepaint, 0, reinterpret_cast<LPARAM>(this));
  else
    Redraw();
}

// The timer is only stopped and kept for the next ArmTimer; the destructor alone destroys it.
void TransList::StopTimer() {
  if (m_timer && SysTimerIsRunning(m_timer)) SysTimerStop(m_timer);
}

void TransList::ArmTimer(uint32_t ms) {
  // The timer is made at its first use. If that fails the pointer is null again, the list works
  // without timed scrolling, and the next call tries once more.
  if (!m_timer && SysTimerCreate(&m_timer) != kSysOk) m_timer = nullptr;
  if (m_timer) SysTimerStart(m_timer, ms, &ListTimer, this);
}

// The index is not checked, and the rectangle may reach above or below the control. The drawing
// methods cut it to m_top and m_bottom.
RECT TransList::GetItemRect(int32_t index) const {
  const int32_t h = GetItemHeight();
  const int32_t top = ContentToView(index * h);
  return RECT{m_left + GetIndent(), top, m_left + GetIndent() + GetItemWidth(), top + h};
}

RECT TransList::GetItemContentRect(int32_t index) const {
  RECT r = GetItemRect(index);
  r.left += 5, r.right -= 5;
  return r;
}

int32_t TransList::ItemAt(int32_t x, int32_t y) const {
  const int32_t h = GetItemHeight();
  if (h <= 0 || x < 0 || x > GetIndent() + GetItemWidth() || y < 0 || y >= GetHeight()) return -1;
  // Coordinates are relative to the control. With rows of 15 and an offset of 20, y = 12 lies at
  // 32 in the content and gives row 2. A point in the empty space under the last row gives -1.
  const int32_t i = (y + m_offset) / h;
  return i >= 0 && i < GetCount() ? i : -1;
}

// Scrolls no further than needed. With rows of 15, a height of 100 and an offset of 0, row 8 ends
// at 135, so the offset becomes 35. An index out of range changes nothing but still clamps the
// offset and updates the cache and the bar.
void TransList::EnsureVisible(int32_t index) {
  const int32_t h = GetItemHeight();
  if (index >= 0 && index < GetCount() && h > 0) {
    const int32_t top = index * h;
    if (top < m_offset) m_offset = top;
    // Tested second, so for a row taller than the list it is the lower end that is shown.
    if (top + h > m_offset + GetHeight()) m_offset = top + h - GetHeight();
  }
  ClampOffset();
  if (h > 0) MoveTextCache(m_offset / h);
  if (m_bar) m_bar->SetPos(m_offset);
}

void TransList::SetSelection(int32_t index) {
  // Choosing the row that is already selected does nothing here, neither scrolling nor telling the
  // owner. OnPenDown sets m_selected itself for that reason.
  if (index < 0 || index >= GetCount() || index == m_selected) return;
  const int32_t previous = m_selected;
  m_selected = index;
  // The new selection is stored, scrolled to and painted before the owner hears of it, so a
  // handler that asks the list finds the new state. The previous index in the message can be -1.
  EnsureVisible(index);
  Repaint();
  NotifySelection(previous);
}

void TransList::NotifySelection(int32_t previous) {
  if (m_owner) SendMessageW(m_owner, kTransMsgSelection, WPARAM(m_selected), LPARAM(previous));
}

void TransList::NotifyRight() {
  if (m_owner)
    SendMessageW(m_owner, kTransMsgRight, WPARAM(m_selected), reinterpret_cast<LPARAM>(this));
}

void TransList::ClickItem() {
  // Without a source GetCount() is 0, so the range test fails before m_source is used. A disabled
  // row can be selected but sends no click.
  if (m_selected < 0 || m_selected >= GetCount() || !m_source->IsEnabled(m_selected)) return;
  if (m_owner)
    SendMessageW(m_owner, kTransMsgClicked, WPARAM(m_selected), reinterpret_cast<LPARAM>(this));
}

int32_t TransList::OnUpKey() {
  if (m_selected - 1 >= 0 && m_selected - 1 < GetCount()) {
    SetSelection(m_selected - 1);
    return 1;
  }
  // On the first row with nothing left to scroll the key is reported as unused, so the caller can
  // do something else with it. If the row was scrolled out of view, the key brings it back
  // instead.
  if (m_selected == 0 && m_offset == 0) return 0;
  if (m_selected >= 0 && m_selected < GetCount()) {
    EnsureVisible(m_selected);
    Repaint();
    return 1;
  }
  return 0;
}

int32_t TransList::OnDownKey() {
  // With no selection (-1) the key does not pick the first row: it falls through to the tests
  // below and returns 0.
  if (m_selected >= -1 && m_selected + 1 < GetCount() && m_selected >= 0) {
    SetSelection(m_selected + 1);
    return 1;
  }
  if (m_selected == GetCount() - 1 && m_offset == m_maxOffset) return 0;
  if (m_selected >= 0 && m_selected < GetCount()) {
    EnsureVisible(m_selected);
    Repaint();
    return 1;
  }
  return 0;
}

int32_t TransList::OnReturnKey() {
  ClickItem();
  return 1;
}

int32_t TransList::OnRightKey() {
  NotifyRight();
  return 1;
}

int32_t TransList::OnKeyDown(UINT key) {
  // A key ends any scrolling left over from the pen, otherwise the next timer tick would move the
  // rows away from the one the key brings into view.
  m_inertia = 0;
  m_speed = 0;
  StopTimer();
  int32_t handled = 0;
  switch (key) {
    case VK_UP: handled = OnUpKey(); break;
    case VK_DOWN: handled = OnDownKey(); break;
    case VK_RETURN: handled = OnReturnKey(); break;
    case VK_RIGHT: handled = OnRightKey(); break;
    default: break;
  }
  // Remembered so that OnKeyUp claims the release of a key that was used here, and passes on one
  // that was not.
  if (handled) m_keyHandled = 1;
  return handled;
}

int32_t TransList::OnKeyUp(UINT) {
  if (!m_keyHandled) return 0;
  m_keyHandled = 0;
  return 1;
}

void TransList::OnPenDown(int32_t x, int32_t y) {
  m_inertia = 0;
  m_speed = 0;
  StopTimer();
  // The bar lies over the rows' right end, drawn above them: a point on it
  // is the bar's, also where the rows reach under it.
  TransControl* bar = m_bar ? m_bar->Control() : nullptr;
  // The bar takes window coordinates, so the control's corner is added back. If it accepts the
  // press, m_barPen sends the moves and the release to it as well.
  m_barPen = bar ? bar->HandlePenDown(x + m_left, y + m_top) : 0;
  if (m_barPen || x > GetIndent() + GetItemWidth()) return;
  m_penDownTick = GetTickCount();
  // Both positions start at the press, so the first timer tick finds a movement of 0 unless the
  // pen has really moved.
  m_penX = m_prevX = x + m_left;
  m_penY = m_prevY = y + m_top;
  const int32_t item = ItemAt(x, y);
  if (item >= 0) {
    // Selected again even when it already was: the owner hears of it.
    const int32_t previous = m_selected;
    m_selected = item;
    EnsureVisible(item);
    NotifySelection(previous);
    Repaint();
  }
  // From now on OnTimer samples the pen every 30 ms and does the scrolling.
  if (m_flick) ArmTimer(30);
}

void TransList::OnPenMove(int32_t x, int32_t y) {
  if (m_barPen) {
    if (TransControl* bar = m_bar ? m_bar->Control() : nullptr)
      bar->HandlePenMove(x + m_left, y + m_top);
    return;
  }
  // Only the position is noted. OnTimer turns it into scrolling, so many moves between two ticks
  // cost a single repaint.
  m_penX = x + m_left;
  m_penY = y + m_top;
}

void TransList::OnPenUp(int32_t x, int32_t y) {
  if (m_barPen) {
    m_barPen = 0;
    if (TransControl* bar = m_bar ? m_bar->Control() : nullptr)
      bar->HandlePenUp(x + m_left, y + m_top);
    return;
  }
  StopTimer();
  // A press of more than 200 ms in flick mode counts as a drag: it coasts on and never clicks. The
  // speed is the pen's last step with its sign: -30, an upward stroke, becomes m_inertia 1 and
  // speed 30, so the offset grows. A speed of 0 ends at the next tick.
  if (m_flick && GetTickCount() - m_penDownTick > 200) {
    if (m_speed < 0) {
      m_inertia = 1;
      m_speed = -m_speed;
    } else {
      m_inertia = -1;
    }
    ArmTimer(20);
    return;
  }
  // A click needs the release on the row that was pressed: down on row 2 and up on row 3 only
  // selects row 2.
  if (m_selected >= 0 && m_selected < GetCount() && ItemAt(x, y) == m_selected) ClickItem();
}

// Serves two phases. While the pen is held it moves the rows by the pen's step since the last
// tick; after the release m_inertia is set and it coasts at a falling speed. Each tick arms the
// next, and a tick that returns early ends the chain.
void TransList::OnTimer() {
  if (!m_flick) return;
  if (m_inertia) {
    if (m_speed <= 0) {
      m_inertia = 0;
      return;
    }
    m_offset += m_inertia * m_speed;
    ClampOffset();
    if (m_bar) m_bar->SetPos(m_offset);
    ArmTimer(30);
    // The speed falls in bands. From 30 the steps are 30, 27, 24, 21, 18, 15, 12 and then one less
    // each time, about 213 pixels in 18 ticks. No band can take the speed below 0, so the test
    // above sees exactly 0 at the end.
    if (m_speed >= 100)
      m_speed -= 5;
    else if (m_speed >= 60)
      m_speed -= 20;
    else if (m_speed >= 40)
      m_speed -= 8;
    else if (m_speed >= 15)
      m_speed -= 3;
    else
      m_speed -= 1;
    Repaint();
    return;
  }
  if (!m_captured) return;
  const int32_t d = m_penY - m_prevY;
  m_prevX = m_penX, m_prevY = m_penY;
  // The rows follow the pen: 12 pixels down lower the offset by 12. The step is kept in m_speed,
  // which OnPenUp uses for the coasting.
  m_offset -= d;
  ClampOffset();
  if (m_bar) m_bar->SetPos(m_offset);
  m_speed = d;
  ArmTimer(30);
  Repaint();
}

void TransList::OnScrollPos(int32_t position) {
  // A position outside the range is ignored and not clamped. The bar is not told the position
  // again from here.
  if (position < 0 || position > m_maxOffset) return;
  m_offset = position;
  Repaint();
}

// The order matters: the cached texts are dropped and the selection is brought into range, then
// the scroll range is computed, then the bar that depends on it, and last the offset. With 4 rows
// left, a selection of 7 becomes 3. The owner gets no selection message for this.
void TransList::OnListChanged(CMPtrArray*, int32_t count) {
  for (size_t i = 0; i < m_cached.size(); ++i) m_cached[i] = false;
  if (!m_source) return;
  if (count <= 0) {
    m_cacheFirst = 0;
    m_selected = -1;
  } else {
    m_cacheFirst = std::clamp(m_cacheFirst, 0, std::max(0, count - CacheEntries()));
    // A list that has rows also has a selected one after this, so a list filled for the first time
    // starts on row 0.
    if (m_selected == -1) m_selected = 0;
    if (m_selected >= count) m_selected = count - 1;
  }
  ComputeMax();
  RebuildScrollBar();
  ClampOffset();
  EnsureVisible(m_selected);
  Repaint();
}

void TransList::OnItemChanged(CMPtrArray*, int32_t index) {
  DropCachedText(index);
  Repaint();
}

// ---- text cache ------------------------------------------------------------------------

void TransList::SetTextCache(int32_t flag) {
  m_cacheOn = flag ? 1 : 0;
  m_cache.clear();
  m_cached.clear();
  if (!m_cacheOn) return;
  BuildTextCache();
}

void TransList::BuildTextCache() {
  const int32_t h = GetItemHeight();
  if (h <= 0) return;
  // Counts the rows that can show at once, cut ones included. Height 100 with rows of 15 gives 6 +
  // 1, and the remainder of 10 adds one more: at offset 14 rows 0 to 7 are in view. A remainder of
  // 1 cannot uncover a further row.
  int32_t entries = GetHeight() / h + 1;
  if (GetHeight() % h > 1) ++entries;
  m_cache.assign(size_t(entries), std::u16string());
  m_cached.assign(size_t(entries), false);
  m_cacheFirst = m_offset / h;
}

// Fetches a text on its first use and returns it from the cache after that. The pointer holds only
// until the cache moves or the entry is read again. A row outside the window gives nullptr, and
// DrawItemText then draws no text.
const WCHAR* TransList::CacheItemText(int32_t index) {
  if (!m_cacheOn || index < m_cacheFirst || index >= m_cacheFirst + CacheEntries()) return nullptr;
  const size_t slot = size_t(index - m_cacheFirst);
  if (!m_cached[slot]) {
    WCHAR text[260] = {};
    m_source->GetText(index, text, 260);
    // Ends the text whatever GetText wrote into the last place.
    text[259] = 0;
    m_cache[slot] = text;
    m_cached[slot] = true;
  }
  return m_cache[slot].c_str();
}

void TransList::DropCachedText(int32_t index) {
  // A row outside the window needs nothing: its text is read when the window reaches it.
  if (!m_cacheOn || index < m_cacheFirst || index >= m_cacheFirst + CacheEntries()) return;
  m_cached[size_t(index - m_cacheFirst)] = false;
}

// Slides the window so that rows still in it keep their texts. With 8 entries and the first row
// going from 10 to 12, the entries turn by 2: rows 12 to 17 stay, and the last two are marked to
// be read again.
void TransList::MoveTextCache(int32_t first) {
  if (!m_cacheOn || first == m_cacheFirst) {
    m_cacheFirst = m_cacheOn ? m_cacheFirst : first;
    return;
  }
  const int32_t n = CacheEntries(), delta = first - m_cacheFirst;
  // A jump of a whole window or more leaves no row in common, so nothing is worth turning.
  if (delta >= n || -delta >= n) {
    std::fill(m_cached.begin(), m_cached.end(), false);
  } else if (delta > 0) {
    std::rotate(m_cache.begin(), m_cache.begin() + delta, m_cache.end());
    std::rotate(m_cached.begin(), m_cached.begin() + delta, m_cached.end());
    std::fill(m_cached.end() - delta, m_cached.end(), false);
  } else {
    // Turning through the reverse iterators moves the entries towards the end, which frees the
    // front for the rows that come into view above.
    std::rotate(m_cache.rbegin(), m_cache.rbegin() - delta, m_cache.rend());
    std::rotate(m_cached.rbegin(), m_cached.rbegin() - delta, m_cached.rend());
    std::fill(m_cached.begin(), m_cached.begin() - delta, false);
  }
  m_cacheFirst = first;
}

// ---- painting --------------------------------------------------------------------------

namespace {

// Blends (or copies) a picture at (x, y) with only the rows between top and
// bottom drawn.
void DrawCut(uint16_t* pixels, int32_t bw, int32_t bh, const UiBitmap* picture,
             const UiBitmap* mask, int32_t x, int32_t y, int32_t top, int32_t bottom) {
  if (!HasPixels(picture)) return;
  // Rows are counted from the picture's top: at y 95 with a bottom of 100 only rows 0 to 4 are
  // drawn. The cut is made here because the pixel routines clip to the buffer and know nothing of
  // the control's edges.
  const int32_t first = std::max(0, top - y);
  const int32_t last = std::min(picture->height, bottom - y);
  if (last <= first) return;
  if (HasPixels(mask))
    UiAlphaBlend(pixels, x, y + first, bw, bh, picture, mask, 0, first, picture->width,
                 last - first);
  else
    UiBlitBitmap(pixels, bw, bh, picture->pixels, picture->width, picture->height,
                 picture->bitsPerPixel, x, y + first, 0, first, picture->width, last - first);
}

}  // namespace

void TransList::DrawItemBackground(const RECT& item, bool selected) {
  const int32_t h = item.bottom - item.top;
  if (m_normalImage) {
    const UiBitmap* image = m_normalImage;
    const UiBitmap* mask = m_normalMask;
    // Picture and mask change together. A selected picture without a mask is copied solid and
    // never blended through the normal one's mask.
    if (selected && m_selectedImage) {
      image = m_selectedImage;
      mask = m_selectedMask;
    }
    DrawCut(m_pixels, m_bufferWidth, m_bufferHeight, image, mask, item.left,
            item.top + (h - image->height) / 2, m_top, m_bottom);
    return;
  }
  RECT r{item.left, std::max<LONG>(item.top, m_top), item.right,
         std::min<LONG>(item.bottom, m_bottom)};
  if (r.bottom <= r.top) return;
  // The stock brushes' colours, filled straight into the control's buffer:
  // the plain items are filled at every scroll step.
  if (m_pixels)
    UiFill565(m_pixels, m_bufferWidth, m_bufferHeight, &r,
              selected ? RGB(192, 192, 192) : RGB(255, 255, 255));
  else
    FillRect(m_dc, &r, static_cast<HBRUSH>(GetStockObject(selected ? LTGRAY_BRUSH : WHITE_BRUSH)));
}

// Tells whether the stored character widths belong to the present font, and starts them afresh
// when they do not. The font must already be selected in the DC, since the metrics are read from
// there. A height of -1, used for turned fonts, makes DrawTextCut measure through the DC.
bool TransList::WidthsUsable() {
  LOGFONTW font{};
  if (!m_font || !m_dc || GetObjectW(m_font, sizeof font, &font) != int(sizeof font)) return false;
  // A font made anew may come back with a freed one's handle: the handle
  // and its description both have to match.
  if (m_font != m_widthsHandle || std::memcmp(&font, &m_widthsFont, sizeof font) != 0) {
    m_advances.clear();
    m_advancesAdd = true;
    m_widthsHandle = m_font;
    m_widthsFont = font;
    TEXTMETRICW tm{};
    m_fontHeight = font.lfEscapement == 0 && GetTextMetricsW(m_dc, &tm) ? tm.tmHeight : -1;
  }
  return true;
}

namespace {
constexpr size_t kLineChars = 259;  // what a row shows of its text
// Never given an advance: rows with them are always measured.
bool Unsummed(WCHAR c) { return (c >= 0xD800 && c < 0xE000) || c == u'\r' || c == u'\n'; }
}  // namespace

// Adds up stored widths as long as every character is known, and so saves the DC a call per row.
// The first unknown one makes the DC measure the whole row, from which the missing widths are
// learned. Widths lie in blocks by the upper byte: 0x4E2D is place 0x2D of block 0x4E.
int32_t TransList::RowWidth(const WCHAR* text, size_t* length, bool* summed) {
  *summed = false;
  size_t i = 0;
  if (m_advancesAdd) {
    if (m_advances.empty()) m_advances.resize(256);
    const int16_t* latin = m_advances[0].get();
    int32_t width = 0;
    for (; i < kLineChars && text[i]; ++i) {
      const WCHAR c = text[i];
      const int16_t* block = c < 256 ? latin : m_advances[c >> 8].get();
      const int16_t advance = block ? block[c & 0xFF] : kUnknownAdvance;
      if (advance == kUnknownAdvance) break;
      width += advance;
    }
    if (i == kLineChars || !text[i]) {
      *length = i;
      *summed = true;
      return width;
    }
  }
  // The characters passed so far are known not to be the end, so counting goes on from there.
  size_t n = i;
  while (n < kLineChars && text[n]) ++n;
  *length = n;
  // A character not met yet: the DC measures the row, and its running
  // widths give the advance of each character.
  int running[kLineChars];
  SIZE all{};
  if (!GetTextExtentExPointW(m_dc, text, int(n), 0, nullptr, m_advancesAdd ? running : nullptr,
                             &all))
    return INT32_MAX;  // left to the "..." cut, which measures again
  if (!m_advancesAdd) return int32_t(all.cx);
  int32_t before = 0;
  for (size_t k = 0; k < n; ++k) {
    const WCHAR c = text[k];
    // Running widths of 7, 12 and 20 give advances of 7, 5 and 8.
    const int32_t advance = running[k] - before;
    before = running[k];
    if (Unsummed(c)) continue;
    std::unique_ptr<int16_t[]>& block = m_advances[c >> 8];
    if (!block) {
      block = std::make_unique<int16_t[]>(256);
      std::fill_n(block.get(), 256, kUnknownAdvance);
    }
    int16_t& kept = block[c & 0xFF];
    // A character seen with two different advances depends on its neighbours, so sums would be
    // wrong. Adding up is then off until WidthsUsable meets another font. The loop must end here,
    // since clearing the table frees the block that kept refers to.
    if (advance < 0 || advance > INT16_MAX || (kept != kUnknownAdvance && kept != advance)) {
      m_advancesAdd = false;  // the DC's widths do not add up
      m_advances.clear();
      break;
    }
    kept = int16_t(advance);
  }
  // The last running width has to equal the whole row's, otherwise a sum would not give what the
  // DC measures.
  if (n && before != all.cx) m_advancesAdd = false, m_advances.clear();
  return int32_t(all.cx);
}

void TransList::DrawTextCut(const WCHAR* text, const RECT& item, COLORREF colour) {
  // A caller from outside may have another font selected, so the stored widths are not used for
  // it.
  DrawTextCut(text, item, colour, false);
}

void TransList::DrawTextCut(const WCHAR* text, const RECT& item, COLORREF colour, bool ownFont) {
  size_t n = 0;
  bool summed = false;
  // -1 stands for a width not known. Such a row takes the copying path below, where
  // UiEllipsizeText measures it and cuts it only if needed.
  int32_t width = -1;
  if (ownFont)
    width = RowWidth(text, &n, &summed);
  else
    while (n < kLineChars && text[n]) ++n;
  RECT r{item.left + 5, item.top, item.right - 5, item.bottom};
  const int32_t room = r.right - r.left;
  // A row that fits is drawn from its own text; one cut with "..." from a
  // copy.
  const WCHAR* shown = text;
  WCHAR line[kLineChars + 5];  // room for the text and "..."
  if (width < 0 || width > room) {
    std::copy_n(text, n, line);
    line[n] = 0;
    UiEllipsizeText(line, room, m_dc);
    shown = line;
    n = std::char_traits<WCHAR>::length(line);
    summed = false;
  }
  // The list's own font's cell and the row's width are known for a whole
  // row in it; other rows ask the DC.
  const bool known = shown == text && m_fontHeight >= 0;
  // Set per row because enabled and disabled rows differ in colour.
  SetTextColor(m_dc, colour);
  if (item.top >= m_top && item.bottom <= m_bottom) {
    // A row summed from its characters holds no line ends.
    if (known && !(m_alignment & (DT_CENTER | DT_RIGHT)) &&
        (summed ||
         std::none_of(text, text + n, [](WCHAR c) { return c == u'\r' || c == u'\n'; }))) {
      // Laid out as DrawTextW lays out one line, drawn without its line
      // handling.
      int32_t y = r.top;
      if (m_alignment & DT_VCENTER)
        y = r.top + (r.bottom - r.top - m_fontHeight) / 2;
      else if (m_alignment & DT_BOTTOM)
        y = r.bottom - m_fontHeight;
      ExtTextOutW(m_dc, r.left, y, ETO_CLIPPED, &r, text, UINT(n), nullptr);
    } else {
      // DT_NOPREFIX shows an ampersand as it is, and DT_SINGLELINE is what makes the vertical
      // alignment flags take effect.
      DrawTextW(m_dc, shown, int(n), &r, m_alignment | DT_NOPREFIX | DT_SINGLELINE);
    }
    return;
  }
  // Cut by the control's edge: laid out in the whole item, drawn only
  // inside the control's rows, so nothing falls outside it.
  int32_t height = m_fontHeight, extent = width;
  if (!known) {
    TEXTMETRICW tm{};
    GetTextMetricsW(m_dc, &tm);
    SIZE size{};
    GetTextExtentPoint32W(m_dc, shown, int(n), &size);
    height = tm.tmHeight, extent = size.cx;
  }
  int32_t x = r.left;
  if (m_alignment & DT_CENTER)
    x = r.left + (r.right - r.left - extent) / 2;
  else if (m_alignment & DT_RIGHT)
    x = r.right - extent;
  int32_t y = r.top;
  if (m_alignment & DT_VCENTER)
    y = r.top + (r.bottom - r.top - height) / 2;
  else if (m_alignment & DT_BOTTOM)
    y = r.bottom - height;
  // The position comes from the whole row and only the clip is cut, so the text of a half visible
  // row stays in its place while scrolling.
  const RECT clip{r.left, std::max<LONG>(r.top, m_top), r.right,
                  std::min<LONG>(r.bottom, m_bottom)};
  if (clip.bottom > clip.top) ExtTextOutW(m_dc, x, y, ETO_CLIPPED, &clip, shown, UINT(n), nullptr);
}

void TransList::DrawItemText(int32_t index, const RECT& item) {
  const WCHAR* text = nullptr;
  WCHAR buffer[260];
  buffer[0] = 0;
  if (m_cacheOn) {
    text = CacheItemText(index);
  } else {
    m_source->GetText(index, buffer, 260);
    buffer[259] = 0;
    text = buffer;
  }
  if (!text || !text[0]) return;
  // A disabled row is drawn in light grey, 200 in each channel. m_widthsUsable is set only while
  // Paint has the list's font selected.
  DrawTextCut(text, item, m_source->IsEnabled(index) ? m_textColour : 0xC8C8C8, m_widthsUsable);
}

void TransList::DrawItemIcon(const RECT& item) {
  // The icon needs both picture and mask: without the mask it is left out, not copied solid.
  if (!HasPixels(m_icon) || !HasPixels(m_iconMask)) return;
  DrawCut(m_pixels, m_bufferWidth, m_bufferHeight, m_icon, m_iconMask,
          item.right - 3 - m_icon->width, item.top + (item.bottom - item.top - m_icon->height) / 2,
          m_top, m_bottom);
}

int32_t TransList::Paint() {
  const int32_t h = GetItemHeight();
  if (!m_pixels || !m_dc || !m_source || h < 1) return 0;
  int32_t i = m_offset / h;
  // OnTimer and OnScrollPos change the offset without touching the cache, so its window is brought
  // to the first visible row here.
  MoveTextCache(i);
  const int32_t count = GetCount();
  // The font stays selected for all the rows.
  HGDIOBJ old = m_font ? SelectObject(m_dc, m_font) : nullptr;
  // Rows fill their own ground: a text cell filled with the DC's back colour
  // would cover the selected row's grey and the item pictures.
  const int mode = SetBkMode(m_dc, TRANSPARENT);
  // Comes after the font is selected, because the metrics are taken from the DC.
  m_widthsUsable = WidthsUsable();
  // The first row may start above the control: with rows of 15, an offset of 20 and m_top 0 it is
  // row 1 with its top at -5.
  for (int32_t top = i * h + m_top - m_offset; top < m_bottom && i < count; ++i, top += h) {
    const RECT item = GetItemRect(i);
    // The selected row stands out only while the list has the focus.
    DrawItemBackground(item, i == m_selected && m_focus);
    DrawItemText(i, item);
    DrawItemIcon(item);
  }
  m_widthsUsable = false;
  if (mode) SetBkMode(m_dc, mode);
  if (old) SelectObject(m_dc, old);
  // The bar comes last because it lies over the right end of the rows.
  if (m_bar) m_bar->Paint();
  return 1;
}

// ---- TransCheckList ----------------------------------------------------------------------

TransCheckList::TransCheckList(HWND owner, int32_t left, int32_t top, int32_t width, int32_t height,
                               TransListSource* source, UiBitmap* selected, UiBitmap* selectedMask,
                               UiBitmap* normal, UiBitmap* normalMask, UiBitmap* track,
                               UiBitmap* thumb, UiBitmap* check, UiBitmap* checkMask,
                               uint16_t* pixels, HDC dc, int32_t bufferWidth, int32_t bufferHeight)
    : TransList(owner, left, top, width, height, source, selected, selectedMask, normal, normalMask,
                track, thumb, pixels, dc, bufferWidth, bufferHeight),
      m_check(check),
      m_checkMask(checkMask) {}

// Width of the column for the tick, left of the rows. GetItemRect and ItemAt both add it, so
// drawing and hit testing move together.
int32_t TransCheckList::GetIndent() const {
  return m_check && m_checkMask ? m_check->width + 3 : 30;
}

// In checkable mode a click turns the row's tick over and sends the owner no click message. The
// range test again comes before m_source is used.
void TransCheckList::ClickItem() {
  if (!m_checkable) {
    TransList::ClickItem();
    return;
  }
  if (m_selected < 0 || m_selected >= GetCount() || !m_source->IsEnabled(m_selected)) return;
  m_source->SetChecked(m_selected, m_source->IsChecked(m_selected) ? 0 : 1);
  Repaint();
}

void TransCheckList::DrawCheck(const RECT& item) {
  // Centred in the indent column: that is 3 pixels wider than the picture, so the tick starts 1
  // pixel from the left edge.
  const int32_t x = m_left + (GetIndent() - m_check->width) / 2;
  const int32_t y = item.top + (item.bottom - item.top - m_check->height) / 2;
  DrawCut(m_pixels, m_bufferWidth, m_bufferHeight, m_check, m_checkMask, x, y, m_top, m_bottom);
}

int32_t TransCheckList::Paint() {
  // When the base Paint succeeds there is a source and the row height is at least 1, so neither is
  // tested again below. The ticks go on in a second pass over the same rows.
  if (!TransList::Paint()) return 0;
  if (!m_checkable || !HasPixels(m_check) || !HasPixels(m_checkMask)) return 1;
  const int32_t h = GetItemHeight(), count = GetCount();
  int32_t i = m_offset / h;
  for (int32_t top = i * h + m_top - m_offset; top < m_bottom && i < count; ++i, top += h)
    if (m_source->IsChecked(i)) DrawCheck(GetItemRect(i));
  return 1;
}
