// Critical section, spin lock and scoped holder.
#include "ovnsync.h"

// Wraps the Win32 critical section and an interlocked owner word as two locks, plus a holder that
// releases its lock on leaving scope. The critical section works between Initialize and Delete;
// outside that span Lock and Unlock return false. The holder records whether its Lock succeeded,
// so its destructor releases nothing it did not take.
uint32_t ovnCurrentThreadId() noexcept { return GetCurrentThreadId(); }

ovnCCritSec::ovnCCritSec(bool initialise) : m_bInitialized(false) {
  if (initialise) Initialize();
}

ovnCCritSec::~ovnCCritSec() { Delete(); }

bool ovnCCritSec::Initialize() {
  if (m_bInitialized) return false;
  InitializeCriticalSection(&m_section);
  m_bInitialized = true;
  return true;
}

bool ovnCCritSec::Delete() {
  if (!m_bInitialized) return false;
  DeleteCriticalSection(&m_section);
  m_bInitialized = false;
  return true;
}

bool ovnCCritSec::Lock(int32_t) {
  if (!m_bInitialized) return false;
  EnterCriticalSection(&m_section);
  return true;
}

bool ovnCCritSec::Unlock() {
  if (!m_bInitialized) return false;
  LeaveCriticalSection(&m_section);
  return true;
}

// The owner word is 0 when free, else the holder's thread id. A thread that already holds it would
// wait for itself forever, and the timeout is ignored.
bool ovnCSpinLock::Lock(int32_t) {
  const LONG me = static_cast<LONG>(GetCurrentThreadId());
  while (InterlockedCompareExchange(&m_owner, me, 0) != 0) Sleep(0);
  return true;
}

bool ovnCSpinLock::Unlock() {
  // Only the holder frees it: the exchange fails for anyone else.
  InterlockedCompareExchange(&m_owner, 0, static_cast<LONG>(GetCurrentThreadId()));
  return true;
}

ovnCSyncHolder::ovnCSyncHolder(ovnCSyncObject& lock, bool lockNow) : m_lock(lock), m_bHeld(false) {
  if (lockNow) Lock(-1);
}

ovnCSyncHolder::~ovnCSyncHolder() { Unlock(); }

bool ovnCSyncHolder::Lock(int32_t timeoutMs) {
  if (m_bHeld || !m_lock.Lock(timeoutMs)) return false;
  m_bHeld = true;
  return true;
}

bool ovnCSyncHolder::Unlock() {
  if (!m_bHeld) return true;
  if (!m_lock.Unlock()) return false;
  m_bHeld = false;
  return true;
}
