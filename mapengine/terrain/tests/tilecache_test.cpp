#include <gtest/gtest.h>

#include <cstring>

#include "kx/terrain/tilecache.h"
#include "terrain_fixture.h"

namespace {

using terraintest::BlockDesc;

class TileSlotCacheTest : public kxtest::EngineFilesTest {};

TEST_F(TileSlotCacheTest, LeastRecentlyUsedSlotIsReplaced) {
  kxCTileSlotCache cache;
  ASSERT_TRUE(cache.Init(3, 16));
  int32_t slotOf[5] = {};
  for (int32_t key : {1, 2, 3}) {
    EXPECT_FALSE(cache.Lookup(key, 0));
    slotOf[key] = cache.Current();
  }
  EXPECT_TRUE(cache.Lookup(1, 0));
  EXPECT_EQ(slotOf[1], cache.Current());
  EXPECT_FALSE(cache.Lookup(4, 0));
  EXPECT_EQ(slotOf[2], cache.Current());  // key 2's slot was the oldest
  EXPECT_FALSE(cache.Holds(2, 0));
  EXPECT_TRUE(cache.Holds(1, 0));
  EXPECT_TRUE(cache.Holds(3, 0));
  // Keys carry the set.
  EXPECT_FALSE(cache.Lookup(1, 1));
  EXPECT_TRUE(cache.Holds(1, 0) || cache.Holds(3, 0));

  // While the reuse flag is set every miss takes slot 0.
  kxTileCacheSetReuseOne(true);
  for (int32_t key : {10, 11, 12}) {
    EXPECT_FALSE(cache.Lookup(key, 0));
    EXPECT_EQ(0, cache.Current());
  }
  kxTileCacheSetReuseOne(false);
  EXPECT_TRUE(cache.Lookup(12, 0));
  cache.Forget();
  EXPECT_FALSE(cache.Holds(12, 0));
}

class TileCacheTest : public terraintest::TerrainFilesTest {
 protected:
  static int32_t Plane(int32_t x, int32_t y) { return 100 + 2 * x + 3 * y; }
  // The set's cells start one tile (128 cells) before the block.
  static int32_t PlaneAtCell(int32_t x, int32_t y) { return Plane(x - 128, y - 128); }

