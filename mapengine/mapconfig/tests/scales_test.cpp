/*
 * Checks how map scales become zoom levels, how scale ranges with a level each are read, merged
 * and looked up, and which layers are listed for a scale. A row of a range table is a list of
 * start scales with levels, each holding up to the next start. Ranges can snap to the zoom table,
 * which is one shared instance, so the zoom and range tests begin and end by destroying it. The
 * last test fills two range tables and asks for their pieces in one call.
 */
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <string>

#include "kx/heap.h"
#include "kx/mapconfig/scales.h"

namespace {

// Clearing in the destructor also covers a test that an ASSERT leaves early. Clearing in the
// constructor matters for kxZoomTableAllocRows, which fails while rows exist.
struct ZoomTableReset {
  ZoomTableReset() { kxZoomTableDestroy(); }
  ~ZoomTableReset() { kxZoomTableDestroy(); }
};

std::vector<std::pair<double, int>> entries(const kxCScaleLevelTable& t, uint16_t row = 0) {
  std::vector<std::pair<double, int>> out;
  for (const kxScaleLevelEntry_t& e : t.Row(row)) out.push_back({e.scale, e.level});
  return out;
}

using Entries = std::vector<std::pair<double, int>>;

}  // namespace

TEST(ZoomTable, DefaultLevelsAndSnapping) {
  ZoomTableReset reset;
  struct {
    double scale;
    int level;
  } cases[] = {{740, 4}, {750, 4}, {760, 5}, {0, 0}, {9000000, 19}, {9000001, 255}, {30, 1}};
  // A level includes its upper edge: 750 is still level 4, 760 is 5 and 9000000 is 19. Above that,
  // 255 stands for no level.
  for (auto c : cases) EXPECT_EQ(kxZoomLevelOf(c.scale, -1), c.level) << c.scale;
  // -1 as a 16-bit row and rows beyond the table are the default table.
  EXPECT_EQ(kxZoomLevelOf(740, 0xFFFF), 4);
  double s = 0;
  // Level 25 is past the end of the table and gives the last scale.
  kxZoomLevelScale(&s, -1, 25);
  EXPECT_EQ(s, 8000000);
  kxZoomLevelScale(&s, -1, 256 + 3);  // level taken as a byte
  EXPECT_EQ(s, 200);
  double prev = 0;
  s = 3000;
  // The scale is replaced in place by 1000, and its old value is left in prev.
  kxZoomSnapDown(&s, &prev, -1);
  EXPECT_EQ(s, 1000);
  EXPECT_EQ(prev, 3000);
  s = 0;
  kxZoomSnapDown(&s, &prev, -1);
  EXPECT_EQ(s, 0);
  s = 20000000;  // no level: becomes the last scale
  kxZoomSnapDown(&s, &prev, -1);
  EXPECT_EQ(s, 8000000);
  kxZoomLastScale(&s, -1);
  EXPECT_EQ(s, 8000000);
  // 740 is level 4 and 760 is level 5, so the range 3 to 4 includes its upper end.
  EXPECT_TRUE(kxZoomLevelInRange(740, {-1, 3, 4}));
  EXPECT_FALSE(kxZoomLevelInRange(760, {-1, 3, 4}));
}

