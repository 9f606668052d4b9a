// The route-planner registration, the search-area defaults and the corridor
// entry point's refusals.
#include <gtest/gtest.h>

#include "kx/pathmgr.h"
#include "placeglue/engineglue.h"

namespace {

// The reader list outlives a single test, so it is emptied before and after. The second
// registration answers 1 again, yet the count stays at 2, which shows that repeating the call adds
// nothing.
TEST(EngineGlue, RoutePlannerConfigsAreRegisteredOnceInOrder) {
  kxCfgReaderList::Clear();
  EXPECT_EQ(ovnRegisterRoutePlannerConfigs(), 1);
  EXPECT_EQ(ovnRegisterRoutePlannerConfigs(), 1);
  ASSERT_EQ(kxCfgReaderList::GetCount(), 2);
  EXPECT_EQ(kxCfgReaderList::GetAt(0), &ovnGetSearchAreaConfig());
  EXPECT_EQ(kxCfgReaderList::GetAt(1), &ovnGetRoutingModesConfig());
  EXPECT_EQ(kxRegisterRouteConfig(nullptr, 0, 0, 0), 0);
  kxCfgReaderList::Clear();

  // The fields start with values unlike the defaults, so a field left unset would show.
  ovnSearchAreaCfg_t area{1, 2, 3, 4};
  ovnSetSearchAreaDefaults(&area);
  EXPECT_EQ(area.initialRadius, 20000);
  EXPECT_EQ(area.increaseVal, 10000);
  EXPECT_EQ(area.maxSize, 100000);
  EXPECT_EQ(area.maxConnectsQty, 10);
}

// Counts the points and drops their coordinates, enough to tell whether a walker ran.
struct Points : ovnICorridorPoints {
  int n = 0;
  void AddPoint(double, double) override { ++n; }
};

// Leaves two traces if it runs, one point and the answer 7, so the zeros expected below prove a
// refusal.
int32_t OnePoint(const ovnCorridorRequest_t&, ovnICorridorPoints* p) {
  p->AddPoint(1, 2);
  return 7;
}

TEST(EngineGlue, CorridorNeedsARouteAndAStartInside) {
  Points points;
  ovnCorridorRequest_t r;
  EXPECT_EQ(ovnWalkRouteCorridor(&r, &points), 0);
  kxCDbPathMgr route(nullptr);  // nothing computed
  r.route = &route;
  // Only a non-null address is wanted here. The object is no kxCDbInterface and must never be used
  // as one.
  r.engine = reinterpret_cast<kxCDbInterface*>(&points);
  ovnSetCorridorWalker(OnePoint);
  EXPECT_EQ(ovnWalkRouteCorridor(&r, &points), 0);
  EXPECT_EQ(points.n, 0);
  ovnSetCorridorWalker(nullptr);

  EXPECT_EQ(ovnCreateMapViewAdapter(nullptr), nullptr);
  int table = 0;
  ovnCMapViewAdapter* adapter = ovnCreateMapViewAdapter(&table);
  ASSERT_NE(adapter, nullptr);
  EXPECT_EQ(adapter->GetAuxTable(), &table);
  ovnDestroyMapViewAdapter(adapter);
  ovnRegionEntry_t entry;
  EXPECT_FALSE(ovnRegionEntryHasData(nullptr));
  EXPECT_FALSE(ovnRegionEntryHasData(&entry));
  entry.data = 3;
  EXPECT_TRUE(ovnRegionEntryHasData(&entry));
  const int32_t record[2] = {42, 1};
  EXPECT_EQ(ovnFirstValueOrZero(record), 42);
  EXPECT_EQ(ovnFirstValueOrZero(nullptr), 0);
}

}  // namespace
