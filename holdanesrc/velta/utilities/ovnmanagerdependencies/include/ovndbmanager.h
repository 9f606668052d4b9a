// Map-database manager: owns the navigation application's map engine. It
// reserves the engine's memory blocks up front (the engine never asks the
// system for memory while it runs), creates and initialises the engine with
// the map image list, and gives every calling thread its own map database
// handle, since the engine's handles must not be shared between threads.
//
// Lifecycle: constructed empty -> Initialize (start-up thread) -> handles
// taken and released from any thread -> Terminate (start-up thread, or with
// every component suspended) -> deleted. Handles and the map set of the
// engine end with Terminate; a thread that held one asks again.
//
// Concurrency: GetDBHandle and ReleaseDBHandle serialise on the manager's
// lock, which also covers the engine's own handle calls; a thread asking
// again for the handle it holds is answered from what it remembers, without
// the lock, until any handle is released or the engine is stopped. Initialize,
// Terminate and the map file listing take no lock.
// Results: 0 or -1; failures are posted with the source "ovndbmanager".
#pragma once

#include <cstdint>

#include "ce/kernel.h"
#include "kx/engineinstance.h"

struct ovnDBHandleEntry_t {
  uint32_t m_nThreadID;
  uint32_t m_nReserved;  // always 0; only such entries are matched
  kxCDbHandle* m_pHandle;
  ovnDBHandleEntry_t* m_pNext;
};

class ovnCDBManager {
 public:
  ovnCDBManager() = default;
  // Ends what its threads remember of their handles (nothing else).
  ~ovnCDBManager();
  ovnCDBManager(const ovnCDBManager&) = delete;
  ovnCDBManager& operator=(const ovnCDBManager&) = delete;

  // Routing heap size is handed on but not used; traffic heap size 0: none.
  // A manager started before (also by a start that failed) is stopped
  // first, its handles ending with it; -1 when that stop fails.
  int32_t Initialize(uint32_t heapSize, uint32_t routingHeapSize, uint32_t trafficHeapSize,
                     const char* const* paths, uint32_t count);
  int32_t Terminate();

  // The calling thread's handle, made on its first request; 0, or -1 with
  // a null handle.
  int32_t GetDBHandle(kxCDbHandle** handle);
  // Destroys the calling thread's handle; 0 or -1.
  int32_t ReleaseDBHandle(kxCDbHandle* handle);

  kxCDbMapSet* GetMapImageList();
  // The first (next) map image's file name, or its full path when asked or
  // when only the path fits; 1, or 0 when none or nothing fits (the buffer
  // is emptied when there is no image, left alone when it is too small).
  int32_t GetFirstMapFile(char* buffer, uint32_t size, uint8_t fullPath);
  int32_t GetNextMapFile(char* buffer, uint32_t size, uint8_t fullPath);

  // Live entries of the handle list (tests and diagnostics).
  int32_t GetHandleEntryCount();

 private:
  int32_t Lock();
  int32_t Unlock();
  int32_t CopyMapFile(kxCDbMapImage* image, char* buffer, uint32_t size, uint8_t fullPath);

  kxCDbEngine* m_pEngine = nullptr;
  void* m_pHeapBlock = nullptr;
  void* m_pTrafficBlock = nullptr;
  CRITICAL_SECTION* m_pLock = nullptr;
  ovnDBHandleEntry_t* m_pHandles = nullptr;
  kxCDbMapSet* m_pMapSet = nullptr;
  uint32_t m_nNextMapFile = 0;  // the map file walk's own place in the set
};
