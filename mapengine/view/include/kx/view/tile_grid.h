// Tile grid of tiled layer images: raster layers cut into tiles on a world
// grid of whole cells counted from longitude -180 and latitude -90. Boxes are
// in degrees (west, east, south, north; Y is latitude, see map_axes.h).
// A resolution group collects the tiles covering a box and the cells it
// leaves uncovered. The tiled image file system (tile locator and volume
// files) is reached through kxITileSource, which the image code implements.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct kxTileBox_t {
  double west, east, south, north;
};

// An open-able file of one volume (the engine file of the image code).
class kxITileFile {
 public:
  virtual ~kxITileFile() = default;
  virtual bool Open() = 0;
  // Moves to an absolute offset; answers the new offset, or -1.
  virtual int64_t Seek(uint32_t offset) = 0;
  // Reads up to n bytes at the current offset; answers the count read, or -1.
  virtual int32_t Read(void* buffer, uint32_t n) = 0;
  virtual void Close() = 0;
};

// A tiled layer's locator and volume set.
class kxITileSource {
 public:
  virtual ~kxITileSource() = default;
  // The tile number of a cell, -1 when the layer has no tile there.
  virtual int32_t Find(int32_t column, int32_t row) = 0;
  // The file of the tile's volume and the tile's byte offset in it; null when
  // the volume set is not open or the tile's volume number is out of range.
  virtual std::unique_ptr<kxITileFile> GetTileFile(int32_t tile, uint32_t& offset) = 0;
};

class kxCTileGroup;

struct kxTiledLayerInfo_t {
  kxTileBox_t bounds;
  double cellWidth, cellHeight;
  int32_t tileWidth, tileHeight;
  int32_t extra;
  std::string name;
  int32_t mapId;
  int32_t groupIndex;
};

// One tile of a layer: its cell, sizes, and a stream over the tile's bytes.
// The tile data sits at the offset as a 4-byte little-endian length and the
// bytes.
class kxCTileRecord {
 public:
  kxTileBox_t box{};
  int32_t column = 0, row = 0;
  int32_t tileWidth = 0, tileHeight = 0;
  int32_t groupIndex = -1;
  int32_t mapId = 0;

  int Open();
  uint32_t Read(void* buffer, uint32_t n);
  void Close();
  uint32_t DataLength() const { return length_; }

  std::unique_ptr<kxITileFile> file;
  uint32_t offset = 0;

 private:
  uint32_t length_ = 0;
  uint32_t position_ = 0;
  bool open_ = false;
};

class kxCTiledLayer {
 public:
  kxTileBox_t bounds{};
  double cellWidth = 1, cellHeight = 1;
  int32_t tileWidth = 0, tileHeight = 0;
  int32_t extra = 0;
  std::string name;
  int32_t mapId = 0;
  kxITileSource* source = nullptr;  // not owned
  kxCTileGroup* group = nullptr;    // the resolution group it belongs to

  int CellTouches(int32_t column, int32_t row) const;
  std::unique_ptr<kxCTileRecord> MakeTile(int32_t column, int32_t row) const;
  // The index of the layer's group in the registry's group table.
  int32_t GroupIndex(const kxCTileGroup* table, int32_t count) const;
  void GetInfo(kxTiledLayerInfo_t& info, const kxCTileGroup* table, int32_t count) const;
};

// A growable list of boxes (growth step 10) on the engine's pool allocator.
class kxCBoxList {
 public:
  kxCBoxList() = default;
  kxCBoxList(const kxCBoxList&) = delete;
  kxCBoxList& operator=(const kxCBoxList&) = delete;
  ~kxCBoxList();

  int Append(const kxTileBox_t& box);
  int Reserve(uint32_t n);
  int Resize(uint32_t n, const kxTileBox_t& fill);
  uint32_t Count() const { return count_; }
  uint32_t Capacity() const { return capacity_; }
  const kxTileBox_t& operator[](uint32_t i) const { return data_[i]; }

  static constexpr uint32_t kGrowth = 10;

 private:
  kxTileBox_t* data_ = nullptr;
  uint32_t capacity_ = 0, count_ = 0;
};

struct kxCellRange_t {
  int32_t firstColumn, firstRow, endColumn, endRow;  // ends exclusive
};

class kxCTileGroup {
 public:
  double degPerPixelX = 0, degPerPixelY = 0;
  double cellWidth = 1, cellHeight = 1;
  std::vector<kxCTiledLayer*> layers;  // not owned

  kxCellRange_t CellRange(const kxTileBox_t& box) const;
  kxTileBox_t CellBox(int32_t column, int32_t row) const;
  bool CollectTiles(const kxTileBox_t& box, std::vector<std::unique_ptr<kxCTileRecord>>& tiles,
                    kxCBoxList& gaps) const;
  int Overlaps(const kxTileBox_t& box) const;
};
