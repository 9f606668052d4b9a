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

INT_PTR box_proc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(w, GWL_USERDATA, lParam);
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

// A box in the middle of the screen: caption, text, the type's buttons;
// runs its own loop until a button or the script answers.
int drawn_box(const std::u16string& text, const std::u16string& caption, UINT type) {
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
  const int cx = 220, cy = 90;
  std::string tmpl = "DIALOG " + std::to_string(cx) + " " + std::to_string(cy) + " \"" +
                     utf8_line(caption) + "\"\n";
  tmpl += "LTEXT -2 6 4 208 10 \"" + utf8_line(caption) + "\"\n";
  tmpl += "ETCHEDLINE -3 0 16 220 1\n";
  tmpl += "CTEXT -1 8 24 204 40 \"" + utf8_line(text) + "\"\n";
  int x = (cx - int(buttons.size()) * 54) / 2;
  for (const Button& b : buttons) {
    tmpl += "PUSHBUTTON " + std::to_string(b.id) + " " + std::to_string(x) + " 70 50 14 \"" +
            b.label + "\"\n";
    x += 54;
  }
  Box box;
  HWND w = ce::create_dialog_from_text(tmpl, nullptr, &box_proc, reinterpret_cast<LPARAM>(&box));
  if (!w) return first_button(type);
  const int32_t width = ce::dialog_x(cx), height = ce::dialog_y(cy);
  MoveWindow(w, (ce::screen_width() - width) / 2, (ce::screen_height() - height) / 2, width, height,
             FALSE);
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

int MessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT type) {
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
  return drawn ? drawn_box(t, c, type) : first_button(type);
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
