// Map coordinates, cost conversion, the loaded-map summary and queries, and
// the engine interface object with its service set.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kx/core/allocseam.h"
#include "kx/core/dbservices.h"
#include "kx/core/mapcoords.h"
#include "kx/engineinstance.h"
#include "test_context.h"

namespace {

// Checks conversions between degrees, map units, costs and kilometres, then queries over loaded
// maps, and finally who owns and releases engine services. The conversion and map queries take no
// context argument: they read the one a test installs through ContextScope, so changing a field of
// that context changes the next answer. The service tests work without a map context and arm
// allocation failures just before the call that should meet them.
TEST(kxDegreesToMapUnit, RoundsHalvesAwayFromZero) {
  struct Row {
    double origin, scale, value;
    int32_t expected;
  } rows[] = {
      {0, 1, 2.5, 3},        {0, 1, -2.5, -3},   {0, 1, 2.4999, 2},       {0, 1, -0.4, 0},
      {0, 1, -0.5, -1},      {0, 1, 0.5, 1},     {0, 1, 0.0, 0},          {10, 0.25, 10.125, 1},
      {10, 0.25, 9.875, -1}, {10, 0.25, 9.9, 0}, {-180, 0.5, -178.75, 3},
  };
  // The unit is (value - origin) / scale, rounded: (-178.75 + 180) / 0.5 = 2.5 gives 3, and (9.875
  // - 10) / 0.25 = -0.5 gives -1. Adding 0.5 and truncating would get the negative halves wrong.
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.value));
    EXPECT_EQ(kxDegreesToMapUnit(r.origin, r.scale, r.value), r.expected);
  }
}

TEST(kxDegreesToMapPoint, ConvertsThroughTheInstalledTransformAndBack) {
  TestMapContext ctx;
  // Scale X, scale Y, origin X, origin Y. The axes differ on purpose, so swapped ones show: 0.5 /
  // 2e-5 = 25000 and -0.75 / 1e-5 = -75000.
  ctx.transform = {2e-5, 1e-5, 5.0, 45.0};
  ContextScope scope(&ctx);
  const kxIntPoint_t p = kxDegreesToMapPoint({5.5, 44.25});
  EXPECT_EQ(p.x, 25000);
  EXPECT_EQ(p.y, -75000);
  const kxDblPoint_t d = MapCoordToDegrees(p);
  EXPECT_DOUBLE_EQ(d.x, 5.5);
  EXPECT_DOUBLE_EQ(d.y, 44.25);
  // Rectangle in (x min, x max, y min, y max) order, out in (X min, Y min, X max, Y max).
  const kxIntRect_t r = kxDegreesToMapRect({5.0, 5.2, 44.9, 45.1});
  EXPECT_EQ(r.xmin, 0);
  EXPECT_EQ(r.ymin, -10000);
  EXPECT_EQ(r.xmax, 10000);
  EXPECT_EQ(r.ymax, 10000);
}

TEST(kxPointInRect, EdgesAreInside) {
  // The box is ordered x min, x max, y min, y max, so {1, 3} and {2, 4} are its opposite corners.
  const kxDblBox_t box{1, 2, 3, 4};
  EXPECT_EQ(kxPointInRect(box, {1, 3}), 1);
  EXPECT_EQ(kxPointInRect(box, {2, 4}), 1);
  EXPECT_EQ(kxPointInRect(box, {1.5, 3.5}), 1);
  EXPECT_EQ(kxPointInRect(box, {0.999, 3.5}), 0);
  EXPECT_EQ(kxPointInRect(box, {1.5, 4.001}), 0);
}

