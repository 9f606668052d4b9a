/*
 * Checks contour drawing and elevation lookup on small synthetic terrain whose heights come from
 * formulas, so expected results can be worked out by hand or by a second algorithm. The fixture
 * loads one block, sets up a view of one pixel a cell and hands drawn segments to a global list
 * through a sink. Tests prepare the view and set the step before drawing, and clear the list
 * before each drawing they inspect. The broadest test compares the drawing, segment by segment and
 * in order, with a plain walk over the lattice triangles.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kx/terrain/contour.h"
#include "terrain_fixture.h"

namespace {

using terraintest::BlockDesc;
using terraintest::kCell;

// From Collect, level is in 1/4096 of a step; from Sink it is a whole level index. PerTriangle
// shifts its levels by 12 to make the two comparable.
struct Segment {
  int32_t from[2], to[2], level;
};

bool Collect(void* ctx, const int32_t a[2], const int32_t b[2], int32_t level) {
  static_cast<std::vector<Segment>*>(ctx)->push_back({{a[0], a[1]}, {b[0], b[1]}, level});
  return true;
}

// Fixes both the position and the direction of a segment for a single triangle, then counts
// segments where vertices or edges touch levels.
TEST(ContourTriangleTest, LevelsCrossedAtSixtyFourthsOfTheEdges) {
  // Values 0, 2048, 6144: level 0 lies on the low vertex and is skipped;
  // level 1 crosses low-high at 43/64 and mid-high at 32/64.
  const int32_t v[3] = {2048, 0, 6144};
  // The legs are 6400 units long, so 1/64 of a leg is exactly 100 and the expected coordinates are
  // whole numbers.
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
  // Only the counts matter here. For 100, 9000, 20000 the levels 4096, 8192, 12288 and 16384 lie
  // between the extremes, and 20480 is already above them.
  for (const Case& c : cases) {
    out.clear();
    kxContourTriangle(c.v, p, Collect, &out);
    EXPECT_EQ(c.segments, out.size()) << c.v[0] << " " << c.v[1] << " " << c.v[2];
  }
}

// Filled by Sink, which ignores its context pointer. It keeps growing over several drawings unless
// a test clears it.
std::vector<Segment> g_segments;
void Sink(void*, const int32_t a[2], const int32_t b[2], int32_t index) {
  g_segments.push_back({{a[0], a[1]}, {b[0], b[1]}, index});
}

class ContourTest : public terraintest::TerrainFilesTest {
 protected:
  static constexpr int32_t kMesh = 10;
  // Loads one block and points the view at it. The block's corner is set cell 128, so the offsets
  // of 72 and 172 cells put screen (0, 0) at cell (200, 300).
  void Load(std::function<int32_t(int32_t, int32_t)> height, int16_t multiplier = 1,
            bool emptyTile = true) {
    BlockDesc desc;
    desc.height = height;
    desc.multiplier = multiplier;
    if (emptyTile) desc.empty = {{1, 1}};  // the north-east tile has no data
    ASSERT_TRUE(LoadOneSet({desc}));
    ASSERT_EQ(-1, kxTerrainSetsUse(sets, 0));
    ASSERT_TRUE(kxTerrainGridCreate(grid, &sets));
    // One pixel a cell, north up; screen (0, 0) at set cell (200, 300).
    kxTerrainTransformSetView(*sets.transform, 1024, 0, 0, -1024, 10.0 + 72 * kCell,
                              45.0 + 172 * kCell);
    // The lattice steps are derived from the transform, so they have to be computed after the view
    // is set.
    int32_t sx[2], sy[2];
    kxContourLatticeSteps(*sets.transform, kMesh, sx, sy);
    kxContourSetLattice(view, sx, sy, kMesh, 0);
    const int32_t clip[4] = {0, 0, 100, 100};
    kxContourSetClip(view, clip);
  }
  // Screen pixel to set cell (one pixel a cell).
  static double CellX(int32_t sx) { return 200 + sx; }
  // Screen y grows downwards while cells grow northwards: pixel 40 is cell 260.
  static double CellY(int32_t sy) { return 300 - sy; }

  // Draws the current lattice and compares every end point with the plane 100 + 2x + 3y, so the
  // caller must have loaded exactly that terrain.
  void ExpectSegmentsOnTheirLevels() {
    ASSERT_TRUE(kxContourPrepare(view, screen));
    kxContourSetStep(view, 50 << 12);
    g_segments.clear();
    kxContourSetSegmentSink(Sink, nullptr);
    ASSERT_EQ(1, kxContourDraw(view, screen, false));
    kxContourSetSegmentSink(nullptr, nullptr);
    // Guards the loop below, which would pass without checking anything if no segments were drawn.
    ASSERT_GT(g_segments.size(), 50u);
    // Every end point lies on its level of the plane (cells from the block's
    // corner, 128 cells into the set).
    double worst = 0;
    for (const Segment& s : g_segments)
      for (const int32_t* p : {s.from, s.to}) {
        // Pixel (0, 0) is cell (200, 300), which gives 100 + 2 * 72 + 3 * 172 = 760.
        const double h = 100 + 2 * (CellX(p[0]) - 128) + 3 * (CellY(p[1]) - 128);
        const double level = (view.base + s.level * static_cast<double>(view.step)) / 4096;
        worst = std::max(worst, std::fabs(h - level));
      }
    EXPECT_LT(worst, 4.0);  // half a pixel of a plane rising 3.6 m a cell
  }

  kxCTerrainGrid grid;
  // Declared after grid because it is built with the grid's address; the order also destroys the
  // view before the grid.
  kxCContourView view{&grid};
  // Origin and edge vectors in 1/4096 of a cell: from cell (200, 300) 100 cells east along the top
  // and 100 cells south down the side.
  const kxTerrainView_t screen{200 * 4096, 300 * 4096, 100 * 4096, 0, 0, -100 * 4096};
};

// Changes the loaded set's fields directly, so the step and base rules are tested without loading
// new terrain for each value.
TEST_F(ContourTest, StepAndBaseFollowTheSetsLowestElevation) {
  Load([](int32_t, int32_t) { return 123; });
  sets.sets[0].lowest = 123;
  EXPECT_EQ(0, kxContourSetStep(view, 100 << 12));
  EXPECT_EQ(100 << 12, view.step);
  // This is -2048, half a metre below zero in units of 1/4096 m.
  EXPECT_EQ(-(500 << 12) / 1000, view.base);
  sets.sets[0].lowest = -500;  // an exact negative multiple goes one lower
  EXPECT_EQ(-(1000 << 12), kxContourSetStep(view, 100 << 12));
  // Steps the multiplier cannot divide are refused.
  sets.blocks[0].multiplier = 0;
  EXPECT_EQ(kxNoElevation4096, kxContourSetStep(view, 100 << 12));
  sets.blocks[0].multiplier = 4;
  EXPECT_EQ(kxNoElevation4096, kxContourSetStep(view, 3));
  // Having no current set is answered with the same no-elevation value as a refused step.
  sets.current = -1;
  EXPECT_EQ(kxNoElevation4096, kxContourSetStep(view, 100 << 12));
}

TEST_F(ContourTest, SegmentsLieOnTheirContourElevations) {
  auto plane = [](int32_t x, int32_t y) { return 100 + 2 * x + 3 * y; };
  Load(plane);
  // Runs with measured centres first, then with centres averaged from the corners; the lattice is
  // set before the helper prepares the view.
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
  // Drawing nothing still counts as success, so the result alone cannot show whether segments came
  // out.
  EXPECT_EQ(1, kxContourDraw(view, screen, false));
  EXPECT_TRUE(g_segments.empty());
  EXPECT_EQ(1, kxContourDraw(view, screen, true));
  EXPECT_FALSE(g_segments.empty());
  kxContourSetSegmentSink(nullptr, nullptr);
}

TEST_F(ContourTest, FlatCellsDrawNothingAndCancelStopsTheDrawing) {
  // Flat at 700 m up to block cell 100, then rising 5 m a cell.
  Load([](int32_t x, int32_t) { return x < 100 ? 700 : 700 + (x - 100) * 5; });
  ASSERT_TRUE(kxContourPrepare(view, screen));
  kxContourSetStep(view, 20 << 12);
  g_segments.clear();
  kxContourSetSegmentSink(Sink, nullptr);
  ASSERT_EQ(1, kxContourDraw(view, screen, true));
  // The slope begins at set cell 128 + 100 = 228; the bound leaves two cells of margin. The
  // smaller x of both ends is tested, so no part of a segment may lie further left.
  for (const Segment& s : g_segments) EXPECT_GT(CellX(std::min(s.from[0], s.to[0])), 226) << "flat";
  const size_t all = g_segments.size();
  // Makes sure that the three segments expected after cancelling are fewer than a full drawing
  // gives.
  ASSERT_GT(all, 3u);

  int32_t asked = 0;
  kxContourCallbacks_t cb;
  cb.user = &asked;
  // Asks for a stop on the third call. The drawing still returns 1, and exactly three segments
  // have arrived by then.
  cb.cancel = [](void* user, void*) { return ++*static_cast<int32_t*>(user) >= 3 ? 1 : 0; };
  kxContourSetCallbacks(view, &cb);
  g_segments.clear();
  EXPECT_EQ(1, kxContourDraw(view, screen, true));
  EXPECT_EQ(3u, g_segments.size());
  // Removed before the test ends because the callback structure and its counter are local
  // variables.
  kxContourSetCallbacks(view, nullptr);
  kxContourSetSegmentSink(nullptr, nullptr);
}

// The segments of the last drawing as a plain walk makes them: each cell
// of the drawn lattice (those the clip covers unless all are drawn), its
// four triangles one after the other, every end point taken to the screen
// on its own.
struct WalkCounts {
  // A cell adds to at most one count, with missing data tested first and points on a level second;
  // a cell that no level reaches adds to none. The counts add up over all calls.
  int32_t noData = 0, oneLevel = 0, severalLevels = 0, onLevel = 0;
};

// Reads the samples that the last drawing left in the view, so it must run after kxContourDraw and
// before the view is drawn again with other settings.
std::vector<Segment> PerTriangle(const kxCContourView& v, const kxCTerrainTransform& t,
                                 bool drawAll, WalkCounts* counts) {
  const int32_t cols = v.columns, rows = v.rows;
  const int32_t* s = v.buffer;
  // Measured centres follow the corner samples in the same buffer, one per cell and so cols - 1 to
  // a row.
  const int32_t* centres = v.realCenter ? s + cols * rows : nullptr;
  // Missing data in the buffer is the no-elevation value converted to level units, so the marker
  // depends on base and step. The 64-bit product keeps the scaling from overflowing.
  const int32_t noData = static_cast<int32_t>(
      static_cast<double>((static_cast<int64_t>(kxNoElevation4096) - v.base) * 4096) / v.step);
  int32_t c0 = 0, c1 = cols - 1, r0 = 0, r1 = rows - 1;
  if (!drawAll) {
    int32_t origin[2];
    const int32_t o[2] = {v.view.x, v.view.y};
    kxTerrainCellToScreen(t, o, origin);
    const int64_t m = v.screenMesh;
    // Plain integer division would round towards zero and pick the wrong cell left of or above the
    // origin.
    auto floorDiv = [m](int64_t a) { return static_cast<int32_t>(std::floor(a / double(m))); };
    // With the lattice origin at pixel 0 and a mesh of 10, a clip from 13 to 77 gives c0 = 1 and
    // c1 = 8: cells 1 to 7, including those only partly inside.
    c0 = std::max(c0, floorDiv(int64_t{v.clipLeft} - origin[0]));
    c1 = std::min(c1, -floorDiv(-(int64_t{v.clipRight} - origin[0])));
    r0 = std::max(r0, floorDiv(int64_t{v.clipTop} - origin[1]));
    r1 = std::min(r1, -floorDiv(-(int64_t{v.clipBottom} - origin[1])));
  }
  // The view keeps its lattice steps 64 times finer than the cell coordinates used for the points.
  const int32_t sxx = v.stepXx / 64, sxy = v.stepXy / 64, syx = v.stepYx / 64, syy = v.stepYy / 64;
  std::vector<Segment> out, cell;
  for (int32_t r = r0; r < r1; ++r)
    for (int32_t c = c0; c < c1; ++c) {
      const int32_t tl = s[r * cols + c], tr = s[r * cols + c + 1];
      const int32_t bl = s[(r + 1) * cols + c], br = s[(r + 1) * cols + c + 1];
      // The order of the halvings matters, as each one drops a remainder: corners 1, 2, 2, 3 give
      // (1 + 2) / 2 = 1, while their sum divided by 4 would be 2.
      const int32_t mid =
          centres ? centres[r * (cols - 1) + c] : ((tl + tr) / 2 + (bl + br) / 2) / 2;
      // One missing corner or centre drops the whole cell, including triangles that do not touch
      // it.
      if (tl == noData || tr == noData || bl == noData || br == noData || mid == noData) {
        ++counts->noData;
        continue;
      }
      const int32_t lo = std::min({tl, tr, bl, br, mid}), hi = std::max({tl, tr, bl, br, mid});
      // The lowest level is rounded up and the highest down, so first > last means that no level
      // is reached. From -5000 to 100 they are -1 and 0; from 100 to 4000 they are 1 and 0.
      const int32_t first = static_cast<int32_t>(std::ceil(lo / 4096.0)), last = hi >> 12;
      bool on = false;
      for (int32_t value : {tl, tr, bl, br, mid}) on = on || (value & 4095) == 0;
      if (on && first <= last)
        ++counts->onLevel;
      else if (first == last)
        ++counts->oneLevel;
      else if (first < last)
        ++counts->severalLevels;
      const int32_t x = v.view.x + c * sxx + r * syx, y = v.view.y + c * sxy + r * syy;
      const int32_t pc[2] = {x + (sxx + syx) / 2, y + (sxy + syy) / 2};
      const int32_t ptl[2] = {x, y}, ptr[2] = {x + sxx, y + sxy}, pbl[2] = {x + syx, y + syy};
      const int32_t pbr[2] = {x + sxx + syx, y + sxy + syy};
      // The order of triangles and of the vertices within them is part of the expected result,
      // since the test compares segment order and direction. The points in corners must stay in
      // step with these values.
      const int32_t values[4][3] = {{mid, tl, tr}, {mid, tl, bl}, {mid, br, bl}, {mid, br, tr}};
      const int32_t* corners[4][3] = {
          {pc, ptl, ptr}, {pc, ptl, pbl}, {pc, pbr, pbl}, {pc, pbr, ptr}};
      for (int32_t k = 0; k < 4; ++k) {
        int32_t p[3][2];
        for (int32_t i = 0; i < 3; ++i) p[i][0] = corners[k][i][0], p[i][1] = corners[k][i][1];
        cell.clear();
        kxContourTriangle(values[k], p, Collect, &cell);
        // Takes a copy, since the end points are converted to screen pixels in place.
        for (Segment seg : cell) {
          kxTerrainCellToScreen(t, seg.from, seg.from);
          kxTerrainCellToScreen(t, seg.to, seg.to);
          seg.level >>= 12;
          out.push_back(seg);
        }
      }
    }
  return out;
}

TEST_F(ContourTest, DrawingGivesThePerTriangleSegmentsInTheirOrder) {
  auto hills = [](int32_t x, int32_t y) {
    return static_cast<int32_t>(600 + 90 * std::sin(x / 7.0) * std::cos(y / 5.0) +
                                (x - 250) * (y - 250) / 40);
  };
  // Whole metres with a step of 1/32 m: every sample and many centres lie
  // on a level, cells span dozens of levels, terraces are flat.
  auto terraces = [](int32_t x, int32_t y) { return 20 + (x / 3) % 7 + (y / 4) % 5 + x / 40; };
  auto plane = [](int32_t x, int32_t y) { return 100 + 13 * x - 7 * y; };
  struct Case {
    const char* name;
    std::function<int32_t(int32_t, int32_t)> height;
    int32_t step;
    double turn;  // radians
    bool emptyTile;
  } cases[] = {
      {"hills", hills, 10 << 12, 0, true},
      {"hills, a level crossing a cell once", hills, 100 << 12, 0, true},
      {"hills turned", hills, 10 << 12, 0.5, true},
      {"hills turned, a level crossing a cell once", hills, 100 << 12, 0.3, true},
      {"steep plane, levels a pixel apart", plane, 3 << 12, 0, true},
      {"terraces on the levels", terraces, 128, 0, false},
  };
  WalkCounts counts;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Each case loads its own terrain into the same fixture, so the previous grid and sets are
    // given back first.
    kxTerrainGridRelease(grid);
    kxTerrainSetsFree(sets);
    Load(k.height, 1, k.emptyTile);
    // The two factors keep the scale at one pixel a cell for any turn, as their squares add up to
    // 1024 squared.
    const double a = 1024 * std::cos(k.turn), b = 1024 * std::sin(k.turn);
    kxTerrainTransformSetView(*sets.transform, a, b, b, -a, 10.0 + 72 * kCell, 45.0 + 172 * kCell);
    int32_t sx[2], sy[2];
    // Load worked out the steps for the unturned view, so they are taken again from the turned
    // transform.
    kxContourLatticeSteps(*sets.transform, kMesh, sx, sy);
    // The edges are mostly off the mesh of 10 pixels, so clipping has to include partly covered
    // cells.
    const int32_t clip[4] = {13, 21, 77, 90};
    kxContourSetClip(view, clip);
    ASSERT_TRUE(kxContourPrepare(view, screen));
    ASSERT_NE(kxNoElevation4096, kxContourSetStep(view, k.step));
    for (int32_t realCenter : {0, 1})
      for (bool drawAll : {true, false})
        for (int32_t shift : {0, 1234, 5 * 4096 + 3001}) {
          SCOPED_TRACE(testing::Message() << realCenter << drawAll << shift);
          kxContourSetLattice(view, sx, sy, kMesh, realCenter);
          // Moves the view by nothing, by about a third of a cell and by more than five cells,
          // with y going half as far the other way.
          kxTerrainView_t moved = screen;
          moved.x += shift;
          moved.y -= shift / 2;
          g_segments.clear();
          kxContourSetSegmentSink(Sink, nullptr);
          ASSERT_EQ(1, kxContourDraw(view, moved, drawAll));
          kxContourSetSegmentSink(nullptr, nullptr);
          // Uses the view's own buffer, so differences can come only from the walk over triangles
          // and not from sampling.
          const std::vector<Segment> want = PerTriangle(view, *sets.transform, drawAll, &counts);
          ASSERT_GT(want.size(), 20u);
          // Equal sizes are required first because the loop indexes both lists.
          ASSERT_EQ(want.size(), g_segments.size());
          for (size_t i = 0; i < want.size(); ++i) {
            const Segment &w = want[i], &g = g_segments[i];
            ASSERT_TRUE(w.from[0] == g.from[0] && w.from[1] == g.from[1] && w.to[0] == g.to[0] &&
                        w.to[1] == g.to[1] && w.level == g.level)
                << "segment " << i << ": (" << g.from[0] << "," << g.from[1] << ")-(" << g.to[0]
                << "," << g.to[1] << ") level " << g.level << ", want (" << w.from[0] << ","
                << w.from[1] << ")-(" << w.to[0] << "," << w.to[1] << ") level " << w.level;
          }
        }
  }
  // Every kind of cell was drawn: beside the tile without data, crossed by
  // one level, by several, with points on a level.
  EXPECT_GT(counts.noData, 0);
  // These bounds keep the comparison meaningful: terrain changes that stop producing one kind of
  // cell make the test fail.
  EXPECT_GT(counts.oneLevel, 500);
  EXPECT_GT(counts.severalLevels, 500);
  EXPECT_GT(counts.onLevel, 100);
}

// The multiplier of 2 doubles the stored heights: at cell (230.5, 250) the plane gives 671, so
// 1342 is expected.
TEST_F(ContourTest, ElevationAtAPointOfTheView) {
  Load([](int32_t x, int32_t y) { return 100 + 2 * x + 3 * y; }, 2);
  ASSERT_TRUE(kxContourPrepare(view, screen));
  kxContourSetStep(view, 50 << 12);
  const int32_t cell[2] = {(230 << 12) + 2048, 250 << 12};
  const double want = 2 * (100 + 2 * (230.5 - 128) + 3 * (250 - 128));
  EXPECT_NEAR(want, kxContourElevationAt(view, cell) / 4096.0, 2.0);
  // A point far outside the prepared view has no elevation.
  const int32_t away[2] = {5000 << 12, 250 << 12};
  EXPECT_EQ(kxNoElevation4096, kxContourElevationAt(view, away));
}

TEST_F(ContourTest, BatchElevationsReadTilesDirectly) {
  // Points at 127.5 cells from the block's corner lie between two tiles of 128 cells, so their
  // interpolation needs samples from both.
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
  // The results tell how many points had data: 1 for all, 2 for some and 3 for none. A set index
  // that does not exist or a count of zero gives 0.
  EXPECT_EQ(2, kxTerrainElevationsInt(grid, pts.data(), 3, out, 0));
  EXPECT_EQ(572, out[0]);  // 100 + 2 x 127.5 + 3 x 72.25 = 571.75
  EXPECT_EQ(507, out[1]);  // 100 + 2 x 12.25 + 3 x 127.5 = 507
  EXPECT_EQ(kxNoElevation, out[2]);
  EXPECT_EQ(3, kxTerrainElevationsInt(grid, pts.data() + 4, 1, out, 0));
  EXPECT_EQ(1, kxTerrainElevationsInt(grid, pts.data(), 2, out, 0));
  EXPECT_EQ(0, kxTerrainElevationsInt(grid, pts.data(), 2, out, 5));
  EXPECT_EQ(0, kxTerrainElevationsInt(grid, pts.data(), 0, out, 0));

  double d[3];
  // The version for doubles returns 1 although the third point has no data; that point is
  // recognised by -16192 in its place.
  EXPECT_EQ(1, kxTerrainElevationsDouble(grid, pts.data(), 3, d, 0));
  EXPECT_NEAR(571.75, d[0], 1.0 / 1024);
  EXPECT_EQ(-16192.0, d[2]);
  sets.current = -1;
  // With no current set, index -1 leaves the batch nothing to read from.
  EXPECT_EQ(0, kxTerrainElevationsDouble(grid, pts.data(), 3, d, -1));
  // The batch leaves the set it used current when none was before.
  EXPECT_EQ(1, kxTerrainElevationsDouble(grid, pts.data(), 3, d, 0));
}

}  // namespace
