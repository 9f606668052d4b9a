/*
 * Shows a box with the chosen text and, when opened, grows its own window downwards to hold the
 * list of rows. DropDown saves the screen under the list, enlarges the window and rebuilds the
 * back buffer; CloseUp undoes this and may take the highlighted row as the selection. Keys, pen
 * and focus loss lead to these two, and Redraw paints both states from m_open, m_selected and
 * m_highlighted. Tell sends the parent a notice at each stage.
 */
#include "photoview/combobox.h"

#include <cstdlib>

#include "media/sys.h"

namespace {

bool HasPixels(const UiBitmap* b) { return b && b->pixels && b->width > 0 && b->height > 0; }
bool Usable(const UiBitmap* image, const UiBitmap* mask) {
  return HasPixels(image) && HasPixels(mask);
}

LRESULT KillFocus(void* o, WPARAM, LPARAM) {
  return static_cast<SimpleCombobox*>(o)->OnFocusLost();
}
LRESULT SetFocusRow(void* o, WPARAM, LPARAM) {
  static_cast<SimpleCombobox*>(o)->Redraw();
  return 0;
}

// Siblings do not clip each other: the rows under the open list repaint
// after it (their region was invalidated by its growing) and cover it. A
// timer comes after every pending paint; the list is drawn again then.
constexpr UINT_PTR kOpenRepaintTimer = 0x6C0;
LRESULT OpenRepaint(void* o, WPARAM id, LPARAM) {
  auto* box = static_cast<SimpleCombobox*>(o);
  // Other timer ids are left alone; the timer is stopped at once so that one opening causes one
  // extra repaint.
  if (id != kOpenRepaintTimer) return 0;
  ::KillTimer(box->GetHandle(), kOpenRepaintTimer);
  if (box->IsOpen()) box->Redraw();
  return 0;
}

const UiMessageMapRow kRows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(WM_KILLFOCUS, KillFocus),
    UI_MAP_MESSAGE(WM_SETFOCUS, SetFocusRow),
    UI_MAP_MESSAGE(WM_TIMER, OpenRepaint),
    UI_MAP_LAST,
};

constexpr int32_t kTextChars = 260;

}  // namespace

const UiMessageMap SimpleCombobox::s_messageMap = {&SimpleControl::s_messageMap, kRows};
const UiMessageMap* SimpleCombobox::GetMessageMap() const { return &s_messageMap; }

SimpleCombobox::SimpleCombobox(UiBitmap* normal, UiBitmap* normalMask, UiBitmap* focus,
                               UiBitmap* focusMask, UiBitmap* selectedRow,
                               UiBitmap* selectedRowMask, UiBitmap* row, UiBitmap* rowMask,
                               UiBitmap* bottom, UiBitmap* bottomMask, UiBitmap* background,
                               uint16_t notifyMask)
    : SimpleControl(background, notifyMask),
      m_normal(normal),
      m_focusImg(focus),
      m_selRow(selectedRow),
      m_row(row),
      m_bottom(bottom),
      m_normalMask(normalMask),
      m_focusMask(focusMask),
      m_selRowMask(selectedRowMask),
      m_rowMask(rowMask),
      m_bottomMask(bottomMask) {}

SimpleCombobox::~SimpleCombobox() {
  // Both lists hold heap blocks made in AddString, and the combobox owns them.
  for (int32_t i = 0; i < m_items.Count(); ++i) std::free(m_items.GetAt(i));
  for (int32_t i = 0; i < m_data.Count(); ++i) std::free(m_data.GetAt(i));
  if (m_savedDC) {
    // The old bitmap is selected back first, since GDI does not delete a bitmap that is still
    // selected in a DC.
    if (m_saved) SelectObject(m_savedDC, m_savedOld), DeleteObject(m_saved);
    DeleteDC(m_savedDC);
  }
}

void SimpleCombobox::GetClassName(WCHAR* buffer) { SysWcsCopy(buffer, u"SimpleCombobox"); }

// Used for drawing, for the height of the list and for finding the tapped row, so the three agree.
// It is the height of the selected row's picture, or 30.
int32_t SimpleCombobox::RowHeight() const { return HasPixels(m_selRow) ? m_selRow->height : 30; }

