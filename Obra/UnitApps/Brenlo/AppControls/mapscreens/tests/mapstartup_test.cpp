// The application's start-up with the map image manager installed: the
// application manager started from a WinCE.ini fixture over the test map
// engine, a real object store and the saved-settings component; the lists
// the engine gets are recorded on their way to ChangeSarvikDB.
#include <gtest/gtest.h>
#include "appcontrols/brenloalarms.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "brenlo/brenloexception.h"
#include "brenlo/brenlomanager.h"
#include "kxtest/testdbengine.h"
#include "mapfixture.h"
#include "mapscreens/mapstartup.h"
#include "ovnerrorlog.h"
#include "ovnsavedsettings.h"
#include "uds/test/userlayout.h"

namespace {

namespace fs = std::filesystem;
using Paths = std::vector<std::string>;

class MapStartup : public maptest::MapFiles {
 protected:
  MapStartup() {
    m_savedPaths = *AppPaths::Instance();
    const fs::path root = m_root.path();
    for (const char* d : {"LOG", "HDD/USER", "HDD/App/Trekmoor", "HDD/maps", "SDMMC"})
      fs::create_directories(root / d);
    ovnErrorLogForgetForTests();
    ovnErrorLogInit("\\LOG\\", 1000);
    lw::WriteUserLayout(root / "HDD" / "USER", "Places.lay");
    std::ofstream(root / "HDD" / "App" / "Trekmoor" / "WinCE.ini")
        << "[SYSTEM_CONFIG]\nERROR_LOG=\\LOG\n[SAVEDSETTINGS]\nFile=\\HDD\\USER\\Settings.dat\n"
           "[SARVIK]\nHeapSize=200000\nRoutingHeapSize=10000\n"
           "[SARVIK_IMAGES]\nBaseMapName=\\HDD\\maps\\base.mgi\n"
           "EmptyMapName=\\HDD\\maps\\empty.mgi\n"
           "[PATH]\nGraphics=\\HDD\\App\\Trekmoor\\Graphics\\\nBrenloMediaRoot=\\SDMMC\\\n"
           "BrenloAppRoot=\\HDD\\App\\Trekmoor\\\nIconsRoot=\\HDD\\App\\Trekmoor\\Icons\\\n"
           "MapData=\\HDD\\maps\\\n"
           "[UDS]\nDBCatalog=\\HDD\\USER\nDBName=Places.db\nDBSchema=Places.lay\nDBPoolSize=4\n";
    Maps().Reset();
    InstallMapImageStartup(m_app, [this](const Paths& paths) {
      m_loads.push_back(paths);
      m_app.ChangeSarvikDB(paths);
    });
  }
  ~MapStartup() override {
    // Alarm glue a case made goes before its engine.
    CBrenloAlarms::Destroy();
    Stop();
    m_app.SetMapImageStartup({});
    Maps().SetEngineLoader(nullptr);
    Maps().Reset();
    ovnErrorLogForgetForTests();
    *AppPaths::Instance() = m_savedPaths;
  }
  static CMapImageManager& Maps() { return CMapImageManager::Instance(); }
  void Start() {
    m_table[0] = {0x0D000000u, new ovnCSavedSettings()};
    m_table[1] = {0, nullptr};
    g_pComponentTable = m_table;
    m_loads.clear();
    m_app.Init(kBrenloIniPath);
  }
  void Stop() {
    m_app.Terminate();
    g_pComponentTable = nullptr;
  }
  void Empty() { Detail("\\HDD\\maps\\empty.mgi", "Empty"); }
  void Base() {
    Write("\\HDD\\maps\\base.mgi", {{"lay_info.ini", maptest::Text("MAP_NAME=World\r\n")}});
  }

  kxtest::TestEngineScope m_engine;
  BrenloManager m_app;
  ovnComponentEntry_t m_table[2] = {};
  std::vector<Paths> m_loads;
  AppPaths m_savedPaths;
};

// The engine starts on the empty map alone, then gets the selection: the
// base map without a saved one, the empty map without a base map.
TEST_F(MapStartup, TheEngineStartsOnTheEmptyMapThenTakesTheDefaultMaps) {
  struct Case {
    const char* legend;
    bool base;
    Paths second;
  } cases[] = {{"no selection, a base map", true, {"\\HDD\\maps\\base.mgi"}},
               {"no selection, no base map", false, {"\\HDD\\maps\\empty.mgi"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Empty();
    Detail("\\SDMMC\\town.imi", "Town");
    if (c.base) Base();
    Start();
    ASSERT_EQ(m_loads.size(), 2u);
    EXPECT_EQ(m_loads[0], (Paths{"\\HDD\\maps\\empty.mgi"}));
    EXPECT_EQ(m_loads[1], c.second);
    EXPECT_EQ(maptest::MountedMaps(), c.second);
    kxCDbHandle* handle = nullptr;
    EXPECT_EQ(ovnCHoldaneManager::GetDBHandle(&handle), 0);
    if (handle != nullptr) ovnCHoldaneManager::ReleaseDBHandle(handle);
    Stop();
    Maps().Reset();
    fs::remove(m_root.path() / "HDD" / "maps" / "base.mgi");
  }
}

TEST_F(MapStartup, NoMapAtAllFailsTheStart) {
  try {
    Start();
    FAIL() << "the start must fail without the empty map";
  } catch (const CBrenloException& e) {
    EXPECT_STREQ(e.what(), "Empty map is absent");
  }
  // The engine got the empty map's name first all the same.
  ASSERT_EQ(m_loads.size(), 1u);
  EXPECT_EQ(m_loads[0], (Paths{"\\HDD\\maps\\empty.mgi"}));
}

TEST_F(MapStartup, TheChoiceSurvivesARestart) {
  Empty();
  Base();
  Detail("\\SDMMC\\town.imi", "Town");
  Start();
  const MapPresentationList all = Maps().ScanAvailable();
  const MapPresentationPtr town = all.FindByPath(u"\\SDMMC\\town.imi");
  ASSERT_NE(town, nullptr);
  Maps().Enable(town);
  SaveMapSelection();
  Stop();
  Maps().Reset();

  Start();
  ASSERT_EQ(m_loads.size(), 2u);
  EXPECT_EQ(m_loads[1], (Paths{"\\HDD\\maps\\base.mgi", "\\SDMMC\\town.imi"}));
  EXPECT_EQ(maptest::MountedMaps(), m_loads[1]);
}

// An engine that refuses the list leaves the start going: the map
// screens show nothing, the application still runs.
TEST_F(MapStartup, AMapDatabaseThatRefusesTheListDoesNotEndTheStart) {
  Empty();
  Base();
  kxtest::TestDbEngine::s_nInitialiseResult = 0x80040003;
  Start();
  EXPECT_TRUE(ovnCManager::IsInitialized());
  EXPECT_EQ(m_loads.size(), 2u);
  EXPECT_EQ(Maps().LoadIntoEngine(kLoadAllMaps), 1);
  kxtest::TestDbEngine::s_nInitialiseResult = 0;
  EXPECT_EQ(Maps().LoadIntoEngine(kLoadAllMaps), 0);
  EXPECT_EQ(maptest::MountedMaps(), (Paths{"\\HDD\\maps\\base.mgi"}));
}

}  // namespace
