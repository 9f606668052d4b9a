// A map's routing section and its arc attribute layout.
#include <gtest/gtest.h>

#include "kx/routing/maprouting.h"
#include "routing_fixture.h"

namespace {

using rtest::Sections;

typedef std::vector<std::pair<std::string, std::string>> Keys;

Keys DetailKeys() {
  return {{"ROUTING_GRP", "3 10 11 12"},
          {"ROUTING_SETS", "2 5 9"},
          {"RDB_LAYERS", "13 14"},
          {"PRIM_LS_QTY", "2"}};
}

Keys Set(Keys k, const std::string& key, const std::string& value) {
  for (auto& kv : k)
    if (kv.first == key) {
      kv.second = value;
      return k;
    }
  k.push_back({key, value});
  return k;
}

class MapRoutingTest : public rtest::RoutingFilesTest {
 protected:
  bool Read(const Keys& routing, Sections more = {}) {
    more.insert(more.begin(), {"ROUTING", routing});
    file = Open("\\Maps\\map.ini", more);
    rec = std::make_unique<kxMapRouting_t>();
    return kxReadMapRouting(Reader(), rec.get(), &superArc);
  }
  kxRoutingSectionReader Reader() const { return {file.get(), 3, 40, 20}; }
  void SetUp() override {
    RoutingFilesTest::SetUp();
    kxSuperArcRecord::Init(&superArc);
  }
  std::unique_ptr<ConfigFile> file;
  std::unique_ptr<kxMapRouting_t> rec;
  kxSuperArcRecord superArc;
};

TEST_F(MapRoutingTest, DetailMapLayersAreGlobal) {
  Keys k = Set(DetailKeys(), "PENALTY", "100 1 2 3");
  k = Set(k, "COUNTRY_CODE", "usa");
  k = Set(k, "IS_RIGHT_SIDE_MOVING", "n");
  k = Set(k, "ALT_LAYS", "1 7");
  k = Set(k, "TOD_LAYER", "5");
  k = Set(k, "IS_TOD_DATA_PRESENT", "yes");
  k = Set(k, "COOP_PROC_ID", "258");
  ASSERT_TRUE(Read(k));
  EXPECT_EQ(rec->type, kxRouteMapDetail);
  ASSERT_EQ(rec->layerCount, 3);
  EXPECT_EQ(rec->layers[0], 50);
  EXPECT_EQ(rec->layers[2], 52);
  EXPECT_EQ(rec->FindRoutingLayer(51), 1);
  EXPECT_EQ(rec->GetRoutingLayer(3), -1);
  EXPECT_EQ(rec->setCount, 2);
  EXPECT_EQ(rec->setLimits[1], 9);
  EXPECT_EQ(rec->setLayers[1], 54);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(rec->penalties[i].penalty, i + 1);
    EXPECT_EQ(rec->penalties[i].factor, 100);
  }
  EXPECT_EQ(rec->countryCode, uint32_t{'U'} | uint32_t{'S'} << 8 | uint32_t{'A'} << 16);
  EXPECT_EQ(rec->rightSide, 0);
  int32_t pos = -1;
  EXPECT_TRUE(rec->FindAltLayer(47, &pos));
  EXPECT_EQ(pos, 0);
  EXPECT_EQ(rec->todLayer, 45);
  EXPECT_EQ(rec->todPresent, 1);
  EXPECT_EQ(rec->speedLimitLayer, -1);
  EXPECT_EQ(rec->coopProcessId, 2u);
}

TEST_F(MapRoutingTest, LayerDirectionsWithOrWithoutBlanks) {
  for (const char* dirs : {"B F N", "BFN", " B\tFN"}) {
    ASSERT_TRUE(Read(Set(DetailKeys(), "LAY_DIRS", dirs))) << dirs;
    EXPECT_EQ(rec->type, kxRouteMapDetail) << dirs;
    EXPECT_EQ(rec->directions[0], 1) << dirs;
    EXPECT_EQ(rec->directions[1], 0) << dirs;
    EXPECT_EQ(rec->directions[2], 2) << dirs;
  }
}

TEST_F(MapRoutingTest, AnInvalidRoutingKeyLeavesTheMapUnrouted) {
  struct Case {
    const char* key;
    const char* value;
  } cases[] = {{"ROUTING_GRP", "0"},         {"ROUTING_GRP", "10 1 2 3 4 5 6 7 8 9 10"},
               {"LAY_DIRS", "B X F"},        {"ROUTING_SETS", ""},
               {"ROUTING_SETS", "10"},       {"RDB_LAYERS", ""},
               {"PENALTY", "100 1 2"},       {"PRIM_LS_QTY", ""},
               {"IS_RIGHT_SIDE_MOVING", "Q"}};
  for (const auto& c : cases) {
    // The map is read (its layout too) but not routed.
    ASSERT_TRUE(Read(Set(DetailKeys(), c.key, c.value))) << c.key << "=" << c.value;
    EXPECT_EQ(rec->type, kxRouteMapNone) << c.key << "=" << c.value;
    EXPECT_EQ(rec->layout.defaults[0], 5) << c.key;
  }
  // A bad detail layer key fails the map.
  EXPECT_FALSE(Read(Set(DetailKeys(), "TOD_LAYER", "20")));
  EXPECT_FALSE(Read(Set(DetailKeys(), "ALT_LAYS", "0")));
  // Country codes of five characters are not packed.
  ASSERT_TRUE(Read(Set(DetailKeys(), "COUNTRY_CODE", "ABCDE")));
  EXPECT_EQ(rec->countryCode, 0xFFFFFFFFu);
}