void SimpleCombobox::Tell(UINT message, WPARAM w) {
  if (m_window) SendMessageW(GetParent(), message, w, reinterpret_cast<LPARAM>(this));
}

// The size asked for by the creator is replaced by that of the focus picture, or 192 by 30. The
// client area is read again after the move, because the back buffer takes its size from it.
int32_t SimpleCombobox::OnCreated() {
  ::GetClientRect(m_window, &m_client);
  const int32_t w = HasPixels(m_focusImg) ? m_focusImg->width : 192;
  const int32_t h = HasPixels(m_focusImg) ? m_focusImg->height : 30;
  m_box = RECT{m_client.left, m_client.top, m_client.left + w, m_client.top + h};
  RECT inParent{};
  ClientRectToParent(&m_box, &inParent);
  MoveWindow(m_window, inParent.left, inParent.top, w, h, FALSE);
  ::GetClientRect(m_window, &m_client);
  if (!CreateBackBuffer()) return 0;
  Redraw();
  return 1;
}

// Text and number go into two lists that share one index, so a failure in the second undoes the
// first and gives -1. The text is cut to 259 characters and calloc supplies the terminator. The
// first string added becomes the selection.
int32_t SimpleCombobox::AddString(const WCHAR* text, int32_t data) {
  auto* copy = static_cast<WCHAR*>(std::calloc(kTextChars, sizeof(WCHAR)));
  auto* value = static_cast<int32_t*>(std::malloc(sizeof(int32_t)));
  if (!copy || !value) {
    std::free(copy), std::free(value);
    return -1;
  }
  if (text) SysWcsNCopy(copy, text, kTextChars - 1);
  *value = data;
  const int32_t at = m_items.Add(copy);
  if (at < 0 || m_data.Add(value) < 0) {
    if (at >= 0) m_items.RemoveAt(at);
    std::free(copy), std::free(value);
    return -1;
  }
  if (m_selected < 0) {
    m_selected = 0;
    Redraw();
  }
  return at;
}

// Overwrites the item's own block, so pointer and index stay the same; a null text empties the
// item.
void SimpleCombobox::SetItemText(int32_t index, const WCHAR* text) {
  auto* item = static_cast<WCHAR*>(m_items.GetAt(index));
  if (!item) return;
  item[0] = 0;
  if (text) SysWcsNCopy(item, text, kTextChars - 1);
  Redraw();
}

// Copies at most size - 1 characters and ends the text itself; with a size below 2 the buffer is
// left untouched.
void SimpleCombobox::GetItemText(int32_t index, WCHAR* buffer, int32_t size) {
  const auto* item = static_cast<const WCHAR*>(m_items.GetAt(index));
  if (!item || !buffer || size < 2) return;
  SysWcsNCopy(buffer, item, size_t(size - 1));
  buffer[size - 1] = 0;
}

// A missing item gives 0, which cannot be told apart from a stored 0.
int32_t SimpleCombobox::GetItemData(int32_t index) {
  const auto* v = static_cast<const int32_t*>(m_data.GetAt(index));
  return v ? *v : 0;
}

// An index out of range is ignored. The parent gets no notice; kComboPicked is sent by CloseUp
// alone.
void SimpleCombobox::SetCurSel(int32_t index) {
  if (index < 0 || index >= GetCount()) return;
  m_selected = index;
  Redraw();
}

LRESULT SimpleCombobox::OnGetDlgCode(WPARAM wParam, LPARAM lParam) {
  // The open list needs all keys. Closed and focused, the box claims just the four keys tested
  // below, so up and down, which do nothing here while it is closed, are left to the dialog.
  if (!Focused() || m_open) return DLGC_WANTALLKEYS;
  const MSG* m = reinterpret_cast<const MSG*>(lParam);
  (void)wParam;
  if (!m) return 256;
  if (m->message == WM_KEYDOWN &&
      (m->wParam == 13 || m->wParam == 37 || m->wParam == 39 || m->wParam == 101))
    return DLGC_WANTALLKEYS;
  return 0;
}

LRESULT SimpleCombobox::OnFocusLost() {
  // Leaving an open list closes it without taking the highlighted row; CloseUp redraws by itself.
  if (m_open)
    CloseUp(0);
  else
    Redraw();
  return 0;
}

