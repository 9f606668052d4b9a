// The store/program split of the physical memory.
#include "ce/memdivision.h"

#include <atomic>

#include "ce/sysinfo.h"

namespace {

constexpr DWORD kPageSize = 4096;
std::atomic<DWORD> g_storePages{0};  // 0: not set, a quarter of the pages

DWORD TotalPages() {
  MEMORYSTATUS status{};
  GlobalMemoryStatus(&status);
  return status.dwTotalPhys / kPageSize;
}

}  // namespace

BOOL GetSystemMemoryDivision(LPDWORD storePages, LPDWORD ramPages, LPDWORD pageSize) {
  const DWORD total = TotalPages();
  DWORD store = g_storePages;
  // The quarter also applies when the stored value no longer fits the total. With 8192 pages, 2048
  // go to the store and 6144 to programs.
  if (store == 0 || store >= total) store = total / 4;
  if (storePages) *storePages = store;
  if (ramPages) *ramPages = total - store;
  if (pageSize) *pageSize = kPageSize;
  return TRUE;
}

DWORD SetSystemMemoryDivision(DWORD storePages) {
  // Refusing both ends leaves each side at least one page.
  if (storePages == 0 || storePages >= TotalPages()) return SYSMEM_FAILED;
  g_storePages = storePages;
  return SYSMEM_CHANGED;
}
