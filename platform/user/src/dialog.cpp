// Dialogs from template text and their controls, each control a child
// window of its own class drawn with GDI.
#include <ce/bytes.h>
#include <ce/codepage.h>
#include <ce/resources.h>
#include <ce/utf.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>

#include "ce/windlg.h"
#include "user_internal.h"

namespace {

enum class Kind {
  kLText,
  kCText,
  kIcon,
  kButton,
  kDefButton,
  kCheck,
  kEdit,
  kProgress,
  kRich,
  kLine
};

struct Item {
  Kind kind;
  int id;
  int x, y, cx, cy;
  std::u16string text;
};

struct Template {
  int cx = 0, cy = 0;
  std::u16string caption;
  std::vector<Item> items;
};

// Per-control state the class procedures keep.
struct Control {
  Kind kind = Kind::kLText;
  int checked = 0;
  int32_t low = 0, high = 100, pos = 0;
  HICON icon = nullptr;
  bool pressed = false;
};

struct Dialog {
  DLGPROC proc = nullptr;
  HWND focus = nullptr;  // its control that had the focus when it lost the activation
};

struct Modal {
  bool ended = false;
  INT_PTR result = 0;
};

struct State {
  std::mutex m;
  std::map<HWND, Control> controls;
  std::map<HWND, Dialog> dialogs;
  std::map<HWND, Modal> modals;
  std::vector<HWND> modal_order;
  HFONT font = nullptr;
};

State& state() {
  static State* s = new State;
  return *s;
}

// "MS Sans Serif" 8 points on a 96-dpi screen: 11 pixels; dialog base units 6 x 13.
HFONT DialogFont() {
  std::lock_guard lk(state().m);
  if (!state().font) {
    LOGFONTW lf{};
    lf.lfHeight = -11;
    lf.lfWeight = FW_NORMAL;
    std::u16string face = u"MS Sans Serif";
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    state().font = CreateFontIndirectW(&lf);
  }
  return state().font;
}

Control* Find(HWND w) {
  auto it = state().controls.find(w);
  return it == state().controls.end() ? nullptr : &it->second;
}

const char16_t* ClassOf(Kind k) {
  switch (k) {
    case Kind::kLText:
    case Kind::kCText:
    case Kind::kIcon:
    case Kind::kLine: return u"Static";
    case Kind::kButton:
    case Kind::kDefButton:
    case Kind::kCheck: return u"Button";
    case Kind::kEdit: return u"Edit";
    case Kind::kProgress: return u"msctls_progress32";
    case Kind::kRich: return u"RichEdit20W";
  }
  return u"Static";
}

std::u16string TextOf(HWND w) {
  WCHAR buffer[8192];
  const int n = GetWindowTextW(w, buffer, 8192);
  return std::u16string(buffer, static_cast<size_t>(n > 0 ? n : 0));
}

void DrawFrame(HDC dc, const RECT& r, COLORREF light, COLORREF dark) {
  HBRUSH l = CreateSolidBrush(light), d = CreateSolidBrush(dark);
  RECT t{r.left, r.top, r.right, r.top + 1}, le{r.left, r.top, r.left + 1, r.bottom};
  RECT b{r.left, r.bottom - 1, r.right, r.bottom}, ri{r.right - 1, r.top, r.right, r.bottom};
  FillRect(dc, &t, l);
  FillRect(dc, &le, l);
  FillRect(dc, &b, d);
  FillRect(dc, &ri, d);
  DeleteObject(l);
  DeleteObject(d);
}

void DrawIcon(HDC dc, HICON icon, int x, int y);

void Paint(HWND w, HDC dc) {
  Control c;
  {
    std::lock_guard lk(state().m);
    Control* p = Find(w);
    if (!p) return;
    c = *p;
  }
  RECT r;
  GetClientRect(w, &r);
  const std::u16string text = TextOf(w);
  const bool enabled = IsWindowEnabled(w);
  HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
  HGDIOBJ oldFont = SelectObject(dc, DialogFont());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, enabled ? RGB(0, 0, 0) : RGB(128, 128, 128));
  switch (c.kind) {
    case Kind::kLText:
    case Kind::kCText:
      FillRect(dc, &r, face);
      DrawTextW(dc, text.c_str(), -1, &r,
                DT_WORDBREAK | DT_NOPREFIX | (c.kind == Kind::kCText ? DT_CENTER : DT_LEFT));
      break;
    case Kind::kIcon:
      FillRect(dc, &r, face);
      if (c.icon) DrawIcon(dc, c.icon, 0, 0);
      break;
    case Kind::kLine: {
      RECT top{r.left, r.top, r.right, r.top + 1}, low{r.left, r.top + 1, r.right, r.top + 2};
      HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
      FillRect(dc, &top, grey);
      FillRect(dc, &low, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      DeleteObject(grey);
      break;
    }
    case Kind::kButton:
    case Kind::kDefButton: {
      FillRect(dc, &r, face);
      DrawFrame(dc, r, c.pressed ? RGB(64, 64, 64) : RGB(255, 255, 255),
                c.pressed ? RGB(255, 255, 255) : RGB(64, 64, 64));
      if (c.kind == Kind::kDefButton)
        DrawFrame(dc, {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, RGB(0, 0, 0),
                  RGB(0, 0, 0));
      DrawTextW(dc, text.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
      break;
    }
    case Kind::kCheck: {
      FillRect(dc, &r, face);
      const int box = 13, top = (r.bottom - box) / 2;
      RECT b{0, top, box, top + box};
      FillRect(dc, &b, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      DrawFrame(dc, b, RGB(64, 64, 64), RGB(255, 255, 255));
      if (c.checked) {
        HBRUSH ink = CreateSolidBrush(RGB(0, 0, 0));
        RECT mark{3, top + 3, box - 3, top + box - 3};
        FillRect(dc, &mark, ink);
        DeleteObject(ink);
      }
      RECT t{box + 4, r.top, r.right, r.bottom};
      DrawTextW(dc, text.c_str(), -1, &t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
      break;
    }
    case Kind::kEdit:
    case Kind::kRich: {
      FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      DrawFrame(dc, r, RGB(128, 128, 128), RGB(224, 224, 224));
      RECT t{r.left + 3, r.top + 2, r.right - 3, r.bottom - 2};
      DrawTextW(dc, text.c_str(), -1, &t, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
      break;
    }
    case Kind::kProgress: {
      FillRect(dc, &r, face);
      DrawFrame(dc, r, RGB(128, 128, 128), RGB(255, 255, 255));
      const int32_t span = c.high > c.low ? c.high - c.low : 1;
      const int32_t fill = static_cast<int32_t>(int64_t{r.right - 2} * (c.pos - c.low) / span);
      if (fill > 0) {
        RECT bar{1, 1, 1 + fill, r.bottom - 1};
        HBRUSH blue = CreateSolidBrush(RGB(0, 0, 128));
        FillRect(dc, &bar, blue);
        DeleteObject(blue);
      }
      break;
    }
  }
  SelectObject(dc, oldFont);
}

LRESULT ControlProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      Paint(w, dc);
      EndPaint(w, &ps);
      return 0;
    }
    case WM_SETTEXT: {
      const LRESULT r = DefWindowProcW(w, message, wParam, lParam);
      InvalidateRect(w, nullptr, TRUE);
      return r;
    }
    case WM_ENABLE: InvalidateRect(w, nullptr, TRUE); return 0;
    case WM_DESTROY: {
      std::lock_guard lk(state().m);
      state().controls.erase(w);
      return 0;
    }
    default: break;
  }
  Kind kind;
  {
    std::lock_guard lk(state().m);
    Control* c = Find(w);
    if (!c) return DefWindowProcW(w, message, wParam, lParam);
    kind = c->kind;
    switch (message) {
      case BM_GETCHECK: return c->checked;
      case BM_SETCHECK: c->checked = static_cast<int>(wParam); break;
      case STM_SETICON: {
        HICON old = c->icon;
        c->icon = reinterpret_cast<HICON>(wParam);
        InvalidateRect(w, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
      }
      case STM_GETICON: return reinterpret_cast<LRESULT>(c->icon);
      case PBM_SETRANGE: {
        const int32_t old = c->low | (c->high << 16);
        c->low = static_cast<int16_t>(LOWORD(lParam));
        c->high = static_cast<int16_t>(HIWORD(lParam));
        InvalidateRect(w, nullptr, TRUE);
        return old;
      }
      case PBM_SETPOS: {
        const int32_t old = c->pos;
        c->pos = static_cast<int32_t>(wParam);
        InvalidateRect(w, nullptr, TRUE);
        return old;
      }
      case PBM_GETPOS: return c->pos;
      default: break;
    }
  }
  switch (message) {
    case BM_SETCHECK: InvalidateRect(w, nullptr, TRUE); return 0;
    case EM_SETSEL: return 0;
    case EM_STREAMIN: {
      auto* es = reinterpret_cast<EDITSTREAM*>(lParam);
      if (!es || !es->pfnCallback) return 0;
      std::string bytes;
      BYTE block[4096];
      for (;;) {
        LONG got = 0;
        es->dwError = es->pfnCallback(es->dwCookie, block, sizeof block, &got);
        if (es->dwError || got <= 0) break;
        bytes.append(reinterpret_cast<char*>(block), static_cast<size_t>(got));
      }
      const std::u16string text =
          (wParam & SF_RTF) ? ce::rtf_plain_text(bytes) : ce::from_ansi(bytes.c_str());
      SetWindowTextW(w, text.c_str());
      return static_cast<LRESULT>(text.size());
    }
    case WM_LBUTTONDOWN:
      if ((kind == Kind::kButton || kind == Kind::kDefButton || kind == Kind::kCheck) &&
          IsWindowEnabled(w)) {
        {
          std::lock_guard lk(state().m);
          if (Control* c = Find(w)) c->pressed = true;
        }
        SetCapture(w);
        InvalidateRect(w, nullptr, TRUE);
      }
      return 0;
    case WM_LBUTTONUP: {
      bool was = false;
      {
        std::lock_guard lk(state().m);
        if (Control* c = Find(w)) {
          was = c->pressed;
          c->pressed = false;
        }
      }
      if (!was) return 0;
      ReleaseCapture();
      RECT r;
      GetClientRect(w, &r);
      const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
      InvalidateRect(w, nullptr, TRUE);
      if (x < r.left || y < r.top || x >= r.right || y >= r.bottom) return 0;
      if (kind == Kind::kCheck) {
        std::lock_guard lk(state().m);
        if (Control* c = Find(w)) c->checked = !c->checked;
      }
      PostMessageW(GetParent(w), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(w), BN_CLICKED),
                   reinterpret_cast<LPARAM>(w));
      return 0;
    }
    default: return DefWindowProcW(w, message, wParam, lParam);
  }
}

// Whether `w` is `dialog` or lies within it.
bool Within(HWND w, HWND dialog) {
  for (; w; w = GetParent(w))
    if (w == dialog) return true;
  return false;
}

LRESULT DialogProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  DLGPROC proc = nullptr;
  {
    std::lock_guard lk(state().m);
    auto it = state().dialogs.find(w);
    if (it != state().dialogs.end()) proc = it->second.proc;
  }
  if (proc && message != WM_DESTROY && proc(w, message, wParam, lParam)) return TRUE;
  switch (message) {
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(w, &r);
      FillRect(reinterpret_cast<HDC>(wParam), &r, GetSysColorBrush(COLOR_BTNFACE));
      return TRUE;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(w, &ps);
      EndPaint(w, &ps);
      return 0;
    }
    case WM_DESTROY: {
      if (proc) proc(w, message, wParam, lParam);
      std::lock_guard lk(state().m);
      state().dialogs.erase(w);
      return 0;
    }
    case WM_ACTIVATE: {
      // Its control that had the focus when another window took the
      // activation takes it back when the dialog has it again.
      const HWND focus = GetFocus();
      const bool inactive = (wParam & 0xFFFF) == WA_INACTIVE;
      HWND saved = nullptr;
      {
        std::lock_guard lk(state().m);
        auto it = state().dialogs.find(w);
        if (it == state().dialogs.end()) return 0;
        if (inactive) it->second.focus = focus != w && Within(focus, w) ? focus : nullptr;
        saved = it->second.focus;
      }
      if (inactive) return 0;
      if (saved && Within(saved, w)) {
        SetFocus(saved);
        return 0;
      }
      return DefWindowProcW(w, message, wParam, lParam);
    }
    default: return DefWindowProcW(w, message, wParam, lParam);
  }
}

// "Edit" windows of a dialog template are the dialog's controls; any other
// (CreateWindowExW of "EDIT") is the typing edit line.
LRESULT EditRouter(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  bool control;
  {
    std::lock_guard lk(state().m);
    control = Find(w) != nullptr;
  }
  return control ? ControlProc(w, message, wParam, lParam)
                 : ce::user::EditProc(w, message, wParam, lParam);
}

void RegisterClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const char16_t* name :
         {u"Static", u"Button", u"Edit", u"msctls_progress32", u"RichEdit20W"}) {
      WNDCLASSW wc{};
      wc.lpfnWndProc = name == std::u16string_view(u"Edit") ? &EditRouter : &ControlProc;
      wc.lpszClassName = name;
      RegisterClassW(&wc);
    }
    WNDCLASSW wc{};
    wc.lpfnWndProc = &DialogProc;
    wc.lpszClassName = u"#32770";
    RegisterClassW(&wc);
  });
}

