// Terrain tile cache and working grid.
#include "kx/terrain/tilecache.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kx/heap.h"
#include "kx/terrain/tilecodec.h"
#include "terrain_math.h"

namespace {

// Elevation tiles are read from terrain sets, unpacked and decoded through least-recently-used
// slot caches, then copied into a grid of 16-bit samples around a view. Create allocates the
// caches and the grid, Rebuild picks a sampling step and fills the grid, Move shifts it and loads
// the newly exposed strips, and SampleLattice interpolates heights from it. Cached tiles are keyed
// by tile position and by the current set of the shared kxCTerrainSets, so switching sets does not
// mix their data. The grid must have been created and rebuilt before it is moved or sampled.
bool g_reuseOne = false;

// memset writes this byte into both halves of a sample, giving 0xC0C0, or -16192 as int16_t. That
// has to equal kxNoElevation for a cleared grid to read as empty.
constexpr uint8_t kNoDataByte = 0xC0;

int32_t FloorDiv(int32_t a, int32_t b) { return static_cast<int32_t>(kxterrain::FloorDiv(a, b)); }
int32_t CeilDiv(int32_t a, int32_t b) { return static_cast<int32_t>(kxterrain::CeilDiv(a, b)); }

}  // namespace

// While the flag is set, a miss in any slot cache takes slot 0 instead of the oldest slot.
void kxTileCacheSetReuseOne(bool flag) { g_reuseOne = flag; }

// ---- slot cache -----------------------------------------------------------------

bool kxCTileSlotCache::Init(uint16_t count, uint32_t size) {
  Release();
  if (count == 0) return false;
  slots_.resize(count);
  // The slots form a ring: from the current slot, next leads to the oldest slot and prev to the
  // more recently used ones. Key and set -1 mark an empty slot.
  for (int32_t i = 0; i < count; ++i)
    slots_[i] = {-1, -1, static_cast<int16_t>((i + 1) % count),
                 static_cast<int16_t>((i + count - 1) % count), 1};
  count_ = count;
  size_ = size;
  current_ = 0;
  const uint64_t bytes = static_cast<uint64_t>(count) * size;
  if (bytes > 0x7FFFFFFF) return false;
  // A slot size of zero still requests one byte, so a null result means that the allocation
  // failed.
  data_ = static_cast<uint8_t*>(kxMemAlloc(static_cast<uint32_t>(std::max<uint64_t>(bytes, 1)), 0));
  return data_ != nullptr;
}

void kxCTileSlotCache::Release() {
  if (data_) kxMemFree(data_);
  data_ = nullptr;
  slots_.clear();
  count_ = 0;
  current_ = 0;
}

// Leaves the ring order untouched, so callers can probe for a tile without making it recent.
bool kxCTileSlotCache::Holds(int32_t key, int16_t set) const {
  for (const Slot& s : slots_)
    if (s.key == key && s.set == set) return true;
  return false;
}

// Undoes the claim that Lookup made on a miss. Call it when loading the slot's data fails, or the
// next Lookup of that key would report a hit on stale bytes.
void kxCTileSlotCache::Forget() {
  if (count_ == 0) return;
  slots_[current_].key = -1;
  slots_[current_].set = -1;
  slots_[current_].noData = 1;
}

// On a hit the slot becomes current. On a miss the oldest slot is claimed under the new key and
// false is returned; its data and noData flag still belong to the previous owner, so the caller
// must fill the slot or call Forget.
bool kxCTileSlotCache::Lookup(int32_t key, int16_t set) {
  if (count_ == 0) return false;
  Slot& cur = slots_[current_];
  if (cur.key == key && cur.set == set) return true;
  for (int32_t i = 0; i < count_; ++i) {
    Slot& s = slots_[i];
    if (s.key != key || s.set != set) continue;
    // A slot already right after the current one is in place; relinking it would make it point to
    // itself.
    if (s.prev != current_) {
      // Unlink, then link in just after the current slot.
      slots_[s.prev].next = s.next;
      slots_[s.next].prev = s.prev;
      s.prev = current_;
      s.next = cur.next;
      slots_[cur.next].prev = static_cast<int16_t>(i);
      cur.next = static_cast<int16_t>(i);
    }
    current_ = static_cast<int16_t>(i);
    return true;
  }
  // The slot after the current one is the least recently used, because hits are linked in directly
  // behind the current slot and then become current.
  current_ = g_reuseOne ? 0 : cur.next;
  slots_[current_].key = key;
  slots_[current_].set = set;
  return false;
}

