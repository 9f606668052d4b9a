// The navigation engine's thin layer over the kernel: multimedia timers,
// threads with CE priority levels 0-7 (0 time-critical, 3 normal, 7 idle),
// exit waits, mutexes, semaphores, named events, single and multiple waits,
// critical sections, private heaps and virtual memory.
// Every object except the timer record is the kernel handle itself, owned by
// the caller and closed with the matching call. Functions take no locks and
// may be called from any thread; timer callbacks run on the timer thread.
// Results: 0 success / -1 failure, except where a call returns the kernel's
// own result ("raw"), a handle (null on failure) or 1/0 (thread calls).
// Failures write "%s Ln:%d\r\n-->" lines to the debug port while bit 4 of
// ovnDebugZoneMask is set; ovnVirtualFree posts to the error log instead.
#pragma once

#include <windows.h>

#include <cstdint>

#define OVN_EVENT_GROUP_LIMIT 1000
#define OVN_WAIT_MULTIPLE_LIMIT 63
#define OVN_TIMER_RESOLUTION_MS 10u
#define OVN_THREAD_STILL_ACTIVE 259u

typedef struct ovnTimer_t {
  uint32_t m_uTimerID;  // multimedia timer id, 0 while none runs
  int32_t m_lDelay;     // ms between calls, or before the one call
  uint8_t m_bPeriodic;  // non-zero: periodic
  LPTIMECALLBACK m_pCallback;
  uint32_t m_uUser;    // handed to the callback
  uint8_t m_bRunning;  // 1 after a start, 0 after a stop
} ovnTimer_t;

// ---- timers (ovntimer) ------------------------------------------------------
ovnTimer_t* ovnTimerCreate(int32_t delayMs, uint8_t periodic, LPTIMECALLBACK callback,
                           uint32_t user);
int32_t ovnTimerStart(ovnTimer_t* timer);
int32_t ovnTimerStop(ovnTimer_t* timer);
int32_t ovnTimerDelete(ovnTimer_t* timer);
int32_t ovnSleep(uint32_t milliseconds);

// ---- mutexes and semaphores ------------------------------------------------
HANDLE ovnMutexCreate();
DWORD ovnMutexWait(HANDLE mutex, DWORD timeoutMs);
BOOL ovnMutexRelease(HANDLE mutex);
BOOL ovnMutexClose(HANDLE mutex);
HANDLE ovnSemaphoreCreate(int32_t initialCount, int32_t maximumCount);
DWORD ovnSemaphoreWait(HANDLE semaphore, DWORD timeoutMs);
BOOL ovnSemaphoreRelease(HANDLE semaphore);
BOOL ovnSemaphoreClose(HANDLE semaphore);

// ---- threads (ovnthread) ----------------------------------------------------
// Created suspended; a stack size other than 0 is a reservation. Priority 3
// is never set (it is the level a thread starts with). With resume 0 the
// thread stays suspended until ovnThreadResume.
HANDLE ovnThreadCreate(uint32_t stackSize, LPTHREAD_START_ROUTINE start, void* arg,
                       int32_t priority, uint8_t resume);
int32_t ovnThreadSetPriority(HANDLE thread, int32_t priority);
int32_t ovnThreadGetPriority(HANDLE thread);
int32_t ovnThreadSuspend(HANDLE thread);
int32_t ovnThreadResume(HANDLE thread);
// Terminates the thread with its own exit code read first; the terminate
// result, or 0 when the exit code cannot be read.
int32_t ovnThreadKill(HANDLE thread);
BOOL ovnThreadClose(HANDLE thread);
int32_t ovnThreadIsValid(HANDLE thread);
BOOL ovnThreadSetQuantum(HANDLE thread, uint32_t quantumMs);
// 1 with *running = 1 while the exit code is 259, 0 otherwise; 0 with
// *running untouched when the exit code cannot be read.
int32_t ovnThreadIsRunning(HANDLE thread, int32_t* running);
DWORD ovnThreadWait(HANDLE thread, DWORD timeoutMs);
// Polls the exit code every 10 ms for timeout/10 polls: 0 as soon as the
// thread has ended, else terminates it (exit code -1) and returns 258.
DWORD ovnThreadWaitForExit(HANDLE thread, DWORD timeoutMs);

// ---- critical sections -------------------------------------------------------
int32_t ovnInitCS(CRITICAL_SECTION* cs);
int32_t ovnEnterCS(CRITICAL_SECTION* cs);
int32_t ovnLeaveCS(CRITICAL_SECTION* cs);
int32_t ovnDeleteCS(CRITICAL_SECTION* cs);
BOOL ovnTryEnterCS(CRITICAL_SECTION* cs);

// ---- events and waits ----------------------------------------------------------
// The event named "E_<process heap>_<group>_<index>"; null when the group is
// 1000 or more. Only the low 8 bits of the initial state count.
HANDLE ovnNamedEventCreate(int32_t group, int32_t index, int32_t initialState, int32_t manualReset);
int32_t ovnEventSet(HANDLE event);
BOOL ovnEventReset(HANDLE event);
BOOL ovnEventClose(HANDLE event);
DWORD ovnEventWait(HANDLE handle, DWORD timeoutMs);
// Waits for any one handle: 0 with *index set; else the raw wait result
// (258 time-out, 0xFFFFFFFF failure); -1 for more than 63 handles.
int32_t ovnWaitMultiple(uint32_t count, const HANDLE* handles, DWORD timeoutMs, uint32_t* index);

// ---- heaps and virtual memory (ovnheap) ---------------------------------------
// Heaps without serialisation: one thread at a time per heap.
HANDLE ovnHeapCreate(uint32_t maximumSize);
// Only the low 8 bits of `zero` count.
int32_t ovnHeapAlloc(HANDLE heap, uint8_t zero, uint32_t bytes, void** block);
// Frees *block; the caller's pointer is left as it was.
int32_t ovnHeapFree(HANDLE heap, void** block);
int32_t ovnHeapDestroy(HANDLE heap);
// Reserves the range with no access, then commits it read/write/execute.
int32_t ovnVirtualAlloc(uint32_t bytes, void** address);
int32_t ovnVirtualFree(void* address);
