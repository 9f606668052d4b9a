/*
 * Three kinds of list on top of TransList: one whose rows are dragged with the pen, one with a
 * button on the current row that can also carry rows by key, and one with an add button. While a
 * row is carried, the source keeps its order and DisplayRow maps visible positions to source rows;
 * MoveRow is called only when the move is completed. ReorderList runs its delayed click, long
 * press and drag steps through OnTimer, told apart by flags. The two button lists share
 * RowButtonBase for placing, hit testing and drawing the button, and keep its state in m_armed.
 */
#include "musicview/rowlists.h"

#include <algorithm>

#include "media/uicontrols.h"

namespace {

bool Has(const UiBitmap* b) { return b && b->pixels; }

// The row's text in the colour given, with the font given when not null.
void RowText(TransListSource* source, int32_t row, WCHAR* out) {
  // Text stays empty for a null source or a row out of range, so callers can test the first
  // character alone.
  out[0] = 0;
  if (source && row >= 0 && row < source->GetCount()) source->GetText(row, out, 260);
  out[259] = 0;
}

}  // namespace

// ---- the reorder list -------------------------------------------------------------------

ReorderList::ReorderList(HWND owner, int32_t left, int32_t top, int32_t width, int32_t height,
                         MvRowSource* source, UiBitmap* selected, UiBitmap* selectedMask,
                         UiBitmap* normal, UiBitmap* normalMask, UiBitmap* track, UiBitmap* thumb,
                         uint16_t* pixels, HDC dc, int32_t bufferWidth, int32_t bufferHeight)
    : TransList(owner, left, top, width, height, source, selected, selectedMask, normal, normalMask,
                track, thumb, pixels, dc, bufferWidth, bufferHeight) {
  // Pen moves drag rows here; they never flick the list.
  SetFlickScroll(0);
}

ReorderList::~ReorderList() {
  StopTimer();
  if (m_playingFont) DeleteObject(m_playingFont);
}

// The carried row is left out of the count while dragging; code that needs the real number of rows
// calls TransList::GetCount.
int32_t ReorderList::GetCount() const {
  const int32_t count = TransList::GetCount();
  return m_dragging && count > 0 ? count - 1 : count;
}

// Skips the carried row. With five rows and row 2 carried, visible 0, 1, 2, 3 show source rows 0,
// 1, 3, 4.
int32_t ReorderList::DisplayRow(int32_t row) const {
  if (!m_dragging || row < 0) return row;
  return row >= m_dragRow ? row + 1 : row;
}

void ReorderList::DrawRow(int32_t row, const RECT& item) {
  WCHAR text[264];
  RowText(m_source, row, text);
  if (!text[0]) return;
  // Text that is not empty proves m_source is set and the row is in range, so neither is checked
  // again here.
  if (m_source->IsChecked(row)) {
    // Made at the first checked row drawn, then kept until the destructor deletes it.
    if (!m_playingFont && m_dc) m_playingFont = UiCreateFont(m_dc, kUiFontFace, 1, 14, 0);
    HGDIOBJ old = m_playingFont ? SelectObject(m_dc, m_playingFont) : nullptr;
    DrawTextCut(text, item, kMvPlayingRow);
    if (old) SelectObject(m_dc, old);
    return;
  }
  DrawTextCut(text, item, m_source->IsEnabled(row) ? m_textColour : kMvGreyRow);
}

void ReorderList::DrawItemText(int32_t index, const RECT& item) {
  DrawRow(DisplayRow(index), item);
}

int32_t ReorderList::Paint() {
  if (!m_dragging) return TransList::Paint();
  // No current row while a row is carried; the carried row on top.
  const int32_t selected = m_selected;
  // Drawn without a selection because m_selected counts source rows, while the positions painted
  // now leave one row out. It is put back before anything can return.
  m_selected = -1;
  const int32_t painted = TransList::Paint();
  m_selected = selected;
  if (!painted) return 0;
  HGDIOBJ old = m_font ? SelectObject(m_dc, m_font) : nullptr;
  DrawItemBackground(m_dragRect, true);
  DrawRow(m_dragRow, m_dragRect);
  if (old) SelectObject(m_dc, old);
  return 1;
}

void ReorderList::OnPenDown(int32_t x, int32_t y) {
  m_penDown = true;
  // Tested before the base handler runs, so it means the row that was current before this press.
  // Only a press on that row can grow into a drag.
  const bool onCurrent = m_selected >= 0 && ItemAt(x, y) == m_selected;
  TransList::OnPenDown(x, y);
  m_stepY = m_penY;
  if (onCurrent) {
    m_longPending = true;
    ArmTimer(kLongPressMs);
  }
}

