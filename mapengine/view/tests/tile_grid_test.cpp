// Tile grid: cell ranges, tiles covering a box, gaps, tile reading.
#include "kx/view/tile_grid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <utility>

namespace {

// A volume file held in memory, written by the test: each tile is a 4-byte
// little-endian length followed by its bytes.
struct Volume {
  // The records lie back to back, and an offset into this vector is what the layers receive as a
  // tile's address.
  std::vector<uint8_t> bytes;
  // Returns the offset of the length prefix, not of the data. An 8-byte text takes 12 bytes, so
  // the first record starts at 0 and the second at 12.
  uint32_t Add(const std::string& data) {
    const uint32_t at = uint32_t(bytes.size());
    const uint32_t n = uint32_t(data.size());
    // The low byte goes first whatever the host's byte order: a length of 8 is stored as 8, 0, 0,
    // 0.
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(n >> (8 * i)));
    bytes.insert(bytes.end(), data.begin(), data.end());
    return at;
  }
};

// Reads a borrowed Volume through a position of its own, so two files on one volume do not disturb
// each other. The volume must outlive the file.
class MemFile : public kxITileFile {
 public:
  explicit MemFile(const Volume* v) : v_(v) {}
  bool Open() override { return opened_ = true; }
  int64_t Seek(uint32_t offset) override {
    // An offset equal to the size is accepted and leaves nothing to read. One beyond it returns -1
    // and keeps the old position.
    if (offset > v_->bytes.size()) return -1;
    pos_ = offset;
    return pos_;
  }
  int32_t Read(void* buffer, uint32_t n) override {
    // Cannot wrap below zero, because Seek and Read keep pos_ at or under the volume size.
    const uint32_t left = uint32_t(v_->bytes.size()) - pos_;
    // A request past the end of the volume is cut short, and the returned count tells the caller.
    // Tile ends are unknown here: a read may run on into the next record.
    const uint32_t k = n < left ? n : left;
    std::memcpy(buffer, v_->bytes.data() + pos_, k);
    pos_ += k;
    return int32_t(k);
  }
  void Close() override { opened_ = false; }

 private:
  const Volume* v_;
  uint32_t pos_ = 0;
  bool opened_ = false;
};

// Looks tiles up in two steps: cells gives a tile index for a column and row, and offsets turns
// that index into a place in the volume.
class MemSource : public kxITileSource {
 public:
  // Ignores the open flag, so a closed source still finds its tiles and fails later, in
  // GetTileFile.
  int32_t Find(int32_t column, int32_t row) override {
    auto it = cells.find({column, row});
    return it == cells.end() ? -1 : it->second;
  }
  std::unique_ptr<kxITileFile> GetTileFile(int32_t tile, uint32_t& offset) override {
    // A closed source and an index out of range, including the -1 from Find, both give null and
    // leave offset unwritten.
    if (!open || tile < 0 || tile >= int32_t(offsets.size())) return nullptr;
    offset = offsets[tile];
    return std::make_unique<MemFile>(&volume);
  }
  void Put(int32_t column, int32_t row, const std::string& data) {
    // The index is taken before the push_back below, so it equals the slot that the new offset is
    // about to fill. Putting a cell twice points it at the newer tile.
    cells[{column, row}] = int32_t(offsets.size());
    offsets.push_back(volume.Add(data));
  }
  std::map<std::pair<int32_t, int32_t>, int32_t> cells;
  std::vector<uint32_t> offsets;
  Volume volume;
  bool open = true;
};

