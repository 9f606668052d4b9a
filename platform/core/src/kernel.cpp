// Handles, events, mutexes, semaphores, waits, threads, critical sections,
// interlocked operations and the last error. Everything lives in this
// process: one kernel lock guards every object. A blocked thread sleeps
// linked into the wait queue of each object it waits for (waitqueue.cpp),
// and a change wakes that object's queue only; the check and the link are
// made under the lock, so no signal is missed. A virtual clock step
// (clock.cpp) wakes the timed waits through the clock queue.
#include <array>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "ce/clock.h"
#include "ce/kernel.h"
#include "ce/process.h"
#include "devicewide_internal.h"
#include "internal.h"

namespace ce::detail {

std::mutex& klock() {
  static auto* m = new std::mutex;
  return *m;
}

namespace {

constexpr uint32_t kFirstHandle = 0x100;
constexpr uint32_t kHandleLimit = 0x10000000;  // process heap handles sit above
const HANDLE kPseudoThread = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));
const HANDLE kPseudoProcess = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

// Guarded by klock.
std::map<uint32_t, std::shared_ptr<KObject>>& table() {
  static auto* t = new std::map<uint32_t, std::shared_ptr<KObject>>;
  return *t;
}
std::map<std::u16string, std::weak_ptr<KObject>>& names() {
  static auto* n = new std::map<std::u16string, std::weak_ptr<KObject>>;
  return *n;
}
uint32_t g_next_handle = kFirstHandle;

// The calling thread's record. The pointer is trivially destructible, so
// it stays readable while thread-local and static destructors run at exit
// (a library's static destructor may still take a critical section). The
// reference it stands for is held by t_self_ref, whose destructor drops it
// for threads that end; the main thread's record is never dropped, since
// library destructors run after the main thread's thread-locals are gone.
//
// Read at every critical section and last-error call: initial-exec, so a
// read is one load off the thread pointer, not a call to look the block up
// (this library is linked by each program, so its block is there at start).
#define TREK_TLS_FAST __attribute__((tls_model("initial-exec")))
thread_local ThreadObj* t_self TREK_TLS_FAST = nullptr;
thread_local bool t_self_gone TREK_TLS_FAST = false;
thread_local DWORD t_last_error TREK_TLS_FAST = 0;

struct SelfRef {
  std::shared_ptr<ThreadObj> ref;
  ~SelfRef() {
    if (!ref) return;
    if (static_cast<pid_t>(ref->tid) == ::getpid()) {
      // Reachable from a never-destroyed global, so leak checkers see no leak.
      static auto* keep = new std::shared_ptr<ThreadObj>;
      *keep = std::move(ref);
      return;
    }
    t_self = nullptr;
    t_self_gone = true;
    ref.reset();
  }
};
thread_local SelfRef t_self_ref;

void set_self(std::shared_ptr<ThreadObj> t) {
  t_self = t.get();
  t_self_ref.ref = std::move(t);
}

DWORD host_tid() { return static_cast<DWORD>(::syscall(SYS_gettid)); }

std::condition_variable& park_forever_cv() {
  static auto* c = new std::condition_variable;
  return *c;
}

struct ThreadExit {
  DWORD code;
};

}  // namespace

HANDLE add_handle(std::shared_ptr<KObject> obj) {
  std::lock_guard lk(klock());
  for (uint32_t tries = 0; tries < kHandleLimit / 4; ++tries) {
    uint32_t h = g_next_handle;
    g_next_handle += 4;
    if (g_next_handle >= kHandleLimit) g_next_handle = kFirstHandle;
    if (!table().count(h)) {
      table()[h] = std::move(obj);
      return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(h));
    }
  }
  return nullptr;
}

std::shared_ptr<ThreadObj> current_thread() {
  if (t_self) return t_self->shared_from_this();
  auto t = std::make_shared<ThreadObj>();
  t->tid = host_tid();
  // A thread past its own thread-local destructors gets a passing record:
  // storing one now would never be released.
  if (!t_self_gone) set_self(t);
  return t;
}

