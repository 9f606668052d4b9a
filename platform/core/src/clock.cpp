// The platform clock (host monotonic time or a virtual clock that tests
// move by hand) and the multimedia timers that run on it. Timers live on
// one timer thread per process, started on first use; a virtual clock step
// wakes every timed wait of the kernel stand-in (the clock queue).
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "ce/clock.h"
#include "ce/settledsleep.h"
#include "ce/kernel.h"
#include "ce/time.h"
#include "ce/devicewide.h"
#include "devicewide_internal.h"
#include "internal.h"

namespace ce {
namespace {

using steady = std::chrono::steady_clock;

const steady::time_point g_start = steady::now();
std::atomic<bool> g_virtual{false};
std::atomic<uint64_t> g_virtual_now{0};  // written under klock
// Host UTC (100 ns since 1601) when the virtual clock was switched on, and
// the virtual time then: device time follows the virtual clock.
uint64_t g_virtual_utc_base = 0;
uint64_t g_virtual_ms_base = 0;

uint64_t real_now_ms() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(steady::now() - g_start).count());
}

// The device's clock, when the broker runs one for every program.
dev::Table* device_clock() {
  dev::Table* t = dev::table();
  return t && t->clock_virtual.load(std::memory_order_acquire) ? t : nullptr;
}
bool any_virtual() { return g_virtual.load() || device_clock(); }

struct Timer {
  UINT id;
  uint64_t due;
  UINT period;
  bool periodic;
  LPTIMECALLBACK callback;
  DWORD_PTR user;
  UINT flags;
};

// All guarded by klock.
std::map<UINT, Timer>& timers() {
  static auto* t = new std::map<UINT, Timer>;
  return *t;
}
UINT g_next_timer_id = 1;
UINT g_running_timer = 0;  // id whose callback runs now
// One-shot timers that fired and were not killed yet: killing them still
// succeeds, as callers stop a fired one-shot timer as a matter of course.
std::map<UINT, bool>& expired() {
  static auto* e = new std::map<UINT, bool>;
  return *e;
}
bool g_timer_thread_started = false;
std::thread::id g_timer_thread_id;
// The timer thread sleeps on the first; the second is woken when a callback
// ended or the timers changed.
detail::WaitQueue& timer_queue() {
  static auto* q = new detail::WaitQueue;
  return *q;
}
detail::WaitQueue& timer_done() {
  static auto* q = new detail::WaitQueue;
  return *q;
}

uint64_t earliest_due() {
  uint64_t best = UINT64_MAX;
  for (auto& [id, t] : timers()) best = std::min(best, t.due);
  return best;
}

void fire(const Timer& t) {
  if (t.flags & TIME_CALLBACK_EVENT_SET) {
    SetEvent(reinterpret_cast<HANDLE>(t.callback));
  } else if (t.flags & TIME_CALLBACK_EVENT_PULSE) {
    PulseEvent(reinterpret_cast<HANDLE>(t.callback));
  } else if (t.callback) {
    t.callback(t.id, 0, t.user, 0, 0);
  }
}

void timer_thread_main() {
  std::unique_lock lk(detail::klock());
  for (;;) {
    uint64_t now = clock_now_ms();
    Timer* due = nullptr;
    for (auto& [id, t] : timers()) {
      if (t.due <= now && (!due || t.due < due->due)) due = &t;
    }
    if (!due) {
      detail::block(lk, timer_queue(), earliest_due());
      continue;
    }
    Timer t = *due;
    if (t.periodic) {
      due->due += t.period;
      // Behind on the host clock by more than a period: skip the missed
      // calls instead of firing a burst.
      if (!any_virtual() && due->due + t.period < now) due->due = now + t.period;
    } else {
      timers().erase(t.id);
      expired()[t.id] = true;
    }
    g_running_timer = t.id;
    lk.unlock();
    fire(t);
    lk.lock();
    g_running_timer = 0;
    detail::wake(timer_done());
  }
}

