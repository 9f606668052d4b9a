// The map set: the engine's one object over all loaded maps. Its creation
// binds the engine to the platform services (files, synchronisation, log,
// clock, ini), installs the memory configuration and the file hooks, and
// builds the numbered engine locks; its teardown undoes all of it. It hands
// out database handles, keeps the ring of listeners told of loading (1),
// unloading (2) and teardown (0), and publishes the shared configuration
// text buffer. One per process, reached through kxCMapSet::Current().
// Creation, loading, listeners and teardown run on one thread; the handle
// ring has its own mutex.
#pragma once

#include <cstdint>

#include "kx/filehooks.h"
#include "kx/heap.h"
#include "kx/ossvc.h"
#include "kx/pool.h"

struct kxImageListEntry;
class kxCMapSet;

class kxCMapSetListener {
 public:
  virtual ~kxCMapSetListener() = default;
  // 0 teardown, 1 loading begins, 2 unloading.
  virtual void Notify(int32_t event) = 0;

  kxCMapSetListener* m_pNext = nullptr;  // ring link, null when not linked
};

// The layer registry a handle works on: the map set's own one, shared by
// the first handle, or a deep copy made with the handle's options (bit 0
// private layer-file state, bit 1 private external databases). Its layers
// come with map loading.
class kxCLayerRegistry {
 public:
  static kxCLayerRegistry* Create();
  kxCLayerRegistry* Clone(uint32_t options) const;
  static void Destroy(kxCLayerRegistry* registry);

  uint32_t m_options = 0;
  bool m_bCopy = false;
};

// A database handle (the least the map set needs): its ring link, its
// registry and whether that registry is the map set's own (shallow).
class kxCDbHandle {
 public:
  kxCDbHandle(kxCLayerRegistry* registry, kxCMapSet* set, bool shares);
  // Unlinks the handle from its map set's ring; a deep registry goes with it.
  virtual ~kxCDbHandle();

  kxCLayerRegistry* Registry() const { return m_pRegistry; }
  bool SharesRegistry() const { return m_bShares; }

  kxCDbHandle* m_pNext = nullptr;
  kxCLayerRegistry* m_pRegistry;
  kxCMapSet* m_pMapSet;
  bool m_bShares;
};

struct kxEngineConfig_t {
  // The memory configuration to install; null keeps the one installed (a
  // host that set its heap up itself).
  const kxMemoryConfig_t* memory = nullptr;
  int32_t pageCount = 8;  // database page cache pages (0 = 8)
  bool onUnit = false;    // running on the device
};

class kxCMapSet {
 public:
  static constexpr uint32_t kMinTextBufferBytes = 2000;
  enum : int32_t { kEventTeardown = 0, kEventLoading = 1, kEventUnloading = 2 };

  // The process's map set, or null.
  static kxCMapSet* Current();
  // A new map set over the image list (`imageCount` records; all are
  // mounted), which becomes the current one; null when one exists or a
  // creation step fails (what the steps before set up stays in place).
  static kxCMapSet* Create(const kxEngineConfig_t& config, const kxImageListEntry* images,
                           int32_t imageCount);
  // Tears the map set down and frees it; null-safe.
  static void Delete(kxCMapSet* set);

  // Marks the maps loaded after telling the listeners (1); 0. Unload tells
  // them (2), destroying every handle first when asked, and clears the flag.
  int32_t Load();
  void Unload(bool destroyHandles = false);
  bool IsLoaded() const { return m_bLoaded; }

  // A new handle (null when the maps are not loaded or without memory).
  // The first handle of the ring shares the map set's registry; while a
  // sharing handle exists, new ones get a deep copy made with `options`.
  kxCDbHandle* CreateHandle(uint32_t options);
  // False (destroying nothing) for the first handle of the ring, which
  // lives until the maps are unloaded.
  bool DestroyHandle(kxCDbHandle* handle);
  kxCDbHandle* FirstHandle() const;
  int32_t HandleCount() const;

  // Links the listener directly after the sentinel.
  void AddListener(kxCMapSetListener* listener);
  // Unlinks the given element from the ring and returns it (null when it is
  // not in the ring).
  kxCMapSetListener* TakeListener(kxCMapSetListener* listener);

  char* TextBuffer() { return m_text; }
  uint32_t TextBufferBytes() const { return m_textBytes; }
  kxCLayerRegistry* Registry() const { return m_pRegistry; }
  int32_t PageCount() const { return m_pageCount; }
  bool OnUnit() const { return m_bOnUnit; }
  // The clock functions installed at creation.
  const kxClockFunctions_t& Clock() const { return m_clock; }

 private:
  kxCMapSet() = default;
  ~kxCMapSet();
  void notifyAll(int32_t event);
  void linkHandle(kxCDbHandle* handle);
  friend class kxCDbHandle;
  void unlinkHandle(kxCDbHandle* handle);

  struct Sentinel : kxCMapSetListener {
    void Notify(int32_t) override {}
  } m_sentinel;
  kxCDbHandle* m_handles = nullptr;  // first handle of the ring, in order
  int32_t m_handleMutex = -1;
  kxCLayerRegistry* m_pRegistry = nullptr;
  bool m_bLoaded = false;
  bool m_bReleaseReader = true;
  bool m_bOnUnit = false;
  bool m_ownsMemory = false;
  int32_t m_pageCount = 8;
  char* m_text = nullptr;
  uint32_t m_textBytes = 0;
  kxClockFunctions_t m_clock{};
  kxFileHooks_t m_hooks{};
  int32_t* m_images = nullptr;  // mount ids of the image list
  int32_t m_imageCount = 0;
};
