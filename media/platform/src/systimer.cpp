// One-shot timers over window timers. A timer's window and window class
// are named "Timer Window %08X" and "Timer Window Class %08X" after a
// process-wide counter, so no two timers share a class even when one is
// freed and another is allocated at the same address.
#include "media/systimer.h"
#include "systimer_internal.h"

#include <atomic>
#include <cstdlib>

#include "ce/error.h"
#include "ce/winuser.h"
#include "ce/wstr.h"

struct SysTimer {
  SysTimerCallback callback;
  void* user;
  uint32_t period;
  int32_t running;
  HWND window;
  uint32_t number;
  WCHAR className[32];
};

namespace {

std::atomic<uint32_t> g_timer_numbers{0};

LRESULT SysTimerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

UINT_PTR timer_id(SysTimer* t) { return reinterpret_cast<UINT_PTR>(t); }

int32_t SysTimerProc(HWND window) {
  auto* t = reinterpret_cast<SysTimer*>(GetWindowLongPtrW(window, GWL_USERDATA));
  if (!t) return 0;
  if (t->running) {
    KillTimer(t->window, timer_id(t));
    t->running = 0;
  }
  // The callback may start the timer again or destroy it; t is not used after.
  return t->callback(t->user);
}

void timer_proc_thunk(HWND window, UINT, UINT_PTR, DWORD) { SysTimerProc(window); }

int32_t SysTimerArm(SysTimer* t, uint32_t milliseconds) {
  if (t->window) {
    KillTimer(t->window, timer_id(t));
  } else {
    WCHAR title[32];
    ce_swprintf(title, 32, u"%s %08X", u"Timer Window", t->number);
    ce_swprintf(t->className, 32, u"%s %08X", u"Timer Window Class", t->number);
    WNDCLASSW wc{};
    wc.lpfnWndProc = SysTimerWindowProc;
    wc.lpszClassName = t->className;
    if (!RegisterClassW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return kSysFail;
    t->window = CreateWindowExW(0, t->className, title, WS_DISABLED, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
    if (!t->window) return kSysFail;
  }
  SetLastError(ERROR_SUCCESS);
  const LONG_PTR before = SetWindowLongPtrW(t->window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(t));
  if (before == 0 && GetLastError() != ERROR_SUCCESS) return kSysFail;
  if (!SetTimer(t->window, timer_id(t), milliseconds, timer_proc_thunk)) return kSysFail;
  return kSysOk;
}

}  // namespace

int32_t SysTimerCreate(SysTimer** result) {
  if (!result) return kSysBadArg;
  auto* t = static_cast<SysTimer*>(std::calloc(1, sizeof(SysTimer)));
  if (!t) return kSysNoMemory;
  t->number = ++g_timer_numbers;
  *result = t;
  return kSysOk;
}

int32_t SysTimerStart(SysTimer* t, uint32_t milliseconds, SysTimerCallback callback, void* user) {
  if (!t || !callback || !user) return kSysBadArg;
  const int32_t rc = SysTimerArm(t, milliseconds);
  if (rc != kSysOk) {
    t->running = 0;
    return rc;
  }
  t->callback = callback;
  t->user = user;
  t->period = milliseconds;
  t->running = 1;
  return kSysOk;
}

int32_t SysTimerStop(SysTimer* t) {
  if (!t) return kSysBadArg;
  if (!t->running) return kSysNotAvailable;
  KillTimer(t->window, timer_id(t));
  t->running = 0;
  return kSysOk;
}

int32_t SysTimerDestroy(SysTimer* t) {
  if (!t) return kSysBadArg;
  if (t->running) SysTimerStop(t);
  if (t->window) {
    DestroyWindow(t->window);
    UnregisterClassW(t->className, nullptr);
  }
  std::free(t);
  return kSysOk;
}

int32_t SysTimerIsRunning(const SysTimer* t) { return t && t->running ? 1 : 0; }

HWND SysTimerWindowOf(const SysTimer* t) { return t ? t->window : nullptr; }