void ReorderList::OnPenMove(int32_t x, int32_t y) { TransList::OnPenMove(x, y); }

void ReorderList::OnPenUp(int32_t x, int32_t y) {
  m_penDown = false;
  if (m_dragging) {
    Drop(x, y);
    return;
  }
  if (m_dragRow == -2) {
    // The drag was called off under the pen (the rows changed).
    m_dragRow = -1;
    return;
  }
  // Released before the long press ran out: the timer is stopped and the press goes on as an
  // ordinary one.
  if (m_longPending) {
    m_longPending = false;
    StopTimer();
  }
  TransList::OnPenUp(x, y);
}

// The first click only starts a wait of kTapMs. A second click within it passes to the base at
// once; otherwise OnTimer passes the first one on when the time is up.
void ReorderList::ClickItem() {
  if (m_tapPending) {
    m_tapPending = false;
    StopTimer();
    TransList::ClickItem();
    return;
  }
  m_tapPending = true;
  ArmTimer(kTapMs);
}

int32_t ReorderList::OnUpKey() {
  m_lastKey = -1;
  // Keys are swallowed while a tap or long press waits, so the selection cannot move by key before
  // the timer acts on it.
  if (m_tapPending || m_longPending) return 1;
  if (m_dragging) {
    // Scrolls the rows by one under the carried row, which keeps its place on the screen because
    // m_dragRect is not touched.
    m_offset = std::max(0, m_offset - GetItemHeight());
    Repaint();
    return 1;
  }
  return TransList::OnUpKey();
}

int32_t ReorderList::OnDownKey() {
  m_lastKey = 1;
  if (m_tapPending || m_longPending) return 1;
  if (m_dragging) {
    m_offset = std::min(m_maxOffset, m_offset + GetItemHeight());
    Repaint();
    return 1;
  }
  return TransList::OnDownKey();
}

int32_t ReorderList::OnKeyUp(UINT key) {
  if (key == VK_UP || key == VK_DOWN) m_lastKey = 0;
  return TransList::OnKeyUp(key);
}

int32_t ReorderList::OnReturnKey() {
  if (m_dragging) return 1;
  // Return skips the tap delay. With the flag cleared, a tap timer still running does not click a
  // second time.
  m_tapPending = false;
  TransList::ClickItem();
  return 1;
}

void ReorderList::StartDrag() {
  if (m_selected < 0 || m_selected >= TransList::GetCount()) return;
  // A tap still waiting is dropped; left set, it would make the first click after the drop count
  // as a second one.
  m_tapPending = false;
  m_dragRow = m_selected;
  // Taken before m_dragging is set, while the count and row mapping still describe the whole list.
  m_dragRect = GetItemRect(m_dragRow);
  m_dragging = true;
  m_stepY = m_penY;
  Repaint();
  if (m_listener) m_listener->DragStarted(this, m_owner, m_penX, m_penY, m_dragRow);
  ArmTimer(kDragStepMs);
}

void ReorderList::OnTimer() {
  if (m_dragging) {
    // The carried row follows the pen by the distance moved since the last step: from 100 to 112,
    // a rectangle at 40 to 60 goes to 52 to 72.
    const int32_t dy = m_penY - m_stepY;
    m_stepY = m_penY;
    m_dragRect.top += dy, m_dragRect.bottom += dy;
    // At the top or bottom edge the list scrolls a third of a row each step, at least one pixel: 6
    // for rows 20 high. As the timer is armed again each time, scrolling goes on while the pen
    // rests.
    const int32_t h = std::max(1, GetItemHeight() / 3);
    if (m_dragRect.top <= m_top && m_offset > 0)
      m_offset = std::max(0, m_offset - h);
    else if (m_dragRect.bottom >= m_bottom && m_offset < m_maxOffset)
      m_offset = std::min(m_maxOffset, m_offset + h);
    Repaint();
    // Armed before the listener is told, so a listener that ends the drag can still stop the
    // timer.
    ArmTimer(kDragStepMs);
    if (m_listener) m_listener->DragMoved(this, m_owner, m_penX, m_penY, m_dragRow);
    return;
  }
  if (m_longPending) {
    m_longPending = false;
    if (m_penDown) StartDrag();
    return;
  }
  if (m_tapPending) {
    m_tapPending = false;
    TransList::ClickItem();
  }
}

