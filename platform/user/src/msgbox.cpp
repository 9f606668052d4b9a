// Message boxes: the text is written out and the answer comes from a test
// hook or the input script; a program that asks for drawn boxes gets a
// modal box on the screen, answered by a click on its buttons or the script.
#include <cstdio>
#include <mutex>

#include "ce/debug.h"
#include "ce/devicewide.h"
#include "ce/utf.h"
#include "ce/windlg.h"
#include "ce/winuser.h"
#include "user_internal.h"

#include <ce/framebuffer.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct Answers {
  std::mutex m;
  ce::MessageBoxHook hook;
  int pending = 0;
  bool drawn = false;
  std::vector<HWND> open;  // drawn boxes waiting for their answer
};

Answers& answers() {
  static Answers* a = new Answers;  // outlives static destructors of callers
  return *a;
}

int first_button(UINT type) {
  switch (type & 0x0F) {
    case 2: return 3;  // abort, retry, ignore
    case 3:
    case MB_YESNO: return IDYES;
    case 5: return 4;  // retry, cancel
    default: return IDOK;
  }
}

// An answer a script gave through the broker (cectl script), 0 for none.
int broker_answer() {
  if (!ce::dev::table() || !ce::dev::broker()) return 0;
  std::vector<std::string> a;
  if (!ce::dev::call({"msg_box_take"}, a) || a.size() != 2 || a[0] != "ok") return 0;
  return static_cast<int>(std::stol(a[1]));
}

// Tells the broker which box waits, so an answer from outside wakes it.
void tell_broker(const char* what, HWND w) {
  if (!ce::dev::table() || !ce::dev::broker()) return;
  std::vector<std::string> a;
  ce::dev::call({what, std::to_string(ce::user::handle_id(w))}, a);
}

struct Box {
  int answer = 0;
};

// A box floats over other windows: it needs an edge of its own.
void draw_frame(HWND w, HDC dc) {
  RECT r;
  GetClientRect(w, &r);
  FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  HBRUSH dark = CreateSolidBrush(RGB(64, 64, 64)), light = CreateSolidBrush(RGB(255, 255, 255));
  for (int i = 0; i < 2; ++i) {
    HBRUSH top = i == 0 ? dark : light;
    RECT edges[4] = {{r.left + i, r.top + i, r.right - i, r.top + i + 1},
                     {r.left + i, r.top + i, r.left + i + 1, r.bottom - i},
                     {r.left + i, r.bottom - i - 1, r.right - i, r.bottom - i},
                     {r.right - i - 1, r.top + i, r.right - i, r.bottom - i}};
    for (int e = 0; e < 4; ++e) FillRect(dc, &edges[e], e < 2 ? top : dark);
  }
  DeleteObject(dark);
  DeleteObject(light);
}

INT_PTR box_proc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(w, GWL_USERDATA, lParam);
    return TRUE;
  }
  if (message == WM_ERASEBKGND) {
    draw_frame(w, reinterpret_cast<HDC>(wParam));
    return TRUE;
  }
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    reinterpret_cast<Box*>(GetWindowLongPtrW(w, GWL_USERDATA))->answer = LOWORD(wParam);
    return TRUE;
  }
  return FALSE;
}

std::string utf8_line(const std::u16string& text) {
  std::string out = ce::to_utf8(text);
  for (char& ch : out)
    if (ch == '\n' || ch == '\r') ch = ' ';  // one template line; quotes may stay
  return out;
}

// Lines the text takes in the box, wrapped at words: a dialog unit is a
// quarter of the font's mean character width.
int text_lines(const std::u16string& text, int cx_units) {
  const size_t per_line = static_cast<size_t>(cx_units / 4 - 4);
  int lines = 1;
  size_t used = 0, word = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != u' ' && text[i] != u'\n') {
      ++word;
      continue;
    }
    if (used && used + 1 + word > per_line) {
      ++lines;
      used = 0;
    }
    used += (used ? 1 : 0) + word;
    while (used > per_line) {  // a word longer than a line
      ++lines;
      used -= per_line;
    }
    word = 0;
    if (i < text.size() && text[i] == u'\n') {
      ++lines;
      used = 0;
    }
  }
  return lines;
}

