// The two-line media list and the recording list window that hosts it.
#include "twoline.h"

#include <algorithm>
#include <cstring>

namespace {

// Draws a scrolling media list whose rows have a picture and two lines of text, and hosts it in a
// control window. TwoLineMediaList does the drawing into a pixel buffer and device context that
// belong to the window. RecordingListCtrl passes keys, pen and focus to the list, and sends the
// list's messages on to its own parent. Whenever the window's back buffer or fonts change, the
// list must be given the new handles, since it holds plain pointers to them.
bool HasPixels(const UiBitmap* b) { return b && b->pixels; }

}  // namespace

// ---- TwoLineMediaList ----------------------------------------------------------------

TwoLineMediaList::TwoLineMediaList(HWND owner, int32_t left, int32_t top, int32_t width,
                                   int32_t height, TransListSource* source, UiBitmap* selected,
                                   UiBitmap* selectedMask, UiBitmap* normal, UiBitmap* normalMask,
                                   UiBitmap* track, UiBitmap* thumb, uint16_t* pixels, HDC dc,
                                   int32_t bufferWidth, int32_t bufferHeight, UiBitmap* rowPicture,
                                   UiBitmap* rowMask)
    : TransList(owner, left, top, width, height, source, selected, selectedMask, normal, normalMask,
                track, thumb, pixels, dc, bufferWidth, bufferHeight),
      m_rowPicture(rowPicture),
      m_rowMask(rowMask),
      m_secondOwned(1) {}

TwoLineMediaList::~TwoLineMediaList() { DropSecondFont(); }

// Deletes the second font only if this list created it. Afterwards the font counts as borrowed,
// which is what SetFont and SetFonts rely on when they store a caller's handle.
void TwoLineMediaList::DropSecondFont() {
  if (m_secondOwned && m_second) DeleteObject(m_second);
  m_second = nullptr;
  m_secondOwned = 0;
}

void TwoLineMediaList::CreateFont(int32_t points, COLORREF colour, const WCHAR* face, int32_t bold,
                                  int32_t italic, UINT alignment) {
  TransList::CreateFont(points, colour, face, bold, italic, alignment);
  DropSecondFont();
  m_second = UiCreateFont(m_dc, face, bold, points, italic);
  // This font is made here, so it is marked as owned again after DropSecondFont cleared the mark.
  m_secondOwned = 1;
}

void TwoLineMediaList::SetFont(HFONT font, UINT alignment) {
  DropSecondFont();
  // Both lines share the caller's font, and the caller remains responsible for deleting it.
  m_second = font;
  TransList::SetFont(font, alignment);
}

void TwoLineMediaList::SetFonts(HFONT first, HFONT second, UINT alignment) {
  DropSecondFont();
  m_second = second;
  TransList::SetFont(first, alignment);
}

