// Simple controls: the buffered base, labels and picture buttons.
#include "media/uicontrols.h"

#include <algorithm>
#include <cstring>

#include "ce/gdijournal.h"
#include "ce/winmsg.h"

namespace {

// Mouse positions are signed 16-bit halves of lParam. While a control holds the capture the pen
// can be left of it or above it, and the cast turns 0xFFFB into -5 instead of 65531.
int32_t PointX(LPARAM p) { return int16_t(p & 0xFFFF); }
int32_t PointY(LPARAM p) { return int16_t((p >> 16) & 0xFFFF); }

// Fits a member handler to the plain function pointer a map row holds. The handler is a template
// argument, so each row gets its own function and needs no extra data; wParam (the key flags) is
// dropped.
template <LRESULT (SimpleControl::*Slot)(LPARAM)>
LRESULT Point(void* o, WPARAM, LPARAM l) {
  return (static_cast<SimpleControl*>(o)->*Slot)(l);
}
LRESULT DlgCode(void* o, WPARAM w, LPARAM l) {
  return static_cast<SimpleControl*>(o)->OnGetDlgCode(w, l);
}

const UiMessageMapRow kControlRows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(WM_GETDLGCODE, DlgCode),
    UI_MAP_MESSAGE(WM_LBUTTONDOWN, (Point<&SimpleControl::HandleLButtonDown>)),
    UI_MAP_MESSAGE(WM_LBUTTONUP, (Point<&SimpleControl::HandleLButtonUp>)),
    UI_MAP_MESSAGE(WM_LBUTTONDBLCLK, (Point<&SimpleControl::HandleLButtonDblClk>)),
    UI_MAP_MESSAGE(WM_MOUSEMOVE, (Point<&SimpleControl::HandleMouseMove>)),
    UI_MAP_LAST,
};

// wParam names the window that lost the focus. It can be null, and SetFocus(nullptr) then leaves
// no window with the focus.
LRESULT LabelSetFocus(void*, WPARAM lost, LPARAM) {
  // A label never keeps the focus: it goes back where it came from.
  SetFocus(reinterpret_cast<HWND>(lost));
  return 0;
}

const UiMessageMapRow kLabelRows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(WM_SETFOCUS, LabelSetFocus),
    UI_MAP_LAST,
};

// Serves both WM_ENABLE and WM_SETFOCUS: Redraw reads the enabled and focus state from the window
// itself, so nothing has to be passed on.
LRESULT ButtonRedraw(void* o, WPARAM, LPARAM) {
  static_cast<SimpleBmpButton*>(o)->Redraw();
  return 1;
}
LRESULT ButtonKillFocus(void* o, WPARAM, LPARAM) {
  return static_cast<SimpleBmpButton*>(o)->OnKillFocus();
}

// The button's map is linked to the label's, whose WM_SETFOCUS row gives the focus back. A row of
// its own for that message is what lets a button keep the focus.
const UiMessageMapRow kButtonRows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(WM_ENABLE, ButtonRedraw),
    UI_MAP_MESSAGE(WM_SETFOCUS, ButtonRedraw),
    UI_MAP_MESSAGE(WM_KILLFOCUS, ButtonKillFocus),
    UI_MAP_LAST,
};

// A null picture and one without pixel data count alike as absent, so the drawing code needs one
// test for both.
bool HasPixels(const UiBitmap* b) { return b && b->pixels; }

}  // namespace

const UiMessageMap SimpleControl::s_messageMap = {&UiWindow::s_messageMap, kControlRows};
const UiMessageMap SimpleLabel::s_messageMap = {&SimpleControl::s_messageMap, kLabelRows};
const UiMessageMap SimpleBmpButton::s_messageMap = {&SimpleLabel::s_messageMap, kButtonRows};

// ---- SimpleControl -------------------------------------------------------------------

SimpleControl::SimpleControl(UiBitmap* background, uint16_t navigation)
    : m_background(background), m_navigation(navigation) {}

