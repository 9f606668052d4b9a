// The coverage test of a map against view boxes, and the road shield texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "draw_fixture.h"
#include "kx/draw/coverage.h"
#include "kx/draw/shield.h"
#include "kx/maps/layerareas.h"

using namespace drawtest;

namespace {

// Checks when a coverage counts as hit by a view box, then how road texts become shield labels and
// shield classes. BoxCoverage supplies a coverage over 0 to 10 E and 40 to 50 N that is tested by
// its box; the tests alter its polygon, kind or entries as needed. A kxCCoverageTest keeps a
// pointer to that coverage, so a change made to it between two calls of Test takes effect in the
// second. Engine options are shared by the whole process and must be reset after use. The shield
// functions depend on their arguments alone here, so their cases are plain tables.
kxCCoverage BoxCoverage(double scaleLimit) {
  kxCCoverage c;
  c.drawing = c.test = 1;
  c.testKind = 2;
  c.box = {0, 10, 40, 50};
  c.boxOnly = 1;
  for (double& s : c.scaleLimits) s = scaleLimit;
  return c;
}

struct CoverageCase {
  const char* name;
  int32_t mode;
  // Goes into every scale limit of the coverage: 1e12 lies above the view's scale, and -1 lies
  // below any scale.
  double scaleLimit;
  kxDblBox_t view;
  // The value Test returns, which is separate from draw: an overlap can return true with draw 0
  // and only over set.
  bool result;
  uint8_t draw, over, under;
};

TEST(kxCCoverageTest, BoxOnlyCoveragesByModeScaleAndOverlap) {
  // Boxes are written west, east, south, north. The view {8, 14, 42, 44} has its centre at 11 E,
  // past the coverage's east edge at 10, so mode 0 does not draw it; {8, 11, 42, 44} has its
  // centre at 9.5 E and is drawn.
  const CoverageCase cases[] = {
      {"inside, mode 2", 2, 1e12, {2, 4, 42, 44}, true, 1, 0, 1},
      {"overlap, centre outside, mode 0", 0, 1e12, {8, 14, 42, 44}, true, 0, 1, 0},
      {"overlap, centre inside, mode 0", 0, 1e12, {8, 11, 42, 44}, true, 1, 1, 1},
      {"overlap, mode 2 needs inside", 2, 1e12, {8, 11, 42, 44}, true, 0, 1, 0},
      {"overlap, mode 1 draws on a hit", 1, 1e12, {8, 14, 42, 44}, true, 1, 1, 1},
      {"scale above the limit", 0, -1, {2, 4, 42, 44}, false, 0, 0, 0},
      {"scale above the limit, overlap", 0, -1, {8, 14, 42, 44}, true, 0, 1, 0},
      {"apart", 0, 1e12, {20, 24, 42, 44}, false, 0, 0, 0},
  };
  kxCViewTransform view = MakeView();
  for (const CoverageCase& k : cases) {
    SCOPED_TRACE(k.name);
    kxCCoverage c = BoxCoverage(k.scaleLimit);
    // A new test object for each row keeps the flags of one row from reaching the next.
    kxCCoverageTest t(&c);
    t.mode = k.mode;
    EXPECT_EQ(t.Test(view, k.view), k.result);
    EXPECT_EQ(t.draw, k.draw);
    EXPECT_EQ(t.over, k.over);
    EXPECT_EQ(t.under, k.under);
  }
}

TEST(kxCCoverageTest, PolygonsDecideInsideAndAreBroughtToTheScreen) {
  kxCViewTransform view = MakeView();
  kxCCoverage c = BoxCoverage(1e12);
  c.boxOnly = 0;
  // A triangle in the coverage box; (10 E, 50 N) is pixel (240, 136).
  c.polygon = {{0, 40}, {10, 40}, {0, 50}};
  kxCCoverageTest t(&c);
  t.mode = 2;
  // The slanted side runs where east plus north is 50. The far corner of this view gives 2 + 42 =
  // 44, so the whole view is inside.
  ASSERT_TRUE(t.Test(view, {1, 2, 41, 42}));
  EXPECT_EQ(t.draw, 1);
  EXPECT_EQ(t.over, 0);
  ASSERT_EQ(c.screenPoints.size(), 3u);
  EXPECT_EQ(c.screenPoints[1].x, 240);
  // 40 N is ten degrees south of the centre, so y is 136 + 10 * 100 = 1136. Points off the screen
  // are kept, not clipped.
  EXPECT_EQ(c.screenPoints[1].y, 1136);
  // Inside the box but beyond the hypotenuse: no hit.
  EXPECT_FALSE(t.Test(view, {8, 9, 48, 49}));
  // Across the hypotenuse: an edge hit, drawn over, not inside.
  ASSERT_TRUE(t.Test(view, {4, 6, 44, 46}));
  // The view's corners give 4 + 44 = 48 and 6 + 46 = 52, on either side of 50; mode 2 therefore
  // does not draw it.
  EXPECT_EQ(t.over, 1);
  EXPECT_EQ(t.draw, 0);

  // Without polygon points the coverage is its box, never its polygon.
  c.polygon.clear();
  // Five leftover points make the last check meaningful: Test itself has to empty the list.
  c.screenPoints.assign(5, {1, 1});
  // The same view missed the triangle above, but it lies wholly inside the box.
  ASSERT_TRUE(t.Test(view, {8, 9, 48, 49}));
  EXPECT_EQ(t.draw, 1);
  EXPECT_TRUE(c.screenPoints.empty());
}

TEST(kxCCoverageTest, FlagsKindOptionAndEntries) {
  kxCViewTransform view = MakeView();
  kxCCoverage c = BoxCoverage(1e12);
  // Only the upper 16 bits differ in effect: 1 there lets Entry hand the value out, 0 there makes
  // it refuse, even with the lower half full.
  c.entries = {0x00010000u, 0x0000FFFFu};
  kxCCoverageTest t(&c);
  uint32_t e = 0;
  EXPECT_FALSE(t.Entry(0, e));  // no result yet
  // Not tested against the view: always drawn.
  c.testKind = 1;
  EXPECT_TRUE(t.Test(view, {20, 24, 42, 44}));
  EXPECT_EQ(t.draw, 1);
  EXPECT_TRUE(t.Entry(0, e));
  EXPECT_EQ(e, 0x00010000u);
  EXPECT_FALSE(t.Entry(1, e));  // second half zero
  EXPECT_FALSE(t.Entry(2, e));  // no such entry
  // Engine option 5 at 2 ends the test with no results.
  c.testKind = 2;
  const int32_t two = 2;
  kxSetEngineOption(5, &two);
  EXPECT_FALSE(t.Test(view, {2, 4, 42, 44}));
  // The drawn result of the earlier call must be gone too, not just the return value false.
  EXPECT_FALSE(t.AnyResult());
  // Without this reset the last check would get its false from the option rather than from c.test.
  kxResetEngineOptions();
  c.test = 0;
  EXPECT_FALSE(t.Test(view, {2, 4, 42, 44}));
}

// Copies the text first because kxShieldLabelText rewrites its buffer in place. The text and its
// terminator must fit in 64 bytes.
std::string Shield(const kxShieldStyleTable* table, int32_t roadClass, const char* in,
                   int32_t* result = nullptr) {
  char buf[64];
  std::strcpy(buf, in);
  const int32_t r = kxShieldLabelText(table, roadClass, buf);
  if (result) *result = r;
  return buf;
}

TEST(kxShieldLabelText, RulesByStyle) {
  // Each entry pairs a road class with a style. Class 7 is not listed and class 3 has style 9;
  // both leave the text as it is and return 0.
  const kxShieldStyleTable::Entry entries[] = {{1, 0}, {2, 3}, {3, 9}};
  const kxShieldStyleTable table{entries, 3};
  struct Case {
    const kxShieldStyleTable* table;
    int32_t roadClass;
    const char* in;
    const char* out;
    int32_t result;
  };
  // Labels stop at seven characters, so "ABCDEFGH" loses its H. Class 2 keeps the first run of
  // digits, turning "12 North Avenue" into "12". With no table a leading "US" is cut from
  // "US-HW-1", yet "US" alone stays whole with result 0.
  const Case cases[] = {
      {&table, 1, "SR-A12/B", "A12", 1},
      {&table, 1, "Route 66", "66", 1},
      {&table, 1, "ABCDEFGH", "ABCDEFG", 1},
      {&table, 1, "A-1", "1", 1},
      {&table, 2, "Hwy 101", "101", 1},
      {&table, 2, "12 North Avenue", "12", 1},
      {&table, 2, "Highway 12345678", "1234567", 1},
      {nullptr, 0, "I-95", "95", 1},
      {nullptr, 0, "US", "US", 0},
      {nullptr, 0, "HW-7", "7", 1},
      {nullptr, 0, "US-HW-1", "-HW-1", 1},
      {nullptr, 0, "Main", "Main", 0},
      {&table, 7, "Route 66", "Route 66", 0},
      {&table, 3, "Route 66", "Route 66", 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.in);
    // Starts at a value no row expects, so a result that was never written fails.
    int32_t r = -1;
    EXPECT_EQ(Shield(k.table, k.roadClass, k.in, &r), k.out);
    EXPECT_EQ(r, k.result);
  }
}

TEST(kxRoadShieldClass, ClassesOfRoadTexts) {
  // Close pairs fix the rules: "C1 Canalway" gives 4 but "Canalside 3" gives 5, and "A-7" gives 4
  // but lower-case "a1" gives 5.
  const std::pair<const char*, int32_t> cases[] = {
      {"I-95", 0},
      {"S-12", 1},
      {"US 1", 2},
      {"A-7", 4},
      {"12", 4},
      {"Canal 5", 5},
      {"Main Street", 5},
      {"Grand Canal", 5},
      {"Canalside 3", 5},
      {"C1 Canalway", 4},
      {"HW-7", 4},
      {"AB-1", 4},
      {"", 5},
      {"a1", 5},
  };
  for (auto [text, cls] : cases) EXPECT_EQ(kxRoadShieldClass(text), cls) << text;
}

}  // namespace