TEST(kxCTileGroup, CellRangeAndBoxes) {
  kxCTileGroup g;
  g.cellWidth = g.cellHeight = 1.0;
  // Box fields run west, east, south, north. Columns count from 180 W and rows from 90 S, and the
  // end is exclusive: 10.2 + 180 falls in column 190, while an east edge at exactly 11.0 adds no
  // column 191. North 46.5 lies inside row 136, so endRow is 137.
  kxCellRange_t r = g.CellRange({10.2, 11.0, 45.0, 46.5});
  EXPECT_EQ(r.firstColumn, 190);
  EXPECT_EQ(r.endColumn, 191);
  EXPECT_EQ(r.firstRow, 135);
  EXPECT_EQ(r.endRow, 137);
  // The way back: 190 - 180 = 10 E and 135 - 90 = 45 N are the cell's south-west corner.
  kxTileBox_t b = g.CellBox(190, 135);
  EXPECT_DOUBLE_EQ(b.west, 10);
  EXPECT_DOUBLE_EQ(b.east, 11);
  EXPECT_DOUBLE_EQ(b.south, 45);
  EXPECT_DOUBLE_EQ(b.north, 46);
  kxCTileGroup zero;
  zero.cellWidth = 0;
  kxCellRange_t z = zero.CellRange({0, 1, 0, 1});
  EXPECT_EQ(z.endColumn - z.firstColumn, 0) << "a zero cell size has no cells";
}

// Two layers share column 191 and belong to one group. The layers and the group hold plain
// pointers to members of this fixture, so they live exactly as long as it does.
struct TileFixture : testing::Test {
  MemSource srcA, srcB;
  kxCTiledLayer a, b;
  // The layers go into groups[1] and groups[0] stays empty, so a group index of 1 cannot be
  // mistaken for a default 0.
  kxCTileGroup groups[2];

  void SetUp() override {
    kxCTileGroup& g = groups[1];
    g.cellWidth = g.cellHeight = 1.0;
    // Layer A covers 10..12 E, 45..47 N fully; layer B covers 11.5..13 E, 45..46 N.
    a.bounds = {10, 12, 45, 47};
    b.bounds = {11.5, 13, 45, 46};
    for (kxCTiledLayer* l : {&a, &b}) {
      l->cellWidth = l->cellHeight = 1.0;
      l->tileWidth = 256;
      l->tileHeight = 200;
      l->group = &g;
      // List order matters: a goes in before b, so A's tile comes before B's where both have one
      // in a cell.
      g.layers.push_back(l);
    }
    a.mapId = 7;
    b.mapId = 8;
    a.source = &srcA;
    b.source = &srcB;
    // Tile texts name their layer and cell, so the bytes read back prove which tile was delivered.
    srcA.Put(190, 135, "A190-135");
    srcA.Put(190, 136, "A190-136");
    srcA.Put(191, 135, "A191-135");
    srcA.Put(191, 136, "A191-136");
    srcB.Put(191, 135, "B191-135");
    srcB.Put(192, 135, "B192-135");
  }
};

TEST_F(TileFixture, CollectsTheTilesCoveringABoxAndTheGaps) {
  std::vector<std::unique_ptr<kxCTileRecord>> tiles;
  kxCBoxList gaps;
  // The box touches columns 190 to 192 and rows 135 and 136, six cells in total.
  ASSERT_TRUE(groups[1].CollectTiles({10.5, 12.5, 45.2, 46.8}, tiles, gaps));
  std::vector<std::string> names;
  for (auto& t : tiles) {
    ASSERT_EQ(t->Open(), 1);
    std::string s(t->DataLength(), '\0');
    EXPECT_EQ(t->Read(s.data(), uint32_t(s.size())), s.size());
    t->Close();
    names.push_back(s);
    EXPECT_EQ(t->tileWidth, 256);
  }
  const std::vector<std::string> want = {"A190-135", "A190-136", "A191-135",
                                         "B191-135", "A191-136", "B192-135"};
  EXPECT_EQ(names, want) << "columns, then rows, then layers in list order";
  // Gaps: cell (191,135) is cut by B's west edge at 11.5 -> gap; (192,135)
  // lies wholly inside B; (192,136) has no tile.
  ASSERT_EQ(gaps.Count(), 2u);
  // Column 191 starts at 11 E and row 135 at 45 N; the second gap is column 192, row 136, at 12 E
  // and 46 N.
  EXPECT_DOUBLE_EQ(gaps[0].west, 11);
  EXPECT_DOUBLE_EQ(gaps[0].south, 45);
  EXPECT_DOUBLE_EQ(gaps[1].west, 12);
  EXPECT_DOUBLE_EQ(gaps[1].south, 46);
}

