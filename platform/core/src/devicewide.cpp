// The device-wide table (ce/devicewide.h): named objects shared by the
// programs of one device, the process objects, and the watcher thread that
// turns a change of the table into a wake-up of this process's waiters on
// device objects and processes (the device queue), and of its timed waits
// when the device clock moved.
#include "ce/devicewide.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <thread>

#include "devicewide_internal.h"
#include "internal.h"

namespace ce::dev {
namespace {

Table* g_table = nullptr;
int g_self = -1;
BrokerCall g_call = nullptr;

void futex_wait(std::atomic<uint32_t>* word, uint32_t expected) {
  ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT, expected, nullptr, nullptr,
            0);
}
void futex_wait_for(std::atomic<uint32_t>* word, uint32_t expected, uint32_t ms) {
  timespec span{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT, expected, &span, nullptr, 0);
}
void futex_wake(std::atomic<uint32_t>* word) {
  ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE, INT32_MAX, nullptr, nullptr,
            0);
}

// The value seen is taken before the notify: a change bumped after it makes
// the next futex wait return at once, so no wake-up is lost between two.
// Taking the kernel lock before the notify orders it after any waiter's
// check: a waiter holds the lock from its check until it sleeps.
// `seen` is read before the thread starts: a thread scheduled late would
// otherwise take a change made meanwhile as already told, and a waiter
// already asleep for it would sleep through it.
void watcher(Table* t, uint32_t seen) {
  uint64_t clock_seen = UINT64_MAX;  // the first change wakes the timed waits too
  uint32_t virtual_seen = UINT32_MAX;
  for (;;) {
    futex_wait(&t->seq, seen);
    const uint32_t now = t->seq.load();
    if (now == seen) continue;
    seen = now;
    ce::detail::Wakeups w;
    std::lock_guard lk(ce::detail::klock());
    w.add(ce::detail::device_queue());
    const uint64_t clock = t->clock_ms.load();
    const uint32_t virt = t->clock_virtual.load();
    if (clock != clock_seen || virt != virtual_seen) {
      clock_seen = clock;
      virtual_seen = virt;
      ce::detail::uncount_passed_deadlines();
      w.add(ce::detail::clock_queue());
    }
  }
}

}  // namespace

void init_app_slots(AppSlots* s) {
  std::memset(static_cast<void*>(s), 0, sizeof *s);
  pthread_mutexattr_t a;
  pthread_mutexattr_init(&a);
  pthread_mutexattr_setpshared(&a, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&a, PTHREAD_MUTEX_ROBUST);
  pthread_mutex_init(&s->lock, &a);
  pthread_mutexattr_destroy(&a);
  s->ready = 1;
}

void init_table(Table* t) {
  std::memset(static_cast<void*>(t), 0, sizeof(Table));
  pthread_mutexattr_t a;
  pthread_mutexattr_init(&a);
  pthread_mutexattr_setpshared(&a, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&a, PTHREAD_MUTEX_ROBUST);
  pthread_mutex_init(&t->lock, &a);
  pthread_mutex_init(&t->registry_lock, &a);
  pthread_mutexattr_destroy(&a);
  t->utc_base = ce::detail::host_utc_filetime();
  t->next_proc = 1;
  t->ui_language = 0x0409;
  t->lcid = 0x0409;
  t->time_format = 0;
  t->backlight_level = 100;
  t->wave_volume = 0xFFFFFFFFu;
  init_app_slots(&t->app_slots);
  t->size = sizeof(Table);
  t->magic = kMagic;
}

Lock::Lock(Table* t) : t_(t) {
  if (pthread_mutex_lock(&t_->lock) == EOWNERDEAD) pthread_mutex_consistent(&t_->lock);
}
Lock::~Lock() { pthread_mutex_unlock(&t_->lock); }

void bump(Table* t) {
  t->seq.fetch_add(1);
  futex_wake(&t->seq);
}

int find_process(const Table* t, uint32_t id) {
  if ((id & 0xF0000000u) != kProcessIdTag) return -1;
  for (uint32_t i = 0; i < kProcSlots; ++i)
    if (t->procs[i].id == id && t->procs[i].state != kProcFree) return static_cast<int>(i);
  return -1;
}

