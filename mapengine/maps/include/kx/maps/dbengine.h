// The map engine instance: one per process, made with the memory the engine
// may use, initialised with the list of map images, and asked for one map
// database handle per thread (at most 16 at a time). It owns the map set and
// the collection of loaded maps.
//
// Instances are made by the installed builder (kxCDbEngine::InstallBuilder);
// the default builder makes this engine, tests install their own
// (kxtest/testdbengine.h). Without a builder Create answers null, as for a
// failed engine.
//
// Threads: Create, Initialise and ShutDown run on the start-up thread;
// handles are made and destroyed on the threads that use them (the handle
// count has its own lock, so the limit holds under concurrent calls).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kx/layers/catalogue.h"
#include "kx/maps/dbhandle.h"

class kxCMapSet;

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
  // What the loaded image holds: 3 a place database (search groups), else
  // 1 the base map, else 2 added maps; 0 nothing loaded from it.
  virtual int32_t GetType() const { return 0; }
  // The box of its loaded maps: x from, x to, then y from, y to in the
  // engine's units (y the negated latitude); false when none was loaded.
  virtual bool GetBounds(double bounds[4]) const {
    (void)bounds;
    return false;
  }
};

// The engine's loaded map images. GetFirstImage/GetNextImage share one
// iteration among all callers; a walker that may meet another (a callee
// that walks too, another thread) keeps its own index with GetImageAt.
class kxCDbMapSet {
 public:
  virtual ~kxCDbMapSet() = default;
  virtual kxCDbMapImage* GetFirstImage() = 0;  // null when empty
  virtual kxCDbMapImage* GetNextImage() = 0;   // null at the end
  // The image at `index` in load order, null past the end.
  virtual kxCDbMapImage* GetImageAt(uint32_t index) = 0;
};

// A memory region of the engine's allocator: word, start, end.
struct kxMemRegion_t {
  uint32_t word = 0;
  uint8_t* start = nullptr;
  uint8_t* end = nullptr;
};

// What the engine is made with; handed to the map set.
struct kxEngineParams_t {
  int32_t usageLimit = -1;   // 90 % of the main block
  kxMemRegion_t regions[5];  // main, two static regions, second and third block
  int32_t databasePages = 8;
};

// Picks the map language from the languages of the loaded maps (first-seen
// order) and the image names; a negative answer keeps the default.
typedef int32_t (*kxLanguageChooser_t)(const int32_t* languages, uint16_t count,
                                       const char* const* names, uint16_t nameCount);

class kxCDbEngine {
 public:
  typedef kxCDbEngine* (*Builder)(const kxEngineMemory_t* heap, uint32_t loadMode,
                                  const kxEngineMemory_t* traffic, void* reserved);

  static constexpr int32_t kMaxHandles = 16;
  static constexpr int32_t kFailed = static_cast<int32_t>(0x80040003u);

  // The process's one instance: the existing one, else a new one from the
  // installed builder. Null when the heap block has no address or no size,
  // when no builder is installed or the builder fails.
  static kxCDbEngine* Create(const kxEngineMemory_t* heap, uint32_t loadMode,
                             const kxEngineMemory_t* traffic, void* reserved);
  static kxCDbEngine* Instance();
  // Installs the builder of new instances; returns the previous one.
  static Builder InstallBuilder(Builder builder);
  // The default builder: this engine over the given blocks (`reserved` is
  // a third block, a kxEngineMemory_t, or null).
  static kxCDbEngine* Build(const kxEngineMemory_t* heap, uint32_t loadMode,
                            const kxEngineMemory_t* traffic, void* reserved);

  // Shuts down and clears the process-wide slot, so that Create builds anew.
  virtual ~kxCDbEngine();
  kxCDbEngine(const kxCDbEngine&) = delete;
  kxCDbEngine& operator=(const kxCDbEngine&) = delete;

  // Mounts the images, agrees on a language and loads the maps; 0 on
  // success, kFailed otherwise.
  virtual int32_t Initialise(const char* const* paths, uint16_t count, uint32_t reserved);
  int32_t Initialise(const char* const* paths, uint16_t count, uint32_t reserved,
                     kxLanguageChooser_t chooser);
  virtual kxCDbMapSet* GetMapSet() { return m_pImages.get(); }
  virtual kxCMapCollection* GetMapCollection() { return m_pCollection; }
  virtual bool IsInitialised() const { return m_bInitialised; }
  // A new handle, null when 16 are live or there are no maps.
  virtual kxCDbHandle* CreateHandle(uint32_t context);
  // True when the map set released the handle.
  virtual bool DestroyHandle(kxCDbHandle* handle);
  // Unloads the maps, frees the map set and the collection; always 0.
  virtual int32_t ShutDown();
  virtual bool HasMapOfKind2() { return hasMapOfKind(2); }
  virtual bool HasMapOfKind4() { return hasMapOfKind(4); }
  virtual int32_t GetOption() const { return m_option; }
  virtual const char* GetVersion() const { return "41"; }

  const kxEngineParams_t& Params() const { return m_params; }
  int32_t OpenHandles() const;
  int32_t Language() const { return m_language; }
  kxCMapSet* MapSet() const { return m_pMapSet; }

 protected:
  kxCDbEngine() = default;

 private:
  class Images;
  bool hasMapOfKind(int32_t kind);
  void buildCollection();
  void describeImages();

  bool m_bInitialised = false;
  kxCMapCollection* m_pCollection = nullptr;
  kxCMapSet* m_pMapSet = nullptr;
  int32_t m_option = 0;
  kxEngineParams_t m_params;
  mutable std::mutex m_handleLock;
  uint16_t m_handles = 0;
  uint32_t m_loadMode = 0;
  int32_t m_language = 40;
  std::unique_ptr<kxCDbMapSet> m_pImages;
  std::unique_ptr<kxIMapSetView> m_pView;
};

// Lookups over the instance's list of loaded maps (the groups of its map
// collection, one per image) and their items (one per map).
// The map (group) whose items hold the map with that catalogue index; null
// when none or without an instance.
kxCMapCollection* kxFindMapById(uint16_t id);
// The position of a map in the list; -1 when it is not listed.
int32_t kxGetMapPosition(const kxIMapElement* map);
// The running position of an item over the items of all maps in list
// order; -1 when it is not found.
int32_t kxGetItemPosition(const kxIMapElement* item);