bool ParseTemplate(const std::string& text, Template* t, std::string* error) {
  std::istringstream in(text);
  std::string line;
  int n = 0;
  bool header = false;
  auto fail = [&](const std::string& why) {
    if (error) *error = "line " + std::to_string(n) + ": " + why;
    return false;
  };
  while (std::getline(in, line)) {
    ++n;
    std::u16string quoted;
    const size_t q = line.find('"');
    if (q != std::string::npos) {
      const size_t e = line.rfind('"');
      if (e == q) return fail("unclosed quote");
      quoted = ce::from_utf8(line.substr(q + 1, e - q - 1));
      line = line.substr(0, q);
    }
    std::istringstream words(line);
    std::string kind;
    if (!(words >> kind) || kind[0] == '#') continue;
    if (kind == "DIALOG") {
      if (!(words >> t->cx >> t->cy)) return fail("DIALOG needs cx cy");
      t->caption = quoted;
      header = true;
      continue;
    }
    if (kind == "FONT") continue;  // one dialog font: MS Sans Serif 8
    static const std::map<std::string, Kind> kinds = {{"LTEXT", Kind::kLText},
                                                      {"CTEXT", Kind::kCText},
                                                      {"ICON", Kind::kIcon},
                                                      {"PUSHBUTTON", Kind::kButton},
                                                      {"DEFPUSHBUTTON", Kind::kDefButton},
                                                      {"AUTOCHECKBOX", Kind::kCheck},
                                                      {"EDITRO", Kind::kEdit},
                                                      {"PROGRESS", Kind::kProgress},
                                                      {"RICHEDIT", Kind::kRich},
                                                      {"ETCHEDLINE", Kind::kLine}};
    auto k = kinds.find(kind);
    if (k == kinds.end()) return fail("unknown item " + kind);
    Item item{k->second, 0, 0, 0, 0, 0, quoted};
    if (!(words >> item.id >> item.x >> item.y >> item.cx >> item.cy))
      return fail(kind + " needs id x y cx cy");
    if (item.cx < 0 || item.cy < 0) return fail("negative size");
    t->items.push_back(item);
  }
  if (!header) return fail("no DIALOG line");
  return true;
}

