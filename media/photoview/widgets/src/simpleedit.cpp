/*
 * Wraps a system EDIT window so that it can sit on a picture. Create paints the background once
 * into the memory buffer and replaces the window's procedure; OnCtlColor copies that picture under
 * the text. Key presses go to the parent, and the kEditMsg messages are the way to move or delete:
 * WindowProc turns them into key-downs for the system edit.
 */
#include "photoview/simpleedit.h"

#include "ce/windlg.h"
#include "media/sys.h"

namespace {

// The system edit control's own procedure, the same for every edit line.
WNDPROC g_editProc = nullptr;

bool HasPixels(const UiBitmap* b) { return b && b->pixels && b->width > 0 && b->height > 0; }

}  // namespace

SimpleEdit::SimpleEdit(UiBitmap* ownerData, UiBitmap* background, UiBitmap* backgroundMask,
                       int32_t multiLine, int32_t readOnly)
    : SimpleControl(ownerData, 0),
      m_backgroundImage(background),
      m_backgroundMask(backgroundMask),
      m_multiLine(multiLine),
      m_readOnly(readOnly) {}

SimpleEdit::~SimpleEdit() {
  // The window may outlive this object; with no pointer stored, WindowProc falls back to
  // DefWindowProcW.
  if (m_window && IsWindow(m_window)) SetWindowLongPtrW(m_window, GWL_USERDATA, 0);
  if (m_brush) DeleteObject(m_brush);
}

void SimpleEdit::GetClassName(WCHAR* buffer) { SysWcsCopy(buffer, u"EDIT"); }

int32_t SimpleEdit::Create(HWND parent, HINSTANCE instance, int x, int y, int width, int height) {
  m_instance = instance;
  const DWORD style = m_multiLine ? WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOVSCROLL
                                  : WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL;
  HWND w =
      CreateWindowExW(0, u"EDIT", u"", style, x, y, width, height, parent, nullptr, instance, this);
  if (!w) return 0;
  Bind(w);
  // Left margin in the low word, right in the high one: 0x00050005.
  SendMessageW(w, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, (5 & 0xFFFF) | (5 << 16));
  if (!SimpleControl::OnCreated() || !m_pixels) return 0;
  FillBackground(nullptr);
  const int32_t cw = m_client.right - m_client.left, ch = m_client.bottom - m_client.top;
  if (HasPixels(m_backgroundImage)) {
    if (HasPixels(m_backgroundMask))
      UiAlphaBlend(m_pixels, 0, 0, cw, ch, m_backgroundImage, m_backgroundMask, 0, 0, -1, -1);
    else
      UiBlitBitmap(m_pixels, cw, ch, m_backgroundImage->pixels, m_backgroundImage->width,
                   m_backgroundImage->height, m_backgroundImage->bitsPerPixel, 0, 0, 0, 0,
                   m_backgroundImage->width, m_backgroundImage->height);
  }
  // The platform's GDI has no pattern brushes: the owner paints the
  // background itself (OnCtlColor); the brush is the plain back colour.
  m_brush = CreateSolidBrush(m_backColour);
  if (!m_brush) return 0;
  const auto old = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(w, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&SimpleEdit::WindowProc)));
  // Keeping our own procedure here would make CallWindowProcW call WindowProc without end.
  if (old && old != &SimpleEdit::WindowProc) g_editProc = old;
  SetWindowLongPtrW(w, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SendMessageW(w, EM_SETREADONLY, m_readOnly, 0);
  if (m_font) SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), 1);
  return 1;
}

LRESULT SimpleEdit::WindowProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<SimpleEdit*>(GetWindowLongPtrW(w, GWL_USERDATA));
  if (!self || !g_editProc) return DefWindowProcW(w, message, wParam, lParam);
  switch (message) {
    // Asks a dialog to leave the keys to this control instead of using them for navigation.
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
    case WM_KEYUP: return SendMessageW(::GetParent(w), message, wParam, lParam);
    case WM_CHAR:
      // Refused characters are dropped before the backspace case below is looked at.
      for (const WCHAR* c = self->m_refused; *c; ++c)
        if (*c == WCHAR(wParam)) return 0;
      // The backspace character (the on-screen keyboard's backspace key)
      // deletes as the device's edit does; this system edit deletes only
      // at the key, which goes to the owner here.
      if (wParam == 8) return CallWindowProcW(g_editProc, w, WM_KEYDOWN, 8, lParam);
      break;
    case kEditMsgBackspace:
    case kEditMsgLeft:
    case kEditMsgRight:
    case kEditMsgUp:
    case kEditMsgDown:
    case kEditMsgReturn: {
      // Indexed by message, so the six kEditMsg ids must be consecutive and in this order:
      // kEditMsgUp is 3 past kEditMsgBackspace and gives 38, the up arrow.
      static const WPARAM kKeys[] = {8, 37, 39, 38, 40, 13};
      return CallWindowProcW(g_editProc, w, WM_KEYDOWN, kKeys[message - kEditMsgBackspace], lParam);
    }
    default: break;
  }
  return CallWindowProcW(g_editProc, w, message, wParam, lParam);
}

void SimpleEdit::SetFont(int32_t points, COLORREF colour, const WCHAR* face, int32_t bold,
                         int32_t italic, UINT format) {
  SimpleControl::SetFont(points, colour, face, bold, italic, format);
  // The edit holds the font handle it was sent, so it must be told about the new one.
  if (IsValid() && m_font) {
    SendMessageW(m_window, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), 1);
    Redraw();
  }
}

// The size counts characters, the closing zero included. Without a window the buffer still ends up
// as an empty string.
int32_t SimpleEdit::GetText(WCHAR* buffer, int32_t size) {
  if (!buffer || size <= 0) return 0;
  if (!IsValid()) {
    buffer[0] = 0;
    return 0;
  }
  return GetWindowTextW(m_window, buffer, size);
}

// A null text changes nothing; clearing takes an empty string.
void SimpleEdit::SetText(const WCHAR* text) {
  if (IsValid() && text) SetWindowTextW(m_window, text);
}

void SimpleEdit::SetLimit(int32_t count) {
  if (IsValid()) SendMessageW(m_window, EM_LIMITTEXT, WPARAM(count), 0);
}

int32_t SimpleEdit::GetLimit() {
  return IsValid() ? int32_t(SendMessageW(m_window, EM_GETLIMITTEXT, 0, 0)) : 0;
}

void SimpleEdit::SetReadOnly(int32_t on) {
  // Kept even without a window, since Create applies it.
  m_readOnly = on;
  if (!IsValid()) return;
  const LONG style = GetWindowLongW(m_window, GWL_STYLE);
  SetWindowLongW(m_window, GWL_STYLE,
                 on ? (style | LONG(ES_READONLY)) : (style & ~LONG(ES_READONLY)));
}

void SimpleEdit::SetRefusedChars(const WCHAR* text) {
  m_refused[0] = 0;
  if (text) SysWcsNCopy(m_refused, text, 259);
  // WindowProc reads the list up to its zero, so the last place is set whatever the copy did.
  m_refused[259] = 0;
}

LRESULT SimpleEdit::OnCtlColor(HWND window, HDC dc) {
  if (!m_memDC || window != m_window) return 0;
  if (dc) {
    BitBlt(dc, 0, 0, m_client.right, m_client.bottom, m_memDC, 0, 0, SRCCOPY);
    SetTextColor(dc, 0x000000FF);
    SetBkMode(dc, TRANSPARENT);
  }
  // The empty brush keeps the edit from painting over the picture just copied.
  return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
}
