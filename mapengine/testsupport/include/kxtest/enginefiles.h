// The map engine as tests that read map files need it: the standalone lock
// table, the platform's file hooks and a 1 MB heap region, all torn down
// after each test (mounts, in-image paths, heap hooks).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kx/enginefile.h"
#include "kx/enginelock.h"
#include "kx/fileservice.h"
#include "kx/heap.h"
#include "kx/imagepath.h"
#include "kxtest/engineheap.h"

namespace kxtest {

class EngineFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kxEngineLockTableInitStandalone();
    kxGetEngineFileHooks(&hooks);
    kxCEngineFile::InstallHooks(&hooks);
    kxtest::UseEngineHeap(region);
  }
  void TearDown() override {
    ImageMount::Shutdown();
    kxCPathTable::Clear();
    kxMemResetHooks();
  }

  kxFileHooks_t hooks{};  // installed by pointer
  std::vector<uint8_t> region = std::vector<uint8_t>(1 << 20);
};

}  // namespace kxtest
