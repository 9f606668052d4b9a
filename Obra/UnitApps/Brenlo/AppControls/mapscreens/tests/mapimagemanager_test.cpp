// The map image manager over map images written by the engine's test
// writers in "\HDD\maps" and on the card, with the real saved-settings
// component keeping the selection and a recording engine loader.
#include <gtest/gtest.h>
#include "appcontrols/brenloalarms.h"

#include <filesystem>
#include <stdexcept>

#include "../../navcommon/tests/navengine.h"
#include "brenlo/brenloexception.h"
#include "ce/cardmount.h"
#include "ce/clock.h"
#include "ce/hostlink.h"
#include "cetest/clocksteps.h"
#include "mapfixture.h"
#include "mapscreens/cardevents.h"
#include "mapscreens/mapimagemanager.h"
#include "mapscreens/mapselection.h"
#include "navcommon/savedsetting.h"
#include "ovndbmanager.h"
#include "trekdemo/devicedata.h"

namespace {

using Paths = std::vector<std::string>;

// Runs the one shared manager against a real settings component, while a loader that just records
// path lists stands where the map engine would be. The manager and the card event state outlive a
// test, so both are reset here. The constructor writes no base map: a test that needs one writes
// "base.mgi" itself.
class MapManager : public maptest::MapFiles {
 protected:
  MapManager() {
    UseMapFolder(u"\\HDD\\maps\\base.mgi", &m_saved);
    // LoadSelection throws when there is neither a base map nor the empty map, so every test
    // starts with this one.
    Write("\\HDD\\maps\\empty.mgi", {{"lay_info.ini", maptest::Text("MAP_NAME=Empty\r\n")}});
    m_engine.Start(false);
    Manager().Reset();
    Manager().Init();
    // The refusal is thrown before the list is recorded, so m_loads holds accepted lists and its
    // last one is what the engine would be running.
    Manager().SetEngineLoader([this](const Paths& paths) {
      if (m_refuse && m_refuse(paths)) throw CBrenloException("Failed to load map images");
      m_loads.push_back(paths);
    });
    Manager().SetMapViewGuard([this] { ++m_suspends; }, [this] { ++m_resumes; });
    // Otherwise a test that suspended card events could leave the next one asleep.
    CardEventState::Instance() = CardEventState{};
  }
  ~MapManager() override {
    // The loader and both guards capture this fixture, so they are taken out of the shared manager
    // before the fixture goes.
    Manager().SetEngineLoader(nullptr);
    Manager().SetMapViewGuard(nullptr, nullptr);
    Manager().Reset();
    // Alarm glue a case made goes before its engine.
    CBrenloAlarms::Destroy();
    m_engine.Stop();
    *AppPaths::Instance() = m_saved;
  }
  static CMapImageManager& Manager() { return CMapImageManager::Instance(); }
  // An empty list means that no load was accepted since m_loads was last cleared.
  Paths LastLoad() const { return m_loads.empty() ? Paths{} : m_loads.back(); }
  // The engine's list for the selection now, mode 0.
  Paths Loaded() {
    EXPECT_EQ(Manager().LoadIntoEngine(kLoadAllMaps), 0);
    return LastLoad();
  }
  // Stops and starts the settings component and empties the manager, so what LoadSelection finds
  // next can come from the saved bytes alone. The caller has to call LoadSelection itself. The
  // recording loader is not set again: it stays through Reset.
  void Restart() {
    // The store reaches the settings on the component's thread.
    ASSERT_TRUE(navtest::WaitFor([] {
      // The read hands over a new array at each poll, which is freed here; just the answer
      // matters.
      uint8_t* bytes = nullptr;
      uint32_t n = 0;
      const bool ok = ReadSavedSettingBytes(SS_MAP_SELECTION_ID, &bytes, &n, 0);
      delete[] bytes;
      return ok;
    }));
    CBrenloAlarms::Destroy();
    m_engine.Stop();
    Manager().Reset();
    m_engine.Start(false);
  }
  MapPresentationPtr Find(const MapPresentationList& list, const std::u16string& path) {
    return list.FindByPath(path);
  }

