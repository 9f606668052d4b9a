// The one clock behind every time-dependent platform call: GetTickCount,
// timeGetTime, Sleep, timed waits, multimedia timers, the performance
// counter and the system time. Tests swap it for a virtual clock that only
// moves when the test advances it, so nothing sleeps through real seconds.
#pragma once

#include <cstdint>

namespace ce {

// Milliseconds since the platform started (or since the virtual clock was
// switched on, plus its start value). The tick count is its low 32 bits.
uint64_t clock_now_ms();

// Switches every caller in this process to a virtual clock reading start_ms.
// A start close to 2^32 shows the tick count wrapping. Threads blocked in
// Sleep or timed waits keep waiting and see virtual time from now on.
void virtual_clock_enable(uint64_t start_ms = 0);
// Back to the host's monotonic clock.
void virtual_clock_disable();
bool virtual_clock_active();

// Moves the virtual clock forward. Time moves in steps to each timer due on
// the way, and the call returns only after the timer thread has run every
// callback due up to the new time, so a periodic timer of 10 ms fires exactly
// ten times over advance(100). Sleepers and timed waits whose deadline passed
// are woken (they run on their own threads; the caller does not wait for them).
// A timer callback must not Sleep or wait with a time-out on the virtual
// clock (the advance waits for the callback), nor advance it.
// Timers keep their due times across a switch between the clocks, so tests
// kill their timers before they leave the virtual clock.
void virtual_clock_advance(uint64_t ms);

// Threads blocked now in Sleep or in a wait with a finite time-out that
// nothing has woken yet. Tests use it to know a thread has reached its
// timed wait before they advance. A thread stops counting as soon as a
// clock step passes its deadline or what it waits for wakes it, before it
// gets to run, and counts again when it next blocks: after an advance the
// count is back up only once the threads it woke have done their work.
uint32_t timed_waiters();
// Waits (on the host clock, at most 5 s) until at least n threads are
// blocked in Sleep or timed waits, as timed_waiters counts them; false when
// that did not happen in time.
bool await_timed_waiters(uint32_t n);
// The same for one thread (GetCurrentThreadId), waiting at most host_ms:
// true once it is blocked in Sleep or a timed wait that nothing has woken
// yet, so a test stepping the clock for that thread is not misled by others
// that come and go.
bool await_thread_timed_wait(uint32_t thread, uint32_t host_ms = 5000);

// RAII helper for tests: virtual clock for the lifetime of the object.
class VirtualClockScope {
 public:
  explicit VirtualClockScope(uint64_t start_ms = 0) { virtual_clock_enable(start_ms); }
  ~VirtualClockScope() { virtual_clock_disable(); }
  VirtualClockScope(const VirtualClockScope&) = delete;
  VirtualClockScope& operator=(const VirtualClockScope&) = delete;
};

}  // namespace ce