SimpleControl::~SimpleControl() {
  if (m_memDC && m_section) {
    // A bitmap must not be deleted while a DC holds it, so the one that was there before goes back
    // first.
    SelectObject(m_memDC, m_previousBitmap);
    DeleteObject(m_section);
    DeleteDC(m_memDC);
  }
  m_memDC = nullptr;
  m_section = nullptr;
  if (m_font) DeleteObject(m_font);
  m_font = nullptr;
  // The pixels belong to the section and went with it. m_background stays alone: the control
  // borrows its pictures and does not free them.
  m_pixels = nullptr;
}

const UiMessageMap* SimpleControl::GetMessageMap() const { return &s_messageMap; }

// The message is sent, not posted, so the parent has dealt with the key on return. lParam is 0:
// the parent gets no repeat count or scan code.
void SimpleControl::SendParentKey(UINT message, WPARAM key) {
  if (IsValid()) SendMessageW(GetParent(), message, key, 0);
}

// Looks to the parent like a press of its Cancel button; a SimpleDialog parent answers with
// OnCancel.
void SimpleControl::OnBackKeyDown() {
  if (IsValid()) SendMessageW(GetParent(), WM_COMMAND, IDCANCEL, 0);
}

// The client rectangle must be read first, as the buffer takes its size from m_client. Returns 0
// when no buffer could be made.
int32_t SimpleControl::OnCreated() {
  ::GetClientRect(m_window, &m_client);
  return CreateBackBuffer();
}

// Copies the finished buffer and composes nothing, so a change shows only after it was drawn into
// the buffer and the window invalidated.
int32_t SimpleControl::OnDraw(HDC dc, PAINTSTRUCT*) {
  if (m_pixels)
    UiDrawDib(dc, m_pixels, m_client.right - m_client.left, m_client.bottom - m_client.top, 16, 0,
              0, 0, 0, -1);
  return 1;
}

int32_t SimpleControl::Create(HWND parent, HINSTANCE instance, int x, int y, int width,
                              int height) {
  m_instance = instance;
  WCHAR name[64] = {};
  GetClassName(name);
  // The class name doubles as the window title. The stock null brush paints nothing, which leaves
  // the background to the buffer and avoids a flash before each paint.
  UiWindow::Create(name, name, WS_CHILD | WS_VISIBLE, x, y, width, height, instance, parent,
                   nullptr, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)), nullptr);
  return IsValid();
}

void SimpleControl::SetFont(int32_t points, COLORREF colour, const WCHAR* face, int32_t bold,
                            int32_t italic, UINT format) {
  // DrawContent takes the font out of the memory DC before it returns, so the old one is not in
  // use here.
  if (m_font) DeleteObject(m_font);
  m_font = nullptr;
  // A font needs the window's DC. Called before Create, this keeps the colour and format but
  // leaves m_font null, and the text then appears in the DC's default font.
  if (IsValid()) {
    HDC dc = GetDC(m_window);
    m_font = UiCreateFont(dc, face, bold, points, italic);
    ReleaseDC(m_window, dc);
  }
  m_textColour = colour;
  m_format = format;
  if (m_memDC) SetTextColor(m_memDC, colour);
  Redraw();
}

// Asks for a repaint from the buffer as it stands; the buffer's contents do not change here.
void SimpleControl::Redraw() { Invalidate(nullptr, TRUE); }
void SimpleControl::SetSpareValue(int32_t value) {
  m_spare = value;
  Redraw();
}
void SimpleControl::SetBackColor(COLORREF colour) {
  m_backColour = colour;
  Redraw();
}
void SimpleControl::SetFrameColor(COLORREF colour) {
  m_frameColour = colour;
  Redraw();
}
void SimpleControl::SetFrame(int32_t flag) {
  m_frame = flag;
  Redraw();
}

