// Window programs of the broker tests: "screen" (A, full screen), "pane"
// (B at (0, 23), 240 x 297, with a message loop that reports what reaches
// it), "caller" (messages from a third program to B), "flood" (a burst of
// posts to B), "slow-sender" (a send
// that B holds until released), "release", "keywatch", "keypoll", "asker" (message
// boxes answered from outside) and "wide" (the whole screen, any size).
#pragma once

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include <unistd.h>

#include "ce/debug.h"
#include "ce/module.h"
#include "ce/sysinfo.h"
#include "ce/wingdi.h"
#include "ce/winuser.h"

namespace child_windows {

constexpr UINT kSendBack = WM_USER + 1;  // wParam: a window to send kAnswer to
constexpr UINT kAnswer = WM_USER + 2;
constexpr UINT kSlow = WM_USER + 3;      // held until "Release" is set
constexpr UINT kSameAtom = WM_USER + 4;  // wParam: the caller's number for "Equal"
constexpr UINT kShellNote = 0xFBB;
constexpr UINT kFlood = WM_USER + 6;  // counted; the last of kFloods paints B green
constexpr unsigned kFloods = 1000;

inline void report(const char* format, unsigned a = 0, unsigned b = 0, unsigned c = 0) {
  std::printf("child: ");
  std::printf(format, a, b, c);
  std::printf("\n");
  std::fflush(stdout);
}

inline int hotkey_presses = 0;
inline unsigned floods = 0;
inline bool flood_order = true;

inline LRESULT pane_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  static const UINT insert = RegisterWindowMessageW(u"WM_SHSDCardInsert");
  static const UINT remove = RegisterWindowMessageW(u"BRENLO_SD_REMOVE");
  switch (m) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      RECT r;
      GetClientRect(w, &r);
      HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
      FillRect(dc, &r, red);
      DeleteObject(red);
      EndPaint(w, &ps);
      return 0;
    }
    case WM_COPYDATA: {
      const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
      const auto* p = static_cast<const unsigned char*>(cds->lpData);
      // Which program really sent it, for the test to compare.
      report("copydata from %u", unsigned(ce::message_sender_process()));
      for (DWORD i = 0; i < cds->cbData; ++i)
        if (p[i] != static_cast<unsigned char>(i * 7)) return 1;
      return cds->dwData == 0x1234 ? LRESULT(cds->cbData) : 2;
    }
    case kSendBack: return SendMessageW(reinterpret_cast<HWND>(wp), kAnswer, 0, 0) + 1;
    case kSameAtom: return RegisterWindowMessageW(u"Equal") == wp ? 1 : 0;
    case kSlow: {
      report("slow");
      HANDLE go = CreateEventW(nullptr, TRUE, FALSE, u"Release");
      const DWORD r = WaitForSingleObject(go, 20000);
      ResetEvent(go);
      CloseHandle(go);
      report("slow done %u", r);
      return 7;
    }
    case kShellNote: report("note %u", unsigned(lp)); return 0;
    case kFlood:
      if (wp != floods) flood_order = false;
      if (++floods == kFloods) {
        HDC dc = GetDC(w);
        RECT r;
        GetClientRect(w, &r);
        HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
        FillRect(dc, &r, green);
        DeleteObject(green);
        ReleaseDC(w, dc);
        report(flood_order ? "flooded in order" : "flooded out of order");
      }
      return 0;
    case WM_LBUTTONDOWN:
      std::printf("child: tap %d %d\n", GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
      std::fflush(stdout);
      return 0;
    case WM_KEYDOWN:
      report("key %u", unsigned(wp));
      // 'C' takes the pen, 'R' gives it back.
      if (wp == 'C') SetCapture(w);
      if (wp == 'R') ReleaseCapture();
      return 0;
    case WM_HOTKEY:
      if ((lp & 0xFFFF) & MOD_KEYUP) {
        report("hotkey %u presses %u released", unsigned(wp), unsigned(hotkey_presses));
        hotkey_presses = 0;
      } else {
        ++hotkey_presses;
      }
      return 0;
    case 0x502: report("card 0x502"); return 0;
    case 0x503: report("card 0x503"); return 0;
    case 0x219: report("card change 0x%X", unsigned(wp)); return 0;
    default:
      if (m == insert) report("card insert");
      if (m == remove) report("card remove");
      return DefWindowProcW(w, m, wp, lp);
  }
}

