// The typing "EDIT" class: one line (or several with ES_MULTILINE) of
// text kept as the window text, a caret moved by the arrow, Home and End
// keys, characters inserted by WM_CHAR up to the EM_LIMITTEXT limit,
// Backspace and Delete on WM_KEYDOWN, nothing changed while ES_READONLY.
// It paints with the brush its parent answers to WM_CTLCOLOREDIT (white
// without one) and the WM_SETFONT font. A dialog's read-only "Edit"
// control stays the dialog code's; this class serves every other window.
#include <algorithm>
#include <map>
#include <mutex>
#include <string>

#include "ce/windlg.h"
#include "ce/wingdi.h"
#include "ce/winuser.h"
#include "user_internal.h"

namespace {

struct EditState {
  size_t caret = 0;
  size_t limit = 0x7FFFFFFE;
  HFONT font = nullptr;
  int32_t leftMargin = 0, rightMargin = 0;
};

std::mutex& Lock() {
  static std::mutex m;
  return m;
}
std::map<HWND, EditState>& States() {
  static std::map<HWND, EditState> states;
  return states;
}

std::u16string TextOf(HWND w) {
  const int n = int(SendMessageW(w, WM_GETTEXTLENGTH, 0, 0));
  std::u16string text(size_t(std::max(n, 0)) + 1, u'\0');
  const int got = GetWindowTextW(w, text.data(), int(text.size()));
  text.resize(size_t(std::max(got, 0)));
  return text;
}

bool ReadOnly(HWND w) { return (GetWindowLongW(w, GWL_STYLE) & ES_READONLY) != 0; }

EditState Get(HWND w) {
  std::lock_guard lk(Lock());
  return States()[w];
}
void Put(HWND w, const EditState& s) {
  std::lock_guard lk(Lock());
  States()[w] = s;
}

void Paint(HWND w) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(w, &ps);
  RECT r{};
  GetClientRect(w, &r);
  HWND parent = GetParent(w);
  auto brush = reinterpret_cast<HBRUSH>(parent ? SendMessageW(parent, WM_CTLCOLOREDIT,
                                                              reinterpret_cast<WPARAM>(dc),
                                                              reinterpret_cast<LPARAM>(w))
                                               : 0);
  if (brush)
    FillRect(dc, &r, brush);
  else
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  const EditState s = Get(w);
  HGDIOBJ old = s.font ? SelectObject(dc, s.font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  const std::u16string text = TextOf(w);
  RECT box{r.left + s.leftMargin, r.top, r.right - s.rightMargin, r.bottom};
  const bool multi = (GetWindowLongW(w, GWL_STYLE) & ES_MULTILINE) != 0;
  DrawTextW(dc, text.c_str(), int(text.size()), &box,
            multi ? DT_WORDBREAK : DT_SINGLELINE | DT_VCENTER);
  if (GetFocus() == w && !multi) {
    SIZE before{};
    GetTextExtentPoint32W(dc, text.c_str(), int(std::min(s.caret, text.size())), &before);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    const int32_t x = box.left + before.cx;
    const int32_t h = tm.tmHeight > 0 ? tm.tmHeight : r.bottom - r.top;
    const RECT caret{x, (r.top + r.bottom - h) / 2, x + 1, (r.top + r.bottom + h) / 2};
    FillRect(dc, &caret, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  }
  if (old) SelectObject(dc, old);
  EndPaint(w, &ps);
}

void Edit(HWND w, const std::u16string& text, size_t caret) {
  SetWindowTextW(w, text.c_str());
  EditState s = Get(w);
  s.caret = std::min(caret, text.size());
  Put(w, s);
  InvalidateRect(w, nullptr, TRUE);
}

}  // namespace

namespace ce::user {

LRESULT EditProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      EditState s;
      s.caret = TextOf(w).size();
      Put(w, s);
      return 0;
    }
    case WM_DESTROY: {
      std::lock_guard lk(Lock());
      States().erase(w);
      return 0;
    }
    case 0x0087:  // WM_GETDLGCODE: characters and arrows
      return 0x0080 | 0x0001;
    case WM_SETTEXT: {
      const LRESULT r = DefWindowProcW(w, message, wParam, lParam);
      EditState s = Get(w);
      s.caret = std::min(s.caret, TextOf(w).size());
      Put(w, s);
      InvalidateRect(w, nullptr, TRUE);
      return r;
    }
    case WM_CHAR: {
      const WCHAR c = WCHAR(wParam);
      // Backspace and Return arrive as their keys; other controls type nothing.
      if (ReadOnly(w) || c < 0x20) return 0;
      std::u16string text = TextOf(w);
      const EditState s = Get(w);
      if (text.size() >= s.limit) return 0;
      const size_t at = std::min(s.caret, text.size());
      text.insert(at, 1, c);
      Edit(w, text, at + 1);
      return 0;
    }
    case WM_KEYDOWN: {
      std::u16string text = TextOf(w);
      EditState s = Get(w);
      size_t at = std::min(s.caret, text.size());
      switch (wParam) {
        case VK_LEFT:
          if (at > 0) --at;
          break;
        case VK_RIGHT:
          if (at < text.size()) ++at;
          break;
        case VK_HOME: at = 0; break;
        case VK_END: at = text.size(); break;
        case VK_BACK:
          if (ReadOnly(w) || at == 0) return 0;
          text.erase(at - 1, 1);
          Edit(w, text, at - 1);
          return 0;
        case VK_DELETE:
          if (ReadOnly(w) || at >= text.size()) return 0;
          text.erase(at, 1);
          Edit(w, text, at);
          return 0;
        case VK_RETURN:
          if (ReadOnly(w) || !(GetWindowLongW(w, GWL_STYLE) & ES_MULTILINE)) return 0;
          if (text.size() + 2 > s.limit) return 0;
          text.insert(at, u"\r\n");
          Edit(w, text, at + 2);
          return 0;
        default: return 0;
      }
      s.caret = at;
      Put(w, s);
      InvalidateRect(w, nullptr, TRUE);
      return 0;
    }
    case EM_LIMITTEXT: {
      EditState s = Get(w);
      s.limit = wParam ? size_t(wParam) : 0x7FFFFFFE;
      Put(w, s);
      return 0;
    }
    case EM_GETLIMITTEXT: return LRESULT(Get(w).limit);
    case EM_SETREADONLY: {
      const LONG style = GetWindowLongW(w, GWL_STYLE);
      SetWindowLongW(w, GWL_STYLE,
                     wParam ? (style | LONG(ES_READONLY)) : (style & ~LONG(ES_READONLY)));
      return 1;
    }
    case EM_SETMARGINS: {
      EditState s = Get(w);
      if (wParam & EC_LEFTMARGIN) s.leftMargin = int16_t(LOWORD(lParam));
      if (wParam & EC_RIGHTMARGIN) s.rightMargin = int16_t(HIWORD(lParam));
      Put(w, s);
      InvalidateRect(w, nullptr, TRUE);
      return 0;
    }
    case EM_GETSEL: {
      const size_t caret = Get(w).caret;
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = DWORD(caret);
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = DWORD(caret);
      return LRESULT((caret & 0xFFFF) | ((caret & 0xFFFF) << 16));
    }
    case EM_SETSEL: {
      // No selection is kept: the caret goes to the end of the range.
      EditState s = Get(w);
      const size_t n = TextOf(w).size();
      const LPARAM end = lParam < 0 ? LPARAM(n) : lParam;
      s.caret = std::min(size_t(std::max<LPARAM>(end, 0)), n);
      Put(w, s);
      InvalidateRect(w, nullptr, TRUE);
      return 0;
    }
    case WM_SETFONT: {
      EditState s = Get(w);
      s.font = reinterpret_cast<HFONT>(wParam);
      Put(w, s);
      if (lParam) InvalidateRect(w, nullptr, TRUE);
      return 0;
    }
    case WM_GETFONT: return reinterpret_cast<LRESULT>(Get(w).font);
    case WM_SETFOCUS:
    case WM_KILLFOCUS: InvalidateRect(w, nullptr, TRUE); return 0;
    case WM_LBUTTONDOWN: SetFocus(w); return 0;
    case WM_PAINT: Paint(w); return 0;
    default: return DefWindowProcW(w, message, wParam, lParam);
  }
}

}  // namespace ce::user
