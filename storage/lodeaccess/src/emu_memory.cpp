// The emulation's memory: its record buffers and SQLite's own allocations
// go to the memory pool's heap calls, and both are counted for diagnosis.
// SQLite takes its allocator once per process, before it first starts; a
// process that started SQLite before the emulation keeps SQLite's own.
#include "emu_internal.h"

namespace lodeaccess::emu {

namespace {

std::atomic<uint32_t> g_emuBlocks{0};
std::atomic<uint32_t> g_sqliteBlocks{0};
bool g_sqliteRouted = false;

// SQLite asks a block's size back (xSize), which the pool's calls do not
// answer: each block carries it in front, 8 bytes to keep payloads aligned.
constexpr size_t kHead = 8;

void* SqlMalloc(int n) {
  if (n <= 0 || static_cast<size_t>(n) > 0xFFFFFFFFu - kHead) return nullptr;
  auto* b = static_cast<BYTE*>(__ovnHeapAlloc(static_cast<uint32_t>(n + kHead)));
  if (!b) return nullptr;
  std::memcpy(b, &n, sizeof n);
  g_sqliteBlocks.fetch_add(1, std::memory_order_relaxed);
  return b + kHead;
}

void SqlFree(void* p) {
  if (!p) return;
  __ovnHeapFree(static_cast<BYTE*>(p) - kHead);
  g_sqliteBlocks.fetch_sub(1, std::memory_order_relaxed);
}

int SqlSize(void* p) {
  if (!p) return 0;
  int n = 0;
  std::memcpy(&n, static_cast<BYTE*>(p) - kHead, sizeof n);
  return n;
}

void* SqlRealloc(void* p, int n) {
  if (!p) return SqlMalloc(n);
  if (n <= 0 || static_cast<size_t>(n) > 0xFFFFFFFFu - kHead) return nullptr;
  auto* b = static_cast<BYTE*>(
      __ovnHeapReAlloc(static_cast<BYTE*>(p) - kHead, static_cast<uint32_t>(n + kHead)));
  if (!b) return nullptr;  // the old block stays the caller's
  std::memcpy(b, &n, sizeof n);
  return b + kHead;
}

int SqlRoundup(int n) { return (n + 7) & ~7; }
int SqlInit(void*) { return SQLITE_OK; }
void SqlShutdown(void*) {}

const sqlite3_mem_methods kPoolMethods = {SqlMalloc,  SqlFree, SqlRealloc,  SqlSize,
                                          SqlRoundup, SqlInit, SqlShutdown, nullptr};

}  // namespace

void RouteSqliteMemory() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Refused (SQLITE_MISUSE) once SQLite has started in this process.
    g_sqliteRouted = sqlite3_config(SQLITE_CONFIG_MALLOC, &kPoolMethods) == SQLITE_OK;
  });
}

void* EmuAlloc(size_t n) {
  if (n >= 0xFFFFFFF0u) return nullptr;
  void* b = __ovnHeapAlloc(static_cast<uint32_t>(n));
  if (b) g_emuBlocks.fetch_add(1, std::memory_order_relaxed);
  return b;
}

void EmuFree(void* b) {
  if (!b) return;
  __ovnHeapFree(b);
  g_emuBlocks.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace lodeaccess::emu

namespace lodeaccess {

EmuMemoryUse EmuMemoryBlocks() {
  return EmuMemoryUse{emu::g_emuBlocks.load(), emu::g_sqliteBlocks.load(), emu::g_sqliteRouted};
}

}  // namespace lodeaccess
