/*
 * Checks through a minimal subclass that an overlay item's kind is unchanged by layout and
 * drawing.
 */
#include "mapscreens/mapoverlayitem.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct PointsItem : CMapOverlayItem {
  PointsItem() : CMapOverlayItem(kKindSinglePoints) {}
  void Layout() override { ++laidOut; }
  void Draw() override { ++drawn; }
  int laidOut = 0, drawn = 0;
};

TEST(CMapOverlayItem, KindStaysForTheItemsLife) {
  std::unique_ptr<CMapOverlayItem> item = std::make_unique<PointsItem>();
  // The literal 2 pins the value of kKindSinglePoints, so renumbering that kind fails here.
  EXPECT_EQ(item->GetKind(), 2);
  item->Layout();
  item->Draw();
  EXPECT_EQ(item->GetKind(), 2);
}

}  // namespace
