// Message boxes without a screen of their own: the text is written out and
// the answer comes from a test hook or the input script.
#include <cstdio>
#include <mutex>

#include "ce/debug.h"
#include "ce/utf.h"
#include "ce/winuser.h"

namespace {

struct Answers {
  std::mutex m;
  ce::MessageBoxHook hook;
  int pending = 0;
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
  return first_button(type);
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
}

}  // namespace ce
