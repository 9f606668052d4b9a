// Contours of a written elevation block through the engine side's terrain
// accessor, drawn by the renderer's contour step.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kx/draw/drawprep.h"
#include "kx/draw/drawsources.h"
#include "kx/filehooks.h"
#include "kx/maps/layerareas.h"
#include "kx/mapview/contours.h"
#include "kx/mapview/palette.h"
#include "kx/mapview/terrain_contours.h"
#include "kx/terrain/blockwriter.h"
#include "kx/terrain/terrainaccess.h"
#include "kx/terrain/terrainjoin.h"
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

// A planned frame's contour pass: its draw source draws the preparation's
// view terrain, the same contours the accessor gives directly; nothing
// without terrain or for a source of another pass.
TEST_F(TerrainContours, TheContourPassDrawsThePreparationsTerrainThroughItsSource) {
  kxCTerrainAccess direct(&view, &ws, nullptr, "TOPO");
  ASSERT_TRUE(direct.valid);
  kxCTerrainContours plain(&direct);
  RecordingCanvas want(100, 100);
  kxDrawContours(&plain, &want, nullptr, nullptr);
  ASSERT_GT(want.calls.size(), 20u);

  kxCTerrainAccess access(&view, &ws, nullptr, "TOPO");
  kxCViewTerrain terrain(&access, false);
  terrain.edge = true;  // the drawn rectangle as it stands
  kxCDrawPreparation prep(nullptr, nullptr, 0);
  prep.drawn = {0, 0, 100, 100};
  kxCDrawSource pass(&prep, 2), frame(&prep, 7);
  struct Row {
    const char* legend;
    kxCDrawSource* source;
    bool terrain;
    bool drawn;
  } rows[] = {
      {"without terrain", &pass, false, false},
      {"a region frame's source", &frame, true, false},
      {"the contour pass", &pass, true, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    prep.SetTerrain(r.terrain ? &terrain : nullptr);
    kxCSourceContours source(r.source);
    RecordingCanvas canvas(100, 100);
    kxDrawContours(&source, &canvas, nullptr, nullptr);
    if (!r.drawn) {
      EXPECT_TRUE(canvas.calls.empty());
      continue;
    }
    EXPECT_EQ(want.calls, canvas.calls);
    EXPECT_EQ(plain.LevelElevation(3), source.LevelElevation(3));
  }
  EXPECT_EQ(0, kxCSourceContours(nullptr).LevelElevation(3));
}

}  // namespace