// Does nothing when a buffer exists. Otherwise m_client must already be set, and its width may
// grow: 85 pixels take 170 bytes a row, padded to 172, so right becomes 86. The drawing calls and
// the hit test in HandleLButtonUp then use 86.
int32_t SimpleControl::CreateBackBuffer() {
  if (m_pixels) return 1;
  // The controls draw into their buffer a row of m_client's width after the
  // other; a 16-bit DIB row of an odd width is one pixel longer. Drawn an
  // odd width wide, every row slid a pixel and the last row's end stayed
  // black (a dark corner at the lower right). The extra column lies
  // outside the window.
  if ((m_client.right - m_client.left) % 2) ++m_client.right;
  if (m_section) DeleteObject(m_section);
  m_section = nullptr;
  HDC dc = GetDC(m_window);
  m_memDC = CreateCompatibleDC(dc);
  ReleaseDC(m_window, dc);
  if (!m_memDC) return 0;
  void* pixels = nullptr;
  m_section =
      UiCreateDibSection(m_memDC, m_client.right - m_client.left, m_client.bottom - m_client.top, 6,
                         DIB_RGB_COLORS, &m_info, &pixels);
  // m_pixels stays null on this way out, and that is what the drawing methods test before they
  // touch the buffer.
  if (!m_section || !pixels) return 0;
  m_pixels = static_cast<uint16_t*>(pixels);
  // Kept so that the section can be taken out of the DC before it is deleted.
  m_previousBitmap = SelectObject(m_memDC, m_section);
  // The buffer shows in the window: its texts are the window's.
  ce::text_journal_bind(m_memDC, m_window);
  // Text is drawn over a picture already in the buffer; an opaque mode would put a box behind the
  // letters.
  SetBkMode(m_memDC, TRANSPARENT);
  SetTextColor(m_memDC, m_textColour);
  return 1;
}

// The order matters: the section leaves the DC, then it is deleted, then the DC. With m_pixels
// null again, CreateBackBuffer can build a new buffer.
void SimpleControl::FreeBackBuffer() {
  ce::text_journal_forget(m_window);
  if (m_memDC) SelectObject(m_memDC, m_previousBitmap);
  if (m_section) DeleteObject(m_section);
  if (m_memDC) DeleteDC(m_memDC);
  m_section = nullptr;
  m_memDC = nullptr;
  m_info = UiBitmapInfo{};
  m_pixels = nullptr;
}

// A null rectangle means the whole client area. Without a buffer nothing happens.
void SimpleControl::FillBackground(const RECT* rect) {
  const RECT r = rect ? *rect : m_client;
  if (!m_pixels) return;
  // Painted over without GDI: the texts there go.
  ce::text_journal_forget(m_window, &r);
  if (!HasPixels(m_background)) {
    // The buffer is the memory DC's section: the same pixels as
    // UiFillRect, without a brush made and freed every frame.
    UiFill565(m_pixels, m_client.right, m_client.bottom, &r, m_backColour);
    return;
  }
  // The background is the parent's picture, so the part lying under the control is copied and the
  // control seems transparent. For a control at x = 20, a rectangle starting at 5 reads the
  // picture from column 25.
  RECT inParent;
  if (!ClientRectToParent(&r, &inParent)) return;
  UiBlitBitmap(m_pixels, m_client.right, m_client.bottom, m_background->pixels, m_background->width,
               m_background->height, m_background->bitsPerPixel, r.left, r.top, inParent.left,
               inParent.top, r.right - r.left, r.bottom - r.top);
}

// With the focus, the control claims the keys that a dialog would otherwise use for moving between
// controls.
LRESULT SimpleControl::OnGetDlgCode(WPARAM, LPARAM) {
  return m_window && GetFocus() == m_window ? DLGC_WANTALLKEYS : 0;
}

