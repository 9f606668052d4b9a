// Kernel objects of the device's kernel, in process: handles, events,
// mutexes, semaphores, waits, threads, critical sections, interlocked
// operations, heaps and virtual memory. Handles are small integers below
// 2^32 (h32()/from_h32() convert them for 32-bit record slots). Every wait
// and sleep goes through the platform clock (ce/clock.h).
//
// What the stand-in does where the host cannot do what the device does:
// - Priorities (0-7, 3 normal) and quanta are stored and read back, not
//   enforced by the host scheduler.
// - SuspendThread on another, running thread raises its suspend count at
//   once; the thread parks at its next platform call that can block (Sleep,
//   a wait, SwitchToThread) and stays parked until ResumeThread brings the
//   count back to 0. A thread that never makes such a call keeps running.
// - TerminateThread sets the exit code and signals the thread's handle at
//   once; the thread parks for ever at its next blocking platform call and
//   never unwinds (as on the device, nothing it holds is released, except
//   kernel mutexes, which become abandoned). A thread that never makes such
//   a call keeps running unseen.
// - ExitThread in a thread made by CreateThread unwinds its stack (C++
//   destructors run) back to the thread's start.
// - A mutex whose owner ends is released; the next wait on it returns
//   WAIT_ABANDONED (+ index) and owns it.
#pragma once

#include "ce/error.h"
#include "ce/types.h"

// ---- handles -------------------------------------------------------------

#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0u
#define WAIT_ABANDONED 0x80u
#define WAIT_ABANDONED_0 0x80u
#define WAIT_TIMEOUT 258u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64u
#define STILL_ACTIVE 259u
#define STATUS_PENDING 259u

typedef struct _SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

BOOL CloseHandle(HANDLE h);

namespace ce {
// A handle in a 32-bit record slot; INVALID_HANDLE_VALUE is 0xFFFFFFFF.
uint32_t h32(HANDLE h);
HANDLE from_h32(uint32_t v);
}  // namespace ce

// ---- events, mutexes, semaphores, waits ---------------------------------

#define EVENT_PULSE 1u
#define EVENT_RESET 2u
#define EVENT_SET 3u

// Objects with the same name are one object within the process; a second
// create returns a new handle to it with last error 183. A name held by an
// object of another kind fails with ERROR_INVALID_HANDLE.
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES sa, BOOL manualReset, BOOL initialState, LPCWSTR name);
HANDLE OpenEventW(DWORD access, BOOL inherit, LPCWSTR name);
BOOL EventModify(HANDLE event, DWORD func);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
// Releases the threads waiting now (all for manual reset, one for auto reset)
// and leaves the event reset.
BOOL PulseEvent(HANDLE event);

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES sa, BOOL initialOwner, LPCWSTR name);
BOOL ReleaseMutex(HANDLE mutex);

HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES sa, LONG initialCount, LONG maximumCount,
                        LPCWSTR name);
BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LPLONG previousCount);

// WAIT_OBJECT_0 (+ index), WAIT_TIMEOUT (258) or WAIT_FAILED (0xFFFFFFFF).
// Wait-any takes the lowest signalled index and consumes only that object
// (an auto-reset event is reset, a semaphore count taken, a mutex owned).
// At most MAXIMUM_WAIT_OBJECTS handles; waitAll is not supported (fails).
DWORD WaitForSingleObject(HANDLE h, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

namespace ce {
// Wake-ups handed to blocked threads of this process so far. A change of an
// object wakes only the threads that wait for it; tests read this to see
// that nothing else was woken.
uint64_t wait_wakeups();
}  // namespace ce

// ---- threads --------------------------------------------------------------

typedef DWORD (*LPTHREAD_START_ROUTINE)(LPVOID param);
typedef LPTHREAD_START_ROUTINE PTHREAD_START_ROUTINE;

#define CREATE_SUSPENDED 0x00000004u
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000u

#define THREAD_PRIORITY_TIME_CRITICAL 0
#define THREAD_PRIORITY_HIGHEST 1
#define THREAD_PRIORITY_ABOVE_NORMAL 2
#define THREAD_PRIORITY_NORMAL 3
#define THREAD_PRIORITY_BELOW_NORMAL 4
#define THREAD_PRIORITY_LOWEST 5
#define THREAD_PRIORITY_ABOVE_IDLE 6
#define THREAD_PRIORITY_IDLE 7
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF
// CE's 256 levels; the eight above map onto 248-255.
#define CE_THREAD_PRIO_256_BASE 248

HANDLE CreateThread(LPSECURITY_ATTRIBUTES sa, DWORD stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID param, DWORD flags, LPDWORD threadId);
// Returns the previous suspend count, or 0xFFFFFFFF on failure.
DWORD ResumeThread(HANDLE thread);
DWORD SuspendThread(HANDLE thread);
BOOL TerminateThread(HANDLE thread, DWORD exitCode);
[[noreturn]] void ExitThread(DWORD exitCode);
// STILL_ACTIVE (259) while the thread runs.
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
BOOL SetThreadPriority(HANDLE thread, int32_t priority);
int32_t GetThreadPriority(HANDLE thread);
BOOL CeSetThreadPriority(HANDLE thread, int32_t priority);
int32_t CeGetThreadPriority(HANDLE thread);
BOOL CeSetThreadQuantum(HANDLE thread, DWORD milliseconds);
DWORD CeGetThreadQuantum(HANDLE thread);
// A pseudo handle for the calling thread, valid only in the calling thread.
HANDLE GetCurrentThread();
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();
HANDLE GetCurrentProcess();
// Duplicates a handle within this process (only source and target process
// GetCurrentProcess() are supported); the pseudo thread handle becomes real.
BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, PHANDLE target,
                     DWORD access, BOOL inherit, DWORD options);