struct IconImage {
  int32_t w = 0, h = 0;
  std::vector<COLORREF> pixels;  // top row first; 0xFFFFFFFF transparent
};

void DrawIcon(HDC dc, HICON icon, int x, int y) {
  const auto* image = reinterpret_cast<const IconImage*>(icon);
  for (int32_t j = 0; j < image->h; ++j)
    for (int32_t i = 0; i < image->w; ++i) {
      const COLORREF c = image->pixels[size_t(j) * size_t(image->w) + size_t(i)];
      if (c != CLR_INVALID) SetPixel(dc, x + i, y + j, c);
    }
}

}  // namespace

void ce::user::register_system_classes() { RegisterClasses(); }

int32_t ce::dialog_x(int32_t units) { return units * 6 / 4; }
int32_t ce::dialog_y(int32_t units) { return units * 13 / 8; }

namespace {

HWND MakeDialog(const std::string& text, HWND parent, bool child, DLGPROC proc, LPARAM param,
                std::string* error, bool modal) {
  Template t;
  if (!ParseTemplate(text, &t, error)) return nullptr;
  RegisterClasses();
  const DWORD style = child ? WS_CHILD : WS_POPUP;
  // A modal dialog is top-level; its owner is only disabled meanwhile.
  HWND dialog =
      CreateWindowExW(0, u"#32770", t.caption.c_str(), style, 0, 0, ce::dialog_x(t.cx),
                      ce::dialog_y(t.cy), child ? parent : nullptr, nullptr, nullptr, nullptr);
  if (!dialog) return nullptr;
  {
    std::lock_guard lk(state().m);
    state().dialogs[dialog].proc = proc;
  }
  for (const Item& item : t.items) {
    HWND c = CreateWindowExW(
        0, ClassOf(item.kind), item.text.c_str(), WS_CHILD | WS_VISIBLE, ce::dialog_x(item.x),
        ce::dialog_y(item.y), ce::dialog_x(item.cx), ce::dialog_y(item.cy), dialog,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(item.id)), nullptr, nullptr);
    if (!c) continue;
    SetWindowLongW(c, GWL_ID, item.id);
    std::lock_guard lk(state().m);
    state().controls[c].kind = item.kind;
  }
  if (modal) {
    // Known as modal before WM_INITDIALOG, which may already end it.
    std::lock_guard lk(state().m);
    state().modals[dialog] = Modal{};
    state().modal_order.push_back(dialog);
  }
  if (proc) proc(dialog, WM_INITDIALOG, 0, param);
  return dialog;
}

}  // namespace

