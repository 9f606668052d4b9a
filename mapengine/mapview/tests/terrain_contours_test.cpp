// Contours of a written elevation block through the engine side's terrain
// accessor, drawn by the renderer's contour step.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kx/filehooks.h"
#include "kx/maps/layerareas.h"
#include "kx/mapview/contours.h"
#include "kx/mapview/palette.h"
#include "kx/mapview/terrain_contours.h"
#include "kx/terrain/blockwriter.h"
#include "kx/terrain/terrainaccess.h"
#include "kxtest/enginefiles.h"
#include "kxtest/mapfiles.h"
#include "recording_canvas.h"

namespace {

using kx_mapview_test::RecordingCanvas;

constexpr double kCell = 1.0 / 1024;

class TerrainContours : public kxtest::EngineFilesTest {
 protected:
  void SetUp() override {
    kxtest::EngineFilesTest::SetUp();
    // A map set deleted by an earlier test leaves the global table behind.
    ASSERT_TRUE(kxSetFileHooks(&hooks));
    ws.folder = "\\Terrain\\";
    ws.sources.push_back({1, ""});
    kxTerrainBlockDesc_t block;  // a plane rising 2 m a cell east and 3 m north
    root.Write("\\Terrain\\a.blx", kxTerrainBuildBlock(block));
    root.Write("\\Terrain\\topo3d.ini", kxtest::BuildIni({{"BLX0",
                                                           {{"total_blx_scale", "1 2"},
                                                            {"scales", "1000 100000"},
                                                            {"scale_range", "0 1000000000"},
                                                            {"params", "20 50 1 100 300 2"},
                                                            {"memory", "4 4 4 64"},
                                                            {"0", "a.blx"}}}}));
    // One pixel a cell, north up, screen (0, 0) at cell (200, 300) of the set.
    const double lon = 10.0 + (200 - 128) * kCell, lat = 45.0 + (300 - 128) * kCell;
    view.SetMatrix({1024, 0, -1024 * lon, 0, 1024, -1024 * kxViewYFromLatitude(lat)}, 0);
  }
  void TearDown() override {
    kxResetEngineOptions();
    kxtest::EngineFilesTest::TearDown();
  }
  kxtest::DeviceRoot root;
  kxTerrainWorkspace_t ws;
  kxCViewTransform view;
};

TEST_F(TerrainContours, PlaneContoursAreDrawnDashedAndSolidWithElevationLabels) {
  kxCTerrainAccess access(&view, &ws, nullptr, "TOPO");
  ASSERT_TRUE(access.valid);
  kxCTerrainContours source(&access);
  RecordingCanvas canvas(100, 100);
  kxDrawContours(&source, &canvas, nullptr, nullptr);
  ASSERT_TRUE(access.prepared);
  const size_t dashed = canvas.Count("Pattern "), solid = canvas.Count("Thin ");
  EXPECT_GT(dashed, 20u);
  EXPECT_GT(solid, 5u);
  EXPECT_GT(dashed, solid);  // four intermediate levels to each index level
  // Every piece lies on the screen.
  for (const std::string& c : canvas.calls) {
    int x0, y0, x1, y1;
    if (std::sscanf(c.c_str(), "%*s %d,%d %d,%d", &x0, &y0, &x1, &y1) != 4) continue;
    for (int v : {x0, y0, x1, y1}) {
      EXPECT_GE(v, -1) << c;
      EXPECT_LE(v, 101) << c;
    }
  }
  // Elevations of the levels step evenly from the set's base.
  const int32_t e0 = source.LevelElevation(0), e1 = source.LevelElevation(1);
  EXPECT_GT(e1, e0);
  EXPECT_EQ(e1 - e0, source.LevelElevation(2) - e1);

  // Without an accessor nothing is drawn.
  kxCTerrainContours none(nullptr);
  RecordingCanvas empty(100, 100);
  kxDrawContours(&none, &empty, nullptr, nullptr);
  EXPECT_TRUE(empty.calls.empty());
  EXPECT_EQ(0, none.LevelElevation(3));
}

}  // namespace