TEST(ZoomTable, RowsFromConfigurationText) {
  ZoomTableReset reset;
  ASSERT_EQ(kxZoomTableAllocRows(3), 1);
  EXPECT_EQ(kxZoomTableAllocRows(2), 0);  // rows exist already
  char row0[] = "3 100 -5 1000";
  kxCTokenizer t0(row0);
  EXPECT_EQ(kxZoomTableLoadRow(0, t0), 1);
  int32_t n = 0;
  // A 0 is put in front of the numbers read, so three numbers make four scales.
  const double* s = kxZoomTableInstance()->Scales(0, &n);
  ASSERT_EQ(n, 4);
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(s[1], 100);
  EXPECT_EQ(s[2], 0);  // negative stored as 0
  EXPECT_EQ(s[3], 1000);
  char row1[] = "0";
  kxCTokenizer t1(row1);
  // A count of 0 loads nothing, and the row goes on showing the default scales.
  EXPECT_EQ(kxZoomTableLoadRow(1, t1), 0);
  EXPECT_EQ(kxZoomTableInstance()->Scales(1, &n), kxCZoomTable::kDefaultScales);
  // A count beyond the text holds only the numbers written.
  char row2[] = "1000000 10 20";
  kxCTokenizer t2(row2);
  EXPECT_EQ(kxZoomTableLoadRow(2, t2), 1);
  kxZoomTableInstance()->Scales(2, &n);
  EXPECT_EQ(n, 3);
  double last = 0;
  kxZoomLastScale(&last, 2);
  EXPECT_EQ(last, 20);
  char row3[] = "2 1 2";
  kxCTokenizer t3(row3);
  EXPECT_EQ(kxZoomTableLoadRow(3, t3), 0);  // beyond the rows
}

TEST(ScaleLevelTable, ReadAndLookup) {
  ZoomTableReset reset;
  kxCScaleLevelTable t;
  char text[] = "2 0 1000 1 5000 0";
  kxCTokenizer tok(text);
  ASSERT_EQ(kxScaleLevelTableRead(tok, &t), 1);
  EXPECT_EQ(entries(t), (Entries{{0, 0}, {1000, 1}, {5000, 0}}));
  struct {
    double scale;
    int plain, snap;
  } cases[] = {{0, 0, 0},    {999, 0, 0},  {1000, 1, 0}, {1001, 1, 1},
               {4999, 1, 1}, {5000, 0, 1}, {5001, 0, 0}, {900000, 0, 0}};
  // Plain lookup counts a start into its own piece: 1000 is level 1 and 5000 is 0 again. With
  // snapping, a start still belongs to the piece before it, so 1000 gives 0 and 5000 gives 1.
  for (auto c : cases) EXPECT_EQ(kxScaleLevelTableLookup(&t, c.scale, 0), c.plain) << c.scale;
  t.SetSnap(true, -1);
  for (auto c : cases) EXPECT_EQ(kxScaleLevelTableLookup(&t, c.scale, 0), c.snap) << c.scale;

  double v = -1;
  // No entry has level 255, yet the answer is the start of the one piece with a nonzero level.
  // Level 2, which the row lacks too, gives an end of 0 further down.
  kxScaleLevelTableFirstStart(&t, &v, 7, 255);  // beyond: last row
  EXPECT_EQ(v, 1000);
  kxScaleLevelTableFirstEnd(&t, &v, 0, 1);
  EXPECT_EQ(v, 5000);
  kxScaleLevelTableFirstEnd(&t, &v, 0, 2);
  EXPECT_EQ(v, 0);

  // Short text: the row holds the pairs written; a missing level reads 0.
  char shortText[] = "5 2 100 3 200";
  kxCTokenizer st(shortText);
  kxScaleLevelTableRead(st, &t);
  EXPECT_EQ(entries(t), (Entries{{0, 2}, {100, 3}, {200, 0}}));
  char empty[] = "0";
  kxCTokenizer et(empty);
  kxScaleLevelTableRead(et, &t);
  // A count of 0 replaces the old row with a single empty one, and a lookup in it gives level 0.
  ASSERT_EQ(t.RowCount(), 1);
  EXPECT_TRUE(t.Row(0).empty());
  EXPECT_EQ(kxScaleLevelTableLookup(&t, 100, 0), 0);
}

