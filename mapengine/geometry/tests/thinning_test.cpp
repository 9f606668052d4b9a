// Shape thinning keeps shapes within their tolerance and rings closed.
#include "kx/geometry/thinning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

kxThinTolerance Tol(int32_t x, int32_t y) {
  kxThinTolerance t;
  kxThinTolerance::Set(t, x, y);
  return t;
}

TEST(kxThinLine, DropsOnlyPointsNearTheLastKept) {
  std::vector<kxIntPoint_t> pts = {{0, 0}, {1, 1}, {2, -2}, {3, 0}};
  kxThinLineShape s{pts.data(), 4};
  kxThinLine(Tol(5, 5), s);
  EXPECT_EQ(s.count, 1u) << "all within the tolerance of point 0";

  // A zigzag: every dropped point lies within the tolerance of a kept point.
  std::vector<kxIntPoint_t> line;
  for (int i = 0; i < 200; ++i) line.push_back({i * 3, (i % 7) * 2});
  const std::vector<kxIntPoint_t> orig = line;
  kxThinLineShape z{line.data(), uint32_t(line.size())};
  kxThinLine(Tol(10, 10), z);
  ASSERT_LT(z.count, orig.size());
  EXPECT_EQ(line[0].x, 0);
  size_t k = 0;
  for (const kxIntPoint_t& p : orig) {
    // Advance to the last kept point at or before p in x.
    while (k + 1 < z.count && line[k + 1].x <= p.x) ++k;
    EXPECT_LT(std::abs(p.x - line[k].x), 10) << p.x;
    EXPECT_LT(std::abs(p.y - line[k].y), 10) << p.x;
  }
}

TEST(kxThinArea, KeepsFlaggedPointsAndFarSuccessors) {
  // One ring, closed by repeating point 0.
  std::vector<kxIntPoint_t> pts = {{0, 0},   {1, 0},     {2, 0},   {3, 0},
                                   {100, 0}, {100, 100}, {0, 100}, {0, 0}};
  std::vector<uint8_t> flags = {1, 1, 1, 0, 1, 1, 1, 1};
  std::vector<uint16_t> starts = {0, 8};
  kxThinAreaShape s{pts.data(), flags.data(), 8, starts.data(), 1};
  kxThinArea(Tol(5, 5), s);
  // (1,0): near, droppable, near successor: dropped. (2,0): its successor
  // must stay, so it stays. (3,0): flag 0, kept although near.
  ASSERT_EQ(s.count, 7u);
  EXPECT_EQ(starts[1], 7);
  EXPECT_EQ(pts[1].x, 2);
  EXPECT_EQ(pts[2].x, 3);
  EXPECT_EQ(pts[3].x, 100);
  EXPECT_EQ(pts[6].x, 0) << "ring closed with its first point";
  EXPECT_EQ(pts[6].y, 0);
  EXPECT_EQ(flags[6], 0);

  // A near point whose successor lies more than four tolerances away stays.
  std::vector<kxIntPoint_t> p2 = {{0, 0}, {1, 1}, {50, 1}, {50, 50}, {0, 0}};
  std::vector<uint8_t> f2 = {1, 1, 1, 1, 1};
  std::vector<uint16_t> s2 = {0, 5};
  kxThinAreaShape a2{p2.data(), f2.data(), 5, s2.data(), 1};
  kxThinArea(Tol(5, 5), a2);
  EXPECT_EQ(a2.count, 5u);
  EXPECT_EQ(p2[1].x, 1);
}

TEST(kxThinArea, RingsStayClosedAndStartsShift) {
  // Two rings, each with a droppable middle point near its predecessor.
  std::vector<kxIntPoint_t> pts = {{0, 0},     {1, 1},     {2, 2},     {100, 0},
                                   {0, 100},   {0, 0},     {500, 500}, {501, 501},
                                   {502, 502}, {600, 500}, {500, 600}, {500, 500}};
  std::vector<uint8_t> flags(pts.size(), 1);
  std::vector<uint16_t> starts = {0, 6, 12};
  kxThinAreaShape s{pts.data(), flags.data(), uint32_t(pts.size()), starts.data(), 2};
  kxThinArea(Tol(5, 5), s);
  ASSERT_EQ(starts[0], 0);
  ASSERT_EQ(s.count, uint32_t(starts[2]));
  for (int r = 0; r < 2; ++r) {
    SCOPED_TRACE(r);
    const int a = starts[r], b = starts[r + 1] - 1;
    ASSERT_LT(a, b);
    EXPECT_EQ(pts[a].x, pts[b].x);
    EXPECT_EQ(pts[a].y, pts[b].y);
    EXPECT_LT(b - a + 1, 6) << "each ring lost a point";
  }
}

TEST(kxThinArea, DegenerateRingsAreLeftAlone) {
  std::vector<kxIntPoint_t> pts = {{0, 0}, {5, 5}};
  std::vector<uint8_t> flags = {1, 1};
  std::vector<uint16_t> starts = {0, 0, 1};  // an empty ring, then a one-point ring
  kxThinAreaShape s{pts.data(), flags.data(), 2, starts.data(), 2};
  EXPECT_TRUE(kxThinArea(Tol(5, 5), s));
  EXPECT_EQ(s.count, 2u);
  std::vector<uint16_t> bad = {0, 40};  // part table past the points
  kxThinAreaShape b{pts.data(), flags.data(), 2, bad.data(), 1};
  EXPECT_TRUE(kxThinArea(Tol(5, 5), b));
  EXPECT_EQ(b.count, 2u);
}

}  // namespace