// ---- tile cache -----------------------------------------------------------------

bool kxCTileCache::Prepare(kxCTerrainSets* sets) {
  sets_ = sets;
  if (!sets) return false;
  // State 2 works without caches: nothing is allocated here and GetTile returns 0. State 1 runs
  // each cache with a single slot.
  if (sets->cacheState == 2) return true;
  if (sets->cacheState == -1) {
    kxTileDecodeSetup(kxTileEdge, kxTileEdge);
    sets->cacheState = 0;
  }
  const kxTerrainCacheDims_t& d = sets->dims;
  const bool one = sets->cacheState == 1;
  // Decoded slots hold whole tiles of the decoder's edge.
  const uint32_t tileBytes = std::max<uint32_t>(static_cast<uint32_t>(std::max(d.tileBytes, 0)),
                                                static_cast<uint32_t>(kxTileEdge * kxTileEdge * 2));
  // Rounds up to an even size, for example 101 becomes 102.
  const uint32_t streamBytes = (d.largestStream + 1) & ~1u;
  // GetTile copies a whole kxTerrainIndexEntry_t into an index slot, so that struct must fit in
  // these 8 bytes.
  if (!decoded.Init(one ? 1 : static_cast<uint16_t>(d.decodedSlots), tileBytes) ||
      !streams.Init(one ? 1 : static_cast<uint16_t>(d.streamSlots), streamBytes) ||
      !entries.Init(one ? 1 : static_cast<uint16_t>(d.indexSlots), 8))
    return false;
  if (!read_) {
    // One packed tile (16-bit length) and the decoder's work area.
    readSize_ = std::max<uint32_t>(65536, kxTileEdge * kxTileEdge * 2);
    read_ = static_cast<uint8_t*>(kxMemAlloc(readSize_, 0));
  }
  return read_ != nullptr;
}

// Levels are cumulative: 1 frees the slot caches, 2 and above also the read buffer.
void kxCTileCache::Release(int32_t level) {
  if (level >= 1) {
    decoded.Release();
    streams.Release();
    entries.Release();
  }
  if (level >= 2 && read_) {
    kxMemFree(read_);
    read_ = nullptr;
  }
}

bool kxCTileCache::Cached(int32_t column, int32_t row) const {
  if (!sets_ || sets_->current < 0) return false;
  const int32_t key = column + 65536 * row;
  // A tile held just as an unpacked stream counts too, since it can be decoded without reading the
  // tile again.
  return decoded.Holds(key, sets_->current) || streams.Holds(key, sets_->current);
}

// Returns 0 if the cache cannot be used, 1 if the tile has no data and 2 if samples points at
// decoded heights. Read samples for result 2 alone: with 1 it may be null or point at leftovers.
// The pointer refers to a cache slot, so a later GetTile can overwrite it.
int32_t kxCTileCache::GetTile(int32_t column, int32_t row, const int16_t** samples) {
  *samples = nullptr;
  kxTerrainSet_t* set = sets_ ? kxTerrainSetsCurrent(*sets_) : nullptr;
  if (!set || sets_->cacheState == 2 || decoded.Count() == 0 || !read_) return 0;
  if (column < 0 || row < 0) return 1;
  // Packs both coordinates into one key: column 3, row 2 gives 3 + 131072 = 131075.
  const int32_t key = column + 65536 * row;
  const int16_t setKey = sets_->current;
  const bool hit = decoded.Lookup(key, setKey);
  *samples = reinterpret_cast<const int16_t*>(decoded.Data());
  if (hit) return decoded.NoData() ? 1 : 2;

  bool noData = true;
  if (kxTerrainBlock_t* block = kxTerrainSetFindBlock(*set, column, row)) {
    kxTerrainIndexEntry_t e;
    bool haveEntry = true;
    if (entries.Lookup(key, setKey)) {
      std::memcpy(&e, entries.Data(), sizeof e);
    } else if (kxTerrainBlockReadIndexEntry(*block, kxTerrainBlockTileNumber(*block, column, row),
                                            e)) {
      std::memcpy(entries.Data(), &e, sizeof e);
    } else {
      entries.Forget();
      haveEntry = false;
    }
    // An entry with packed length 0, or a stream too big for a slot, leaves the tile marked as no
    // data.
    if (haveEntry && e.packedLength != 0 && e.streamLength <= streams.SlotSize()) {
      bool haveStream = streams.Lookup(key, setKey);
      if (!haveStream) {
        haveStream = kxTerrainBlockReadTile(*block, e, read_, readSize_) &&
                     kxTileUnpack(read_, e.packedLength, streams.Data(), streams.SlotSize()) >=
                         static_cast<int32_t>(e.streamLength);
        if (!haveStream) streams.Forget();
      }
      if (haveStream) {
        int16_t* out = reinterpret_cast<int16_t*>(decoded.Data());
        // read_ serves as the decoder's work area here; the packed bytes it held are no longer
        // needed once the stream is unpacked.
        if (kxTileDecode(streams.Data(), e.streamLength, out, reinterpret_cast<int16_t*>(read_)))
          noData = false;
        else
          streams.Forget();
      }
    }
  }
  // Must run on each miss, because Lookup left the previous tile's flag in the slot. Failures are
  // stored as no data too, so such a tile is not retried while it keeps its slot.
  decoded.SetNoData(noData);
  return noData ? 1 : 2;
}

