// Pointer arrays, cache lists and path keys of the thumbnail engine.
#include "media/thumbcache.h"

#include <cstring>

// ---- MD5 -----------------------------------------------------------------------

namespace {

// A running digest: s holds the four chain words, and bytes counts all input so far, so bytes % 64
// is also the next free place in block.
struct Md5State {
  uint32_t s[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  uint64_t bytes = 0;
  uint8_t block[64] = {};
};

// c must lie in 1 to 31, as a shift by 32 is undefined; the table R gives 4 to 23.
uint32_t Rotl(uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }

void Md5Block(uint32_t s[4], const uint8_t b[64]) {
  static const uint32_t K[64] = {
      0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
      0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
      0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
      0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
      0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
      0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
      0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
      0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
      0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
      0xeb86d391};
  static const int R[16] = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};
  uint32_t m[16];
  // The words are put together low byte first by shifts, so the digest does not depend on the byte
  // order of the machine.
  for (int i = 0; i < 16; ++i)
    m[i] = uint32_t{b[4 * i]} | uint32_t{b[4 * i + 1]} << 8 | uint32_t{b[4 * i + 2]} << 16 |
           uint32_t{b[4 * i + 3]} << 24;
  uint32_t a = s[0], bb = s[1], c = s[2], d = s[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    switch (i / 16) {
      case 0: f = (bb & c) | (~bb & d), g = i; break;
      case 1: f = (d & bb) | (~d & c), g = (5 * i + 1) % 16; break;
      case 2: f = bb ^ c ^ d, g = (3 * i + 5) % 16; break;
      default: f = c ^ (bb | ~d), g = (7 * i) % 16; break;
    }
    const uint32_t t = d;
    d = c, c = bb;
    // f and a still hold this round's old values here, and bb was saved in c just before, so the
    // order of these assignments matters.
    bb = bb + Rotl(a + f + K[i] + m[g], R[(i / 16) * 4 + i % 4]);
    a = t;
  }
  s[0] += a, s[1] += bb, s[2] += c, s[3] += d;
}

void Md5Byte(Md5State* st, uint8_t v) {
  st->block[st->bytes % 64] = v;
  // A full block is mixed in at once, so block never holds more than 63 waiting bytes between
  // calls.
  if (++st->bytes % 64 == 0) Md5Block(st->s, st->block);
}

void Md5Finish(Md5State* st, uint8_t digest[16]) {
  // The length is taken before padding, because Md5Byte counts the padding bytes too.
  const uint64_t bits = st->bytes * 8;
  // Padding ends at 56 modulo 64 to leave room for the 8 length bytes. After 3 input bytes it is
  // 0x80 and 52 zeros; after 56 bytes it runs on into a second block, up to 120.
  Md5Byte(st, 0x80);
  while (st->bytes % 64 != 56) Md5Byte(st, 0);
  for (int i = 0; i < 8; ++i) Md5Byte(st, static_cast<uint8_t>(bits >> (8 * i)));
  for (int i = 0; i < 16; ++i) digest[i] = static_cast<uint8_t>(st->s[i / 4] >> (8 * (i % 4)));
  *st = Md5State{};
}

}  // namespace

void Md5(const uint8_t* data, size_t size, uint8_t digest[16]) {
  Md5State st;
  for (size_t i = 0; i < size; ++i) Md5Byte(&st, data[i]);
  Md5Finish(&st, digest);
}

void PathDigestInit(PathDigest* record) {
  if (record) std::memset(record->digest, 0, sizeof(record->digest));
}

// Hashes each character as low byte then high byte, without the terminator. Case and separators
// are not folded, so two spellings of one path get different keys. A null path gives the digest of
// empty input.
int32_t PathDigestCompute(PathDigest* record, const WCHAR* path) {
  Md5State st;
  for (const WCHAR* p = path; p && *p; ++p) {
    Md5Byte(&st, static_cast<uint8_t>(*p & 0xFF));
    Md5Byte(&st, static_cast<uint8_t>(*p >> 8));
  }
  Md5Finish(&st, record->digest);
  return 1;
}