std::shared_ptr<KObject> lookup(HANDLE h) {
  if (h == kPseudoThread) return current_thread();
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  // A device process id is a handle to the process in every program.
  if ((v & 0xF0000000u) == ce::dev::kProcessIdTag && v <= 0xFFFFFFFFu && ce::dev::table())
    return std::make_shared<ProcObj>(static_cast<uint32_t>(v), false);
  if (v >= kHandleLimit) return nullptr;
  std::lock_guard lk(klock());
  auto it = table().find(static_cast<uint32_t>(v));
  return it == table().end() ? nullptr : it->second;
}

void check_park(std::unique_lock<std::mutex>& lk) {
  auto self = current_thread();
  if (self->terminated) {
    wait_again();
    for (;;) park_forever_cv().wait(lk);
  }
  while (self->suspend > 0 || primary_suspended()) {
    // ResumeThread wakes the thread's own queue; a resume by another
    // process comes through the device table.
    block(lk, device_queue(), UINT64_MAX);
    if (self->terminated) {
      wait_again();
      for (;;) park_forever_cv().wait(lk);
    }
  }
}

}  // namespace ce::detail

using namespace ce::detail;

namespace {

struct EventObj : Waitable {
  EventObj() : Waitable(Kind::Event) {}
  bool manual = false;
  bool signalled = false;
  uint64_t pulse_gen = 0;
  bool pulse_pending = false;  // auto reset: one pulsed waiter not yet released
  int count = 0;               // threads waiting now
  DWORD try_acquire(DWORD, uint64_t snapshot) override {
    if (signalled) {
      if (!manual) signalled = false;
      return WAIT_OBJECT_0;
    }
    if (snapshot < pulse_gen) {
      if (manual) return WAIT_OBJECT_0;
      if (pulse_pending) {
        pulse_pending = false;
        return WAIT_OBJECT_0;
      }
    }
    return WAIT_TIMEOUT;
  }
  uint64_t pulse_snapshot() override { return pulse_gen; }
  void add_waiter(int d) override { count += d; }
};

struct MutexObj : Waitable {
  MutexObj() : Waitable(Kind::Mutex) {}
  DWORD owner = 0;
  DWORD count = 0;
  bool abandoned = false;  // its owner ended while holding it
  DWORD try_acquire(DWORD tid, uint64_t) override {
    if (owner != 0 && owner != tid) return WAIT_TIMEOUT;
    owner = tid;
    ++count;
    if (abandoned) {
      abandoned = false;
      return WAIT_ABANDONED;
    }
    return WAIT_OBJECT_0;
  }
};

// Under klock: a thread that ends gives up the mutexes it holds; the next
// waiter gets WAIT_ABANDONED, as on the device.
void abandon_mutexes(DWORD tid, Wakeups& w) {
  for (auto& [h, obj] : table()) {
    if (obj->kind != Kind::Mutex) continue;
    auto* m = static_cast<MutexObj*>(obj.get());
    if (m->owner == tid) {
      m->owner = 0;
      m->count = 0;
      m->abandoned = true;
      w.add(m->waiters);
    }
  }
}

struct SemaphoreObj : Waitable {
  SemaphoreObj() : Waitable(Kind::Semaphore) {}
  LONG count = 0;
  LONG maximum = 1;
  DWORD try_acquire(DWORD, uint64_t) override {
    if (count <= 0) return WAIT_TIMEOUT;
    --count;
    return WAIT_OBJECT_0;
  }
};

std::shared_ptr<Waitable> as_waitable(HANDLE h) {
  auto o = lookup(h);
  if (!o) return nullptr;
  switch (o->kind) {
    case Kind::Event:
    case Kind::Mutex:
    case Kind::Semaphore:
    case Kind::DevObject:
    case Kind::Process:
    case Kind::Thread: return std::static_pointer_cast<Waitable>(o);
    default: return nullptr;
  }
}

// Creates or opens a named object of kind `kind`; no name: always new.
uint32_t dev_kind(Kind kind) {
  switch (kind) {
    case Kind::Event: return ce::dev::kEvent;
    case Kind::Mutex: return ce::dev::kMutex;
    default: return ce::dev::kSemaphore;
  }
}

// A named object of a program under the broker is one of the device.
HANDLE create_device_named(LPCWSTR name, Kind kind,
                           const std::function<void(ce::dev::Obj&)>& init) {
  DWORD error = 0;
  auto obj = dev_create(dev_kind(kind), name, init, error);
  if (!obj) {
    SetLastError(error);
    return nullptr;
  }
  HANDLE h = add_handle(obj);
  SetLastError(!h ? ERROR_NOT_ENOUGH_MEMORY : error);
  return h;
}

template <class T>
HANDLE create_named(LPCWSTR name, Kind kind, const std::function<void(T&)>& init) {
  std::shared_ptr<KObject> obj;
  bool existed = false;
  if (name && *name) {
    std::u16string key(name);
    std::lock_guard lk(klock());
    auto it = names().find(key);
    if (it != names().end()) obj = it->second.lock();
    if (obj) {
      existed = true;
    } else {
      for (auto i = names().begin(); i != names().end();) {
        i = i->second.expired() ? names().erase(i) : std::next(i);
      }
      auto fresh = std::make_shared<T>();
      init(*fresh);
      fresh->name = key;
      names()[key] = fresh;
      obj = fresh;
    }
  } else {
    auto fresh = std::make_shared<T>();
    init(*fresh);
    obj = fresh;
  }
  if (obj->kind != kind) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  HANDLE h = add_handle(obj);
  SetLastError(!h ? ERROR_NOT_ENOUGH_MEMORY : existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

void thread_main(std::shared_ptr<ThreadObj> self) {
  set_self(self);
  {
    std::unique_lock lk(klock());
    self->tid = static_cast<DWORD>(::syscall(SYS_gettid));
    wake(self->waiters);  // CreateThread waits for the id
    // Start gate: a thread made suspended waits here for ResumeThread.
    while (self->suspend > 0 && !self->terminated) block(lk, nullptr, 0, UINT64_MAX);
    if (self->terminated) return;
  }
  DWORD code;
  try {
    code = self->start(self->param);
  } catch (const ThreadExit& e) {
    code = e.code;
  }
  Wakeups w;
  std::lock_guard lk(klock());
  if (!self->terminated) {
    self->exit_code = code;
    self->exited = true;
  }
  abandon_mutexes(self->tid, w);
  dev_abandon_thread(self->tid);
  w.add(self->waiters);
}

std::shared_ptr<DevObj> as_dev(HANDLE h, uint32_t kind) {
  auto o = lookup(h);
  if (!o || o->kind != Kind::DevObject) return nullptr;
  auto d = std::static_pointer_cast<DevObj>(o);
  return d->kind_code() == kind ? d : nullptr;
}

}  // namespace

DWORD GetLastError() { return t_last_error; }
void SetLastError(DWORD error) { t_last_error = error; }

uint32_t ce::h32(HANDLE h) {
  if (h == INVALID_HANDLE_VALUE) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h));
}
HANDLE ce::from_h32(uint32_t v) {
  if (v == 0xFFFFFFFFu) return INVALID_HANDLE_VALUE;
  return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(v));
}

