// Cell numbering, cell geometry and the rectangle and radius cursors.
#include "kx/records/cell_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

namespace {

// The tests check cell numbers against literal tables, cell rectangles against hand-worked
// coordinates, and the cursors against a brute-force answer. A level k splits the bounds into an
// aligned grid of 2^k by 2^k cells and, above level 0, a shifted grid with one more column and
// row, moved by half a cell. Expected scans the index's number range and compares rectangles, so
// it shares only the cell geometry with the cursor that Walk runs. A walk starts the cursor first,
// then reads Cell and calls Advance until it returns false.
struct IndexDeleter {
  void operator()(kxCellIndex* d) const { kxCellIndexDestroy(d); }
};
using IndexPtr = std::unique_ptr<kxCellIndex, IndexDeleter>;

// Each base is the one before it plus the size of the grid between them. Level 1 starts at 2, its
// 4 aligned cells put the shifted base at 6, and 9 shifted cells put level 2 at 15. Level 0 breaks
// the pattern with a single shifted cell, number 1.
TEST(kxCellNumbering, BaseTable) {
  const uint32_t aligned[16] = {0,        2,        15,        56,       201,    746,
                                2859,     11180,    44205,     175790,   701103, 2800304,
                                11193009, 44755634, 178989747, 715893428};
  const uint32_t shifted[16] = {1,        6,         31,        120,       457,     1770,
                                6955,     27564,     109741,    437934,    1749679, 6994608,
                                27970225, 111864498, 447425203, 1789635252};
  for (int k = 0; k < 16; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(kxCellAlignedBase(k), aligned[k]);
    EXPECT_EQ(kxCellShiftedBase(k), shifted[k]);
  }
}

TEST(kxCellNumbering, NumbersDecodeToLevelGridAndPosition) {
  struct Row {
    const char* legend;
    uint32_t n;
    int level;
    bool shifted;
    int32_t x, y;
  } rows[] = {
      {"0: level 0 aligned", 0, 0, false, 0, 0},
      {"1: level 0 shifted", 1, 0, true, 0, 0},
      {"2: level 1 aligned first", 2, 1, false, 0, 0},
      {"5: level 1 aligned last", 5, 1, false, 1, 1},
      {"6: level 1 shifted first", 6, 1, true, 0, 0},
      {"14: level 1 shifted last", 14, 1, true, 2, 2},
      {"15: level 2 aligned", 15, 2, false, 0, 0},
      {"deepest shifted cell, above the signed range", 2863442612u, 15, true, 32768, 32768},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    int32_t x = -1, y = -1;
    // The opposite flag and the -1 positions prove that the call writes its outputs, even where
    // the right answer is 0 or false.
    bool s = !r.shifted;
    EXPECT_EQ(kxCellOfNumber(r.n, x, y, s), r.level);
    EXPECT_EQ(s, r.shifted);
    EXPECT_EQ(x, r.x);
    EXPECT_EQ(y, r.y);
    EXPECT_EQ(kxCellNumber(r.x, r.y, r.level, r.shifted), r.n);
  }
  int32_t x, y;
  bool s;
  // One past the last cell: 1789635252 + 32769 * 32769 = 2863442613.
  EXPECT_EQ(kxCellOfNumber(2863442613u, x, y, s), -1);
  EXPECT_EQ(kxCellNumber(2, 0, 1, false), kxCellNone) << "side 2";
  // The shifted grid of level 1 is 3 cells wide, so x 2 is valid here and gives 6 + 0 * 3 + 2 = 8.
  EXPECT_EQ(kxCellNumber(2, 0, 1, true), 8u);
  EXPECT_EQ(kxCellNumber(-1, 0, 3, false), kxCellNone);
  EXPECT_EQ(kxCellNumber(1, 0, 0, true), kxCellNone) << "level 0 has one shifted cell";
}

TEST(kxCellNumbering, DeepestLevelIndexDoesNotOverflow) {
  // These bounds are 4000000000 units wide, more than a signed 32-bit difference can hold.
  IndexPtr d(
      kxCellIndexCreate({-2000000000, -2000000000, 2000000000, 2000000000}, 15, false, nullptr));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->levelCount, 16);
  EXPECT_EQ(d->lastCell, 2863442612u);
  // A level code is 2 * level, plus 1 for the shifted grid, so the finest grid of level 15 has
  // code 31.
  EXPECT_EQ(d->lastLevelCode, 31);
  // Level 16 would need 4^16 aligned cells, more than 32-bit numbers can count.
  EXPECT_EQ(kxCellIndexCreate({0, 0, 1, 1}, 16, false, nullptr), nullptr);
  // A query at the far corner runs to the deepest shifted grid.
  kxCRectCellCursor c;
  c.Start({1999999990, 1999999990, 2000000000, 2000000000}, *d);
  uint32_t last = 0;
  int n = 0;
  for (bool ok = c.Active(); ok; ok = c.Advance(), ++n) {
    // With last starting at 0 this demands strictly rising numbers and also rules out cell 0.
    EXPECT_GT(c.Cell(), last);
    last = c.Cell();
  }
  EXPECT_EQ(last, 2863442612u);
  kxIntRect_t r{};
  ASSERT_TRUE(kxCellRectOfNumber(last, d->bounds, r));
  // The last shifted cell is centred on the far corner, so the part beyond the bounds has to be
  // cut off.
  EXPECT_EQ(r.xmax, 2000000000);
}

