// The path manager over the grid's segment service.
#include "kx/pathmgr.h"

#include <cstring>

#include "kx/core/mapcoords.h"

#include "network_fixture.h"

using namespace nett;

namespace {

// Checks how the path manager accepts or refuses a path, how much of its end elements it counts,
// and who owns the shared element block. The fixture builds a grid, points g_network at its
// network and registers a segment service made from that network with the handle's services; the
// tests then build path managers on the handle's interface. A path goes in as a list of segment
// ids with a start and a destination block, the destination's segment running against the last
// element. g_network must be set before the service is ensured, because the maker reads it.
kxCRoadNetwork* g_network = nullptr;

// A maker is a plain function that gets only the services object, so the network's cache and
// reader reach it through g_network.
kxCDbService* MakeSegments(kxCDbServices*) {
  return new kxCDbSegmentService(nullptr, &g_network->Cache(), &g_network->Reader(), 1);
}

// The fraction counts along the segment's stored order, whichever way the id runs, so reversing an
// id does not change it. It is copied bytewise because its offset in the record need not suit a
// double.
kxEndPointBlock_t EndPoint(const kxSegID_t& s, double fraction) {
  kxEndPointBlock_t b;
  s.Save(b.m_Record + kxEndPointSegment);
  std::memcpy(b.m_Record + kxEndPointFraction, &fraction, sizeof fraction);
  b.m_nSet = 1;
  return b;
}

class Paths : public Grid {
 protected:
  void SetUp() override {
    Grid::SetUp();
    grid.columns = 4;  // row 1 runs over four nodes
    grid.Build();
    Load();
    g_network = network.get();
    iface = kxCDbHandle::GetEngineInterface(handle.get());
    ASSERT_NE(iface, nullptr);
    ASSERT_NE(iface->GetServices()->Ensure(kxCDbServices::kSegmentService, &MakeSegments), nullptr);
  }
  // The handle goes before the grid, since the segment service registered with it was given the
  // addresses of the network's cache and reader.
  void TearDown() override {
    handle.reset();
    g_network = nullptr;
    Grid::TearDown();
  }
  // Consecutive edges in stored direction share a node, so the list forms a joined path; four
  // columns allow a count of up to 3.
  void Row1(int32_t count, kxCSegIDList* ids) {
    for (int32_t i = 0; i < count; ++i) ids->Add(Edge(*grid.East(i, 1), true));
  }

  // The primary handle: its path managers may hold the shared block.
  std::unique_ptr<kxCDbHandle> handle = std::make_unique<kxCDbHandle>(nullptr, nullptr, true);
  kxCDbInterface* iface = nullptr;
};

}  // namespace

TEST_F(Paths, ValidatesAndCountsThePartialEnds) {
  kxCDbPathMgr mgr(iface);
  EXPECT_EQ(mgr.GetElementCount(), -1);
  kxCSegIDList ids;
  Row1(2, &ids);
  kxSegID_t last = *ids.GetAt(1);
  // SetPath wants the destination's segment head-on to the last element, so the id is turned round
  // before it goes into the block.
  last.Reverse();
  const auto start = EndPoint(*ids.GetAt(0), 0.25), dest = EndPoint(last, 0.75);
  ASSERT_EQ(mgr.SetPath(start, dest, &ids, nullptr), 1);
  EXPECT_EQ(mgr.GetElementCount(), 2);
  // Travel starts at 0.25 and runs to the edge's end, which leaves 1 - 0.25 = 0.75 of the element.
  EXPECT_DOUBLE_EQ(mgr.ElementFraction(0), 0.75) << "along the stored order: 1 - f_s";
  EXPECT_DOUBLE_EQ(mgr.ElementFraction(1), 0.75) << "along the stored order: f_d";
  EXPECT_EQ(mgr.GetElement(2), nullptr);
  EXPECT_EQ(mgr.GetElement(-1), nullptr);

  float km = 0, t = 0, fullKm = 0;
  ASSERT_TRUE(mgr.GetElementInfo(0, &fullKm, &t, false));
  // With the last argument true the length is scaled by the element's fraction; with false it is
  // that of the whole edge.
  ASSERT_TRUE(mgr.GetElementInfo(0, &km, &t, true));
  EXPECT_FLOAT_EQ(km, fullKm * 0.75f);

  uint16_t n = 0;
  // Preset to true so that the check below proves the call wrote the flag.
  bool reversed = true;
  ASSERT_NE(mgr.GetElementShape(1, &n, &reversed), nullptr);
  EXPECT_EQ(n, 2);
  EXPECT_FALSE(reversed);

  // The nearest element of a point just north of the second edge's middle.
  const kxtest::NetPoint m = grid.Node(1, 1);
  kxDblPoint_t near{};
  // The point lies 5 units off the edge, so its nearest point keeps x + 60 and falls back to the
  // node's y; one unit of tolerance covers the rounding through degrees.
  const kxDblPoint_t p = MapCoordToDegrees({m.x + 60, m.y + 5});
  EXPECT_EQ(mgr.FindNearestElement(p, &near), 1);
  const kxIntPoint_t q = kxDegreesToMapPoint(near);
  EXPECT_NEAR(q.x, m.x + 60, 1);
  EXPECT_NEAR(q.y, m.y, 1);
}