BOOL CloseHandle(HANDLE h) {
  if (h == kPseudoThread || h == kPseudoProcess) return TRUE;
  if (ce::dev::table() && (reinterpret_cast<uintptr_t>(h) & 0xF0000000u) == ce::dev::kProcessIdTag)
    return TRUE;  // a process id needs no closing
  close_device_handle(h);
  std::shared_ptr<KObject> dropped;  // destroyed outside the lock
  {
    std::lock_guard lk(klock());
    uintptr_t v = reinterpret_cast<uintptr_t>(h);
    auto it = v < kHandleLimit ? table().find(static_cast<uint32_t>(v)) : table().end();
    if (it == table().end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    dropped = std::move(it->second);
    table().erase(it);
  }
  return TRUE;
}

// ---- events ------------------------------------------------------------------

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  if (name && *name && ce::dev::table())
    return create_device_named(name, Kind::Event, [&](ce::dev::Obj& o) {
      o.manual = manualReset ? 1 : 0;
      o.signalled = initialState ? 1 : 0;
    });
  return create_named<EventObj>(name, Kind::Event, [&](EventObj& e) {
    e.manual = manualReset != FALSE;
    e.signalled = initialState != FALSE;
  });
}

HANDLE OpenEventW(DWORD, BOOL, LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (ce::dev::table()) {
    auto d = dev_open(ce::dev::kEvent, name);
    if (!d) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
    return add_handle(d);
  }
  std::shared_ptr<KObject> obj;
  {
    std::lock_guard lk(klock());
    auto it = names().find(name);
    if (it != names().end()) obj = it->second.lock();
  }
  if (!obj || obj->kind != Kind::Event) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  return add_handle(obj);
}