void ReorderList::Drop(int32_t x, int32_t y) {
  StopTimer();
  const int32_t row = m_dragRow;
  // Cleared before MoveRow, so a change of rows that reaches OnListChanged from there is not taken
  // for a drag called off. The count below is the full one again.
  m_dragging = false;
  m_dragRow = -1;
  const int32_t count = TransList::GetCount();
  const int32_t h = GetItemHeight();
  int32_t target = -1;
  // Only a release over the rows is a place to drop on.
  if (h > 0 && x >= 0 && x < GetWidth() && y >= 0 && y < GetHeight()) target = (y + m_offset) / h;
  // The pen position is relative to the list, so the offset is added: y 50 with offset 30 and rows
  // 20 high gives target 4. A drop below the last row fails the count test and moves nothing.
  const bool move = row >= 0 && row < count && target >= 0 && target < count;
  if (move) {
    m_selected = target;
    Rows()->MoveRow(row, target);
    if (m_listener) m_listener->DroppedWithMove(this, m_owner, x + m_left, y + m_top, row);
  } else {
    if (row >= 0 && row < count) m_selected = row;
    if (m_listener) m_listener->DroppedWithoutMove(this, m_owner, x + m_left, y + m_top, row);
  }
  Repaint();
}

void ReorderList::OnListChanged(CMPtrArray* source, int32_t count) {
  if (m_dragging) {
    // The carried row may be another song now: the drag is called off.
    StopTimer();
    m_dragging = false;
    // The value -2 makes OnPenUp swallow the coming release, which would otherwise reach the base
    // handler as the end of a plain press.
    m_dragRow = -2;
  }
  m_longPending = m_tapPending = false;
  TransList::OnListChanged(source, count);
}

// ---- the button on the current row -----------------------------------------------------------

RowButtonBase::RowButtonBase(HWND owner, int32_t left, int32_t top, int32_t width, int32_t height,
                             TransListSource* source, UiBitmap* selected, UiBitmap* selectedMask,
                             UiBitmap* normal, UiBitmap* normalMask, UiBitmap* track,
                             UiBitmap* thumb, uint16_t* pixels, HDC dc, int32_t bufferWidth,
                             int32_t bufferHeight, UiBitmap* button, UiBitmap* buttonMask,
                             UiBitmap* armed, UiBitmap* armedMask)
    : TransList(owner, left, top, width, height, source, selected, selectedMask, normal, normalMask,
                track, thumb, pixels, dc, bufferWidth, bufferHeight),
      m_button(button),
      m_buttonMask(buttonMask),
      m_armedPicture(armed),
      m_armedMask(armedMask) {
  SetFlickScroll(0);
}

RECT RowButtonBase::ButtonRect() const {
  // The empty rectangle makes InButton fail and DrawButton return, so neither has to check the
  // selection.
  if (m_selected < 0 || m_selected >= GetCount()) return RECT{};
  const RECT row = GetItemRect(m_selected);
  const UiBitmap* picture = Highlighted() ? m_armedPicture : m_button;
  // Without a picture the button still has a size, so it can be pressed though nothing is drawn.
  const int32_t w = Has(picture) ? picture->width : 28, h = Has(picture) ? picture->height : 26;
  // At the row's right edge, kept inside the list and left of its scroll
  // bar, where the pen reaches it.
  const TransControl* bar = ScrollBar() ? ScrollBar()->Control() : nullptr;
  const int32_t edge = bar ? std::min(m_right, bar->GetLeft()) : m_right;
  // With edge 230 and width 28, a row ending at 240 puts the button at 202, while a row ending at
  // 180 puts it at 180, right after the row.
  int32_t left = std::min<int32_t>(row.right, edge - w);
  if (Highlighted()) left -= 10;
  const int32_t top = (row.top + row.bottom - h) / 2;
  return RECT{left, top, left + w, top + h};
}

bool RowButtonBase::InButton(int32_t x, int32_t y) const {
  const RECT r = ButtonRect();
  // Pen positions are relative to the list and the rectangle is not, so they are shifted first.
  // The part of a button scrolled out above or below takes no presses.
  const int32_t hx = x + m_left, hy = y + m_top;
  return r.right > r.left && hx >= r.left && hx < r.right && hy >= r.top && hy < r.bottom &&
         hy >= m_top && hy < m_bottom;
}

