// The road services over a grid network written by the test writers.
#include <cmath>
#include <cstring>
#include <string>

#include "kx/network/packedseg.h"
#include "kx/network/segquery.h"
#include "network_fixture.h"

using namespace nett;

namespace {

std::vector<kxSuccessor_t> Successors(kxCDbSegmentService& service, const kxSegID_t& s,
                                      kxSuccessorParams_t params = {}) {
  std::vector<kxSuccessor_t> out;
  if (!service.GetSuccessors(s, params, nullptr)) return out;
  kxSuccessor_t next;
  while (service.NextSuccessor(&next, nullptr)) out.push_back(next);
  return out;
}

// Where a successor leads: the grid node of its end.
kxIntPoint_t EndOf(const kxSuccessor_t& s) { return kxHalvePosition(s.segment.m_EndPoint); }

double Haversine(kxDblPoint_t a, kxDblPoint_t b) {
  const double r = 6371000.0, d = 3.14159265358979 / 180.0;
  const double dlat = (b.y - a.y) * d, dlon = (b.x - a.x) * d;
  const double h = std::sin(dlat / 2) * std::sin(dlat / 2) +
                   std::cos(a.y * d) * std::cos(b.y * d) * std::sin(dlon / 2) * std::sin(dlon / 2);
  return 2 * r * std::asin(std::sqrt(h));
}

}  // namespace

TEST_F(Grid, SuccessorsAtANodeInSlotOrderWithOneWaysAndClosedTurns) {
  Load();
  auto& service = network->Segments();
  // Arriving at node (1, 1) from the west along row 1.
  const kxSegID_t in = Edge(*grid.East(0, 1), true);
  auto out = Successors(service, in);
  ASSERT_EQ(out.size(), 4u);
  const kxtest::NetPoint expect[4] = {grid.Node(2, 1), grid.Node(1, 2), grid.Node(0, 1),
                                      grid.Node(1, 0)};  // east, north, west (back), south
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(EndOf(out[i]).x, expect[i].x) << i;
    EXPECT_EQ(EndOf(out[i]).y, expect[i].y) << i;
    EXPECT_EQ(kxHalvePosition(out[i].segment.m_StartPoint).x, grid.Node(1, 1).x);
    EXPECT_EQ(out[i].cost[0], 100u);
  }
  EXPECT_TRUE(kxSegRunsStored(out[0].segment));
  EXPECT_FALSE(kxSegRunsStored(out[2].segment)) << "back west runs against row 1's order";

  // East of the node is one-way towards it; the turn north is closed by the
  // arriving record's turn mask (bit 1: link end number 1).
  grid.East(1, 1)->travel = 2;
  grid.East(0, 1)->links[0] = 1 << 1;
  Load();
  out = Successors(network->Segments(), in);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(EndOf(out[0]).x, grid.Node(0, 1).x);
  EXPECT_EQ(EndOf(out[1]).y, grid.Node(1, 0).y);
  // Without one-way rules (w4 = 1) the east road is open again.
  kxSuccessorParams_t noRules;
  noRules.w[4] = 1;
  EXPECT_EQ(Successors(network->Segments(), in, noRules).size(), 3u);
  // Backward search: what may lead to the node; east now may.
  kxSuccessorParams_t backward;
  backward.w[0] = 0;
  EXPECT_EQ(Successors(network->Segments(), in, backward).size(), 4u);

  // End type 3 has no successors at all.
  kxSegID_t closed = in;
  kxSetEndType(&closed.m_EndPoint, 3);
  EXPECT_EQ(network->Segments().GetSuccessors(closed, {}, nullptr), 0);
  kxSuccessor_t s;
  EXPECT_EQ(network->Segments().NextSuccessor(&s, nullptr), 0);
}