BOOL EventModify(HANDLE event, DWORD func) {
  if (auto d = as_dev(event, ce::dev::kEvent)) {
    if (dev_event_modify(*d, func)) return TRUE;
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto e = lookup_as<EventObj>(event, Kind::Event);
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Woken waiters find the lock free (no wake-then-block on it).
  Wakeups w;
  std::lock_guard lk(klock());
  switch (func) {
    case EVENT_SET: e->signalled = true; break;
    case EVENT_RESET: e->signalled = false; return TRUE;
    case EVENT_PULSE:
      e->signalled = false;
      if (e->count > 0) {
        ++e->pulse_gen;
        e->pulse_pending = !e->manual;
      }
      break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
  }
  w.add(e->waiters);
  return TRUE;
}

BOOL SetEvent(HANDLE event) { return EventModify(event, EVENT_SET); }
BOOL ResetEvent(HANDLE event) { return EventModify(event, EVENT_RESET); }
BOOL PulseEvent(HANDLE event) { return EventModify(event, EVENT_PULSE); }

// ---- mutexes and semaphores ------------------------------------------------

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) {
  DWORD tid = current_thread()->tid;
  if (name && *name && ce::dev::table())
    return create_device_named(name, Kind::Mutex, [&](ce::dev::Obj& o) {
      if (initialOwner) {
        o.owner_tid = tid;
        o.owner_slot = static_cast<uint32_t>(ce::dev::self_slot() + 1);
        o.recursion = 1;
      }
    });
  HANDLE h = create_named<MutexObj>(name, Kind::Mutex, [&](MutexObj& m) {
    if (initialOwner) {
      m.owner = tid;
      m.count = 1;
    }
  });
  return h;
}

BOOL ReleaseMutex(HANDLE mutex) {
  if (auto d = as_dev(mutex, ce::dev::kMutex)) {
    DWORD r = dev_release_mutex(*d, current_thread()->tid);
    if (r == ERROR_SUCCESS) return TRUE;
    SetLastError(r);
    return FALSE;
  }
  auto m = lookup_as<MutexObj>(mutex, Kind::Mutex);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  DWORD tid = current_thread()->tid;
  Wakeups w;
  std::lock_guard lk(klock());
  if (m->owner != tid || m->count == 0) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  if (--m->count == 0) {
    m->owner = 0;
    w.add(m->waiters);
  }
  return TRUE;
}

HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCWSTR name) {
  if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (name && *name && ce::dev::table())
    return create_device_named(name, Kind::Semaphore, [&](ce::dev::Obj& o) {
      o.count = initialCount;
      o.maximum = maximumCount;
    });
  return create_named<SemaphoreObj>(name, Kind::Semaphore, [&](SemaphoreObj& s) {
    s.count = initialCount;
    s.maximum = maximumCount;
  });
}

BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LPLONG previousCount) {
  if (auto d = as_dev(semaphore, ce::dev::kSemaphore)) {
    DWORD r = dev_release_semaphore(*d, releaseCount, previousCount);
    if (r == ERROR_SUCCESS) return TRUE;
    SetLastError(r);
    return FALSE;
  }
  auto s = lookup_as<SemaphoreObj>(semaphore, Kind::Semaphore);
  if (!s) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Wakeups w;
  std::lock_guard lk(klock());
  if (releaseCount <= 0 || releaseCount > s->maximum - s->count) {
    SetLastError(releaseCount <= 0 ? ERROR_INVALID_PARAMETER : ERROR_TOO_MANY_POSTS);
    return FALSE;
  }
  if (previousCount) *previousCount = s->count;
  s->count += releaseCount;
  w.add(s->waiters);
  return TRUE;
}

