// Tile grid arithmetic, tile records and the collection of the tiles that
// cover a box. Cell sizes come from image headers, so a zero or negative size
// yields no cells rather than a division by zero.
#include "kx/view/tile_grid.h"

#include <cmath>
#include <cstring>

#include "ce/bytes.h"
#include "kx/pool.h"

namespace {

// Truncates toward zero and clamps to the int32_t range, because casting a double outside that
// range is undefined in C++. The tests are negated so that a NaN, which fails every comparison,
// ends at INT32_MIN.
int32_t ToCell(double v) {
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (!(v < 2147483647.0)) return INT32_MAX;
  return static_cast<int32_t>(v);
}

// Columns count eastward from -180 and rows northward from -90, in degrees. With 10-degree cells,
// column 19 and row 9 give west 10, east 20, south 0, north 10. Adding 1.0 rather than 1 keeps the
// sum in double, where the largest column cannot overflow.
kxTileBox_t CellBoxOf(double cw, double ch, int32_t column, int32_t row) {
  return {column * cw - 180, (column + 1.0) * cw - 180, row * ch - 90, (row + 1.0) * ch - 90};
}

}  // namespace

// ---------------------------------------------------------------- tile record

int kxCTileRecord::Open() {
  if (!file) return 0;
  if (!file->Open()) return 0;
  uint8_t b[4];
  // A record starts with its length as four little-endian bytes. Reading them leaves the file at
  // the first content byte, which is position 0 for Read. On failure the file is closed again, so
  // a failed call does not leave it open.
  if (file->Seek(offset) != int64_t(offset) || file->Read(b, 4) != 4) {
    file->Close();
    return 0;
  }
  length_ = ce::get_le32(b);
  position_ = 0;
  open_ = true;
  return 1;
}

// Reads on from where Open or the previous Read left the file, without seeking, so nothing else
// may move that file in between. The request is cut at the record's end: with length 10 and
// position 8, asking for 4 bytes reads 2. A short read advances by what arrived, and the next call
// continues there.
uint32_t kxCTileRecord::Read(void* buffer, uint32_t n) {
  if (!open_ || position_ >= length_) return 0;
  const uint32_t want = n < length_ - position_ ? n : length_ - position_;
  const int32_t got = file->Read(buffer, want);
  if (got <= 0) return 0;
  position_ += uint32_t(got);
  return uint32_t(got);
}

void kxCTileRecord::Close() {
  if (file && open_) file->Close();
  open_ = false;
}

// ---------------------------------------------------------------- layer

int kxCTiledLayer::CellTouches(int32_t column, int32_t row) const {
  // The test is lopsided: a cell whose east or north edge just meets the bounds counts, one whose
  // west or south edge just meets them does not. For bounds from 0 to 20 east, the cell -10 to 0
  // passes and the cell 20 to 30 fails.
  const kxTileBox_t c = CellBoxOf(cellWidth, cellHeight, column, row);
  return (c.west < bounds.east && c.east >= bounds.west && c.south < bounds.north &&
          c.north >= bounds.south)
             ? 1
             : 0;
}

// Null means that this layer has nothing for the cell: no source, no tile found, or no file for
// it. CollectTiles then goes on to the next layer.
std::unique_ptr<kxCTileRecord> kxCTiledLayer::MakeTile(int32_t column, int32_t row) const {
  if (source == nullptr) return nullptr;
  const int32_t tile = source->Find(column, row);
  if (tile == -1) return nullptr;
  auto rec = std::make_unique<kxCTileRecord>();
  rec->box = CellBoxOf(cellWidth, cellHeight, column, row);
  rec->column = column;
  rec->row = row;
  rec->groupIndex = -1;
  rec->mapId = mapId;
  rec->tileWidth = tileWidth;
  rec->tileHeight = tileHeight;
  rec->file = source->GetTileFile(tile, rec->offset);
  if (!rec->file) return nullptr;
  return rec;
}

// Turns the group pointer into its index in the caller's array. Addresses are compared as integers
// because ordering pointers into unrelated arrays is not defined by the language; a group outside
// the array gives -1.
int32_t kxCTiledLayer::GroupIndex(const kxCTileGroup* table, int32_t count) const {
  if (group == nullptr || table == nullptr || count <= 0) return -1;
  const uintptr_t g = reinterpret_cast<uintptr_t>(group), t = reinterpret_cast<uintptr_t>(table);
  if (g < t) return -1;
  const uintptr_t index = (g - t) / sizeof(kxCTileGroup);
  return index < uintptr_t(count) ? static_cast<int32_t>(index) : -1;
}

void kxCTiledLayer::GetInfo(kxTiledLayerInfo_t& info, const kxCTileGroup* table,
                            int32_t count) const {
  info.bounds = bounds;
  info.cellWidth = cellWidth;
  info.cellHeight = cellHeight;
  info.tileWidth = tileWidth;
  info.tileHeight = tileHeight;
  info.extra = extra;
  info.name = name;
  info.mapId = mapId;
  info.groupIndex = GroupIndex(table, count);
}

