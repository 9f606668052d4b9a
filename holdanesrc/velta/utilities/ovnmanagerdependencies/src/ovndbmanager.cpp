// Map-database manager; see ovndbmanager.h.
#include "ovndbmanager.h"

#include <atomic>
#include <cstring>
#include <new>

#include "ce/kernel.h"
#include "kx/places/placeengine.h"
#include "kx/terrain/terrainjoin.h"
#include "kxdb/levellinks.h"
#include "ovnengineservices.h"
#include "ovnerrorlog.h"
#include "ovnosabstraction.h"
#include "ovnroutepath.h"

#define POST(message) ovnErrorLogPost("ovndbmanager", __LINE__, (message))

namespace {

// Each thread remembers the handle it was last given. The remembered handle
// is good while the process-wide generation has not moved: every change
// that can end a handle or its list entry (a release, Terminate, a new
// Initialize) moves it under the manager's lock, so a thread's repeated
// request needs neither the lock nor the list walk.
std::atomic<uint64_t> g_generation{1};

struct RememberedHandle {
  const ovnCDBManager* manager = nullptr;
  uint64_t generation = 0;
  kxCDbHandle* handle = nullptr;
};
thread_local RememberedHandle t_remembered;

}  // namespace

ovnCDBManager::~ovnCDBManager() { g_generation.fetch_add(1); }

int32_t ovnCDBManager::Lock() {
  if (m_pLock == nullptr) return 0;
  return ovnEnterCS(m_pLock);
}

int32_t ovnCDBManager::Unlock() {
  if (m_pLock == nullptr) return 0;
  return ovnLeaveCS(m_pLock);
}

int32_t ovnCDBManager::Initialize(uint32_t heapSize, uint32_t /*routingHeapSize*/,
                                  uint32_t trafficHeapSize, const char* const* paths,
                                  uint32_t count) {
  // A second start (a retry after a failed one, or a new list) first ends
  // what the earlier one left: its lock, blocks and engine were otherwise
  // lost, and the engine refuses a second instance.
  if ((m_pLock != nullptr || m_pEngine != nullptr || m_pHeapBlock != nullptr ||
       m_pTrafficBlock != nullptr || m_pHandles != nullptr) &&
      Terminate() != 0) {
    POST("Failed to stop the earlier sarvik start");
    return -1;
  }
  // Without memory for the lock the manager runs unlocked, as before.
  m_pLock = new (std::nothrow) CRITICAL_SECTION;
  if (m_pLock != nullptr && ovnInitCS(m_pLock) != 0) {
    delete m_pLock;
    m_pLock = nullptr;
    POST("Critical Section Failure for SarvikDB");
    return -1;
  }
  if (ovnVirtualAlloc(heapSize, &m_pHeapBlock) != 0) {
    m_pHeapBlock = nullptr;
    POST("Failed to allocate memory for sarvik heap");
    return -1;
  }
  kxEngineMemory_t heap;
  heap.m_pBlock = m_pHeapBlock;
  heap.m_nSize = heapSize;
  kxEngineMemory_t* traffic = nullptr;
  if (trafficHeapSize != 0) {
    if (ovnVirtualAlloc(trafficHeapSize, &m_pTrafficBlock) != 0) {
      m_pTrafficBlock = nullptr;
      POST("Failed to allocate sarvik traffic heap");
      return -1;
    }
    traffic = new (std::nothrow) kxEngineMemory_t;
    if (traffic == nullptr) {
      POST("Failed to Sarvik resource object");
      return -1;
    }
    traffic->m_pBlock = m_pTrafficBlock;
    traffic->m_nSize = trafficHeapSize;
  }
  g_generation.fetch_add(1);
  m_pEngine = kxCDbEngine::Create(&heap, 1, traffic, nullptr);
  delete traffic;  // the engine keeps what it needs
  if (m_pEngine == nullptr) {
    POST("Failed to create sarvik instance");
    return -1;
  }
  ovnRegisterRouteConfigReaders();
  ovnInstallRouteCorridorWalkers();
  ovnJoinEngineServices();
  kxUseEnginePlaces(true);  // the load opens the maps' place databases
  if (m_pEngine->Initialise(paths, static_cast<uint16_t>(count), 0) != 0) {
    POST("Failed to initialize sarvik");
    return -1;
  }
  kxInstallLevelLinksOfImages(m_pEngine->GetMapSet());
  // Map views get terrain, the clock and the clip buffers of this map set.
  kxStartMapSetDrawing(m_pEngine->MapSet());
  ovnJoinLoadedMaps(m_pEngine, paths, count);
  return 0;
}

int32_t ovnCDBManager::Terminate() {
  if (m_pEngine != nullptr) {
    ovnLeaveEngineServices();
    kxInstallLevelLinksOfImages(nullptr);
    if (m_pEngine->ShutDown() != 0) {
      POST("Failed to shutdown sarvik");
      return -1;
    }
    delete m_pEngine;  // lets the engine's factory build a new one later
    m_pEngine = nullptr;
    m_pMapSet = nullptr;
  }
  if (m_pHeapBlock != nullptr) {
    if (ovnVirtualFree(m_pHeapBlock) != 0) {
      POST("Failed to free the sarvik heap");
      return -1;
    }
    m_pHeapBlock = nullptr;
  }
  if (m_pTrafficBlock != nullptr) {
    if (ovnVirtualFree(m_pTrafficBlock) != 0) {
      POST("Failed to free sarvik traffic heap");
      return -1;
    }
    m_pTrafficBlock = nullptr;
  }
  if (Lock() != 0) {
    POST("Failed to get CS");
    return -1;
  }
  // The handles ended with the engine: only the entries are freed.
  g_generation.fetch_add(1);
  while (m_pHandles != nullptr) {
    ovnDBHandleEntry_t* next = m_pHandles->m_pNext;
    delete m_pHandles;
    m_pHandles = next;
  }
  if (Unlock() != 0) {
    POST("Failed to release CS");
    return -1;
  }
  if (m_pLock != nullptr) {
    ovnDeleteCS(m_pLock);
    delete m_pLock;
    m_pLock = nullptr;
  }
  return 0;
}