// ---- waits -------------------------------------------------------------------

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles || waitAll) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  // On the stack: a wait is on every handshake's path, and a heap
  // allocation per wait was most of its cost.
  std::array<std::shared_ptr<Waitable>, MAXIMUM_WAIT_OBJECTS> objs;
  for (DWORD i = 0; i < count; ++i) {
    objs[i] = as_waitable(handles[i]);
    if (!objs[i]) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
  }
  const uint64_t deadline = deadline_after(milliseconds);
  const DWORD tid = current_thread()->tid;
  std::unique_lock lk(klock());
  check_park(lk);
  std::array<uint64_t, MAXIMUM_WAIT_OBJECTS> snapshots;
  std::array<WaitQueue*, MAXIMUM_WAIT_OBJECTS> queues;
  for (DWORD i = 0; i < count; ++i) {
    snapshots[i] = objs[i]->pulse_snapshot();
    objs[i]->add_waiter(1);
    queues[i] = &objs[i]->queue();
  }
  DWORD result = WAIT_TIMEOUT;
  const bool timed = deadline != UINT64_MAX && milliseconds != 0;
  std::optional<TimedWaiter> waiter;
  if (timed) waiter.emplace(deadline);
  for (;;) {
    bool taken = false;
    for (DWORD i = 0; i < count && !taken; ++i) {
      DWORD r = objs[i]->try_acquire(tid, snapshots[i]);
      if (r != WAIT_TIMEOUT) {
        result = r + i;
        taken = true;
      }
    }
    if (taken || ce::clock_now_ms() >= deadline) break;
    block(lk, queues.data(), count, deadline, waiter ? &*waiter : nullptr);
    check_park(lk);
  }
  waiter.reset();
  for (DWORD i = 0; i < count; ++i) objs[i]->add_waiter(-1);
  // A suspend that came after the check above, with the object signalled
  // by then, still stops the thread before it runs on with what it took.
  if (result != WAIT_TIMEOUT) check_park(lk);
  return result;
}

DWORD WaitForSingleObject(HANDLE h, DWORD milliseconds) {
  return WaitForMultipleObjects(1, &h, FALSE, milliseconds);
}

// ---- threads -----------------------------------------------------------------

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, DWORD stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID param, DWORD flags, LPDWORD threadId) {
  // The host's default stack (8 MiB) is larger than any device stack, so
  // the requested size, a reservation or not, needs no action.
  (void)stackSize;
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto t = std::make_shared<ThreadObj>();
  t->ours = true;
  t->start = start;
  t->param = param;
  t->suspend = (flags & CREATE_SUSPENDED) ? 1 : 0;
  HANDLE h = add_handle(t);
  if (!h) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  try {
    std::thread(thread_main, t).detach();
  } catch (...) {
    CloseHandle(h);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // The host's thread id is known once the thread runs: only a caller that
  // asks for it waits for that (the start of a thread on a busy host can
  // take a scheduling round).
  if (threadId) {
    std::unique_lock lk(klock());
    while (t->tid == 0) block(lk, t->waiters, UINT64_MAX);
    *threadId = t->tid;
  }
  return h;
}

namespace {
// Another device process's primary thread: its suspend count is in the table.
DWORD suspend_primary(const ProcObj& p, int delta) {
  ce::dev::Table* t = ce::dev::table();
  ce::dev::Lock lk(t);
  int s = ce::dev::find_process(t, p.id);
  if (s < 0 || t->procs[s].state != ce::dev::kProcRunning) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0xFFFFFFFFu;
  }
  DWORD prev = t->procs[s].suspend;
  if (delta > 0 || prev > 0) __atomic_store_n(&t->procs[s].suspend, prev + delta, __ATOMIC_RELEASE);
  ce::dev::bump(t);
  return prev;
}
std::shared_ptr<ProcObj> as_primary(HANDLE h) {
  auto o = lookup(h);
  if (!o || o->kind != Kind::Process) return nullptr;
  auto p = std::static_pointer_cast<ProcObj>(o);
  return p->thread ? p : nullptr;
}
}  // namespace

