// Threads, exit waits, mutexes, semaphores, named events, waits and
// critical sections of the OS abstraction: thin calls on the kernel, which
// owns every object; the caller owns the handles.
#include "ovndiag.h"
#include "ovnosabstraction.h"

// Passes each call straight to the Win32 kernel and keeps no state, so the handle returned by a
// create call is what links it to the later wait, release and close. Result conventions differ:
// single-object waits return the raw wait code, priority setting and the multiple wait return 0
// for success, and suspend, resume and event set return 1. Whether a thread has ended is read from
// its exit code, both by the running check and by the polling exit wait.
HANDLE ovnMutexCreate() { return CreateMutexW(nullptr, FALSE, nullptr); }
DWORD ovnMutexWait(HANDLE mutex, DWORD timeoutMs) { return WaitForSingleObject(mutex, timeoutMs); }
BOOL ovnMutexRelease(HANDLE mutex) { return ReleaseMutex(mutex); }
BOOL ovnMutexClose(HANDLE mutex) { return CloseHandle(mutex); }

HANDLE ovnSemaphoreCreate(int32_t initialCount, int32_t maximumCount) {
  return CreateSemaphoreW(nullptr, initialCount, maximumCount, nullptr);
}
DWORD ovnSemaphoreWait(HANDLE semaphore, DWORD timeoutMs) {
  return WaitForSingleObject(semaphore, timeoutMs);
}
// Adds exactly one to the count; at the maximum the kernel refuses and the count stays as it was.
BOOL ovnSemaphoreRelease(HANDLE semaphore) { return ReleaseSemaphore(semaphore, 1, nullptr); }
BOOL ovnSemaphoreClose(HANDLE semaphore) { return CloseHandle(semaphore); }

HANDLE ovnThreadCreate(uint32_t stackSize, LPTHREAD_START_ROUTINE start, void* arg,
                       int32_t priority, uint8_t resume) {
  // The thread starts suspended so that its priority is in force before its first instruction. A
  // non-zero stack size is taken as the reserve, not the commit; zero leaves the default.
  DWORD flags = CREATE_SUSPENDED | (stackSize ? STACK_SIZE_PARAM_IS_A_RESERVATION : 0u);
  HANDLE thread = CreateThread(nullptr, stackSize, start, arg, flags, nullptr);
  if (!thread) {
    OVN_OS_DIAG("Thread create failed");
    return nullptr;
  }
  // A new thread already runs at level 3.
  if (priority != THREAD_PRIORITY_NORMAL && !SetThreadPriority(thread, priority)) {
    OVN_OS_DIAG("Thread set priority failed");
    ovnThreadKill(thread);
    CloseHandle(thread);  // the caller never sees this handle
    return nullptr;
  }
  // ResumeThread returns the previous suspend count, 1 here, so only 0xFFFFFFFF means failure.
  // With resume 0 the caller must start the thread through ovnThreadResume.
  if (resume && ResumeThread(thread) == 0xFFFFFFFFu) {
    OVN_OS_DIAG("Thread resume failed");
    ovnThreadKill(thread);
    CloseHandle(thread);
    return nullptr;
  }
  return thread;
}

int32_t ovnThreadSetPriority(HANDLE thread, int32_t priority) {
  if (!SetThreadPriority(thread, priority)) {
    OVN_OS_DIAG("SetThreadPriority failed");
    return -1;
  }
  return 0;
}

int32_t ovnThreadGetPriority(HANDLE thread) { return GetThreadPriority(thread); }

int32_t ovnThreadSuspend(HANDLE thread) { return SuspendThread(thread) != 0xFFFFFFFFu ? 1 : 0; }
int32_t ovnThreadResume(HANDLE thread) { return ResumeThread(thread) != 0xFFFFFFFFu ? 1 : 0; }

int32_t ovnThreadKill(HANDLE thread) {
  DWORD code = 0;
  if (!GetExitCodeThread(thread, &code)) {
    OVN_OS_DIAG("GetExitCodeThread failed");
    return 0;
  }
  return TerminateThread(thread, code);
}

