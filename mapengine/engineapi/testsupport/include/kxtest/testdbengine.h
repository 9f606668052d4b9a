// Test engine for the callers of kx/engineinstance.h: a map engine instance that
// "loads" the listed image paths without reading them, hands out at most 16
// handles and records what it was created with. Install it for a scope
// with TestEngineScope.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "kx/engineinstance.h"

namespace kxtest {

class TestMapImage : public kxCDbMapImage {
 public:
  explicit TestMapImage(std::string path) : m_path(std::move(path)) {}
  const char* GetPath() const override { return m_path.c_str(); }

 private:
  std::string m_path;
};

class TestMapSet : public kxCDbMapSet {
 public:
  explicit TestMapSet(const std::vector<std::string>& paths);
  ~TestMapSet() override;
  kxCDbMapImage* GetFirstImage() override;
  kxCDbMapImage* GetNextImage() override;
  kxCDbMapImage* GetImageAt(uint32_t index) override;

 private:
  std::vector<TestMapImage*> m_images;
  size_t m_next = 0;
};

class TestDbEngine : public kxCDbEngine {
 public:
  ~TestDbEngine() override;
  using kxCDbEngine::Initialise;
  int32_t Initialise(const char* const* paths, uint16_t count, uint32_t reserved) override;
  kxCDbMapSet* GetMapSet() override { return m_pMapSet; }
  bool IsInitialised() const override { return m_bInitialised; }
  kxCDbHandle* CreateHandle(uint32_t context) override;
  bool DestroyHandle(kxCDbHandle* handle) override;
  int32_t ShutDown() override;

  // What Create was given.
  kxEngineMemory_t m_Heap;
  bool m_bHasTraffic = false;
  kxEngineMemory_t m_Traffic;
  uint32_t m_nLoadMode = 0;
  // What Initialise was given.
  std::vector<std::string> m_Paths;
  uint32_t m_nLastHandleContext = 0;

  int32_t LiveHandles() const;
  bool IsLive(const kxCDbHandle* handle) const;

  // Settings of the next engines built.
  static std::atomic<int32_t> s_nInitialiseResult;  // 0 loads
  static std::atomic<int32_t> s_nShutDownResult;
  // Engines built so far in this process (each Create that built one).
  static std::atomic<int32_t> s_nBuilt;

  static kxCDbEngine* Build(const kxEngineMemory_t* heap, uint32_t loadMode,
                            const kxEngineMemory_t* traffic, void* reserved);

 private:
  TestDbEngine() = default;
  bool m_bInitialised = false;
  TestMapSet* m_pMapSet = nullptr;
  mutable std::mutex m_lock;
  std::set<const kxCDbHandle*> m_live;
};

// Installs TestDbEngine::Build for the scope and resets its settings.
class TestEngineScope {
 public:
  TestEngineScope();
  ~TestEngineScope();

 private:
  kxCDbEngine::Builder m_old;
};

}  // namespace kxtest