DWORD ResumeThread(HANDLE thread) {
  if (auto p = as_primary(thread)) return suspend_primary(*p, -1);
  auto t = lookup_as<ThreadObj>(thread, Kind::Thread);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0xFFFFFFFFu;
  }
  Wakeups w;
  std::lock_guard lk(klock());
  DWORD prev = t->suspend;
  if (t->suspend > 0 && --t->suspend == 0) w.add(t->self);
  return prev;
}

DWORD SuspendThread(HANDLE thread) {
  if (auto p = as_primary(thread)) return suspend_primary(*p, 1);
  auto t = lookup_as<ThreadObj>(thread, Kind::Thread);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0xFFFFFFFFu;
  }
  std::unique_lock lk(klock());
  if (t->exited) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0xFFFFFFFFu;
  }
  DWORD prev = t->suspend++;
  if (t == current_thread()) check_park(lk);
  return prev;
}

BOOL TerminateThread(HANDLE thread, DWORD exitCode) {
  auto t = lookup_as<ThreadObj>(thread, Kind::Thread);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Wakeups w;
  std::unique_lock lk(klock());
  if (!t->exited) {
    t->terminated = true;
    t->exited = true;
    t->exit_code = exitCode;
    // A thread ended before it ran holds no mutex (and has no id yet).
    if (t->tid != 0) {
      abandon_mutexes(t->tid, w);
      dev_abandon_thread(t->tid);
    }
    w.add(t->waiters);
    w.add(t->self);  // wherever it sleeps, it wakes only to park
  }
  if (t == current_thread()) {
    w.post();
    check_park(lk);
  }
  return TRUE;
}

void ExitThread(DWORD exitCode) {
  auto self = current_thread();
  if (self->ours) throw ThreadExit{exitCode};
  {
    Wakeups w;
    std::lock_guard lk(klock());
    self->exit_code = exitCode;
    self->exited = true;
    w.add(self->waiters);
  }
  pthread_exit(nullptr);
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  if (auto p = as_primary(thread)) return GetExitCodeProcess(ce::from_h32(p->id), exitCode);
  auto t = lookup_as<ThreadObj>(thread, Kind::Thread);
  if (!t || !exitCode) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard lk(klock());
  *exitCode = t->exit_code;
  return TRUE;
}

BOOL SetThreadPriority(HANDLE thread, int32_t priority) {
  auto t = lookup_as<ThreadObj>(thread, Kind::Thread);
  if (!t || priority < 0 || priority > 7) {
    SetLastError(t ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard lk(klock());
  t->priority = priority;
  return TRUE;
}

int32_t GetThreadPriority(HANDLE thread) {
  auto t = lookup_as<ThreadObj>(thread, Kind::Thread);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return THREAD_PRIORITY_ERROR_RETURN;
  }
  std::lock_guard lk(klock());
  return t->priority;
}

BOOL CeSetThreadPriority(HANDLE thread, int32_t priority) {
  if (priority < 0 || priority > 255) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int32_t level = priority >= CE_THREAD_PRIO_256_BASE ? priority - CE_THREAD_PRIO_256_BASE : 0;
  return SetThreadPriority(thread, level);
}

int32_t CeGetThreadPriority(HANDLE thread) {
  int32_t p = GetThreadPriority(thread);
  return p == THREAD_PRIORITY_ERROR_RETURN ? p : p + CE_THREAD_PRIO_256_BASE;
}

BOOL CeSetThreadQuantum(HANDLE thread, DWORD milliseconds) {
  auto t = lookup_as<ThreadObj>(thread, Kind::Thread);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard lk(klock());
  t->quantum = milliseconds;
  return TRUE;
}

DWORD CeGetThreadQuantum(HANDLE thread) {
  auto t = lookup_as<ThreadObj>(thread, Kind::Thread);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0xFFFFFFFFu;
  }
  std::lock_guard lk(klock());
  return t->quantum;
}