TEST_F(MapRoutingTest, OneApproximatedMapOwnsTheSuperArcs) {
  Keys k = DetailKeys();
  k = Set(k, "RTE_MAP_TYPE", "APPROXIMATED");
  k = Set(k, "SUPER_ARC_LAYS", "1 6");
  k = Set(k, "CONNECT_POINTS", "7");
  ASSERT_TRUE(Read(k));
  EXPECT_EQ(rec->type, kxRouteMapApproximated);
  EXPECT_EQ(superArc.set, 1u);
  EXPECT_EQ(superArc.mapIndex, 3);
  EXPECT_EQ(superArc.superArcLayer, 46);
  EXPECT_EQ(superArc.connectLayer, 47);
  // A second approximated map fails.
  EXPECT_FALSE(Read(k));
  kxSuperArcRecord::Init(&superArc);
  EXPECT_FALSE(Read(Set(k, "CONNECT_POINTS", "0")));
  kxSuperArcRecord::Init(&superArc);
  EXPECT_FALSE(Read(Set(k, "SUPER_ARC_LAYS", "2 6")));
  // Another type leaves the map unrouted.
  ASSERT_TRUE(Read(Set(k, "RTE_MAP_TYPE", "OTHER")));
  EXPECT_EQ(rec->type, kxRouteMapNone);
}

TEST_F(MapRoutingTest, AttributeLayoutFromTheSections) {
  Sections rte = {{"RTE1", {{"DEF_VAL", "5"}, {"0", "SPEED_CAT 3"}, {"1", "ST_BIFURCATION 1"}}},
                  {"RTE2", {{"DEF_VAL", "255"}, {"0", "RAMP 2"}}},
                  {"RTE_M", {{"0", "PAVED 1"}}}};
  ASSERT_TRUE(Read(DetailKeys(), rte));
  const kxArcAttrLayout_t& l = rec->layout;
  EXPECT_EQ(l.main[kxAttrSpeedCat].offset, 0);
  EXPECT_EQ(l.main[kxAttrSpeedCat].width, 3);
  EXPECT_EQ(l.main[kxAttrSpeedCat].value, 5);
  EXPECT_EQ(l.main[12].offset, 3);  // ST_BIFURCATION
  EXPECT_EQ(l.main[12].value, 0);
  EXPECT_EQ(l.main[5].byte, 1);  // RAMP
  EXPECT_EQ(l.main[5].value, 3);
  EXPECT_EQ(l.main[kxAttrArTraff].offset, kxArcAttrAbsent);
  EXPECT_EQ(l.defaults[3], 255);  // RTE_M without DEF_VAL
  EXPECT_EQ(l.m[11].value, 1);

  // 3 + 1 + 5 bits overflow the byte; an unknown name or a wide field fails.
  Sections over = rte;
  over[0].keys.push_back({"2", "RAMP 5"});
  EXPECT_FALSE(Read(DetailKeys(), over));
  Sections unknown = rte;
  unknown[1].keys.push_back({"1", "ramp 1"});
  EXPECT_FALSE(Read(DetailKeys(), unknown));
  // RTE3 is read only when it has DEF_VAL.
  Sections third = rte;
  third.push_back({"RTE3", {{"DEF_VAL", "1"}, {"0", "FERRY 1"}}});
  ASSERT_TRUE(Read(DetailKeys(), third));
  EXPECT_EQ(rec->layout.main[10].byte, 2);
  EXPECT_EQ(rec->layout.main[10].value, 1);
}

TEST_F(MapRoutingTest, BuiltInLayoutWithoutRte1DefaultByte) {
  ASSERT_TRUE(Read(DetailKeys(), {{"RTE2", {{"DEF_VAL", "1"}, {"0", "FERRY 1"}}}}));
  const kxArcAttrLayout_t& l = rec->layout;
  EXPECT_EQ(l.defaults[0], 5);
  EXPECT_EQ(l.defaults[1], 3);
  EXPECT_EQ(l.defaults[3], 35);
  EXPECT_EQ(l.main[10].offset, kxArcAttrAbsent);  // FERRY stays absent
  EXPECT_EQ(l.main[kxAttrArTrucks].byte, 1);
  EXPECT_EQ(l.main[kxAttrArTrucks].offset, 1);
  EXPECT_EQ(l.main[kxAttrArTrucks].value, 1);
  EXPECT_EQ(l.main[kxAttrArPedest].offset, kxArcAttrAbsent);
  EXPECT_EQ(l.main[kxAttrArPedest].value, 1);
  EXPECT_EQ(l.m[kxAttrLaneCat].offset, 2);
  EXPECT_EQ(l.m[kxAttrLaneCat].width, 2);
  EXPECT_EQ(l.m[kxAttrSpeedCat].value, 5);
  EXPECT_STREQ(kxArcAttrName(22), "RDS");
  EXPECT_EQ(kxArcAttrName(23), nullptr);
}

}  // namespace
