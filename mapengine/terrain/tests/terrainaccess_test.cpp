/*
 * Drives the terrain accessor over a small block whose heights form a sloping plane, so the
 * expected elevation of a point can be computed. An accessor is built on a view and a workspace;
 * Prepare then picks a set for the scale and links that set's transform into the view, or unlinks
 * it when no set serves. Further tests cover display heights, whose unit lives in an engine-wide
 * option, and an accessor with no configuration behind it.
 */
#include <gtest/gtest.h>

#include "kx/maps/layerareas.h"
#include "kx/terrain/terrainaccess.h"
#include "terrain_fixture.h"

namespace {

using terraintest::BlockDesc;
using terraintest::kCell;

class TerrainAccessTest : public terraintest::TerrainFilesTest {
 protected:
  // The height unit is an engine-wide option, so without this reset a test that switches to feet
  // would change the results of the next one.
  void TearDown() override {
    kxResetEngineOptions();
    terraintest::TerrainFilesTest::TearDown();
  }
  // Set cells start one tile before the block's corner, so set cell 128 is the block's cell 0 and
  // stands at 100 m. Cell (230.5, 250) gives 100 + 205 + 366 = 671 m.
  static double Plane(double x, double y) { return 100 + 2 * (x - 128) + 3 * (y - 128); }
  static double Lon(double x) { return 10.0 + (x - 128) * kCell; }
  static double Lat(double y) { return 45.0 + (y - 128) * kCell; }
  // One pixel a cell, north up, screen (0, 0) at set cell (200, 300).
  void NorthUp(kxCViewTransform& v) {
    // Map Y grows southwards, so screen rows run down from cell row 300, and the rectangle 0-100
    // used below covers cells 200-300 both ways.
    v.SetMatrix({1024, 0, -1024 * Lon(200), 0, 1024, -1024 * kxViewYFromLatitude(Lat(300))}, 0);
  }
};

TEST_F(TerrainAccessTest, PreparesForTheViewAndAnswersElevations) {
  BlockDesc desc;
  desc.empty = {{1, 1}};
  ASSERT_TRUE(LoadOneSet({desc}, {{"scale_range", "100 200000"}, {"params", "20 50 7 100 300 9"}}));
  kxCViewTransform view;
  NorthUp(view);
  kxCTerrainAccess access(&view, &ws, nullptr, "TOPO");
  ASSERT_TRUE(access.valid);
  EXPECT_EQ(100, access.blockParam);
  kxCTerrainAccess* holder = &access;
  EXPECT_EQ(1, kxTerrainBlockCount(&holder));

  const int32_t rect[4] = {0, 0, 100, 100};
  // Scale 5000 lies between the configured 1000 and 100000, which selects the first scale and with
  // it the 7 in "params", not the 9.
  access.Prepare(rect, 5000);
  ASSERT_TRUE(access.prepared);
  ASSERT_NE(nullptr, view.TerrainTransform());
  EXPECT_EQ(view.TerrainTransform(), access.Sets().sets[0].transform);
  EXPECT_EQ(7, access.blockParam);  // the scale's own parameter
  EXPECT_EQ(100, access.viewWidth);
  ASSERT_NE(nullptr, access.CurrentBlock());
  EXPECT_EQ(0, access.CurrentBlock()->level);

  double h = 0;
  EXPECT_EQ(1, kxTerrainElevationAtPoint(&holder, Lon(230.5), kxViewYFromLatitude(Lat(250)), &h));
  EXPECT_NEAR(Plane(230.5, 250), h, 2.0);
  const double lonLat[2] = {Lon(240.25), Lat(260.5)};
  EXPECT_NEAR(Plane(240.25, 260.5), access.ElevationAtEx(lonLat, 0), 0.01);
  const double cell[2] = {240.25 * 4096, 260.5 * 4096};
  // The second argument selects the unit: 0 takes degrees, 0x8000 takes cells in 1/4096. Dropping
  // the cell fractions would cost 0.25 * 2 + 0.5 * 3 = 2 m, which the tolerance here allows and
  // the 0.01 above does not.
  EXPECT_NEAR(Plane(240.25, 260.5), access.ElevationAtEx(cell, static_cast<int16_t>(0x8000)), 2.0);
  // The tile without data: no elevation.
  const int32_t empty[2] = {300 << 12, 300 << 12};
  EXPECT_EQ(0, kxTerrainElevation(&holder, empty, &h));
  EXPECT_LT(h, kxNoTerrainHeight);
  const double emptyLonLat[2] = {Lon(300), Lat(300)};
  EXPECT_EQ(kxNoTerrainHeight, access.ElevationAtEx(emptyLonLat, 0));

  kxTerrainBlockInfo_t info;
  EXPECT_EQ(1, kxTerrainBlockInfo(&holder, 0, &info));
  EXPECT_EQ(4, info.pointCount);
  EXPECT_EQ(128, info.extent[0]);
  EXPECT_EQ(0, kxTerrainBlockInfo(&holder, 1, &info));

  // Switched off: neutral answers.
  access.mode = 2;
  EXPECT_EQ(0, kxTerrainElevationAtPoint(&holder, Lon(230), kxViewYFromLatitude(Lat(250)), &h));
  EXPECT_EQ(kxNoTerrainHeight, access.ElevationAtEx(lonLat, 0));
  access.mode = 0;

  // A scale no set serves unlinks the view.
  access.Prepare(rect, 50);
  EXPECT_FALSE(access.prepared);
  EXPECT_EQ(nullptr, view.TerrainTransform());
  EXPECT_EQ(nullptr, access.CurrentBlock());
}

TEST_F(TerrainAccessTest, HeightsForDisplayInMetresOrFeet) {
  kxCTerrainAccess* empty = nullptr;
  EXPECT_EQ(-1, kxTerrainBlockCount(&empty));
  EXPECT_EQ(0, kxTerrainElevationAtPoint(&empty, 0, 0, nullptr));
  EXPECT_EQ(1, kxTerrainHeightToDisplay(&empty, 4096));
  const uint32_t feet = 1;
  kxSetEngineOption(7, &feet);
  EXPECT_EQ(3, kxTerrainHeightToDisplay(&empty, 4096));  // 1 m = 3.28 ft
  // Depths beyond 10,486 m would wrap in 32 bits once multiplied by 50.
  EXPECT_EQ(-36089, kxTerrainHeightToDisplay(&empty, -11000 * 4096));

  ASSERT_TRUE(LoadOneSet({BlockDesc{}}, {{"params", "20 50 0 100 300 0"}}));
  kxCViewTransform view;
  NorthUp(view);
  kxCTerrainAccess access(&view, &ws, nullptr, nullptr);
  ASSERT_TRUE(access.valid);
  kxCTerrainAccess* holder = &access;
  const int32_t rect[4] = {0, 0, 100, 100};
  access.Prepare(rect, 5000);
  ASSERT_TRUE(access.prepared);
  kxTerrainSetHeightUnits(&holder, true);
  uint32_t units = 0;
  kxGetEngineOption(7, &units);
  EXPECT_EQ(2u, units);
  // The base is the lowest elevation (0 m) rounded down to five steps of
  // 20 m less a thousandth: contour 0 displays as 0 m.
  EXPECT_EQ(0, access.HeightBase());
  EXPECT_EQ(20, kxTerrainHeightToDisplay(&holder, 20 * 4096));
  kxTerrainSetHeightUnits(&holder, false);
  kxGetEngineOption(7, &units);
  EXPECT_EQ(1u, units);
  // 20 m is 65.6 ft and shows as 66, so the result is rounded to the nearest unit, not cut.
  EXPECT_EQ(66, kxTerrainHeightToDisplay(&holder, 20 * 4096));
}

TEST_F(TerrainAccessTest, WithoutTerrainTheAccessorIsInvalid) {
  kxCViewTransform view;
  NorthUp(view);
  kxCTerrainAccess access(&view, &ws, nullptr, nullptr);  // no topo3d.ini
  EXPECT_FALSE(access.valid);
  const double p[2] = {10, 45};
  EXPECT_EQ(kxNoTerrainHeight, access.ElevationAtEx(p, 0));
  const int32_t rect[4] = {0, 0, 100, 100};
  access.Prepare(rect, 5000);
  EXPECT_FALSE(access.prepared);
}

}  // namespace