HANDLE GetCurrentThread() { return kPseudoThread; }
// The calling thread's own record needs no reference taken: every critical
// section asks for it.
DWORD GetCurrentThreadId() { return t_self ? t_self->tid : current_thread()->tid; }
// Under the broker, the id the device gave this program (fixed for its
// life, so kept once read); alone, the host's process id.
DWORD GetCurrentProcessId() {
  static std::atomic<DWORD> device{0};
  if (const DWORD id = device.load(std::memory_order_relaxed)) return id;
  ce::dev::Table* t = ce::dev::table();
  const int self = ce::dev::self_slot();
  if (t && self >= 0 && static_cast<uint32_t>(self) < ce::dev::kProcSlots) {
    DWORD id = 0;
    {
      ce::dev::Lock lk(t);
      id = t->procs[self].id;
    }
    if (id) {
      device.store(id, std::memory_order_relaxed);
      return id;
    }
  }
  return static_cast<DWORD>(::getpid());
}
HANDLE GetCurrentProcess() { return kPseudoProcess; }

BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, PHANDLE target,
                     DWORD, BOOL, DWORD options) {
  if (sourceProcess != kPseudoProcess || targetProcess != kPseudoProcess || !target) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto obj = lookup(source);
  if (!obj) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *target = add_handle(obj);
  if (options & DUPLICATE_CLOSE_SOURCE) CloseHandle(source);
  return *target ? TRUE : FALSE;
}

void Sleep(DWORD milliseconds) {
  const uint64_t deadline = deadline_after(milliseconds);
  std::unique_lock lk(klock());
  check_park(lk);
  if (milliseconds == 0) {
    lk.unlock();
    std::this_thread::yield();
    return;
  }
  TimedWaiter waiter(deadline);
  while (ce::clock_now_ms() < deadline) {
    block(lk, nullptr, 0, deadline, &waiter);
    check_park(lk);
  }
}

BOOL SwitchToThread() {
  Sleep(0);
  return TRUE;
}

// ---- critical sections ----------------------------------------------------------

void InitializeCriticalSection(LPCRITICAL_SECTION cs) {
  cs->impl = new std::recursive_mutex;
  cs->OwnerThread = 0;
  cs->LockCount = 0;
}

void DeleteCriticalSection(LPCRITICAL_SECTION cs) {
  delete static_cast<std::recursive_mutex*>(cs->impl);
  cs->impl = nullptr;
}

void EnterCriticalSection(LPCRITICAL_SECTION cs) {
  static_cast<std::recursive_mutex*>(cs->impl)->lock();
  cs->OwnerThread = GetCurrentThreadId();
  ++cs->LockCount;
}

void LeaveCriticalSection(LPCRITICAL_SECTION cs) {
  if (--cs->LockCount == 0) cs->OwnerThread = 0;
  static_cast<std::recursive_mutex*>(cs->impl)->unlock();
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
  if (!static_cast<std::recursive_mutex*>(cs->impl)->try_lock()) return FALSE;
  cs->OwnerThread = GetCurrentThreadId();
  ++cs->LockCount;
  return TRUE;
}

// ---- interlocked -------------------------------------------------------------------

LONG InterlockedIncrement(LONG volatile* target) {
  return __atomic_add_fetch(target, 1, __ATOMIC_SEQ_CST);
}
LONG InterlockedDecrement(LONG volatile* target) {
  return __atomic_sub_fetch(target, 1, __ATOMIC_SEQ_CST);
}
LONG InterlockedExchange(LONG volatile* target, LONG value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
LONG InterlockedExchangeAdd(LONG volatile* target, LONG value) {
  return __atomic_fetch_add(target, value, __ATOMIC_SEQ_CST);
}
LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand) {
  __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST,
                              __ATOMIC_SEQ_CST);
  return comparand;
}
PVOID InterlockedExchangePointer(PVOID volatile* target, PVOID value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
PVOID InterlockedCompareExchangePointer(PVOID volatile* target, PVOID exchange, PVOID comparand) {
  __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST,
                              __ATOMIC_SEQ_CST);
  return comparand;
}