// A box with its frame, as tall as its text: caption, text, the type's
// buttons. Over the foot of its owner's window (where the owner's buttons
// are) so what the owner shows stays readable; without an owner, in the
// middle of the screen. Runs its own loop until a button or the script
// answers.
int drawn_box(HWND owner, const std::u16string& text, const std::u16string& caption, UINT type) {
  struct Button {
    int id;
    const char* label;
  };
  std::vector<Button> buttons;
  switch (type & 0x0F) {
    case MB_OKCANCEL: buttons = {{IDOK, "OK"}, {IDCANCEL, "Cancel"}}; break;
    case 2: buttons = {{3, "Abort"}, {4, "Retry"}, {5, "Ignore"}}; break;
    case MB_YESNOCANCEL: buttons = {{IDYES, "Yes"}, {IDNO, "No"}, {IDCANCEL, "Cancel"}}; break;
    case MB_YESNO: buttons = {{IDYES, "Yes"}, {IDNO, "No"}}; break;
    default: buttons = {{IDOK, "OK"}}; break;
  }
  const int cx = 220, text_cy = 9 * text_lines(text, 204), buttons_y = 18 + text_cy + 4;
  const int cy = buttons_y + 14 + 5;
  std::string tmpl = "DIALOG " + std::to_string(cx) + " " + std::to_string(cy) + " \"" +
                     utf8_line(caption) + "\"\n";
  tmpl += "LTEXT -2 6 3 208 10 \"" + utf8_line(caption) + "\"\n";
  tmpl += "ETCHEDLINE -3 2 14 216 1\n";
  tmpl += "CTEXT -1 8 18 204 " + std::to_string(text_cy) + " \"" + utf8_line(text) + "\"\n";
  int x = (cx - int(buttons.size()) * 54) / 2;
  for (const Button& b : buttons) {
    tmpl += "PUSHBUTTON " + std::to_string(b.id) + " " + std::to_string(x) + " " +
            std::to_string(buttons_y) + " 50 14 \"" + b.label + "\"\n";
    x += 54;
  }
  Box box;
  HWND w = ce::create_dialog_from_text(tmpl, nullptr, &box_proc, reinterpret_cast<LPARAM>(&box));
  if (!w) return first_button(type);
  const int32_t width = ce::dialog_x(cx), height = ce::dialog_y(cy);
  int32_t left = (ce::screen_width() - width) / 2, top = (ce::screen_height() - height) / 2;
  HWND root = owner && IsWindow(owner) ? owner : nullptr;
  while (root && GetParent(root)) root = GetParent(root);
  RECT frame;
  if (root && GetWindowRect(root, &frame) && frame.bottom - frame.top >= height) {
    left = std::clamp<int32_t>((frame.left + frame.right - width) / 2, 0,
                               std::max<int32_t>(0, ce::screen_width() - width));
    top = std::clamp<int32_t>(frame.bottom - height, 0,
                              std::max<int32_t>(0, ce::screen_height() - height));
  }
  MoveWindow(w, left, top, width, height, FALSE);
  ShowWindow(w, SW_SHOW);
  auto& a = answers();
  {
    std::lock_guard lk(a.m);
    a.open.push_back(w);
  }
  tell_broker("msg_box_open", w);
  MSG msg;
  while (!box.answer) {
    {
      std::lock_guard lk(a.m);
      if (a.pending) {
        box.answer = a.pending;
        a.pending = 0;
        break;
      }
    }
    if ((box.answer = broker_answer())) break;
    if (GetMessageW(&msg, nullptr, 0, 0) <= 0) {
      // WM_QUIT belongs to the caller's own loop.
      PostQuitMessage(int(msg.wParam));
      box.answer = first_button(type);
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  {
    std::lock_guard lk(a.m);
    std::erase(a.open, w);
  }
  tell_broker("msg_box_close", w);
  DestroyWindow(w);
  return box.answer;
}

}  // namespace

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  std::u16string t = text ? text : u"";
  std::u16string c = caption ? caption : u"Error";
  std::u16string line = u"MessageBox \"" + c + u"\": " + t + u"\n";
  // The debug port feeds stderr and any capture; when it is switched off the
  // box still reaches stderr.
  OutputDebugStringW(line.c_str());
  if (!ce::debug_port_enabled()) std::fputs(ce::to_utf8(line).c_str(), stderr);
  auto& a = answers();
  ce::MessageBoxHook hook;
  {
    std::lock_guard lk(a.m);
    hook = a.hook;
    if (!hook && a.pending) {
      int answer = a.pending;
      a.pending = 0;
      return answer;
    }
  }
  if (hook) return hook(t, c, type);
  if (int answer = broker_answer()) return answer;
  bool drawn;
  {
    std::lock_guard lk(a.m);
    drawn = a.drawn;
  }
  return drawn ? drawn_box(owner, t, c, type) : first_button(type);
}

namespace ce {

void set_message_box_hook(MessageBoxHook hook) {
  auto& a = answers();
  std::lock_guard lk(a.m);
  a.hook = std::move(hook);
}

void set_message_box_answer(int answer) {
  auto& a = answers();
  std::lock_guard lk(a.m);
  a.pending = answer;
  // A drawn box waiting in its loop wakes to take it.
  for (HWND w : a.open) PostMessageW(w, WM_NULL, 0, 0);
}

void set_message_boxes_drawn(bool drawn) {
  auto& a = answers();
  std::lock_guard lk(a.m);
  a.drawn = drawn;
}

}  // namespace ce