TEST(kxCellGeometry, AlignedAndShiftedRects) {
  const kxIntRect_t b{0, 0, 1000, 1000};
  // Level 1 cells are 500 units wide and the shifted grid begins half a cell before the bounds, so
  // position 1 spans 500 - 250 to 1000 - 250.
  kxIntRect_t s = kxCellRect(b, 1, true, 1, 1);
  EXPECT_EQ(s.xmin, 250);
  EXPECT_EQ(s.xmax, 750);
  EXPECT_EQ(s.ymin, 250);
  EXPECT_EQ(s.ymax, 750);
  kxIntRect_t a = kxCellRect(b, 1, false, 1, 0);
  EXPECT_EQ(a.xmin, 500);
  EXPECT_EQ(a.xmax, 1000);
  EXPECT_EQ(a.ymin, 0);
  EXPECT_EQ(a.ymax, 500);
  kxIntRect_t c{};
  ASSERT_TRUE(kxCellRectOfNumber(kxCellNumber(0, 0, 1, true), b, c));
  EXPECT_EQ(c.xmin, 0) << "clipped to the bounds";
  EXPECT_EQ(c.xmax, 250);
  EXPECT_FALSE(kxCellRectOfNumber(kxCellNone, b, c));
}

// Every cell of codes first..last whose clipped rectangle meets the query
// (closed rectangles), in ascending number order.
std::vector<uint32_t> Expected(const kxCellIndex& d, const kxIntRect_t& q) {
  std::vector<uint32_t> out;
  // Trying every number is affordable only for shallow indexes: level 4 ends at cell 745, level 15
  // in the billions.
  for (uint32_t n = d.firstCell; n <= d.lastCell; ++n) {
    kxIntRect_t r{};
    kxCellRectOfNumber(n, d.bounds, r);
    // A shared border counts as a meeting. For a query from 256 to 512, the level 2 aligned
    // columns 0, 1 and 2 all qualify, the outer two by their edge alone.
    if (r.xmin <= q.xmax && r.xmax >= q.xmin && r.ymin <= q.ymax && r.ymax >= q.ymin)
      out.push_back(n);
  }
  return out;
}

std::vector<uint32_t> Walk(kxCRectCellCursor& c) {
  std::vector<uint32_t> out;
  // Start already stands on the first cell, so Active is asked before any Advance.
  for (bool ok = c.Active(); ok; ok = c.Advance()) out.push_back(c.Cell());
  return out;
}

TEST(kxCRectCellCursor, RangeModeYieldsCellsMeetingTheQuery) {
  IndexPtr d(kxCellIndexCreate({0, 0, 1024, 1024}, 4, false, nullptr));
  struct Row {
    const char* legend;
    kxIntRect_t q;
  } rows[] = {
      {"inner box", {300, 200, 700, 260}},
      {"on cell borders", {256, 256, 512, 512}},
      {"x1 at the bounds' maximum", {900, 10, 1024, 20}},
      {"whole bounds", {0, 0, 1024, 1024}},
      {"a point", {333, 444, 333, 444}},
      {"reaching outside the bounds", {-500, -500, 100, 100}},
  };
  // The rows ending at 1024 test the upper edge: 1024 / 64 gives column 16 at level 4, while the
  // aligned columns end at 15.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    kxCRectCellCursor c;
    c.Start(r.q, *d);
    EXPECT_EQ(Walk(c), Expected(*d, r.q));
  }
  kxCRectCellCursor all;
  all.Start({0, 0, 1024, 1024}, *d);
  std::vector<uint32_t> cells = Walk(all);
  EXPECT_EQ(cells.front(), 1u) << "never cell 0";
  // The numbers run from 1 to lastCell without a gap, so the count equals the last number.
  EXPECT_EQ(cells.size(), d->lastCell);
  kxCRectCellCursor out;
  out.Start({2000, 2000, 3000, 3000}, *d);
  EXPECT_FALSE(out.Active());
}