TEST(kxCostToKilometres, RoundTripsInBothCostModesWithinTruncation) {
  TestMapContext ctx;
  ContextScope scope(&ctx);
  // In this mode a cost unit is one metre, whatever the grid: 2.5009 km is 2500.9 units and drops
  // to 2500.
  ctx.millisec = true;
  EXPECT_DOUBLE_EQ(kxCostToKilometres(1000), 1.0);
  EXPECT_EQ(kxKilometresToCost(1.0), 1000u);
  EXPECT_EQ(kxKilometresToCost(2.5009), 2500u);  // truncated

  ctx.millisec = false;
  ctx.multiplier = 4096;  // 2 to the power BITS_QTY = 12
  ctx.transform.yScale = 1e-5;
  // One cost unit is scale Y * 36 / M degrees along a meridian.
  EXPECT_NEAR(kxCostToKilometres(4096), 6370.0 * kxDegToRad * 36e-5, 1e-12);
  for (uint32_t cost : {0u, 1u, 7u, 1000u, 123456u, 40000000u}) {
    SCOPED_TRACE(cost);
    const uint32_t back = kxKilometresToCost(kxCostToKilometres(cost));
    // The way back truncates, so a product landing just under the whole number loses one unit. It
    // may never come out higher than the cost put in.
    EXPECT_TRUE(back == cost || back + 1 == cost) << back;
  }
  ctx.millisec = true;
  for (uint32_t cost : {0u, 1u, 999u, 3600000u}) {
    const uint32_t back = kxKilometresToCost(kxCostToKilometres(cost));
    EXPECT_TRUE(back == cost || back + 1 == cost) << cost << " -> " << back;
  }
}

TEST(MetricHelpers, UseTheEnginesSphereAndPi) {
  EXPECT_EQ(kxEarthRadiusKm(), 6370.0);
  // Exact comparison on purpose: the constant is a shortened pi times a reciprocal, and the next
  // line shows that the library's pi gives another double. Swapping it would shift results in the
  // last digits.
  EXPECT_EQ(kxDegToRad, 3.14159265358979 * (1.0 / 180.0));
  EXPECT_NE(kxDegToRad, M_PI / 180.0);
  EXPECT_NEAR(kxDegreesToKilometres(1.0), 111.17747, 1e-5);
  EXPECT_NEAR(kxMetresToDegreesLat(111177.47), 1.0, 1e-7);
  // At 60 degrees the cosine is 0.5, so the length of one degree of latitude spans two degrees of
  // longitude.
  EXPECT_NEAR(kxMetresToDegreesLon(111177.47, 60.0), 2.0, 1e-7);
  EXPECT_NEAR(kxSquareDegreesToSquareKm(1.0), 111.17747 * 111.17747, 1e-3);
  EXPECT_NEAR(kxRadiansToDegrees(1.0), 57.29577951, 1e-8);
}

TEST(kxComputeMapSummary, CountsMapsWithAKindButAsksEveryMapForAttribute20) {
  kxMapSummary_t s{};
  kxSetMapContext(nullptr);
  kxComputeMapSummary(&s);
  EXPECT_EQ(s.mode, 0);

  TestMapContext ctx;
  ContextScope scope(&ctx);
  ctx.maps.resize(3);
  ctx.maps[0].kind = 2, ctx.maps[0].levels = 3;
  // Had this map counted, the level maximum would be 9 instead of 5, the map count 3 and the mark
  // 1.
  ctx.maps[1].kind = 0, ctx.maps[1].levels = 9, ctx.maps[1].mark = 1;  // ignored
  ctx.maps[2].kind = 1, ctx.maps[2].levels = 5;
  ctx.maps[2].attrs[1][20] = 4;
  kxComputeMapSummary(&s);
  EXPECT_EQ(s.mode, 1);
  EXPECT_EQ(s.mapCount, 2);
  EXPECT_EQ(s.maxLevelCount, 5);
  EXPECT_EQ(s.kind1, 1);
  EXPECT_EQ(s.mark, 0);
  EXPECT_EQ(s.attribute20, 1);

  ctx.otherTransforms = true;
  // The summary keeps the mark as a flag, so 7 is reported as 1.
  ctx.maps[0].mark = 7;
  // Stores the summary that kxGetMapSummary reads, unlike kxComputeMapSummary, which fills the
  // caller's struct. The stored one survives the test unless it is reset.
  kxUpdateMapSummary();
  EXPECT_EQ(kxGetMapSummary().mode, 2);
  EXPECT_EQ(kxGetMapSummary().mark, 1);
  kxResetMapSummary();
  EXPECT_EQ(kxGetMapSummary().mapCount, 0);
  // The three maps are still in the context, yet the load state alone decides. The struct held
  // mode 1 from the earlier call, so 0 also proves it is overwritten.
  ctx.state = 0;  // maps not loaded
  kxComputeMapSummary(&s);
  EXPECT_EQ(s.mode, 0);
}

