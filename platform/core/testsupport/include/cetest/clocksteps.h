// Moving the virtual clock for one thread that waits on it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "ce/clock.h"
#include "ce/kernel.h"

namespace cetest {

// Runs `wait` on a thread of its own and moves the virtual clock `stepMs`
// at a time, each step only once that thread is back in Sleep or a timed
// wait (other threads' waits do not stand for it), at most `steps` times or
// until `wait` returns; a thread neither waiting nor done within `hostMs`
// of host time ends the stepping. The clock's reading as it returned.
inline uint64_t StepWhileItWaits(const std::function<void()>& wait, int steps,
                                 uint32_t stepMs = 100, uint32_t hostMs = 5000) {
  std::atomic<bool> done{false};
  std::atomic<uint32_t> id{0};
  std::atomic<uint64_t> finished{0};
  std::thread t([&] {
    id = GetCurrentThreadId();
    wait();
    finished = ce::clock_now_ms();
    done = true;
  });
  while (id == 0) std::this_thread::yield();
  // The last step usually lets `wait` return rather than wait again: look
  // for its end as well, or each call would sit out the whole bound.
  constexpr uint32_t kSliceMs = 20;
  for (int step = 0; step < steps && !done; ++step) {
    bool waiting = false;
    for (uint64_t spent = 0; !done && !waiting && spent < hostMs; spent += kSliceMs)
      waiting = ce::await_thread_timed_wait(id, kSliceMs);
    if (!waiting) break;
    ce::virtual_clock_advance(stepMs);
  }
  t.join();
  return finished;
}

}  // namespace cetest
