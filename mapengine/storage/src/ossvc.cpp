// Engine OS services over the platform's critical sections, events, tick
// count and debug port.
#include "kx/ossvc.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "ce/codepage.h"
#include "ce/debug.h"
#include "ce/files.h"
#include "ce/time.h"
#include "kx/enginelock.h"
#include "kx/heap.h"
#include "kx/platformsvc.h"

kxCCritSection::kxCCritSection() { InitializeCriticalSection(&m_cs); }
kxCCritSection::~kxCCritSection() { DeleteCriticalSection(&m_cs); }
// The owning thread may enter again, and each Lock then needs its own Unlock.
void kxCCritSection::Lock() { EnterCriticalSection(&m_cs); }
void kxCCritSection::Unlock() { LeaveCriticalSection(&m_cs); }

bool kxCThreadOwner::IsMine() const {
  return m_owner == static_cast<int32_t>(GetCurrentThreadId());
}
void kxCThreadOwner::SetMine() { m_owner = static_cast<int32_t>(GetCurrentThreadId()); }

// m_writer is held by a writer for its whole turn and by a new reader just while it registers.
// m_state guards the entries and the total. An entry with thread -1 is a free slot.
kxCRWLock::kxCRWLock() {
  InitializeCriticalSection(&m_writer);
  InitializeCriticalSection(&m_state);
  // Manual reset and signalled at first: with no readers, a writer's wait passes at once and does
  // not use the signal up.
  m_noReaders = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  m_entries = new Entry[16];
  m_entryCount = 16;
  for (int32_t i = 0; i < m_entryCount; ++i) m_entries[i] = {-1, 0};
}

kxCRWLock::~kxCRWLock() {
  delete[] m_entries;
  CloseHandle(m_noReaders);
  DeleteCriticalSection(&m_state);
  DeleteCriticalSection(&m_writer);
}

// Call with m_state held. Passing -1 finds a free slot. The pointer is good until the lock is
// released or the array grows.
kxCRWLock::Entry* kxCRWLock::find(int32_t thread) {
  for (int32_t i = 0; i < m_entryCount; ++i)
    if (m_entries[i].thread == thread) return &m_entries[i];
  return nullptr;
}

void kxCRWLock::LockShared() {
  const int32_t me = static_cast<int32_t>(GetCurrentThreadId());
  EnterCriticalSection(&m_state);
  // A thread that already reads must not wait for m_writer: a writer may hold it while waiting for
  // this very thread to finish, and neither would move again.
  if (Entry* e = find(me)) {
    ++e->count;
    ++m_total;
    LeaveCriticalSection(&m_state);
    return;
  }
  // m_state is let go before waiting for m_writer. Kept, it would block UnlockShared, which the
  // waiting writer depends on. The entry need not be looked up again, since a thread registers
  // just itself.
  LeaveCriticalSection(&m_state);
  EnterCriticalSection(&m_writer);
  EnterCriticalSection(&m_state);
  ++m_total;
  Entry* e = find(-1);
  if (!e) {
    // Grows by 8 when every slot is taken: from 16 to 24, with the new reader in slot 16.
    auto* grown = new Entry[m_entryCount + 8];
    for (int32_t i = 0; i < m_entryCount; ++i) grown[i] = m_entries[i];
    for (int32_t i = m_entryCount; i < m_entryCount + 8; ++i) grown[i] = {-1, 0};
    delete[] m_entries;
    m_entries = grown;
    e = &m_entries[m_entryCount];
    m_entryCount += 8;
  }
  *e = {me, 1};
  if (m_total == 1) ResetEvent(m_noReaders);
  LeaveCriticalSection(&m_state);
  LeaveCriticalSection(&m_writer);
}

// A call from a thread without an entry does nothing. The slot is freed when the thread's nested
// count reaches 0, but writers are signalled just when the total over all threads does.
void kxCRWLock::UnlockShared() {
  const int32_t me = static_cast<int32_t>(GetCurrentThreadId());
  EnterCriticalSection(&m_state);
  Entry* e = find(me);
  if (e && m_total > 0) {
    --m_total;
    if (--e->count == 0) *e = {-1, 0};
    if (m_total == 0) SetEvent(m_noReaders);
  }
  LeaveCriticalSection(&m_state);
}

// Taking m_writer first keeps new readers out, so the wait has to outlast just those already
// inside. A thread holding the shared lock must not call this, as it would wait for itself.
void kxCRWLock::LockExclusive() {
  EnterCriticalSection(&m_writer);
  WaitForSingleObject(m_noReaders, INFINITE);
}

void kxCRWLock::UnlockExclusive() { LeaveCriticalSection(&m_writer); }