void TwoLineMediaList::DrawLine(const WCHAR* text, const RECT& area, HFONT font, COLORREF colour) {
  if (!text[0] || area.right <= area.left) return;
  WCHAR line[264] = {};
  // At most 259 characters are copied into the zeroed buffer of 264, so the line stays terminated
  // however long the text is.
  size_t n = 0;
  while (n < 259 && text[n]) line[n] = text[n], ++n;
  // The font is selected before the text is shortened, because the width is measured with whatever
  // font the context holds.
  HGDIOBJ old = font ? SelectObject(m_dc, font) : nullptr;
  UiEllipsizeText(line, area.right - area.left, m_dc);
  SetTextColor(m_dc, colour);
  SetBkMode(m_dc, TRANSPARENT);
  const UINT format = m_alignment | DT_NOPREFIX | DT_SINGLELINE;
  if (area.top >= m_top && area.bottom <= m_bottom) {
    RECT r = area;
    DrawTextW(m_dc, line, -1, &r, format);
  } else {
    // Cut by the list's edge: laid out in its whole half row, drawn only
    // inside the list's rows.
    TEXTMETRICW tm{};
    GetTextMetricsW(m_dc, &tm);
    SIZE extent{};
    const int32_t count = int32_t(std::char_traits<char16_t>::length(line));
    GetTextExtentPoint32W(m_dc, line, count, &extent);
    int32_t x = area.left;
    // ExtTextOutW knows nothing of the DT_ flags, so the position is worked out by hand. In an
    // area from 100 to 300, text 80 wide starts at 160 when centred and at 220 when right-aligned.
    if (m_alignment & DT_CENTER)
      x = area.left + (area.right - area.left - extent.cx) / 2;
    else if (m_alignment & DT_RIGHT)
      x = area.right - extent.cx;
    int32_t y = area.top;
    if (m_alignment & DT_VCENTER) y = area.top + (area.bottom - area.top - tm.tmHeight) / 2;
    // With m_top at 0, a half row from -20 to 10 is clipped to 0 to 10 while its text keeps its
    // place, so a line slides smoothly under the edge during scrolling.
    const RECT clip{area.left, std::max<LONG>(area.top, m_top), area.right,
                    std::min<LONG>(area.bottom, m_bottom)};
    if (clip.bottom > clip.top)
      ExtTextOutW(m_dc, x, y, ETO_CLIPPED, &clip, line, UINT(count), nullptr);
  }
  // The previous font goes back in, so the context does not keep holding a font that may be
  // deleted later.
  if (old) SelectObject(m_dc, old);
}

void TwoLineMediaList::DrawItemText(int32_t index, const RECT& item) {
  if (!m_dc || !HasPixels(m_rowPicture) || item.top >= m_bottom) return;
  WCHAR text[260] = {};
  m_source->GetText(index, text, 260);
  text[259] = 0;
  // The source gives both lines in one string, split at the first newline. Without a newline the
  // second line is empty and DrawLine skips it.
  WCHAR* second = text;
  while (*second && *second != u'\n') ++second;
  if (*second) *second++ = 0;
  // All rows share the colour of the selected row's test.
  const COLORREF colour = m_source->IsEnabled(m_selected) ? m_textColour : kTwoLineGrey;
  const int32_t middle = (item.top + item.bottom) / 2;
  // The picture sits 5 pixels into the row and the text starts 5 pixels after it: for a row at 0
  // and a picture 48 wide, text begins at 58.
  const LONG left = item.left + m_rowPicture->width + 10, right = item.right - 5;
  DrawLine(text, RECT{left, item.top, right, middle}, m_font, colour);
  DrawLine(second, RECT{left, middle, right, item.bottom}, m_second ? m_second : m_font, colour);
}

void TwoLineMediaList::DrawRowPicture(const RECT& item) {
  const int32_t x = item.left + 5;
  const int32_t y = item.top + (item.bottom - item.top - m_rowPicture->height) / 2;
  // Clipped to the visible rows: only the part inside the list is blended.
  const int32_t top = std::max(y, m_top), bottom = std::min(y + m_rowPicture->height, m_bottom);
  if (bottom <= top) return;
  // The source row moves along with the cut. For a row from -30 to 30, a picture 40 high and m_top
  // at 0, y is -20, so 20 lines are blended from picture row 20 on.
  UiAlphaBlend(m_pixels, x, top, m_bufferWidth, m_bufferHeight, m_rowPicture, m_rowMask, 0, top - y,
               m_rowPicture->width, bottom - top);
}

int32_t TwoLineMediaList::Paint() {
  if (!m_pixels || !m_dc || !HasPixels(m_rowPicture)) return 0;
  // The base paints first, so that the pictures are blended over finished rows.
  if (!TransList::Paint()) return 0;
  const int32_t h = GetItemHeight(), count = GetCount();
  // Guards the division below against a row height of zero.
  if (h < 1) return 1;
  // Starts at the first row that is at least partly visible. With an offset of 130 and rows 60
  // high that is row 2, whose top lies 10 above m_top.
  int32_t i = m_offset / h;
  for (int32_t top = i * h + m_top - m_offset; top < m_bottom && i < count; ++i, top += h)
    DrawRowPicture(GetItemRect(i));
  return 1;
}

// ---- RecordingListCtrl ---------------------------------------------------------------