#define DUPLICATE_CLOSE_SOURCE 0x1u
#define DUPLICATE_SAME_ACCESS 0x2u

void Sleep(DWORD milliseconds);
BOOL SwitchToThread();

// ---- critical sections ----------------------------------------------------

// Re-entrant; caller-owned. Not shared between processes.
typedef struct CRITICAL_SECTION {
  void* impl;
  DWORD OwnerThread;
  DWORD LockCount;
} CRITICAL_SECTION, *LPCRITICAL_SECTION;

void InitializeCriticalSection(LPCRITICAL_SECTION cs);
void DeleteCriticalSection(LPCRITICAL_SECTION cs);
void EnterCriticalSection(LPCRITICAL_SECTION cs);
void LeaveCriticalSection(LPCRITICAL_SECTION cs);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs);

// ---- interlocked ------------------------------------------------------------

LONG InterlockedIncrement(LONG volatile* target);
LONG InterlockedDecrement(LONG volatile* target);
LONG InterlockedExchange(LONG volatile* target, LONG value);
LONG InterlockedExchangeAdd(LONG volatile* target, LONG value);
LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand);
PVOID InterlockedExchangePointer(PVOID volatile* target, PVOID value);
PVOID InterlockedCompareExchangePointer(PVOID volatile* target, PVOID exchange, PVOID comparand);

// ---- heaps -------------------------------------------------------------------

#define HEAP_NO_SERIALIZE 0x00000001u
#define HEAP_GENERATE_EXCEPTIONS 0x00000004u
#define HEAP_ZERO_MEMORY 0x00000008u
#define HEAP_REALLOC_IN_PLACE_ONLY 0x00000010u

// A maximum of 0 makes a growable heap; otherwise the live bytes of the heap
// never exceed the maximum (HeapAlloc returns null, last error 8).
HANDLE HeapCreate(DWORD options, SIZE_T initialSize, SIZE_T maximumSize);
BOOL HeapDestroy(HANDLE heap);
LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
LPVOID HeapReAlloc(HANDLE heap, DWORD flags, LPVOID block, SIZE_T bytes);
// A block that the heap did not hand out fails with ERROR_INVALID_PARAMETER.
BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID block);
SIZE_T HeapSize(HANDLE heap, DWORD flags, LPCVOID block);
// The process heap's handle value is unique to the process (it is embedded
// in event names that must differ between processes).
HANDLE GetProcessHeap();
typedef HANDLE HLOCAL;
#define LMEM_FIXED 0x0000u
#define LMEM_ZEROINIT 0x0040u
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
HLOCAL LocalFree(HLOCAL mem);

// ---- virtual memory ------------------------------------------------------------

#define MEM_COMMIT 0x00001000u
#define MEM_RESERVE 0x00002000u
#define MEM_DECOMMIT 0x00004000u
#define MEM_RELEASE 0x00008000u
#define PAGE_NOACCESS 0x01u
#define PAGE_READONLY 0x02u
#define PAGE_READWRITE 0x04u
#define PAGE_WRITECOPY 0x08u
#define PAGE_EXECUTE 0x10u
#define PAGE_EXECUTE_READ 0x20u
#define PAGE_EXECUTE_READWRITE 0x40u
#define PAGE_NOCACHE 0x200u  // accepted; the host has no uncached pages

// Reserve maps the range inaccessible; commit (within a reserved range, or
// reserve-and-commit with a null address) gives it the protection.
// MEM_RELEASE takes the base address and size 0 and frees the whole range.
LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD type, DWORD protect);
BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD type);
BOOL VirtualProtect(LPVOID address, SIZE_T size, DWORD newProtect, PDWORD oldProtect);
// TRUE when any of the `size` bytes at `address` cannot be read (a null
// address with a non-zero size included); reads nothing itself.
BOOL IsBadReadPtr(const void* address, UINT_PTR size);

// Cache maintenance: the host keeps caches coherent itself, so the call only
// counts (ce::cache_syncs).
#define CACHE_SYNC_DISCARD 0x001u
#define CACHE_SYNC_INSTRUCTIONS 0x002u
#define CACHE_SYNC_WRITEBACK 0x004u
void CacheSync(int flags);

namespace ce {

// Calls of CacheSync so far whose flags include all of `flags`.
uint32_t cache_syncs(uint32_t flags);
// Test seams for exhausted memory: the n-th VirtualAlloc (or VirtualProtect)
// from now (1 = the next) fails, and every one after it, until disarmed
// with 0.
void fail_virtual_alloc_from(uint32_t n);
void fail_virtual_protect_from(uint32_t n);
// The same for LocalAlloc (last error 8).
void fail_local_alloc_from(uint32_t n);

}  // namespace ce

typedef struct _SYSTEM_INFO {
  WORD wProcessorArchitecture;
  WORD wReserved;
  DWORD dwPageSize;
  LPVOID lpMinimumApplicationAddress;
  LPVOID lpMaximumApplicationAddress;
  DWORD_PTR dwActiveProcessorMask;
  DWORD dwNumberOfProcessors;
  DWORD dwProcessorType;
  DWORD dwAllocationGranularity;
  WORD wProcessorLevel;
  WORD wProcessorRevision;
} SYSTEM_INFO, *LPSYSTEM_INFO;
void GetSystemInfo(LPSYSTEM_INFO info);