TEST_F(Grid, LinkEndNumbersBeyondTheSlotsAreRefused) {
  context.kinds = {1, 1};
  grid.East(1, 1)->linkEnd[0] = 31;
  Load();
  // Map 1 has the same node with one record of link end number 31: after
  // map 0's 32 slots it would land in slot 63.
  kxtest::NetworkRecordDesc far = *grid.East(1, 1);
  ASSERT_TRUE(store->AddNetworkRecord(1, 0, kxtest::NetworkRecord17(far)));
  const kxSegID_t in = Edge(*grid.East(0, 1), true);
  auto out = Successors(network->Segments(), in);
  EXPECT_EQ(out.size(), 4u) << "map 0's four stay";
  EXPECT_EQ(network->Reader().RefusedSlots(), 1u);
}

TEST_F(Grid, RecordsStatingMoreBytesThanTheyHoldAreRefused) {
  Load();
  kxLineKey key;
  key.map = 0;
  key.level = 0;
  key.id = 77;
  kxtest::Bytes line = kxtest::NetworkLineRecord({{0, 0}, {100, 0}});
  kxtest::Bytes edge = kxtest::NetworkRecord17(*grid.East(0, 0));
  kxtest::Bytes pieces = kxtest::NetworkRecord18({{}}, 10, {0, 0}, {100, 0});
  for (kxtest::Bytes* r : {&line, &edge, &pieces}) {
    // Cut by one byte: the stated length now lies past the end.
    r->pop_back();
  }
  EXPECT_FALSE(store->AddLine(key, line));
  EXPECT_FALSE(store->AddNetworkRecord(0, 0, edge));
  EXPECT_FALSE(store->AddPieceRecord(0, 0, pieces));
}

TEST_F(Grid, RectangleSearchByDirectionModeAndLevel) {
  grid.East(1, 1)->travel = 1;  // one-way along row 1's order
  Load();
  auto& service = network->Segments();
  const kxtest::NetPoint c = grid.Node(1, 1);
  const kxIntRect_t around{c.x - 10, c.y - 10, c.x + 10, c.y + 10};
  struct Case {
    int32_t directionMode;
    uint16_t count;
  };
  // Four segments touch the node: row 1's two pieces and column 1's two.
  for (const Case& k : {Case{3, 8}, Case{0, 7}, Case{2, 7}, Case{1, 0}}) {
    kxCSegIDList out;
    EXPECT_EQ(service.FindSegmentsInRect(around, 0, 1, k.directionMode, &out), 0);
    EXPECT_EQ(out.GetCount(), k.count) << k.directionMode;
  }
  kxCFixedSegIDList small;
  for (int i = 0; i < 45; ++i) small.Add(kxSegID_t());
  EXPECT_EQ(service.FindSegmentsInRect(around, 0, 1, 3, &small), 2) << "the list is full";
  EXPECT_EQ(small.GetCount(), 50);

  // Level 0xFFFF is the last level for levelled maps.
  context.levels = 2;
  grid.East(1, 1)->travel = 0;
  Load(2);
  kxCSegIDList out;
  EXPECT_EQ(network->Segments().FindSegmentsInRect(around, 0xFFFF, 2, 3, &out), 0);
  ASSERT_EQ(out.GetCount(), 8);
  for (uint16_t i = 0; i < out.GetCount(); ++i) EXPECT_EQ(out.GetAt(i)->NetworkLevel(), 1);
  EXPECT_EQ(network->Cache().CurrentLevel(), 1);
}

