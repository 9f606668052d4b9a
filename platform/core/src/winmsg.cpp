// Registered message numbers and message-only windows with a posted queue.
#include "ce/winmsg.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>

#include "ce/clock.h"
#include "ce/error.h"
#include "ce/kernel.h"
#include "ce/time.h"

namespace {

struct State {
  std::mutex m;
  std::condition_variable cv;
  std::map<std::u16string, UINT> atoms;
  UINT next_atom = 0xC000;
  std::map<uintptr_t, std::deque<ce::PostedMessage>> windows;
  uintptr_t next_window = 0x10000;
};

State& state() {
  static State* s = new State;  // outlives static destructors of callers
  return *s;
}

std::u16string fold(LPCWSTR name) {
  std::u16string s;
  for (; *name; ++name) {
    char16_t c = *name;
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    s += c;
  }
  return s;
}

}  // namespace

UINT RegisterWindowMessageW(LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto& s = state();
  std::lock_guard lk(s.m);
  auto key = fold(name);
  auto it = s.atoms.find(key);
  if (it != s.atoms.end()) return it->second;
  if (s.next_atom > 0xFFFF) return 0;
  return s.atoms[key] = s.next_atom++;
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto& s = state();
  {
    std::lock_guard lk(s.m);
    auto it = s.windows.find(reinterpret_cast<uintptr_t>(window));
    if (it == s.windows.end()) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    it->second.push_back({window, message, wParam, lParam});
  }
  s.cv.notify_all();
  return TRUE;
}

namespace ce {

HWND create_message_window() {
  auto& s = state();
  std::lock_guard lk(s.m);
  uintptr_t h = s.next_window;
  s.next_window += 2;  // window handles are even
  s.windows[h];
  return reinterpret_cast<HWND>(h);
}

void destroy_message_window(HWND window) {
  auto& s = state();
  std::lock_guard lk(s.m);
  s.windows.erase(reinterpret_cast<uintptr_t>(window));
}

bool take_posted_message(HWND window, PostedMessage* out, DWORD milliseconds) {
  auto& s = state();
  DWORD start = GetTickCount();
  std::unique_lock lk(s.m);
  for (;;) {
    auto it = s.windows.find(reinterpret_cast<uintptr_t>(window));
    if (it == s.windows.end()) return false;
    if (!it->second.empty()) {
      if (out) *out = it->second.front();
      it->second.pop_front();
      return true;
    }
    DWORD waited = GetTickCount() - start;
    if (milliseconds != INFINITE && waited >= milliseconds) return false;
    s.cv.wait_for(lk, std::chrono::milliseconds(10));
  }
}

}  // namespace ce