void ensure_timer_thread() {
  if (g_timer_thread_started) return;
  g_timer_thread_started = true;
  std::thread th(timer_thread_main);
  g_timer_thread_id = th.get_id();
  th.detach();
}

}  // namespace

uint64_t clock_now_ms() {
  if (g_virtual.load(std::memory_order_acquire)) return g_virtual_now.load();
  if (dev::Table* t = device_clock()) return t->clock_ms.load();
  return real_now_ms();
}

void virtual_clock_enable(uint64_t start_ms) {
  uint64_t utc = detail::host_utc_filetime();
  std::lock_guard lk(detail::klock());
  g_virtual_now = start_ms;
  g_virtual_ms_base = start_ms;
  g_virtual_utc_base = utc;
  g_virtual.store(true, std::memory_order_release);
  detail::wake(detail::clock_queue());
}

void virtual_clock_disable() {
  std::lock_guard lk(detail::klock());
  g_virtual.store(false, std::memory_order_release);
  detail::wake(detail::clock_queue());
}

bool virtual_clock_active() { return g_virtual.load(); }

void virtual_clock_advance(uint64_t ms) {
  std::unique_lock lk(detail::klock());
  if (!g_virtual.load()) return;
  const uint64_t target = g_virtual_now + ms;
  for (;;) {
    uint64_t next = std::min(target, std::max(earliest_due(), g_virtual_now.load()));
    g_virtual_now = next;
    detail::uncount_passed_deadlines();
    detail::wake(detail::clock_queue());
    // Let the timer thread run everything due by now before moving on.
    while (g_running_timer != 0 || earliest_due() <= g_virtual_now)
      detail::block(lk, timer_done(), UINT64_MAX);
    if (g_virtual_now >= target) break;
  }
}

namespace {
std::atomic<uint32_t> g_timed_waiters{0};
// Every live timed waiter, under klock.
detail::TimedWaiter* g_timed_list = nullptr;
}  // namespace

uint32_t timed_waiters() { return g_timed_waiters.load(); }

namespace {
std::mutex g_settled_lock;
std::map<uint32_t, std::function<bool()>>& settled_threads() {
  static auto* m = new std::map<uint32_t, std::function<bool()>>;
  return *m;
}
}  // namespace

SettledWhile::SettledWhile(std::function<bool()> settled) : thread_(GetCurrentThreadId()) {
  std::lock_guard lk(g_settled_lock);
  auto& slot = settled_threads()[thread_];
  previous_ = std::move(slot);
  slot = std::move(settled);
}

SettledWhile::~SettledWhile() {
  std::lock_guard lk(g_settled_lock);
  if (previous_)
    settled_threads()[thread_] = std::move(previous_);
  else
    settled_threads().erase(thread_);
}

void sleep_settled(uint32_t ms) {
  const uint64_t end = clock_now_ms() + ms;
  const SettledWhile asleep([end] { return clock_now_ms() < end; });
  Sleep(ms);
}

namespace {
// A thread reading a standing virtual clock over and over (a busy wait on
// the tick count) can only go on once the clock moves: past kSpinReads
// reads of one tick, and while it keeps reading, it counts as settled.
// A thread that reads the clock now and then while it works never comes
// near the count within one tick.
constexpr uint32_t kSpinReads = 100000;
constexpr int64_t kSpinFreshNs = 5'000'000;  // host time since its latest read

int64_t host_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(steady::now().time_since_epoch())
      .count();
}

struct Spinner {
  std::atomic<uint64_t> at{UINT64_MAX};  // the tick it reads, once past the count
  std::atomic<int64_t> read_ns{0};
};

// Under g_settled_lock.
std::map<uint32_t, std::shared_ptr<Spinner>>& spinners() {
  static auto* m = new std::map<uint32_t, std::shared_ptr<Spinner>>;
  return *m;
}