// A top-level window of its own class; `style` 0 keeps it hidden.
inline HWND make_window(const char16_t* cls, WNDPROC proc, const char16_t* title, DWORD style,
                        int x, int y, int cx, int cy) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = proc;
  wc.lpszClassName = cls;
  RegisterClassW(&wc);
  return CreateWindowExW(0, cls, title, style, x, y, cx, cy, nullptr, nullptr, nullptr, nullptr);
}

inline HWND make(const char16_t* title, int x, int y, int cx, int cy) {
  return make_window(u"Pane", pane_proc, title, WS_VISIBLE, x, y, cx, cy);
}

inline int loop() {
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  report("quit");
  return 0;
}

constexpr UINT kAsk = WM_USER + 5;  // asks an OK/Cancel box, not drawn

inline LRESULT asker_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == kAsk) report("asker box %u", unsigned(MessageBoxW(w, u"Go?", u"Q", MB_OKCANCEL)));
  return DefWindowProcW(w, m, wp, lp);
}

// A drawn Yes/No box waiting in its own loop, then a window that asks
// undrawn boxes when told to.
inline int asker() {
  HWND w = make_window(u"Asker", asker_proc, u"Q", WS_VISIBLE, 0, 0, 240, 320);
  if (!w) return 1;
  ce::set_message_boxes_drawn(true);
  report("asker open %u", unsigned(reinterpret_cast<uintptr_t>(w)));
  report("asker box %u", unsigned(MessageBoxW(w, u"Save?", u"Q", MB_YESNO)));
  ce::set_message_boxes_drawn(false);
  return loop();
}

// B: registers hot key 240 (VK_OEM_ATTN, MOD_KEYUP) the way the shell does.
inline int pane() {
  HWND w = make(u"B", 0, 23, 240, 297);
  if (!w) return 1;
  HMODULE core = LoadLibraryW(u"coredll.dll");
  auto unregister = reinterpret_cast<BOOL (*)(UINT, UINT)>(GetProcAddress(core, "UnregisterFunc1"));
  if (!unregister) return 2;
  unregister(0, 240);
  if (!RegisterHotKey(w, 240, MOD_KEYUP, VK_OEM_ATTN)) return 3;
  FreeLibrary(core);
  report("pane %u", unsigned(reinterpret_cast<uintptr_t>(w)));
  return loop();
}

// A window whose thread polls the clock in 25 ms sleeps for 400 ms at
// WM_USER; with wParam 1 a worker thread computes all the while.
inline std::atomic<bool> g_polling{false};
inline LRESULT poller_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m != WM_USER) return DefWindowProcW(w, m, wp, lp);
  g_polling = true;
  std::thread worker;
  if (wp == 1)
    worker = std::thread([] {
      while (g_polling.load()) {
      }
    });
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < 400) Sleep(25);
  g_polling = false;
  if (worker.joinable()) worker.join();
  report("polled");
  return 0;
}

inline int poller() {
  HWND w = make_window(u"Poller", poller_proc, u"P", WS_VISIBLE, 0, 23, 240, 297);
  if (!w) return 1;
  report("poller %u", unsigned(reinterpret_cast<uintptr_t>(w)));
  return loop();
}

// A: full screen, reporting the part it is asked to paint.
inline LRESULT screen_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(dc, &ps.rcPaint, blue);
    DeleteObject(blue);
    EndPaint(w, &ps);
    report("painted %u %u", unsigned(ps.rcPaint.top), unsigned(ps.rcPaint.bottom));
    return 0;
  }
  if (m == kShellNote) report("screen note %u", unsigned(lp));
  return DefWindowProcW(w, m, wp, lp);
}

inline int screen() {
  HWND w = make_window(u"Shell", screen_proc, u"Hubdeck", WS_VISIBLE, 0, 0, 240, 320);
  if (!w) return 1;
  report("screen %u", unsigned(reinterpret_cast<uintptr_t>(w)));
  return loop();
}

