// The map engine started for a fuzz target or tool that reads map files:
// the standalone lock table, the platform's file hooks and an engine heap
// of `heapBytes`, all kept for the process's life.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kx/enginefile.h"
#include "kx/enginelock.h"
#include "kx/fileservice.h"
#include "kxtest/engineheap.h"

namespace kxtest {

inline void StartEngineFiles(size_t heapBytes) {
  kxEngineLockTableInitStandalone();
  static kxFileHooks_t hooks{};
  kxGetEngineFileHooks(&hooks);
  kxCEngineFile::InstallHooks(&hooks);
  static std::vector<uint8_t> region(heapBytes);
  UseEngineHeap(region);
}

}  // namespace kxtest
