// Sleeps of a thread that waits for nothing but the clock, which the window
// layer counts as settled (see wait_ui_idle).
#pragma once

#include <cstdint>

namespace ce {

// Sleeps `ms` as a thread with nothing to do until then (a synchronous
// sound): a window thread in it counts as settled while the clock is short
// of its end, since only the clock's moving can wake it. A plain Sleep keeps
// its thread busy: programs poll with it while their work runs elsewhere.
void sleep_settled(uint32_t ms);
// The clock time the thread `thread` (GetCurrentThreadId) sleeps to in
// sleep_settled; 0 when it does not.
uint64_t settled_until(uint32_t thread);

}  // namespace ce
