// Heaps and virtual memory. A heap counts the bytes of its live blocks
// against its maximum and knows its blocks, so a foreign or double free is
// refused instead of corrupting memory; the blocks themselves come from the
// C heap. Virtual memory is mmap: reserve maps the range inaccessible,
// commit gives pages their protection, release unmaps the whole range.
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>

#include "ce/kernel.h"
#include "internal.h"

using namespace ce::detail;

namespace {

struct HeapObj : KObject {
  HeapObj() : KObject(Kind::Heap) {}
  ~HeapObj() override {
    for (auto& [p, n] : blocks) std::free(p);
  }
  std::mutex m;
  SIZE_T maximum = 0;  // 0: growable
  SIZE_T used = 0;
  std::unordered_map<void*, SIZE_T> blocks;
};

HeapObj& process_heap() {
  static auto* h = new HeapObj;
  return *h;
}

// Asked on every LocalAlloc and LocalFree: the process id is read once (a
// system call each time showed in the remote-call profile).
uintptr_t process_heap_value() {
  static const uintptr_t value = 0x40000000u + (static_cast<uint32_t>(::getpid()) & 0x0FFFFFFFu);
  return value;
}

std::shared_ptr<HeapObj> heap_of(HANDLE h, HeapObj** raw) {
  if (reinterpret_cast<uintptr_t>(h) == process_heap_value()) {
    *raw = &process_heap();
    return nullptr;
  }
  auto obj = lookup_as<HeapObj>(h, Kind::Heap);
  *raw = obj.get();
  return obj;
}

struct Region {
  SIZE_T size;
  DWORD protect;
};
std::mutex g_vm_lock;

// Failure seams; a countdown of 0 is disarmed.
struct FailSeam {
  std::atomic<uint32_t> countdown{0};
  std::atomic<bool> failing{false};
  bool hit() {
    if (failing) return true;
    uint32_t n = countdown.load();
    while (n != 0 && !countdown.compare_exchange_weak(n, n - 1)) {
    }
    if (n == 1) failing = true;
    return n == 1;
  }
  void arm(uint32_t n) {
    failing = false;
    countdown = n;
  }
};
FailSeam g_fail_alloc, g_fail_protect, g_fail_local;
std::mutex g_sync_lock;
std::map<uint32_t, uint32_t> g_syncs;  // flags -> calls
std::map<uintptr_t, Region>& regions() {
  static auto* r = new std::map<uintptr_t, Region>;
  return *r;
}

int host_prot(DWORD protect) {
  switch (protect & 0xFF) {
    case PAGE_NOACCESS: return PROT_NONE;
    case PAGE_READONLY: return PROT_READ;
    case PAGE_READWRITE:
    case PAGE_WRITECOPY: return PROT_READ | PROT_WRITE;
    case PAGE_EXECUTE:
    case PAGE_EXECUTE_READ: return PROT_READ | PROT_EXEC;
    case PAGE_EXECUTE_READWRITE: return PROT_READ | PROT_WRITE | PROT_EXEC;
    default: return -1;
  }
}

SIZE_T page_size() { return static_cast<SIZE_T>(::sysconf(_SC_PAGESIZE)); }

// Region holding [p, p+n), or regions().end(). Under g_vm_lock.
std::map<uintptr_t, Region>::iterator region_of(uintptr_t p, SIZE_T n) {
  auto it = regions().upper_bound(p);
  if (it == regions().begin()) return regions().end();
  --it;
  if (p + n > it->first + it->second.size) return regions().end();
  return it;
}

bool protect_range(void* p, SIZE_T n, DWORD protect) {
  int prot = host_prot(protect);
  if (prot < 0) return false;
  if (::mprotect(p, n, prot) == 0) return true;
  // Hosts that refuse writable+executable pages: code buffers stay writable.
  return prot == (PROT_READ | PROT_WRITE | PROT_EXEC) &&
         ::mprotect(p, n, PROT_READ | PROT_WRITE) == 0;
}

}  // namespace

HANDLE HeapCreate(DWORD, SIZE_T, SIZE_T maximumSize) {
  auto h = std::make_shared<HeapObj>();
  h->maximum = maximumSize;
  HANDLE handle = add_handle(h);
  if (!handle) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return handle;
}

