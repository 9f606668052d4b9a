// Engine timers on the multimedia timer, the failure lines of the OS
// abstraction, and the sleep call.
#include <new>

#include "ovndiag.h"
#include "ovnerrorlog.h"
#include "ovnosabstraction.h"

// Keeps each multimedia timer in a heap record that can be started, stopped and started again, and
// prints failure lines while the zone bit is set in the debug mask. Creating a record only stores
// the settings; the event exists from start to stop. The timer ID and running flag change
// together, which lets delete know whether to stop first.
void ovnOsDiag(const char* file, int32_t line, const char* message) {
  if (!(ovnDebugZoneMask & OVN_ZONE_OSABSTRACTION)) return;
  NKDbgPrintfW(u"%hs Ln:%d\r\n-->", file, line);
  NKDbgPrintfW(u"<<<ERROR>>> ");
  NKDbgPrintfW(u"%hs Ln:%d\r\n-->", file, line);
  NKDbgPrintfW(u"%hs", message);
  NKDbgPrintfW(u"\r\n\n");
  NKDbgPrintfW(u"\r\n\n");
}

ovnTimer_t* ovnTimerCreate(int32_t delayMs, uint8_t periodic, LPTIMECALLBACK callback,
                           uint32_t user) {
  auto* t = new (std::nothrow) ovnTimer_t;
  if (!t) {
    OVN_OS_DIAG("Timer:Memory allocation failed");
    return nullptr;
  }
  t->m_uTimerID = 0;
  t->m_lDelay = delayMs;
  t->m_bPeriodic = periodic;
  t->m_pCallback = callback;
  t->m_uUser = user;
  t->m_bRunning = 0;
  return t;
}

int32_t ovnTimerStart(ovnTimer_t* timer) {
  if (!timer) return -1;
  // Starting a running timer again would leave the first multimedia timer
  // firing with no way to stop it: replace it instead.
  if (timer->m_bRunning && timer->m_uTimerID) {
    timeKillEvent(timer->m_uTimerID);
    timer->m_uTimerID = 0;
    timer->m_bRunning = 0;
  }
  MMRESULT id =
      timeSetEvent(static_cast<UINT>(timer->m_lDelay), OVN_TIMER_RESOLUTION_MS, timer->m_pCallback,
                   timer->m_uUser, timer->m_bPeriodic ? TIME_PERIODIC : TIME_ONESHOT);
  // Zero is the failure value of timeSetEvent, so an ID of 0 can stand for no timer in the record.
  if (id == 0) {
    OVN_OS_DIAG("Win32 timeSetEvent failed");
    return -1;
  }
  timer->m_uTimerID = id;
  timer->m_bRunning = 1;
  return 0;
}

int32_t ovnTimerStop(ovnTimer_t* timer) {
  if (!timer) return -1;
  if (!timer->m_bRunning) return 0;
  // If the kill fails, the ID and flag are kept, so the record still names the event.
  if (timeKillEvent(timer->m_uTimerID) != TIMERR_NOERROR) {
    OVN_OS_DIAG("Win32 timeKillEvent failed");
    return -1;
  }
  timer->m_uTimerID = 0;
  timer->m_bRunning = 0;
  return 0;
}

int32_t ovnTimerDelete(ovnTimer_t* timer) {
  if (!timer) return 0;
  if (timer->m_bRunning == 1) ovnTimerStop(timer);
  delete timer;
  return 0;
}

int32_t ovnSleep(uint32_t milliseconds) {
  Sleep(milliseconds);
  return 1;
}