TEST(kxCRectCellCursor, FullyInsideUsesTheClippedRect) {
  IndexPtr d(kxCellIndexCreate({0, 0, 1024, 1024}, 2, false, nullptr));
  kxCRectCellCursor c;
  c.Start({0, 0, 600, 600}, *d);
  int inside = 0, partial = 0;
  for (bool ok = c.Active(); ok; ok = c.Advance()) {
    kxIntRect_t r{};
    kxCellRectOfNumber(c.Cell(), d->bounds, r);
    // The query starts at the bounds' minimum, so only the maxima can fail. The level 2 shifted
    // cell (0, 0) spans -128 to 128 before clipping and counts as inside only because it is cut to
    // 0 to 128.
    const bool want = r.xmax <= 600 && r.ymax <= 600;
    EXPECT_EQ(c.IsCellInside(), want) << c.Cell();
    (want ? inside : partial)++;
  }
  EXPECT_GT(inside, 0);
  EXPECT_GT(partial, 0);
}

TEST(kxCRectCellCursor, PointModeDescendsAndHonoursTheLevelMask) {
  IndexPtr d(kxCellIndexCreate({0, 0, 1024, 1024}, 4, true, nullptr));
  const kxIntRect_t q{333, 444, 333, 444};
  kxCRectCellCursor c;
  c.Start(q, *d);
  std::vector<uint32_t> got = Walk(c);
  std::vector<uint32_t> want = Expected(*d, q);
  // Point mode yields the finest grid first, the reverse of the ascending order Expected builds.
  std::reverse(want.begin(), want.end());
  EXPECT_EQ(got, want);

  kxCRectCellCursor m;
  m.Start(q, *d);
  ASSERT_TRUE(m.Active());
  const int32_t startCode = m.LevelCode();
  const uint32_t mask = (1u << 2) | (1u << 4);  // level 1 and level 2 aligned only
  m.SetLevelMask(mask);
  std::vector<int32_t> codes;
  // The current cell was chosen before the mask was set, so the loop advances first and collects
  // only what the masked cursor reaches.
  for (bool ok = m.Advance(); ok; ok = m.Advance()) {
    int32_t x, y;
    bool s;
    const int level = kxCellOfNumber(m.Cell(), x, y, s);
    codes.push_back(2 * level + (s ? 1 : 0));
  }
  EXPECT_EQ(startCode, 9) << "the finest shifted grid of levels 0..4";
  for (int32_t code : codes) EXPECT_TRUE(code == startCode || (mask & (1u << code))) << code;
  // Without this the loop above would pass on an empty list.
  EXPECT_FALSE(codes.empty());
}

TEST(kxCellIndexSetRange, LimitsTheCursor) {
  IndexPtr d(kxCellIndexCreate({0, 0, 1024, 1024}, 4, false, nullptr));
  EXPECT_FALSE(kxCellIndexSetRange(*d, 10, 9));
  EXPECT_FALSE(kxCellIndexSetRange(*d, kxCellNone, 9));
  // Cells 15 to 30 are exactly the 16 aligned cells of level 2, so both level codes become 2 * 2 =
  // 4.
  ASSERT_TRUE(kxCellIndexSetRange(*d, 15, 30));
  EXPECT_EQ(d->firstLevelCode, 4);
  EXPECT_EQ(d->lastLevelCode, 4);
  kxCRectCellCursor c;
  c.Start({0, 0, 1024, 1024}, *d);
  std::vector<uint32_t> cells = Walk(c);
  ASSERT_EQ(cells.size(), 16u);
  EXPECT_EQ(cells.front(), 15u);
  EXPECT_EQ(cells.back(), 30u);
}

TEST(kxCellCursorPool, FivePooledThenAllocated) {
  kxCellCursorPool pool;
  std::vector<kxCRectCellCursor*> got;
  for (int n = 0; n < 7; ++n) got.push_back(kxCellCursorPoolGet(pool));
  for (int n = 0; n < 5; ++n) EXPECT_EQ(got[n], &pool.cursors[n]);
  EXPECT_NE(got[5], got[6]);
  kxCellCursorPoolRelease(pool, got[2]);
  EXPECT_EQ(pool.used[2], 0);
  // A released slot is handed out again while the other four are still in use.
  EXPECT_EQ(kxCellCursorPoolGet(pool), &pool.cursors[2]);
  kxCellCursorPoolRelease(pool, got[5]);  // allocated: destroyed
  kxCellCursorPoolRelease(pool, got[6]);
}

