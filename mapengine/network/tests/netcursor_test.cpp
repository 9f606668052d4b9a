// The level expander walking the grid's records between two levels.
#include "kx/network/netcursor.h"

#include "network_fixture.h"

using namespace nett;

namespace {

struct Collect : kxCSegmentVisitor {
  int32_t Add(const kxSegID_t& s) override {
    got.push_back({kxSegFrom(s), kxSegTo(s)});
    return 1;
  }
  std::vector<std::pair<uint16_t, uint16_t>> got;
};
typedef std::vector<std::pair<uint16_t, uint16_t>> Pairs;

}  // namespace

TEST_F(Grid, LevelExpansionWalksTheRecordsOfEachLevel) {
  grid.columns = 4;
  grid.Build();
  Load(2);  // level 0 only: level 1 gets the one record below
  // Level 1: row 1 as one record from node 0 to node 3.
  kxtest::NetworkRecordDesc upper = *grid.East(0, 1);
  upper.to = 3;
  upper.end = grid.Node(3, 1);
  ASSERT_TRUE(store->AddNetworkRecord(0, 1, kxtest::NetworkRecord17(upper)));

  kxRoutingDescriptorTable table;
  kxRoutingDescriptor d;
  d.kind = 1;
  d.subLevels[0] = d.subLevels[1] = 2;
  table.maps = {d};
  table.levels = 2;
  kxCNetworkCursor cursor(store.get());
  kxCLevelExpander expander(&cursor, &table);

  std::vector<const kxNetRecord*> at;
  store->RecordsAtNode(0, 1, {grid.Node(0, 1).x, grid.Node(0, 1).y}, &at);
  ASSERT_EQ(at.size(), 1u);
  const kxSegID_t top = kxSegmentFromRecord(*at[0], true);
  Collect down;
  ASSERT_EQ(expander.ToLevel(top, 0, &down), 1);
  EXPECT_EQ(down.got, (Pairs{{0, 1}, {1, 2}, {2, 3}}));

  Collect back;
  ASSERT_EQ(expander.ToLevel(kxSegmentFromRecord(*at[0], false), 0, &back), 1);
  EXPECT_EQ(back.got, (Pairs{{3, 2}, {2, 1}, {1, 0}}));

  // Up from the middle piece: the level-1 record that holds it.
  Collect up;
  kxSegID_t middle = Edge(*grid.East(1, 1), true);
  ASSERT_EQ(expander.ToLevel(middle, 1, &up), 1);
  EXPECT_EQ(up.got, (Pairs{{0, 3}}));
}
