// Test engine; see kxtest/testdbengine.h.
#include "kxtest/testdbengine.h"

namespace kxtest {

std::atomic<int32_t> TestDbEngine::s_nInitialiseResult{0};
std::atomic<int32_t> TestDbEngine::s_nShutDownResult{0};
std::atomic<int32_t> TestDbEngine::s_nBuilt{0};

TestMapSet::TestMapSet(const std::vector<std::string>& paths) {
  for (const auto& p : paths) m_images.push_back(new TestMapImage(p));
}

TestMapSet::~TestMapSet() {
  for (auto* i : m_images) delete i;
}

// Rewinds the single cursor that GetNextImage advances, so two walks over one map set cannot
// overlap.
kxCDbMapImage* TestMapSet::GetFirstImage() {
  m_next = 0;
  return GetNextImage();
}

kxCDbMapImage* TestMapSet::GetNextImage() {
  return m_next < m_images.size() ? m_images[m_next++] : nullptr;
}

kxCDbMapImage* TestMapSet::GetImageAt(uint32_t index) {
  return index < m_images.size() ? m_images[index] : nullptr;
}

kxCDbEngine* TestDbEngine::Build(const kxEngineMemory_t* heap, uint32_t loadMode,
                                 const kxEngineMemory_t* traffic, void*) {
  auto* e = new TestDbEngine();
  // Copied without a null check because kxCDbEngine::Create refuses a null heap before it calls
  // the builder. Only the descriptor is copied, not the block it points to.
  e->m_Heap = *heap;
  e->m_nLoadMode = loadMode;
  if (traffic != nullptr) {
    e->m_bHasTraffic = true;
    e->m_Traffic = *traffic;
  }
  ++s_nBuilt;
  return e;
}

TestDbEngine::~TestDbEngine() {
  // Frees the map set only while s_nShutDownResult is 0, which is why TestEngineScope resets that
  // before it deletes the engine.
  ShutDown();
  for (const kxCDbHandle* h : m_live) delete h;
}

int32_t TestDbEngine::Initialise(const char* const* paths, uint16_t count, uint32_t) {
  m_bInitialised = false;
  m_Paths.clear();
  // A null path is recorded as an empty string, so each recorded path keeps its index.
  for (uint16_t i = 0; i < count; ++i) m_Paths.emplace_back(paths[i] != nullptr ? paths[i] : "");
  // A forced failure still records the paths but returns before the map set is replaced.
  if (s_nInitialiseResult != 0) return s_nInitialiseResult;
  delete m_pMapSet;
  m_pMapSet = new TestMapSet(m_Paths);
  m_bInitialised = true;
  return 0;
}

kxCDbHandle* TestDbEngine::CreateHandle(uint32_t context) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_nLastHandleContext = context;
  // Handles need a loaded map set and a free place below the limit. The context above is recorded
  // even when the call is refused.
  if (m_pMapSet == nullptr || static_cast<int32_t>(m_live.size()) >= kMaxHandles) return nullptr;
  auto* h = new kxCDbHandle();
  m_live.insert(h);
  return h;
}

bool TestDbEngine::DestroyHandle(kxCDbHandle* handle) {
  std::lock_guard<std::mutex> lock(m_lock);
  // Only a handle found in the set is deleted, so a foreign pointer or a second call gets false.
  if (m_live.erase(handle) == 0) return false;
  delete handle;
  return true;
}

int32_t TestDbEngine::ShutDown() {
  // A forced failure returns before anything changes. A successful shut-down leaves live handles
  // to DestroyHandle or the destructor.
  if (s_nShutDownResult != 0) return s_nShutDownResult;
  m_bInitialised = false;
  delete m_pMapSet;
  m_pMapSet = nullptr;
  return 0;
}

int32_t TestDbEngine::LiveHandles() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return static_cast<int32_t>(m_live.size());
}

bool TestDbEngine::IsLive(const kxCDbHandle* handle) const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_live.count(handle) != 0;
}

TestEngineScope::TestEngineScope() : m_old(kxCDbEngine::InstallBuilder(&TestDbEngine::Build)) {
  TestDbEngine::s_nInitialiseResult = 0;
  TestDbEngine::s_nShutDownResult = 0;
}

TestEngineScope::~TestEngineScope() {
  TestDbEngine::s_nShutDownResult = 0;
  // Deletes an engine the test left behind, which also empties the slot for the next test; with
  // none, deleting null does nothing.
  delete kxCDbEngine::Instance();
  kxCDbEngine::InstallBuilder(m_old);
}

}  // namespace kxtest