struct SpinWatch {
  uint64_t last = UINT64_MAX;
  uint32_t reads = 0;
  uint32_t thread = 0;
  std::shared_ptr<Spinner> spinner;
  ~SpinWatch() {
    if (!spinner) return;
    std::lock_guard lk(g_settled_lock);
    spinners().erase(thread);
  }
};
thread_local SpinWatch t_spin;

// Counts the calling thread's reads of one tick.
uint64_t read_clock() {
  const uint64_t now = clock_now_ms();
  SpinWatch& w = t_spin;
  if (now != w.last) {
    w.last = now;
    w.reads = 0;
    if (w.spinner) w.spinner->at.store(UINT64_MAX, std::memory_order_relaxed);
    return now;
  }
  if (w.reads < kSpinReads) {
    ++w.reads;
    return now;
  }
  if (!any_virtual()) return now;
  if (!w.spinner) {
    w.spinner = std::make_shared<Spinner>();
    w.thread = GetCurrentThreadId();
    std::lock_guard lk(g_settled_lock);
    spinners()[w.thread] = w.spinner;
  }
  w.spinner->read_ns.store(host_ns(), std::memory_order_relaxed);
  w.spinner->at.store(now, std::memory_order_release);
  return now;
}
}  // namespace

bool thread_in_timed_wait(uint32_t thread) {
  std::lock_guard lk(detail::klock());
  for (const detail::TimedWaiter* w = g_timed_list; w; w = w->next)
    if (w->thread == thread) return true;
  return false;
}

bool thread_settled(uint32_t thread) {
  std::lock_guard lk(g_settled_lock);
  const auto it = settled_threads().find(thread);
  if (it != settled_threads().end() && it->second()) return true;
  const auto spin = spinners().find(thread);
  if (spin == spinners().end()) return false;
  const Spinner& s = *spin->second;
  return s.at.load(std::memory_order_acquire) == clock_now_ms() &&
         host_ns() - s.read_ns.load(std::memory_order_relaxed) < kSpinFreshNs;
}

namespace {
// Polls `done` on the host clock for at most `ms`.
template <typename Done>
bool await_host(uint32_t ms, Done done) {
  const auto until = steady::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (steady::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}
}  // namespace

bool await_timed_waiters(uint32_t n) {
  return await_host(5000, [n] { return g_timed_waiters.load() >= n; });
}

bool await_thread_timed_wait(uint32_t thread, uint32_t host_ms) {
  return await_host(host_ms, [thread] {
    std::lock_guard lk(detail::klock());
    for (const detail::TimedWaiter* w = g_timed_list; w; w = w->next)
      if (w->thread == thread && w->counted) return true;
    return false;
  });
}

namespace detail {

TimedWaiter::TimedWaiter(uint64_t deadline_ms)
    : deadline(deadline_ms), thread(GetCurrentThreadId()), next(g_timed_list) {
  if (next) next->prev = this;
  g_timed_list = this;
  count_device_waiter(1);
}

TimedWaiter::~TimedWaiter() {
  uncount();
  if (prev)
    prev->next = next;
  else
    g_timed_list = next;
  if (next) next->prev = prev;
  count_device_waiter(-1);
}

void TimedWaiter::count() {
  if (counted) return;
  counted = true;
  g_timed_waiters.fetch_add(1);
}

void TimedWaiter::uncount() {
  if (!counted) return;
  counted = false;
  g_timed_waiters.fetch_sub(1);
}

void uncount_passed_deadlines() {
  const uint64_t now = clock_now_ms();
  for (TimedWaiter* w = g_timed_list; w; w = w->next)
    if (w->deadline <= now) w->uncount();
}

namespace {
// Deadlines of this program's threads asleep on the device clock.
std::multiset<uint64_t>& armed_deadlines() {
  static auto* m = new std::multiset<uint64_t>;
  return *m;
}
void publish_deadline() {
  const auto& m = armed_deadlines();
  dev::set_wait_deadline(m.empty() ? 0 : std::max<uint64_t>(*m.begin(), 1));
}
struct WokenMark {
  bool on = false;
  ~WokenMark() {
    if (on) dev::mark_clock_woken(-1);
  }
};
thread_local WokenMark t_woken;
}  // namespace

bool arm_deadline(uint64_t deadline_ms) {
  if (deadline_ms == UINT64_MAX || !device_clock()) return false;
  armed_deadlines().insert(deadline_ms);
  publish_deadline();
  return true;
}

void disarm_deadline(uint64_t deadline_ms) {
  auto& m = armed_deadlines();
  const auto it = m.find(deadline_ms);
  if (it != m.end()) m.erase(it);
  publish_deadline();
}

void wait_again() {
  if (!t_woken.on) return;
  t_woken.on = false;
  dev::mark_clock_woken(-1);
}

void mark_woken(bool counted) {
  t_woken.on = true;
  if (!counted) dev::mark_clock_woken(1);
}

bool marked_woken() { return t_woken.on; }

uint64_t deadline_after(DWORD milliseconds) {
  if (milliseconds == INFINITE) return UINT64_MAX;
  return clock_now_ms() + milliseconds;
}

uint64_t host_deadline_ns(uint64_t deadline_ms) {
  if (any_virtual() || deadline_ms == UINT64_MAX) return 0;
  // steady_clock is CLOCK_MONOTONIC, the futex's clock.
  const auto at = g_start.time_since_epoch() + std::chrono::milliseconds(deadline_ms);
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(at).count());
}

uint64_t host_utc_filetime() {
  if (g_virtual.load()) {
    return g_virtual_utc_base + (g_virtual_now.load() - g_virtual_ms_base) * 10000u;
  }
  if (dev::Table* t = device_clock()) return t->utc_base + t->clock_ms.load() * 10000u;
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  uint64_t us = static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(since_epoch).count());
  return us * 10u + 116444736000000000ull;
}

}  // namespace detail
}  // namespace ce