// ---------------------------------------------------------------- box list

kxCBoxList::~kxCBoxList() {
  if (data_) kxPoolFree(data_);
}

// Grows to exactly n entries and leaves the count alone. The old block is freed only after the new
// one is filled, so a failed allocation leaves the list as it was.
int kxCBoxList::Reserve(uint32_t n) {
  if (n <= capacity_) return 1;
  // The byte size is passed in 32 bits; a larger n would wrap to a block that is too small.
  if (n > UINT32_MAX / sizeof(kxTileBox_t)) return 0;
  auto* fresh = static_cast<kxTileBox_t*>(kxPoolAlloc(n * uint32_t(sizeof(kxTileBox_t))));
  if (!fresh) return 0;
  if (count_) std::memcpy(fresh, data_, count_ * sizeof(kxTileBox_t));
  if (data_) kxPoolFree(data_);
  data_ = fresh;
  capacity_ = n;
  return 1;
}

int kxCBoxList::Append(const kxTileBox_t& box) {
  if (count_ == capacity_ && !Reserve(capacity_ + kGrowth)) return 0;
  data_[count_++] = box;
  return 1;
}

// Only entries past the old count receive the fill. Shrinking just lowers the count and keeps the
// memory.
int kxCBoxList::Resize(uint32_t n, const kxTileBox_t& fill) {
  if (!Reserve(n)) return 0;
  for (uint32_t i = count_; i < n; ++i) data_[i] = fill;
  count_ = n;
  return 1;
}

// ---------------------------------------------------------------- group

kxCellRange_t kxCTileGroup::CellRange(const kxTileBox_t& box) const {
  // The negated tests reject NaN as well as zero and negative sizes. The empty range makes the
  // loops of CollectTiles run zero times.
  if (!(cellWidth > 0) || !(cellHeight > 0)) return {0, 0, 0, 0};
  const double iw = 1.0 / cellWidth, ih = 1.0 / cellHeight;
  // Starts round down to the cell holding the edge, ends round up and are exclusive. With
  // 10-degree cells, a box from 5 to 25 east gives 18.5 and 20.5, hence columns 18, 19 and 20.
  return {ToCell(std::trunc((box.west + 180) * iw)), ToCell(std::trunc((box.south + 90) * ih)),
          ToCell(std::ceil((box.east + 180) * iw)), ToCell(std::ceil((box.north + 90) * ih))};
}

kxTileBox_t kxCTileGroup::CellBox(int32_t column, int32_t row) const {
  return CellBoxOf(cellWidth, cellHeight, column, row);
}

// Adds to both lists without clearing them. Several layers may each deliver a tile for one cell,
// in layer order, and a cell can enter gaps once for each layer that covers it partly. The result
// tells whether at least one tile was added.
bool kxCTileGroup::CollectTiles(const kxTileBox_t& box,
                                std::vector<std::unique_ptr<kxCTileRecord>>& tiles,
                                kxCBoxList& gaps) const {
  const kxCellRange_t r = CellRange(box);
  bool any = false;
  for (int64_t col = r.firstColumn; col < r.endColumn; ++col) {
    for (int64_t row = r.firstRow; row < r.endRow; ++row) {
      const kxTileBox_t cell = CellBox(int32_t(col), int32_t(row));
      bool covered = false;
      for (const kxCTiledLayer* layer : layers) {
        if (!layer->CellTouches(int32_t(col), int32_t(row))) continue;
        std::unique_ptr<kxCTileRecord> tile = layer->MakeTile(int32_t(col), int32_t(row));
        if (!tile) continue;
        tiles.push_back(std::move(tile));
        covered = any = true;
        const kxTileBox_t& b = layer->bounds;
        const bool overlaps = cell.east >= b.west && cell.west <= b.east && cell.south <= b.north &&
                              cell.north >= b.south;
        const bool inside = !(cell.east > b.east || cell.west < b.west || cell.south < b.south ||
                              cell.north > b.north);
        // A layer that ends inside the cell delivers a tile and still leaves a gap: with bounds up
        // to 15 east, the cell 10 to 20 goes into both lists.
        if (overlaps && !inside) gaps.Append(cell);
      }
      if (!covered) gaps.Append(cell);
    }
  }
  return any;
}

// Compares bounds alone, without asking for tiles. Unlike CellTouches, it counts a shared edge on
// all four sides.
int kxCTileGroup::Overlaps(const kxTileBox_t& box) const {
  for (const kxCTiledLayer* l : layers) {
    const kxTileBox_t& b = l->bounds;
    if (box.east >= b.west && box.west <= b.east && box.south <= b.north && box.north >= b.south)
      return 1;
  }
  return 0;
}
