// Shared fixture of the map catalogue tests: a device root in a temporary
// folder, the engine's file hooks installed, a map set, and every mount and
// registration gone afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kx/enginefile.h"
#include "kx/enginelock.h"
#include "kx/fileservice.h"
#include "kx/heap.h"
#include "kx/imagepath.h"
#include "kx/maps/mapset.h"
#include "kx/platformsvc.h"
#include "kxtest/mapfiles.h"
#include "kxtest/engineheap.h"

namespace mt {

// An ini service whose shared text buffer has the given size.
class SizedIni : public kxCIniService {
 public:
  explicit SizedIni(uint32_t bytes) : m_text(bytes) {}
  char* GetSharedBuffer(uint32_t* size) override {
    if (size) *size = static_cast<uint32_t>(m_text.size());
    return m_text.data();
  }

 private:
  std::vector<char> m_text;
};

class SizedIniServices : public kxCPlatformServices {
 public:
  explicit SizedIniServices(uint32_t bytes) : m_bytes(bytes) {}
  kxCIniService* CreateIniService() override { return new SizedIni(m_bytes); }

 private:
  uint32_t m_bytes;
};

}  // namespace mt

class MapsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kxEngineLockTableInitStandalone();
    static kxFileHooks_t hooks{};  // the installed table is kept by pointer
    kxGetEngineFileHooks(&hooks);
    kxCEngineFile::InstallHooks(&hooks);
    kxSetFileHooks(&hooks);
    // The engine heap, as the map set's creation configures it.
    kxtest::UseEngineHeap(region);
    set = kxCMapSet::Create(kxEngineConfig_t{}, nullptr, 0);
    ASSERT_NE(set, nullptr);
  }
  void TearDown() override {
    kxCMapSet::Delete(set);
    ImageMount::Shutdown();
    kxCPathTable::Clear();
    kxMemResetHooks();
  }
  // Writes a map image of ini-text members and mounts it; its id.
  int32_t MountImage(const std::string& path,
                     const std::vector<std::pair<std::string, std::string>>& members) {
    std::vector<kxtest::ImageMember> m;
    for (const auto& [name, text] : members)
      m.push_back({name, kxtest::Bytes(text.begin(), text.end())});
    root.Write(path, kxtest::BuildMapImage(m));
    return ImageMount::Mount(path.c_str());
  }

  std::vector<uint8_t> region = std::vector<uint8_t>(1 << 20);
  kxtest::DeviceRoot root;
  kxCMapSet* set = nullptr;
};