// A kind 2 map without descriptors is taken to have certain attributes, 3 among them only above
// version 1. A kind 1 map answers from its descriptor for 10 but gets no such default for 4. Kind
// 0 answers 0 even where a descriptor exists, as map 2 does for attribute 10.
TEST(kxMapHasAttribute, AbsentDescriptorsAnswerByMapKind) {
  TestMapContext ctx;
  ContextScope scope(&ctx);
  ctx.maps.resize(3);
  ctx.maps[0].kind = 2;
  ctx.maps[1].kind = 1;
  ctx.maps[1].attrs[0][10] = 3;  // first table only
  ctx.maps[2].kind = 0;
  ctx.maps[2].attrs[1][10] = 3;
  ctx.version = 1.0f;
  struct Row {
    uint16_t map;
    int32_t k;
    int32_t expected;
  } rows[] = {
      {0, 1, 1},  {0, 4, 1}, {0, 9, 1},  {0, 12, 1}, {0, 13, 1}, {0, 2, 0},
      {0, 10, 0}, {0, 3, 0},  // implied, but version 1.0 is not above 1
      {1, 10, 1}, {1, 4, 0}, {2, 10, 0}, {0, 23, 0}, {0, -1, 0}, {3, 1, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.map) + "/" + std::to_string(r.k));
    EXPECT_EQ(kxMapHasAttribute(r.map, r.k), r.expected);
  }
  ctx.version = 1.5f;
  EXPECT_EQ(kxMapHasAttribute(0, 3), 1);
  EXPECT_EQ(kxRoutingVersionAbove1(), 1);
}

TEST(MapLookups, AnswerMinusOneOutsideTheEntries) {
  TestMapContext ctx;
  ContextScope scope(&ctx);
  ctx.maps.resize(2);
  ctx.maps[0].layers = {40, -3, 12};
  ctx.maps[0].secondary = {7, 9};
  ctx.maps[1].kind = 0;
  ctx.maps[1].layers = {5};
  // Identifiers may be negative, so a result below zero is not by itself a miss: -3 is the entry
  // at index 1.
  EXPECT_EQ(kxMapLayerIdAt(0, 1), -3);
  EXPECT_EQ(kxMapLayerIdAt(0, 3), -1);
  EXPECT_EQ(kxMapLayerPosition(0, 12), 2);
  EXPECT_EQ(kxMapLayerPosition(0, 13), -1);
  EXPECT_EQ(kxMapLayerPosition(1, 5), -1);  // kind 0
  EXPECT_EQ(kxMapLayerPosition(2, 40), -1);
  EXPECT_EQ(kxMapSecondaryPosition(0, 9), 1);
  EXPECT_EQ(kxMapSecondaryPosition(0, 8), -1);
  EXPECT_EQ(kxPlaceLayerIndex(), -1);
}

// Services that write their name into a log when they go.
std::vector<std::string>* g_log = nullptr;
// The log is optional because services made by other tests die while no log is set.
struct LoggedService : kxCDbService {
  std::string name;
  explicit LoggedService(std::string n) : name(std::move(n)) {}
  ~LoggedService() override {
    if (g_log) g_log->push_back(name);
  }
};