// ---- working grid ----------------------------------------------------------------

bool kxCWorkGrid::Create(kxCTerrainSets* sets) {
  Release(3);
  if (!sets || !cache.Prepare(sets)) return false;
  const kxTerrainCacheDims_t& d = sets->dims;
  // One KiB holds 512 samples, less two per stream and decoded slot: 128 KiB with 16 of each gives
  // 65536 - 64 = 65472.
  const int64_t n = static_cast<int64_t>(d.gridKiB) * 512 - 2 * (d.streamSlots + d.decodedSlots);
  // The upper limit keeps the byte count n * 2 within 32 bits.
  if (n <= 99 || n > 0x3FFFFFFF) return false;
  capacity = static_cast<int32_t>(n);
  samples_ = static_cast<int16_t*>(kxMemAlloc(static_cast<uint32_t>(n * 2), 0));
  if (!samples_) return false;
  std::memset(samples_, kNoDataByte, static_cast<size_t>(n) * 2);
  clean = true;
  scrolled = false;
  scrollColumn = scrollRow = 0;
  columns = rows = 0;
  return true;
}

void kxCWorkGrid::Release(int32_t level) {
  if (level > 1 && samples_) {
    kxMemFree(samples_);
    samples_ = nullptr;
    capacity = 0;
  }
  cache.Release(level);
}

bool kxCWorkGrid::SetTileSize() {
  kxTerrainSet_t* s = cache.Sets() ? kxTerrainSetsCurrent(*cache.Sets()) : nullptr;
  if (!s) return false;
  tileWidth = tileHeight = s->tileEdge;
  return true;
}

bool kxCWorkGrid::HasNoData() const {
  // Storage order does not matter for this scan, so the scroll offsets can be ignored.
  const int32_t n = columns * rows;
  for (int32_t i = 0; i < n; ++i)
    if (samples_[i] == kxNoElevation) return true;
  return false;
}

void kxCWorkGrid::Reset() {
  // Clears the full capacity, not just columns * rows, so a later Rebuild with other dimensions
  // also starts empty.
  std::memset(samples_, kNoDataByte, static_cast<size_t>(capacity) * 2);
  clean = true;
}

// The area's corner must lie a whole number of steps from rect's corner, otherwise the divisions
// below would assign cells to the wrong grid sample.
bool kxCWorkGrid::CopyTile(const kxCellRect_t& area, int32_t c, int32_t r) {
  const int16_t* tile = nullptr;
  const int32_t got = cache.GetTile(c, r, &tile);
  if (got == 0) return false;
  const int32_t tx0 = c * tileWidth, ty0 = r * tileHeight;
  const int32_t tx1 = tx0 + tileWidth - 1, ty1 = ty0 + tileHeight - 1;
  // First grid samples on or after the tile's first cell, stepping from the area's corner.
  const int32_t px0 = area.x0 + std::max(0, CeilDiv(tx0 - area.x0, step)) * step;
  // With area.y0 100, ty0 256 and step 10, 156 / 10 rounds up to 16, so the first row is cell 260,
  // the tile's row 4.
  const int32_t py0 = area.y0 + std::max(0, CeilDiv(ty0 - area.y0, step)) * step;
  const int32_t pxEnd = std::min(area.x1, tx1), pyEnd = std::min(area.y1, ty1);
  for (int32_t py = py0; py <= pyEnd; py += step) {
    const int32_t gr = (py - rect.y0) / step;
    if (gr < 0 || gr >= rows) continue;
    for (int32_t px = px0; px <= pxEnd; px += step) {
      const int32_t gc = (px - rect.x0) / step;
      if (gc < 0 || gc >= columns) continue;
      int16_t v = kxNoElevation;
      if (got == 2) {
        v = tile[(px - tx0) + tileWidth * (py - ty0)];
        clean = false;
      }
      // No-data values are written as well, since after a scroll this position may still hold a
      // height from the area that left the grid.
      samples_[Index(gc, gr)] = v;
    }
  }
  return true;
}