TEST_F(Grid, ShapesLengthsAndNames) {
  grid.names[0].second = std::string(50, 'N');  // row 0
  Load();
  auto& service = network->Segments();
  kxIntPoint_t pts[8];

  // Two points: the identifier's own positions, no line is decoded.
  const kxSegID_t edge = Edge(*grid.East(0, 0), true);
  const uint32_t decodes = store->m_nDecodes;
  ASSERT_EQ(service.GetShapePoints(edge, pts, 8), 1);
  EXPECT_EQ(pts[1].x, grid.Node(1, 0).x);
  EXPECT_EQ(store->m_nDecodes, decodes);

  // Three points against the stored order come out reversed.
  kxSegID_t along = kxMakeSegment(0, 0, 0, 0, 2, 0);
  along.m_StartPoint = kxDoublePosition({grid.Node(2, 0).x, grid.Node(2, 0).y}, 0);
  along.m_EndPoint = kxDoublePosition({grid.Node(0, 0).x, grid.Node(0, 0).y}, 0);
  along.SetValid(true);
  ASSERT_EQ(service.GetShapePoints(along, pts, 8), 1);
  EXPECT_EQ(pts[0].x, grid.Node(2, 0).x);
  EXPECT_EQ(pts[2].x, grid.Node(0, 0).x);
  EXPECT_EQ(service.GetShapePoints(along, pts, 2), 0) << "beyond the capacity";

  // Length within 1% of a haversine over the shape; time over class 0's speed.
  float km = 0, hours = 0;
  ASSERT_EQ(service.GetLengthAndTime(along, &km, &hours), 1);
  const kxDblPoint_t a =
      kxUnitToDegrees(&context.transform, {grid.Node(0, 0).x, grid.Node(0, 0).y});
  const kxDblPoint_t b =
      kxUnitToDegrees(&context.transform, {grid.Node(2, 0).x, grid.Node(2, 0).y});
  EXPECT_NEAR(km * 1000.0, Haversine(a, b), Haversine(a, b) * 0.01);
  EXPECT_FLOAT_EQ(hours, km / 50.0f);

  // Indexes past the line's points are not read.
  kxSegID_t past = along;
  past.m_nStartWord = 7;
  EXPECT_EQ(service.GetShapePoints(past, pts, 8), 0);
  EXPECT_EQ(service.GetLengthAndTime(past, &km, &hours), 0);

  // Names: cut at 42; an unnamed line (a column) is empty and succeeds.
  char name[43];
  int32_t ref = 0;
  ASSERT_EQ(service.GetName(along, name, &ref), 1);
  EXPECT_EQ(std::string(name), std::string(42, 'N'));
  EXPECT_EQ(ref, 1);
  ASSERT_EQ(service.GetName(Edge(*grid.North(1, 0), true), name, &ref), 1);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(ref, -1);

  // The nearest point of a shape.
  kxIntPoint_t near{};
  uint16_t index = 0;
  ASSERT_EQ(service.ProjectPointIndexed(along, {grid.Node(1, 0).x + 30, grid.Node(1, 0).y + 40},
                                        &near, &index),
            1);
  EXPECT_EQ(near.x, grid.Node(1, 0).x + 30);
  EXPECT_EQ(near.y, grid.Node(1, 0).y);
  EXPECT_EQ(index, 1);
}

TEST_F(Grid, EveryOperationRefusesAnIdentifierWithoutItsValidBit) {
  Load();
  auto& service = network->Segments();
  kxSegID_t s = Edge(*grid.East(0, 0), true);
  s.SetValid(false);
  kxSegmentInfo_t info;
  uint16_t n = 0;
  kxIntPoint_t pts[4];
  float km = 0, t = 0;
  char name[43];
  kxIntPoint_t p{};
  EXPECT_EQ(service.GetSegmentInfo(s, &info), 0);
  EXPECT_EQ(service.GetShapePointCount(s, &n), 0);
  EXPECT_EQ(service.GetShapePoints(s, pts, 4), 0);
  EXPECT_EQ(service.GetLengthAndTime(s, &km, &t), 0);
  EXPECT_EQ(service.GetSuccessors(s, {}, nullptr), 0);
  EXPECT_EQ(service.GetName(s, name, nullptr), 0);
  EXPECT_EQ(service.ProjectPoint(s, p, &p), 0);

  s.SetValid(true);
  ASSERT_EQ(service.GetSegmentInfo(s, &info), 1);
  EXPECT_EQ(info.startX, grid.Node(0, 0).x);
  EXPECT_EQ(info.endIndex, 1);
  EXPECT_EQ(info.notKind1, 0);
}

