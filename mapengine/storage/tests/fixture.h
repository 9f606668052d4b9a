// Shared fixture of the storage tests: a device root in a temporary folder,
// the engine's file hooks installed, and every mount gone afterwards.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "kx/enginefile.h"
#include "kx/enginelock.h"
#include "kx/fileservice.h"
#include "kx/imagepath.h"
#include "kxtest/mapfiles.h"

class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kxEngineLockTableInitStandalone();
    kxGetEngineFileHooks(&hooks);
    kxCEngineFile::InstallHooks(&hooks);
    kxSetEngineErrorCallback(&StorageTest::OnError);
    errors().clear();
  }
  void TearDown() override {
    ImageMount::Shutdown();
    kxCPathTable::Clear();
    kxSetEngineErrorCallback(nullptr);
  }
  static std::vector<int32_t>& errors() {
    static std::vector<int32_t> e;
    return e;
  }
  static void OnError(int32_t code) { errors().push_back(code); }

  kxtest::DeviceRoot root;
  kxFileHooks_t hooks{};
};
