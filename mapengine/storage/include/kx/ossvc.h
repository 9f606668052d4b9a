// Engine OS services: critical-section locks, a readers-writer lock, a
// thread-owner record, the 100-slot mutex table behind the numbered engine
// locks and the database engine's locks, the engine log writer, the clock
// hooks and the database engine's process services. Any thread may use them.
#pragma once

#include <cstdint>

#include "ce/kernel.h"

class kxCLockObject {
 public:
  virtual ~kxCLockObject() = default;
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
};

// One critical section; re-entrant for its owner.
class kxCCritSection : public kxCLockObject {
 public:
  kxCCritSection();
  ~kxCCritSection() override;
  void Lock() override;
  void Unlock() override;

 private:
  CRITICAL_SECTION m_cs;
};

// Thread id of the owner, -1 when none.
class kxCThreadOwner {
 public:
  virtual ~kxCThreadOwner() = default;
  virtual void Clear() { m_owner = -1; }
  virtual bool IsOwned() const { return m_owner != -1; }
  virtual bool IsMine() const;
  virtual void SetMine();
  virtual intptr_t PassThrough(intptr_t v) { return v; }

 private:
  int32_t m_owner = -1;
};

// Readers-writer lock: shared holds are counted per thread (a thread may take
// them repeatedly, even while a writer waits); a writer enters the writer
// section and waits for the no-readers event. A thread holding a shared hold
// must not call LockExclusive.
class kxCRWLock {
 public:
  kxCRWLock();
  virtual ~kxCRWLock();
  virtual void LockShared();
  virtual void UnlockShared();
  virtual void LockExclusive();
  virtual void UnlockExclusive();
  int32_t TotalShared() const { return m_total; }

 private:
  struct Entry {
    int32_t thread;
    int32_t count;
  };
  Entry* find(int32_t thread);
  CRITICAL_SECTION m_writer;
  CRITICAL_SECTION m_state;
  HANDLE m_noReaders;
  int32_t m_total = 0;
  Entry* m_entries = nullptr;
  int32_t m_entryCount = 0;
};

class kxCSyncService {
 public:
  virtual ~kxCSyncService() = default;
  virtual int32_t HasReentrantLocks() { return 1; }
  virtual kxCLockObject* CreateLock() { return new kxCCritSection(); }
  virtual kxCRWLock* CreateRWLock() { return new kxCRWLock(); }
  virtual kxCThreadOwner* CreateOwner() { return new kxCThreadOwner(); }
};

// Member lock that engine classes embed.
class kxCLock {
 public:
  kxCLock();
  ~kxCLock();
  void Lock();
  void Unlock();
  kxCLock(const kxCLock&) = delete;
  kxCLock& operator=(const kxCLock&) = delete;

 private:
  kxCLockObject* m_lock;
};

class kxCLockGuard {
 public:
  explicit kxCLockGuard(kxCLock& l) : m_l(l) { m_l.Lock(); }
  ~kxCLockGuard() { m_l.Unlock(); }

 private:
  kxCLock& m_l;
};

namespace kxCMutexTable {
constexpr int32_t kSlots = 100;
// Lowest empty slot, or -1 when all 100 are used. Without a service the slot
// is taken but holds no lock (locking it does nothing).
int32_t Create();
void Destroy(int32_t number);
void Lock(int32_t number);
void Unlock(int32_t number);
void SetService(kxCSyncService* service);
kxCSyncService* Service();
// Destroys every remaining lock.
void Clear();
}  // namespace kxCMutexTable

// The engine lock table over nine mutexes of the mutex table (see the lock
// plan in kx/enginelock.h). A second call while initialised returns true.
bool EngineLockTableInit();
void EngineLockTableFree();

// Engine log: the text (not a format) goes to the debug output and is
// appended to the log file; no line end is added. 0 when the file cannot be
// opened. As a service object it hands out its writer and pass-through hook.
struct kxLogFunctions_t {
  int32_t (*write)(const char* text);
  intptr_t (*passThrough)(intptr_t v);
};
class kxCLogService {
 public:
  virtual ~kxCLogService() = default;
  virtual void GetFunctions(kxLogFunctions_t* out);

  static int32_t Write(const char* text);
  static intptr_t PassThrough(intptr_t v);
  // Default "\SDMMC\SarvikLog.txt"; empty turns the file off.
  static void SetLogPath(const char* devicePath);
};

// Trace output of the engine (the log hook when installed).
typedef int32_t (*kxLogWriteFn)(const char* text);
void kxSetLogHook(kxLogWriteFn fn);
void kxTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Engine clock: millisecond ticks and their conversion to seconds; as a
// service object it hands out the three functions.
struct kxClockFunctions_t {
  uint32_t (*ticks)();
  double (*elapsedSeconds)(uint32_t start, uint32_t end);
  double (*ticksToSeconds)(uint32_t ticks);
};
class kxCClockService {
 public:
  virtual ~kxCClockService() = default;
  virtual void GetFunctions(kxClockFunctions_t* out);

  static uint32_t GetTicks();
  static double GetElapsedSeconds(uint32_t start, uint32_t end);
  static double TicksToSeconds(uint32_t ticks);
};

// Database engine process services.
void* DbMemAlloc(uint32_t size, int32_t mode, const void* source = nullptr);
void DbMemFree(void* block);
int32_t DbStartup();
int32_t DbShutdown();
int32_t DbTaskMutex();
int32_t DbMutexCreate(int32_t kind);
void DbMutexDestroy(int32_t number);
void DbMutexLock(int32_t number);
void DbMutexUnlock(int32_t number);