HWND ce::create_dialog_from_text(const std::string& text, HWND parent, DLGPROC proc, LPARAM param,
                                 std::string* error) {
  return MakeDialog(text, parent, parent != nullptr, proc, param, error, false);
}

std::vector<HWND> ce::modal_dialogs() {
  std::lock_guard lk(state().m);
  return state().modal_order;
}

INT_PTR DialogBoxIndirectParamW(HINSTANCE, const void* templateText, HWND parent, DLGPROC proc,
                                LPARAM param) {
  if (!templateText) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  HWND dialog =
      MakeDialog(static_cast<const char*>(templateText), parent, false, proc, param, nullptr, true);
  if (!dialog) return -1;
  const bool owner = parent && IsWindow(parent) && IsWindowEnabled(parent);
  if (owner) EnableWindow(parent, FALSE);
  auto ended = [&](INT_PTR* result) {
    std::lock_guard lk(state().m);
    auto it = state().modals.find(dialog);
    if (it == state().modals.end()) return true;
    *result = it->second.result;
    return it->second.ended;
  };
  INT_PTR result = 0;
  if (IsWindow(dialog) && !ended(&result)) {
    // A dialog that put the focus on one of its controls in WM_INITDIALOG
    // keeps it there when it is shown.
    HWND focus = GetFocus();
    bool inside = false;
    for (HWND p = focus; p && !inside; p = GetParent(p)) inside = p == dialog;
    ShowWindow(dialog, SW_SHOW);
    if (inside && focus != dialog && IsWindow(focus)) SetFocus(focus);
  }
  MSG msg;
  while (IsWindow(dialog) && !ended(&result)) {
    if (GetMessageW(&msg, nullptr, 0, 0) <= 0) {
      // WM_QUIT belongs to the caller's own loop.
      PostQuitMessage(int(msg.wParam));
      result = 0;
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  {
    std::lock_guard lk(state().m);
    state().modals.erase(dialog);
    std::erase(state().modal_order, dialog);
  }
  if (owner) EnableWindow(parent, TRUE);
  if (IsWindow(dialog)) DestroyWindow(dialog);
  return result;
}

INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param) {
  const BYTE* data = nullptr;
  DWORD size = 0;
  const UINT id = static_cast<UINT>(reinterpret_cast<UINT_PTR>(name));
  if (id > 0xFFFF || !ce::find_resource(instance, RT_DIALOG, id, &data, &size)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return -1;
  }
  const std::string text(reinterpret_cast<const char*>(data), size);
  return DialogBoxIndirectParamW(instance, text.c_str(), parent, proc, param);
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  {
    std::lock_guard lk(state().m);
    auto it = state().modals.find(dialog);
    if (it == state().modals.end()) return FALSE;
    it->second.ended = true;
    it->second.result = result;
  }
  // Wakes the loop when it waits for a message.
  PostMessageW(dialog, WM_NULL, 0, 0);
  return TRUE;
}

std::u16string ce::rtf_plain_text(const std::string& rtf) {
  std::u16string out;
  // Depth of each open group and whether it is skipped.
  std::vector<bool> skip{false};
  int ucSkip = 0;
  for (size_t i = 0; i < rtf.size(); ++i) {
    const char ch = rtf[i];
    if (ch == '{') {
      skip.push_back(skip.back());
      if (rtf.compare(i + 1, 2, "\\*") == 0) skip.back() = true;
      continue;
    }
    if (ch == '}') {
      if (skip.size() > 1) skip.pop_back();
      continue;
    }
    if (ch == '\r' || ch == '\n') continue;
    if (ch != '\\') {
      if (ucSkip > 0) {
        --ucSkip;
        continue;
      }
      if (!skip.back()) out += ce::from_ansi(std::string(1, ch).c_str());
      continue;
    }
    // A control word, symbol or escape.
    if (i + 1 >= rtf.size()) break;
    const char next = rtf[i + 1];
    if (next == '\\' || next == '{' || next == '}') {
      if (!skip.back()) out += static_cast<char16_t>(next);
      ++i;
      continue;
    }
    if (next == '\'') {
      if (i + 3 < rtf.size()) {
        const std::string hex = rtf.substr(i + 2, 2);
        char* end = nullptr;
        const long v = std::strtol(hex.c_str(), &end, 16);
        if (end == hex.c_str() + 2 && !skip.back())
          out += ce::from_ansi(std::string(1, static_cast<char>(v)).c_str());
      }
      i += 3;
      continue;
    }
    size_t j = i + 1;
    while (j < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[j]))) ++j;
    const std::string word = rtf.substr(i + 1, j - i - 1);
    size_t k = j;
    if (k < rtf.size() && (rtf[k] == '-' || std::isdigit(static_cast<unsigned char>(rtf[k])))) ++k;
    while (k < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[k]))) ++k;
    const std::string number = rtf.substr(j, k - j);
    if (k < rtf.size() && rtf[k] == ' ') ++k;
    i = k - 1;
    if (word.empty()) continue;  // a control symbol such as \~ or \-
    static const char* kDestinations[] = {"fonttbl", "colortbl", "stylesheet", "info",     "pict",
                                          "header",  "footer",   "listtable",  "generator"};
    for (const char* d : kDestinations)
      if (word == d) skip.back() = true;
    if (skip.back()) continue;
    if (word == "par" || word == "line")
      out += u'\n';
    else if (word == "tab")
      out += u'\t';
    else if (word == "u" && !number.empty()) {
      out += static_cast<char16_t>(static_cast<int16_t>(std::atoi(number.c_str())));
      ucSkip = 1;
    }
  }
  while (!out.empty() && out.back() == u'\n') out.pop_back();
  return out;
}

