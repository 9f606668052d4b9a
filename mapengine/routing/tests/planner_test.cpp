// The route planner set-up over a written map set: three maps in three map
// images, a layer source with per-layer frames, routing.cfg, live and
// historic traffic configuration.
#include <gtest/gtest.h>

#include <map>

#include "kx/catalog/catalog.h"
#include "kx/imagepath.h"
#include "kx/mapconfig/mapinfo.h"
#include "kx/routing/planner.h"
#include "kx/routing/segmenthooks.h"
#include "routing_fixture.h"

namespace {

using rtest::Sections;

// Frames by global layer; bounds from the layer number.
class Layers : public kxIRoutingLayers {
 public:
  bool GetLayer(uint16_t layer, double bounds[4], double frame[4]) override {
    double b[4] = {double(layer), double(layer) + 1, -double(layer), double(layer) * 2};
    std::copy(b, b + 4, bounds);
    double f[4] = {0.1, 0.1, 0, 0};
    if (odd.count(layer)) f[0] = 0.2;
    std::copy(f, f + 4, frame);
    return true;
  }
  std::map<uint16_t, bool> odd;
};

struct Extension : kxCRoutingExtension {
  bool Initialise(const char* cfg, const char* first, uint16_t sets) override {
    calls.push_back({cfg, first, std::to_string(sets)});
    return answer;
  }
  std::vector<std::vector<std::string>> calls;
  bool answer = true;
};

Sections RoutingCfg() {
  return {{"COS_LAT_TABLE_INFO",
           {{"STEP", "100"}, {"BITS_QTY", "12"}, {"ORIGIN_INDEX", "0"}, {"TABLE_SIZE", "1"}}},
          {"COS_LAT_TABLE", {{"0", "4096"}}},
          {"ROUTING", {{"ROUTING_SETS", "2"}}}};
}

class PlannerTest : public rtest::RoutingFilesTest {
 protected:
  // A map configuration of two layers routed over both.
  Sections MapConfig(const std::string& tag,
                     std::vector<std::pair<std::string, std::string>> extra = {}) {
    Sections s = {{"LAYERS", {{"NUMBER", "2"}, {"0", "r0 " + tag + "0"}, {"1", "r1 " + tag + "1"}}},
                  {"ROUTING",
                   {{"ROUTING_GRP", "2 0 1"},
                    {"ROUTING_SETS", "2 5 9"},
                    {"RDB_LAYERS", "0 1"},
                    {"PRIM_LS_QTY", "1"}}}};
    for (auto& kv : extra) {
      bool replaced = false;
      for (auto& old : s[1].keys)
        if (old.first == kv.first) replaced = true, old.second = kv.second;
      if (!replaced) s[1].keys.push_back(kv);
    }
    return s;
  }
  void AddMember(const std::string& image, const std::string& name, const std::string& text) {
    members[image].push_back({name, kxtest::Bytes(text.begin(), text.end())});
  }
  void AddIni(const std::string& image, const std::string& name, const Sections& s) {
    AddMember(image, name, kxtest::BuildIni(s));
  }
  void Mount() {
    for (auto& [image, list] : members) {
      root.Write(image, kxtest::BuildMapImage(list));
      ASSERT_GE(ImageMount::Mount(image.c_str()), 0) << image;
    }
  }
  // Maps A, B, C, one per image; routing.cfg in B's image only.
  void ThreeMaps(bool withCfg = true) {
    AddIni(kA, "a.ini", MapConfig("a", {{"TRAFFIC_CFG", "trf.ini"}}));
    AddIni(kB, "b.ini", MapConfig("b"));
    AddIni(kC, "c.ini", MapConfig("c"));
    for (const char* l : {"a0", "a1"}) AddMember(kA, std::string(l) + ".lay", "L");
    if (withCfg) AddIni(kB, "routing.cfg", RoutingCfg());
    AddIni(kA, "trf.ini",
           {{"COMMON",
             {{"VERSION", "1.5"}, {"TRAFFIC_DB_NAME", "trfdb"}, {"LOCATION_DBASES", "1 A_12"}}},
            {"A_12", {{"QTY", "5"}, {"OFFSET", "100"}}}});
    AddIni(kHist, "hist_tr.ini", {{"A.IMI", {{"0", "xy"}}}, {"C.IMI", {{"0", "abc"}}}});
    Mount();
    entries[0].Set("a.ini", "", kA);
    entries[1].Set("b.ini", "", kB);
    entries[2].Set("c.ini", "", kC);
    images.images = {{kA, 0, 1}, {kB, 1, 1}, {kC, 2, 1}};
    images.historicImages = {kHist};
  }
  void TearDown() override {
    kxClearRoutingExtensions();
    kxReleaseHistoricTraffic();
    RoutingFilesTest::TearDown();
  }

