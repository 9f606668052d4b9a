// Locks of the object store: a re-entrant critical section (the context's
// lock), a spin lock for the short look-ups of the process-wide caches (not
// re-entrant), and a scoped holder. Timeouts are accepted but not used.
#pragma once

#include <ce/kernel.h>

#include <cstdint>

class ovnCSyncObject {
 public:
  virtual bool Lock(int32_t timeoutMs) = 0;
  virtual bool Unlock() = 0;

 protected:
  ~ovnCSyncObject() = default;
};

class ovnCCritSec : public ovnCSyncObject {
 public:
  explicit ovnCCritSec(bool initialise);
  ovnCCritSec(const ovnCCritSec&) = delete;
  ovnCCritSec& operator=(const ovnCCritSec&) = delete;
  ~ovnCCritSec();

  // False when already initialised.
  bool Initialize();
  // False when not initialised.
  bool Delete();
  // Both refuse (false) until the section is initialised.
  bool Lock(int32_t timeoutMs) override;
  bool Unlock() override;

 private:
  bool m_bInitialized;
  CRITICAL_SECTION m_section;
};

class ovnCSpinLock : public ovnCSyncObject {
 public:
  ovnCSpinLock() noexcept : m_owner(0) {}
  ovnCSpinLock(const ovnCSpinLock&) = delete;
  ovnCSpinLock& operator=(const ovnCSpinLock&) = delete;

  // Spins (yielding) until the owner word goes from 0 to the caller's id.
  bool Lock(int32_t timeoutMs) override;
  // Only the holder frees it; true whoever calls.
  bool Unlock() override;
  uint32_t GetOwner() const noexcept { return static_cast<uint32_t>(m_owner); }

 private:
  volatile LONG m_owner;
};

class ovnCSyncHolder {
 public:
  ovnCSyncHolder(ovnCSyncObject& lock, bool lockNow);
  ovnCSyncHolder(const ovnCSyncHolder&) = delete;
  ovnCSyncHolder& operator=(const ovnCSyncHolder&) = delete;
  ~ovnCSyncHolder();

  bool Lock(int32_t timeoutMs);
  bool Unlock();
  bool IsHeld() const noexcept { return m_bHeld; }

 private:
  ovnCSyncObject& m_lock;
  bool m_bHeld;
};

// The calling thread's 32-bit id, as the spin lock records it.
uint32_t ovnCurrentThreadId() noexcept;
