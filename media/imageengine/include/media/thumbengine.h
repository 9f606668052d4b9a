// The thumbnail engine's working parts for a scrolling list: CTESettings
// (target, memory budget and the order in which items are treated),
// CTECacheMan (the cache of thumbnails in an active and a reserve list,
// the running generator and the work phases) and CTETaskDriver (the
// one-shot timer that steps the cache manager every 5 ms). Everything
// runs on the thread that owns the timers; nothing here locks.
//
// Work phases after each new visible range: 1 thumbnails of the order
// list (visible items first, then 70 per cent of the spare places in the
// direction of scrolling), 2 thumbnail files for big photos, 3 and 4 the
// thumbnail store's housekeeping, then 0 (idle).
//
// Thumbnail files: ".tn" beside the pictures (media/thumbstore.h), JPEG
// streams of the engine's thumbnails with a trailer naming the picture's
// last-write time and size; entries are found by the MD5 of the path
// (media/thumbcache.h) and generators through CTETGFactory
// (media/thumbfactory.h).
#pragma once

#include <cstdint>
#include <vector>

#include "media/component.h"
#include "media/imageframe.h"
#include "media/systimer.h"
#include "media/thumbcache.h"
#include "media/thumbfactory.h"
#include "media/thumbgen.h"
#include "media/thumbstore.h"

constexpr uint32_t kThumbReady = 0xA71000;
constexpr uint32_t kThumbFailed = 0xA71001;
constexpr int32_t kDriverNoTimer = 8192;

typedef void (*TENotifyFn)(uint32_t event, int32_t index, void* user);

// The picture's thumbnail as a JPEG stream (growable memory stream at 0);
// null on any failure.
SysFile* EncodeThumbJpeg(SysCompMgr* manager, const ImageFrame* thumb);
// A JPEG stream decoded into a frame of the format; null on any failure.
ImageFrame* DecodeThumbJpeg(SysCompMgr* manager, SysFile* stream, uint32_t format);

class CTESettings {
 public:
  CTESettings() = default;
  virtual ~CTESettings() = default;

  // Format, width and height from the engine's init record.
  void SetTarget(const uint32_t* init);
  void GetTarget(uint32_t* format, int32_t* width, int32_t* height) const;
  // Once per object: 0; 2 when the capacity comes out 0 or less.
  int32_t Apply(SysCompMgr* manager);
  // 2 when first < 0 or last < first; else 0 with the order list rebuilt.
  int32_t SetRange(int32_t first, int32_t last, int32_t lastItem);
  // The next index of the order list (-1 at its end or without a list).
  int32_t NextOrderIndex();
  void ResetCursor() { cursor_ = 0; }
  static int32_t ThumbCapacity(int32_t width, int32_t height, uint32_t format, int32_t budgetKB,
                               int32_t* remainder);
  int32_t ShouldStore(const ThumbCacheEntry* e) const;

  int32_t budgetKB = 800;
  int32_t largeWidth = 0, largeHeight = 0;
  int32_t fitExif = 1;
  int32_t keepAlpha = 0;
  int32_t smallThumbs = 0;
  int32_t storeFiles = 1;

  int32_t Capacity() const { return capacity_; }
  bool Applied() const { return applied_; }
  int32_t First() const { return first_; }
  int32_t Last() const { return last_; }
  int32_t Lowest() const { return lowest_; }
  int32_t Highest() const { return highest_; }
  bool Forward() const { return forward_; }
  const std::vector<int32_t>& Order() const { return order_; }
  uint32_t Format() const { return format_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }

 private:
  void BuildOrder();
  uint32_t format_ = 0;
  int32_t width_ = 0, height_ = 0;
  int32_t capacity_ = 0;
  bool forward_ = true;
  int32_t lastItem_ = 0, first_ = 0, last_ = 0;
  std::vector<int32_t> order_;
  size_t cursor_ = 0;
  int32_t lowest_ = 0, highest_ = 0;
  bool applied_ = false, appliedOnce_ = false;
  int32_t remainder_ = 0;
};

class CTECacheMan {
 public:
  CTECacheMan(SysCompMgr* manager, CTESettings* settings);
  virtual ~CTECacheMan();
  CTECacheMan(const CTECacheMan&) = delete;
  CTECacheMan& operator=(const CTECacheMan&) = delete;

  // The list's callbacks; 2 without them, 3 when no thumbnail generator
  // is registered. The media build also copies the settings' format and
  // size into the manager here; the navigation build copies none of them
  // (both read the settings whenever they need the target).
  int32_t Init(TECountFn count, TEPathFn path, void* user);
  // The target copied at Init (zeros before it, and always in the
  // navigation build).
  void CopiedTarget(uint32_t* format, int32_t* width, int32_t* height) const {
    *format = format_, *width = width_, *height = height_;
  }
  void SetNotify(TENotifyFn notify, void* user) { notify_ = notify, notifyUser_ = user; }
  // 2 for a null folder or root, else the store's answer.
  int32_t AddFolderRedirect(const WCHAR* folder, const WCHAR* root);
  int32_t SetRange(int32_t first, int32_t last);
  int32_t Step();      // -1 idle, else 0
  int32_t StepItem();  // 0 while work goes on, else the failure of the item
  // 0 generator started; -2 thumbnail present; -3 read from its file; -4
  // failed before; else the failure.
  int32_t StartTask();
  void EndTask();
  int32_t Reset();
  int32_t Retire();
  int32_t Abort();
  int32_t StoreVisible();
  int32_t AutoRunChanged(int32_t flag) { return flag == 0 ? Abort() : 0; }
  // The item's thumbnail (null while pending) handed out; sizes when both
  // are asked. 0; 1 when the path callback fails.
  int32_t GetThumb(int32_t index, ImageFrame** thumb, int32_t* width, int32_t* height);
  int32_t ReleaseThumb(int32_t index);
  // The write result, 0 when nothing was to do, or the path callback's.
  int32_t StoreThumb(int32_t index);