// Without the capture the press did not start here, or was cancelled since, and the pen-up is
// ignored. Otherwise OnLButtonUp runs first and OnClick follows only if the pen was lifted inside;
// right and bottom are already outside.
LRESULT SimpleControl::HandleLButtonUp(LPARAM p) {
  if (m_window && GetCapture() == m_window) {
    // Let go first: what the pen-up opens (a modal screen) gets the next
    // taps, not this control.
    UiReleaseCapture();
    const int32_t x = PointX(p), y = PointY(p);
    OnLButtonUp(x, y);
    if (x >= m_client.left && x < m_client.right && y >= m_client.top && y < m_client.bottom)
      OnClick(x, y);
  }
  return 1;
}

// The capture comes first: it brings the pen-up here even from outside the window, and
// HandleLButtonUp acts only while it is held.
LRESULT SimpleControl::HandleLButtonDown(LPARAM p) {
  SetCapture();
  OnLButtonDown(PointX(p), PointY(p));
  return 1;
}

LRESULT SimpleControl::HandleMouseMove(LPARAM p) {
  OnMouseMove(PointX(p), PointY(p));
  return 1;
}

// Windows sends this in place of the second button-down, and no capture is taken here.
LRESULT SimpleControl::HandleLButtonDblClk(LPARAM p) {
  OnLButtonDblClk(PointX(p), PointY(p));
  return 1;
}

// m_navigation is a bit mask of the directions to report. With 12 (4 + 8), bits 4 and 8 go to the
// parent while 1 and 2 return 0 at once. The parent's answer is reduced to 0 or 1.
int32_t SimpleControl::NotifyNavigate(uint16_t bit) {
  if (!(m_navigation & bit) || !IsValid()) return 0;
  return SendMessageW(GetParent(), kUiMsgNavigate, bit, reinterpret_cast<LPARAM>(this)) ? 1 : 0;
}

// ---- SimpleLabel --------------------------------------------------------------------

SimpleLabel::SimpleLabel(UiBitmap* background, uint16_t navigation)
    : SimpleControl(background, navigation) {
  m_frame = 0;
}

const UiMessageMap* SimpleLabel::GetMessageMap() const { return &s_messageMap; }

int32_t SimpleLabel::OnCreated() {
  if (!SimpleControl::OnCreated()) return 0;
  // Fills the new buffer, so the first paint has a picture to copy.
  Redraw();
  return 1;
}

void SimpleLabel::GetClassName(WCHAR* buffer) {
  // sizeof counts the closing zero: 13 units, 26 bytes. Create supplies room for 64 units.
  std::memcpy(buffer, u"simple label", sizeof(u"simple label"));
}

// lParam carries the label's own pointer, by which a parent can tell its labels apart.
void SimpleLabel::OnClick(int32_t, int32_t) {
  if (IsValid()) SendMessageW(GetParent(), kUiMsgLabelClicked, 0, reinterpret_cast<LPARAM>(this));
}

// Each step paints over the one before, so the frame comes last and stays visible over icon and
// text.
void SimpleLabel::Redraw() {
  FillBackground(nullptr);
  DrawContent();
  if (m_frame && m_memDC) UiDrawFrame(m_memDC, &m_client, m_frameColour, 0, 1);
  Invalidate(nullptr, TRUE);
}

// Keeps at most 259 units and a closing zero; longer text is cut. Null and empty text both clear
// the label.
void SimpleLabel::SetText(const WCHAR* text) {
  size_t n = 0;
  if (text)
    while (n < 259 && text[n]) ++n;
  if (n) std::memcpy(m_text, text, n * sizeof(WCHAR));
  m_text[n] = 0;
  Redraw();
}

// The pictures are borrowed and read again at each redraw, so they must outlive their use here.
// Layout 1 puts the icon left of the text, 2 above it, and other values centre it with the text
// over it.
void SimpleLabel::SetImage(UiBitmap* icon, UiBitmap* mask, int32_t layout) {
  m_icon = icon;
  m_iconMask = mask;
  m_layout = layout;
  Redraw();
}

