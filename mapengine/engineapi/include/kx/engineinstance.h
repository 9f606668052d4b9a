// The map engine instance, its map set and the per-thread map database
// handles, as the navigation engine's database manager uses them.
//
// Stand-in seam until the engine core lands: this target holds the calling
// contract (one instance per process, Create/Instance, handles made and
// destroyed by the instance, each handle's engine interface object). The
// instance itself is made by a builder that the program installs
// (kxCDbEngine::InstallBuilder); without one Create answers null, as for a
// failed engine. Tests install the test engine of kxtest/testdbengine.h.
//
// Threads: Create, Initialise and ShutDown run on the start-up thread;
// handles are made and destroyed under the caller's lock (the database
// manager's), and a handle is used only by the thread that made it.
#pragma once

#include <cstdint>

#include "kx/core/dbservices.h"

// A memory block given to the engine: address and size in bytes.
struct kxEngineMemory_t {
  void* m_pBlock = nullptr;
  uint32_t m_nSize = 0;
};

// One loaded map image.
class kxCDbMapImage {
 public:
  virtual ~kxCDbMapImage() = default;
  // 8-bit path: folder, backslash, file name.
  virtual const char* GetPath() const = 0;
};

// The engine's loaded map images; one iteration shared by all callers.
class kxCDbMapSet {
 public:
  virtual ~kxCDbMapSet() = default;
  virtual kxCDbMapImage* GetFirstImage() = 0;  // null when empty
  virtual kxCDbMapImage* GetNextImage() = 0;   // null at the end
};

class kxCDbHandle;
class kxIRoadNetwork;
class kxIPlaceSearchFactory;

// The engine interface object of a handle: the services of one thread's
// view of the map database. It is a node of the handle's circular list of
// interface objects and owns its service set (runtime heap; null when the
// heap had no room), whose services are made on first use. The road
// network and the place search objects are added by the engine core
// (kxdb/roadnetwork.h, kxdb/placesearch.h); until then none is present and
// every query on them fails.
class kxCDbInterface : public kxCDbListNode {
 public:
  explicit kxCDbInterface(kxCDbHandle* handle);
  // Unlinks the object from its list and releases the service set.
  ~kxCDbInterface() override;
  kxCDbInterface(const kxCDbInterface&) = delete;
  kxCDbInterface& operator=(const kxCDbInterface&) = delete;

  kxCDbHandle* GetHandle() const { return m_pHandle; }
  kxCDbServices* GetServices() const { return m_pServices; }
  virtual kxIRoadNetwork* GetRoadNetwork() { return nullptr; }
  virtual kxIPlaceSearchFactory* GetPlaceSearchFactory() { return nullptr; }

 private:
  kxCDbHandle* m_pHandle;
  kxCDbServices* m_pServices;
};

// One thread's map database handle, made and destroyed only by the engine.
class kxCDbHandle {
 public:
  kxCDbHandle() = default;
  virtual ~kxCDbHandle();
  kxCDbHandle(const kxCDbHandle&) = delete;
  kxCDbHandle& operator=(const kxCDbHandle&) = delete;

  // The first engine interface object of the handle, made on first use;
  // null for a null handle or when it cannot be made.
  static kxCDbInterface* GetEngineInterface(kxCDbHandle* handle);

 protected:
  // Makes the interface object of this handle (engines add their services).
  virtual kxCDbInterface* MakeInterface();

 private:
  kxCDbInterface* m_pInterface = nullptr;
};

class kxCDbEngine {
 public:
  typedef kxCDbEngine* (*Builder)(const kxEngineMemory_t* heap, uint32_t loadMode,
                                  const kxEngineMemory_t* traffic, void* reserved);

  // The process's one instance: the existing one, else a new one from the
  // installed builder. Null when the heap block has no address or no size,
  // when no builder is installed or the builder fails.
  static kxCDbEngine* Create(const kxEngineMemory_t* heap, uint32_t loadMode,
                             const kxEngineMemory_t* traffic, void* reserved);
  static kxCDbEngine* Instance();
  // Installs the builder of new instances; returns the previous one.
  static Builder InstallBuilder(Builder builder);

  // Clears the process-wide slot, so that Create builds anew.
  virtual ~kxCDbEngine();
  // 0 on success; anything else is a failure.
  virtual int32_t Initialise(const char* const* paths, uint16_t count, uint32_t reserved) = 0;
  virtual kxCDbMapSet* GetMapSet() = 0;
  virtual bool IsInitialised() const = 0;
  // A new handle, null when 16 are live or there are no maps.
  virtual kxCDbHandle* CreateHandle(uint32_t context) = 0;
  // True when the handle was the engine's and is destroyed.
  virtual bool DestroyHandle(kxCDbHandle* handle) = 0;
  // Frees the map set and the services; always 0.
  virtual int32_t ShutDown() = 0;

  static constexpr int32_t kMaxHandles = 16;

 protected:
  kxCDbEngine() = default;
};
