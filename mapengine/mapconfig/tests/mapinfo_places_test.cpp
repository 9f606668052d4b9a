// The map information reader's place search, 3D and drawing steps over a
// generated two-map set: groups numbered across maps, place databases
// numbered in map order, shared feature types, 3D tables, the state
// abbreviations and engine option 2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kx/mapconfig/engineservices.h"
#include "kx/mapconfig/mapconfig_links.h"
#include "kx/mapconfig/styles.h"
#include "mapset_fixture.h"
#include "text_layer_control.h"

namespace {

// The place engine's side, recording what it is handed.
class RecordingEngine : public kxIPlaceEngineSetup {
 public:
  bool PrepareFeatureTypes(uint16_t map, int32_t count) override {
    featureMaps.push_back(map);
    featureCounts.push_back(count);
    return true;
  }
  bool SetupPhonemes(const char* path, uint16_t map, const char*, int32_t) override {
    phonemes.push_back(std::to_string(map) + ":" + path);
    return !failPhonemes;
  }
  std::vector<uint16_t> featureMaps;
  std::vector<int32_t> featureCounts;
  std::vector<std::string> phonemes;
  bool failPhonemes = false;
};

class MapInfoPlaces : public mapset::MapSetTest {
 protected:
  // A base map of three layers with two configured groups, a place
  // database and shared feature types; an added 3D building map of two
  // layers without a database.
  void BuildSet(const char* share = "1", const char* secondGroups = "0") {
    Config("base",
           {{"LAYERS",
             {{"NUMBER", "3"},
              {"0", "roads r0"},
              {"1", "towns r1"},
              {"2", "parks r2"},
              {"DB_NAME", "places.db"}}},
            {"GROUPS", {{"NUMBER", "2"}, {"0", "1 Streets 0 ( )"}, {"1", "2 Places 1 ( ) 2 ( )"}}},
            {"SEM_TYPES", {{"SHARE_BASEMAP_SEM_TYPES", share}, {"NUMBER", "2"}}},
            {"PHONEMAS", {{"PH_DB", "ph.db"}, {"GRP_REL", "0 1"}}},
            {"MAP_INFO", {{"BND_BOX", "0 10 0 10"}}}});
    Config("city", {{"LAYERS", {{"NUMBER", "2"}, {"0", "house h0"}, {"1", "tower h1"}}},
                    {"MAP_INFO", {{"MAP_IMAGE_TYPE", "3D_BUILDINGS"}, {"BND_BOX", "0 1 0 1"}}},
                    {"GROUPS", {{"NUMBER", secondGroups}, {"0", "0 Empty"}, {"1", "0 Empty2"}}},
                    {"SEM_TYPES", {{"NUMBER", "4"}}},
                    {"3DBUILD_INFO", {{"1_MODEL_PACKAGE", "6"}}}});
    for (const char* base : {"r0", "r1", "r2", "h0", "h1"}) LayerFiles(base);
    WriteImage();
    Entry("base.ini");
    Entry("city.ini");
    context.placeEngine = &engine;
    context.groupAffixes = &affixes;
  }
  // Reads the layers into a catalogue sized as the map loading sizes it.
  void ReadLayers(kxCMapInfoReader& reader) {
    ASSERT_TRUE(reader.PrepareCatalog(catalog));
    tables = std::make_unique<mapset::LayerTables>(reader.LayerTotal());
    ASSERT_TRUE(reader.ReadLayers(catalog, tables->files.data(), tables->drawOrder.data(),
                                  tables->sizeQueues.data(), tables->marks.data(), nullptr));
    ASSERT_TRUE(catalog.SetGroupCount(reader.LayerTotal()));
  }

