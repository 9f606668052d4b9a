// A library whose static destructor takes a critical section and asks for
// the thread id, as the memory pool does when the process ends. Loaded by
// the kernel tests in a child process that then exits normally.
#include <unistd.h>

#include "ce/kernel.h"

namespace {

struct ExitProbe {
  CRITICAL_SECTION cs{};
  bool armed = false;
  ~ExitProbe() {
    if (!armed) return;
    EnterCriticalSection(&cs);
    const DWORD owner = cs.OwnerThread;
    const DWORD id = GetCurrentThreadId();
    LeaveCriticalSection(&cs);
    DeleteCriticalSection(&cs);
    if (id == 0 || owner != id) _exit(3);
  }
};

ExitProbe g_probe;

}  // namespace

extern "C" __attribute__((visibility("default"))) void ExitProbeArm() {
  InitializeCriticalSection(&g_probe.cs);
  g_probe.armed = true;
  (void)GetCurrentThreadId();
}