// Without a routing version above 1 the upper-level flag compares the
// segment's level with the map's first per-level value, whatever the
// number of routing sets; above 1 the start word's bit 13 is the flag.
TEST_F(Grid, TheUpperLevelFlagComesFromTheMapsFirstLevelValue) {
  struct Case {
    const char* legend;
    float version;
    uint16_t routingSets;
    int32_t firstValue;
    bool bit13;
    int32_t want;
  } cases[] = {
      {"level 0 below a first value of 1", 1.0f, 1, 1, false, 1},
      {"level 0 not below 0, two routing sets", 1.0f, 2, 0, false, 0},
      {"the start word's bit is not read below version 2", 1.0f, 1, 0, true, 0},
      {"version 2: the start word's bit 13", 2.0f, 1, 0, true, 1},
      {"version 2 without the bit", 2.0f, 1, 5, false, 0},
  };
  for (const Case& c : cases) {
    context.version = c.version;
    context.firstLevelValue = c.firstValue;
    Load(c.routingSets);
    kxSegID_t s = Edge(*grid.East(0, 0), true);
    if (c.bit13) s.m_nStartWord = static_cast<uint16_t>(s.m_nStartWord | 1u << 13);
    kxSegmentInfo_t info;
    ASSERT_EQ(network->Segments().GetSegmentInfo(s, &info), 1) << c.legend;
    EXPECT_EQ(c.want, info.upperLevel) << c.legend;
  }
}

TEST_F(Grid, TheMultimediaEntryIsTheServiceSetsWhileTheStoreIsEnabled) {
  Load();
  kxCDbSegmentService& service = network->Segments();
  EXPECT_EQ(nullptr, service.GetMultimediaEntry()) << "no service set";
  kxCMultimediaStore& store = kxCMultimediaStore::Instance();
  const int32_t open = store.OpenCount();
  {
    kxCDbServices set(nullptr);
    service.SetServices(&set);
    store.SetEnabled(false);
    EXPECT_EQ(nullptr, service.GetMultimediaEntry()) << "the store is disabled";
    store.SetEnabled(true);
    kxCMediaStoreEntry* entry = service.GetMultimediaEntry();
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(entry, service.GetMultimediaEntry()) << "made once";
    EXPECT_EQ(open + 1, store.OpenCount());
    service.SetServices(nullptr);
  }
  EXPECT_EQ(open, store.OpenCount()) << "the set returns its entry to the store";
  store.SetEnabled(false);
}

TEST_F(Grid, ShapeCacheKeepsTwentyFiveLinesByRecentUse) {
  grid.columns = grid.rows = 13;  // 26 lines
  grid.Build();
  Load();
  auto& cache = network->Cache();
  kxLineData line;
  auto key = [](int32_t id) {
    kxLineKey k;
    k.map = 0;
    k.level = 0;
    k.id = id;
    return k;
  };
  for (int32_t j = 0; j < 13; ++j) ASSERT_EQ(cache.GetLineData(key(j), &line), 1);
  for (int32_t i = 0; i < 12; ++i) ASSERT_EQ(cache.GetLineData(key(1000 + i), &line), 1);
  EXPECT_EQ(cache.Count(), 25);
  ASSERT_EQ(cache.GetLineData(key(0), &line), 1);  // used again: now the most recent
  const uint32_t decodes = store->m_nDecodes;
  ASSERT_EQ(cache.GetLineData(key(1012), &line), 1);  // the 26th replaces line 1
  EXPECT_NE(cache.Peek(key(0)), nullptr);
  EXPECT_EQ(cache.Peek(key(1)), nullptr);
  ASSERT_EQ(cache.GetLineData(key(0), &line), 1);
  EXPECT_EQ(store->m_nDecodes, decodes + 1) << "line 0 stayed cached";
}