void SimpleCombobox::OnUpKeyDown() {
  if (!m_open || GetCount() <= 0) return;
  // The count is added so that the remainder is not negative: with 3 items, going up from 0 gives
  // (0 - 1 + 3) % 3 = 2. m_selected stays as it is until CloseUp(1).
  m_highlighted = (m_highlighted - 1 + GetCount()) % GetCount();
  Redraw();
}

void SimpleCombobox::OnDownKeyDown() {
  if (!m_open || GetCount() <= 0) return;
  m_highlighted = (m_highlighted + 1) % GetCount();
  Redraw();
}

void SimpleCombobox::OnEnterKeyDown() {
  if (m_open)
    CloseUp(1);
  else
    DropDown();
}

void SimpleCombobox::OnLButtonDown(int32_t x, int32_t y) {
  (void)x;
  if (m_open) {
    // A tap on the box above the list closes it and keeps the old selection.
    if (y < m_list.top) {
      CloseUp(0);
      return;
    }
    // With the list starting at 30 and rows of 30, a tap at y 95 gives 65 / 30 = 2, the third row.
    // A tap on the strip below the last row is ignored and the list stays open.
    const int32_t row = (y - m_list.top) / RowHeight();
    if (row < 0 || row >= GetCount()) return;
    m_highlighted = row;
    CloseUp(1);
    return;
  }
  if (!Focused()) SetFocus();
  DropDown();
}

void SimpleCombobox::DropDown() {
  if (m_open || !m_window) return;
  // Sent before the items are counted, so strings the parent adds while handling it are included
  // in the height.
  Tell(kComboOpening);
  RECT box{};
  ClientRectToParent(&m_box, &box);
  // Four rows of 30 and a bottom picture 5 high make the window 125 taller.
  const int32_t grow = GetCount() * RowHeight() + (HasPixels(m_bottom) ? m_bottom->height : 0);
  m_list = RECT{m_box.left, m_box.bottom, m_box.left + (box.right - box.left), m_box.bottom + grow};
  // What lies under the rows, from the screen.
  if (!m_savedDC) m_savedDC = CreateCompatibleDC(nullptr);
  if (m_saved) SelectObject(m_savedDC, m_savedOld), DeleteObject(m_saved);
  m_saved = nullptr;
  void* bits = nullptr;
  const int32_t lw = m_list.right - m_list.left, lh = m_list.bottom - m_list.top;
  if (m_savedDC && lw > 0 && lh > 0)
    m_saved = UiCreateDibSection(m_savedDC, lw, lh, 6, DIB_RGB_COLORS, nullptr, &bits);
  if (!m_saved && lh > 0) return;  // the list cannot open
  m_savedPixels = static_cast<uint16_t*>(bits);
  // The copy must be made before the window grows, or it would hold the window's own surface and
  // not what lies beneath.
  HDC screen = GetDC(nullptr);
  if (m_saved) {
    m_savedOld = SelectObject(m_savedDC, m_saved);
    POINT origin{m_list.left, m_list.top};
    ClientToScreen(m_window, &origin);
    BitBlt(m_savedDC, 0, 0, lw, lh, screen, origin.x, origin.y, SRCCOPY);
  }
  // Above its siblings while open: the rows under it (created after it)
  // drew over its list.
  SetWindowPos(m_window, HWND_TOP, box.left, box.top, box.right - box.left,
               box.bottom - box.top + grow, 0);
  ::GetClientRect(m_window, &m_client);
  // The buffer belongs to the old client size and has to be replaced before Redraw paints the
  // rows.
  FreeBackBuffer();
  CreateBackBuffer();
  // The arrow keys then start from the current choice.
  m_highlighted = m_selected;
  m_open = 1;
  Redraw();
  ::SetTimer(m_window, kOpenRepaintTimer, 1, nullptr);
  ReleaseDC(nullptr, screen);
  Tell(kComboOpened);
}