// The set sits in an inner block so that its destructor has filled the log before the comparison.
// Release order is not slot order: D is in slot 8 yet goes last, and media, in the final slot,
// goes first.
TEST(kxCDbServices, ReleasesItsServicesInTheFixedOrder) {
  std::vector<std::string> log;
  g_log = &log;
  {
    kxCDbServices set(nullptr);
    EXPECT_NE(set.NetworkFileTable(), nullptr);
    EXPECT_NE(set.TrafficFileTable(), nullptr);
    EXPECT_EQ(set.Record()[0], 2u);
    const char* names[] = {"A",      "B",        "C", "query", "reader", "scanner",
                           "shapes", "segments", "D", "dec18", "dec17",  "E",
                           "names",  "matcher",  "F", "G",     "H",      "media"};
    static const char* const* s_names = names;
    for (int32_t s = 0; s < kxCDbServices::kSlotCount; ++s) {
      // Static because the maker is passed as a plain function, so its lambda can capture nothing.
      // It reads the index while Ensure runs.
      static int32_t slot;
      slot = s;
      set.Ensure(static_cast<kxCDbServices::Slot>(s),
                 [](kxCDbServices*) -> kxCDbService* { return new LoggedService(s_names[slot]); });
    }
  }
  g_log = nullptr;
  EXPECT_EQ(log, (std::vector<std::string>{"media", "reader", "query", "shapes", "segments",
                                           "dec18", "dec17", "scanner", "E", "names", "matcher",
                                           "A", "B", "C", "F", "G", "H", "D"}));
}

TEST(kxCDbServices, FailedMakersAndAllocationsLeaveSlotsEmptyAndRetry) {
  kxCDbServices set(nullptr);
  int calls = 0;
  static int* s_calls;
  s_calls = &calls;
  // The comma counts the call before returning null, so the total shows whether a maker ran.
  auto failing = [](kxCDbServices*) -> kxCDbService* { return ++*s_calls, nullptr; };
  auto working = [](kxCDbServices*) -> kxCDbService* { return ++*s_calls, new LoggedService("q"); };
  EXPECT_EQ(set.Ensure(kxCDbServices::kSegmentService, failing), nullptr);
  EXPECT_EQ(set.GetSegmentQueryHolder(failing), nullptr);
  kxCDbService* made = set.Ensure(kxCDbServices::kSegmentService, working);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(set.Ensure(kxCDbServices::kSegmentService, working), made);
  // Two failed tries and one success. The second Ensure with the working maker found the slot
  // filled and did not call it.
  EXPECT_EQ(calls, 3);

  // Armed before construction, because the constructor makes the holder. Only that one allocation
  // fails, so the traffic table made after it exists.
  kxCoreFailAllocation(1);  // the holder
  kxCDbServices other(nullptr);
  EXPECT_EQ(other.NetworkFileTable(), nullptr);
  EXPECT_NE(other.TrafficFileTable(), nullptr);
  kxCoreFailAllocation(1);
  EXPECT_EQ(other.GetSegmentQueryHolder(working), nullptr);
  kxCDbService** holder = other.GetSegmentQueryHolder(working);
  ASSERT_NE(holder, nullptr);
  // The holder points to the same service the slot keeps, and later calls return the same holder,
  // so callers can hold on to its address.
  EXPECT_EQ(*holder, other.Get(kxCDbServices::kSegmentQuery));
  EXPECT_EQ(other.GetSegmentQueryHolder(working), holder);
}

TEST(kxCDbInterface, OwnsItsServicesAndUnlinksOnlyItselfFromTheCircle) {
  kxCDbListNode sentinel;
  kxCDbListNode a, b;
  auto* itf = new kxCDbInterface(nullptr);
  ASSERT_NE(itf->GetServices(), nullptr);
  // sentinel -> a -> itf -> b -> sentinel
  sentinel.m_pNext = &a;
  a.m_pNext = itf;
  itf->m_pNext = &b;
  b.m_pNext = &sentinel;
  // The links run one way, so the destructor has to go round the circle to find the node before
  // it, a, and point that at b.
  delete itf;
  EXPECT_EQ(a.m_pNext, &b);
  EXPECT_EQ(b.m_pNext, &sentinel);
  EXPECT_EQ(sentinel.m_pNext, &a);

  // A node outside the circle it points into is left alone.
  kxCDbListNode stray;
  stray.m_pNext = &a;
  // No node in the circle points to stray, so the search has to end after one round without
  // changing a link.
  kxUnlinkFromHandleList(&stray);
  EXPECT_EQ(stray.m_pNext, &a);
  EXPECT_EQ(b.m_pNext, &sentinel);

  kxCoreFailAllocation(1);
  kxCDbInterface bare(nullptr);
  EXPECT_EQ(bare.GetServices(), nullptr);
}

}  // namespace