TEST(ScaleLevelTable, RangesMakeAndMergeRows) {
  ZoomTableReset reset;
  kxCScaleLevelTable t;
  kxScaleRange_t a[] = {{1000, 5000, 1}, {0, 0, 0}, {0, 3000, 2}};
  // With true the table is built anew, one row per range; with false the ranges are merged into
  // the rows already there. A range starting at 0 needs no leading level 0 entry, as row 2 shows.
  ASSERT_EQ(kxScaleLevelTableBuild(&t, a, 3, true), 1);
  EXPECT_EQ(entries(t, 0), (Entries{{0, 0}, {1000, 1}, {5000, 0}}));
  EXPECT_EQ(entries(t, 1), (Entries{{0, 0}}));
  EXPECT_EQ(entries(t, 2), (Entries{{0, 2}, {3000, 0}}));

  kxScaleRange_t b[] = {{3000, 8000, 2}, {200, 500, 1}, {1000, 2000, 1}};
  EXPECT_EQ(kxScaleLevelTableBuild(&t, b, 2, false), 0);  // count must match
  ASSERT_EQ(kxScaleLevelTableBuild(&t, b, 3, false), 1);
  // Overlap: [1000,3000] 1, then level 2 up to 8000 (two pieces joined).
  EXPECT_EQ(entries(t, 0), (Entries{{0, 0}, {1000, 1}, {3000, 2}, {8000, 0}}));
  EXPECT_EQ(entries(t, 1), (Entries{{0, 0}, {200, 1}, {500, 0}}));
  // The old piece is merged as level 1; a lower-level range inside it is dropped.
  EXPECT_EQ(entries(t, 2), (Entries{{0, 1}, {3000, 0}}));

  kxCScaleLevelTable snap(true, -1);
  kxScaleRange_t s[] = {{3000, 10000, 1}};
  // The start 3000 snaps down to 1000, while the end 10000 is kept.
  ASSERT_EQ(kxScaleLevelTableBuild(&snap, s, 1, true), 1);
  EXPECT_EQ(entries(snap), (Entries{{0, 0}, {1000, 1}, {10000, 0}}));
}

TEST(ScaleLevelTable, PairCases) {
  ZoomTableReset reset;
  struct Case {
    kxScaleRange_t first, second;
    Entries row;
  } cases[] = {
      {{1000, 2000, 1}, {5000, 8000, 2}, {{0, 0}, {1000, 1}, {2000, 0}, {5000, 2}, {8000, 0}}},
      {{1000, 5000, 1}, {2000, 8000, 1}, {{0, 0}, {1000, 1}, {8000, 0}}},
      {{1000, 3000, 1}, {3000, 8000, 2}, {{0, 0}, {1000, 1}, {3000, 2}, {8000, 0}}},
      {{1000, 8000, 2}, {2000, 5000, 1}, {{0, 0}, {1000, 2}, {8000, 0}}},
      {{1000, 8000, 1}, {2000, 5000, 2}, {{0, 0}, {1000, 1}, {2000, 2}, {5000, 1}, {8000, 0}}},
      {{1000, 8000, 1}, {1000, 5000, 2}, {{0, 0}, {1000, 2}, {5000, 1}, {8000, 0}}},
      {{1000, 8000, 1}, {2000, 8000, 2}, {{0, 0}, {1000, 1}, {2000, 2}, {8000, 0}}},
      {{1000, 8000, 1}, {1000, 8000, 2}, {{0, 0}, {1000, 2}, {8000, 0}}},
      {{5000, 8000, 2}, {1000, 2000, 1}, {{0, 0}, {1000, 1}, {2000, 0}, {5000, 2}, {8000, 0}}},
      {{0, 0, 0}, {1000, 2000, 3}, {{0, 0}, {1000, 3}, {2000, 0}}},
  };
  // Where ranges overlap the higher level wins and the lower one resumes after it: 1000 to 8000 at
  // level 1 with 2000 to 5000 at level 2 gives levels 1, 2, 1. Overlapping ranges of equal level
  // become one piece, and ranges that touch leave no level 0 gap.
  for (const Case& c : cases) {
    kxCScaleLevelTable t;
    ASSERT_EQ(kxScaleLevelTableBuildPairs(&t, &c.first, &c.second, 1), 1);
    EXPECT_EQ(entries(t), c.row) << c.first.low << "-" << c.first.high << " / " << c.second.low;
  }
}