bool kxCWorkGrid::Fill(const kxCellRect_t& wanted) {
  if (tileWidth <= 0 || tileHeight <= 0) return false;
  // Only the grid's own samples, on its lattice.
  kxCellRect_t area = wanted;
  area.x0 = std::max(area.x0, rect.x0);
  area.y0 = std::max(area.y0, rect.y0);
  area.x1 = std::min(area.x1, rect.x1);
  area.y1 = std::min(area.y1, rect.y1);
  if (area.x0 > area.x1 || area.y0 > area.y1) return true;
  // Rounding down matters for negative cells: -5 with 256-cell tiles belongs to tile -1, where
  // plain division would give 0.
  const int32_t c0 = FloorDiv(area.x0, tileWidth), c1 = FloorDiv(area.x1, tileWidth);
  const int32_t r0 = FloorDiv(area.y0, tileHeight), r1 = FloorDiv(area.y1, tileHeight);
  const int32_t across = c1 - c0 + 1;
  std::vector<uint8_t> done(static_cast<size_t>(across) * (r1 - r0 + 1), 0);
  // Tiles the caches hold first, then the others row by row.
  for (int32_t pass = 0; pass < 2; ++pass)
    for (int32_t r = r0; r <= r1; ++r)
      for (int32_t c = c0; c <= c1; ++c) {
        uint8_t& d = done[(r - r0) * across + (c - c0)];
        // Using the held tiles in the first pass keeps loads of other tiles from evicting them
        // before they are copied.
        if (d || (pass == 0 && !cache.Cached(c, r))) continue;
        d = 1;
        if (!CopyTile(area, c, r)) return false;
      }
  return true;
}

bool kxCWorkGrid::Rebuild(const kxTerrainView_t& view) {
  if (!samples_) return false;
  SetTileSize();
  const kxCellRect_t v = kxCellRectOfView(view);
  const int64_t w = static_cast<int64_t>(v.x1) - v.x0, h = static_cast<int64_t>(v.y1) - v.y0;
  // Estimates how many cells share one sample; the step starts near its square root, then grows
  // until the grid with its margin fits.
  const uint64_t f = static_cast<uint64_t>((h + 2) * (w + 2)) / static_cast<uint64_t>(capacity);
  int64_t g = 1;
  if (f >= 2)
    while (static_cast<uint64_t>(g * g) < f) ++g;
  int64_t o = 0, l = 0, cols = 0, rws = 0;
  // With capacity 10000 and w = h = 398, f is 16 and g starts at 4: 106 * 106 is too many, while g
  // = 5 gives 86 * 86 = 7396. The loop ends because the smallest grid, 7 * 7, is below the minimum
  // capacity of 100.
  do {
    o = (w + 1) / g;
    l = (h + 1) / g;
    cols = o + 7;
    rws = l + 7;
    ++g;
  } while (cols * rws > capacity);
  // g was incremented once more after the dimensions that fit were computed.
  step = static_cast<int32_t>(g - 1);
  columns = static_cast<int32_t>(cols);
  rows = static_cast<int32_t>(rws);
  // Centres the grid on the view. For a view from 0 to 398 with step 5, the 85 intervals span 425
  // cells, from -13 to 412.
  rect.x0 = static_cast<int32_t>((static_cast<int64_t>(v.x0) + v.x1 - (o + 6) * step) / 2);
  rect.x1 = static_cast<int32_t>(rect.x0 + (o + 6) * step);
  rect.y0 = static_cast<int32_t>((static_cast<int64_t>(v.y0) + v.y1 - (l + 6) * step) / 2);
  rect.y1 = static_cast<int32_t>(rect.y0 + (l + 6) * step);
  scrollColumn = scrollRow = 0;
  scrolled = false;
  if (!clean) Reset();
  kxTerrainSet_t* set = cache.Sets() ? kxTerrainSetsCurrent(*cache.Sets()) : nullptr;
  if (set && kxTerrainSetIntersectsView(*set, view)) return Fill(rect);
  return true;
}