// Margins narrow the text area only; the icon is placed before they are applied.
void SimpleLabel::SetMargins(int32_t top, int32_t left, int32_t right, int32_t bottom) {
  m_marginTop = top, m_marginLeft = left, m_marginRight = right, m_marginBottom = bottom;
  Redraw();
}

// A line break at the very end opens no further line: "a\nb\n" counts to 3 and is taken back to 2.
// Empty text gives 0, which also ensures that i is at least 1 below.
int32_t SimpleLabel::GetLineCount() const {
  if (!m_text[0]) return 0;
  int32_t n = 1, i = 0;
  for (; m_text[i]; ++i)
    if (m_text[i] == u'\n') ++n;
  if (m_text[i - 1] == u'\n') --n;
  return n;
}

void SimpleLabel::DrawContent() {
  if (!m_pixels || !m_memDC) return;
  // Must come before the measuring below, which depends on the selected font.
  HGDIOBJ oldFont = m_font ? SelectObject(m_memDC, m_font) : nullptr;
  RECT r = m_client;
  const int32_t length = int32_t(std::char_traits<char16_t>::length(m_text));
  SIZE extent{};
  // Only the height is used, as the height of one line; the width would be that of all lines run
  // together.
  GetTextExtentPoint32W(m_memDC, m_text, length, &extent);
  if (HasPixels(m_icon)) {
    int32_t ix = 0, iy = 0;
    if (m_layout == 1) {
      // With text the icon sits 5 pixels from the edge, alone it is centred. An icon 20 wide
      // starts the text at 5 + 20 + 5 = 30.
      ix = length ? 5 : (r.left + r.right - m_icon->width) / 2;
      iy = (r.top + r.bottom - m_icon->height) / 2;
      r.left = std::max<LONG>(r.left, ix + m_icon->width + 5);
      if (r.right < r.left) r.right = r.left;
    } else if (m_layout == 2) {
      // Icon, one text line and 10 spare pixels are centred as a block. In a height of 100 with an
      // icon of 40 and a line of 20, the icon starts at 15 and the text area at 60.
      iy = (r.top + r.bottom - m_icon->height - extent.cy - 10) / 2;
      ix = (r.left + r.right - m_icon->width) / 2;
      r.top = iy + m_icon->height + 5;
    } else {
      ix = (r.left + r.right - m_icon->width) / 2;
      iy = (r.top + r.bottom - m_icon->height) / 2;
    }
    if (HasPixels(m_iconMask))
      UiAlphaBlend(m_pixels, ix, iy, m_client.right, m_client.bottom, m_icon, m_iconMask, 0, 0, -1,
                   -1);
    else
      UiBlitBitmap(m_pixels, m_client.right, m_client.bottom, m_icon->pixels, m_icon->width,
                   m_icon->height, m_icon->bitsPerPixel, ix, iy, 0, 0, -1, -1);
  }
  r.top += m_marginTop, r.bottom -= m_marginBottom;
  r.left += m_marginLeft, r.right -= m_marginRight;
  const int32_t lines = GetLineCount();
  if (r.right > r.left && r.bottom > r.top && lines > 0) {
    const int32_t lh = extent.cy;
    // The vertical place is worked out here for all lines together. Two lines of 16 in an area
    // from 0 to 40 start at 4 when centred and at 8 with DT_BOTTOM.
    int32_t y =
        (m_format & DT_BOTTOM) ? r.bottom - lines * lh : (r.top + r.bottom - lines * lh) / 2;
    // Set at each drawing because SimpleBmpButton::Redraw swaps m_textColour around this call.
    SetTextColor(m_memDC, m_textColour);
    int32_t start = 0;
    for (int32_t l = 0; l < lines; ++l) {
      int32_t end = start;
      while (m_text[end] && m_text[end] != u'\n') ++end;
      WCHAR line[264] = {};
      std::memcpy(line, m_text + start, size_t(end - start) * sizeof(WCHAR));
      // Compares the whole format: DT_WORDBREAK combined with another flag still gets its lines
      // shortened.
      if (m_format != DT_WORDBREAK) UiEllipsizeText(line, r.right - r.left, m_memDC);
      RECT lr{r.left, y, r.right, y + lh};
      // DT_NOPREFIX shows an ampersand as it is instead of underlining the next letter.
      DrawTextW(m_memDC, line, -1, &lr, m_format | DT_NOPREFIX);
      y += lh;
      // Steps over the line break but stays on the closing zero.
      start = m_text[end] ? end + 1 : end;
    }
  }
  if (oldFont) SelectObject(m_memDC, oldFont);
}

