#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kx/terrain/contour.h"
#include "terrain_fixture.h"

namespace {

using terraintest::BlockDesc;
using terraintest::kCell;

struct Segment {
  int32_t from[2], to[2], level;
};

bool Collect(void* ctx, const int32_t a[2], const int32_t b[2], int32_t level) {
  static_cast<std::vector<Segment>*>(ctx)->push_back({{a[0], a[1]}, {b[0], b[1]}, level});
  return true;
}

TEST(ContourTriangleTest, LevelsCrossedAtSixtyFourthsOfTheEdges) {
  // Values 0, 2048, 6144: level 0 lies on the low vertex and is skipped;
  // level 1 crosses low-high at 43/64 and mid-high at 32/64.
  const int32_t v[3] = {2048, 0, 6144};
  const int32_t p[3][2] = {{64 * 100, 0}, {0, 0}, {0, 64 * 100}};
  std::vector<Segment> out;
  ASSERT_TRUE(kxContourTriangle(v, p, Collect, &out));
  ASSERT_EQ(1u, out.size());
  EXPECT_EQ(4096, out[0].level);
  // From the mid-high point to the low-high point.
  EXPECT_EQ(64 * 100 - 32 * 100, out[0].from[0]);
  EXPECT_EQ(32 * 100, out[0].from[1]);
  EXPECT_EQ(0, out[0].to[0]);
  EXPECT_EQ(43 * 100, out[0].to[1]);

  struct Case {
    int32_t v[3];
    size_t segments;
  } cases[] = {
      {{4096, 4096, 4096}, 0},  // flat
      {{0, 0, 4096}, 1},        // the low edge lies on level 0
      {{0, 4096, 4096}, 1},     // the high edge lies on level 1
      {{100, 9000, 20000}, 4},  // levels 1-4
      {{-5000, -100, 100}, 2},  // levels -1 and 0
  };
  for (const Case& c : cases) {
    out.clear();
    kxContourTriangle(c.v, p, Collect, &out);
    EXPECT_EQ(c.segments, out.size()) << c.v[0] << " " << c.v[1] << " " << c.v[2];
  }
}

std::vector<Segment> g_segments;
void Sink(void*, const int32_t a[2], const int32_t b[2], int32_t index) {
  g_segments.push_back({{a[0], a[1]}, {b[0], b[1]}, index});
}

class ContourTest : public terraintest::TerrainFilesTest {
 protected:
  static constexpr int32_t kMesh = 10;
  void Load(std::function<int32_t(int32_t, int32_t)> height, int16_t multiplier = 1) {
    BlockDesc desc;
    desc.height = height;
    desc.multiplier = multiplier;
    desc.empty = {{1, 1}};  // the north-east tile has no data
    ASSERT_TRUE(LoadOneSet({desc}));
    ASSERT_EQ(-1, kxTerrainSetsUse(sets, 0));
    ASSERT_TRUE(kxTerrainGridCreate(grid, &sets));
    // One pixel a cell, north up; screen (0, 0) at set cell (200, 300).
    kxTerrainTransformSetView(*sets.transform, 1024, 0, 0, -1024, 10.0 + 72 * kCell,
                              45.0 + 172 * kCell);
    int32_t sx[2], sy[2];
    kxContourLatticeSteps(*sets.transform, kMesh, sx, sy);
    kxContourSetLattice(view, sx, sy, kMesh, 0);
    const int32_t clip[4] = {0, 0, 100, 100};
    kxContourSetClip(view, clip);
  }
  // Screen pixel to set cell (one pixel a cell).
  static double CellX(int32_t sx) { return 200 + sx; }
  static double CellY(int32_t sy) { return 300 - sy; }

  void ExpectSegmentsOnTheirLevels() {
    ASSERT_TRUE(kxContourPrepare(view, screen));
    kxContourSetStep(view, 50 << 12);
    g_segments.clear();
    kxContourSetSegmentSink(Sink, nullptr);
    ASSERT_EQ(1, kxContourDraw(view, screen, false));
    kxContourSetSegmentSink(nullptr, nullptr);
    ASSERT_GT(g_segments.size(), 50u);
    // Every end point lies on its level of the plane (cells from the block's
    // corner, 128 cells into the set).
    double worst = 0;
    for (const Segment& s : g_segments)
      for (const int32_t* p : {s.from, s.to}) {
        const double h = 100 + 2 * (CellX(p[0]) - 128) + 3 * (CellY(p[1]) - 128);
        const double level = (view.base + s.level * static_cast<double>(view.step)) / 4096;
        worst = std::max(worst, std::fabs(h - level));
      }
    EXPECT_LT(worst, 4.0);  // half a pixel of a plane rising 3.6 m a cell
  }

