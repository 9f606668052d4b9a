// Map loading's place, 3D and routing steps: search groups into the
// catalogue, the place engine's databases, place search and place layer,
// the 3D package table, the loading flag and the route planner's set-up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kx/catalog/catalog.h"
#include "kx/configfile.h"
#include "kx/imagepath.h"
#include "kx/mapconfig/mapinfo.h"
#include "kx/maps/layerareas.h"
#include "kx/routing/planner.h"
#include "loading_fixture.h"

namespace {

using ld::LoadingTest;
using ld::MapDesc;

// A place engine that counts the objects it made and records what the load
// handed it.
class FakePlaces : public kxIPlaceEngine {
 public:
  struct Object : kxIRegistryDatabase {
    explicit Object(int32_t* live) : live(live) { ++*live; }
    ~Object() override { --*live; }
    kxIRegistryDatabase* Clone(uint8_t*) const override { return new Object(live); }
    int32_t* live;
  };
  struct Categories : kxIPoiCategories {
    void EnsureInitialised() override {}
    int32_t CategoryCount() const override { return 3; }
    int32_t SubCategoryCount(int32_t) const override { return 4; }
  };
  struct Icons : kxICustomIconServices {
    kxIPoiCategories* FindRecordSet(uint16_t group) override {
      asked.push_back(group);
      return &categories;
    }
    std::vector<std::pair<int32_t, int32_t>> SymbolPairs(const char*) override { return {}; }
    int32_t RegisterExternalDbs(uint16_t, ConfigFile*) override { return 0; }
    Categories categories;
    std::vector<uint16_t> asked;
  };

  kxIRegistryDatabase* CreateExternalDatabases(const kxExternalDbPlan_t& plan,
                                               kxCMapCatalog& catalog, uint8_t* scratch) override {
    names = plan.names;
    groupsAtCreation = catalog.GroupCount();
    scratchGiven = scratch != nullptr;
    return new Object(&live);
  }
  kxIRegistryDatabase* CreatePlaceSearch(kxIRegistryDatabase* databases) override {
    return databases ? new Object(&live) : nullptr;
  }
  bool CompletePlaceSearch(kxIRegistryDatabase*, kxCMapCatalog& catalog, uint8_t*) override {
    groupsAtSearch = catalog.GroupCount();
    return completes;
  }
  kxIRegistryDatabase* CreatePlaceLayer(const kxMapEntry_t*, uint16_t count, uint8_t*) override {
    placeLayerMaps = count;
    return new Object(&live);
  }
  bool SetupPhonemes(const char*, uint16_t map, const char*, int32_t) override {
    phonemeMaps.push_back(map);
    return true;
  }
  kxICustomIconServices* IconServices() override { return &icons; }

