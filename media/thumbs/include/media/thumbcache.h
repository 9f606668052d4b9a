// The thumbnail engine's lists: CTEPtrArray (a growable array of pointers
// whose growth step shrinks as it grows), the cache entries and the
// CTECacheList that owns them, and the 16-byte path key (MD5 of the
// path's UTF-16 little-endian bytes, case-sensitive). One thread, no locks.
#pragma once

#include <cstdint>

#include "media/imageframe.h"
#include "media/sys.h"

class CTEPtrArray {
 public:
  CTEPtrArray() = default;
  virtual ~CTEPtrArray();
  CTEPtrArray(const CTEPtrArray&) = delete;
  CTEPtrArray& operator=(const CTEPtrArray&) = delete;

  void SetPool(SysPool pool) { pool_ = pool; }
  // 2 when n <= 0 or n <= last; n rounds up to a multiple of 64; 4 when
  // the items cannot grow (unchanged); else 0.
  int32_t SetRoom(int32_t n);
  // Room for k more (k < 0: -k more, at least the growth step): 1, or 0
  // when growing failed.
  int32_t Reserve(int32_t k);
  // The new index, -1 when growing failed.
  int32_t Append(void* item);
  // 2 for a range outside the array; the later pointers move down.
  int32_t Remove(int32_t index, int32_t count);
  // The index of the first appended pointer; -1 for an empty other array
  // or when room cannot be made.
  int32_t AppendAll(const CTEPtrArray& other);
  void Clear() { last_ = -1; }
  void* At(int32_t index) const { return index >= 0 && index <= last_ ? items_[index] : nullptr; }
  int32_t Count() const { return last_ + 1; }
  int32_t Room() const { return room_; }
  int32_t Last() const { return last_; }
  // The step by which a full array of this room grows.
  static int32_t GrowthStep(int32_t room);

 private:
  void** items_ = nullptr;
  int32_t room_ = 0;
  int32_t last_ = -1;
  SysPool pool_ = nullptr;
};

// Flags: five 4-bit groups from the lowest (state, kind, origin, file, hold).
enum : uint32_t {
  kStateWaiting = 1,
  kStateDone = 2,
  kStateFailed = 14,
  kKindFrame = 1,
  kOriginExif = 1,
  kOriginFile = 2,
  kOriginDecoded = 3,
  kFileWritten = 1,
  kFileFailed = 14,
  kUseFree = 1,
  kUseHanded = 2,
};
inline uint32_t EntryField(uint32_t flags, int n) { return (flags >> (4 * n)) & 0xF; }
inline uint32_t WithField(uint32_t flags, int n, uint32_t v) {
  return (flags & ~(0xFu << (4 * n))) | (v << (4 * n));
}

struct ThumbCacheEntry {
  uint8_t key[16];
  uint32_t stamp;  // the picture's last-write time in Unix seconds
  int32_t sourceWidth, sourceHeight;
  ImageFrame* thumb;  // owned
  int32_t index;
  uint32_t flags;
};

// How a list gives a thumbnail back (the engine's FrameDestroy).
typedef void (*ThumbFreeFn)(ImageFrame* thumb);

class CTECacheList {
 public:
  CTECacheList() = default;
  virtual ~CTECacheList();
  CTECacheList(const CTECacheList&) = delete;
  CTECacheList& operator=(const CTECacheList&) = delete;

  int32_t Init(SysPool pool, int32_t room, ThumbFreeFn freeThumb);
  ThumbCacheEntry* Find(const uint8_t* key, int32_t* index = nullptr) const;
  ThumbCacheEntry* FindLast(const uint8_t* key, int32_t* index = nullptr) const;
  int32_t IndexOf(const uint8_t* key) const;
  // A zero-filled entry with the key, appended; null out of memory.
  ThumbCacheEntry* Add(const uint8_t* key);
  // Appends an entry the caller owns (a recycled or moved one); false
  // when the array cannot grow (the entry stays the caller's).
  bool Adopt(ThumbCacheEntry* entry) { return items_.Append(entry) >= 0; }
  // Takes the entry out without freeing it.
  ThumbCacheEntry* Unlink(int32_t index);
  // Frees the entry and its thumbnail; with spareHeld an entry the client
  // holds stays.
  void Release(int32_t index, bool spareHeld);
  void ReleaseAll(bool spareHeld);
  void RemoveByKey(const uint8_t* key);
  // One entry out for reuse, thumbnail freed and zero-filled: from the last
  // entry down the first whose item index lies outside low..high, else the
  // first one. Entries the client holds are never taken; null when only
  // those (or none) are left.
  ThumbCacheEntry* Recycle(int32_t low, int32_t high);
  void FreeThumb(ThumbCacheEntry* entry) const;

  int32_t Count() const { return items_.Count(); }
  ThumbCacheEntry* At(int32_t index) const {
    return static_cast<ThumbCacheEntry*>(items_.At(index));
  }
  const CTEPtrArray& Items() const { return items_; }

 private:
  SysPool pool_ = nullptr;
  ThumbFreeFn freeThumb_ = nullptr;
  CTEPtrArray items_;
};

// The working record of the key.
struct PathDigest {
  uint8_t digest[16];
};

void PathDigestInit(PathDigest* record);
// MD5 of the path's 2n bytes (UTF-16 little-endian, no terminator),
// hashed where the text lies: any length. 1.
int32_t PathDigestCompute(PathDigest* record, const WCHAR* path);
// The MD5 digest of bytes (RFC 1321).
void Md5(const uint8_t* data, size_t size, uint8_t digest[16]);
// 0 when the entry's key equals the 16 bytes.
int32_t ThumbKeyEquals(const ThumbCacheEntry* entry, const uint8_t* key);