void release_process(Table* t, uint32_t slot, uint32_t exitCode) {
  for (auto& o : t->objs) {
    if (o.kind == kFree) continue;
    if (o.kind == kMutex && o.owner_slot == slot + 1) {
      o.owner_tid = 0;
      o.owner_slot = 0;
      o.recursion = 0;
      o.abandoned = 1;
    }
    if (o.holders[slot]) {
      o.refs -= o.holders[slot];
      o.holders[slot] = 0;
      if (o.refs == 0) std::memset(static_cast<void*>(&o), 0, sizeof o);
    }
  }
  Proc& p = t->procs[slot];
  if (p.state == kProcRunning) {
    p.state = kProcExited;
    p.exit_code = exitCode;
  }
  p.suspend = 0;
  t->busy[slot].store(0);
  t->due_ms[slot].store(0);
  t->wait_deadline_ms[slot].store(0);
  t->clock_woken[slot].store(0);
  for (auto& word : t->live_windows[slot]) word.store(0, std::memory_order_relaxed);
  // The ring starts empty and closed for the slot's next program.
  PostRing& r = t->posts[slot];
  r.open.store(0);
  r.written.store(0);
  r.taken.store(0);
  r.overflow.store(0);
  bump(t);
}

RingPost ring_post(Table* t, uint32_t slot, const Post& p) {
  if (!t || slot >= kProcSlots) return RingPost::kBroker;
  PostRing& r = t->posts[slot];
  {
    Lock lk(t);
    if (t->procs[slot].state != kProcRunning || !r.open.load()) return RingPost::kBroker;
    const uint32_t w = r.written.load(std::memory_order_relaxed);
    if (r.overflow.load() || w - r.taken.load(std::memory_order_acquire) >= kPostRing) {
      r.overflow.fetch_add(1);
      return RingPost::kOverflow;
    }
    r.items[w % kPostRing] = p;
    r.written.store(w + 1, std::memory_order_release);
  }
  futex_wake(&r.written);
  return RingPost::kPosted;
}

void ring_overflow_done(Table* t, uint32_t slot) {
  if (!t || slot >= kProcSlots) return;
  Lock lk(t);
  if (t->posts[slot].overflow.load()) t->posts[slot].overflow.fetch_sub(1);
}

void ring_open(Table* t, uint32_t slot) {
  if (!t || slot >= kProcSlots) return;
  Lock lk(t);
  t->posts[slot].open.store(1);
}

size_t ring_drain(Table* t, uint32_t slot, uint32_t ms, void (*deliver)(const Post&)) {
  if (!t || slot >= kProcSlots) return 0;
  PostRing& r = t->posts[slot];
  uint32_t k = r.taken.load(std::memory_order_relaxed);
  uint32_t w = r.written.load(std::memory_order_acquire);
  if (w == k) {
    if (ms == 0) return 0;
    futex_wait_for(&r.written, w, ms);
    w = r.written.load(std::memory_order_acquire);
  }
  size_t n = 0;
  for (; k != w; ++n) {
    const Post p = r.items[k % kPostRing];
    deliver(p);
    r.taken.store(++k, std::memory_order_release);
  }
  return n;
}

void window_live(Table* t, uint32_t hwnd, bool live) {
  const int slot = window_slot(hwnd);
  if (!t || slot < 0) return;
  const uint32_t bit = (hwnd - window_base(uint32_t(slot))) / 2;
  const uint64_t mask = uint64_t{1} << (bit % 64);
  auto& word = t->live_windows[slot][bit / 64];
  if (live)
    word.fetch_or(mask);
  else
    word.fetch_and(~mask);
}

bool window_known(const Table* t, uint32_t hwnd) {
  const int slot = window_slot(hwnd);
  if (!t || slot < 0) return true;
  if (t->procs[slot].state != kProcRunning) return false;
  const uint32_t bit = (hwnd - window_base(uint32_t(slot))) / 2;
  return (t->live_windows[slot][bit / 64].load() >> (bit % 64)) & 1;
}

void ring_wait(Table* t, uint32_t slot, uint32_t ms) {
  if (!t || slot >= kProcSlots) return;
  PostRing& r = t->posts[slot];
  const uint32_t w = r.written.load(std::memory_order_acquire);
  if (w == r.taken.load(std::memory_order_acquire)) futex_wait_for(&r.written, w, ms);
}

bool ring_idle(const Table* t, uint32_t slot) {
  if (!t || slot >= kProcSlots) return true;
  const PostRing& r = t->posts[slot];
  return r.written.load(std::memory_order_acquire) == r.taken.load(std::memory_order_acquire);
}

namespace {
int64_t host_now_ms() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}
}  // namespace

void mark_busy(int delta) {
  if (!g_table || g_self < 0) return;
  // The time of the first mark: the stamp goes first, so a reader never
  // sees the count with an older one.
  if (delta > 0 && g_table->busy[g_self].load(std::memory_order_acquire) <= 0)
    g_table->busy_since_ms[g_self].store(host_now_ms(), std::memory_order_release);
  g_table->busy[g_self].fetch_add(delta, std::memory_order_acq_rel);
}

void mark_due(uint64_t device_ms) {
  if (g_table && g_self >= 0) g_table->due_ms[g_self].store(device_ms, std::memory_order_release);
}

void set_wait_deadline(uint64_t device_ms) {
  if (g_table && g_self >= 0)
    g_table->wait_deadline_ms[g_self].store(device_ms, std::memory_order_seq_cst);
}

