// The place screens' tests over the demo town: the town's engine with a
// copy of its map, the error log, the widget and control factories with
// the place search screens joined, and the search centre in the town's
// middle; the alarms the Options page reached go with the engine.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "appcontrols/brenloalarms.h"
#include "appcontrols/controlfactory.h"
#include "brenlo/screenstage.h"
#include "placesearch/placeresultlist.h"
#include "profilestage.h"
#include "townengine.h"
#include "trekdemo/town.h"
#include "ui/placesearchclient.h"
#include "ui/widgetbuilders.h"
#include "ui/widgetfactory.h"

namespace townplaces {

class ScreensTest : public ::testing::Test {
 protected:
  explicit ScreensTest(const char* name) : m_name(name) {}
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(m_engine.Start(m_name, &error, &profiletest::AddSecondMap)) << error;
    screentest::StartLog();
    RegisterWidgetBuilders();
    ASSERT_TRUE(JoinPlaceSearchScreens());
    CGuiEngine::Instance()->AddFactory(&WidgetFactory::Instance());
    CGuiEngine::Instance()->AddFactory(ControlFactory::Instance());
    const trekdemo::Town& t = trekdemo::DemoTown();
    CPlaceSearchClient::SetSearchCentre((t.west + t.east) / 2, (t.north + t.south) / 2);
  }
  void TearDown() override {
    CPlaceSearchClient::SetSearchCentre(0, 0);
    CBrenloAlarms::Destroy();
    m_engine.Stop();
  }

  const char* m_name;
  mwtest::TownEngine m_engine;
};

}  // namespace townplaces
