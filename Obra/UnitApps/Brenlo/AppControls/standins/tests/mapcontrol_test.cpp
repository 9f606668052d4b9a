// The stand-in map control made by the control factory over the demo town
// (the engine started from the demo device's WinCE.ini): its widget shows
// the town and the control answers the navigation commands' questions.
#include <gtest/gtest.h>

#include <string>

#include "ce/bytes.h"
#include "peg/pegkit.h"
#include "peg/pegresource.h"
#include "standins/mapcontrol.h"
#include "townengine.h"
#include "trekdemo/town.h"

namespace {

LayoutRecordBuffer MapRecord(uint16_t controlId) {
  LayoutRecordBuffer r{};
  ce::put_le32(r.data(), 2);
  uint8_t* b = r.data() + 4;
  ce::put_le16(b + 4, 239);
  ce::put_le16(b + 6, 296);
  ce::put_le32(b + 8, (static_cast<uint32_t>(controlId) << 16) | kMapControlClass);
  return r;
}

TEST(MapControl, TheFactoryBuildsItOverTheRunningEngine) {
  mwtest::TownEngine engine;
  std::string error;
  ASSERT_TRUE(engine.Start("mapcontrol", &error)) << error;
  PegKit kit{240, 297};
  PegResetResources();
  auto* screen = new CBaseControl(50, {0, 0, 239, 296}, 0, nullptr, nullptr);
  kit.Presentation().Add(screen);
  ASSERT_TRUE(JoinMapControlClass());
  ASSERT_TRUE(ControlFactory::Instance()->Create(screen, MapRecord(8), nullptr));
  auto* map = dynamic_cast<CMapControl*>(CurrentMapControl());
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->Id(), 8);
  ASSERT_NE(map->Widget(), nullptr);
  EXPECT_TRUE(map->Widget()->HasView());
  EXPECT_FALSE(map->IsMapCursorShown());
  double lon = 0, lat = 0;
  ASSERT_TRUE(map->GetMapCenter(&lon, &lat));
  map->Widget()->EnterCursorMode();
  EXPECT_TRUE(map->IsMapCursorShown());
  // Over the town, the cursor set on a point of interest: the map answers
  // its position.
  const trekdemo::Town& town = trekdemo::DemoTown();
  map->Widget()->FitBox(town.west, town.south, town.east, town.north);
  const trekdemo::Poi& poi = town.pois[3];
  map->Widget()->SetCursorPosition(poi.at.lat, poi.at.lon);
  ASSERT_TRUE(map->GetMapCenter(&lon, &lat));
  EXPECT_NEAR(lon, poi.at.lon, 2e-4);
  EXPECT_NEAR(lat, poi.at.lat, 2e-4);
  double metres = 0;
  EXPECT_FALSE(map->GetMapElevationAt(lon, lat, &metres));  // the town has no terrain
  kit.Presentation().Remove(screen, false);
  delete screen;
  EXPECT_EQ(CurrentMapControl(), nullptr);  // cleared with its control
}

}  // namespace