void mark_clock_woken(int delta) {
  if (!g_table || g_self < 0) return;
  if (delta > 0 && g_table->clock_woken[g_self].load(std::memory_order_acquire) <= 0)
    g_table->clock_woken_since_ms[g_self].store(host_now_ms(), std::memory_order_release);
  g_table->clock_woken[g_self].fetch_add(delta, std::memory_order_seq_cst);
}

void clock_stepped(Table* t) {
  if (t) t->clock_step_host_ms.store(host_now_ms(), std::memory_order_release);
}

bool slot_busy(const Table* t, uint32_t slot) {
  if (!t || slot >= kProcSlots) return false;
  constexpr int64_t kBusyLongestMs = 1000;
  const int64_t host = host_now_ms();
  if (t->busy[slot].load(std::memory_order_acquire) > 0 &&
      host - t->busy_since_ms[slot].load(std::memory_order_acquire) < kBusyLongestMs)
    return true;
  const uint64_t clock = t->clock_ms.load(std::memory_order_acquire);
  // The deadline before the woken count: a waiter drops its deadline only
  // after it counted itself woken.
  const uint64_t deadline = t->wait_deadline_ms[slot].load(std::memory_order_seq_cst);
  if (deadline != 0 && deadline <= clock &&
      host - t->clock_step_host_ms.load(std::memory_order_acquire) < kBusyLongestMs)
    return true;
  if (t->clock_woken[slot].load(std::memory_order_seq_cst) > 0 &&
      host - t->clock_woken_since_ms[slot].load(std::memory_order_acquire) < kBusyLongestMs)
    return true;
  // A thread not back a device second after its time (parked, stopped)
  // holds the clock no longer.
  constexpr uint64_t kDueLateMs = 1000;
  const uint64_t due = t->due_ms[slot].load(std::memory_order_acquire);
  const uint64_t now = t->clock_ms.load(std::memory_order_acquire);
  return due != 0 && due <= now && now - due < kDueLateMs;
}

void attach(Table* table, uint32_t selfSlot, BrokerCall call) {
  g_call = call;
  if (!table || g_table) return;
  g_self = selfSlot < kProcSlots ? static_cast<int>(selfSlot) : -1;
  g_table = table;
  std::thread(watcher, table, table->seq.load()).detach();
}

Table* table() { return g_table; }
int self_slot() { return g_self; }
BrokerCall broker() { return g_call; }

bool call(const std::vector<std::string>& request, std::vector<std::string>& answer) {
  answer.clear();
  if (!g_call) return false;
  answer = g_call(request);
  return !answer.empty();
}

}  // namespace ce::dev

