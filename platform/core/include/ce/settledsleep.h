// Waits of a thread that can end only when something outside it happens
// (the clock moves, another program answers): the window layer counts a
// window thread in one as settled (see wait_ui_idle).
#pragma once

#include <cstdint>
#include <functional>

namespace ce {

// While it lives, the calling thread counts as settled whenever `settled`
// holds (asked from other threads, so it reads only what it may share).
class SettledWhile {
 public:
  explicit SettledWhile(std::function<bool()> settled);
  ~SettledWhile();
  SettledWhile(const SettledWhile&) = delete;
  SettledWhile& operator=(const SettledWhile&) = delete;

 private:
  uint32_t thread_;
  std::function<bool()> previous_;
};

// Sleeps `ms` as a thread with nothing to do until then (a synchronous
// sound): settled while the clock is short of its end, since only the
// clock's moving can wake it. A plain Sleep keeps its thread busy: programs
// poll with it while their work runs elsewhere.
void sleep_settled(uint32_t ms);
// Whether the thread `thread` (GetCurrentThreadId) is settled now: in a
// SettledWhile, or reading a standing virtual clock over and over (a busy
// wait on GetTickCount, which only the clock's moving ends).
bool thread_settled(uint32_t thread);
// Whether the thread is in Sleep or a wait with a finite time-out: with the
// device's every thread asleep, only the clock can end it.
bool thread_in_timed_wait(uint32_t thread);

}  // namespace ce
