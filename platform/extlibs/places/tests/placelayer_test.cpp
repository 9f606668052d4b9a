// The place layer's cells: equal positions share every cell, finer cells
// nest in coarser ones, and negative positions floor to the south-west.
#include <gtest/gtest.h>

#include "media/placelayer.h"

TEST(PlaceLayer, CellsNestAndFloorSouthWest) {
  SysCompMgr* manager = nullptr;
  ASSERT_EQ(SysCompMgrCreate(nullptr, &manager), 0);
  void* layer = nullptr;
  ASSERT_EQ(PlaceLayerComponent::Create(manager, &layer), 0);
  const PlaceLayerConfig config{5};
  ASSERT_EQ(SysCompInit(layer, &config), 0);
  auto compute = SysCompEntry<PlaceLayerComputeFn>(layer, 4);
  struct Case {
    int32_t lon, lat;
    int32_t cells[10];
  } cases[] = {
      {36001, 7201, {36000, 36000, 36000, 36000, 36000, 0, 7200, 7200, 7200, 7200}},
      {-1, -3601, {-36000, -3600, -360, -36, -8, -36000, -7200, -3960, -3636, -3608}},
      {463410,
       170000,
       {432000, 460800, 463320, 463392, 463408, 144000, 169200, 169920, 169992, 170000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lon);
    int32_t a[10], b[10];
    ASSERT_EQ(compute(layer, c.lon, c.lat, a), 0);
    ASSERT_EQ(compute(layer, c.lon, c.lat, b), 0);
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(a[i], c.cells[i]) << i;
      EXPECT_EQ(a[i], b[i]);
      if (i % 5) {
        EXPECT_LE(a[i - 1], a[i]) << "a finer cell lies in its coarser one";
      }
    }
  }
  SysCompUninit(layer);
  SysCompMgrDestroy(manager);
}