// Keeps the step and the grid dimensions and reloads just what the shift exposes. Samples that
// stay in the grid are not copied; the shift is recorded in the scroll offsets.
bool kxCWorkGrid::Move(const kxTerrainView_t& view) {
  if (!samples_ || columns == 0) return false;
  const kxCellRect_t v = kxCellRectOfView(view);
  const kxCellRect_t old = rect;
  const int32_t s = step;
  bool moved = false;
  auto shift = [&](int32_t& lo, int32_t& hi, int32_t vlo, int32_t vhi, int32_t& scroll) {
    if (lo < vlo && vhi >= hi) {
      // Moves by whole steps to stay on the lattice, with spare steps so small pans do not reload
      // each time: hi 412, vhi 430 and step 5 give 3 + 3 = 6 steps, so hi becomes 442.
      const int32_t n = (vhi - hi) / s + 3;
      lo += n * s, hi += n * s, scroll += n;
      moved = true;
    } else if (lo >= vlo) {
      const int32_t n = (lo - vlo) / s + 3;
      lo -= n * s, hi -= n * s, scroll -= n;
      moved = true;
    }
  };
  shift(rect.x0, rect.x1, v.x0, v.x1, scrollColumn);
  shift(rect.y0, rect.y1, v.y0, v.y1, scrollRow);
  if (!moved) return true;
  // Wraps negative offsets into range: -4 with 86 columns becomes 82.
  scrollColumn = ((scrollColumn % columns) + columns) % columns;
  scrollRow = ((scrollRow % rows) + rows) % rows;
  scrolled = true;
  // Once the view has left the old grid entirely, nothing is kept: the scroll restarts at zero and
  // the whole grid is filled again.
  if (!kxCellRectsIntersect(old, v)) {
    scrollColumn = scrollRow = 0;
    scrolled = false;
    return Fill(rect);
  }
  const kxCellRect_t& n = rect;
  if (n.y0 < old.y0) {
    if (!Fill({n.x0, n.y0, n.x1, old.y0 - s})) return false;
  } else if (n.y1 > old.y1) {
    if (!Fill({n.x0, old.y1 + s, n.x1, n.y1})) return false;
  }
  // The row strip above already spans the full new width, so the column strip is limited to rows
  // shared by both positions and the corner is not loaded twice.
  const int32_t sy0 = std::max(n.y0, old.y0), sy1 = std::min(n.y1, old.y1);
  if (sy0 <= sy1) {
    if (n.x0 < old.x0) return Fill({n.x0, sy0, old.x0 - s, sy1});
    if (n.x1 > old.x1) return Fill({old.x1 + s, sy0, n.x1, sy1});
  }
  return true;
}

// x and y are grid positions with 12 fraction bits, or 18 if precise, and the result is a height
// times 4096. One missing neighbour makes the whole result kxNoElevation4096.
int32_t kxCWorkGrid::Sample(int32_t x, int32_t y, bool precise, bool bicubic) const {
  if (precise) {
    x >>= 6;
    y >>= 6;
  }
  const int32_t X = x >> 12, Y = y >> 12;
  const int64_t fx = x & 4095, fy = y & 4095;
  if (!bicubic) {
    const int64_t s00 = At(X, Y), s10 = At(X + 1, Y), s01 = At(X, Y + 1), s11 = At(X + 1, Y + 1);
    if (s00 == kxNoElevation || s10 == kxNoElevation || s01 == kxNoElevation ||
        s11 == kxNoElevation)
      return kxNoElevation4096;
    return kxterrain::Bilinear12(s00, s01, s10, s11, fx, fy);
  }
  // The bicubic case needs a 4 by 4 neighbourhood inside the grid; where that does not fit, the
  // constant 5000 is returned.
  if (X - 1 < 0 || Y - 1 < 0 || X + 2 >= columns || Y + 2 >= rows) return 5000;
  auto P = [](double u) { return u > 0 ? u * u * u : 0.0; };
  // Cubic B-spline weight. It smooths rather than passing through the samples: exactly on a sample
  // the weights along one axis are 1/6, 4/6 and 1/6, so heights 0, 6, 0 give 4. The usual last
  // term, P(t - 2), is zero here because t does not exceed 2.
  auto B = [&](double t) { return (P(t + 2) - 4 * P(t + 1) + 6 * P(t) - 4 * P(t - 1)) / 6.0; };
  double sum = 0;
  for (int32_t j = -1; j <= 2; ++j)
    for (int32_t i = -1; i <= 2; ++i) {
      const int16_t s = At(X + i, Y + j);
      if (s == kxNoElevation) return kxNoElevation4096;
      sum += B(i - fx / 4096.0) * B(j - fy / 4096.0) * s;
    }
  return static_cast<int32_t>(sum * 4096);
}