void RowButtonBase::DrawButton() {
  const RECT r = ButtonRect();
  if (r.right <= r.left || !m_pixels) return;
  const UiBitmap* picture = Highlighted() ? m_armedPicture : m_button;
  const UiBitmap* mask = Highlighted() ? m_armedMask : m_buttonMask;
  if (!Has(picture)) return;
  // Only the part inside the list's rows.
  const int32_t top = std::max<int32_t>(r.top, m_top),
                bottom = std::min<int32_t>(r.bottom, m_bottom);
  if (bottom <= top) return;
  // Rows cut off above are skipped in the picture too: a button 26 high at 90 in a list starting
  // at 100 is drawn from picture row 10, 16 high.
  const int32_t srcY = top - r.top, h = bottom - top;
  if (Has(mask))
    UiAlphaBlend(m_pixels, r.left, top, m_bufferWidth, m_bufferHeight, picture, mask, 0, srcY,
                 picture->width, h);
  else
    UiBlitBitmap(m_pixels, m_bufferWidth, m_bufferHeight, picture->pixels, picture->width,
                 picture->height, picture->bitsPerPixel, r.left, top, 0, srcY, picture->width, h);
}

int32_t RowButtonBase::Paint() {
  if (!TransList::Paint()) return 0;
  DrawButton();
  return 1;
}

void RowButtonBase::ScrollButtonIntoView() {
  if (m_selected >= 0) EnsureVisible(m_selected);
}

// ---- the row button list ------------------------------------------------------------------

int32_t RowButtonList::OnKeyDown(UINT key) {
  // Left first disarms the button, and cancels a carried row only when the button was not armed.
  // In an empty list both keys go to the base.
  if (GetCount() > 0 && key == VK_LEFT) {
    Disarm();
    return 1;
  }
  if (GetCount() > 0 && key == VK_RIGHT) {
    Arm();
    return 1;
  }
  return TransList::OnKeyDown(key);
}

int32_t RowButtonList::OnKeyUp(UINT key) {
  if (key == VK_RIGHT) return 1;
  return TransList::OnKeyUp(key);
}

void RowButtonList::OnPenDown(int32_t x, int32_t y) {
  if (m_selected >= 0 && m_selected < GetCount() && InButton(x, y)) {
    if (m_moving) CancelMove();
    m_penOnButton = true;
    m_armed = true;
    Repaint();
    return;
  }
  m_penReleased = false;
  if (m_moving) CancelMove();
  TransList::OnPenDown(x, y);
}

void RowButtonList::OnPenUp(int32_t x, int32_t y) {
  m_penReleased = true;
  if (m_penOnButton) {
    m_penOnButton = false;
    const bool inside = InButton(x, y);
    Repaint();
    // The action runs on release, and only if the pen is still on the button; sliding off first
    // calls it off.
    if (m_armed && inside) Action();
    return;
  }
  Repaint();
  TransList::OnPenUp(x, y);
}

int32_t RowButtonList::OnUpKey() {
  if (!m_moving) return TransList::OnUpKey();
  if (m_moveTarget - 1 < 0) return 1;
  const int32_t previous = m_moveTarget;
  // Selection and target move together, so the highlight stays on the carried row. The owner gets
  // the new position and the previous one.
  m_selected = m_moveTarget = m_moveTarget - 1;
  EnsureVisible(m_selected);
  Repaint();
  if (m_owner) SendMessageW(m_owner, kTransMsgSelection, WPARAM(m_selected), LPARAM(previous));
  return 1;
}

int32_t RowButtonList::OnDownKey() {
  if (!m_moving) return TransList::OnDownKey();
  if (m_moveTarget + 1 >= GetCount()) return 1;
  const int32_t previous = m_moveTarget;
  m_selected = m_moveTarget = m_moveTarget + 1;
  EnsureVisible(m_selected);
  Repaint();
  if (m_owner) SendMessageW(m_owner, kTransMsgSelection, WPARAM(m_selected), LPARAM(previous));
  return 1;
}

int32_t RowButtonList::OnReturnKey() {
  if (m_armed)
    Action();
  else
    ToggleMove();
  return 1;
}

// Previews the move without touching the source. With five rows, carrying 1 to 3 shows 0, 2, 3, 1,
// 4; carrying 3 to 1 shows 0, 3, 1, 2, 4.
int32_t RowButtonList::DisplayRow(int32_t r) const {
  const int32_t count = GetCount();
  if (r < 0 || r >= count) return -1;
  if (!m_moving || m_moveSource < 0 || m_moveTarget < 0) return r;
  if (r == m_moveTarget) return m_moveSource;
  if (m_moveTarget > m_moveSource && r >= m_moveSource && r < m_moveTarget) return r + 1;
  if (m_moveTarget < m_moveSource && r > m_moveTarget && r <= m_moveSource) return r - 1;
  return r;
}