BOOL ovnThreadClose(HANDLE thread) { return CloseHandle(thread); }
int32_t ovnThreadIsValid(HANDLE) { return 1; }
BOOL ovnThreadSetQuantum(HANDLE thread, uint32_t quantumMs) {
  return CeSetThreadQuantum(thread, quantumMs);
}

int32_t ovnThreadIsRunning(HANDLE thread, int32_t* running) {
  DWORD code = 0;
  if (!GetExitCodeThread(thread, &code)) {
    OVN_OS_DIAG("GetExitCodeThread failed");
    return 0;
  }
  if (running) *running = code == OVN_THREAD_STILL_ACTIVE ? 1 : 0;
  return 1;
}

DWORD ovnThreadWait(HANDLE thread, DWORD timeoutMs) {
  return WaitForSingleObject(thread, timeoutMs);
}

DWORD ovnThreadWaitForExit(HANDLE thread, DWORD timeoutMs) {
  // Whole polls of 10 ms: 25 gives two, and anything under 10 gives none, so the thread is
  // terminated at once.
  const DWORD polls = timeoutMs / 10;
  for (DWORD i = 0; i < polls; ++i) {
    DWORD code = 0;
    BOOL read = GetExitCodeThread(thread, &code);
    if (read && code != OVN_THREAD_STILL_ACTIVE) return 0;
    // An unreadable exit code also leads to the terminate call and WAIT_TIMEOUT.
    if (!read) break;
    Sleep(10);
  }
  TerminateThread(thread, 0xFFFFFFFFu);
  return WAIT_TIMEOUT;
}

int32_t ovnInitCS(CRITICAL_SECTION* cs) {
  InitializeCriticalSection(cs);
  return 0;
}
int32_t ovnEnterCS(CRITICAL_SECTION* cs) {
  EnterCriticalSection(cs);
  return 0;
}
int32_t ovnLeaveCS(CRITICAL_SECTION* cs) {
  LeaveCriticalSection(cs);
  return 0;
}
int32_t ovnDeleteCS(CRITICAL_SECTION* cs) {
  DeleteCriticalSection(cs);
  return 0;
}
BOOL ovnTryEnterCS(CRITICAL_SECTION* cs) { return TryEnterCriticalSection(cs); }

HANDLE ovnNamedEventCreate(int32_t group, int32_t index, int32_t initialState,
                           int32_t manualReset) {
  if (group >= OVN_EVENT_GROUP_LIMIT) return nullptr;
  WCHAR name[MAX_PATH];
  // The process heap handle is part of the name, so the same group and index give the same event
  // within a process.
  ce_swprintf(name, MAX_PATH, u"E_%i_%i_%i",
              static_cast<int32_t>(reinterpret_cast<uintptr_t>(GetProcessHeap())), group, index);
  // Only the low byte of the initial state counts: 0x100 starts unsignalled, 0x101 signalled. For
  // a name that already exists the kernel ignores both state arguments.
  return CreateEventW(nullptr, manualReset, static_cast<uint8_t>(initialState) != 0, name);
}

int32_t ovnEventSet(HANDLE event) { return SetEvent(event) ? 1 : 0; }
BOOL ovnEventReset(HANDLE event) { return ResetEvent(event); }
BOOL ovnEventClose(HANDLE event) { return CloseHandle(event); }
DWORD ovnEventWait(HANDLE handle, DWORD timeoutMs) {
  return WaitForSingleObject(handle, timeoutMs);
}

int32_t ovnWaitMultiple(uint32_t count, const HANDLE* handles, DWORD timeoutMs, uint32_t* index) {
  if (count > OVN_WAIT_MULTIPLE_LIMIT) return -1;
  DWORD r = WaitForMultipleObjects(count, handles, FALSE, timeoutMs);
  if (r < count) {
    if (index) *index = r;
    return 0;
  }
  // A timeout comes back as WAIT_TIMEOUT, and the kernel's 0xFFFFFFFF failure turns into -1, the
  // same answer as for too many handles.
  return static_cast<int32_t>(r);
}