// Notices go out in the order closing, picked, closed. take 0 leaves m_selected alone and sends no
// picked notice. m_savedDC is kept for the next opening.
void SimpleCombobox::CloseUp(int32_t take) {
  if (!m_open) return;
  Tell(kComboClosing);
  if (m_saved) {
    SelectObject(m_savedDC, m_savedOld);
    DeleteObject(m_saved);
    m_saved = nullptr;
    m_savedPixels = nullptr;
  }
  RECT box{};
  ClientRectToParent(&m_box, &box);
  MoveWindow(m_window, box.left, box.top, box.right - box.left, box.bottom - box.top, FALSE);
  ::GetClientRect(m_window, &m_client);
  FreeBackBuffer();
  CreateBackBuffer();
  m_open = 0;
  if (take) {
    // Stored before the notice, so the parent already finds the new selection and a closed list
    // when it is told.
    m_selected = m_highlighted;
    Tell(kComboPicked, WPARAM(m_selected));
  }
  Redraw();
  Tell(kComboClosed);
}

void SimpleCombobox::DrawImageOr(UiBitmap* image, UiBitmap* mask, const RECT& r, COLORREF fill) {
  if (Usable(image, mask))
    UiAlphaBlend(m_pixels, r.left, r.top, m_client.right, m_client.bottom, image, mask, 0, 0, -1,
                 -1);
  else
    UiFillRect(m_memDC, &r, fill);
}

void SimpleCombobox::DrawItemText(int32_t index, RECT r) {
  const auto* text = static_cast<const WCHAR*>(m_items.GetAt(index));
  if (!text) return;
  // r is a copy, so the margin of 5 on each side does not reach the caller.
  r.left += 5, r.right -= 5;
  HGDIOBJ old = m_font ? SelectObject(m_memDC, m_font) : nullptr;
  SetTextColor(m_memDC, m_textColour);
  SetBkMode(m_memDC, TRANSPARENT);
  // DT_NOPREFIX draws an ampersand in an item as it is and not as an underline mark.
  DrawTextW(m_memDC, text, -1, &r, m_format | DT_NOPREFIX);
  if (old) SelectObject(m_memDC, old);
}

void SimpleCombobox::Redraw() {
  if (!m_pixels) return;
  FillBackground(nullptr);
  if (!m_open) {
    if (Focused())
      DrawImageOr(m_focusImg, m_focusMask, m_box, 0x4080FF);
    else
      DrawImageOr(m_normal, m_normalMask, m_box, 0xFFFFFF);
    RECT t = m_box;
    t.bottom -= 2;
    DrawItemText(m_selected, t);
  } else {
    DrawImageOr(m_focusImg, m_focusMask, m_box, 0x4080FF);
    RECT t = m_box;
    t.bottom -= 3;
    DrawItemText(m_highlighted, t);
    // The saved screen goes down first so that the row pictures, blended through their masks, show
    // what lies under the list.
    if (m_savedPixels)
      UiBlitBitmap(m_pixels, m_client.right, m_client.bottom,
                   reinterpret_cast<const uint8_t*>(m_savedPixels), m_list.right - m_list.left,
                   m_list.bottom - m_list.top, 16, m_list.left, m_list.top, 0, 0,
                   m_list.right - m_list.left, m_list.bottom - m_list.top);
    const int32_t rh = RowHeight();
    for (int32_t i = 0; i < GetCount(); ++i) {
      const RECT row{0, m_list.top + i * rh, m_list.right, m_list.top + (i + 1) * rh};
      if (i == m_highlighted)
        DrawImageOr(m_selRow, m_selRowMask, row, 0x4080FF);
      else
        DrawImageOr(m_row, m_rowMask, row, 0xFFFFFF);
      RECT text = row;
      text.bottom -= 2;
      DrawItemText(i, text);
    }
    // What remains of the list below the last row: the bottom picture, or black when that picture
    // has pixels but no usable mask.
    const RECT rest{m_list.left, m_list.top + GetCount() * rh, m_list.right, m_list.bottom};
    if (Usable(m_bottom, m_bottomMask))
      UiAlphaBlend(m_pixels, rest.left, rest.top, m_client.right, m_client.bottom, m_bottom,
                   m_bottomMask, 0, 0, -1, -1);
    else if (rest.bottom > rest.top)
      UiFillRect(m_memDC, &rest, 0);
  }
  Invalidate(nullptr, TRUE);
}