  static constexpr const char* kA = "\\Maps\\A.imi";
  static constexpr const char* kB = "\\Maps\\B.imi";
  static constexpr const char* kC = "\\Maps\\C.imi";
  static constexpr const char* kHist = "\\Maps\\Hist.imi";
  std::map<std::string, std::vector<kxtest::ImageMember>> members;
  kxMapEntry_t entries[3];
  kxMapSetContext_t context;
  kxRoutingImages_t images;
  Layers layers;
};

TEST_F(PlannerTest, MapsOfOneFrameAreRoutedAndAnotherIsExcludedOnce) {
  ThreeMaps();
  layers.odd[4] = layers.odd[5] = true;  // both routing layers of map C
  kxCMapInfoReader reader(entries, 3, &context);
  ASSERT_EQ(reader.MapCount(), 3);
  kxMapInfo_t infoA, infoB, infoC;
  kxMapInfo_t* infos[3] = {&infoA, &infoB, &infoC};
  Extension ext;
  ASSERT_TRUE(kxRegisterRoutingExtension(&ext));
  kxCRoutePlanner planner;
  ASSERT_TRUE(planner.OnMapsLoaded(&reader, &layers, infos, &images));
  kxCRoutingContext* c = planner.Context();
  ASSERT_EQ(c, kxCRoutingContext::Current());
  EXPECT_EQ(c->setupResult, 1u);
  EXPECT_TRUE(kxIsMapRouted(0));
  EXPECT_TRUE(kxIsMapRouted(1));
  EXPECT_FALSE(kxIsMapRouted(2));
  EXPECT_EQ(c->excluded, (std::vector<uint16_t>{2}));
  EXPECT_EQ(infoA.routingMark, kxRoutedMapMark);
  EXPECT_EQ(infoC.routingMark, 0);
  EXPECT_EQ(c->summary.state, 2);
  EXPECT_EQ(c->summary.routedMaps, 2);
  EXPECT_EQ(c->frame[0], 0.1);
  // The routing area: the union of the two layers' bounds (layers 2 and 3).
  EXPECT_EQ(std::vector<double>(c->records[1].area, c->records[1].area + 4),
            (std::vector<double>{2, 4, -3, 6}));
  // routing.cfg came from the second map's folder.
  EXPECT_EQ(c->params.routingSets, 2);
  ASSERT_EQ(ext.calls.size(), 1u);
  EXPECT_EQ(ext.calls[0][0], "\\\\.\\\\Maps\\B.imi|");
  EXPECT_EQ(ext.calls[0][1], "\\\\.\\\\Maps\\A.imi|");
  EXPECT_EQ(ext.calls[0][2], "2");

  // Live traffic: map A's configuration ("A_12": country 10, table 12); the
  // database does not exist, so the set stays closed.
  ASSERT_NE(c->traffic, nullptr);
  const kxTrafficEntry_t* e = c->traffic->Entry(0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->name, "\\\\.\\\\Maps\\A.imi|trfdb");
  EXPECT_EQ(e->above1, 1);
  ASSERT_EQ(e->locations.size(), 1u);
  EXPECT_EQ(e->locations[0].country, 10);
  EXPECT_EQ(e->locations[0].table, 12);
  EXPECT_EQ(e->locations[0].quantity, 5);
  EXPECT_FALSE(kxCTrafficDbSet::IsOpen());

  // Historic traffic: map A has "xy"; the file has no hour rule: 24 groups
  // of one hour, 9 bytes per segment. Map C is not routed.
  EXPECT_EQ(c->historicMaps, 1);
  EXPECT_EQ(c->historic[0].code[0], 'x');
  EXPECT_EQ(c->historic[0].image, 0);
  EXPECT_EQ(kxHourGroups().size(), 24u);
  EXPECT_EQ(c->historicRecordBytes, 9u);
}

TEST_F(PlannerTest, PostLoadHookReplacesTheContextEachLoad) {
  ThreeMaps();
  kxCMapInfoReader reader(entries, 3, &context);
  ASSERT_TRUE(kxRoutingPostLoad(&reader, &layers, nullptr, &images));
  kxCRoutingContext* first = kxCRoutingContext::Current();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->summary.state, 1);  // every map routed
  // The maps' layouts serve the attribute writer by map index.
  kxSegmentAttrBytes bytes{};
  ASSERT_TRUE(kxSetSegmentSpeedClass(&bytes, 1, 6));
  EXPECT_EQ(bytes.bytes[0], 6);
  EXPECT_FALSE(kxSetSegmentSpeedClass(&bytes, 3, 6));
  ASSERT_TRUE(kxRoutingPostLoad(&reader, &layers, nullptr, &images));
  EXPECT_NE(kxCRoutingContext::Current(), nullptr);
  kxRoutingShutDown();
  EXPECT_EQ(kxCRoutingContext::Current(), nullptr);
  EXPECT_TRUE(kxHourGroups().empty());
}

TEST_F(PlannerTest, FailedSetUpsStillReadTraffic) {
  ThreeMaps(false);  // no routing.cfg anywhere
  kxCMapInfoReader reader(entries, 3, &context);
  kxCRoutePlanner planner;
  EXPECT_FALSE(planner.OnMapsLoaded(&reader, &layers, nullptr, &images));
  kxCRoutingContext* c = planner.Context();
  EXPECT_EQ(c->setupResult, 0u);
  ASSERT_NE(c->traffic, nullptr);
  EXPECT_EQ(c->traffic->Entry(0)->locations.size(), 1u);
  EXPECT_EQ(c->historicMaps, 1);
}