namespace {

LRESULT FocusIn(void* o, WPARAM, LPARAM) {
  return static_cast<RecordingListCtrl*>(o)->OnFocusChange(1);
}
LRESULT FocusOut(void* o, WPARAM, LPARAM) {
  return static_cast<RecordingListCtrl*>(o)->OnFocusChange(0);
}
LRESULT ListRepaint(void* o, WPARAM, LPARAM) {
  static_cast<RecordingListCtrl*>(o)->Redraw();
  return 0;
}
// A handler receives the object and the two parameters but not the message number, so each relayed
// message gets its own instance with the number built in.
template <UINT Message>
LRESULT RelayTo(void* o, WPARAM w, LPARAM l) {
  return static_cast<RecordingListCtrl*>(o)->Relay(Message, w, l);
}

const UiMessageMapRow kListRows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(WM_SETFOCUS, FocusIn),
    UI_MAP_MESSAGE(WM_KILLFOCUS, FocusOut),
    UI_MAP_MESSAGE(kTransMsgRepaint, ListRepaint),
    UI_MAP_MESSAGE(kTransMsgSelection, RelayTo<kTransMsgSelection>),
    UI_MAP_MESSAGE(kTransMsgClicked, RelayTo<kTransMsgClicked>),
    UI_MAP_MESSAGE(kTransMsgRight, RelayTo<kTransMsgRight>),
    UI_MAP_LAST,
};

}  // namespace

const UiMessageMap RecordingListCtrl::s_messageMap = {&SimpleControl::s_messageMap, kListRows};
const UiMessageMap* RecordingListCtrl::GetMessageMap() const { return &s_messageMap; }

// The source and the eight pictures are borrowed; the destructor does not free them, so they must
// outlive the window.
RecordingListCtrl::RecordingListCtrl(TransListSource* source, UiBitmap* const images[8],
                                     UiBitmap* background)
    : SimpleControl(background, 0xF), m_source(source) {
  for (int32_t i = 0; i < 8; ++i) m_images[i] = images[i];
}

RecordingListCtrl::~RecordingListCtrl() {
  delete m_list;
  m_list = nullptr;
  // The list borrows this font, so it is deleted after the list.
  if (m_secondFont) DeleteObject(m_secondFont);
}

void RecordingListCtrl::GetClassName(WCHAR* buffer) {
  std::memcpy(buffer, u"RecList", sizeof(u"RecList"));
}

void RecordingListCtrl::OnUpKeyDown() {
  // A key the list does not take, or one pressed before there is a list, goes to NotifyNavigate: 4
  // for up, 8 for down. Enter has no such way out.
  if (!m_list || !m_list->OnKeyDown(VK_UP)) NotifyNavigate(4);
}
void RecordingListCtrl::OnDownKeyDown() {
  if (!m_list || !m_list->OnKeyDown(VK_DOWN)) NotifyNavigate(8);
}
void RecordingListCtrl::OnEnterKeyDown() {
  if (m_list) m_list->OnKeyDown(VK_RETURN);
}
void RecordingListCtrl::OnUpKeyUp() {
  if (m_list) m_list->OnKeyUp(VK_UP);
}
void RecordingListCtrl::OnDownKeyUp() {
  if (m_list) m_list->OnKeyUp(VK_DOWN);
}
void RecordingListCtrl::OnEnterKeyUp() {
  if (m_list) m_list->OnKeyUp(VK_RETURN);
}

int32_t RecordingListCtrl::OnCreated() {
  // The base goes first: the list is built from the client area, pixels and context held by the
  // control.
  if (!SimpleControl::OnCreated()) return 0;
  delete m_list;
  const int32_t w = m_client.right - m_client.left, h = m_client.bottom - m_client.top;
  // Rows: selected 1127/1128, normal 1126/1129; scroll bar 1364/1368; the
  // row picture 1280/1281.
  m_list = new TwoLineMediaList(m_window, 0, 0, w, h, m_source, m_images[0], m_images[1],
                                m_images[2], m_images[3], m_images[4], m_images[5], m_pixels,
                                m_memDC, w, h, m_images[6], m_images[7]);
  if (!m_list->Create()) return 0;
  // Colour, fonts and selection may have been set before the window existed. The setters keep them
  // in members, and they reach the new list here.
  m_list->SetTextColour(m_textColour);
  ApplyFonts();
  m_list->SetSelection(m_current);
  Redraw();
  return 1;
}