// The service is asked once, at construction. Without one the object stays lockless, and Lock and
// Unlock do nothing.
kxCLock::kxCLock() {
  kxCSyncService* s = kxCPlatformServices::Sync();
  m_lock = s ? s->CreateLock() : nullptr;
}
kxCLock::~kxCLock() { delete m_lock; }
void kxCLock::Lock() {
  if (m_lock) m_lock->Lock();
}
void kxCLock::Unlock() {
  if (m_lock) m_lock->Unlock();
}

namespace {

// used is kept apart from locks because a slot can be taken while its lock is null, as happens
// when no service is set. The destructor frees the locks that remain.
struct MutexTable {
  kxCLockObject* locks[kxCMutexTable::kSlots] = {};
  bool used[kxCMutexTable::kSlots] = {};
  kxCSyncService* service = nullptr;
  ~MutexTable() {
    for (auto*& l : locks) {
      delete l;
      l = nullptr;
    }
  }
};
MutexTable g_mutexes;

}  // namespace

// Hands out the lowest free number, or -1 when the table is full. A slot created without a service
// stays a no-op even if a service is set later.
int32_t kxCMutexTable::Create() {
  for (int32_t i = 0; i < kSlots; ++i) {
    if (g_mutexes.used[i]) continue;
    g_mutexes.used[i] = true;
    g_mutexes.locks[i] = g_mutexes.service ? g_mutexes.service->CreateLock() : nullptr;
    return i;
  }
  return -1;
}

// The number can be handed out again at once, so no copy of it may be used after this.
void kxCMutexTable::Destroy(int32_t n) {
  if (n < 0 || n >= kSlots) return;
  delete g_mutexes.locks[n];
  g_mutexes.locks[n] = nullptr;
  g_mutexes.used[n] = false;
}

// Numbers out of range are ignored, so a -1 from a failed Create may be passed here without
// effect.
void kxCMutexTable::Lock(int32_t n) {
  if (n >= 0 && n < kSlots && g_mutexes.locks[n]) g_mutexes.locks[n]->Lock();
}

void kxCMutexTable::Unlock(int32_t n) {
  if (n >= 0 && n < kSlots && g_mutexes.locks[n]) g_mutexes.locks[n]->Unlock();
}

void kxCMutexTable::SetService(kxCSyncService* s) { g_mutexes.service = s; }
kxCSyncService* kxCMutexTable::Service() { return g_mutexes.service; }

void kxCMutexTable::Clear() {
  for (int32_t i = 0; i < kSlots; ++i) Destroy(i);
}

namespace {
int32_t g_lockMutex[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
bool g_lockTableUp = false;
int32_t tableEnter(int32_t m) {
  kxCMutexTable::Lock(m);
  return m;
}
int32_t tableLeave(int32_t m) {
  kxCMutexTable::Unlock(m);
  return m;
}
}  // namespace

bool EngineLockTableInit() {
  if (g_lockTableUp) return true;
  for (int32_t i = 0; i < 9; ++i) {
    g_lockMutex[i] = kxCMutexTable::Create();
    if (g_lockMutex[i] < 0) {
      // Undoes a partial start: if the fourth Create fails, the first three are destroyed.
      for (int32_t k = 0; k < i; ++k) kxCMutexTable::Destroy(g_lockMutex[k]);
      return false;
    }
  }
  // Lock number -> mutex A..I (0..8); -1 entries are no-ops.
  static const int32_t plan[kxEngineLockCount] = {0, 0,  0, 0, 0, 0, 0, 1, 2, 3,
                                                  4, -1, 5, 6, 7, 8, 8, 8, -1};
  kxEngineLock_t table[kxEngineLockCount];
  // Several locks share a mutex. Numbers 0 to 6 map to the first one and 15 to 17 to the last,
  // while 11 and 18 get the no-op pair.
  for (int32_t i = 0; i < kxEngineLockCount; ++i) {
    if (plan[i] < 0)
      table[i] = {-1, kxNoLock, kxNoUnlock};
    else
      table[i] = {g_lockMutex[plan[i]], tableEnter, tableLeave};
  }
  kxEngineLockTableInstall(table);
  g_lockTableUp = true;
  return true;
}

void EngineLockTableFree() {
  if (!g_lockTableUp) return;
  // The table is cleared before the mutexes go, so that its entries do not lead to destroyed ones.
  kxEngineLockTableClear();
  for (int32_t& m : g_lockMutex) {
    kxCMutexTable::Destroy(m);
    m = -1;
  }
  g_lockTableUp = false;
}

// ---- log ----

namespace {
std::mutex g_logPathMutex;
std::string g_logPath = "\\SDMMC\\SarvikLog.txt";
kxLogWriteFn g_logHook = nullptr;
}  // namespace

// The debug port gets at most 255 UTF-16 units, the file the whole text. The result is 1 when the
// log file could be opened; 0 may still mean the debug port got the text.
int32_t kxCLogService::Write(const char* text) {
  if (!text) return 0;
  std::u16string wide = ce::from_ansi(text);
  if (wide.size() > 255) wide.resize(255);
  OutputDebugStringW(wide.c_str());
  std::string path;
  {
    // The path is copied under the mutex, so the slow file work below runs without holding it.
    std::lock_guard<std::mutex> g(g_logPathMutex);
    path = g_logPath;
  }
  if (path.empty()) return 0;
  FILE* f = ce_fopen(path.c_str(), "a");
  if (!f) return 0;
  std::fputs(text, f);
  std::fflush(f);
  std::fclose(f);
  return 1;
}

intptr_t kxCLogService::PassThrough(intptr_t v) { return v; }

void kxCLogService::GetFunctions(kxLogFunctions_t* out) {
  if (out) *out = {&kxCLogService::Write, &kxCLogService::PassThrough};
}

// A null or empty path turns the log file off; the debug port still gets the text.
void kxCLogService::SetLogPath(const char* p) {
  std::lock_guard<std::mutex> g(g_logPathMutex);
  g_logPath = p ? p : "";
}

void kxSetLogHook(kxLogWriteFn fn) { g_logHook = fn; }

void kxTrace(const char* format, ...) {
  // Read once, so the test and the call use the same pointer. Without a hook the text is not even
  // formatted.
  kxLogWriteFn hook = g_logHook;
  if (!hook) return;
  char buf[1024];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof(buf), format, ap);
  va_end(ap);
  hook(buf);
}