// ---- SimpleBmpButton --------------------------------------------------------------

SimpleBmpButton::SimpleBmpButton(UiBitmap* pressed, UiBitmap* pressedMask, UiBitmap* normal,
                                 UiBitmap* normalMask, UiBitmap* disabled, UiBitmap* disabledMask,
                                 UiBitmap* background, uint16_t navigation)
    : SimpleLabel(background, navigation),
      m_normal{normal, normalMask},
      m_pressedPair{pressed, pressedMask},
      m_disabled{disabled, disabledMask} {
  // Without a full disabled pair the normal pictures serve. SetImages has no such fallback and
  // stores what it gets.
  if (!disabled || !disabledMask) m_disabled[0] = normal, m_disabled[1] = normalMask;
}

const UiMessageMap* SimpleBmpButton::GetMessageMap() const { return &s_messageMap; }

// The parent's handler runs inside this call and may open a modal dialog, so callers change
// m_pressed and redraw before they notify.
void SimpleBmpButton::Notify(UINT message) {
  if (IsValid()) SendMessageW(GetParent(), message, 0, reinterpret_cast<LPARAM>(this));
}

void SimpleBmpButton::OnEnterKeyDown() {
  m_pressed = 1;
  Redraw();
  Notify(kUiMsgButtonPressed);
}

// A key-up without its key-down is ignored. The keyboard has no position to test, so release and
// click follow each other directly; with the pen the click comes separately from OnClick.
void SimpleBmpButton::OnEnterKeyUp() {
  if (!m_pressed) return;
  m_pressed = 0;
  Redraw();
  Notify(kUiMsgButtonReleased);
  Notify(kUiMsgButtonClicked);
}

void SimpleBmpButton::SetFont(int32_t points, COLORREF colour, const WCHAR* face, int32_t bold,
                              int32_t italic, UINT format) {
  SetFontEx(points, colour, colour, face, bold, italic, format);
}

void SimpleBmpButton::SetFontEx(int32_t points, COLORREF colour, COLORREF highlight,
                                const WCHAR* face, int32_t bold, int32_t italic, UINT format) {
  // Set before the base call, which ends in a redraw.
  m_highlight = highlight;
  SimpleControl::SetFont(points, colour, face, bold, italic, format);
}

void SimpleBmpButton::GetClassName(WCHAR* buffer) {
  std::memcpy(buffer, u"SimpleBmpButton", sizeof(u"SimpleBmpButton"));
}

void SimpleBmpButton::OnLButtonDown(int32_t, int32_t) {
  // The focus moves first, so a pressed button that loses it has reported its release before this
  // one reports its press.
  UiWindow::SetFocus();
  OnEnterKeyDown();
}

// m_pressed may already be 0 when the focus was lost meanwhile; the release was sent then and is
// not repeated.
void SimpleBmpButton::OnLButtonUp(int32_t, int32_t) {
  if (!m_pressed) return;
  m_pressed = 0;
  Redraw();
  Notify(kUiMsgButtonReleased);
}

void SimpleBmpButton::OnClick(int32_t, int32_t) { Notify(kUiMsgButtonClicked); }

