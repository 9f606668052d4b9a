// The readers built beside the map configuration, fed by a generated map
// set through the configuration objects: marine symbol classes, 3D packages
// and the place database's paths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kx/filehooks.h"
#include "kx/mapconfig/buildings3d.h"
#include "kx/mapconfig/mapconfig_links.h"
#include "kx/names/affixes.h"
#include "kx/names/collation.h"
#include "mapset_fixture.h"

namespace {

// The place search side of the set-up, not asked for here.
class PathsOnly : public kxCMapConfigPlaceSetup {
 public:
  using kxCMapConfigPlaceSetup::kxCMapConfigPlaceSetup;
  bool SetAddedFields(kxGroupInfo_t&, const char*) override { return true; }
  bool SetCategories(kxGroupInfo_t&, const char*) override { return true; }
  bool RegisterExternalDbs(uint16_t, ConfigFile*) override { return true; }
  bool BindImage(ConfigFile*, uint16_t) override { return true; }
  bool PrepareFeatureTypes(uint16_t, int32_t) override { return true; }
  bool ParseFeatureType(uint16_t, int32_t, const char*) override { return true; }
  bool SetupPhonemes(const char* path, uint16_t, const char*, int32_t) override {
    phonemes = path;
    return true;
  }
  std::string phonemes;
};

class MapConfigLinksTest : public mapset::MapSetTest {
 protected:
  void BuildSet() {
    Config("base",
           {{"LAYERS",
             {{"NUMBER", "2"}, {"0", "depth b0"}, {"1", "sound b1"}, {"DB_NAME", "places.db"}}},
            {"POI", {{"POI_CONFIG", "bpoi.ini"}}},
            {"PHONEMAS", {{"PH_DB", "ph\\names.db"}, {"GRP_REL", "0 1"}}},
            {"GA_INFO",
             {{"NUMBER", "2"}, {"0", "!DEPTH_SPT! 2 11 5 11 7"}, {"1", "!DEPTH_LINE! 1 13 9"}}}});
    Config("bpoi", {{"LAYERS", {{"NUMBER", "1"}, {"0", "poi0 bp0"}}}});
    Config("city", {{"LAYERS", {{"NUMBER", "2"}, {"0", "house h0"}, {"1", "tower h1"}}},
                    {"MAP_INFO", {{"MAP_IMAGE_TYPE", "3D_BUILDINGS"}}},
                    {"3DBUILD_INFO", {{"1_MODEL_PACKAGE", "6"}}}});
    for (const char* base : {"b0", "b1", "bp0", "h0", "h1"}) LayerFiles(base);
    WriteImage();
    Entry("base.ini");
    Entry("city.ini");
  }
};

}  // namespace

