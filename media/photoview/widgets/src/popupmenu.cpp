/*
 * Runs a modal pop-up menu that paints itself into an off-screen bitmap. Items are added before
 * the dialog opens; initialisation then loads the images, sizes the window to the item count, and
 * builds title, list and bottom strip on one shared pixel buffer. Pen messages go to the list,
 * where pressing and sliding move the selection and lifting on the selected row clicks it. An
 * activation closes the dialog with the item's value, provided its state is not zero. Drawing
 * requests repaint the whole buffer, which OnDraw then copies to the screen.
 */
#include "photoview/popupmenu.h"

#include <algorithm>
#include <cstdlib>

#include "media/sys.h"

namespace {

// Background, title bar and mask, row and mask, highlighted row and mask,
// bottom strip and mask.
constexpr int32_t kImageIds[9] = {1342, 1334, 1337, 1106, 1107, 1131, 1132, 1330, 1333};
// The names index m_images in the same order as kImageIds, so the two lists have to be changed
// together.
enum { kBack, kTitle, kTitleMask, kRow, kRowMask, kSel, kSelMask, kBottom, kBottomMask };

bool HasPixels(const UiBitmap* b) { return b && b->pixels && b->width > 0 && b->height > 0; }

LRESULT Init(void* o, WPARAM, LPARAM) { return static_cast<PopupMenuDialog*>(o)->OnInitDialog(); }
LRESULT Activated(void* o, WPARAM w, LPARAM) {
  return static_cast<PopupMenuDialog*>(o)->OnActivated(w);
}
LRESULT Redraw(void* o, WPARAM, LPARAM) {
  return static_cast<PopupMenuDialog*>(o)->OnRedrawRequest();
}
// The message number is a template argument because a map handler receives only the two
// parameters; this way one body serves press, release and move.
template <UINT M>
LRESULT Pen(void* o, WPARAM, LPARAM l) {
  return static_cast<PopupMenuDialog*>(o)->OnPen(M, l);
}

const UiMessageMapRow kRows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(WM_INITDIALOG, Init),
    UI_MAP_MESSAGE(kTransMsgClicked, Activated),
    UI_MAP_MESSAGE(kTransMsgRepaint, Redraw),
    UI_MAP_MESSAGE(WM_LBUTTONDOWN, Pen<WM_LBUTTONDOWN>),
    UI_MAP_MESSAGE(WM_LBUTTONUP, Pen<WM_LBUTTONUP>),
    UI_MAP_MESSAGE(WM_MOUSEMOVE, Pen<WM_MOUSEMOVE>),
    UI_MAP_LAST,
};

}  // namespace

const UiMessageMap PopupMenuDialog::s_messageMap = {&SimpleDialog::s_messageMap, kRows};
const UiMessageMap* PopupMenuDialog::GetMessageMap() const { return &s_messageMap; }

// ---- the rows --------------------------------------------------------------------------

void PopupMenuList::OnPenDown(int32_t x, int32_t y) {
  const int32_t row = ItemAt(x, y);
  if (row >= 0) SetSelection(row);
}

void PopupMenuList::OnPenMove(int32_t x, int32_t y) {
  const int32_t row = ItemAt(x, y);
  // Moving within one row changes nothing, so the selection is set only when the pen crosses into
  // another row. Off the rows the old selection stays.
  if (row >= 0 && row != GetSelection()) SetSelection(row);
}

void PopupMenuList::OnPenUp(int32_t x, int32_t y) {
  // The pen must lift on the selected row, so sliding off the list before lifting cancels the
  // choice. The second test is needed because -1 for no row would equal -1 for no selection.
  if (ItemAt(x, y) == GetSelection() && GetSelection() >= 0) ClickItem();
}

void PopupMenuList::DrawItemBackground(const RECT& item, bool selected) {
  RECT r = item;
  // The background starts one pixel further right than the row itself; the caller's rectangle is
  // left alone because a copy is changed.
  r.left += 1;
  TransList::DrawItemBackground(r, selected);
}

// ---- the dialog ---------------------------------------------------------------------------

PopupMenuDialog::PopupMenuDialog(HINSTANCE resources, const WCHAR* title, int32_t x, int32_t y)
    : m_resources(resources), m_x(x), m_y(y) {
  if (title) SysWcsNCopy(m_title, title, 259);
}