  int32_t keepOnSameRange = 0;
  int32_t Phase() const { return phase_; }
  int32_t CurrentIndex() const { return current_; }
  const CTECacheList& Active() const { return active_; }
  const CTECacheList& Reserve() const { return reserve_; }
  const CTEThumbStorer& Store() const { return store_; }
  // Generators started since creation (for the tests and the bench).
  int32_t GeneratorStarts() const { return starts_; }

 private:
  void DropCurrentEntry(CTECacheList& list);
  void MoveEntry(CTECacheList& from, int32_t at, CTECacheList& to);
  ThumbCacheEntry* NewEntry(int32_t* result);
  void Notify(uint32_t event);
  int32_t PathOf(int32_t index);
  int32_t ReadSourceSize(int32_t index, int32_t* width, int32_t* height);

  SysCompMgr* manager_;
  CTESettings* settings_;
  TEClientCallbacks callbacks_{};
  uint32_t format_ = 0;
  int32_t width_ = 0, height_ = 0;
  TENotifyFn notify_ = nullptr;
  void* notifyUser_ = nullptr;
  int32_t rangeFirst_ = -1, rangeLast_ = -1;
  PathDigest digest_{};
  uint8_t key_[16] = {};
  bool haveKey_ = false;
  CTECacheList active_, reserve_;
  CTEThumbStorer store_;
  CTETGFactory factory_;
  void* generator_ = nullptr;
  int32_t current_ = -1;
  int32_t phase_ = 0;
  int32_t starts_ = 0;
  WCHAR pathBuffer_[kThumbPathChars] = {};
};

class CTETaskDriver {
 public:
  CTETaskDriver() = default;
  virtual ~CTETaskDriver();
  CTETaskDriver(const CTETaskDriver&) = delete;
  CTETaskDriver& operator=(const CTETaskDriver&) = delete;

  void SetCacheMan(CTECacheMan* cacheMan) { cacheMan_ = cacheMan; }
  int32_t Start();   // 8192 when no timer can be made
  int32_t Resume();  // only from paused, else 2
  int32_t Pause();   // only from running, else 2
  int32_t Stop();
  static int32_t Tick(void* driver);

  enum State { kStopped = 0, kPaused = 1, kRunning = 2 };
  int32_t GetState() const { return state_; }
  bool TimerArmed() const { return timer_ && SysTimerIsRunning(timer_); }

 private:
  CTECacheMan* cacheMan_ = nullptr;
  SysTimer* timer_ = nullptr;
  bool stop_ = false;
  int32_t state_ = kStopped;
};

// ---- the engine component ------------------------------------------------------

constexpr uint32_t kClassThumbEngine = 0x90840323;
constexpr uint32_t kTEPropBudget = 0xA60001;      // KB; 0 leaves it
constexpr uint32_t kTEPropStoreFiles = 0xA60007;  // write thumbnail files
constexpr uint32_t kTEPropFolders = 0xA60008;     // two text pointers
constexpr uint32_t kTEPropKeepAlpha = 0xA6000C;
constexpr uint32_t kTEPropFitExif = 0xA61001;
constexpr uint32_t kTEPropHold = 0xA61002;  // while set, disabling keeps the task
constexpr uint32_t kTEPropKeepOnSameRange = 0xA61003;
constexpr uint32_t kTEPropSmall = 0xA61004;

// The init record (seven words on the device).
struct ThumbEngineConfig {
  uint32_t format;
  int32_t width, height;
  TECountFn count;
  void* reserved;  // copied, not used
  TEPathFn path;
  void* user;  // handed to both callbacks
};

class CTEngine {
 public:
  explicit CTEngine(SysCompMgr* manager);
  int32_t Init(const ThumbEngineConfig* config);
  int32_t SetEnabled(int32_t on);
  int32_t SetRange(int32_t first, int32_t last);
  int32_t GetProp(uint32_t id, void* buffer, int32_t size);
  int32_t SetProp(uint32_t id, const void* value, int32_t size);
  void Release();

  SysCompMgr* manager;
  int32_t enabled = 1;
  int32_t hold = 0;
  CTESettings settings;
  CTECacheMan cacheMan;
  CTETaskDriver driver;
};

// Entries: 0 Init(config), 1 Uninit, 2 class id, 3 version, 4 SetActive(on),
// 6 GetProperty(id, buffer, size), 7 SetProperty(id, value, size),
// 8 SetNotify(callback, user), 11 GetThumb(index, out frame, out width,
// out height), 12 ReleaseThumb(index), 13 SetRange(first, last). Entries
// from 4 answer 2 for a null component and 5 before Init.
int32_t ThumbEngineRegister(SysCompMgr* manager);