int32_t ovnCDBManager::GetDBHandle(kxCDbHandle** handle) {
  if (handle == nullptr) return -1;
  *handle = nullptr;
  if (t_remembered.manager == this && t_remembered.generation == g_generation.load()) {
    *handle = t_remembered.handle;
    return 0;
  }
  const uint32_t thread = GetCurrentThreadId();  // outside the lock: keeps it short
  if (Lock() != 0) {
    POST("Failed to get CS");
    return -1;
  }
  // Every early return below leaves through the unlock.
  int32_t result = -1;
  if (m_pEngine != nullptr && m_pEngine->IsInitialised()) {
    ovnDBHandleEntry_t** tail = &m_pHandles;
    ovnDBHandleEntry_t* found = nullptr;
    for (ovnDBHandleEntry_t* e = m_pHandles; e != nullptr; e = e->m_pNext) {
      if (found == nullptr && e->m_nThreadID == thread && e->m_nReserved == 0) found = e;
      tail = &e->m_pNext;
    }
    if (found != nullptr) {
      *handle = found->m_pHandle;
      result = 0;
      t_remembered = RememberedHandle{this, g_generation.load(), found->m_pHandle};
    } else {
      auto* entry = new (std::nothrow) ovnDBHandleEntry_t;
      if (entry == nullptr) {
        POST("Failed to allocate memory");
      } else {
        kxCDbHandle* h = m_pEngine->CreateHandle(3);
        if (h == nullptr) {
          delete entry;
          POST("Failed to create DB Handle");
        } else {
          *entry = ovnDBHandleEntry_t{thread, 0, h, nullptr};
          *tail = entry;
          *handle = h;
          result = 0;
          t_remembered = RememberedHandle{this, g_generation.load(), h};
        }
      }
    }
  }
  if (Unlock() != 0) {
    POST("Failed to release CS");
    return -1;
  }
  return result;
}

int32_t ovnCDBManager::ReleaseDBHandle(kxCDbHandle* handle) {
  if (Lock() != 0) {
    POST("Failed to get CS");
    return -1;
  }
  int32_t result = 0;
  if (m_pEngine != nullptr && handle != nullptr) {
    const uint32_t thread = GetCurrentThreadId();
    ovnDBHandleEntry_t** link = &m_pHandles;
    while (*link != nullptr && !((*link)->m_nThreadID == thread && (*link)->m_nReserved == 0)) {
      link = &(*link)->m_pNext;
    }
    ovnDBHandleEntry_t* entry = *link;
    if (entry == nullptr || entry->m_pHandle != handle) {
      if (entry != nullptr) POST("Trying 2 free Handle from thread that did not obtain DB Handle");
      POST("Could not find DB Handle to Destroy");
      result = -1;
    } else {
      *link = entry->m_pNext;
      delete entry;
      g_generation.fetch_add(1);
      if (!m_pEngine->DestroyHandle(handle)) {
        POST("Failed to destroy DB Handle");
        result = -1;
      }
    }
  }
  if (Unlock() != 0) {
    POST("Failed to release CS");
    return -1;
  }
  return result;
}

kxCDbMapSet* ovnCDBManager::GetMapImageList() {
  return m_pEngine != nullptr ? m_pEngine->GetMapSet() : nullptr;
}

int32_t ovnCDBManager::CopyMapFile(kxCDbMapImage* image, char* buffer, uint32_t size,
                                   uint8_t fullPath) {
  if (image == nullptr) {
    if (size > 0) buffer[0] = 0;
    return 0;
  }
  const char* path = image->GetPath();
  if (path == nullptr) path = "";
  const char* slash = std::strrchr(path, '\\');
  if (slash != nullptr && std::strlen(slash) < size && fullPath == 0) {
    std::memcpy(buffer, slash + 1, std::strlen(slash));  // the name and its terminator
    return 1;
  }
  const size_t n = std::strlen(path);
  if (n < size) {
    std::memcpy(buffer, path, n + 1);
    return 1;
  }
  return 0;
}

int32_t ovnCDBManager::GetFirstMapFile(char* buffer, uint32_t size, uint8_t fullPath) {
  if (buffer == nullptr) return 0;
  if (m_pMapSet == nullptr) m_pMapSet = GetMapImageList();
  if (m_pMapSet == nullptr) {
    if (size > 0) buffer[0] = 0;
    return 0;
  }
  m_nNextMapFile = 0;
  return CopyMapFile(m_pMapSet->GetImageAt(m_nNextMapFile++), buffer, size, fullPath);
}

int32_t ovnCDBManager::GetNextMapFile(char* buffer, uint32_t size, uint8_t fullPath) {
  if (buffer == nullptr) return 0;
  if (m_pMapSet == nullptr) m_pMapSet = GetMapImageList();
  if (m_pMapSet == nullptr) {
    if (size > 0) buffer[0] = 0;
    return 0;
  }
  return CopyMapFile(m_pMapSet->GetImageAt(m_nNextMapFile++), buffer, size, fullPath);
}

int32_t ovnCDBManager::GetHandleEntryCount() {
  Lock();
  int32_t n = 0;
  for (ovnDBHandleEntry_t* e = m_pHandles; e != nullptr; e = e->m_pNext) ++n;
  Unlock();
  return n;
}