TEST_F(Grid, LevelChangeRebuildsOnlyLevelledPackedLists) {
  context.kinds = {1, 2};
  context.levels = 2;
  Load(2);
  // Map 1 (packed roads): one line of four points cut by a type-18 record.
  kxLineKey packedKey;
  packedKey.map = 1;
  packedKey.level = 0;
  packedKey.id = 5;
  ASSERT_TRUE(
      store->AddLine(packedKey, kxtest::NetworkLineRecord({{0, 0}, {100, 0}, {200, 0}, {300, 0}})));
  std::vector<kxtest::PackedPieceDesc> pieces(2);
  pieces[0] = {5, 0, 0, 1, 0, 2};
  pieces[1] = {5, 0, 1, 1, 2, 3};
  ASSERT_TRUE(store->AddPieceRecord(1, 0, kxtest::NetworkRecord18(pieces, 40, {0, 0}, {300, 0})));

  auto& cache = network->Cache();
  kxLineKey row;
  row.map = 0;
  row.level = 0;
  row.id = 1;
  const kxPackedList* a = cache.GetPackedSegments(row, 0);
  const kxPackedList* p = cache.GetPackedSegments(packedKey, 0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(a->size(), 2u) << "row 1 cut at its three nodes";
  ASSERT_EQ(p->size(), 2u);
  EXPECT_EQ(kxPackedEnd((*p)[0]), 2);
  EXPECT_EQ(((*p)[0].bytes[2] >> 3) & 3, 0) << "stored-order one-way code";
  const uint32_t decodes = store->m_nDecodes;
  EXPECT_EQ(cache.GetPackedSegments(row, 1), cache.Peek(row)->packed);
  EXPECT_EQ(cache.Peek(packedKey)->packed, p) << "the packed road list stays";
  EXPECT_EQ(store->m_nDecodes, decodes) << "lines stay decoded";
  EXPECT_EQ(cache.GetPackedSegments(row, 2), nullptr) << "beyond the map's levels";

  // Level 0xFFFF in mode 2: the last level of the levelled map (row 1 at
  // node (1, 1)), then level 0 of the packed road map (its first piece).
  kxCSegIDList both;
  const kxIntRect_t rect{-10, -10, 10, 10};
  const kxtest::NetPoint c = grid.Node(1, 1);
  const kxIntRect_t around{c.x - 10, c.y - 10, c.x + 10, c.y + 10};
  ASSERT_EQ(network->Segments().FindSegmentsInRect(around, 0xFFFF, 2, 3, &both), 0);
  ASSERT_EQ(network->Segments().FindSegmentsInRect(rect, 0xFFFF, 2, 3, &both), 0);
  ASSERT_EQ(both.GetCount(), 10);
  EXPECT_EQ(both.GetAt(7)->NetworkLevel(), 1);
  EXPECT_EQ(both.GetAt(8)->MapNumber(), 1);
  EXPECT_EQ(both.GetAt(8)->NetworkLevel(), 0);
  kxCSegIDList packedOnly;
  ASSERT_EQ(network->Segments().FindSegmentsInRect(rect, 0xFFFF, 0, 0, &packedOnly), 0);
  ASSERT_EQ(packedOnly.GetCount(), 1) << "one way along the stored order (code 0)";
  EXPECT_TRUE(kxSegRunsStored(*packedOnly.GetAt(0)));

  // The packed road line's segments, both directions in mode 3.
  kxCSegIDList out;
  ASSERT_EQ(network->Segments().EnumerateObjectSegments(packedKey, 0, &out), 1);
  ASSERT_EQ(out.GetCount(), 2);
  EXPECT_EQ(out.GetAt(1)->StartIndex(), 2);
  EXPECT_EQ(out.GetAt(1)->EndIndex(), 3);
  EXPECT_EQ(kxSegOneWay(*out.GetAt(1)), 1u);
  EXPECT_EQ(kxSegSource(*out.GetAt(1)), kxSegSourcePacked);
  EXPECT_TRUE(out.GetAt(1)->m_nFlags & kxSegFlagLast);
}

TEST(PackedSegment, PackingSwapsDirectionBoundFieldsAgainstTheStoredOrder) {
  struct Case {
    uint16_t from, to;
    uint32_t oneWay, packedOneWay;
  };
  for (const Case& c :
       {Case{1, 4, 0, 0}, Case{4, 1, 0, 1}, Case{4, 1, 1, 0}, Case{4, 1, 2, 2}, Case{4, 1, 3, 3}}) {
    kxSegID_t s = kxMakeSegment(3, 2, 77, 1, c.from, c.to);
    s.m_nClassWord |= 5u << 10 | 1u << 13 | 1u << 15;
    s.m_nStartWord |= 5u << 13;
    s.m_nEndWord |= 2u << 13;
    s.m_nFlags = KX_SEG_FLAG_VALID | kxSegFlagFirst | 1u << 11 | 9u << 19;
    kxSegSetOneWay(&s, c.oneWay);
    kxSegSetSource(&s, kxSegSourceNetwork);
    kxPackedSegment p;
    kxPackSegment(s, &p);
    EXPECT_EQ(kxPackedEnd(p), 4);
    EXPECT_EQ((p.bytes[2] >> 3) & 3u, c.packedOneWay) << c.from << c.to << c.oneWay;
    const bool stored = c.from < c.to;
    EXPECT_EQ((p.bytes[2] >> 5) & 1, stored ? 1 : 0) << "class bit 13 in stored order";
    EXPECT_EQ((p.bytes[4] >> 1) & 1, stored ? 1 : 0) << "first piece in stored order";

    kxSegID_t back = kxMakeSegment(3, 2, 77, 1, c.from, c.to);
    back.m_nFlags = KX_SEG_FLAG_VALID;
    kxUnpackSegmentBits(p, &back);
    EXPECT_EQ(back.m_nClassWord, s.m_nClassWord);
    EXPECT_EQ(back.m_nStartWord, s.m_nStartWord);
    EXPECT_EQ(back.m_nEndWord, s.m_nEndWord);
    EXPECT_EQ(back.m_nFlags, s.m_nFlags);
  }
  kxPackedSegment empty;
  kxEmptyPackedSegment(&empty);
  EXPECT_EQ(kxPackedEnd(empty), 1);
  EXPECT_EQ((empty.bytes[2] >> 3) & 3u, 2u);
}

TEST(SegmentNames, TrimBlanksAtBothEnds) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c :
       {Case{"  Main  Street  ", "Main  Street"}, Case{"  two words  ", "two words"},
        Case{"\t\xA0 x\xA0\t", "x"}, Case{" \t\xA0 ", ""}, Case{"", ""}}) {
    char buf[64];
    std::strcpy(buf, c.in);
    kxTrimBlanks(buf);
    EXPECT_STREQ(buf, c.out) << c.in;
  }
  char up[] = "main st";
  kxToUpper(up);
  EXPECT_STREQ(up, "MAIN ST");
}

