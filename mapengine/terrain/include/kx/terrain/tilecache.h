// Terrain tile cache and working grid. Three slot caches keep tiles at their
// stages (tile index entries, unpacked streams, decoded samples), each a
// circular use list keyed by tile (column + 65536 x row) and set index. The
// working grid holds elevation samples over the view every `step` cells; it
// scrolls as the view moves and samples bilinearly or with a cubic B-spline.
//
// A slot whose read or unpacking failed, or whose stream did not decode,
// loses its key so that its partial content is never found again; the
// decoded slot of such a tile is kept as "no data".
//
// One thread (the drawing thread) uses a cache and its grid at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "kx/terrain/terrainsets.h"

constexpr int32_t kxNoElevation4096 = kxNoElevation * 4096;

class kxCTileSlotCache {
 public:
  struct Slot {
    int32_t key;
    int16_t set;
    int16_t next, prev;
    uint32_t noData;
  };
  kxCTileSlotCache() = default;
  ~kxCTileSlotCache() { Release(); }
  kxCTileSlotCache(const kxCTileSlotCache&) = delete;
  kxCTileSlotCache& operator=(const kxCTileSlotCache&) = delete;

  // Lays out `count` slots of `size` bytes (the data block from the engine heap).
  bool Init(uint16_t count, uint32_t size);
  void Release();
  // Hit: the slot holding (key, set) becomes current and most recently used.
  // Miss: the least recently used slot (slot 0 while the reuse flag is set)
  // takes the key and becomes current; the caller fills it.
  bool Lookup(int32_t key, int16_t set);
  // True when a slot holds (key, set); the use order is not touched.
  bool Holds(int32_t key, int16_t set) const;
  // The current slot forgets its key (its content is not to be found again).
  void Forget();
  bool NoData() const { return slots_[current_].noData != 0; }
  void SetNoData(bool v) { slots_[current_].noData = v ? 1 : 0; }
  uint8_t* Data() const { return data_ + static_cast<size_t>(current_) * size_; }
  uint32_t SlotSize() const { return size_; }
  uint16_t Count() const { return count_; }
  int16_t Current() const { return current_; }
  const Slot& At(int32_t i) const { return slots_[i]; }

 private:
  std::vector<Slot> slots_;
  uint16_t count_ = 0;
  uint32_t size_ = 0;
  uint8_t* data_ = nullptr;
  int16_t current_ = 0;
};

// While set, every miss reuses slot 0 (batch elevation queries).
void kxTileCacheSetReuseOne(bool flag);

// A mangled name of its own: the raster maps' tile cache has the same name.
inline namespace kxterraintiles {
class kxCTileCache {
 public:
  kxCTileCache() = default;
  ~kxCTileCache() { Release(3); }
  kxCTileCache(const kxCTileCache&) = delete;
  kxCTileCache& operator=(const kxCTileCache&) = delete;

  // Lays the caches out for the collection (its cache state: -1 first use,
  // 0 its slot counts, 1 one slot each, 2 terrain unavailable).
  bool Prepare(kxCTerrainSets* sets);
  // 1 frees the slot data, 2 also the read buffer, 3 everything.
  void Release(int32_t level);
  // 0 failure (no current set), 1 no data, 2 decoded (samples set).
  int32_t GetTile(int32_t column, int32_t row, const int16_t** samples);
  // True when the decoded or stream cache holds the tile for the current set.
  bool Cached(int32_t column, int32_t row) const;
  kxCTerrainSets* Sets() const { return sets_; }

  kxCTileSlotCache decoded, streams, entries;

 private:
  kxCTerrainSets* sets_ = nullptr;
  uint8_t* read_ = nullptr;
  uint32_t readSize_ = 0;
};
}  // namespace kxterraintiles

// Lattice samples read from the working grid.
struct kxTerrainLattice_t {
  int32_t* values = nullptr;  // owned by the caller
  int32_t columns = 0, rows = 0, count = 0;
  bool noData = false;  // the working grid holds no-data samples
};

class kxCWorkGrid {
 public:
  kxCWorkGrid() = default;
  ~kxCWorkGrid() { Release(3); }
  kxCWorkGrid(const kxCWorkGrid&) = delete;
  kxCWorkGrid& operator=(const kxCWorkGrid&) = delete;

  bool Create(kxCTerrainSets* sets);
  void Release(int32_t level);
  bool SetTileSize();
  bool Rebuild(const kxTerrainView_t& view);
  bool Move(const kxTerrainView_t& view);
  // Values of a columns x rows lattice over the parallelogram (count and
  // the value array set by the caller), then the cell centres on request.
  bool SampleLattice(const kxTerrainView_t& view, kxTerrainLattice_t& lattice, bool centres,
                     bool bicubic);
  // x, y in 20.12 grid samples from the grid's corner (6 more fraction bits
  // when precise); 20.12 elevation or kxNoElevation4096.
  int32_t Sample(int32_t x, int32_t y, bool precise, bool bicubic) const;
  // One cell's sample from its decoded tile, times the set's multiplier.
  int32_t TileSample(int32_t cellX, int32_t cellY);
  bool HasNoData() const;
  int16_t At(int32_t column, int32_t row) const {
    if (!samples_ || column < 0 || row < 0 || column >= columns || row >= rows)
      return kxNoElevation;
    return samples_[Index(column, row)];
  }

  kxCTileCache cache;
  int32_t capacity = 0;
  int32_t tileWidth = 0, tileHeight = 0;
  kxCellRect_t rect;
  int32_t columns = 0, rows = 0, step = 1;
  int32_t scrollColumn = 0, scrollRow = 0;
  bool scrolled = false;
  bool clean = true;

 private:
  bool Fill(const kxCellRect_t& area);
  bool CopyTile(const kxCellRect_t& area, int32_t column, int32_t row);
  int32_t Index(int32_t column, int32_t row) const {
    if (!scrolled) return column + row * columns;
    return (column + scrollColumn) % columns + ((row + scrollRow) % rows) * columns;
  }
  void Reset();

  int16_t* samples_ = nullptr;
};