// A layer of 1e-5 degree units from (10 E, 45 N), 102400 units a side.
struct RadiusFixture : testing::Test {
  kxUnitTransform_t unit{1e-5, 1e-5, 10.0, 45.0};
  IndexPtr d{kxCellIndexCreate({0, 0, 102400, 102400}, 5, false, nullptr)};

  std::vector<uint32_t> Collect(kxIntPoint_t c, double metres, bool& started) {
    auto* cur = new kxCRadiusCellCursor();
    // Start's result is passed on separately, so a caller can tell a refused start from a walk.
    started = cur->Start(c.x, c.y, metres, *d, &unit);
    std::vector<uint32_t> out;
    for (bool ok = started; ok; ok = cur->Advance()) out.push_back(cur->Cell());
    EXPECT_EQ(cur->OwnedByHeap(), 1);
    cur->Destroy();
    return out;
  }
};

TEST_F(RadiusFixture, CoversEveryCellCentreWithinTheRadiusOnce) {
  struct Row {
    const char* legend;
    kxIntPoint_t c;
    double r;
    bool startInside;
  } rows[] = {
      {"centre inside", {40000, 55000}, 12000, true},
      {"large radius reaching past the bounds", {90000, 9000}, 40000, true},
      {"centre outside the bounds: no start cell, grid cells only", {-20000, 50000}, 30000, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.legend);
    bool started = false;
    std::vector<uint32_t> cells = Collect(row.c, row.r, started);
    // This must hold before cells.front() is read: a successful start makes Collect store one cell
    // before the first Advance.
    ASSERT_TRUE(started);
    int32_t x, y;
    bool s;
    ASSERT_EQ(kxCellOfNumber(cells.front(), x, y, s), 5);
    EXPECT_TRUE(s);
    // Shifted cells are centred on multiples of 3200, so adding half a cell and dividing finds the
    // one holding the centre: (55000 + 1600) / 3200 = 17, which spans 52800 to 56000.
    const int32_t sx = (row.c.x + 1600) / 3200, sy = (row.c.y + 1600) / 3200;
    EXPECT_EQ(x == sx && y == sy, row.startInside) << "the first cell holds the centre";
    std::set<uint32_t> seen;
    for (uint32_t n : cells) {
      EXPECT_EQ(kxCellOfNumber(n, x, y, s), 5) << "finest shifted grid only";
      EXPECT_TRUE(seen.insert(n).second) << "each cell once: " << n;
    }
    kxCGeoContext geo;
    geo.transform = &unit;
    // The radius is turned into degrees and squared to match what kxDistanceSq is compared with
    // here.
    const double rSq = (row.r / kxMetresPerDegree) * (row.r / kxMetresPerDegree);
    // The shifted grid of level 5 has 2^5 + 1 = 33 columns and rows, hence the inclusive 32.
    for (int32_t cy = 0; cy <= 32; ++cy) {
      for (int32_t cx = 0; cx <= 32; ++cx) {
        const double dsq = kxDistanceSq(geo, row.c, {cx * 3200, cy * 3200});
        const uint32_t n = kxCellNumber(cx, cy, 5, true);
        if (dsq <= rSq) {
          EXPECT_TRUE(seen.count(n)) << cx << "," << cy;
        }
        // Nothing beyond the radius plus a cell diagonal (2.5 km cells here).
        const double slack = (row.r + 3500) / kxMetresPerDegree;
        if (dsq > slack * slack) {
          EXPECT_FALSE(seen.count(n)) << cx << "," << cy;
        }
      }
    }
  }
  // Set to true so that the check below proves the failed start was reported.
  bool farStarted = true;
  EXPECT_TRUE(Collect({-900000, 50000}, 1000, farStarted).empty());
  EXPECT_FALSE(farStarted);
}

TEST_F(RadiusFixture, FullyInsideTest) {
  auto* cur = new kxCRadiusCellCursor();
  // 51200 is 16 * 3200, so the first cell is centred exactly on the circle.
  ASSERT_TRUE(cur->Start(51200, 51200, 30000, *d, &unit));
  EXPECT_TRUE(cur->IsCellInside()) << "a 3.5 km cell at the centre of a 30 km circle";
  bool sawOutside = false;
  while (cur->Advance()) sawOutside |= !cur->IsCellInside();
  EXPECT_TRUE(sawOutside);
  cur->Destroy();
}

}  // namespace