// Returns 0 for equal keys and 1 for different ones, in the manner of memcmp; callers must test
// for == 0.
int32_t ThumbKeyEquals(const ThumbCacheEntry* entry, const uint8_t* key) {
  return std::memcmp(entry->key, key, 16) == 0 ? 0 : 1;
}

// ---- CTEPtrArray ---------------------------------------------------------------

CTEPtrArray::~CTEPtrArray() {
  // last_ is the index of the last item, -1 when empty. Only the pointer block is freed; the items
  // belong to whoever filled the array.
  last_ = -1;
  if (items_) SysMemFree(pool_, items_);
  items_ = nullptr;
}

int32_t CTEPtrArray::GrowthStep(int32_t room) {
  if (room <= 64) return 32;
  if (room <= 1024) return 320;
  if (room <= 5120) return 1024;
  if (room <= 20480) return 512;
  if (room <= 204800) return 128;
  return 32;
}

// Returns 0 when done, 2 for a bad size and 4 when memory runs out. It may also shrink the block,
// but not below the items in use.
int32_t CTEPtrArray::SetRoom(int32_t n) {
  if (n <= 0 || n <= last_) return 2;
  if (n > 0x7FFFFFFF - 63) return 4;
  // Room is kept in multiples of 64, so a request for 96 gives 128. The check above keeps the + 63
  // from overflowing.
  n = (n + 63) / 64 * 64;
  if (n <= last_ + 1 || n == room_) return 0;
  // The result goes to a local first: if this fails, items_ and room_ still describe the old
  // block.
  void* grown = SysMemRealloc(pool_, items_, static_cast<size_t>(n) * sizeof(void*));
  if (!grown) return 4;
  items_ = static_cast<void**>(grown);
  room_ = n;
  return 0;
}

// Makes room for |k| more items and returns 1 on success, the reverse of SetRoom. A positive k
// grows by k; a negative one grows by at least the normal step, for callers that expect to add
// more.
int32_t CTEPtrArray::Reserve(int32_t k) {
  const int64_t need = k >= 0 ? int64_t{last_} + k : int64_t{last_} - k;
  if (need < room_) return 1;
  int64_t grow = k;
  if (k < 0) {
    grow = GrowthStep(room_);
    // With room 64, 64 items and k = -100, the step of 32 is too small, so 101 is added and
    // SetRoom rounds 165 up to 192.
    if (-int64_t{k} + 1 > grow) grow = -int64_t{k} + 1;
  }
  const int64_t room = room_ + grow;
  if (room > 0x7FFFFFFF - 63) return 0;
  return SetRoom(static_cast<int32_t>(room)) == 0 && need < room_ ? 1 : 0;
}

int32_t CTEPtrArray::Append(void* item) {
  if (last_ + 1 >= room_ && SetRoom(room_ + GrowthStep(room_)) != 0) return -1;
  items_[++last_] = item;
  return last_;
}

int32_t CTEPtrArray::Remove(int32_t index, int32_t count) {
  if (index < 0 || count <= 0 || int64_t{index} + count > int64_t{last_} + 1) return 2;
  // Closes the gap; with 5 items, Remove(1, 2) moves the last 2 down. The removed items are not
  // freed.
  std::memmove(items_ + index, items_ + index + count,
               static_cast<size_t>(last_ + 1 - index - count) * sizeof(void*));
  last_ -= count;
  return 0;
}

int32_t CTEPtrArray::AppendAll(const CTEPtrArray& other) {
  const int32_t n = other.Count();
  // Returns -1 for an empty source too, not just for failure. On success both arrays point to the
  // same items.
  if (n == 0 || &other == this || !Reserve(-n)) return -1;
  const int32_t first = last_ + 1;
  std::memcpy(items_ + first, other.items_, static_cast<size_t>(n) * sizeof(void*));
  last_ += n;
  return first;
}

// ---- CTECacheList --------------------------------------------------------------