// lParam is the message being asked about, or null for a general question. Claiming Enter (13)
// keeps the dialog from turning it into its default command; Tab and the arrows stay with the
// dialog.
LRESULT SimpleBmpButton::OnGetDlgCode(WPARAM, LPARAM message) {
  const auto* msg = reinterpret_cast<const MSG*>(message);
  if (!msg) return DLGC_BUTTON;
  if ((msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) && msg->wParam == 13)
    return DLGC_WANTALLKEYS;
  return 0;
}

// The pair is used only if both picture and mask have pixels; otherwise a focused button shows its
// normal face.
void SimpleBmpButton::SetFocusImages(UiBitmap* picture, UiBitmap* mask) {
  m_focused[0] = picture, m_focused[1] = mask;
  Redraw();
}

void SimpleBmpButton::SetImages(UiBitmap* pressed, UiBitmap* pressedMask, UiBitmap* normal,
                                UiBitmap* normalMask, UiBitmap* disabled, UiBitmap* disabledMask,
                                UiBitmap* focused, UiBitmap* focusedMask) {
  m_pressedPair[0] = pressed, m_pressedPair[1] = pressedMask;
  m_normal[0] = normal, m_normal[1] = normalMask;
  m_disabled[0] = disabled, m_disabled[1] = disabledMask;
  m_focused[0] = focused, m_focused[1] = focusedMask;
  Redraw();
}

int32_t SimpleBmpButton::IsEnabled() const { return IsWindowEnabled(m_window) ? 1 : 0; }

// Presses or releases by program, with the same messages as the Enter key: going back to 0 also
// counts as a click. An unchanged value sends nothing.
void SimpleBmpButton::SetPressed(int32_t flag) {
  if (m_pressed == flag) return;
  m_pressed = flag;
  Redraw();
  if (flag) {
    Notify(kUiMsgButtonPressed);
  } else {
    Notify(kUiMsgButtonReleased);
    Notify(kUiMsgButtonClicked);
  }
}

// Losing the focus cancels a press: the parent hears of the release but gets no click, and with
// the capture gone a later pen-up makes none either.
LRESULT SimpleBmpButton::OnKillFocus() {
  if (m_window && GetCapture() == m_window) UiReleaseCapture();
  if (m_pressed) {
    m_pressed = 0;
    Notify(kUiMsgButtonReleased);
  }
  Redraw();
  return 1;
}

// Disabled wins over pressed, and pressed over focused. The chosen pair needs both picture and
// mask; otherwise a plain filled box with a frame takes its place.
void SimpleBmpButton::Redraw() {
  FillBackground(nullptr);
  if (m_pixels) {
    const bool enabled = m_window && IsWindowEnabled(m_window);
    const bool focused = m_window && GetFocus() == m_window;
    UiBitmap* const* pair = m_normal;
    // A COLORREF holds blue, green, red from the top: this is red E8, green EE, blue F7.
    COLORREF fill = 0xF7EEE8, frame = 0;
    if (!enabled) {
      pair = m_disabled, fill = 0xC0C0C0, frame = m_frameColour;
    } else if (m_pressed) {
      pair = m_pressedPair, fill = 0xFFFFFF;
    } else if (focused && HasPixels(m_focused[0]) && HasPixels(m_focused[1])) {
      pair = m_focused;
    }
    if (HasPixels(pair[0]) && HasPixels(pair[1])) {
      UiAlphaBlend(m_pixels, 0, 0, m_client.right, m_client.bottom, pair[0], pair[1], 0, 0, -1, -1);
    } else {
      UiFillRect(m_memDC, &m_client, fill);
      UiDrawFrame(m_memDC, &m_client, frame, 0, 1);
    }
    // DrawContent takes its colour from m_textColour, so the field is swapped for the call and put
    // back. Pressed or focused gives the highlight, even before disabled is considered.
    const COLORREF saved = m_textColour;
    m_textColour = (m_pressed || focused) ? m_highlight : !enabled ? 0xC0C0C0 : saved;
    DrawContent();
    m_textColour = saved;
  }
  Invalidate(nullptr, FALSE);
}