TEST_F(TileFixture, MissingTilesAndClosedVolumesYieldNothing) {
  EXPECT_EQ(a.MakeTile(150, 100), nullptr) << "no tile in that cell";
  srcA.open = false;
  // Find still succeeds here; the null comes from GetTileFile, a different path from the empty
  // cell above.
  EXPECT_EQ(a.MakeTile(190, 135), nullptr) << "volume set not open";
  std::vector<std::unique_ptr<kxCTileRecord>> tiles;
  kxCBoxList gaps;
  srcB.open = false;
  EXPECT_FALSE(groups[1].CollectTiles({10.5, 11.5, 45.2, 45.8}, tiles, gaps));
  EXPECT_TRUE(tiles.empty());
  // The gaps are reported even though the call returns false: columns 190 and 191 of row 135.
  EXPECT_EQ(gaps.Count(), 2u) << "both cells uncovered";
}

TEST_F(TileFixture, ReadStopsAtTheTileEnd) {
  auto t = a.MakeTile(190, 136);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->mapId, 7);
  EXPECT_DOUBLE_EQ(t->box.north, 47);
  ASSERT_EQ(t->Open(), 1);
  char buf[6];
  // The text "A190-136" has 8 bytes, so the first read takes "A190-1" and leaves "36".
  EXPECT_EQ(t->Read(buf, 6), 6u);
  EXPECT_EQ(t->Read(buf, 6), 2u) << "only the bytes left";
  // Just the first two bytes are fresh; the rest of buf still holds the first read.
  EXPECT_EQ(std::string(buf, 2), "36");
  EXPECT_EQ(t->Read(buf, 6), 0u);
  t->Close();
  // A tile offset beyond the volume fails to open.
  t->offset = 100000;
  // A's volume holds four 12-byte records, 48 bytes, so seeking to 100000 returns -1.
  EXPECT_EQ(t->Open(), 0);
  EXPECT_EQ(t->Read(buf, 6), 0u);
}

TEST_F(TileFixture, OverlapsCountsTouching) {
  // The two boxes share the single point 13 E, 45 N.
  EXPECT_EQ(groups[1].Overlaps({13, 14, 40, 45}), 1) << "touches B's corner";
  EXPECT_EQ(groups[1].Overlaps({13.01, 14, 40, 45}), 0);
  EXPECT_EQ(a.GroupIndex(groups, 2), 1);
  // With a count of 1 the search sees groups[0] alone, which has no layers.
  EXPECT_EQ(a.GroupIndex(groups, 1), -1);
  kxTiledLayerInfo_t info;
  a.name = "topo";
  a.GetInfo(info, groups, 2);
  EXPECT_EQ(info.groupIndex, 1);
  EXPECT_EQ(info.name, "topo");
  EXPECT_EQ(info.tileHeight, 200);
}

TEST(kxCBoxList, GrowsByTenAndResizes) {
  kxCBoxList l;
  for (int i = 0; i < 11; ++i) ASSERT_EQ(l.Append({double(i), 0, 0, 0}), 1);
  EXPECT_EQ(l.Count(), 11u);
  // The eleventh Append outgrows the first ten slots and adds ten more.
  EXPECT_EQ(l.Capacity(), 20u);
  EXPECT_EQ(l[10].west, 10);
  // The new entries 11 to 13 take the fill value, whose fourth field is north; earlier entries
  // keep theirs.
  ASSERT_EQ(l.Resize(14, {1, 2, 3, 4}), 1);
  EXPECT_EQ(l[13].north, 4);
  EXPECT_EQ(l[5].west, 5);
  EXPECT_EQ(l.Reserve(0xFFFFFFFFu), 0) << "too large: refused, list unchanged";
  EXPECT_EQ(l.Count(), 14u);
}

}  // namespace