TEST(SegmentNames, FixedListRefusesTheFiftyFirst) {
  kxCFixedSegIDList list;
  for (int i = 0; i < 50; ++i) ASSERT_EQ(list.Add(kxSegID_t()), 1);
  EXPECT_EQ(list.Add(kxSegID_t()), 0);
  EXPECT_EQ(list.GetAt(50), nullptr);
}

TEST_F(Grid, AttributesFromTheLineAndTheRecordByTheMapsTables) {
  grid.East(0, 1)->attributes = {0, 1 << 5};  // RDS (attribute 22) in byte 1
  grid.lines[1].second = kxtest::NetworkLineRecord(
      {grid.Node(0, 1), grid.Node(1, 1), grid.Node(2, 1)}, 2, 2 << 2);  // lane category 2
  Load();
  kxSegmentAttributes_t a{};
  ASSERT_EQ(network->Segments().GetAttributes(Edge(*grid.East(0, 1), true), &a), 1);
  EXPECT_EQ(a.a22, 1);
  EXPECT_EQ(a.a0, 2);
  EXPECT_EQ(a.a21, 0);
  ASSERT_EQ(network->Segments().GetAttributes(Edge(*grid.East(1, 1), false), &a), 1);
  EXPECT_EQ(a.a22, 0) << "the other record has no attribute bytes";
  kxSegID_t stray = Edge(*grid.East(0, 1), true);
  stray.m_nStartWord = 7;  // no record starts there
  stray.m_nEndWord = 8;
  EXPECT_EQ(network->Segments().GetAttributes(stray, &a), 0);
}