bool kxCWorkGrid::SampleLattice(const kxTerrainView_t& view, kxTerrainLattice_t& lat, bool centres,
                                bool bicubic) {
  if (!samples_ || !lat.values || lat.columns < 1 || lat.rows < 1 || step < 1) return false;
  const int64_t cdiv = static_cast<int64_t>(lat.columns > 1 ? lat.columns - 1 : 1) * step;
  const int64_t rdiv = static_cast<int64_t>(lat.rows > 1 ? lat.rows - 1 : 1) * step;
  int64_t ax = view.ax / cdiv, ay = view.ay / cdiv, bx = view.bx / rdiv, by = view.by / rdiv;
  // Short steps get six extra fraction bits, as truncation would add up across the lattice. With
  // view.ax 1000 and cdiv 300 the plain step is 3, while 64000 / 300 = 213 stands for about 3.33.
  const bool precise = ax * ax + ay * ay <= 99999 && bx * bx + by * by <= 99999 &&
                       std::abs(view.ax) <= 32767 && std::abs(view.ay) <= 32767 &&
                       std::abs(view.bx) <= 32767 && std::abs(view.by) <= 32767;
  int64_t x0 = (static_cast<int64_t>(view.x) - static_cast<int64_t>(rect.x0) * 4096) / step;
  int64_t y0 = (static_cast<int64_t>(view.y) - static_cast<int64_t>(rect.y0) * 4096) / step;
  if (precise) {
    ax = (static_cast<int64_t>(view.ax) << 6) / cdiv;
    ay = (static_cast<int64_t>(view.ay) << 6) / cdiv;
    bx = (static_cast<int64_t>(view.bx) << 6) / rdiv;
    by = (static_cast<int64_t>(view.by) << 6) / rdiv;
    x0 <<= 6;
    y0 <<= 6;
  }
  int32_t* out = lat.values;
  auto at = [&](int64_t px, int64_t py) {
    // Positions before the grid's origin, or too large for 32 bits, yield no elevation.
    if (px < 0 || py < 0 || px > INT32_MAX || py > INT32_MAX) return kxNoElevation4096;
    return Sample(static_cast<int32_t>(px), static_cast<int32_t>(py), precise, bicubic);
  };
  for (int32_t r = 0; r < lat.rows; ++r)
    for (int32_t c = 0; c < lat.columns; ++c)
      *out++ = at(x0 + c * ax + r * bx, y0 + c * ay + r * by);
  lat.count = lat.rows * lat.columns;
  if (centres) {
    // Half a column step plus half a row step leads from a node to the centre of its lattice cell.
    const int64_t cx = x0 + (ax + bx) / 2, cy = y0 + (ay + by) / 2;
    for (int32_t r = 0; r + 1 < lat.rows; ++r)
      for (int32_t c = 0; c + 1 < lat.columns; ++c)
        *out++ = at(cx + c * ax + r * bx, cy + c * ay + r * by);
    // Equals rows * columns nodes plus (rows - 1) * (columns - 1) centres: 3 rows of 4 give 12 + 6
    // = 18. lat.values needs room for that many when centres is set.
    lat.count = lat.rows * (2 * lat.columns - 1) - lat.columns + 1;
  }
  // Covers the whole working grid including its margin, so it can be true even if each lattice
  // value is a real height.
  lat.noData = HasNoData();
  return true;
}

// Reads one cell at full resolution through the tile cache, bypassing the grid and its step. The
// result is scaled by the sets' multiplier, not by 4096.
int32_t kxCWorkGrid::TileSample(int32_t cellX, int32_t cellY) {
  kxCTerrainSets* sets = cache.Sets();
  kxTerrainSet_t* set = sets ? kxTerrainSetsCurrent(*sets) : nullptr;
  if (!set || set->tileEdge <= 0 || cellX < 0 || cellY < 0) return kxNoElevation;
  const int32_t e = set->tileEdge;
  const int16_t* tile = nullptr;
  if (cache.GetTile(cellX / e, cellY / e, &tile) != 2) return kxNoElevation;
  const int16_t v = tile[(cellX % e) + e * (cellY % e)];
  // Checked before scaling, so that the multiplier cannot turn the marker into an ordinary height.
  if (v == kxNoElevation) return kxNoElevation;
  return v * sets->multiplier;
}