// Hands the list the current handles, which the window goes on owning. Until a second size has
// been set, both lines use the control's own font.
void RecordingListCtrl::ApplyFonts() {
  if (!m_list) return;
  if (m_secondFont)
    m_list->SetFonts(m_font, m_secondFont, m_format);
  else
    m_list->SetFont(m_font, m_format);
}

void RecordingListCtrl::SetFont(int32_t points, COLORREF colour, const WCHAR* face, int32_t bold,
                                int32_t italic, UINT format) {
  SimpleControl::SetFont(points, colour, face, bold, italic, format);
  if (m_list) m_list->SetTextColour(colour);
  // The list holds a copy of the font handle, so it needs the control's new one before anything is
  // redrawn.
  ApplyFonts();
  Redraw();
}

void RecordingListCtrl::SetSecondLineSize(int32_t points) {
  m_secondPoints = points;
  HFONT made = UiCreateFont(m_memDC, kUiFontFace, 1, points, 0);
  // If the font cannot be made, the one in use stays.
  if (!made) return;
  // The list lets go of the old font before it is deleted.
  HFONT old = m_secondFont;
  m_secondFont = made;
  ApplyFonts();
  if (old) DeleteObject(old);
  Redraw();
}

void RecordingListCtrl::SetCurrentIndex(int32_t index) {
  // The index is remembered even without a list; OnCreated applies it later.
  m_current = index;
  if (m_list) m_list->SetSelection(index);
}

void RecordingListCtrl::Redraw() {
  // The background wipes the buffer, so the rows must be drawn after it and the window invalidated
  // last.
  FillBackground(nullptr);
  if (m_list) m_list->Redraw();
  Invalidate(nullptr, FALSE);
}

int32_t RecordingListCtrl::CreateBackBuffer() {
  const int32_t r = SimpleControl::CreateBackBuffer();
  // The base call can change the buffer and context, so the list is pointed at the current ones,
  // with the size taken from the client area.
  if (m_list)
    m_list->SetDrawTarget(m_pixels, m_memDC, m_client.right - m_client.left,
                          m_client.bottom - m_client.top);
  return r;
}

void RecordingListCtrl::FreeBackBuffer() {
  SimpleControl::FreeBackBuffer();
  // The old buffer is gone; with null targets TwoLineMediaList::Paint returns without drawing.
  if (m_list) m_list->SetDrawTarget(nullptr, nullptr, 0, 0);
}

void RecordingListCtrl::OnLButtonDown(int32_t x, int32_t y) {
  // A pen press takes the focus first, so key presses that follow reach this list.
  UiWindow::SetFocus();
  if (m_list) m_list->HandlePenDown(x, y);
}
void RecordingListCtrl::OnLButtonUp(int32_t x, int32_t y) {
  if (m_list) m_list->HandlePenUp(x, y);
}
void RecordingListCtrl::OnMouseMove(int32_t x, int32_t y) {
  if (m_list) m_list->HandlePenMove(x, y);
}

LRESULT RecordingListCtrl::OnFocusChange(int32_t focused) {
  if (m_list) m_list->SetFocusFlag(focused);
  // The whole list is drawn again, so the change of focus flag can show.
  Redraw();
  return 0;
}

LRESULT RecordingListCtrl::Relay(UINT message, WPARAM wParam, LPARAM) {
  if (!IsValid()) return 0;
  // The index is stored before the parent hears of it, so a parent that asks this window while
  // handling the message gets the new selection.
  if (message == kTransMsgSelection) m_current = int32_t(wParam);
  // The original lParam is dropped and this control sent in its place, which tells the parent
  // which list is speaking.
  return SendMessageW(GetParent(), message, wParam, reinterpret_cast<LPARAM>(this));
}