TEST_F(Paths, RefusesPathsThatDoNotJoinOrEndTheWrongWay) {
  kxCDbPathMgr mgr(iface);
  kxCSegIDList ids;
  Row1(2, &ids);
  kxSegID_t last = *ids.GetAt(1);
  // The destination's segment met the same way, not head-on.
  EXPECT_EQ(mgr.SetPath(EndPoint(*ids.GetAt(0), 0.5), EndPoint(last, 0.5), &ids, nullptr), 0);
  EXPECT_EQ(mgr.GetElementCount(), -1);
  // A gap between the elements.
  kxCSegIDList gap;
  gap.Add(*ids.GetAt(0));
  gap.Add(Edge(*grid.East(2, 1), true));
  kxSegID_t gapLast = *gap.GetAt(1);
  // The destination is turned round correctly here, so the missing edge between columns 1 and 2 is
  // the only reason left to refuse the path.
  gapLast.Reverse();
  EXPECT_EQ(mgr.SetPath(EndPoint(*gap.GetAt(0), 0.5), EndPoint(gapLast, 0.5), &gap, nullptr), 0);
  EXPECT_EQ(mgr.GetElementCount(), -1);
  // After a refused path the manager is empty: shapes come back null and the nearest element is
  // -1.
  uint16_t n = 0;
  EXPECT_EQ(mgr.GetElementShape(0, &n, nullptr), nullptr);
  EXPECT_EQ(mgr.FindNearestElement({7.0, 46.0}, nullptr), -1);
}

TEST_F(Paths, ElementFractionOfOneElementAndOfTheEnds) {
  kxCDbPathMgr mgr(iface);
  struct Case {
    bool stored;
    double fs, fd;
    double first;
  };
  // One element: |f_d - f_s|; unset fractions count the whole element.
  for (const Case& c : {Case{true, 0.25, 0.75, 0.5}, Case{false, 0.75, 0.25, 0.5},
                        Case{true, -1.0, 0.75, 1.0}, Case{true, 0.25, -1.0, 1.0}}) {
    kxCSegIDList ids;
    ids.Add(Edge(*grid.East(0, 1), c.stored));
    kxSegID_t back = *ids.GetAt(0);
    back.Reverse();
    ASSERT_EQ(mgr.SetPath(EndPoint(*ids.GetAt(0), c.fs), EndPoint(back, c.fd), &ids, nullptr), 1);
    EXPECT_DOUBLE_EQ(mgr.ElementFraction(0), c.first) << c.fs << " " << c.fd;
  }
  // The first element run against its stored order uses f_s itself.
  kxCSegIDList ids;
  // The path runs west over edge 1 and then edge 0. The first element covers 0.3 back to its
  // stored start, the last enters at its stored end and stops at 0.6, covering 1 - 0.6 = 0.4.
  ids.Add(Edge(*grid.East(1, 1), false));
  ids.Add(Edge(*grid.East(0, 1), false));
  kxSegID_t back = *ids.GetAt(1);
  back.Reverse();
  ASSERT_EQ(mgr.SetPath(EndPoint(*ids.GetAt(0), 0.3), EndPoint(back, 0.6), &ids, nullptr), 1);
  EXPECT_DOUBLE_EQ(mgr.ElementFraction(0), 0.3);
  EXPECT_DOUBLE_EQ(mgr.ElementFraction(1), 0.4);
}

TEST_F(Paths, OnePathManagerHoldsTheSharedBlockAtATime) {
  kxCDbPathMgr first(iface), second(iface);
  ASSERT_EQ(first.AllocateElements(3, true), 1);
  EXPECT_TRUE(first.HoldsSharedBlock());
  // The allocation succeeds although the block is taken; the second manager just does not hold it.
  ASSERT_EQ(second.AllocateElements(3, true), 1);
  EXPECT_FALSE(second.HoldsSharedBlock());
  first.ReleaseElements();
  EXPECT_EQ(iface->GetServices()->m_pSharedBlockOwner, nullptr);
  ASSERT_EQ(second.AllocateElements(3, true), 1);
  EXPECT_TRUE(second.HoldsSharedBlock());
  kxCSegIDList ids;
  Row1(1, &ids);
  kxSegID_t back = *ids.GetAt(0);
  back.Reverse();
  ASSERT_EQ(second.SetPath(EndPoint(*ids.GetAt(0), 0.1), EndPoint(back, 0.9), &ids, nullptr), 1);
  EXPECT_FALSE(second.HoldsSharedBlock()) << "SetPath does not pool";
  EXPECT_EQ(iface->GetServices()->m_pSharedBlockOwner, nullptr);

  // Another handle's path managers never take it.
  kxCDbHandle other;
  kxCDbInterface* otherInterface = kxCDbHandle::GetEngineInterface(&other);
  ASSERT_NE(otherInterface, nullptr);
  kxCDbPathMgr third(otherInterface);
  ASSERT_EQ(third.AllocateElements(3, true), 1);
  EXPECT_FALSE(third.HoldsSharedBlock());
  EXPECT_EQ(otherInterface->GetServices()->m_pSharedBlockOwner, nullptr);
}