TEST_F(MapConfigLinksTest, ReadersFollowTheSetsNumberingAndFiles) {
  BuildSet();
  if (HasFatalFailure()) return;
  kxCMapInfoReader reader(entries, entryCount, &context);
  ASSERT_EQ(reader.MapCount(), 2);
  kxCMapCatalog catalog;
  ASSERT_TRUE(reader.PrepareCatalog(catalog));
  mapset::LayerTables t(reader.LayerTotal());
  kxCUnpackTableRegistry registry;
  ASSERT_TRUE(reader.ReadLayers(catalog, t.files.data(), t.drawOrder.data(), t.sizeQueues.data(),
                                t.marks.data(), &registry));
  ASSERT_TRUE(reader.ReadMapNames(catalog));

  // GA_INFO of the basic format fills the marine decoder table.
  kxCMarineDecoderTable marine;
  kxCMarineClassTarget target(marine);
  reader.ReadSymbolClasses(&target, catalog);
  EXPECT_EQ(marine.CodeKind(11, 5), kxMarineSounding);
  EXPECT_EQ(marine.CodeKind(11, 7), kxMarineSounding);
  EXPECT_EQ(marine.CodeKind(13, 9), kxMarineDepthLine);
  EXPECT_EQ(marine.CodeKind(11, 8), 255);
  EXPECT_EQ(marine.CodeKind(12, 10), 255);  // beyond NUMBER
  EXPECT_EQ(marine.Decoder(kxMarineContour), nullptr);

  // The base map: two main layers and a POI layer from 0; the city map
  // after them, a 3D building map.
  const kxMapConfigPlace_t base = kxMapConfigPlaceOf(*reader.Map(0));
  EXPECT_EQ(base.firstLayer, 0);
  EXPECT_EQ(base.layerCount, 3);
  EXPECT_EQ(base.mainLayers, 2);
  EXPECT_TRUE(base.baseMap);
  ASSERT_NE(base.poi, nullptr);
  const kxMapConfigPlace_t city = kxMapConfigPlaceOf(*reader.Map(1));
  EXPECT_EQ(city.firstLayer, 3);
  EXPECT_EQ(city.layerCount, 2);
  EXPECT_EQ(city.imageType, kxImageType3DBuildings);
  EXPECT_FALSE(city.baseMap);

  std::vector<kx3DPackages_t> pairs(reader.LayerTotal());
  kxRead3DPackages(base, pairs.data());
  kxRead3DPackages(city, pairs.data());
  EXPECT_EQ(pairs[0].model, 255);
  EXPECT_EQ(pairs[3].model, 0);
  EXPECT_EQ(pairs[3].texture, 1);
  EXPECT_EQ(pairs[4].model, 6);
  kxCMapScaleTableSet levels(reader.LayerTotal());
  EXPECT_TRUE(kxRead3DLevels(city, &levels));
  EXPECT_EQ(levels.Single(4).RowCount(), 5);
  EXPECT_EQ(levels.Single(0).RowCount(), 0);

  // The place database and phoneme names resolve inside the map's image.
  PathsOnly setup(*reader.Map(0));
  kxCPlaceSearchConfig places(base, setup);
  ASSERT_TRUE(catalog.SetGroupCount(10));
  uint16_t groups = 0;
  ASSERT_TRUE(places.ReadGroups(catalog.Layers(), catalog.Groups(), 10, 0, &groups));
  ASSERT_EQ(groups, 3);
  EXPECT_EQ(catalog.Groups()[0].name, "POI_BASE");
  EXPECT_EQ(catalog.Groups()[0].layers, (std::vector<uint16_t>{2}));
  EXPECT_EQ(catalog.Groups()[1].name, "depth");
  EXPECT_EQ(catalog.Layers()[1].group, 2);
  std::string dbPath;
  ASSERT_TRUE(places.ReadPlaceDatabase(catalog.Layers(), catalog.Groups(), 0, &dbPath, nullptr,
                                       nullptr, nullptr, nullptr));
  EXPECT_EQ(dbPath, reader.Map(0)->InImagePath("places.db"));
  EXPECT_EQ(catalog.Groups()[2].dbIndex, 0);
  EXPECT_NE(dbPath.find("places.db"), std::string::npos);
  ASSERT_TRUE(places.ReadPhonemes());
  EXPECT_EQ(setup.phonemes, reader.Map(0)->InImagePath("ph\\names.db"));
}