std::u16string ce::control_text(HWND control) { return TextOf(control); }

HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param) {
  const BYTE* data = nullptr;
  DWORD size = 0;
  const UINT id = static_cast<UINT>(reinterpret_cast<UINT_PTR>(name));
  if (id > 0xFFFF || !ce::find_resource(instance, RT_DIALOG, id, &data, &size)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return ce::create_dialog_from_text(std::string(reinterpret_cast<const char*>(data), size), parent,
                                     proc, param);
}

HWND GetDlgItem(HWND dialog, int id) {
  std::vector<HWND> mine;
  {
    std::lock_guard lk(state().m);
    for (const auto& [w, c] : state().controls) mine.push_back(w);
  }
  for (HWND w : mine)
    if (GetParent(w) == dialog && GetWindowLongW(w, GWL_ID) == id) return w;
  return nullptr;
}

int GetDlgCtrlID(HWND control) { return GetWindowLongW(control, GWL_ID); }

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
  HWND w = GetDlgItem(dialog, id);
  return w ? SetWindowTextW(w, text ? text : u"") : FALSE;
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int capacity) {
  HWND w = GetDlgItem(dialog, id);
  return w ? static_cast<UINT>(GetWindowTextW(w, buffer, capacity)) : 0;
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND w = GetDlgItem(dialog, id);
  return w ? SendMessageW(w, message, wParam, lParam) : 0;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  return static_cast<UINT>(SendDlgItemMessageW(dialog, id, BM_GETCHECK, 0, 0));
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND w = GetDlgItem(dialog, id);
  if (!w) return FALSE;
  SendMessageW(w, BM_SETCHECK, check, 0);
  return TRUE;
}

HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name) {
  const BYTE* data = nullptr;
  DWORD size = 0;
  const UINT id = static_cast<UINT>(reinterpret_cast<UINT_PTR>(name));
  if (id > 0xFFFF || !ce::find_resource(instance, RT_BITMAP, id, &data, &size) || size < 40)
    return nullptr;
  auto le32 = [&](size_t at) { return static_cast<int32_t>(ce::get_le32(data + at)); };
  const int32_t headerSize = le32(0), w = le32(4), h = le32(8);
  const int32_t bits = ce::get_le16(data + 14);
  const uint32_t compression = static_cast<uint32_t>(le32(16));
  if (headerSize < 40 || static_cast<DWORD>(headerSize) > size || w <= 0 || h == 0 || w > 4096 ||
      h > 4096 || h < -4096 || (bits != 16 && bits != 24 && bits != 32) ||
      (compression != BI_RGB && compression != BI_BITFIELDS))
    return nullptr;
  const size_t rows = size_t(h < 0 ? -h : h);
  const size_t stride = (size_t(w) * size_t(bits) + 31) / 32 * 4;
  size_t at = size_t(headerSize);
  uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};  // BI_RGB 16 bits: 5-5-5
  if (compression == BI_BITFIELDS) {
    if (headerSize == 40) {
      if (size < 52) return nullptr;
      at += 12;
    }
    for (int i = 0; i < 3; ++i) masks[i] = static_cast<uint32_t>(le32(40 + size_t(i) * 4));
  }
  if (size < at + stride * rows) return nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biSize = 40;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -static_cast<LONG>(rows);
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = static_cast<WORD>(bits == 16 ? 16 : 24);
  info.bmiHeader.biCompression = bits == 16 ? BI_BITFIELDS : BI_RGB;
  const uint32_t out565[3] = {0xF800, 0x07E0, 0x001F};
  std::memcpy(info.bmiColors, out565, sizeof out565);
  void* pixels = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
  if (!bitmap || !pixels) return nullptr;
  const size_t outStride = (size_t(w) * (bits == 16 ? 16 : 24) + 31) / 32 * 4;
  auto channel = [](uint32_t v, uint32_t mask, int outBits) -> uint32_t {
    if (!mask) return 0;
    int shift = 0, width = 0;
    while (!((mask >> shift) & 1)) ++shift;
    while ((mask >> (shift + width)) & 1) ++width;
    const uint32_t c = (v & mask) >> shift;
    return width >= outBits ? c >> (width - outBits) : c << (outBits - width);
  };
  for (size_t y = 0; y < rows; ++y) {
    const BYTE* src = data + at + (h > 0 ? rows - 1 - y : y) * stride;
    BYTE* dst = static_cast<BYTE*>(pixels) + y * outStride;
    for (int32_t x = 0; x < w; ++x) {
      if (bits == 16) {
        const uint32_t v = ce::get_le16(src + x * 2);
        const uint32_t p =
            channel(v, masks[0], 5) << 11 | channel(v, masks[1], 6) << 5 | channel(v, masks[2], 5);
        dst[x * 2] = BYTE(p);
        dst[x * 2 + 1] = BYTE(p >> 8);
      } else {
        const BYTE* s = src + size_t(x) * size_t(bits / 8);
        std::memcpy(dst + size_t(x) * 3, s, 3);
      }
    }
  }
  return bitmap;
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
  const BYTE* data = nullptr;
  DWORD size = 0;
  const UINT id = static_cast<UINT>(reinterpret_cast<UINT_PTR>(name));
  if (id > 0xFFFF || !ce::find_resource(instance, RT_ICON, id, &data, &size)) return nullptr;
  // A packed 32-bit DIB, bottom row first; alpha 0 is transparent.
  if (size < 40) return nullptr;
  auto le32 = [&](size_t at) { return static_cast<int32_t>(ce::get_le32(data + at)); };
  const int32_t w = le32(4), h = le32(8);
  const int32_t bits = data[14];
  if (le32(0) != 40 || bits != 32 || w <= 0 || h <= 0 || w > 256 || h > 256 ||
      size < 40 + size_t(w) * size_t(h) * 4)
    return nullptr;
  // Shared icons: one image per resource for the life of the process.
  static auto* cache = new std::map<std::pair<HINSTANCE, UINT>, IconImage*>;
  static std::mutex cacheLock;
  std::lock_guard lk(cacheLock);
  IconImage*& image = (*cache)[{instance, id}];
  if (image) return reinterpret_cast<HICON>(image);
  image = new IconImage;
  image->w = w;
  image->h = h;
  image->pixels.resize(size_t(w) * size_t(h));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const BYTE* p = data + 40 + (size_t(h - 1 - y) * size_t(w) + size_t(x)) * 4;
      image->pixels[size_t(y) * size_t(w) + size_t(x)] = p[3] ? RGB(p[2], p[1], p[0]) : CLR_INVALID;
    }
  return reinterpret_cast<HICON>(image);
}