  navtest::Engine m_engine;
  AppPaths m_saved;
  std::vector<Paths> m_loads;
  // Returns true for a list the engine is to refuse; when empty, the loader takes any list.
  std::function<bool(const Paths&)> m_refuse;
  int m_suspends = 0, m_resumes = 0;
};

// Goes through three states of the map folder: the empty map alone, a base map added, and neither
// of them left.
TEST_F(MapManager, StartsWithTheBaseMapOrTheEmptyMapWithoutASavedSelection) {
  EXPECT_TRUE(Manager().LoadSelection());
  EXPECT_EQ(Manager().GetEnabled().Count(), 0u);
  EXPECT_EQ(Loaded(), (Paths{"\\HDD\\maps\\empty.mgi"}));
  EXPECT_EQ(Manager().LoadIntoEngine(kLoadEmptyMap), 0);
  EXPECT_EQ(LastLoad(), (Paths{"\\HDD\\maps\\empty.mgi"}));

  Write("\\HDD\\maps\\base.mgi", {{"lay_info.ini", maptest::Text("MAP_NAME=World\r\n")}});
  Detail("\\HDD\\maps\\town.imi", "Town");
  // Without a saved selection the base map is enabled by itself. The town map beside it is not,
  // and the empty map drops out of the load list.
  EXPECT_TRUE(Manager().LoadSelection());
  ASSERT_EQ(Manager().GetEnabled().Count(), 1u);
  EXPECT_EQ(Manager().GetEnabled().PresentationAt(0)->GetType(), kMapTypeBase);
  EXPECT_EQ(Loaded(), (Paths{"\\HDD\\maps\\base.mgi"}));
  ASSERT_EQ(Manager().GetImages().size(), 1u);
  EXPECT_EQ(Manager().GetImages()[0]->GetPath(), u"\\HDD\\maps\\base.mgi");

  std::filesystem::remove(m_root.path() / "HDD" / "maps" / "base.mgi");
  std::filesystem::remove(m_root.path() / "HDD" / "maps" / "empty.mgi");
  // Caught by hand rather than with EXPECT_THROW because the message is checked too.
  try {
    Manager().LoadSelection();
    FAIL() << "no map at all must fail the start";
  } catch (const CBrenloException& e) {
    EXPECT_STREQ(e.what(), "Empty map is absent");
  }
}

TEST_F(MapManager, TheSelectionSurvivesARestartAndBaseMapsGoFirst) {
  Write("\\HDD\\maps\\base.mgi", {{"lay_info.ini", maptest::Text("MAP_NAME=World\r\n")}});
  Write("\\HDD\\maps\\sub\\second.mgi", {{"lay_info.ini", maptest::Text("MAP_NAME=Two\r\n")}});
  Detail("\\HDD\\maps\\town.imi", "Town");
  // Byte 0x9C is U+0153 in code page 1252. The name is therefore written in three forms in this
  // test: the ANSI byte, the wide character, and UTF-8 for the host's file system.
  Detail("\\HDD\\maps\\C\x9cur.imi", "Cafe");
  Detail("\\SDMMC\\trail.imi", "Trail");
  // Never enabled, so it must not be among the five after the restart, nor be taken in their place
  // once those are gone.
  Detail("\\HDD\\maps\\unused.imi", "Unused");
  const MapPresentationList all = Manager().ScanAvailable();
  for (const char16_t* p :
       {u"\\HDD\\maps\\base.mgi", u"\\HDD\\maps\\sub\\second.mgi", u"\\HDD\\maps\\town.imi",
        u"\\HDD\\maps\\C\u0153ur.imi", u"\\SDMMC\\trail.imi"}) {
    ASSERT_NE(Find(all, p), nullptr);
    Manager().Enable(Find(all, p));
  }
  Manager().Enable(Find(all, u"\\HDD\\maps\\town.imi"));  // once only
  EXPECT_EQ(Manager().GetEnabled().Count(), 5u);
  EXPECT_TRUE(Manager().SaveSelection());
  Restart();

  EXPECT_TRUE(Manager().LoadSelection());
  EXPECT_EQ(Manager().GetEnabled().Count(), 5u);
  const Paths loaded = Loaded();
  // Must stop the test on failure: the checks below step two places into the list.
  ASSERT_EQ(loaded.size(), 5u);
  // Both base maps first, in either order; "\x9c" is not the low byte of its character.
  EXPECT_EQ(Paths(loaded.begin(), loaded.begin() + 2) ==
                    Paths({"\\HDD\\maps\\base.mgi", "\\HDD\\maps\\sub\\second.mgi"}) ||
                Paths(loaded.begin(), loaded.begin() + 2) ==
                    Paths({"\\HDD\\maps\\sub\\second.mgi", "\\HDD\\maps\\base.mgi"}),
            true);
  for (const char* p : {"\\HDD\\maps\\town.imi", "\\HDD\\maps\\C\x9cur.imi", "\\SDMMC\\trail.imi"})
    EXPECT_NE(std::find(loaded.begin() + 2, loaded.end(), p), loaded.end()) << p;

  // Every map it names has gone: nothing enabled, the empty map loaded.
  Restart();
  std::filesystem::remove_all(m_root.path() / "HDD" / "maps" / "sub");
  for (const char* f : {"base.mgi", "town.imi", "C\xc5\x93ur.imi"})
    std::filesystem::remove(m_root.path() / "HDD" / "maps" / f);
  std::filesystem::remove(m_root.path() / "SDMMC" / "trail.imi");
  EXPECT_TRUE(Manager().LoadSelection());
  EXPECT_EQ(Manager().GetEnabled().Count(), 0u);
  EXPECT_EQ(Loaded(), (Paths{"\\HDD\\maps\\empty.mgi"}));
}

TEST_F(MapManager, ScansLeaveOutTheEmptyMapAndSeeTheWholeCard) {
  // Differs from the configured empty map's name in case alone; neither spelling may appear in the
  // scan.
  Write("\\HDD\\maps\\EMPTY.MGI", {{"lay_info.ini", maptest::Text("MAP_NAME=E\r\n")}});
  // The contents are a valid map image, so it is the extension that keeps it out.
  Detail("\\HDD\\maps\\notes.txt", "Not a map");
  // One folder below the card's root is searched and two are not. "b.imi" checks that the scan
  // goes on with the root after visiting a folder.
  Detail("\\SDMMC\\a\\first.imi", "First");
  Detail("\\SDMMC\\b.imi", "After the folder");
  Detail("\\SDMMC\\a\\deep\\hidden.imi", "Too deep");
  const MapPresentationList all = Manager().ScanAvailable();
  std::vector<std::u16string> names;
  for (const auto& e : all.Entries()) names.push_back(e.presentation->GetImage(0)->GetPath());
  // The order of a scan is not part of what is tested.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"\\SDMMC\\a\\first.imi", u"\\SDMMC\\b.imi"}));
  for (const auto& e : all.Entries()) EXPECT_FALSE(e.selected);
}

TEST_F(MapManager, AFileThatIsNotUsableStaysEnabledButIsNotLoaded) {
  const std::u16string hills = Detail("\\HDD\\maps\\hills.imi", "Hills");
  Detail("\\HDD\\maps\\lake.imi", "Lake");
  const MapPresentationList all = Manager().ScanAvailable();
  const MapPresentationPtr bad = Find(all, hills);
  ASSERT_NE(bad, nullptr);
  // Deletes through the image object the presentation holds, so its status turns to missing
  // without a new scan.
  ASSERT_TRUE(bad->GetImage(0)->Delete());  // gone since the scan: missing
  ASSERT_EQ(bad->GetImage(0)->GetStatus(), kMapMissing);
  Manager().Enable(bad);
  Manager().Enable(Find(all, u"\\HDD\\maps\\lake.imi"));
  // The lake map is a detail map and no base map is enabled, so the empty map goes in front of it.
  EXPECT_EQ(Loaded(), (Paths{"\\HDD\\maps\\empty.mgi", "\\HDD\\maps\\lake.imi"}));
  EXPECT_TRUE(Manager().IsEnabled(bad));
}

TEST_F(MapManager, ReloadFallsBackWithoutTheCardThenToTheEmptyMap) {
  // The one base map is on the card, so a list made without the card needs the empty map in its
  // place.
  Write("\\SDMMC\\base.mgi", {{"lay_info.ini", maptest::Text("MAP_NAME=Card base\r\n")}});
  Detail("\\HDD\\maps\\town.imi", "Town");
  const MapPresentationList all = Manager().ScanAvailable();
  for (const auto& e : all.Entries()) Manager().Enable(e.presentation);
  // Refuses a list with any card path in it. With the card in, the next try is the empty map
  // alone; with the card out, it is the town map behind the empty map.
  auto hasCard = [](const Paths& p) {
    return std::any_of(p.begin(), p.end(),
                       [](const std::string& s) { return s.starts_with("\\SDMMC"); });
  };
  struct Case {
    const char* legend;
    bool cardThere;
    std::function<bool(const Paths&)> refuse;
    bool result;
    Paths last;
  } cases[] = {
      {"taken", true, nullptr, true, {"\\SDMMC\\base.mgi", "\\HDD\\maps\\town.imi"}},
      {"card folder there: the empty map alone", true, hasCard, true, {"\\HDD\\maps\\empty.mgi"}},
      {"card gone: its maps left out, the empty map first",
       false,
       hasCard,
       true,
       {"\\HDD\\maps\\empty.mgi", "\\HDD\\maps\\town.imi"}},
      {"refused every time", false, [](const Paths&) { return true; }, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    ASSERT_EQ(ce::hostlink::control({"card", c.cardThere ? "in" : "out"})[0], "ok");
    // Cleared for each row, so the row that is refused every time shows an empty last load and not
    // the one before it.
    m_loads.clear();
    m_refuse = c.refuse;
    // The counters run on over the rows, so the difference is what is checked. Suspends and
    // resumes must also match when every load fails.
    const int before = m_suspends;
    EXPECT_EQ(ReloadMapImages(), c.result);
    EXPECT_EQ(LastLoad(), c.last);
    EXPECT_EQ(m_suspends, before + 1);  // the view is suspended and resumed once
    EXPECT_EQ(m_resumes, m_suspends);
  }
  m_refuse = nullptr;
  EXPECT_TRUE(ReloadMapImagesWithMode(kLoadEmptyMap));
  EXPECT_EQ(LastLoad(), (Paths{"\\HDD\\maps\\empty.mgi"}));
}

TEST_F(MapManager, CardMapsAreParkedWhileTheCardIsOutAlsoWhileAsleep) {
  Detail("\\HDD\\maps\\town.imi", "Town");
  Detail("\\SDMMC\\trail.imi", "Trail");
  // Image map tiles are grouped by provider and product, so this tile and those added later make
  // one presentation.
  Raster("\\SDMMC\\tiles\\t1.rmp", "Prov", "Hills");
  const MapPresentationList all = Manager().ScanAvailable();
  ASSERT_EQ(all.Count(), 3u);
  for (const auto& e : all.Entries()) Manager().Enable(e.presentation);
  const MapPresentationPtr hills = all.FindByProviderAndProduct(u"Prov", u"Hills");
  ASSERT_NE(hills, nullptr);

  // The awake round runs first and leaves its two added tiles on the card. The asleep round then
  // starts with three tiles and must not count them twice.
  for (bool asleep : {false, true}) {
    SCOPED_TRACE(asleep ? "asleep" : "awake");
    m_loads.clear();
    if (asleep) SuspendCardEvents();
    ASSERT_EQ(ce::hostlink::control({"card", "out"})[0], "ok");
    OnCardRemovedMessage();
    if (!asleep) {
      // The trail map and the Hills tiles are parked, two presentations; the town map is internal
      // and stays.
      EXPECT_EQ(Manager().ParkedCount(), 2u);
      EXPECT_EQ(LastLoad(), (Paths{"\\HDD\\maps\\empty.mgi", "\\HDD\\maps\\town.imi"}));
    }
    ASSERT_EQ(ce::hostlink::control({"card", "in"})[0], "ok");
    // Tiles of the same map copied onto the card meanwhile join it, also
    // one listed after the card's subfolder.
    if (!asleep) {
      Raster("\\SDMMC\\tiles\\t2.rmp", "Prov", "Hills");
      Raster("\\SDMMC\\u3.rmp", "Prov", "Hills");
    }
    OnCardInsertedMessage();
    if (asleep) {
      // While asleep the messages are just noted. The replay then handles removal and insertion in
      // turn, which gives the two loads counted below.
      EXPECT_TRUE(m_loads.empty());
      ReplayCardEvents();
    }
    EXPECT_EQ(Manager().ParkedCount(), 0u);
    EXPECT_EQ(Manager().GetEnabled().Count(), 3u);
    EXPECT_TRUE(Manager().IsEnabled(hills));
    // t1, t2 and u3. The pointer was taken before the card went out, so the parked presentation
    // itself has come back and grown, not a copy.
    EXPECT_EQ(hills->GetImageCount(), 3);
    ASSERT_FALSE(m_loads.empty());
    const Paths& last = m_loads.back();
    EXPECT_NE(std::find(last.begin(), last.end(), "\\SDMMC\\trail.imi"), last.end());
    EXPECT_EQ(m_loads.size(), 2u);  // one reload for each event
  }
}

TEST_F(MapManager, ApplySelectionTakesTheSelectedUsableMapsAndForgetsParkedOnes) {
  Detail("\\HDD\\maps\\town.imi", "Town");
  Detail("\\SDMMC\\trail.imi", "Trail");
  MapPresentationList all = Manager().ScanAvailable();
  Manager().Enable(Find(all, u"\\SDMMC\\trail.imi"));
  // True because the trail map was enabled and is now parked.
  EXPECT_TRUE(Manager().OnCardRemoved());
  for (auto& e : all.Entries())
    e.selected = e.presentation->GetImage(0)->GetPath() == u"\\HDD\\maps\\town.imi";
  Manager().ApplySelection(GroupMapsByCategory(all));
  EXPECT_EQ(Manager().ParkedCount(), 0u);
  // False, as there is nothing left to bring back: applying a selection replaces the enabled maps
  // and drops the parked ones, so the trail map does not return with its card.
  EXPECT_FALSE(Manager().OnCardInserted());
  ASSERT_EQ(Manager().GetEnabled().Count(), 1u);
  EXPECT_EQ(Manager().GetEnabled().PresentationAt(0)->GetImage(0)->GetPath(),
            u"\\HDD\\maps\\town.imi");
  Manager().Disable(Find(all, u"\\HDD\\maps\\town.imi"));
  EXPECT_EQ(Manager().GetEnabled().Count(), 0u);
  Manager().Disable(nullptr);
}

TEST_F(MapManager, WaitingForAFolderThatIsSimplyAbsentEndsAtOnce) {
  ce::VirtualClockScope clock(0);
  WaitForFolder(u"\\NoSuchCard\\");
  // The clock has not moved from 0, so an absent folder costs no waiting, unlike a card that is
  // being mounted.
  EXPECT_EQ(ce::clock_now_ms(), 0u);
  EXPECT_NE(Manager().RasterCache(), nullptr);
}

// A card that is still being mounted answers 4318 or 4319: the wait goes on
// until it is mounted (3 s here), or gives up after 10 s.
TEST_F(MapManager, WaitingForAMountingCardEndsWhenItIsMountedOrAfterTenSeconds) {
  struct Case {
    const char* legend;
    uint32_t mountMs;
    DWORD error;
    // Counted from the clock's start at 1000: a card mounted after 3000 ms must end the wait from
    // 4000 up to but not including 4400. The spare 400 ms is two steps of 200. In the last row the
    // limit of 10 s comes long before the 60 s mount.
    uint64_t atLeast, below;
  } cases[] = {
      {"mounted after 3 s, media not available", 3000, ERROR_MEDIA_NOT_AVAILABLE, 3000, 3400},
      {"mounted after 3 s, device not available", 3000, ERROR_DEVICE_NOT_AVAILABLE, 3000, 3400},
      {"never mounted in time", 60000, ERROR_DEVICE_NOT_AVAILABLE, 10000, 10400}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    ce::VirtualClockScope clock(1000);
    ce::set_card_mounting(c.mountMs, c.error);
    // Steps only while the waiting thread sleeps: the engine's threads come
    // and go in their own timed waits.
    const uint64_t finished = cetest::StepWhileItWaits([] { WaitForFolder(u"\\SDMMC\\"); }, 200);
    // Ends the simulated mounting, so the next row or test does not meet a card that is still
    // busy.
    ce::set_card_mounting(0);
    EXPECT_GE(finished, 1000 + c.atLeast);
    EXPECT_LT(finished, 1000 + c.below);
  }
}

}  // namespace

namespace {

// The demo device's town on the card, chosen and saved: the real map
// database manager is started again with it behind the empty map.
TEST_F(MapManager, ApplyingAChoiceRestartsTheMapDatabaseWithIt) {
  std::string error;
  ASSERT_TRUE(trekdemo::WriteDemoDevice(m_root.path().string(), &error)) << error;
  // The map lists want the table's two counts equal (the engine does not
  // look at the second).
  {
    // Opened for reading and writing so that the rest of the file is kept; the first count, at
    // offset 0, is copied over the second at offset 4.
    std::fstream town(m_root.path() / "SDMMC" / "Maps" / "Town.imi",
                      std::ios::in | std::ios::out | std::ios::binary);
    char count[4];
    town.read(count, 4);
    town.seekp(4);
    town.write(count, 4);
  }
  // The engine wants a map it can read as the empty map: the town's file
  // stands in for it.
  std::filesystem::copy_file(m_root.path() / "SDMMC" / "Maps" / "Town.imi",
                             m_root.path() / "HDD" / "maps" / "empty.mgi",
                             std::filesystem::copy_options::overwrite_existing);
  std::unique_ptr<ovnCDBManager> database;
  // Terminates the database on every way out, also when an ASSERT returns early. It is declared
  // after the pointer it refers to and is therefore destroyed before it.
  struct Stop {
    std::unique_ptr<ovnCDBManager>& d;
    ~Stop() {
      if (d) d->Terminate();
    }
  } stop{database};
  // The demo device's sizes.
  Manager().SetEngineLoader(MapDatabaseLoader(&database, 0x800000, 0x10000));
  // The first load creates the database, so the reload below has a running one to replace.
  ASSERT_EQ(Manager().LoadIntoEngine(kLoadEmptyMap), 0);

  MapPresentationList all = Manager().ScanAvailable();
  const MapPresentationPtr town = all.FindByPath(u"\\SDMMC\\Maps\\Town.imi");
  ASSERT_NE(town, nullptr);
  for (auto& e : all.Entries()) e.selected = e.presentation == town;
  // This changes the manager's list and nothing in the engine; the reload that follows is what
  // brings the database into line with it.
  Manager().ApplySelection(GroupMapsByCategory(all));
  ASSERT_TRUE(ReloadMapImages());
  EXPECT_TRUE(Manager().SaveSelection());

  std::vector<std::string> mounted;
  char path[260];
  ASSERT_NE(database, nullptr);
  for (int32_t more = database->GetFirstMapFile(path, sizeof path, 1); more == 1;
       more = database->GetNextMapFile(path, sizeof path, 1))
    mounted.push_back(path);
  // The town is not a base map, so the empty map is mounted in front of it.
  EXPECT_EQ(mounted, (Paths{"\\HDD\\maps\\empty.mgi", "\\SDMMC\\Maps\\Town.imi"}));
}

}  // namespace