DWORD GetTickCount() { return static_cast<DWORD>(ce::read_clock()); }
DWORD timeGetTime() { return static_cast<DWORD>(ce::read_clock()); }

MMRESULT timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK callback, DWORD_PTR user,
                      UINT flags) {
  (void)resolution;
  if (delay == 0 || delay > 1000000u || !callback) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  uint64_t now = ce::clock_now_ms();
  std::lock_guard lk(ce::detail::klock());
  ce::ensure_timer_thread();
  UINT id = ce::g_next_timer_id++;
  if (ce::g_next_timer_id == 0) ce::g_next_timer_id = 1;
  ce::timers()[id] =
      ce::Timer{id, now + delay, delay, (flags & TIME_PERIODIC) != 0, callback, user, flags};
  ce::detail::wake(ce::timer_queue());
  return id;
}

MMRESULT timeKillEvent(UINT timerId) {
  std::unique_lock lk(ce::detail::klock());
  bool known = ce::timers().erase(timerId) > 0;
  known = ce::expired().erase(timerId) > 0 || known;
  bool running = ce::g_running_timer == timerId;
  if (!known && !running) return MMSYSERR_INVALPARAM;
  if (std::this_thread::get_id() != ce::g_timer_thread_id) {
    while (ce::g_running_timer == timerId) ce::detail::block(lk, ce::timer_done(), UINT64_MAX);
  }
  // An advance may wait for no timer being due any more.
  ce::detail::wake(ce::timer_done());
  return TIMERR_NOERROR;
}

MMRESULT timeBeginPeriod(UINT) { return TIMERR_NOERROR; }
MMRESULT timeEndPeriod(UINT) { return TIMERR_NOERROR; }

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (!count) return FALSE;
  if (ce::virtual_clock_active() || ce::device_clock()) {
    count->QuadPart = static_cast<LONGLONG>(ce::clock_now_ms() * 1000u);
  } else {
    count->QuadPart = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - ce::g_start)
                          .count();
  }
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (!frequency) return FALSE;
  frequency->QuadPart = 1000000;
  return TRUE;
}
