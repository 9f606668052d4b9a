// Process-wide engine slot and handle interface objects; see kx/engineinstance.h.
#include "kx/engineinstance.h"

#include <mutex>
#include <new>

#include "kx/core/allocseam.h"

namespace {
// Guards both the instance slot and the builder below.
std::mutex g_slotLock;
kxCDbEngine* g_pInstance = nullptr;
kxCDbEngine::Builder g_builder = nullptr;
}  // namespace

kxCDbInterface::kxCDbInterface(kxCDbHandle* handle)
    : m_pHandle(handle), m_pServices(kxCoreNew<kxCDbServices>(handle)) {}

kxCDbInterface::~kxCDbInterface() {
  kxUnlinkFromHandleList(this);
  kxCoreDelete(m_pServices);
}

// The handle owns its interface, so callers of GetEngineInterface must not delete it.
kxCDbHandle::~kxCDbHandle() { delete m_pInterface; }

kxCDbInterface* kxCDbHandle::MakeInterface() { return new (std::nothrow) kxCDbInterface(this); }

kxCDbInterface* kxCDbHandle::GetEngineInterface(kxCDbHandle* handle) {
  if (handle == nullptr) return nullptr;
  // Made on first request and then reused; a failed allocation leaves null, so the next call tries
  // again.
  if (handle->m_pInterface == nullptr) handle->m_pInterface = handle->MakeInterface();
  return handle->m_pInterface;
}

kxCDbEngine* kxCDbEngine::Create(const kxEngineMemory_t* heap, uint32_t loadMode,
                                 const kxEngineMemory_t* traffic, void* reserved) {
  std::lock_guard<std::mutex> lock(g_slotLock);
  // An existing engine is returned before the arguments are looked at, so even a null heap gets
  // it.
  if (g_pInstance != nullptr) return g_pInstance;
  if (heap == nullptr || heap->m_pBlock == nullptr || heap->m_nSize == 0) return nullptr;
  if (g_builder == nullptr) return nullptr;
  // The builder runs under g_slotLock and must not call Create, Instance or InstallBuilder, which
  // would lock it again.
  g_pInstance = g_builder(heap, loadMode, traffic, reserved);
  return g_pInstance;
}

kxCDbEngine* kxCDbEngine::Instance() {
  std::lock_guard<std::mutex> lock(g_slotLock);
  return g_pInstance;
}

kxCDbEngine::Builder kxCDbEngine::InstallBuilder(Builder builder) {
  std::lock_guard<std::mutex> lock(g_slotLock);
  Builder old = g_builder;
  g_builder = builder;
  return old;
}

kxCDbEngine::~kxCDbEngine() {
  std::lock_guard<std::mutex> lock(g_slotLock);
  // Frees the slot for the next Create. This base destructor runs after the derived one, during
  // which Instance still returns the object.
  if (g_pInstance == this) g_pInstance = nullptr;
}
