// Private heaps and virtual memory of the OS abstraction.
#include "ovndiag.h"
#include "ovnerrorlog.h"
#include "ovnosabstraction.h"

// Wraps the Win32 heap and virtual memory calls and turns their outcome into 0 or -1, with a
// message on failure. Heap creation differs: it passes on the kernel's handle, or null, without a
// message.
HANDLE ovnHeapCreate(uint32_t maximumSize) { return HeapCreate(HEAP_NO_SERIALIZE, 0, maximumSize); }

int32_t ovnHeapAlloc(HANDLE heap, uint8_t zero, uint32_t bytes, void** block) {
  // Unless zero is set, the block's contents are undefined.
  void* p = HeapAlloc(heap, zero ? HEAP_ZERO_MEMORY : 0u, bytes);
  if (block) *block = p;
  if (!p || !block) {
    OVN_OS_DIAG("Win32_OR_WCE HeapAlloc failed");
    return -1;
  }
  return 0;
}

int32_t ovnHeapFree(HANDLE heap, void** block) {
  if (!block || !HeapFree(heap, 0, *block)) {
    OVN_OS_DIAG("Win32_OR_WCE HeapFree failed");
    return -1;
  }
  return 0;
}

int32_t ovnHeapDestroy(HANDLE heap) {
  if (!HeapDestroy(heap)) {
    OVN_OS_DIAG("Win32_OR_WCE HeapDestroy failed");
    return -1;
  }
  return 0;
}

int32_t ovnVirtualAlloc(uint32_t bytes, void** address) {
  void* p = VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_NOACCESS);
  if (address) *address = p;
  if (!p || !address) {
    OVN_OS_DIAG("Win32_OR_WCE VirtualAlloc failed");
    return -1;
  }
  VirtualAlloc(p, bytes, MEM_COMMIT, PAGE_EXECUTE_READWRITE);
  return 0;
}

int32_t ovnVirtualFree(void* address) {
  // MEM_RELEASE requires size 0 and frees the whole reservation, so the address must be the base
  // that ovnVirtualAlloc stored.
  if (!VirtualFree(address, 0, MEM_RELEASE)) {
    ovnErrorLogPost(__FILE_NAME__, __LINE__, "Virtual Free Failure");
    return -1;
  }
  return 0;
}