uint32_t kxCClockService::GetTicks() { return GetTickCount(); }
double kxCClockService::GetElapsedSeconds(uint32_t start, uint32_t end) {
  // Subtracts in 64 bits, so an end before the start gives a negative time: 1000 to 3500 is 2.5,
  // the reverse -2.5.
  return static_cast<double>(static_cast<int64_t>(end) - static_cast<int64_t>(start)) * 0.001;
}
double kxCClockService::TicksToSeconds(uint32_t ticks) { return ticks * 0.001; }

void kxCClockService::GetFunctions(kxClockFunctions_t* out) {
  if (out)
    *out = {&kxCClockService::GetTicks, &kxCClockService::GetElapsedSeconds,
            &kxCClockService::TicksToSeconds};
}

// ---- database engine process services ----

void* DbMemAlloc(uint32_t size, int32_t mode, const void* source) {
  switch (mode) {
    case 1: return kxRuntimeAlloc(size);
    case 2: return kxRuntimeCalloc(1, size);
    // Copies a terminated text and ignores size: "abc" takes 4 bytes.
    case 3: {
      if (!source) return nullptr;
      size_t n = std::strlen(static_cast<const char*>(source)) + 1;
      if (n > 0xFFFFFFFFu) return nullptr;
      void* p = kxRuntimeAlloc(static_cast<uint32_t>(n));
      if (p) std::memcpy(p, source, n);
      return p;
    }
    // Copies exactly size bytes, so source must have that many to read.
    case 4: {
      if (!source) return nullptr;
      void* p = kxRuntimeAlloc(size);
      if (p) std::memcpy(p, source, size);
      return p;
    }
    default: return nullptr;
  }
}

void DbMemFree(void* block) { kxRuntimeFree(block); }

namespace {
std::mutex g_dbUsers;
int32_t g_dbUserCount = 0;
int32_t g_dbTaskMutex = -1;
}  // namespace

// Kinds other than 1 get -1, which the lock and unlock calls below ignore.
int32_t DbMutexCreate(int32_t kind) { return kind == 1 ? kxCMutexTable::Create() : -1; }
void DbMutexDestroy(int32_t n) { kxCMutexTable::Destroy(n); }
void DbMutexLock(int32_t n) { kxCMutexTable::Lock(n); }
void DbMutexUnlock(int32_t n) { kxCMutexTable::Unlock(n); }

// Counts its users: the first creates the task mutex and later ones share it until DbShutdown has
// been called as often.
int32_t DbStartup() {
  std::lock_guard<std::mutex> g(g_dbUsers);
  if (g_dbUserCount++ == 0) g_dbTaskMutex = DbMutexCreate(1);
  return 0;
}

int32_t DbShutdown() {
  std::lock_guard<std::mutex> g(g_dbUsers);
  // Surplus calls are ignored, so the count cannot go below 0 and spoil the next startup.
  if (g_dbUserCount > 0 && --g_dbUserCount == 0) {
    DbMutexDestroy(g_dbTaskMutex);
    g_dbTaskMutex = -1;
  }
  return 0;
}

int32_t DbTaskMutex() { return g_dbTaskMutex; }