void RowButtonList::DrawItemText(int32_t index, const RECT& item) {
  WCHAR text[264];
  RowText(m_source, DisplayRow(index), text);
  if (!text[0]) return;
  const bool grey = (m_moving && index != m_moveTarget) || !m_source->IsEnabled(index);
  DrawTextCut(text, item, grey ? kMvGreyRow : m_textColour);
}

// The first call picks up the current row, the second puts it down at the target.
void RowButtonList::ToggleMove() {
  const int32_t count = GetCount();
  if (!m_moving) {
    if (m_selected < 0 || m_selected >= count) return;
    m_moveSource = m_moveTarget = m_selected;
    m_moving = true;
    Repaint();
    if (m_owner) SendMessageW(m_owner, kMvMsgMoveStarted, 0, reinterpret_cast<LPARAM>(this));
    return;
  }
  m_moving = false;
  const int32_t from = m_moveSource, to = m_moveTarget;
  // Cleared before MoveRow, so that a repaint during it shows the source's own order and not the
  // preview on top of it.
  m_moveSource = m_moveTarget = -1;
  if (from >= 0 && from < count && to >= 0 && to < count) {
    m_selected = to;
    Rows()->MoveRow(from, to);
  }
  if (m_owner) SendMessageW(m_owner, kMvMsgMoveEnded, 0, reinterpret_cast<LPARAM>(this));
  Repaint();
}

void RowButtonList::CancelMove() {
  if (!m_moving) return;
  m_moving = false;
  // Only the preview had changed, so going back means selecting the row where it was picked up;
  // the source is not called.
  if (m_moveSource >= 0 && m_moveSource < GetCount()) m_selected = m_moveSource;
  m_moveSource = m_moveTarget = -1;
  Repaint();
}

void RowButtonList::Arm() {
  if (m_armed) return;
  // A carry ends before the button is armed, because Return acts on the button whenever m_armed is
  // set and could not put the row down.
  CancelMove();
  if (GetCount() <= 0) return;
  m_armed = true;
  Repaint();
}

void RowButtonList::Disarm() {
  if (m_armed) {
    m_armed = false;
    Repaint();
  } else if (m_moving) {
    CancelMove();
  }
}

void RowButtonList::Action() {
  // Done first because it may set the selection back to the picked-up row, which is then the one
  // acted on.
  CancelMove();
  if (m_selected >= 0 && m_selected < GetCount()) Rows()->RowAction(m_selected);
}

void RowButtonList::OnListChanged(CMPtrArray* source, int32_t count) {
  // Rows read again: a carried row is no longer the one it was.
  m_moving = false;
  m_moveSource = m_moveTarget = -1;
  TransList::OnListChanged(source, count);
  // Asked after the base has handled the change; the button stays armed as long as rows remain.
  if (GetCount() <= 0) m_armed = false;
}

// ---- the add-button list ----------------------------------------------------------------

int32_t AddButtonList::OnKeyDown(UINT key) {
  if (key == VK_RIGHT || key == VK_LEFT) {
    // Right arms the button and Left disarms it, in an empty list too, where ClickItem can still
    // send the add message.
    m_armed = key == VK_RIGHT;
    Repaint();
    return 1;
  }
  return TransList::OnKeyDown(key);
}

void AddButtonList::OnPenDown(int32_t x, int32_t y) {
  if (m_selected >= 0 && m_selected < GetCount() && InButton(x, y)) {
    m_armed = true;
    m_penOnButton = true;
    Repaint();
    return;
  }
  m_penReleased = false;
  TransList::OnPenDown(x, y);
}

void AddButtonList::OnPenUp(int32_t x, int32_t y) {
  m_penReleased = true;
  const bool onButton = m_penOnButton;
  m_penOnButton = false;
  Repaint();
  if (onButton && m_armed && InButton(x, y)) {
    if (m_owner) SendMessageW(m_owner, kMvMsgAddPressed, 0, 0);
    return;
  }
  // A press that began on the button never reaches the base, even when released elsewhere, so it
  // cannot click a row.
  if (!onButton) TransList::OnPenUp(x, y);
}

void AddButtonList::ClickItem() {
  Repaint();
  if (!m_owner) return;
  // An armed button takes the click and needs no current row; otherwise the owner gets the row's
  // index and this list.
  if (m_armed)
    SendMessageW(m_owner, kMvMsgAddPressed, 0, 0);
  else if (m_selected >= 0 && m_selected < GetCount())
    SendMessageW(m_owner, 0xFD4, WPARAM(m_selected), reinterpret_cast<LPARAM>(this));
}
