// TLSF pool: mapping of sizes to (first, second) level lists, block split and
// immediate coalescing. Free blocks are poisoned for AddressSanitizer past
// their list links, so a stray access to freed heap memory is reported.
#include "tlsf.h"

#include <sanitizer/asan_interface.h>

#include <cstring>

namespace poolkeep {
namespace {

// Serves and merges blocks in a region addressed by offsets from base_. Malloc raises the request
// to a list boundary, finds a non-empty list through two levels of bitmaps, takes its head and
// files what is left over; Free joins a block with free physical neighbours and files the result.
// Insert and Extract keep lists, bitmaps and poisoning in step, so a block's size may change only
// while it is in no list. Init must succeed before any block is served.
constexpr int kMaxLog2Sli = 5;
constexpr int kMaxSli = 1 << kMaxLog2Sli;
constexpr int kFliOffset = 6;
constexpr int kRealFli = 24;
constexpr uint32_t kSmallBlock = 128;
// Block sizes are multiples of 8, which leaves the low bits of the size word for flags; SizeOf
// masks them off.
constexpr uint32_t kFreeBit = 1;
constexpr uint32_t kPrevFreeBit = 2;
constexpr uint32_t kHeaderWithLinks = 16;  // smallest remainder worth splitting off
constexpr uint32_t kAreaInfo = 8;          // end offset, next area offset

constexpr uint32_t kOffSignature = 0;
constexpr uint32_t kOffAreaHead = 4;
constexpr uint32_t kOffFlBitmap = 8;
constexpr uint32_t kOffSlBitmap = 12;
constexpr uint32_t kOffMatrix = kOffSlBitmap + 4 * kRealFli;
static_assert(kOffMatrix + 4 * kRealFli * kMaxSli == Tlsf::kControlSize);

uint32_t RoundUp(uint32_t v) { return (v + Tlsf::kAlign - 1) & ~(Tlsf::kAlign - 1); }
uint32_t RoundDown(uint32_t v) { return v & ~(Tlsf::kAlign - 1); }
int MsBit(uint32_t v) { return 31 - __builtin_clz(v); }
int LsBit(uint32_t v) { return __builtin_ctz(v); }

// Below 128 the lists step by 4 bytes, so 40 gives (0, 10). Above, each power of two is cut into
// 32 equal ranges: 200 has top bit 7, so fl is 7 - 6 = 1 and sl is (200 >> 2) - 32 = 18.
void MapInsert(uint32_t r, int& fl, int& sl) {
  if (r < kSmallBlock) {
    fl = 0;
    sl = static_cast<int>(r / (kSmallBlock / kMaxSli));
  } else {
    fl = MsBit(r);
    sl = static_cast<int>(r >> (fl - kMaxLog2Sli)) - kMaxSli;
    fl -= kFliOffset;
  }
}

// Rounds r up to the start of the next list so any block found there fits.
void MapSearch(uint32_t& r, int& fl, int& sl) {
  if (r < kSmallBlock) {
    fl = 0;
    sl = static_cast<int>(r / (kSmallBlock / kMaxSli));
    return;
  }
  // For 1000 the top bit is 9 and t is 15: r becomes 1015, which maps to (3, 31), and is then cut
  // to 1008, where that list starts. List 30 would not do, as it also holds blocks of 992. The
  // caller carves the raised size.
  const uint32_t t = (1u << (MsBit(r) - kMaxLog2Sli)) - 1;
  r += t;
  fl = MsBit(r);
  sl = static_cast<int>(r >> (fl - kMaxLog2Sli)) - kMaxSli;
  fl -= kFliOffset;
  r &= ~t;
}

}  // namespace

uint32_t Tlsf::Rd(uint32_t off) const {
  uint32_t v;
  std::memcpy(&v, base_ + off, 4);
  return v;
}

void Tlsf::Wr(uint32_t off, uint32_t v) { std::memcpy(base_ + off, &v, 4); }

uint32_t Tlsf::Head(int fl, int sl) const {
  return Rd(kOffMatrix + 4 * static_cast<uint32_t>(fl * kMaxSli + sl));
}

void Tlsf::SetHead(int fl, int sl, uint32_t b) {
  Wr(kOffMatrix + 4 * static_cast<uint32_t>(fl * kMaxSli + sl), b);
}

// The size word must be final here, since it picks the list. The first 8 payload bytes stay
// unpoisoned because they hold the links.
void Tlsf::Insert(uint32_t b) {
  int fl, sl;
  MapInsert(SizeOf(b), fl, sl);
  const uint32_t head = Head(fl, sl);
  Wr(b + 8, 0);
  Wr(b + 12, head);
  if (head) Wr(head + 8, b);
  SetHead(fl, sl, b);
  Wr(kOffSlBitmap + 4 * fl, Rd(kOffSlBitmap + 4 * fl) | (1u << sl));
  Wr(kOffFlBitmap, Rd(kOffFlBitmap) | (1u << fl));
  ASAN_POISON_MEMORY_REGION(base_ + b + kOverhead + 8, SizeOf(b) - 8);
}

// Must run before b's size word changes, because the size leads back to its list. A second-level
// bit is cleared only when its list empties, and the first-level bit only when the whole level
// does.
void Tlsf::Extract(uint32_t b) {
  int fl, sl;
  MapInsert(SizeOf(b), fl, sl);
  ASAN_UNPOISON_MEMORY_REGION(base_ + b + kOverhead, SizeOf(b));
  const uint32_t prev = Rd(b + 8);
  const uint32_t next = Rd(b + 12);
  if (next) Wr(next + 8, prev);
  if (prev) {
    Wr(prev + 12, next);
  } else {
    SetHead(fl, sl, next);
    if (!next) {
      const uint32_t slmap = Rd(kOffSlBitmap + 4 * fl) & ~(1u << sl);
      Wr(kOffSlBitmap + 4 * fl, slmap);
      if (!slmap) Wr(kOffFlBitmap, Rd(kOffFlBitmap) & ~(1u << fl));
    }
  }
  Wr(b + 8, 0);
  Wr(b + 12, 0);
}

// Lays out one area: an info block, one big block (still marked used) and a
// zero-size sentinel. Returns the info block's offset.
uint32_t Tlsf::ProcessArea(uint32_t offset, uint32_t size) {
  const uint32_t ib = offset;
  Wr(ib, 0);
  Wr(ib + 4, kAreaInfo);
  const uint32_t b = ib + kOverhead + kAreaInfo;
  Wr(b, ib);
  // A 65536-byte area gives a big block of 65536 - 24 - 8 = 65504 bytes, and the sentinel's header
  // takes the last 8.
  Wr(b + 4, RoundDown(size - 3 * kOverhead - kAreaInfo));
  Wr(b + 8, 0);
  Wr(b + 12, 0);
  const uint32_t lb = Next(b);
  Wr(lb, b);
  Wr(lb + 4, kPrevFreeBit);
  Wr(ib + 8, lb);  // area end
  Wr(ib + 12, 0);  // next area
  return ib;
}

bool Tlsf::Init(uint8_t* base, uint32_t size) {
  if (!base || size < kMinFirstArea) return false;
  base_ = base;
  std::memset(base_, 0, kControlSize);
  Wr(kOffSignature, kSignature);
  const uint32_t start = RoundUp(kControlSize);
  const uint32_t ib = ProcessArea(start, RoundDown(size - start));
  const uint32_t b = Next(ib);
  // The control block has to be zeroed by now, as Free files the block through its bitmaps and
  // list heads.
  Free(b + kOverhead);
  Wr(kOffAreaHead, ib + kOverhead);
  return true;
}

// Lays the area out on its own, then walks the area list and absorbs the records of areas that
// touch it, so that blocks can merge across the former border.
uint32_t Tlsf::AddArea(uint32_t offset, uint32_t size) {
  if (!base_ || size < 4 * kOverhead + kAreaInfo + kMinBlock) return 0;
  uint32_t ib0 = ProcessArea(offset, size);
  uint32_t b0 = Next(ib0);
  uint32_t lb0 = Next(b0);

  uint32_t prevInfo = 0;
  uint32_t info = Rd(kOffAreaHead);
  auto unlink = [&](uint32_t ai) {
    const uint32_t next = Rd(ai + 4);
    if (prevInfo)
      Wr(prevInfo + 4, next);
    else
      Wr(kOffAreaHead, next);
    return next;
  };
  while (info) {
    const uint32_t ib1 = info - kOverhead;
    const uint32_t b1 = Next(ib1);
    const uint32_t lb1 = Rd(info);
    if (ib1 == lb0 + kOverhead) {
      // The old area follows the new one: the new big block swallows the
      // old area's info block.
      info = unlink(info);
      // The two overheads are the headers of the new sentinel and of the old info block, both
      // swallowed.
      Wr(b0 + 4, RoundDown(SizeOf(b0) + SizeOf(ib1) + 2 * kOverhead));
      Wr(b1, b0);
      lb0 = Rd(ib1 + kOverhead);
      continue;
    }
    if (lb1 + kOverhead == ib0) {
      // The old area ends where the new one starts: its sentinel becomes a
      // used block spanning the new area's info and big blocks.
      info = unlink(info);
      // Appending a 65536-byte area makes this 65504 + 8 + 16 = 65528 bytes. The kept flag lets
      // the Free below merge with a free block in front.
      Wr(lb1 + 4,
         RoundDown(SizeOf(b0) + SizeOf(ib0) + 2 * kOverhead) | (Rd(lb1 + 4) & kPrevFreeBit));
      Wr(Next(lb1), lb1);
      b0 = lb1;
      ib0 = ib1;
      continue;
    }
    prevInfo = info;
    info = Rd(info + 4);
  }
  const uint32_t ai = ib0 + kOverhead;
  Wr(ai, lb0);
  Wr(ai + 4, Rd(kOffAreaHead));
  Wr(kOffAreaHead, ai);
  // Read before Free, which may merge b0 into a larger block.
  const uint32_t added = SizeOf(b0);
  Free(b0 + kOverhead);
  return added;
}

uint32_t Tlsf::Malloc(uint32_t size) {
  if (!base_ || size > (1u << 30)) return 0;
  size = size < kMinBlock ? kMinBlock : RoundUp(size);
  int fl, sl;
  MapSearch(size, fl, sl);
  if (fl >= kRealFli) return 0;

  // Only lists from sl upward can serve at this level. If all are empty, every list of a higher
  // level is large enough, and the lowest set bits pick the smallest range.
  uint32_t slmap = Rd(kOffSlBitmap + 4 * fl) & (~0u << sl);
  if (!slmap) {
    const uint32_t flmap = fl + 1 < 32 ? Rd(kOffFlBitmap) & (~0u << (fl + 1)) : 0;
    if (!flmap) return 0;
    fl = LsBit(flmap);
    slmap = Rd(kOffSlBitmap + 4 * fl);
  }
  sl = LsBit(slmap);
  const uint32_t b = Head(fl, sl);
  if (!b) return 0;
  Extract(b);

  // Taken while b's size still reaches its old neighbour; the split shortens b.
  const uint32_t next = Next(b);
  const uint32_t spare = SizeOf(b) - size;
  // A smaller remainder could not hold a header and two links, so it stays with the block.
  if (spare >= kHeaderWithLinks) {
    const uint32_t b2 = b + kOverhead + size;
    Wr(b2, b);
    Wr(b2 + 4, (spare - kOverhead) | kFreeBit);
    Wr(next, b2);
    Insert(b2);
    Wr(b + 4, size | (Rd(b + 4) & kPrevFreeBit));
  } else {
    Wr(next + 4, Rd(next + 4) & ~kPrevFreeBit);
    Wr(b + 4, Rd(b + 4) & ~kFreeBit);
  }
  return b + kOverhead;
}

void Tlsf::Free(uint32_t payload) {
  if (!base_ || payload < kOverhead) return;
  uint32_t b = payload - kOverhead;
  if (Rd(b + 4) & kFreeBit) return;
  Wr(b + 4, Rd(b + 4) | kFreeBit);

  const uint32_t next = Next(b);
  // An area's sentinel is never free, so merging stops at the area's end.
  if (Rd(next + 4) & kFreeBit) {
    Extract(next);
    // Adding to the whole word leaves the flags intact. A 40-byte block freed between two free
    // ones of 40 grows to 40 + 8 + 40 = 88 here and to 40 + 8 + 88 = 136 below.
    Wr(b + 4, Rd(b + 4) + SizeOf(next) + kOverhead);
  }
  if (Rd(b + 4) & kPrevFreeBit) {
    const uint32_t prev = Rd(b);
    Extract(prev);
    Wr(prev + 4, Rd(prev + 4) + SizeOf(b) + kOverhead);
    b = prev;
  }
  Insert(b);
  // The block behind must know that its neighbour is free and where it starts, or its own Free
  // could not merge backwards.
  const uint32_t after = Next(b);
  Wr(after + 4, Rd(after + 4) | kPrevFreeBit);
  Wr(after, b);
}

uint32_t Tlsf::BlockSize(uint32_t payload) const { return SizeOf(payload - kOverhead); }

bool Tlsf::Check() const {
  if (!base_ || Rd(kOffSignature) != kSignature) return false;
  uint32_t freeInAreas = 0;
  for (uint32_t ai = Rd(kOffAreaHead); ai; ai = Rd(ai + 4)) {
    const uint32_t end = Rd(ai);
    uint32_t prev = ai - kOverhead;
    bool prevFree = false;
    for (uint32_t b = Next(prev); b != end; b = Next(b)) {
      // A damaged size could step past the sentinel, and the test for end alone would then miss
      // it.
      if (b > end || SizeOf(b) < kMinBlock) return false;
      const uint32_t flags = Rd(b + 4);
      if (((flags & kPrevFreeBit) != 0) != prevFree) return false;
      if (prevFree && Rd(b) != prev) return false;
      if ((flags & kFreeBit) && prevFree) return false;  // missed coalescing
      if (flags & kFreeBit) freeInAreas += SizeOf(b);
      prevFree = flags & kFreeBit;
      prev = b;
    }
    if (((Rd(end + 4) & kPrevFreeBit) != 0) != prevFree) return false;
  }
  uint32_t freeInLists = 0;
  for (int fl = 0; fl < kRealFli; ++fl) {
    const bool flBit = Rd(kOffFlBitmap) & (1u << fl);
    const uint32_t slmap = Rd(kOffSlBitmap + 4 * fl);
    if (flBit != (slmap != 0)) return false;
    for (int sl = 0; sl < kMaxSli; ++sl) {
      const bool slBit = slmap & (1u << sl);
      if (slBit != (Head(fl, sl) != 0)) return false;
      for (uint32_t b = Head(fl, sl); b; b = Rd(b + 12)) {
        int f, s;
        MapInsert(SizeOf(b), f, s);
        if (f != fl || s != sl || !(Rd(b + 4) & kFreeBit)) return false;
        freeInLists += SizeOf(b);
      }
    }
  }
  // Unequal sums mean a free block that is in no list, or a listed one that no area reaches.
  return freeInLists == freeInAreas;
}

// Counts payload bytes without headers. base_ is not tested, so Init must have succeeded.
uint32_t Tlsf::FreeBytes() const {
  uint32_t total = 0;
  for (int fl = 0; fl < kRealFli; ++fl)
    for (int sl = 0; sl < kMaxSli; ++sl)
      for (uint32_t b = Head(fl, sl); b; b = Rd(b + 12)) total += SizeOf(b);
  return total;
}

// Malloc of this size can still return 0: a free block of 1000 is filed in list 30 of its level,
// while a request for 1000 searches from list 31.
uint32_t Tlsf::LargestFree() const {
  uint32_t best = 0;
  for (int fl = 0; fl < kRealFli; ++fl)
    for (int sl = 0; sl < kMaxSli; ++sl)
      for (uint32_t b = Head(fl, sl); b; b = Rd(b + 12)) best = SizeOf(b) > best ? SizeOf(b) : best;
  return best;
}

}  // namespace poolkeep