// A full-screen window of the size GetSystemMetrics gives.
inline int wide() {
  HWND w = make_window(u"Shell", screen_proc, u"Wide", WS_VISIBLE, 0, 0,
                       GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  if (!w) return 1;
  report("wide %u", unsigned(reinterpret_cast<uintptr_t>(w)));
  return loop();
}

inline LRESULT caller_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == kAnswer) return 41;
  return DefWindowProcW(w, m, wp, lp);
}

inline BOOL count_window(HWND w, LPARAM lp) {
  auto* seen = reinterpret_cast<std::string*>(lp);
  *seen += std::to_string(reinterpret_cast<uintptr_t>(w)) + " ";
  return TRUE;
}

// Messages from a third program to B; the check that failed is the exit code.
inline int caller() {
  HWND self = make_window(u"Caller", caller_proc, u"", 0, 0, 0, 10, 10);
  HWND b = FindWindowW(u"Pane", u"B");
  if (!self || !b) return 1;
  // 520 bytes copied intact.
  unsigned char bytes[520];
  for (unsigned i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(i * 7);
  COPYDATASTRUCT cds{0x1234, sizeof bytes, bytes};
  if (SendMessageW(b, WM_COPYDATA, WPARAM(self), reinterpret_cast<LPARAM>(&cds)) != 520) return 2;
  // B sends back to us while we wait for its answer.
  if (SendMessageW(b, kSendBack, reinterpret_cast<WPARAM>(self), 0) != 42) return 3;
  // A registered number is the device's.
  if (SendMessageW(b, kSameAtom, RegisterWindowMessageW(u"Equal"), 0) != 1) return 4;
  // A broadcast reaches every program's top-level windows, ours included.
  if (!PostMessageW(HWND_BROADCAST, kShellNote, 0, 11)) return 5;
  MSG m;
  bool own = false;
  for (int i = 0; i < 2000 && !own; ++i) {
    own = PeekMessageW(&m, self, kShellNote, kShellNote, PM_REMOVE) && m.lParam == 11;
    if (!own) Sleep(1);
  }
  if (!own) return 6;
  // The shell's window and its program, as another program sees them.
  HWND shell = FindWindowW(u"Shell", u"Hubdeck");
  DWORD pid = 0;
  if (!shell || !GetWindowThreadProcessId(shell, &pid)) return 11;
  report("shell %u pid %u", unsigned(reinterpret_cast<uintptr_t>(shell)), unsigned(pid));
  // Enumeration sees B and this program's hidden window.
  std::string seen;
  EnumWindows(count_window, reinterpret_cast<LPARAM>(&seen));
  if (seen.find(std::to_string(reinterpret_cast<uintptr_t>(b)) + " ") == std::string::npos ||
      seen.find(std::to_string(reinterpret_cast<uintptr_t>(self)) + " ") == std::string::npos)
    return 7;
  // A handle of no program fails at once, and so does one of B's range that
  // names no window, posted or sent.
  SetLastError(0);
  if (PostMessageW(reinterpret_cast<HWND>(0x00FFFFF0), WM_USER, 0, 0) ||
      GetLastError() != ERROR_INVALID_WINDOW_HANDLE)
    return 8;
  HWND none = reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(b) + 0x1000);
  SetLastError(0);
  if (SendMessageW(none, WM_USER, 0, 0) != 0 || GetLastError() != ERROR_INVALID_WINDOW_HANDLE)
    return 9;
  SetLastError(0);
  if (PostMessageW(none, WM_USER, 0, 0) || GetLastError() != ERROR_INVALID_WINDOW_HANDLE) return 14;
  // A pointer crosses as a number, said on the debug port; numbers are not.
  {
    ce::DebugCapture port;
    if (!PostMessageW(b, WM_USER + 7, 0, -1) || !port.text().empty()) return 12;
    if (!PostMessageW(b, WM_USER + 7, 0, reinterpret_cast<LPARAM>(bytes)) ||
        port.text().find(u"carries a pointer") == std::u16string::npos)
      return 13;
  }
  // B's title set and read from here: the text is copied both ways, and a
  // text pointer is never posted across.
  char16_t title[16] = {};
  if (!SetWindowTextW(b, u"Renamed") || FindWindowW(u"Pane", u"Renamed") != b ||
      GetWindowTextW(b, title, 16) != 7 || std::u16string(title) != u"Renamed" ||
      GetWindowTextW(b, title, 4) != 3 || std::u16string(title) != u"Ren" ||
      !SetWindowTextW(b, u"B") || FindWindowW(u"Pane", u"B") != b)
    return 15;
  SetLastError(0);
  if (PostMessageW(b, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"x")) ||
      GetLastError() != ERROR_MESSAGE_SYNC_ONLY)
    return 16;
  // B placed from here: its own program moves it.
  if (!SetWindowPos(b, HWND_TOP, 0, 100, 240, 100, 0)) return 10;
  report("caller done");
  return 0;
}

