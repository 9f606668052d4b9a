// The segment matcher over the grid, and the metric helpers.
#include "kx/network/matcher.h"

#include "network_fixture.h"

using namespace nett;

namespace {

// Lays an extra line through grid nodes and asks the segment matcher which road segments lie under
// it. The grid's records fill the store first, through Load, since Own adds its line to that same
// store. Matcher and network both read that store, so road lines and test line are found side by
// side. The metric tests below need no grid.
class Matcher : public Grid {
 protected:
  // A line of its own (level 5) through grid nodes.
  kxLineKey Own(const std::vector<std::pair<int, int>>& nodes) {
    std::vector<kxtest::NetPoint> pts;
    for (auto [i, j] : nodes) pts.push_back(grid.Node(i, j));
    // Load writes the grid's lines at level 0 here, so level 5 keeps this key apart from them.
    kxLineKey key;
    key.map = 0;
    key.level = 5;
    key.id = 77;
    EXPECT_TRUE(store->AddLine(key, kxtest::NetworkLineRecord(pts)));
    return key;
  }
};

}  // namespace

TEST_F(Matcher, TurnsALineIntoItsRoadSegments) {
  Load();
  kxCSegmentMatcher matcher(store.get(), &network->Segments());
  // East along row 1, then south down column 2.
  const kxLineKey own = Own({{0, 1}, {1, 1}, {2, 1}, {2, 0}});
  kxCSegIDList out;
  ASSERT_TRUE(matcher.Match(own, 0, &out));
  ASSERT_EQ(out.GetCount(), 3);
  struct Want {
    int32_t line;
    uint16_t from, to;
  };
  const Want want[3] = {{1, 0, 1}, {1, 1, 2}, {1002, 1, 0}};
  for (uint16_t k = 0; k < 3; ++k) {
    EXPECT_EQ(static_cast<int32_t>(out.GetAt(k)->m_nFeature), want[k].line) << k;
    EXPECT_EQ(out.GetAt(k)->StartIndex(), want[k].from) << k;
    EXPECT_EQ(out.GetAt(k)->EndIndex(), want[k].to) << k;
  }
  EXPECT_EQ(kxHalvePosition(out.GetAt(2)->m_EndPoint).y, grid.Node(2, 0).y)
      << "turned to the line's direction";
}

TEST_F(Matcher, OnePointMatchesNothingAndAGapFails) {
  Load();
  kxCSegmentMatcher matcher(store.get(), &network->Segments());
  kxCSegIDList out;
  EXPECT_TRUE(matcher.Match(Own({{1, 1}}), 0, &out));
  EXPECT_EQ(out.GetCount(), 0);
  // A diagonal step has no road.
  kxLineKey diagonal;
  // A key other than Own's, which this test has already put in the store.
  diagonal.map = 0;
  diagonal.level = 6;
  diagonal.id = 78;
  ASSERT_TRUE(
      store->AddLine(diagonal, kxtest::NetworkLineRecord({grid.Node(0, 0), grid.Node(1, 1)})));
  EXPECT_FALSE(matcher.Match(diagonal, 0, &out));
}

TEST(MetricHelpers, DistancesInMetres) {
  const kxUnitTransform_t t{1e-5, 1e-5, 0.0, 0.0};
  EXPECT_DOUBLE_EQ(kxMetresToSquaredDegrees(111177),
                   (111177 / 111177.473352039) * (111177 / 111177.473352039));
  // 100000 units of 1e-5 are one degree, 111177.47 m, given as whole metres.
  EXPECT_EQ(kxMapDistanceYMetres(t, 0, 100000), 111177);
  EXPECT_EQ(kxMapDistanceXMetres(t, {0, 0}, {100000, 0}), 111177);
  EXPECT_EQ(kxMapDistanceXMetres(t, {0, 6000000}, {100000, 6000000}), 55589) << "cos 60";
  // -89.6 rounds to -90: no east-west distance at all.
  EXPECT_EQ(kxMapDistanceXMetres(t, {0, -8960000}, {100000, -8960000}), 0);
  EXPECT_EQ(kxMetresToMapUnitsY(t, 0), 0);
  // 1112 m is about 0.0100020 degrees, or 1000.2 units, which comes out as 1000.
  EXPECT_EQ(kxMetresToMapUnitsY(t, 1112), 1000);
}
