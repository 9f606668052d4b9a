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
// Thumbnail files: "<folder>\_cache\<name>.tn" beside the picture, a
// 32-byte header ("TN01", format, width, height, stride, source width and
// height, the picture's last-write time) and the rows.
#pragma once

#include <cstdint>
#include <vector>

#include "media/component.h"
#include "media/imageframe.h"
#include "media/systimer.h"
#include "media/thumbgen.h"

constexpr uint32_t kThumbReady = 0xA71000;
constexpr uint32_t kThumbFailed = 0xA71001;
constexpr int32_t kDriverNoTimer = 8192;

typedef int32_t (*TECountFn)(int32_t* count, void* user);
typedef int32_t (*TEPathFn)(int32_t index, WCHAR* path, void* user);  // 256 characters
typedef void (*TENotifyFn)(uint32_t event, int32_t index, void* user);

// Flags: five 4-bit fields from the lowest.
enum : uint32_t {
  kStateWaiting = 1,
  kStateDone = 2,
  kStateFailed = 14,
  kKindFrame = 1,
  kKindStream = 2,
  kOriginExif = 1,
  kOriginFile = 2,
  kOriginDecoded = 3,
  kFileWritten = 14,
  kFileFailed = 1,
  kUseFree = 1,
  kUseHanded = 2,
};
inline uint32_t EntryField(uint32_t flags, int n) { return (flags >> (4 * n)) & 0xF; }
inline uint32_t WithField(uint32_t flags, int n, uint32_t v) {
  return (flags & ~(0xFu << (4 * n))) | (v << (4 * n));
}

struct CTECacheEntry {
  uint8_t key[16];
  uint32_t stamp;  // the picture's last-write time
  int32_t sourceWidth, sourceHeight;
  void* thumb;  // ImageFrame (kind 1) or SysFile (kind 2)
  int32_t index;
  uint32_t flags;  // state, kind, origin, file state, use
};

// The 16-byte key of an item's path.
void TEPathKey(const WCHAR* path, uint8_t key[16]);

class CTECacheList {
 public:
  ~CTECacheList() { Clear(false); }
  CTECacheEntry* Find(const uint8_t* key, bool fromLast, int32_t* position = nullptr) const;
  CTECacheEntry* FindIndex(int32_t index) const;
  // A zeroed entry with the key, appended; null out of memory.
  CTECacheEntry* Create(const uint8_t* key);
  void Append(CTECacheEntry* e) { entries_.push_back(e); }
  // Unlinks (without freeing) the entry.
  void Unlink(CTECacheEntry* e);
  // Frees an entry and its thumbnail, unless keepHanded and it is handed out.
  void Remove(CTECacheEntry* e, bool keepHanded);
  void Clear(bool keepHanded);
  // From the last entry: the first whose index lies outside low..high, else
  // the first entry; its thumbnail freed, zeroed and unlinked.
  CTECacheEntry* TakeVictim(int32_t low, int32_t high);
  const std::vector<CTECacheEntry*>& Entries() const { return entries_; }
  static void FreeThumb(CTECacheEntry* e);

 private:
  std::vector<CTECacheEntry*> entries_;
};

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
  int32_t ShouldStore(const CTECacheEntry* e) const;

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

  // The list's callbacks; 3 when no thumbnail generator is registered.
  int32_t Init(TECountFn count, TEPathFn path, void* user);
  void SetNotify(TENotifyFn notify, void* user) { notify_ = notify, notifyUser_ = user; }
  int32_t SetRange(int32_t first, int32_t last);
  int32_t Step();      // -1 idle, else 0
  int32_t StepItem();  // 0 while work goes on, else the generator's failure
  int32_t Reset();
  int32_t Retire();
  int32_t Abort();
  int32_t StoreVisible();
  int32_t AutoRunChanged(int32_t flag) { return flag == 0 ? Abort() : 0; }
  // The item's thumbnail (null while pending) handed out; sizes when both
  // are asked. 0; the path callback's failure.
  int32_t GetThumb(int32_t index, ImageFrame** thumb, int32_t* width, int32_t* height);
  int32_t ReleaseThumb(int32_t index);

  int32_t keepOnSameRange = 0;
  int32_t Phase() const { return phase_; }
  int32_t CurrentIndex() const { return current_; }
  const CTECacheList& Active() const { return active_; }
  const CTECacheList& Reserve() const { return reserve_; }

 private:
  int32_t StartItem();
  int32_t StoreThumb(int32_t index);
  void ReleaseGenerator();
  void DropCurrentEntry(CTECacheList& list);
  void Notify(uint32_t event);
  int32_t PathOf(int32_t index);

  SysCompMgr* manager_;
  CTESettings* settings_;
  TECountFn count_ = nullptr;
  TEPathFn path_ = nullptr;
  void* user_ = nullptr;
  TENotifyFn notify_ = nullptr;
  void* notifyUser_ = nullptr;
  int32_t rangeFirst_ = -1, rangeLast_ = -1;
  uint8_t key_[16] = {};
  CTECacheList active_, reserve_;
  std::vector<uint32_t> generators_;  // class ids of main type 0x7000000
  void* generator_ = nullptr;
  int32_t current_ = -1;
  int32_t phase_ = 0;
  WCHAR pathBuffer_[256] = {};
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