// Sends kSlow to B and reports what came back (killed first in one test).
inline int slow_sender() {
  HWND b = FindWindowW(u"Pane", u"B");
  if (!b) return 1;
  SetLastError(0);
  const LRESULT r = SendMessageW(b, kSlow, 0, 0);
  report("slow answer %u error %u", unsigned(r), unsigned(GetLastError()));
  return r == 7 ? 0 : GetLastError() == ERROR_INVALID_WINDOW_HANDLE ? 14 : 1;
}

// Posts kFloods to B at once, more than its ring holds.
inline int flood() {
  HWND b = FindWindowW(u"Pane", u"B");
  if (!b) return 1;
  for (unsigned i = 0; i < kFloods; ++i)
    if (!PostMessageW(b, kFlood, i, 0)) return 2;
  return 0;
}

inline int release() {
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, u"Release");
  SetEvent(go);
  CloseHandle(go);
  return 0;
}

// Sees VK_OEM_ATTN go down and up in the device's key state.
inline int keywatch() {
  report("watching keys");
  bool down = false;
  for (int i = 0; i < 20000 && !down; ++i) {
    down = (GetAsyncKeyState(VK_OEM_ATTN) & 0x8000) != 0;
    if (!down) ::usleep(500);
  }
  if (!down) return 1;
  report("key down seen");
  for (int i = 0; i < 20000 && down; ++i) {
    down = (GetAsyncKeyState(VK_OEM_ATTN) & 0x8000) != 0;
    if (down) ::usleep(500);
  }
  return down ? 2 : 0;
}

// Polls VK_OEM_ATTN on a 100 ms timer, as the shell polls its keys, and
// says how many ticks saw it down once it is up again.
inline unsigned polled_down = 0;

inline LRESULT keypoll_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m != WM_TIMER) return DefWindowProcW(w, m, wp, lp);
  if (GetAsyncKeyState(VK_OEM_ATTN) & 0x8000) {
    ++polled_down;
  } else if (polled_down) {
    report("polled down %u", polled_down);
    polled_down = 0;
  }
  return 0;
}

inline int keypoll() {
  HWND w = make_window(u"Poll", keypoll_proc, u"", 0, 0, 0, 10, 10);
  if (!w || !SetTimer(w, 1, 100, nullptr)) return 1;
  report("polling");
  return loop();
}

// The benchmark's partner: WM_USER (wParam a window) is answered by posting
// WM_USER + 1 back; WM_USER + 2 fills the whole screen with the colour in
// wParam through GDI.
inline LRESULT echo_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_USER) {
    PostMessageW(reinterpret_cast<HWND>(wp), WM_USER + 1, 0, lp);
    return 0;
  }
  if (m == WM_USER + 2) {
    HDC dc = GetDC(w);
    RECT all{0, 0, 240, 320};
    HBRUSH b = CreateSolidBrush(COLORREF(wp));
    FillRect(dc, &all, b);
    DeleteObject(b);
    ReleaseDC(w, dc);
    return 0;
  }
  return DefWindowProcW(w, m, wp, lp);
}

inline int echo() {
  if (!make_window(u"Echo", echo_proc, u"", WS_VISIBLE, 0, 0, 240, 320)) return 1;
  return loop();
}

}  // namespace child_windows