  RecordingEngine engine;
  kxCGroupAffixes affixes;
  kxCMapCatalog catalog;
  std::unique_ptr<mapset::LayerTables> tables;
};

TEST_F(MapInfoPlaces, GroupsAreNumberedAcrossTheMapsAndReachTheMapRecords) {
  BuildSet();
  if (HasFatalFailure()) return;
  kxCMapInfoReader reader(entries, entryCount, &context);
  ReadLayers(reader);
  if (HasFatalFailure()) return;
  uint16_t total = 0;
  ASSERT_TRUE(reader.ReadGroups(catalog, &total));
  // Base: Streets (layer 0), Places (1, 2); city: one group per layer.
  ASSERT_EQ(total, 4);
  EXPECT_EQ(catalog.GroupCount(), 4);
  const kxGroupInfo_t* g = catalog.Groups();
  EXPECT_EQ(g[0].name, "Streets");
  EXPECT_EQ(g[1].layers, (std::vector<uint16_t>{1, 2}));
  EXPECT_EQ(g[2].name, "house");
  EXPECT_EQ(g[2].number, 2);
  EXPECT_EQ(g[3].layers, (std::vector<uint16_t>{4}));
  EXPECT_EQ(catalog.Layers()[4].group, 3);
  ASSERT_TRUE(reader.ReadMapNames(catalog));
  ASSERT_TRUE(reader.ReadMapInfo(catalog));
  EXPECT_EQ(catalog.GetMapInfo(0)->firstGroup, 0);
  EXPECT_EQ(catalog.GetMapInfo(0)->groupCount, 2);
  EXPECT_EQ(catalog.GetMapInfo(1)->firstGroup, 2);
  EXPECT_EQ(catalog.GetMapInfo(1)->groupCount, 2);

  // The one place database is the base map's; the city map names none.
  kxExternalDbPlan_t plan;
  ASSERT_TRUE(reader.CreateExternalDatabases(catalog, &plan));
  EXPECT_EQ(plan.count, 1);
  EXPECT_EQ(plan.names, reader.Map(0)->InImagePath("places.db"));
  EXPECT_EQ(plan.dbIndex, (std::vector<int16_t>{0, -1}));
  EXPECT_EQ(g[1].dbIndex, 0);
  EXPECT_EQ(g[3].dbIndex, -1);
  EXPECT_EQ(catalog.Layers()[2].dbIndex, 0);

  // Phonemes of every map go to the place engine, the first failure stops.
  ASSERT_TRUE(reader.ReadPhonemes());
  ASSERT_EQ(engine.phonemes.size(), 2u);
  EXPECT_EQ(engine.phonemes[0], "0:" + reader.Map(0)->InImagePath("ph.db"));
  engine.phonemes.clear();
  engine.failPhonemes = true;
  EXPECT_FALSE(reader.ReadPhonemes());
  EXPECT_EQ(engine.phonemes.size(), 1u);
}

TEST_F(MapInfoPlaces, GroupsBeyondOnePerLayerFailTheRead) {
  BuildSet("1", "2");  // the city's two empty groups make 6 groups for 5 layers
  if (HasFatalFailure()) return;
  kxCMapInfoReader reader(entries, entryCount, &context);
  ReadLayers(reader);
  if (HasFatalFailure()) return;
  uint16_t total = 0;
  EXPECT_FALSE(reader.ReadGroups(catalog, &total));
}

TEST_F(MapInfoPlaces, NoMapWithADatabaseGivesNone) {
  Config("solo", {{"LAYERS", {{"NUMBER", "1"}, {"0", "roads s0"}}}});
  LayerFiles("s0");
  WriteImage();
  Entry("solo.ini");
  if (HasFatalFailure()) return;
  kxCMapInfoReader reader(entries, entryCount, &context);
  ReadLayers(reader);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(reader.ReadGroups(catalog, nullptr));
  kxExternalDbPlan_t plan;
  EXPECT_FALSE(reader.CreateExternalDatabases(catalog, &plan));
  EXPECT_EQ(plan.count, 0);
  EXPECT_EQ(catalog.Layers()[0].dbIndex, kxNoIndex);  // -1 as stored
}

TEST_F(MapInfoPlaces, SharedFeatureTypesAreReadFromTheFirstMapOnly) {
  for (const char* share : {"1", "0"}) {
    SCOPED_TRACE(share);
    configs.clear();
    members.clear();
    entryCount = 0;
    engine = RecordingEngine{};
    BuildSet(share);
    if (HasFatalFailure()) return;
    kxCMapInfoReader reader(entries, entryCount, &context);
    ASSERT_TRUE(reader.ReadFeatureTypes());
    if (share[0] == '1') {
      EXPECT_EQ(engine.featureMaps, (std::vector<uint16_t>{0}));
    } else {
      EXPECT_EQ(engine.featureMaps, (std::vector<uint16_t>{0, 1}));
      EXPECT_EQ(engine.featureCounts, (std::vector<int32_t>{2, 4}));
    }
    ImageMount::Shutdown();
  }
}

// The groups' code pairs resolve against their map's semantic types: the
// kind class of the pair's member (the layer's class) and the value. An
// added map sharing the base map's types resolves against the base table.
TEST_F(MapInfoPlaces, GroupCodePairsResolveTheirSemanticTypes) {
  for (const char* clash : {"", "!Again! 1 12 8"}) {
    SCOPED_TRACE(clash);
    configs.clear();
    members.clear();
    entryCount = 0;
    Config("base", {{"LAYERS", {{"NUMBER", "2"}, {"0", "towns t0"}, {"1", "parks t1"}}},
                    {"GROUPS", {{"NUMBER", "1"}, {"0", "2 Places 0 ( 5 6 9 ) 1 ( 7 )"}}},
                    {"SEM_TYPES",
                     {{"SHARE_BASEMAP_SEM_TYPES", "1"},
                      {"NUMBER", "3"},
                      {"0", "!Towns! 2 11 5 11 6"},
                      {"1", "!Parks! 2 12 7 12 8"},
                      {"2", clash}}}});
    Config("more", {{"LAYERS", {{"NUMBER", "1"}, {"0", "villages v0"}}},
                    {"GROUPS", {{"NUMBER", "1"}, {"0", "1 Villages 0 ( 6 )"}}}});
    for (const char* base : {"t0", "t1", "v0"}) LayerFiles(base);
    WriteImage();
    Entry("base.ini");
    Entry("more.ini");
    if (HasFatalFailure()) return;
    kxCMapInfoReader reader(entries, entryCount, &context);
    ReadLayers(reader);
    if (HasFatalFailure()) return;
    // Layer classes are written when the layers open.
    catalog.Layers()[0].layerClass = 11;
    catalog.Layers()[1].layerClass = 12;
    catalog.Layers()[2].layerClass = 11;
    ASSERT_TRUE(reader.ReadGroups(catalog, nullptr));
    // A type listing a pair another type lists fails the read; the others
    // still resolve.
    EXPECT_EQ(reader.ReadFeatureTypes(), clash[0] == 0);
    const kxGroupInfo_t* g = catalog.Groups();
    ASSERT_EQ(g[0].CodePairs().size(), 4u);
    std::vector<int16_t> symbols;
    for (const kxGroupCodePair_t& p : g[0].CodePairs()) symbols.push_back(p.symbol);
    EXPECT_EQ(symbols, (std::vector<int16_t>{0, 0, -1, 1}));  // (11, 9) is no type
    ASSERT_EQ(g[1].name, "Villages");
    ASSERT_EQ(g[1].CodePairs().size(), 1u);
    EXPECT_EQ(g[1].CodePairs()[0].symbol, 0);  // the base map's table, shared
    EXPECT_EQ(reader.FeatureTypes().Table(1), reader.FeatureTypes().Table(0));
    ImageMount::Shutdown();
  }
}

// Receives the marine symbol classes.
struct ClassRecorder : kxISymbolClassTarget {
  void AddLine(const char*) override {}
  void AddCode(uint8_t cls, const char* object, int32_t code) override {
    codes.push_back(std::to_string(cls) + " " + object + " " + std::to_string(code));
  }
  std::vector<std::string> codes;
};

TEST_F(MapInfoPlaces, StyleLegendsNameTheCodesOfTheirFeatureTypes) {
  // The base map's legend: type 0 (line codes 5 and 6) draws as depth lines,
  // type 1 (point code 40) as soundings. The second map has no legend: its
  // attribute maps come from [COLORS4BITS].
  const std::string layer = " 20 1 -1 WHITE MEDIUM_CITIES";
  Config("base", {{"LAYERS", {{"NUMBER", "1"}, {"0", "depth d0" + layer}}},
                  {"FEATURE_TYPES",
                   {{"NUMBER", "2"},
                    {"0", "!Contour! 2 13 5 13 6"},
                    {"1", "!Sounding! 1 11 40"},
                    {"LEGEND", "2 0 BLUE MDEPTH_LINE 1 RED MSOUNDING_POINT"}}},
                  {"MAP_INFO", {{"BND_BOX", "0 10 0 10"}}}});
  Config("more", {{"LAYERS", {{"NUMBER", "1"}, {"0", "lines m0" + layer}}},
                  {"COLORS4BITS", {{"ATTR2LINE", "1 7 BLUE MDEPTH_LINE"}}},
                  {"MAP_INFO", {{"BND_BOX", "0 1 0 1"}}}});
  for (const char* base : {"d0", "m0"}) LayerFiles(base);
  WriteImage();
  Entry("base.ini");
  Entry("more.ini");
  if (HasFatalFailure()) return;
  kxCMapInfoReader reader(entries, entryCount, &context);
  ReadLayers(reader);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(reader.ReadGroups(catalog, nullptr));
  ASSERT_TRUE(reader.ReadFeatureTypes());
  ASSERT_TRUE(reader.ReadMapNames(catalog));
  ASSERT_TRUE(reader.ReadMapInfo(catalog));
  int32_t codes[8];
  kxStyleTable* base = catalog.GetMapInfo(0)->styleTable;
  ASSERT_NE(base, nullptr);
  ASSERT_EQ(base->CodesUsingSymbol(13, kxLookupSymbolName("MDEPTH_LINE"), codes, 8), 2);
  EXPECT_EQ(codes[0], 5);
  EXPECT_EQ(codes[1], 6);
  ClassRecorder target;
  reader.ReadSymbolClasses(&target, catalog);
  EXPECT_EQ(target.codes, (std::vector<std::string>{"11 DEPTH_SPT 40", "13 DEPTH_LINE 5",
                                                    "13 DEPTH_LINE 6", "13 DEPTH_LINE 7"}));
}

TEST_F(MapInfoPlaces, ThreeDTablesOfEveryMap) {
  BuildSet();
  if (HasFatalFailure()) return;
  kxCMapInfoReader reader(entries, entryCount, &context);
  ReadLayers(reader);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(reader.ReadMapNames(catalog));  // the image types are known now
  std::vector<kx3DPackages_t> pairs(reader.LayerTotal());
  ASSERT_TRUE(reader.Read3DPackages(pairs.data()));
  EXPECT_EQ(pairs[0].model, 255);  // not a 3D map
  EXPECT_EQ(pairs[3].model, 0);    // the 3D map's defaults
  EXPECT_EQ(pairs[3].texture, 1);
  EXPECT_EQ(pairs[4].model, 6);
  kxCMapScaleTableSet levels(reader.LayerTotal());
  ASSERT_TRUE(reader.Read3DLevels(&levels));
  EXPECT_TRUE(levels.complete);
  EXPECT_EQ(levels.Single(4).RowCount(), 5);
  kxCMapScaleTableSet tooSmall(2);
  EXPECT_FALSE(reader.Read3DLevels(&tooSmall));
  EXPECT_FALSE(tooSmall.complete);
}

TEST_F(MapInfoPlaces, TheLayerControlTakesEngineOptionTwoIntoTheDrawing) {
  BuildSet();
  if (HasFatalFailure()) return;
  context.engineOption = [](int32_t id) { return id == 2 ? 0 : -1; };
  kxCMapInfoReader reader(entries, entryCount, &context);
  ReadLayers(reader);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(reader.ReadMapNames(catalog));
  kxDrawingGlobals().areaOption = 1;
  TextLayerControl control;
  ASSERT_TRUE(reader.ReadDrawingTables(&control, nullptr, catalog, tables->drawOrder.data()));
  EXPECT_EQ(kxDrawingGlobals().areaOption, 0);
  kxDrawingGlobals().areaOption = 1;
}

// The state abbreviations: a configured list, or the built-in table.
TEST(StateAbbreviations, ConfiguredListsAndTheBuiltInTable) {
  struct Case {
    const char* text;
    int32_t first, last;
    bool builtIn;
    int32_t id;
    const char* expected;
  } cases[] = {
      {"AB \"\" CD", 1, 3, false, 3, "CD"},
      {"AB \"\" CD", 1, 3, false, 2, ""},
      {"", 1, 3, true, 6, "CA"},
      {nullptr, 0, 0, true, 56, "WY"},
      {"AL AK CO CT DE DC FL GA HI", 1, 9, true, 74, "DNK"},
      {"XX", 5, 4, true, 1, "AL"},                     // an empty range
      {"XX", -2000000000, 2000000000, true, 2, "AK"},  // a damaged huge range
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    std::unique_ptr<kxAbbreviationList> list(kxAbbreviationListCreate(c.text, c.first, c.last));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->builtIn, c.builtIn);
    const int32_t at = c.id - list->first;
    ASSERT_GE(at, 0);
    ASSERT_LT(at, static_cast<int32_t>(list->names.size()));
    EXPECT_EQ(list->names[at], c.expected);
  }
  // The state converter turns a number into its abbreviation.
  std::unique_ptr<kxAbbreviationList> builtIn(kxAbbreviationListCreate("", 0, 0));
  kxCFieldConverterTable table;
  ASSERT_TRUE(table.Create({2}, builtIn.get()));
  ASSERT_TRUE(table.SetConverter(0, 1, kxConverterNumber("STATE_IND_FLD")));
  char text[8] = "48";
  table.Convert(0, 1, text, sizeof text);
  EXPECT_STREQ(text, "TX");
}

}  // namespace