CTECacheList::~CTECacheList() { ReleaseAll(false); }

int32_t CTECacheList::Init(SysPool pool, int32_t room, ThumbFreeFn freeThumb) {
  pool_ = pool;
  freeThumb_ = freeThumb;
  items_.SetPool(pool);
  // A failed reservation is not reported, since Append grows the array when needed.
  if (room > 0) items_.Reserve(room);
  return 0;
}

ThumbCacheEntry* CTECacheList::Find(const uint8_t* key, int32_t* index) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (ThumbKeyEquals(At(i), key) == 0) {
      if (index) *index = i;
      return At(i);
    }
  if (index) *index = -1;
  return nullptr;
}

// Add does not look for duplicates, so a key can occur twice; this finds the latest one, Find the
// earliest.
ThumbCacheEntry* CTECacheList::FindLast(const uint8_t* key, int32_t* index) const {
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (ThumbKeyEquals(At(i), key) == 0) {
      if (index) *index = i;
      return At(i);
    }
  if (index) *index = -1;
  return nullptr;
}

int32_t CTECacheList::IndexOf(const uint8_t* key) const {
  int32_t i = -1;
  Find(key, &i);
  return i;
}

ThumbCacheEntry* CTECacheList::Add(const uint8_t* key) {
  auto* e = static_cast<ThumbCacheEntry*>(SysMemAlloc(pool_, sizeof(ThumbCacheEntry)));
  if (!e) return nullptr;
  std::memset(e, 0, sizeof(*e));
  std::memcpy(e->key, key, 16);
  if (items_.Append(e) < 0) {
    SysMemFree(pool_, e);
    return nullptr;
  }
  return e;
}

// Takes the entry out without freeing it, so the caller then owns both the entry and its thumb.
ThumbCacheEntry* CTECacheList::Unlink(int32_t index) {
  ThumbCacheEntry* e = At(index);
  if (e) items_.Remove(index, 1);
  return e;
}

void CTECacheList::FreeThumb(ThumbCacheEntry* e) const {
  if (!e->thumb) return;
  if (freeThumb_) freeThumb_(e->thumb);
  e->thumb = nullptr;
}

void CTECacheList::Release(int32_t index, bool spareHeld) {
  ThumbCacheEntry* e = At(index);
  if (!e || (spareHeld && EntryField(e->flags, 4) == kUseHanded)) return;
  items_.Remove(index, 1);
  FreeThumb(e);
  SysMemFree(pool_, e);
}

void CTECacheList::ReleaseAll(bool spareHeld) {
  // Runs backwards so that a removal shifts only entries already visited.
  for (int32_t i = Count() - 1; i >= 0; --i) Release(i, spareHeld);
}

void CTECacheList::RemoveByKey(const uint8_t* key) {
  const int32_t i = IndexOf(key);
  if (i >= 0) Release(i, true);
}

// Gives up one entry for reuse, unlinked and zeroed, or null if the list is empty or the client
// holds every entry. The caller must put it back in a list or free it.
ThumbCacheEntry* CTECacheList::Recycle(int32_t low, int32_t high) {
  int32_t taken = -1, first = -1;
  for (int32_t i = Count() - 1; i >= 0; --i) {
    const ThumbCacheEntry* e = At(i);
    // A thumbnail the client holds may be on its screen: never freed here.
    if (EntryField(e->flags, 4) == kUseHanded) continue;
    first = i;
    // The latest entry outside low to high goes first. For indexes 1, 5, 6, 9 and a window of 5 to
    // 7, that is 9.
    if (e->index < low || e->index > high) {
      taken = i;
      break;
    }
  }
  // With all free entries inside the window, first has been overwritten down to the lowest
  // position, so the oldest free entry is taken.
  if (taken < 0) taken = first;
  if (taken < 0) return nullptr;
  ThumbCacheEntry* e = Unlink(taken);
  FreeThumb(e);
  std::memset(e, 0, sizeof(*e));
  return e;
}