PopupMenuDialog::~PopupMenuDialog() {
  // List and labels were built on the buffer and its DC, so they are destroyed before either is
  // freed.
  m_list.reset();
  m_titleLabel.reset();
  m_bottomLabel.reset();
  if (m_bufferDC) {
    // GDI does not delete a bitmap that is still selected into a DC, so the old one is put back
    // first.
    if (m_buffer) SelectObject(m_bufferDC, m_bufferOld), DeleteObject(m_buffer);
    DeleteDC(m_bufferDC);
  }
  if (m_titleFont) DeleteObject(m_titleFont);
  if (m_itemFont) DeleteObject(m_itemFont);
  for (int32_t i = 0; i < m_items.Count(); ++i) std::free(m_items.GetAt(i));
  // Loading stops at the first failure, so only images flagged as loaded are released.
  for (int32_t i = 0; i < 9; ++i)
    if (m_loaded[i]) UiReleaseResBitmap(kImageIds[i], 16);
}

int32_t PopupMenuDialog::AddItem(const WCHAR* text, int32_t value, int32_t param) {
  // Items are refused once the window exists, because its height and the list area are worked out
  // once from the count.
  if (m_window) return 0;
  // The zeroed block gives an item with null text an empty string. The menu owns it from here on,
  // and the destructor frees it with std::free to match calloc.
  auto* item = static_cast<PopupMenuItem*>(std::calloc(1, sizeof(PopupMenuItem)));
  if (!item) return 0;
  if (text) SysWcsNCopy(item->text, text, 259);
  // New items start out enabled: state 1 lets OnActivated close the dialog with them.
  item->value = value, item->param = param, item->state = 1;
  if (m_items.Add(item) < 0) {
    std::free(item);
    return 0;
  }
  return 1;
}

void PopupMenuDialog::SetItemState(int32_t index, int32_t state) {
  auto* item = static_cast<PopupMenuItem*>(m_items.GetAt(index));
  if (!item) return;
  item->state = state;
  // Listeners, the list among them once it exists, are told so that the row can be drawn with its
  // new state.
  NotifyItem(index);
}

int32_t PopupMenuDialog::GetItemState(int32_t index) {
  const auto* item = static_cast<const PopupMenuItem*>(m_items.GetAt(index));
  return item ? item->state : 0;
}

int32_t PopupMenuDialog::GetText(int32_t index, WCHAR* buffer, int32_t length) {
  const auto* item = static_cast<const PopupMenuItem*>(m_items.GetAt(index));
  if (!item || !buffer || length <= 0) return 0;
  SysWcsNCopy(buffer, item->text, size_t(length - 1));
  // The copy takes at most length - 1 characters and the last place is then set to zero, so the
  // text is always ended.
  buffer[length - 1] = 0;
  return 1;
}