namespace ce::detail {

using namespace ce::dev;

namespace {

bool same_name(const char16_t* stored, const std::u16string& name) {
  return name.size() < kNameChars &&
         std::char_traits<char16_t>::compare(stored, name.c_str(), name.size() + 1) == 0;
}

}  // namespace

DevObj::~DevObj() {
  Table* t = g_table;
  Lock lk(t);
  Obj& o = t->objs[index];
  if (o.kind == kFree || o.refs == 0) return;
  if (g_self >= 0 && o.holders[g_self]) --o.holders[g_self];
  if (--o.refs == 0) std::memset(static_cast<void*>(&o), 0, sizeof o);
}

DWORD DevObj::try_acquire(DWORD tid, uint64_t snapshot) {
  Table* t = g_table;
  Lock lk(t);
  Obj& o = t->objs[index];
  switch (o.kind) {
    case kEvent:
      if (o.signalled) {
        if (!o.manual) o.signalled = 0;
        return WAIT_OBJECT_0;
      }
      if (snapshot < o.pulse_gen) {
        if (o.manual) return WAIT_OBJECT_0;
        if (o.pulse_pending) {
          o.pulse_pending = 0;
          return WAIT_OBJECT_0;
        }
      }
      return WAIT_TIMEOUT;
    case kMutex:
      if (o.owner_tid != 0 && o.owner_tid != tid) return WAIT_TIMEOUT;
      o.owner_tid = tid;
      o.owner_slot = static_cast<uint32_t>(g_self + 1);
      ++o.recursion;
      if (o.abandoned) {
        o.abandoned = 0;
        return WAIT_ABANDONED;
      }
      return WAIT_OBJECT_0;
    case kSemaphore:
      if (o.count <= 0) return WAIT_TIMEOUT;
      --o.count;
      return WAIT_OBJECT_0;
    default: return WAIT_TIMEOUT;
  }
}

uint64_t DevObj::pulse_snapshot() {
  Lock lk(g_table);
  return g_table->objs[index].pulse_gen;
}

void DevObj::add_waiter(int d) {
  Lock lk(g_table);
  g_table->objs[index].waiters += d;
}

uint32_t DevObj::kind_code() const { return g_table->objs[index].kind; }

std::shared_ptr<DevObj> dev_create(uint32_t kind, const std::u16string& name,
                                   const std::function<void(Obj&)>& init, DWORD& error) {
  Table* t = g_table;
  error = ERROR_SUCCESS;
  if (name.size() >= kNameChars) {
    error = ERROR_INVALID_NAME;
    return nullptr;
  }
  Lock lk(t);
  int freeSlot = -1;
  for (uint32_t i = 0; i < kObjSlots; ++i) {
    Obj& o = t->objs[i];
    if (o.kind == kFree) {
      if (freeSlot < 0) freeSlot = static_cast<int>(i);
      continue;
    }
    if (!same_name(o.name, name)) continue;
    if (o.kind != kind) {
      error = ERROR_INVALID_HANDLE;
      return nullptr;
    }
    ++o.refs;
    if (g_self >= 0) ++o.holders[g_self];
    error = ERROR_ALREADY_EXISTS;
    return std::make_shared<DevObj>(i);
  }
  if (freeSlot < 0) {
    error = ERROR_NOT_ENOUGH_MEMORY;
    return nullptr;
  }
  Obj& o = t->objs[freeSlot];
  std::memset(static_cast<void*>(&o), 0, sizeof o);
  o.kind = kind;
  o.refs = 1;
  if (g_self >= 0) o.holders[g_self] = 1;
  std::memcpy(o.name, name.c_str(), 2 * (name.size() + 1));
  init(o);
  return std::make_shared<DevObj>(static_cast<uint32_t>(freeSlot));
}

std::shared_ptr<DevObj> dev_open(uint32_t kind, const std::u16string& name) {
  Table* t = g_table;
  Lock lk(t);
  for (uint32_t i = 0; i < kObjSlots; ++i) {
    Obj& o = t->objs[i];
    if (o.kind != kind || !same_name(o.name, name)) continue;
    ++o.refs;
    if (g_self >= 0) ++o.holders[g_self];
    return std::make_shared<DevObj>(i);
  }
  return nullptr;
}

bool dev_event_modify(DevObj& e, DWORD func) {
  Table* t = g_table;
  Lock lk(t);
  Obj& o = t->objs[e.index];
  switch (func) {
    case EVENT_SET: o.signalled = 1; break;
    case EVENT_RESET: o.signalled = 0; return true;
    case EVENT_PULSE:
      o.signalled = 0;
      if (o.waiters > 0) {
        ++o.pulse_gen;
        o.pulse_pending = o.manual ? 0 : 1;
      }
      break;
    default: return false;
  }
  bump(t);
  return true;
}

DWORD dev_release_mutex(DevObj& m, DWORD tid) {
  Table* t = g_table;
  Lock lk(t);
  Obj& o = t->objs[m.index];
  if (o.owner_tid != tid || o.recursion == 0) return ERROR_NOT_OWNER;
  if (--o.recursion == 0) {
    o.owner_tid = 0;
    o.owner_slot = 0;
    bump(t);
  }
  return ERROR_SUCCESS;
}

DWORD dev_release_semaphore(DevObj& s, LONG count, LPLONG previous) {
  Table* t = g_table;
  Lock lk(t);
  Obj& o = t->objs[s.index];
  if (count <= 0) return ERROR_INVALID_PARAMETER;
  if (count > o.maximum - o.count) return ERROR_TOO_MANY_POSTS;
  if (previous) *previous = o.count;
  o.count += count;
  bump(t);
  return ERROR_SUCCESS;
}

void dev_abandon_thread(DWORD tid) {
  Table* t = g_table;
  if (!t) return;
  Lock lk(t);
  bool any = false;
  for (auto& o : t->objs) {
    if (o.kind == kMutex && o.owner_tid == tid &&
        o.owner_slot == static_cast<uint32_t>(g_self + 1)) {
      o.owner_tid = 0;
      o.owner_slot = 0;
      o.recursion = 0;
      o.abandoned = 1;
      any = true;
    }
  }
  if (any) bump(t);
}

DWORD ProcObj::try_acquire(DWORD, uint64_t) {
  Lock lk(g_table);
  int s = find_process(g_table, id);
  return s < 0 || g_table->procs[s].state == kProcExited ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

bool primary_suspended() {
  Table* t = g_table;
  if (!t || g_self < 0 || static_cast<pid_t>(current_thread()->tid) != ::getpid()) return false;
  return __atomic_load_n(&t->procs[g_self].suspend, __ATOMIC_ACQUIRE) > 0;
}

void count_device_waiter(int delta) {
  if (g_table) g_table->timed_waiters.fetch_add(static_cast<uint32_t>(delta));
}

}  // namespace ce::detail
