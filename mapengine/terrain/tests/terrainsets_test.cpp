/*
 * Checks how terrain configurations become sets of blocks, and how those sets are then searched
 * and used. Most tests write block files and a "topo3d.ini" to the device root, load them through
 * the workspace, and inspect the resulting sets; the path test calls the section reader directly.
 * Loading fixes the tile grid, scales and bounds. Selection then picks a set by scale and view,
 * and the contour step depends on the set and scale index made current. Damaged files are refused
 * either at loading or when the affected tile is read.
 */
#include <gtest/gtest.h>

#include "kx/imagepath.h"
#include "kx/mapconfig/scales.h"
#include "terrain_fixture.h"

namespace {

using terraintest::BlockDesc;
using terraintest::kCell;

// Gives these tests a suite name of their own; the setup is all inherited.
class TerrainSetsTest : public terraintest::TerrainFilesTest {};

TEST_F(TerrainSetsTest, OpensBlocksIntoOneSetWithItsTileRectangleGridAndCaches) {
  BlockDesc west, east;
  west.lowest = -20;
  west.highest = 300;
  // Two tiles are 256 cells or 0.25 degree, so the west block fills columns 1-2 and the east block
  // columns 3-4. Tile numbers start at 1 because of the margin tile.
  east.lon = 10.25;  // two tiles further east
  east.down = 1;
  east.lowest = 5;
  east.highest = 900;
  east.multiplier = 2;
  ASSERT_TRUE(LoadOneSet({west, east}));
  EXPECT_EQ(1, ws.loaded);
  ASSERT_EQ(1, sets.setCount);
  const kxTerrainSet_t& s = sets.sets[0];
  EXPECT_EQ(128, s.tileEdge);
  EXPECT_EQ(4, s.columns);
  EXPECT_EQ(2, s.rows);
  EXPECT_EQ(1, s.blocks[0].firstColumn);
  EXPECT_EQ(2, s.blocks[0].lastColumn);
  EXPECT_EQ(3, s.blocks[1].firstColumn);
  EXPECT_EQ(1, s.blocks[1].lastRow);
  // Lowest and highest over the blocks, times the last block's multiplier.
  EXPECT_EQ(-40, s.lowest);
  EXPECT_EQ(1800, s.highest);
  // The grid starts one tile south-west of the corner.
  EXPECT_DOUBLE_EQ(10.0 - 128 * kCell, s.transform->originLongitude);
  EXPECT_DOUBLE_EQ(45.0 - 128 * kCell, s.transform->originLatitude);
  EXPECT_EQ(128, s.x0);
  EXPECT_EQ(128, s.y0);
  EXPECT_EQ(128 + 512, s.x1);
  EXPECT_EQ(128 + 256, s.y1);
  EXPECT_EQ(128 + 256, s.blocks[1].x0);
  EXPECT_EQ(-1, sets.cacheState);
  EXPECT_EQ(4, sets.dims.decodedSlots);
  EXPECT_EQ(64, sets.dims.gridKiB);
  // Two bytes for each cell of a 128 x 128 tile.
  EXPECT_EQ(128 * 128 * 2, sets.dims.tileBytes);
  EXPECT_EQ(40000u, sets.dims.largestStream);

  // Degrees to cells: from the origin, clamped, truncated.
  const double p[2] = {10.0 + 3.5 * kCell, 45.0 + 0.25 * kCell};
  int32_t c[2];
  kxTerrainDegreesToCells(*s.transform, p, c);
  EXPECT_NEAR((128 + 3.5) * 4096, c[0], 1);
  EXPECT_NEAR((128 + 0.25) * 4096, c[1], 1);
  const double far[2] = {1e9, -1e9};
  kxTerrainDegreesToCellExtent(*s.transform, far, c);
  // The limits are symmetric: the lower one is one above the smallest 32-bit value.
  EXPECT_EQ(2147483647, c[0]);
  EXPECT_EQ(-2147483647, c[1]);
  // The view's map plane has Y = -latitude.
  int32_t v[2];
  sets.transforms[0].DegreesToCells(p[0], -p[1], v);
  kxTerrainDegreesToCells(*s.transform, p, c);
  EXPECT_EQ(c[1], v[1]);
}

TEST_F(TerrainSetsTest, SectionsAreCountedUpToTheFirstEmptyOne) {
  Block("a.blx", BlockDesc{});
  // "params" and "memory" are left out, and the section still loads without them.
  const std::pair<std::string, std::string> one[] = {
      {"total_blx_scale", "1 1"}, {"0", "a.blx"}, {"scales", "10"}, {"scale_range", "0 100"}};
  std::vector<std::pair<std::string, std::string>> keys(std::begin(one), std::end(one));
  // BLX3 is a complete section but stands behind the empty BLX2, so it is not counted.
  Config({{"BLX0", keys}, {"BLX1", keys}, {"BLX2", {{"total_blx_scale", "0 0"}}}, {"BLX3", keys}});
  ASSERT_TRUE(kxTerrainLoadConfig(ws, nullptr, sets));
  EXPECT_EQ(2, sets.setCount);
  EXPECT_EQ(1, sets.sets[1].source);  // the base map's configuration

  kxTerrainSetsFree(sets);
  // An empty first section ends the count at zero, so the load fails although BLX1 is usable.
  Config({{"BLX0", {{"total_blx_scale", "0 0"}}}, {"BLX1", keys}});
  EXPECT_FALSE(kxTerrainLoadConfig(ws, nullptr, sets));
  EXPECT_EQ(0, ws.loaded);
  EXPECT_EQ(0, sets.setCount);
}

TEST_F(TerrainSetsTest, ADetailMapsImageGivesTheFirstSetsAndTheBaseMapTheOthers) {
  BlockDesc east;
  east.lon = 11.0;
  const std::string ini = kxtest::BuildIni({{"BLX0",
                                             {{"total_blx_scale", "1 1"},
                                              {"0", "d.blx, Detail"},
                                              {"scales", "10"},
                                              {"scale_range", "0 100"}}}});
  root.Write("\\Maps\\Detail.imi",
             kxtest::BuildMapImage({{"topo3d.ini", kxtest::Bytes(ini.begin(), ini.end())},
                                    {"d.blx", terraintest::BuildBlock(east)}}));
  ASSERT_GE(ImageMount::Mount("\\Maps\\Detail.imi"), 0);
  // Sets are numbered in the order of the sources, so the image has to come before the base map to
  // supply set 0.
  ws.sources.insert(ws.sources.begin(), {2, "\\Maps\\Detail.imi"});
  ASSERT_TRUE(LoadOneSet({BlockDesc{}}));
  ASSERT_EQ(2, sets.setCount);
  EXPECT_EQ(0, sets.sets[0].source);
  // The base map's value is 1 even when it is the only source, so this is not an index into
  // ws.sources.
  EXPECT_EQ(1, sets.sets[1].source);
  char inImage[kxInImagePathSize];
  ASSERT_TRUE(ImagePath::Build("\\Maps\\Detail.imi", "d.blx", inImage));
  EXPECT_EQ(inImage, sets.sets[0].blocks[0].path);
  EXPECT_EQ("Detail", sets.sets[0].blocks[0].name);
  EXPECT_DOUBLE_EQ(11.0, sets.sets[0].cornerLongitude);
  EXPECT_EQ("\\Terrain\\a.blx", sets.sets[1].blocks[0].path);

  // A block the image does not hold leaves the set without a file.
  const std::string missing = kxtest::BuildIni(
      {{"BLX0",
        {{"total_blx_scale", "1 1"}, {"0", "x.blx"}, {"scales", "1"}, {"scale_range", "0 9"}}}});
  root.Write(
      "\\Maps\\Other.imi",
      kxtest::BuildMapImage({{"topo3d.ini", kxtest::Bytes(missing.begin(), missing.end())}}));
  ASSERT_GE(ImageMount::Mount("\\Maps\\Other.imi"), 0);
  ws.sources[0].image = "\\Maps\\Other.imi";
  // One set without its file fails the whole load, even though the base map's own block is good.
  // The set can still be inspected afterwards.
  EXPECT_FALSE(LoadOneSet({BlockDesc{}}));
  EXPECT_EQ("", sets.sets[0].blocks[0].path);
  EXPECT_EQ(0, ws.loaded);
}

TEST_F(TerrainSetsTest, ScalesFromTheKeysOrFromTheZoomTable) {
  ASSERT_TRUE(LoadOneSet({BlockDesc{}}));
  const kxTerrainSet_t& s = sets.sets[0];
  // Configured scales are lowered by 0.00001 when stored. The upper bound is not: at 1e9 this
  // comparison would notice the difference.
  EXPECT_DOUBLE_EQ(1000 - 0.00001, s.scales[0].scale);
  EXPECT_DOUBLE_EQ(0, s.lowerScale);  // 0 - 0.00001 stored as 0
  EXPECT_DOUBLE_EQ(1e9, s.upperScale);
  // "params" holds three numbers per scale: metric step, imperial step and parameter. The second
  // scale therefore gets 100, 300 and 2.
  EXPECT_EQ(100, s.scales[1].metricStep);
  EXPECT_EQ(300, s.scales[1].imperialStep);
  EXPECT_EQ(2, s.scales[1].param);

  // "scales" without "scale_range": both from the default zoom table, one
  // level down from the lower index.
  kxTerrainSetsFree(sets);
  Config({{"BLX0",
           {{"total_blx_scale", "1 2"},
            {"0", "a.blx"},
            {"scales", "5 6"},
            {"lower_scale_index", "8"}}}});
  ASSERT_TRUE(kxTerrainLoadConfig(ws, nullptr, sets));
  double level[21];
  for (int32_t i = 0; i < 20; ++i) kxZoomLevelScale(&level[i], -1, i);
  // Index 8 less one gives level 7 for the first scale and level 8 for the second. The lower bound
  // equals the first scale and the upper bound is the level after the last, 9. The "5 6" in the
  // file is not used.
  EXPECT_DOUBLE_EQ(level[7], sets.sets[0].scales[0].scale);
  EXPECT_DOUBLE_EQ(level[8], sets.sets[0].scales[1].scale);
  EXPECT_DOUBLE_EQ(level[7], sets.sets[0].lowerScale);
  EXPECT_DOUBLE_EQ(level[9], sets.sets[0].upperScale);
}

TEST_F(TerrainSetsTest, SelectionFollowsScaleBoundsAndViewAndPicksTheScaleIndex) {
  ASSERT_TRUE(LoadOneSet({BlockDesc{}}, {{"scale_range", "500 200000"}}));
  // Boxes are west, east, south, north. The block covers 10-10.25 E, so the second box misses it.
  const double inside[4] = {10.01, 10.02, 45.01, 45.02};
  const double away[4] = {20.0, 20.1, 45.01, 45.02};
  struct Case {
    double scale;
    const double* box;
    int32_t set, scaleIndex;
  } cases[] = {
      {200000, inside, 0, 1},          // upper bound served; no scale above: the last
      {500 - 0.00001, inside, -1, 0},  // the reduced lower bound is not
      {600, inside, 0, 1},             // at or below the first scale: the last index
      {1000 - 0.00001, inside, 0, 1},
      {50000, inside, 0, 0},
      {50000, away, -1, 0},
  };
  for (const Case& c : cases) {
    // Index 0 serves scales above 1000 up to 100000; on either side of that the last index is
    // used. The stored lower bound itself, 500 - 0.00001, is already outside the set.
    EXPECT_EQ(c.set, kxTerrainSetsSelect(sets, c.scale, c.box)) << c.scale;
    if (c.set < 0) {
      EXPECT_EQ(nullptr, kxTerrainSetsCurrent(sets));
      EXPECT_EQ(3, kxTerrainSetsUpdate(sets, c.scale, c.box));
      continue;
    }
    // The result is not checked because it depends on what the previous case left current. The
    // repeated call below must report no change.
    kxTerrainSetsUpdate(sets, c.scale, c.box);
    EXPECT_EQ(c.scaleIndex, sets.scaleIndex) << c.scale;
    EXPECT_EQ(0, kxTerrainSetsUpdate(sets, c.scale, c.box)) << "unchanged";
  }
  // Clearing the current set makes the next update a change of set, which is reported as 2.
  sets.current = -1;
  EXPECT_EQ(2, kxTerrainSetsUpdate(sets, 50000, inside));
  EXPECT_EQ(0, kxTerrainSetsUse(sets, 0));
  // With one set, only index 0 is valid. A refused index leaves the current set as it was.
  EXPECT_EQ(-2, kxTerrainSetsUse(sets, 1));
  EXPECT_EQ(-2, kxTerrainSetsUse(sets, -1));
  EXPECT_EQ(0, sets.current);
}

TEST_F(TerrainSetsTest, ContourStepInMetresOrFeet) {
  ASSERT_TRUE(LoadOneSet({BlockDesc{}}, {{"params", "20 3000 0 100 100 0"}}));
  kxTerrainSetsUse(sets, 0);
  sets.scaleIndex = 0;
  EXPECT_EQ(20 << 12, kxTerrainContourStep(sets, true));
  // Steps are in 1/4096 m. An exact 914.4 m would be 3745382; the integer conversion gives about
  // 0.02 m less, and that is the value expected.
  EXPECT_EQ(3745312, kxTerrainContourStep(sets, false));  // 914.4 m
  sets.scaleIndex = 1;
  // 639212 is 0.3048 m per foot in 1/4096 m with nine more fraction bits, which the shift removes:
  // 100 ft becomes 124846.
  EXPECT_EQ((100 * 639212) >> 9, kxTerrainContourStep(sets, false));  // 30.48 m
  // With autoStep off, the step computed last stays in force. Metric units and scale index 0 would
  // otherwise give 20 << 12, not the 100 ft from the call before.
  sets.sets[0].autoStep = 0;
  sets.scaleIndex = 0;
  EXPECT_EQ((100 * 639212) >> 9, kxTerrainContourStep(sets, true));  // kept
}

TEST_F(TerrainSetsTest, ConfiguredPathsStayUnderTheDeviceRoot) {
  struct Case {
    const char* path;
    const char* file;
    const char* want;  // null: refused
  } cases[] = {
      {"", "a.blx", "\\Terrain\\a.blx"},
      {"sub", "a.blx", "\\Terrain\\sub\\a.blx"},
      {"sub\\", "a.blx", "\\Terrain\\sub\\a.blx"},
      {"X:\\Other", "a.blx", "\\Other\\a.blx"},
      {"..\\Other", "a.blx", nullptr},
      {"sub\\..\\..", "a.blx", nullptr},
      {"\\\\server\\share", "a.blx", nullptr},
      {"//server/share", "a.blx", nullptr},
      {"", "..\\a.blx", nullptr},
      {"", "C:\\a.blx", nullptr},
  };
  // No block file is written here: the reader only builds and checks the path, so an accepted path
  // need not exist. A drive letter is dropped from "path" but refused in a file name.
  for (const Case& c : cases) {
    Config({{"BLX0",
             {{"total_blx_scale", "1 1"},
              {"path", c.path},
              {"0", std::string(c.file) + ", North"},
              {"scales", "1"},
              {"scale_range", "0 10"}}}});
    // The temporary vectors live until the end of this statement, so their pointers are good for
    // this call only.
    kxTerrainSetsAlloc(sets, 1, std::vector<int32_t>{1}.data(), std::vector<int32_t>{1}.data());
    // The set is read without kxTerrainLoadConfig, so the folder that relative paths start from
    // must be set by hand.
    sets.folder = ws.folder;
    ConfigFile cfg;
    ASSERT_TRUE(cfg.Open("\\Terrain\\topo3d.ini"));
    const bool ok = kxTerrainReadSet(sets, 0, cfg, "BLX0", 1, "");
    EXPECT_EQ(c.want != nullptr, ok) << c.path << " " << c.file;
    if (c.want) {
      EXPECT_EQ(c.want, sets.blocks[0].path) << c.path;
      EXPECT_EQ("North", sets.blocks[0].name);
    }
  }
}

TEST_F(TerrainSetsTest, BlockHeadersAndTileIndexAreCheckedAgainstTheFile) {
  BlockDesc wide;
  wide.lon = 10.25;
  wide.tileW = 256;  // tile edge unlike the first block's
  BlockDesc oldVersion;
  oldVersion.version = 3;
  BlockDesc cut;
  cut.cutIndex = 1;  // the last tile's data passes the end of the file
  BlockDesc noTiles;
  noTiles.across = 0;
  // The first block sets the tile edge to 128 and the second, with 256, does not fit the same
  // grid.
  EXPECT_FALSE(LoadOneSet({BlockDesc{}, wide}));
  EXPECT_FALSE(LoadOneSet({oldVersion}));
  EXPECT_FALSE(LoadOneSet({noTiles}));
  EXPECT_EQ(0, ws.loaded);

  // Loading succeeds although the last tile's data is incomplete, because that tile is only
  // checked when its index entry is read.
  ASSERT_TRUE(LoadOneSet({cut}));
  kxTerrainBlock_t& b = sets.blocks[0];
  kxTerrainIndexEntry_t e;
  EXPECT_TRUE(kxTerrainBlockReadIndexEntry(b, 0, e));
  std::vector<uint8_t> buffer(65536);
  EXPECT_TRUE(kxTerrainBlockReadTile(b, e, buffer.data(), 65536));
  // A buffer one byte shorter than the packed tile is refused. This uses the entry of tile 0, so
  // it comes before the failing reads that are given the same e.
  EXPECT_FALSE(kxTerrainBlockReadTile(b, e, buffer.data(), e.packedLength - 1));
  EXPECT_FALSE(kxTerrainBlockReadIndexEntry(b, 3, e));  // its data is cut
  EXPECT_FALSE(kxTerrainBlockReadIndexEntry(b, 4, e));  // no such tile
  EXPECT_FALSE(kxTerrainBlockReadIndexEntry(b, -1, e));

  // The tile index itself cut short.
  BlockDesc shortIndex;
  // All 40000 tiles are empty and have no data behind the index, so cutting nine bytes from the
  // end of the file damages the index itself. Unlike a cut tile, this fails the load.
  shortIndex.across = 200;
  shortIndex.down = 200;
  shortIndex.height = [](int32_t, int32_t) { return 0; };
  shortIndex.empty.clear();
  for (int32_t r = 0; r < 200; ++r)
    for (int32_t c = 0; c < 200; ++c) shortIndex.empty.insert({c, r});
  shortIndex.cutIndex = 9;
  EXPECT_FALSE(LoadOneSet({shortIndex}));
}

TEST_F(TerrainSetsTest, BlocksAreFoundByTileAndNumberedRowByRow) {
  BlockDesc west, east;
  east.lon = 10.25;
  ASSERT_TRUE(LoadOneSet({west, east}));
  kxTerrainSet_t& s = sets.sets[0];
  // Arguments are the tile column and row in the set, both starting at 1. Two blocks of 2 x 2
  // tiles side by side fill columns 1-4 and rows 1-2, so column 5 and row 3 below find nothing.
  EXPECT_EQ(&s.blocks[0], kxTerrainSetFindBlock(s, 2, 2));
  EXPECT_EQ(&s.blocks[1], kxTerrainSetFindBlock(s, 3, 1));
  // The set remembers the block found last.
  EXPECT_EQ(&s.blocks[1], s.lastHit);
  EXPECT_EQ(nullptr, kxTerrainSetFindBlock(s, 5, 1));
  EXPECT_EQ(nullptr, kxTerrainSetFindBlock(s, 1, 3));
  // The east block starts at column 3, row 1, so tile (4, 2) is its column 1, row 1: 1 * 2 + 1 =
  // 3.
  EXPECT_EQ(3, kxTerrainBlockTileNumber(s.blocks[1], 4, 2));
}

}  // namespace