  int32_t live = 0;
  std::string names;
  uint16_t groupsAtCreation = 0, groupsAtSearch = 0, placeLayerMaps = 0;
  bool scratchGiven = false, completes = true;
  std::vector<uint16_t> phonemeMaps;
  Icons icons;
};

// A base map of three layers: a configured group of the first two, a place
// database, phonemes and a POI file with custom icons; an added map of two.
std::vector<MapDesc> PlaceMaps() {
  MapDesc base("base", 3, {0, 10, 0, 10}, true, {{"DB_NAME", "places.db"}});
  base.more = {{"GROUPS", {{"NUMBER", "1"}, {"0", "2 Streets 0 ( ) 1 ( )"}}},
               {"PHONEMAS", {{"PH_DB", "ph.db"}, {"GRP_REL", "0"}}},
               {"POI", {{"POI_CONFIG", "bpoi.ini"}}}};
  return {base, MapDesc("add", 2, {-5, 5, 2, 20})};
}

std::vector<kxtest::ImageMember> PoiFiles() {
  const std::string poi = kxtest::BuildIni(
      {{"LAYERS", {{"NUMBER", "1"}, {"0", "poi bp0"}}},
       {"CUSTOM_ICONS", {{"EXT_INIFILE", "none.ini"}, {"ASSOC", "1 3 255 2:17"}}}});
  return {{"bpoi.ini", kxtest::Bytes(poi.begin(), poi.end())},
          {"bp0.lay", ld::LayerHeader(200, 11, std::array<float, 4>{0, 10, 0, 10}.data())},
          {"bp0.clt", kxtest::Bytes(8, 0)}};
}

TEST_F(LoadingTest, SearchGroupsAndPlaceDatabasesComeWithTheLoad) {
  Write(PlaceMaps(), {}, PoiFiles());
  if (HasFatalFailure()) return;
  FakePlaces places;
  set->SetPlaceEngine(&places);
  ASSERT_EQ(Load(), kxCMapSet::kLoadOk);
  kxCMapCatalog* catalog = set->Catalog();

  // Base: Streets (layers 0, 1), its POI group (layer 3), layer 2's own
  // group; the added map's layers 4 and 5 a group each.
  ASSERT_EQ(catalog->LayerCount(), 6);
  ASSERT_EQ(catalog->GroupCount(), 5);
  const kxGroupInfo_t* g = catalog->Groups();
  EXPECT_EQ(g[0].name, "Streets");
  EXPECT_EQ(g[0].layers, (std::vector<uint16_t>{0, 1}));
  EXPECT_EQ(g[1].name, "POI_BASE");
  EXPECT_EQ(g[1].layers, (std::vector<uint16_t>{3}));
  EXPECT_EQ(g[2].layers, (std::vector<uint16_t>{2}));
  EXPECT_EQ(g[4].layers, (std::vector<uint16_t>{5}));
  EXPECT_EQ(g[4].mapIndex, 1);
  const kxMapInfo_t* base = catalog->GetMapInfo(0);
  const kxMapInfo_t* added = catalog->GetMapInfo(1);
  EXPECT_EQ(base->groupCount, 3);
  EXPECT_EQ(added->firstGroup, 3);
  EXPECT_EQ(added->groupCount, 2);
  ASSERT_NE(base->searchGroups, nullptr);
  EXPECT_EQ(base->selectedGroup, 0);

  // The base map's database, numbered 0, for its groups only.
  EXPECT_NE(places.names.find("places.db"), std::string::npos);
  EXPECT_EQ(places.names.find(';'), std::string::npos);
  EXPECT_EQ(places.groupsAtCreation, 5);
  EXPECT_TRUE(places.scratchGiven);
  EXPECT_EQ(g[0].dbIndex, 0);
  EXPECT_EQ(g[3].dbIndex, -1);
  EXPECT_TRUE(set->HasGroupDatabase());
  EXPECT_NE(set->Registry()->m_pExternalDbs, nullptr);
  EXPECT_NE(set->PlaceSearch(), nullptr);
  EXPECT_EQ(places.groupsAtSearch, 5);
  EXPECT_EQ(places.phonemeMaps, (std::vector<uint16_t>{0, 1}));
  EXPECT_NE(set->Registry()->m_pPlaceLayer, nullptr);
  EXPECT_EQ(places.placeLayerMaps, 2);

  // 3D: every layer without packages, the work area published empty.
  ASSERT_EQ(set->PackageTable().size(), 6u);
  EXPECT_EQ(set->PackageTable()[5].model, 255);
  EXPECT_NE(set->Work3D(), nullptr);
  EXPECT_EQ(set->Work3DFill(), 0u);
  ASSERT_NE(set->Levels3D(), nullptr);
  EXPECT_TRUE(set->Levels3D()->complete);

  // Custom icons of the base map's POI group from its POI file.
  ConfigFile poi;
  char path[kxInImagePathSize];
  ASSERT_TRUE(ImagePath::Build(ld::kImage, "bpoi.ini", path));
  ASSERT_TRUE(poi.Open(path));
  kxMapInfo_t* info = catalog->GetMapInfo(0);
  ASSERT_TRUE(set->ReadCustomIcons(&poi, info));
  EXPECT_EQ(places.icons.asked, (std::vector<uint16_t>{1}));
  ASSERT_NE(info->customIcons, nullptr);
  const auto* icons = static_cast<const kxCCustomIcons*>(info->customIcons);
  ASSERT_EQ(icons->categories.size(), 3u);
  EXPECT_EQ(icons->categories[2].icon, (2 << 22) | 17);
  EXPECT_FALSE(set->ReadCustomIcons(&poi, catalog->GetMapInfo(1)));  // no POI group

  // Unloading destroys every object the place engine made.
  set->Unload(true);
  EXPECT_EQ(places.live, 0);
  EXPECT_EQ(set->PlaceSearch(), nullptr);
  EXPECT_TRUE(set->PackageTable().empty());
  EXPECT_EQ(set->Work3D(), nullptr);
  set->SetPlaceEngine(nullptr);
}

TEST_F(LoadingTest, APlaceSearchThatDoesNotCompleteIsDropped) {
  Write(PlaceMaps(), {}, PoiFiles());
  if (HasFatalFailure()) return;
  FakePlaces places;
  places.completes = false;
  set->SetPlaceEngine(&places);
  ASSERT_EQ(Load(), kxCMapSet::kLoadOk);
  EXPECT_EQ(set->PlaceSearch(), nullptr);
  EXPECT_NE(set->Registry()->m_pExternalDbs, nullptr);
  kxCMapSet::Delete(set);
  set = nullptr;
  EXPECT_EQ(places.live, 0);
}

TEST_F(LoadingTest, WithoutAPlaceEngineGroupsStillLoad) {
  Write(PlaceMaps(), {}, PoiFiles());
  if (HasFatalFailure()) return;
  ASSERT_EQ(Load(), kxCMapSet::kLoadOk);
  EXPECT_EQ(set->Catalog()->GroupCount(), 5);
  EXPECT_EQ(set->Registry()->m_pExternalDbs, nullptr);
  EXPECT_FALSE(set->HasGroupDatabase());
  EXPECT_FALSE(set->ReadCustomIcons(nullptr, set->Catalog()->GetMapInfo(0)));
}

TEST_F(LoadingTest, GroupsThatOverflowTheTableGiveCodeSeven) {
  MapDesc map("base", 1);
  // Two empty groups and the layer's own: three groups for one layer.
  map.more = {{"GROUPS", {{"NUMBER", "2"}, {"0", "0 First"}, {"1", "0 Second"}}}};
  Write({map});
  if (HasFatalFailure()) return;
  EXPECT_EQ(Load(), kxCMapSet::kLoadGroups);
  EXPECT_FALSE(set->IsLoaded());
  EXPECT_EQ(set->Catalog()->GroupCount(), 0);
}

TEST_F(LoadingTest, TheLoadingFlagIsSetWhileTheMapsLoad) {
  struct Watch : kxCMapSetListener {
    void Notify(int32_t event) override {
      if (event == kxCMapSet::kEventLoading) flag = kxLoadingFlag();
    }
    int32_t flag = -1;
  } watch;
  set->AddListener(&watch);
  ThreeMaps();
  if (HasFatalFailure()) return;
  ASSERT_EQ(Load(), kxCMapSet::kLoadOk);
  EXPECT_EQ(watch.flag, 1);
  EXPECT_EQ(kxLoadingFlag(), 0);
  set->TakeListener(&watch);
}

TEST_F(LoadingTest, TheRoutePlannersSetUpRunsAfterTheLoad) {
  ThreeMaps();
  if (HasFatalFailure()) return;
  set->SetPostLoadHook(kxCRoutingPostLoadHook::Instance());
  // The generated maps carry no routing: the set-up answers 0, the load 1.
  EXPECT_EQ(Load(), kxCMapSet::kLoadHookDeclined);
  EXPECT_EQ(set->PostLoadAnswer(), 0);
  EXPECT_TRUE(set->IsLoaded());
  kxRoutingShutDown();
  set->SetPostLoadHook(nullptr);
}

}  // namespace
