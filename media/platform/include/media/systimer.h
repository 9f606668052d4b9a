// One-shot timers of the media suite. Each timer owns a hidden window whose
// system timer delivers the expiry through the message loop of the thread
// that first started it; the expiry stops the timer and then calls the
// callback, so a callback that starts its timer again makes it periodic.
// Timers are used from that one thread.
#pragma once

#include <cstdint>

#include "media/sys.h"

struct SysTimer;
typedef int32_t (*SysTimerCallback)(void* user);

// Stores a new idle timer in *result: 0, 2 for a null result, 4 out of memory.
int32_t SysTimerCreate(SysTimer** result);
// Starts (or restarts) the timer: 2 for a null timer, callback or user
// value; 1 when the window or the system timer cannot be made; else 0.
int32_t SysTimerStart(SysTimer* timer, uint32_t milliseconds, SysTimerCallback callback,
                      void* user);
// 2 for null, 5 when the timer is not running, else 0.
int32_t SysTimerStop(SysTimer* timer);
// Stops it, destroys its window and frees it: 2 for null, else 0.
int32_t SysTimerDestroy(SysTimer* timer);
// 1 while started and not yet expired or stopped.
int32_t SysTimerIsRunning(const SysTimer* timer);