// Sort orders and affixes of the groups come from the real services: a
// "#" sort-order file is loaded from the map's image, one naming a folder
// above or a root is not, and the group's affixes split a typed name.
TEST_F(MapConfigLinksTest, GroupsGetLoadedSortOrdersAndAffixes) {
  static kxFileHooks_t fileHooks;  // kept by pointer after the test
  fileHooks = hooks;
  kxSetFileHooks(&fileHooks);  // referenced files are read through them
  Config("base", {{"LAYERS", {{"NUMBER", "2"}, {"0", "streets s0"}, {"1", "towns s1"}}},
                  {"GROUPS",
                   {{"NUMBER", "7"},
                    {"0", "1 streets 0 ( )"},
                    {"0_SORT_ORDER", "#order.srt"},
                    {"0_PREFIXES", "3 West North East"},
                    {"0_A_PREFIXES", "#abbr.txt"},
                    {"0_TYPES", "#types.txt"},
                    {"1", "1 towns 1 ( )"},
                    {"1_SORT_ORDER", "#..\\order.srt"},
                    {"2", "0 g2"},
                    {"2_SORT_ORDER", "#\\order.srt"},
                    {"3", "0 g3"},
                    {"3_SORT_ORDER", "composite_key"},
                    {"3_SUFFIXES", "2 North"},
                    {"4", "0 g4"},
                    {"4_TYPES", "#types.txt"},
                    {"4_A_TYPES", "#abbr4.txt"},
                    {"5", "0 g5"},
                    {"5_TYPES", "#types.txt"},
                    {"5_A_TYPES", "#abbr5.txt"},
                    {"6", "0 g6"},
                    {"6_TYPES", "#types.txt"},
                    {"6_A_TYPES", "#abbr4.txt"}}}});
  for (const char* base : {"s0", "s1"}) LayerFiles(base);
  // Two sections: letters of either case weigh alike first, apart second.
  kxtest::Bytes order{2};
  for (int level = 0; level < 2; ++level)
    for (int c = 0; c < 256; ++c)
      order.push_back(static_cast<uint8_t>(level == 0 && c >= 'a' && c <= 'z' ? c - 32 : c));
  Member("order.srt", order);
  const std::string abbreviations = "3\r\nN\t1\r\nE\t2\r\nW\t0\r\n",
                    types = "2\r\nStreet\r\nAvenue";
  Member("abbr.txt", kxtest::Bytes(abbreviations.begin(), abbreviations.end()));
  Member("types.txt", kxtest::Bytes(types.begin(), types.end()));
  const std::string road = "1\r\nRd\t0", avenue = "1\r\nAv\t1";
  Member("abbr4.txt", kxtest::Bytes(road.begin(), road.end()));
  Member("abbr5.txt", kxtest::Bytes(avenue.begin(), avenue.end()));
  WriteImage();
  Entry("base.ini");
  if (HasFatalFailure()) return;

  kxCMapInfoReader reader(entries, entryCount, &context);
  ASSERT_EQ(reader.MapCount(), 1);
  kxCMapCatalog catalog;
  ASSERT_TRUE(reader.PrepareCatalog(catalog));
  mapset::LayerTables t(reader.LayerTotal());
  ASSERT_TRUE(reader.ReadLayers(catalog, t.files.data(), t.drawOrder.data(), t.sizeQueues.data(),
                                t.marks.data(), nullptr));
  ASSERT_TRUE(catalog.SetGroupCount(10));
  PathsOnly setup(*reader.Map(0));
  kxCPlaceSearchConfig places(kxMapConfigPlaceOf(*reader.Map(0)), setup);
  uint16_t groups = 0;
  ASSERT_TRUE(places.ReadGroups(catalog.Layers(), catalog.Groups(), 10, 0, &groups));
  ASSERT_EQ(groups, 7);
  const kxGroupInfo_t* g = catalog.Groups();

  ASSERT_EQ(kxCSortOrderTable::Count(), 1);
  EXPECT_EQ(g[0].sortOrder, 3);
  EXPECT_EQ(std::string(kxCSortOrderTable::At(0)->name.c_str()),
            reader.Map(0)->InImagePath("order.srt"));
  EXPECT_EQ(g[1].sortOrder, 0);  // above the map's folder
  EXPECT_EQ(g[2].sortOrder, 0);  // from the root
  EXPECT_EQ(g[3].sortOrder, 1);

  ASSERT_NE(g[0].affixes, nullptr);
  char stored[43];
  kxCCollation collation;
  collation.Select(g[0].sortOrder);
  ASSERT_TRUE(
      g[0].affixes->SplitName("n main street", stored, nullptr, nullptr, nullptr, collation, true));
  EXPECT_STREQ(stored, "main\x09Street\x10North");
  EXPECT_EQ(g[1].affixes, nullptr);
  EXPECT_EQ(g[3].affixes, nullptr);  // a list that does not parse drops the affixes

  // Lists from the same files are shared; other abbreviations make their own.
  ASSERT_NE(g[4].affixes, nullptr);
  ASSERT_NE(g[5].affixes, nullptr);
  ASSERT_NE(g[6].affixes, nullptr);
  const kxCAffixList* types4 = g[4].affixes->List(kxCNameAffixes::kTypes);
  EXPECT_EQ(types4, g[6].affixes->List(kxCNameAffixes::kTypes));
  EXPECT_NE(types4, g[5].affixes->List(kxCNameAffixes::kTypes));
  ASSERT_EQ(types4->Count(), 3);
  EXPECT_EQ(types4->words[2], "Rd");
  EXPECT_EQ(g[5].affixes->List(kxCNameAffixes::kTypes)->words[2], "Av");
  kxCSortOrderTable::Clear();
  kxCAffixListCache::Clear();
}
