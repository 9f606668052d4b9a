// Critical section, spin lock and scoped holder.
#include "ovnsync.h"

#include <thread>

namespace {
std::atomic<uint32_t> g_nextThreadId{1};
thread_local uint32_t t_threadId = 0;
}  // namespace

uint32_t ovnCurrentThreadId() noexcept {
  if (t_threadId == 0) {
    uint32_t id;
    do {
      id = g_nextThreadId.fetch_add(1);
    } while (id == 0);
    t_threadId = id;
  }
  return t_threadId;
}

ovnCCritSec::ovnCCritSec(bool initialise) : m_bInitialized(false) {
  if (initialise) Initialize();
}

ovnCCritSec::~ovnCCritSec() { Delete(); }

bool ovnCCritSec::Initialize() {
  if (m_bInitialized) return false;
  m_bInitialized = true;
  return true;
}

bool ovnCCritSec::Delete() {
  if (!m_bInitialized) return false;
  m_bInitialized = false;
  return true;
}

bool ovnCCritSec::Lock(int32_t) {
  if (!m_bInitialized) return false;
  m_section.lock();
  return true;
}

bool ovnCCritSec::Unlock() {
  if (!m_bInitialized) return false;
  m_section.unlock();
  return true;
}

bool ovnCSpinLock::Lock(int32_t) {
  const uint32_t me = ovnCurrentThreadId();
  for (;;) {
    uint32_t expected = 0;
    if (m_owner.compare_exchange_strong(expected, me)) return true;
    std::this_thread::yield();
  }
}

bool ovnCSpinLock::Unlock() {
  uint32_t expected = ovnCurrentThreadId();
  m_owner.compare_exchange_strong(expected, 0);
  return true;
}

ovnCSyncHolder::ovnCSyncHolder(ovnCSyncObject& lock, bool lockNow)
    : m_lock(lock), m_bHeld(false) {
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