LRESULT PopupMenuDialog::OnInitDialog() {
  for (int32_t i = 0; i < 9; ++i) {
    // One missing image ends the menu with kPopupNoChoice; the flags set so far tell the
    // destructor what to release.
    if (!UiLoadResBitmap(kImageIds[i], &m_images[i], 16)) {
      EndDialog(kPopupNoChoice);
      return 0;
    }
    m_loaded[i] = 1;
  }
  // The widest of row, title and bottom image sets the width, and each size has a default for an
  // image without pixels.
  int32_t width = HasPixels(m_images[kRow]) ? m_images[kRow]->width : 186;
  if (HasPixels(m_images[kTitle])) width = std::max(width, m_images[kTitle]->width);
  if (HasPixels(m_images[kBottom])) width = std::max(width, m_images[kBottom]->width);
  const int32_t rowH = HasPixels(m_images[kRow]) ? m_images[kRow]->height : 26;
  const int32_t titleH = HasPixels(m_images[kTitle]) ? m_images[kTitle]->height : 24;
  const int32_t bottomH = HasPixels(m_images[kBottom]) ? m_images[kBottom]->height : 11;
  const int32_t n = GetCount();
  // Height is the sum of the parts less 5 pixels. With the default sizes and three items it is 11
  // + 26 * 3 + 24 - 5 = 108, and the width is 186 - 5 = 181.
  MoveWindow(m_window, m_x, m_y, width - 5, bottomH + rowH * n + titleH - 5, FALSE);
  ::GetClientRect(m_window, &m_client);
  m_bufferDC = CreateCompatibleDC(nullptr);
  void* bits = nullptr;
  if (m_bufferDC)
    m_buffer = UiCreateDibSection(m_bufferDC, m_client.right, m_client.bottom, 6, DIB_RGB_COLORS,
                                  nullptr, &bits);
  // Without pixels nothing can be drawn, so the dialog closes. m_pixels is then still null, which
  // DrawAll and OnDraw test for.
  if (!m_buffer || !bits) {
    EndDialog(kPopupNoChoice);
    return 0;
  }
  m_pixels = static_cast<uint16_t*>(bits);
  m_bufferOld = SelectObject(m_bufferDC, m_buffer);
  SetBkMode(m_bufferDC, TRANSPARENT);
  m_titleFont = UiCreateFont(m_bufferDC, kUiFontFace, 1, 13, 0);
  m_itemFont = UiCreateFont(m_bufferDC, kUiFontFace, 1, 12, 0);
  const int32_t w = m_client.right, h = m_client.bottom;
  UiBitmap* title = m_images[kTitle];
  // Title, list and bottom strip begin at x -1, one pixel outside the window.
  m_titleLabel = std::make_unique<TransLabel>(m_window, -1, 0, HasPixels(title) ? title->width : w,
                                              HasPixels(title) ? title->height : 24, m_pixels,
                                              m_bufferDC, w, h);
  m_titleLabel->SetFont(m_titleFont, DT_VCENTER);
  m_titleLabel->SetTextColour(0xFFFFFF);
  m_titleLabel->SetIcon(title, m_images[kTitleMask], 0);
  m_titleLabel->SetText(m_title);
  m_titleLabel->SetMargins(0, 5, 0, 0);
  // The dialog itself serves as the list's model, so the list must not outlive it.
  m_list = std::make_unique<PopupMenuList>(m_window, -1, titleH, w, rowH * n, this, m_images[kSel],
                                           m_images[kSelMask], m_images[kRow], m_images[kRowMask],
                                           nullptr, nullptr, m_pixels, m_bufferDC, w, h);
  m_list->SetFont(m_itemFont, DT_VCENTER);
  m_list->SetFlickScroll(0);
  if (!m_list->Create()) {
    EndDialog(kPopupNoChoice);
    return 0;
  }
  AddListener(m_list.get());
  // The first row is selected from the start, so Enter or an arrow key has a row to work from.
  m_list->SetSelection(0);
  m_bottomLabel = std::make_unique<TransLabel>(m_window, -1, titleH + rowH * n, w, bottomH,
                                               m_pixels, m_bufferDC, w, h);
  m_bottomLabel->SetIcon(m_images[kBottom], m_images[kBottomMask], 0);
  DrawAll();
  return 0;
}

void PopupMenuDialog::DrawAll() {
  if (!m_pixels) return;
  UiBitmap* back = m_images[kBack];
  // The background goes in first because title, list and bottom strip are painted over it in the
  // same buffer.
  if (HasPixels(back))
    UiBlitBitmap(m_pixels, m_client.right, m_client.bottom, back->pixels, back->width, back->height,
                 back->bitsPerPixel, 0, 0, 0, 0, back->width, back->height);
  if (m_titleLabel) m_titleLabel->Redraw();
  if (m_list) m_list->Redraw();
  if (m_bottomLabel) m_bottomLabel->Redraw();
  // The buffer covers the whole client area, so the window needs no erasing; that avoids flicker.
  InvalidateRect(m_window, nullptr, FALSE);
}

int32_t PopupMenuDialog::OnDraw(HDC dc, PAINTSTRUCT*) {
  if (m_pixels) UiDrawDib(dc, m_pixels, m_client.right, m_client.bottom, 16, 0, 0, 0, 0, -1);
  return 1;
}

LRESULT PopupMenuDialog::OnActivated(WPARAM) {
  const auto* item =
      static_cast<const PopupMenuItem*>(m_items.GetAt(m_list ? m_list->GetSelection() : -1));
  // A disabled item leaves the menu open. An enabled one hands its value to whoever started the
  // dialog.
  if (item && item->state) EndDialog(item->value);
  return 1;
}

LRESULT PopupMenuDialog::OnRedrawRequest() {
  DrawAll();
  return 1;
}

LRESULT PopupMenuDialog::OnPen(UINT message, LPARAM point) {
  if (!m_list) return 0;
  // The casts keep the sign, so a pen left of or above the window gives a negative position:
  // 0xFFFB becomes -5 and not 65531.
  const int32_t x = int16_t(point & 0xFFFF), y = int16_t((point >> 16) & 0xFFFF);
  if (message == WM_LBUTTONDOWN)
    m_list->HandlePenDown(x, y);
  else if (message == WM_LBUTTONUP)
    m_list->HandlePenUp(x, y);
  else
    m_list->HandlePenMove(x, y);
  return 1;
}

void PopupMenuDialog::ListKey(UINT key, bool down) {
  // Keys that arrive before the list has been built, or after building it was abandoned early, are
  // dropped.
  if (!m_list) return;
  if (down)
    m_list->OnKeyDown(key);
  else
    m_list->OnKeyUp(key);
}