TEST_F(PlannerTest, SetUpFailures) {
  // A failing extension, a set count that differs from routing.cfg, no
  // routed map: each fails the set-up.
  {
    ThreeMaps();
    kxCMapInfoReader reader(entries, 3, &context);
    Extension ext;
    ext.answer = false;
    kxRegisterRoutingExtension(&ext);
    kxCRoutePlanner planner;
    EXPECT_FALSE(planner.OnMapsLoaded(&reader, &layers, nullptr, &images));
    kxClearRoutingExtensions();
  }
  members.clear();
  const char* kD = "\\Maps\\D.imi";
  AddIni(kD, "d.ini", MapConfig("d", {{"ROUTING_SETS", "3 1 2 3"}, {"RDB_LAYERS", "0 1 1"}}));
  AddIni(kD, "routing.cfg", RoutingCfg());
  Mount();
  entries[0].Set("d.ini", "", kD);
  {
    kxCMapInfoReader reader(entries, 1, &context);
    kxCRoutePlanner planner;
    EXPECT_FALSE(planner.OnMapsLoaded(&reader, &layers, nullptr, nullptr));
    EXPECT_TRUE(kxIsMapRouted(0));
  }
  EXPECT_EQ(kxCRoutingContext::Current(), nullptr);
}

TEST_F(PlannerTest, TrafficImageNamesConfigurationsPerImageMap) {
  ThreeMaps();
  AddIni("\\Maps\\Trf.imi", "tr_img.ini",
         {{"MAP2TRAFFIC", {{"IMAGES", "b.imi gone.imi C.IMI"}}},
          {"b.imi", {{"0", "tb.ini"}}},
          {"C.IMI", {{"0", "..\\x.ini"}}}});
  AddIni("\\Maps\\Trf.imi", "tb.ini",
         {{"COMMON", {{"TRAFFIC_DB_NAME", "bdb"}, {"LOCATION_DBASES", "2 17 18"}}},
          {"LOC_17", {{"QTY", "1"}, {"OFFSET", "2"}}},
          {"LOC_18", {{"QTY", "3"}, {"OFFSET", "4"}}}});
  Mount();
  images.trafficImage = "\\Maps\\Trf.imi";
  kxCMapInfoReader reader(entries, 3, &context);
  kxCRoutingContext c;
  ASSERT_TRUE(kxCreateMapRoutingRecords(&c, 3));
  int32_t counter = 0;
  // Map C's parent-folder name is refused and stops the reading.
  EXPECT_FALSE(kxReadTrafficImageConfigs(&c, images, &counter));
  EXPECT_EQ(counter, 1);
  const kxTrafficEntry_t* e = c.GetTrafficDbSet()->Entry(1);
  EXPECT_EQ(e->name, "\\\\.\\\\Maps\\Trf.imi|bdb");
  ASSERT_EQ(e->locations.size(), 2u);
  EXPECT_EQ(e->locations[1].table, 18);
  EXPECT_EQ(e->locations[1].country, 0xFF);  // the old form
  EXPECT_EQ(c.GetTrafficDbSet()->Entry(2)->name, "");
}

TEST_F(PlannerTest, LocationDatabaseNames) {
  auto f = Open("\\Maps\\t.ini", {{"A_12", {{"QTY", "5"}, {"OFFSET", "1"}}},
                                  {"G_12", {{"QTY", "5"}, {"OFFSET", "1"}}},
                                  {"LOC_17", {{"QTY", "5"}, {"OFFSET", "0"}}}});
  kxLocationDb_t r;
  ASSERT_TRUE(kxReadLocationDbName(f.get(), "A_12", &r, true));
  EXPECT_EQ(r.country, 10);
  EXPECT_EQ(r.table, 12);
  EXPECT_FALSE(kxReadLocationDbName(f.get(), "G_12", &r, true));
  EXPECT_FALSE(kxReadLocationDbName(f.get(), "17", &r, false));  // OFFSET 0
}

TEST_F(PlannerTest, HourGroups) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> keys;
    bool valid;
    size_t groups;
  } cases[] = {
      {{{"0", "0 1 2 3 4 5"}, {"1", "6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23"}}, true, 2},
      {{{"0", "0 1 2 3 4 5"}, {"2", "6 7"}}, false, 1},  // key 1 missing ends the rule
      {{{"0", "0 1 2 3 4 5 5"}, {"1", "6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23"}},
       false,
       2},
      {{{"0", "0 1 2 3 4 5 24 6"}, {"1", "6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23"}},
       true,
       2},
      {{}, true, 24},
  };
  for (const auto& c : cases) {
    Sections s = {{"OTHER", {{"x", "1"}}}};
    if (!c.keys.empty()) s.push_back({"HIST_TRAFF_COMPRESS_RULE", c.keys});
    auto f = Open("\\Maps\\h.ini", s);
    EXPECT_EQ(kxReadHourGroups(f.get()), c.valid) << c.groups;
    EXPECT_EQ(kxHourGroups().size(), c.groups);
  }
}

}  // namespace