  kxCTerrainGrid grid;
  kxCContourView view{&grid};
  const kxTerrainView_t screen{200 * 4096, 300 * 4096, 100 * 4096, 0, 0, -100 * 4096};
};

TEST_F(ContourTest, StepAndBaseFollowTheSetsLowestElevation) {
  Load([](int32_t, int32_t) { return 123; });
  sets.sets[0].lowest = 123;
  EXPECT_EQ(0, kxContourSetStep(view, 100 << 12));
  EXPECT_EQ(100 << 12, view.step);
  EXPECT_EQ(-(500 << 12) / 1000, view.base);
  sets.sets[0].lowest = -500;  // an exact negative multiple goes one lower
  EXPECT_EQ(-(1000 << 12), kxContourSetStep(view, 100 << 12));
  // Steps the multiplier cannot divide are refused.
  sets.blocks[0].multiplier = 0;
  EXPECT_EQ(kxNoElevation4096, kxContourSetStep(view, 100 << 12));
  sets.blocks[0].multiplier = 4;
  EXPECT_EQ(kxNoElevation4096, kxContourSetStep(view, 3));
  sets.current = -1;
  EXPECT_EQ(kxNoElevation4096, kxContourSetStep(view, 100 << 12));
}

TEST_F(ContourTest, SegmentsLieOnTheirContourElevations) {
  auto plane = [](int32_t x, int32_t y) { return 100 + 2 * x + 3 * y; };
  Load(plane);
  for (int32_t realCenter : {1, 0}) {
    SCOPED_TRACE(realCenter);
    int32_t sx[2] = {view.stepXx, view.stepXy}, sy[2] = {view.stepYx, view.stepYy};
    kxContourSetLattice(view, sx, sy, kMesh, realCenter);
    ExpectSegmentsOnTheirLevels();
  }

  // Without a clip rectangle nothing is drawn unless all is asked for.
  const int32_t none[4] = {0, 0, 0, 0};
  kxContourSetClip(view, none);
  g_segments.clear();
  kxContourSetSegmentSink(Sink, nullptr);
  EXPECT_EQ(1, kxContourDraw(view, screen, false));
  EXPECT_TRUE(g_segments.empty());
  EXPECT_EQ(1, kxContourDraw(view, screen, true));
  EXPECT_FALSE(g_segments.empty());
  kxContourSetSegmentSink(nullptr, nullptr);
}

TEST_F(ContourTest, FlatCellsDrawNothingAndCancelStopsTheDrawing) {
  Load([](int32_t x, int32_t) { return x < 100 ? 700 : 700 + (x - 100) * 5; });
  ASSERT_TRUE(kxContourPrepare(view, screen));
  kxContourSetStep(view, 20 << 12);
  g_segments.clear();
  kxContourSetSegmentSink(Sink, nullptr);
  ASSERT_EQ(1, kxContourDraw(view, screen, true));
  for (const Segment& s : g_segments) EXPECT_GT(CellX(std::min(s.from[0], s.to[0])), 226) << "flat";
  const size_t all = g_segments.size();
  ASSERT_GT(all, 3u);

  int32_t asked = 0;
  kxContourCallbacks_t cb;
  cb.user = &asked;
  cb.cancel = [](void* user, void*) { return ++*static_cast<int32_t*>(user) >= 3 ? 1 : 0; };
  kxContourSetCallbacks(view, &cb);
  g_segments.clear();
  EXPECT_EQ(1, kxContourDraw(view, screen, true));
  EXPECT_EQ(3u, g_segments.size());
  kxContourSetCallbacks(view, nullptr);
  kxContourSetSegmentSink(nullptr, nullptr);
}

TEST_F(ContourTest, ElevationAtAPointOfTheView) {
  Load([](int32_t x, int32_t y) { return 100 + 2 * x + 3 * y; }, 2);
  ASSERT_TRUE(kxContourPrepare(view, screen));
  kxContourSetStep(view, 50 << 12);
  const int32_t cell[2] = {(230 << 12) + 2048, 250 << 12};
  const double want = 2 * (100 + 2 * (230.5 - 128) + 3 * (250 - 128));
  EXPECT_NEAR(want, kxContourElevationAt(view, cell) / 4096.0, 2.0);
  const int32_t away[2] = {5000 << 12, 250 << 12};
  EXPECT_EQ(kxNoElevation4096, kxContourElevationAt(view, away));
}

TEST_F(ContourTest, BatchElevationsReadTilesDirectly) {
  Load([](int32_t x, int32_t y) { return 100 + 2 * x + 3 * y; });
  // Set cells to degrees.
  auto lonLat = [](double x, double y) {
    return std::pair<double, double>{10.0 + (x - 128) * kCell, 45.0 + (y - 128) * kCell};
  };
  std::vector<double> pts;
  for (auto [x, y] : {std::pair<double, double>{255.5, 200.25},  // right neighbour in tile 2
                      {140.25, 255.5},                           // upper neighbour in tile 2
                      {300.0, 300.0}}) {                         // the tile without data
    auto [lon, lat] = lonLat(x, y);
    pts.push_back(lon);
    pts.push_back(lat);
  }
  int16_t out[3] = {};
  EXPECT_EQ(2, kxTerrainElevationsInt(grid, pts.data(), 3, out, 0));
  EXPECT_EQ(572, out[0]);  // 100 + 2 x 127.5 + 3 x 72.25 = 571.75
  EXPECT_EQ(507, out[1]);  // 100 + 2 x 12.25 + 3 x 127.5 = 507
  EXPECT_EQ(kxNoElevation, out[2]);
  EXPECT_EQ(3, kxTerrainElevationsInt(grid, pts.data() + 4, 1, out, 0));
  EXPECT_EQ(1, kxTerrainElevationsInt(grid, pts.data(), 2, out, 0));
  EXPECT_EQ(0, kxTerrainElevationsInt(grid, pts.data(), 2, out, 5));
  EXPECT_EQ(0, kxTerrainElevationsInt(grid, pts.data(), 0, out, 0));

  double d[3];
  EXPECT_EQ(1, kxTerrainElevationsDouble(grid, pts.data(), 3, d, 0));
  EXPECT_NEAR(571.75, d[0], 1.0 / 1024);
  EXPECT_EQ(-16192.0, d[2]);
  sets.current = -1;
  EXPECT_EQ(0, kxTerrainElevationsDouble(grid, pts.data(), 3, d, -1));
  // The batch leaves the set it used current when none was before.
  EXPECT_EQ(1, kxTerrainElevationsDouble(grid, pts.data(), 3, d, 0));
}

}  // namespace
