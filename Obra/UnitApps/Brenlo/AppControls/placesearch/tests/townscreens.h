// The place screens' tests over the demo town: the town's engine with a
// copy of its map, the error log, the widget and control factories with
// the place search screens joined, and the search centre in the town's
// middle; the alarms the Options page reached go with the engine.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appcontrols/brenloalarms.h"
#include "appcontrols/controlfactory.h"
#include "brenlo/screenstage.h"
#include "mapscreens/mapimagemanager.h"
#include "ovnholdanemanager.h"
#include "placesearch/placeresultlist.h"
#include "profilestage.h"
#include "townengine.h"
#include "trekdemo/devicedata.h"
#include "trekdemo/town.h"
#include "ui/placesearchclient.h"
#include "ui/widgetbuilders.h"
#include "ui/widgetfactory.h"

namespace townplaces {

class ScreensTest : public ::testing::Test {
 protected:
  explicit ScreensTest(const char* name, trekdemo::DemoDeviceOptions device = {})
      : m_name(name), m_device(device) {}
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(m_engine.Start(m_name, &error, &profiletest::AddSecondMap, m_device)) << error;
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
  trekdemo::DemoDeviceOptions m_device;
  mwtest::TownEngine m_engine;
};

// The map images reloaded as the map image manager does it (a card in or
// out, the map selection saved): the engine restarted on the same files
// with the components parked. On the UI thread; true when it restarted.
inline bool ReloadTheTownsMaps() {
  CMapImageManager& maps = CMapImageManager::Instance();
  maps.SetEngineLoader([](const std::vector<std::string>&) {
    std::vector<std::string> paths;
    kxCDbMapSet* images = ovnCHoldaneManager::GetMapImageList();
    for (uint32_t n = 0; images != nullptr && images->GetImageAt(n) != nullptr; ++n)
      paths.push_back(images->GetImageAt(n)->GetPath());
    std::vector<const char*> list;
    for (const std::string& p : paths) list.push_back(p.c_str());
    ovnCManager::SuspendAll();
    const int32_t started =
        ovnCHoldaneManager::StartMapDatabase(list.data(), static_cast<uint32_t>(list.size()), true);
    ovnCManager::ResumeAll();
    if (started != 0) throw std::runtime_error("the town's maps did not start again");
  });
  const bool reloaded = ReloadMapImagesWithMode(kLoadAllMaps);
  maps.SetEngineLoader(nullptr);
  maps.Reset();
  return reloaded;
}

}  // namespace townplaces