TEST(LayerOrderTable, FindAndList) {
  // The lists are released with kxMemFree, so heap hooks must be in place. Being declared before
  // the table, this object is destroyed after it, and the hooks last as long as the table does.
  struct HeapHooks {
    HeapHooks() {
      kxMemSetHooks([](uint32_t n) { return std::malloc(n); },
                    [](void* b, uint32_t n) { return std::realloc(b, n); },
                    [](void* b) { std::free(b); },
                    [](void* b) { return static_cast<uint32_t>(malloc_usable_size(b)); });
    }
    ~HeapHooks() { kxMemResetHooks(); }
  } hooks;
  kxCLayerOrderTable t;
  uint8_t a[] = {1, 1, 1, 0, 1};
  uint8_t b[] = {1, 0, 1, 1, 1};
  // A layer is listed only when both arrays have it set: 1 is off in b and 3 in a. With no entry
  // chosen, index -1, the rest are listed from the highest number down.
  t.SetLayers(5, a, b);
  uint16_t* list = nullptr;
  int32_t count = 0;
  EXPECT_EQ(kxLayerOrderFind(&t, 100), -1);
  ASSERT_EQ(kxLayerOrderList(&t, -1, &list, &count), 1);
  EXPECT_EQ(std::vector<uint16_t>(list, list + count), (std::vector<uint16_t>{4, 2, 0}));
  kxMemFree(list);

  uint16_t first[] = {2, 1, 0}, second[] = {4, 3}, third[] = {0, 4};
  t.Insert(5000, first, 3);
  t.Insert(1000, second, 2);
  t.Insert(5000, third, 2);  // after the entry of equal scale
  // Entries are kept sorted by scale: 1000, 5000, 5000. The last one not above the given scale is
  // found, so 5000 gives 2, and a scale below them all gives the first.
  EXPECT_EQ(kxLayerOrderFind(&t, 10), 0);
  EXPECT_EQ(kxLayerOrderFind(&t, 4999), 0);
  EXPECT_EQ(kxLayerOrderFind(&t, 5000), 2);
  // Entry 1 holds 2, 1, 0; it keeps its own order and loses layer 1, which is off in b.
  ASSERT_EQ(kxLayerOrderList(&t, 1, &list, &count), 1);
  EXPECT_EQ(std::vector<uint16_t>(list, list + count), (std::vector<uint16_t>{2, 0}));
  kxMemFree(list);

  uint16_t order[] = {0, 4, 9};
  // Entry 0 now holds this fixed order instead of 4, 3. Layer 9 is beyond the five layers and
  // drops out of the list.
  kxLayerOrderSet(&t, order, 3);
  EXPECT_TRUE(t.Ordered());
  EXPECT_EQ(kxLayerOrderFind(&t, 0), 0);
  ASSERT_EQ(kxLayerOrderList(&t, 0, &list, &count), 1);
  EXPECT_EQ(std::vector<uint16_t>(list, list + count), (std::vector<uint16_t>{0, 4}));
  kxMemFree(list);
}

TEST(MapScaleTables, QueryGivesLevelPieces) {
  ZoomTableReset reset;
  kxCMapScaleTables tables(2);
  kxScaleRange_t r1[] = {{1000, 5000, 1}};
  kxScaleRange_t p1[] = {{500, 2000, 1}}, p2[] = {{2000, 9000, 2}};
  kxScaleLevelTableBuild(tables.First(1), r1, 1, true);
  kxScaleLevelTableBuildPairs(tables.Second(1), p1, p2, 1);
  // Room for three pairs of low and high scale: level 1 of the first table, then levels 1 and 2 of
  // the second. The tables were made for two indexes, 0 and 1, so the query for 2 gives 0.
  double out[6] = {};
  ASSERT_EQ(tables.Query(1, 0, out), 1);
  EXPECT_EQ(std::vector<double>(out, out + 6),
            (std::vector<double>{1000, 5000, 500, 2000, 2000, 9000}));
  EXPECT_EQ(tables.Query(2, 0, out), 0);
}