BOOL HeapDestroy(HANDLE heap) {
  HeapObj* raw = nullptr;
  auto h = heap_of(heap, &raw);
  if (!h) {  // unknown, or the process heap, which cannot be destroyed
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return CloseHandle(heap);
}

LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
  HeapObj* h = nullptr;
  auto keep = heap_of(heap, &h);
  if (!h) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  std::lock_guard lk(h->m);
  if (h->maximum && (bytes > h->maximum || h->used > h->maximum - bytes)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  void* p = (flags & HEAP_ZERO_MEMORY) ? std::calloc(1, bytes ? bytes : 1)
                                       : std::malloc(bytes ? bytes : 1);
  if (!p) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  h->blocks[p] = bytes;
  h->used += bytes;
  return p;
}

LPVOID HeapReAlloc(HANDLE heap, DWORD flags, LPVOID block, SIZE_T bytes) {
  HeapObj* h = nullptr;
  auto keep = heap_of(heap, &h);
  if (!h) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  std::lock_guard lk(h->m);
  auto it = h->blocks.find(block);
  if (it == h->blocks.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  SIZE_T old = it->second;
  if (bytes > old && h->maximum && (bytes - old > h->maximum - h->used)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if ((flags & HEAP_REALLOC_IN_PLACE_ONLY) && bytes > old) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  void* p = std::realloc(block, bytes ? bytes : 1);
  if (!p) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if ((flags & HEAP_ZERO_MEMORY) && bytes > old)
    std::memset(static_cast<char*>(p) + old, 0, bytes - old);
  h->blocks.erase(it);
  h->blocks[p] = bytes;
  h->used = h->used - old + bytes;
  return p;
}

BOOL HeapFree(HANDLE heap, DWORD, LPVOID block) {
  HeapObj* h = nullptr;
  auto keep = heap_of(heap, &h);
  if (!h) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!block) return TRUE;
  std::lock_guard lk(h->m);
  auto it = h->blocks.find(block);
  if (it == h->blocks.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  h->used -= it->second;
  std::free(it->first);
  h->blocks.erase(it);
  return TRUE;
}

SIZE_T HeapSize(HANDLE heap, DWORD, LPCVOID block) {
  HeapObj* h = nullptr;
  auto keep = heap_of(heap, &h);
  if (!h) return static_cast<SIZE_T>(-1);
  std::lock_guard lk(h->m);
  auto it = h->blocks.find(const_cast<void*>(block));
  return it == h->blocks.end() ? static_cast<SIZE_T>(-1) : it->second;
}

HANDLE GetProcessHeap() { return reinterpret_cast<HANDLE>(process_heap_value()); }

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
  if (g_fail_local.hit()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return HeapAlloc(GetProcessHeap(), (flags & LMEM_ZEROINIT) ? HEAP_ZERO_MEMORY : 0, bytes);
}

HLOCAL LocalFree(HLOCAL mem) { return HeapFree(GetProcessHeap(), 0, mem) ? nullptr : mem; }

// ---- virtual memory -------------------------------------------------------------

LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD type, DWORD protect) {
  if (g_fail_alloc.hit()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (size == 0 || host_prot(protect) < 0 || !(type & (MEM_RESERVE | MEM_COMMIT))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const SIZE_T page = page_size();
  std::lock_guard lk(g_vm_lock);
  if (address && !(type & MEM_RESERVE)) {
    // Commit inside a reserved range.
    uintptr_t p = reinterpret_cast<uintptr_t>(address) & ~(page - 1);
    SIZE_T n = ((reinterpret_cast<uintptr_t>(address) + size + page - 1) & ~(page - 1)) - p;
    if (region_of(p, n) == regions().end()) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return nullptr;
    }
    if (!protect_range(reinterpret_cast<void*>(p), n, protect)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    return reinterpret_cast<void*>(p);
  }
  if (address) {  // reserving at a chosen address is not offered
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  SIZE_T n = (size + page - 1) & ~(page - 1);
  void* p = ::mmap(nullptr, n, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  DWORD prot = PAGE_NOACCESS;
  if (type & MEM_COMMIT) {
    if (!protect_range(p, n, protect)) {
      ::munmap(p, n);
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    prot = protect;
  }
  regions()[reinterpret_cast<uintptr_t>(p)] = Region{n, prot};
  return p;
}

BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD type) {
  std::lock_guard lk(g_vm_lock);
  uintptr_t p = reinterpret_cast<uintptr_t>(address);
  if (type == MEM_RELEASE) {
    auto it = regions().find(p);
    if (it == regions().end() || size != 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    ::munmap(address, it->second.size);
    regions().erase(it);
    return TRUE;
  }
  if (type == MEM_DECOMMIT) {
    const SIZE_T page = page_size();
    uintptr_t b = p & ~(page - 1);
    auto it = region_of(b, 1);
    if (it == regions().end()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    SIZE_T n = size ? ((p + size + page - 1) & ~(page - 1)) - b : it->first + it->second.size - b;
    if (region_of(b, n) == regions().end()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    ::madvise(reinterpret_cast<void*>(b), n, MADV_DONTNEED);
    ::mprotect(reinterpret_cast<void*>(b), n, PROT_NONE);
    return TRUE;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

BOOL VirtualProtect(LPVOID address, SIZE_T size, DWORD newProtect, PDWORD oldProtect) {
  if (g_fail_protect.hit()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  const SIZE_T page = page_size();
  uintptr_t p = reinterpret_cast<uintptr_t>(address) & ~(page - 1);
  SIZE_T n = ((reinterpret_cast<uintptr_t>(address) + size + page - 1) & ~(page - 1)) - p;
  std::lock_guard lk(g_vm_lock);
  auto it = region_of(p, n);
  if (it == regions().end() || size == 0 ||
      !protect_range(reinterpret_cast<void*>(p), n, newProtect)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (oldProtect) *oldProtect = it->second.protect;
  it->second.protect = newProtect;
  return TRUE;
}

void CacheSync(int flags) {
  std::lock_guard lk(g_sync_lock);
  ++g_syncs[static_cast<uint32_t>(flags)];
}

uint32_t ce::cache_syncs(uint32_t flags) {
  std::lock_guard lk(g_sync_lock);
  uint32_t n = 0;
  for (const auto& [f, calls] : g_syncs)
    if ((f & flags) == flags) n += calls;
  return n;
}

void ce::fail_virtual_alloc_from(uint32_t n) { g_fail_alloc.arm(n); }
void ce::fail_virtual_protect_from(uint32_t n) { g_fail_protect.arm(n); }
void ce::fail_local_alloc_from(uint32_t n) { g_fail_local.arm(n); }

void GetSystemInfo(LPSYSTEM_INFO info) {
  std::memset(info, 0, sizeof(*info));
  info->wProcessorArchitecture = 5;  // ARM, as the device reports
  info->dwPageSize = static_cast<DWORD>(page_size());
  info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(0x10000);
  info->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(0x7FFFFFFF);
  info->dwActiveProcessorMask = 1;
  info->dwNumberOfProcessors = 1;
  info->dwProcessorType = 2577;  // StrongARM-class id of the device family
  info->dwAllocationGranularity = 0x10000;
}

// The kernel copies the range out of this process: EFAULT for a byte that
// is not mapped readable, and nothing is touched from user space.
BOOL IsBadReadPtr(const void* address, UINT_PTR size) {
  if (size == 0) return FALSE;
  if (!address) return TRUE;
  const auto* p = static_cast<const uint8_t*>(address);
  uint8_t sink[4096];
  for (UINT_PTR done = 0; done < size;) {
    const size_t n = size_t(std::min<UINT_PTR>(size - done, sizeof sink));
    iovec local{sink, n};
    iovec remote{const_cast<uint8_t*>(p + done), n};
    const ssize_t got = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    if (got <= 0) {
      // Without the call (an old or locked-down kernel) a pipe write tells
      // the same: the kernel refuses to copy from an unreadable range.
      if (got < 0 && errno != EFAULT) {
        int fds[2];
        if (pipe(fds) != 0) return TRUE;
        const ssize_t w = write(fds[1], p + done, std::min<size_t>(n, 512));
        close(fds[0]);
        close(fds[1]);
        if (w <= 0) return TRUE;
        done += UINT_PTR(w);
        continue;
      }
      return TRUE;
    }
    done += UINT_PTR(got);
  }
  return FALSE;
}