TEST_F(Grid, PackedRoadSuccessorsFollowTheCutsAndOneWays) {
  context.kinds = {1, 2};
  Load();
  // Map 1: line 5 west to east and line 6 south to north cross at (100, 0).
  auto add = [&](int32_t id, std::vector<kxtest::NetPoint> pts,
                 std::vector<kxtest::PackedPieceDesc> pieces) {
    kxLineKey key;
    key.map = 1;
    key.level = 0;
    key.id = id;
    ASSERT_TRUE(store->AddLine(key, kxtest::NetworkLineRecord(pts)));
    ASSERT_TRUE(
        store->AddPieceRecord(1, 0, kxtest::NetworkRecord18(pieces, 10, pts.front(), pts.back())));
  };
  add(5, {{0, 0}, {100, 0}, {200, 0}}, {{5, 0, 2, 1, 0, 1}, {5, 0, 0, 1, 1, 2}});
  add(6, {{100, -100}, {100, 0}, {100, 100}}, {{6, 0, 2, 1, 0, 1}, {6, 0, 2, 1, 1, 2}});
  kxSegID_t in = kxMakeSegment(1, 0, 5, 0, 0, 1);
  in.m_nClassWord |= 1u << 10;
  in.m_StartPoint = kxDoublePosition({0, 0}, 2);
  in.m_EndPoint = kxDoublePosition({100, 0}, 2);  // end type 2: the packed road pass
  in.m_nFlags = KX_SEG_FLAG_VALID;
  kxSegSetSource(&in, kxSegSourcePacked);
  kxSegSetOneWay(&in, 2);

  auto& service = network->Segments();
  auto out = Successors(service, in);
  ASSERT_EQ(out.size(), 4u);
  int ends = 0;
  for (const auto& s : out) {
    EXPECT_EQ(kxHalvePosition(s.segment.m_StartPoint).x, 100);
    EXPECT_EQ(s.cost[0], 100u * 66u / 60u) << "100 x piece length / class 1's speed";
    ends |= EndOf(s).x == 200 ? 1 : EndOf(s).x == 0 ? 2 : EndOf(s).y == -100 ? 4 : 8;
  }
  EXPECT_EQ(ends, 15) << "on to the east, back west, south and north";
  // The successors end at nodes of the packed lines (end type 2: no
  // network record ends there), so a search goes on from them.
  kxSegID_t north{};
  for (const auto& s : out) {
    EXPECT_EQ(kxEndTypeOf(s.segment.m_EndPoint), 2u);
    if (EndOf(s).y == 100) north = s.segment;
  }
  ASSERT_TRUE(north.IsValid());
  EXPECT_FALSE(Successors(service, north).empty()) << "back south from the end of line 6";

  // Backward: the one-way piece east of the node cannot lead to it.
  kxSuccessorParams_t backward;
  backward.w[0] = 0;
  out = Successors(service, in, backward);
  EXPECT_EQ(out.size(), 3u);
  for (const auto& s : out) EXPECT_NE(EndOf(s).x, 200);
  // Only kind-1 maps asked for: none of these.
  kxSuccessorParams_t levelled;
  levelled.w[5] = 1;
  EXPECT_TRUE(Successors(service, in, levelled).empty());
}

TEST_F(Grid, SegmentPairsCompareOnlyAcrossAKindOneMap) {
  context.kinds = {2, 1};
  grid.columns = 2;  // one segment per row line
  Load();
  auto& service = network->Segments();
  const kxSegID_t a = Edge(*grid.East(0, 1), true);
  kxSegID_t b = a;
  b.m_nClassWord = static_cast<uint16_t>((b.m_nClassWord & ~KX_SEG_MAP_MASK) | 1u);
  kxSegID_t elsewhere = Edge(*grid.East(0, 2), true);
  elsewhere.m_nClassWord = b.m_nClassWord;
  struct Case {
    const char* legend;
    kxSegID_t first, second;
  } cases[] = {
      {"a on the kind-1 map", b, b},
      {"b not on a kind-1 map", a, a},
      {"other end points", a, elsewhere},
      {"no line layers to search for b's map", a, b},
  };
  // The grid's records are not in a layer table: the query finds nothing.
  kxCDbSegmentQuery query(nullptr, nullptr, &service);
  for (const Case& c : cases)
    EXPECT_EQ(kxCompareSegmentPair(c.first, c.second, &query), 0) << c.legend;
  EXPECT_EQ(kxCompareSegmentPair(a, b, nullptr), 0) << "no segment query";
}