  void Load(const std::string& memory = "4 4 4 64", BlockDesc desc = {}) {
    desc.height = [](int32_t x, int32_t y) { return Plane(x, y); };
    ASSERT_TRUE(LoadOneSet({desc}, {{"memory", memory}}));
    ASSERT_EQ(-1, kxTerrainSetsUse(sets, 0));
  }
  static kxTerrainView_t View(int32_t x0, int32_t y0, int32_t w, int32_t h) {
    return {x0 * 4096, y0 * 4096, w * 4096, 0, 0, h * 4096};
  }
  // Every grid sample holds the plane at its cell.
  static void ExpectPlane(const kxCWorkGrid& g) {
    int32_t wrong = 0;
    for (int32_t r = 0; r < g.rows; ++r)
      for (int32_t c = 0; c < g.columns; ++c) {
        const int32_t x = g.rect.x0 + c * g.step, y = g.rect.y0 + r * g.step;
        const bool inside = x >= 128 && x < 384 && y >= 128 && y < 384;
        const int32_t want = inside ? PlaneAtCell(x, y) : kxNoElevation;
        if (g.At(c, r) != want && ++wrong < 5)
          ADD_FAILURE() << "sample " << c << "," << r << " cell " << x << "," << y << ": "
                        << g.At(c, r) << " not " << want;
      }
  }
};

TEST_F(TileCacheTest, TilesDecodeOnceAndEmptyOrBrokenTilesReadAsNoData) {
  BlockDesc desc;
  desc.empty = {{1, 0}};  // set tile (2, 1)
  Load("4 4 4 64", desc);
  kxCTileCache cache;
  ASSERT_TRUE(cache.Prepare(&sets));
  EXPECT_EQ(0, sets.cacheState);
  const int16_t* t = nullptr;
  ASSERT_EQ(2, cache.GetTile(1, 2, &t));
  EXPECT_EQ(PlaneAtCell(128 + 5, 256 + 7), t[5 + 128 * 7]);
  EXPECT_TRUE(cache.streams.Holds(1 + 65536 * 2, 0));
  EXPECT_EQ(2, cache.GetTile(1, 2, &t));  // a hit

  EXPECT_EQ(1, cache.GetTile(2, 1, &t));  // packed length 0
  EXPECT_FALSE(cache.streams.Holds(2 + 65536, 0));
  EXPECT_EQ(1, cache.GetTile(9, 9, &t));   // no block
  EXPECT_EQ(1, cache.GetTile(-1, 1, &t));  // negative
  EXPECT_EQ(nullptr, t);
  sets.current = -1;
  EXPECT_EQ(0, cache.GetTile(1, 1, &t));
}

TEST_F(TileCacheTest, ASlotWhoseStreamFailedLosesItsKey) {
  Load();
  // Tile (1, 1): its index entry claims a longer stream than it unpacks to;
  // tile (2, 1): a stream too short to decode.
  kxTerrainBlock_t& b = sets.blocks[0];
  kxTerrainIndexEntry_t e0, e1;
  ASSERT_TRUE(kxTerrainBlockReadIndexEntry(b, 0, e0));
  ASSERT_TRUE(kxTerrainBlockReadIndexEntry(b, 1, e1));
  kxtest::Bytes file = terraintest::BuildBlock([] {
    BlockDesc s;
    s.height = [](int32_t x, int32_t y) { return Plane(x, y); };
    return s;
  }());
  ce::put_le16(&file[kxTerrainBlockHeaderBytes + 4], static_cast<uint16_t>(e0.streamLength + 50));
  ce::put_le16(&file[kxTerrainBlockHeaderBytes + 8 + 4], 40);
  // Tile (2, 2): its entry points past the end of the file.
  ce::put_le32(&file[kxTerrainBlockHeaderBytes + 8 * 3], 0xFFFFFF00u);
  root.Write("\\Terrain\\a.blx", file);

  kxCTileCache cache;
  ASSERT_TRUE(cache.Prepare(&sets));
  const int16_t* t = nullptr;
  EXPECT_EQ(1, cache.GetTile(1, 1, &t));
  EXPECT_FALSE(cache.streams.Holds(1 + 65536, 0));
  EXPECT_EQ(1, cache.GetTile(2, 1, &t));
  EXPECT_FALSE(cache.streams.Holds(2 + 65536, 0));
  // The decoded slots remember the tiles as no data.
  EXPECT_TRUE(cache.decoded.Holds(1 + 65536, 0));
  EXPECT_EQ(1, cache.GetTile(1, 1, &t));
  EXPECT_EQ(1, cache.GetTile(2, 2, &t));
  EXPECT_FALSE(cache.entries.Holds(2 + 65536 * 2, 0));
  // The others still decode.
  EXPECT_EQ(2, cache.GetTile(1, 2, &t));
}

TEST_F(TileCacheTest, WorkingGridNeedsRoomForAHundredSamples) {
  Load("200 200 4 1");  // 512 - 2 x 400 samples
  kxCWorkGrid grid;
  EXPECT_FALSE(grid.Create(&sets));
}

TEST_F(TileCacheTest, RebuiltGridHoldsTheViewsSamplesAcrossTiles) {
  Load("4 4 4 4");  // 2032 samples: a step of 3 cells
  kxCWorkGrid grid;
  ASSERT_TRUE(grid.Create(&sets));
  ASSERT_TRUE(grid.Rebuild(View(200, 200, 100, 100)));
  EXPECT_EQ(3, grid.step);
  EXPECT_EQ(40, grid.columns);
  EXPECT_EQ(40, grid.rows);
  EXPECT_EQ(191, grid.rect.x0);  // centred on 200-300
  EXPECT_EQ(308, grid.rect.x1);
  ExpectPlane(grid);
  EXPECT_FALSE(grid.HasNoData());

  // Near the block's edge the grid holds no-data samples.
  ASSERT_TRUE(grid.Rebuild(View(330, 330, 100, 100)));
  ExpectPlane(grid);
  EXPECT_TRUE(grid.HasNoData());
}

TEST_F(TileCacheTest, MovesScrollTheGridAndFillOnlyTheUncoveredStrips) {
  Load("4 4 4 4");
  kxCWorkGrid grid;
  ASSERT_TRUE(grid.Create(&sets));
  ASSERT_TRUE(grid.Rebuild(View(200, 200, 100, 100)));
  const kxCellRect_t before = grid.rect;
  // The grid strictly contains the view: nothing changes.
  ASSERT_TRUE(grid.Move(View(201, 201, 98, 98)));
  EXPECT_EQ(before.x0, grid.rect.x0);
  EXPECT_EQ(before.y1, grid.rect.y1);
  EXPECT_FALSE(grid.scrolled);
  // Left edge on the view's: three steps to the left.
  ASSERT_TRUE(grid.Move(View(191, 201, 98, 98)));
  EXPECT_EQ(before.x0 - 9, grid.rect.x0);
  EXPECT_EQ(before.y0, grid.rect.y0);
  EXPECT_TRUE(grid.scrolled);
  EXPECT_EQ(40 - 3, grid.scrollColumn);
  ExpectPlane(grid);
  // Further moves on both axes keep every sample where it belongs.
  ASSERT_TRUE(grid.Move(View(215, 170, 98, 98)));
  ExpectPlane(grid);
  ASSERT_TRUE(grid.Move(View(230, 240, 90, 90)));
  ExpectPlane(grid);
  // A jump away from the old grid fills it whole again.
  ASSERT_TRUE(grid.Move(View(20, 20, 80, 80)));
  EXPECT_FALSE(grid.scrolled);
  ExpectPlane(grid);
}

TEST_F(TileCacheTest, BilinearAndLatticeSamplingAndTileSamples) {
  Load();
  kxCWorkGrid grid;
  ASSERT_TRUE(grid.Create(&sets));
  ASSERT_TRUE(grid.Rebuild(View(200, 200, 50, 50)));
  ASSERT_EQ(1, grid.step);
  // On a sample: the sample x 4096; between: the plane's value.
  const int32_t c = 10, r = 20;
  const int32_t x = grid.rect.x0 + c, y = grid.rect.y0 + r;
  EXPECT_EQ(PlaneAtCell(x, y) * 4096, grid.Sample(c << 12, r << 12, false, false));
  EXPECT_EQ(PlaneAtCell(x, y) * 4096, grid.Sample(c << 18, r << 18, true, false));
  EXPECT_NEAR((PlaneAtCell(x, y) + 2 * 0.25 + 3 * 0.5) * 4096,
              grid.Sample((c << 12) + 1024, (r << 12) + 2048, false, false), 2);
  // The B-spline reproduces a plane.
  EXPECT_NEAR((PlaneAtCell(x, y) + 2 * 0.25) * 4096,
              grid.Sample((c << 12) + 1024, r << 12, false, true), 4);
  EXPECT_EQ(5000, grid.Sample(0, 0, false, true));  // leaves the grid
  EXPECT_EQ(kxNoElevation4096, grid.Sample(-4096, 0, false, false));

  // A 3 x 2 lattice with its two cell centres.
  std::vector<int32_t> values(16, -1);
  kxTerrainLattice_t lat;
  lat.values = values.data();
  lat.columns = 3;
  lat.rows = 2;
  const kxTerrainView_t v{(x)*4096, (y)*4096, 8 * 4096, 0, 0, 4 * 4096};
  ASSERT_TRUE(grid.SampleLattice(v, lat, true, false));
  EXPECT_EQ(3 * 2 + 2, lat.count);
  EXPECT_EQ(PlaneAtCell(x, y) * 4096, values[0]);
  EXPECT_EQ(PlaneAtCell(x + 4, y) * 4096, values[1]);
  EXPECT_EQ(PlaneAtCell(x + 8, y + 4) * 4096, values[5]);
  EXPECT_EQ(PlaneAtCell(x + 2, y + 2) * 4096, values[6]);
  EXPECT_EQ(PlaneAtCell(x + 6, y + 2) * 4096, values[7]);
  EXPECT_EQ(-1, values[8]);

  sets.multiplier = 3;
  EXPECT_EQ(3 * PlaneAtCell(300, 140), grid.TileSample(300, 140));
  EXPECT_EQ(kxNoElevation, grid.TileSample(500, 140));
}

}  // namespace
