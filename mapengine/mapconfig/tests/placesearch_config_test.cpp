// Place search configuration of a map: groups, affixes, file references,
// the place database and its tables, field interpreters, feature types and
// phonemes, with what is handed to the place search recorded.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kx/configfile.h"
#include "kx/enginefile.h"
#include "kx/enginelock.h"
#include "kx/filehooks.h"
#include "kx/fileservice.h"
#include "kx/heap.h"
#include "kx/imagepath.h"
#include "kx/mapconfig/placesearch_config.h"
#include "kxtest/mapfiles.h"
#include "kxtest/engineheap.h"

namespace {

using Keys = std::vector<std::pair<std::string, std::string>>;

// Records every hand-over; in-image paths are the device paths themselves.
class Recorder : public kxIPlaceSearchSetup {
 public:
  // Records the text, then lets the base class do the real parsing, so the tests can check the
  // filled groups too. The other overrides answer by themselves.
  bool ParseGroup(kxGroupInfo_t& group, const char* text, uint8_t* marks, kxLayerInfo_t* layers,
                  uint16_t layerCount, uint16_t number, uint16_t firstLayer) override {
    groupTexts.push_back(text);
    return kxIPlaceSearchSetup::ParseGroup(group, text, marks, layers, layerCount, number,
                                           firstLayer);
  }
  bool SetAddedFields(kxGroupInfo_t& g, const char* text) override {
    log.push_back("fields " + std::to_string(g.number) + " " + text);
    return true;
  }
  bool SetCategories(kxGroupInfo_t& g, const char* text) override {
    log.push_back("categories " + std::to_string(g.number) + " " + text);
    return true;
  }
  // A null text is logged as null, which keeps a file that could not be read apart from an empty
  // value. path must not be null, as it is appended to a string.
  void SetAffixes(kxGroupInfo_t& g, const char* text, const char* second, int32_t kind,
                  bool fromFile, const char* path) override {
    log.push_back("affixes " + std::to_string(g.number) + " " + std::to_string(kind) + " [" +
                  (text ? text : "null") + "] [" + (second ? second : "null") + "] " +
                  (fromFile ? "file " : "value ") + path);
  }
  void SetApostropheAsSpace(kxGroupInfo_t& g, int32_t value) override {
    log.push_back("apostrophe " + std::to_string(g.number) + " " + std::to_string(value));
  }
  int32_t SortOrderByName(const char* name) override {
    const std::string n = name;
    if (n == "NO_CASE" || n.empty()) return 0;
    if (n == "COMPOSITE_KEY") return 1;
    if (n == "CASE") return 2;
    return n == "GREEK" ? 3 : 0;
  }
  // SortOrderByName cannot give 4, so a group with sort order 4 must have got it from a file.
  int32_t SortOrderFromFile(const char* path) override {
    log.push_back(std::string("sort file ") + path);
    return 4;
  }
  bool RegisterExternalDbs(uint16_t map, ConfigFile* file) override {
    log.push_back("external " + std::to_string(map) + " " + file->GetName());
    return true;
  }
  bool BindImage(ConfigFile* file, uint16_t map) override {
    log.push_back("bind " + std::to_string(map) + " " + file->GetName());
    return true;
  }
  bool PrepareFeatureTypes(uint16_t map, int32_t count) override {
    log.push_back("types " + std::to_string(map) + " " + std::to_string(count));
    return true;
  }
  // Fails for the text "bad" alone, which lets a test see whether reading goes on after a failed
  // type.
  bool ParseFeatureType(uint16_t, int32_t n, const char* text) override {
    log.push_back("type " + std::to_string(n) + " " + text);
    return std::string(text) != "bad";
  }
  bool SetupPhonemes(const char* path, uint16_t map, const char* relation,
                     int32_t language) override {
    log.push_back(std::string("phonemes [") + path + "] " + std::to_string(map) + " [" + relation +
                  "] " + std::to_string(language));
    return true;
  }
  // A value containing ".." is refused with an empty string; others go under \Maps\, so places.db
  // becomes \Maps\places.db.
  std::string ResolvePath(const char* value) override {
    return std::string(value).find("..") != std::string::npos ? ""
                                                              : "\\Maps\\" + std::string(value);
  }
  std::string InImagePath(const std::string& name) override { return name; }

  std::vector<std::string> groupTexts;
  std::vector<std::string> log;
};

class PlaceSearchConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kxEngineLockTableInitStandalone();
    static kxFileHooks_t hooks{};  // kept by pointer
    kxGetEngineFileHooks(&hooks);
    kxCEngineFile::InstallHooks(&hooks);
    kxSetFileHooks(&hooks);  // referenced files are read through them
    kxtest::UseEngineHeap(region);
    ASSERT_TRUE(catalog.SetLayerCount(20));
    ASSERT_TRUE(catalog.SetGroupCount(20));
    names.reserve(20);  // the layers point into the names
    // Short strings hold their characters inside the vector's elements, so a reallocation would
    // leave the earlier name pointers dangling. dbRef starts at 100 to differ from the layer
    // number: layer 5 has 105.
    for (int i = 0; i < 20; ++i) {
      names.push_back("layer" + std::to_string(i));
      catalog.Layers()[i].name = names.back().c_str();
      catalog.Layers()[i].dbRef = static_cast<int16_t>(100 + i);
    }
  }
  // The mounts, the path table and the heap hooks are shared by the whole process, so they are
  // undone here for the next test.
  void TearDown() override {
    ImageMount::Shutdown();
    kxCPathTable::Clear();
    kxMemResetHooks();
  }
  // A map from global layer 3 with the given main and POI sections (no POI
  // file when poi is empty).
  kxMapConfigPlace_t Map(uint16_t mainLayers, uint16_t layerCount,
                         const std::vector<kxtest::IniSection>& main,
                         const std::vector<kxtest::IniSection>& poi = {}) {
    root.Write("\\Maps\\map.ini", kxtest::BuildIni(main));
    // Replacing mainFile destroys the file object of the previous call. A configuration made from
    // an earlier Map result then holds a dangling pointer, so a test must be done with it before
    // calling Map again.
    mainFile = std::make_unique<ConfigFile>();
    EXPECT_TRUE(mainFile->Open("\\Maps\\map.ini"));
    kxMapConfigPlace_t m;
    m.main = mainFile.get();
    if (!poi.empty()) {
      root.Write("\\Maps\\poi.ini", kxtest::BuildIni(poi));
      poiFile = std::make_unique<ConfigFile>();
      EXPECT_TRUE(poiFile->Open("\\Maps\\poi.ini"));
      m.poi = poiFile.get();
    }
    m.mapIndex = 2;
    // A nonzero start keeps map numbers apart from catalogue numbers: layer 1 of the map is layer
    // 4 of the catalogue.
    m.firstLayer = 3;
    m.layerCount = layerCount;
    m.mainLayers = mainLayers;
    m.layersFolder = "\\Maps\\layers\\";
    return m;
  }
  kxGroupInfo_t& Group(int i) { return catalog.Groups()[i]; }

  kxtest::DeviceRoot root;
  std::vector<uint8_t> region = std::vector<uint8_t>(1 << 20);
  std::unique_ptr<ConfigFile> mainFile, poiFile;
  kxCMapCatalog catalog;
  std::vector<std::string> names;
  Recorder rec;
};

}  // namespace

// NUMBER says 3, but entry 1 is missing, so reading ends there and entry 2 is not parsed. Entry 0
// names map layer 1, which is 3 + 1 = 4 in the catalogue. The map's groups start at 5, and there
// are four: the configured one and one for each of the three layers left over.
TEST_F(PlaceSearchConfigTest, ConfiguredGroupsStopAtTheFirstEmptyOneAndLayersLeftGetTheirOwn) {
  kxMapConfigPlace_t m = Map(4, 4,
                             {{"GROUPS",
                               {{"NUMBER", "3"},
                                {"NEW_DB_FLD_LOGIC", "258"},
                                {"0", "1 Streets 1 ( 3 )"},
                                {"0_ADD_FLDS", "2 4 5"},
                                {"0_ADDRESS_INFO", "1"},
                                {"0_SORT_ORDER", "GREEK"},
                                {"2", "1 Never 2 ( 0 )"}}}});
  kxCPlaceSearchConfig cfg(m, rec);
  uint16_t count = 0;
  ASSERT_TRUE(cfg.ReadGroups(catalog.Layers(), catalog.Groups(), 20, 5, &count));
  ASSERT_EQ(count, 4);
  EXPECT_EQ(rec.groupTexts, (std::vector<std::string>{"1 Streets 1 ( 3 )"}));
  EXPECT_EQ(Group(5).name, "Streets");
  EXPECT_EQ(Group(5).layers, (std::vector<uint16_t>{4}));
  EXPECT_EQ(Group(5).mapIndex, 2);
  // 258 is 256 + 2, and only the low byte is kept.
  EXPECT_EQ(Group(5).newFieldLogic, 2);
  EXPECT_EQ(Group(5).addressInfo, 1);
  EXPECT_EQ(Group(5).properlySorted, 0);
  EXPECT_EQ(Group(5).sortOrder, 3);
  // Layers 0, 2 and 3 of the map: one group each, named after the layer.
  const struct {
    int group;
    uint16_t layer;
  } singles[] = {{6, 3}, {7, 5}, {8, 6}};
  // Map layers 0, 2 and 3 are 3, 5 and 6 in the catalogue and get groups 6, 7 and 8 in that order.
  // Each group copies the reference of its layer, so layer 5 gives 105.
  for (auto s : singles) {
    EXPECT_EQ(Group(s.group).name, names[s.layer]);
    EXPECT_EQ(Group(s.group).layers, (std::vector<uint16_t>{s.layer}));
    EXPECT_EQ(Group(s.group).layerRefs, (std::vector<int16_t>{int16_t(100 + s.layer)}));
    EXPECT_EQ(Group(s.group).dbRef, 100 + s.layer);
    EXPECT_EQ(Group(s.group).mapIndex, 2);
    EXPECT_EQ(catalog.Layers()[s.layer].group, s.group);
  }
  EXPECT_EQ(catalog.Layers()[4].group, 5);  // in the configured group
  EXPECT_EQ(rec.log, (std::vector<std::string>{"fields 5 2 4 5", "external 2 \\Maps\\map.ini"}));
}

TEST_F(PlaceSearchConfigTest, PoiLayersMakeOneGroupFromABuiltDefinition) {
  // Five of the seven layers belong to the main file, so map layers 5 and 6 are the POI ones, 8
  // and 9 in the catalogue. They share one group whose definition is composed, not read: the layer
  // count, a name, then each layer with a 0 in brackets.
  kxMapConfigPlace_t m = Map(5, 7, {{"GROUPS", {{"NUMBER", "0"}}}},
                             {{"VARDO_DB", {{"NO_NAMES", "1"}, {"SORT_ORDER", "COMPOSITE_KEY"}}},
                              {"CATEGORIES", {{"CAT_DISTRIBUTION", "3 1 2 3"}}}});
  {
    kxCPlaceSearchConfig cfg(m, rec);
    uint16_t count = 0;
    ASSERT_TRUE(cfg.ReadGroups(catalog.Layers(), catalog.Groups(), 20, 0, &count));
    EXPECT_EQ(count, 6);  // the POI group and five single ones
    EXPECT_EQ(rec.groupTexts, (std::vector<std::string>{"2 POI_BASE  5 ( 0 ) 6 ( 0 ) "}));
    EXPECT_EQ(Group(0).layers, (std::vector<uint16_t>{8, 9}));
    EXPECT_EQ(Group(0).noNames, 1);
    EXPECT_EQ(Group(0).sortOrder, 1);
    // The last main layer is 3 + 4 = 7. It lands in group 5 because the POI group comes before the
    // single ones.
    EXPECT_EQ(Group(5).layers, (std::vector<uint16_t>{7}));
    EXPECT_EQ(rec.log,
              (std::vector<std::string>{"external 2 \\Maps\\map.ini", "categories 0 3 1 2 3",
                                        "external 2 \\Maps\\poi.ini", "bind 2 \\Maps\\poi.ini"}));
  }
  rec.groupTexts.clear();
  // A map that is not the base map gets the group name POI_#2 in place of POI_BASE; the layer part
  // of the text stays the same.
  m.baseMap = false;
  kxCPlaceSearchConfig added(m, rec);
  uint16_t count = 0;
  ASSERT_TRUE(added.ReadGroups(catalog.Layers(), catalog.Groups(), 20, 10, &count));
  EXPECT_EQ(rec.groupTexts, (std::vector<std::string>{"2 POI_#2  5 ( 0 ) 6 ( 0 ) "}));
  // A catalogue without room for the map's groups refuses them.
  kxCPlaceSearchConfig full(m, rec);
  // The map needs six groups from 10 on, so 16 places. That fits in the 20 given above but not in
  // 15.
  EXPECT_FALSE(full.ReadGroups(catalog.Layers(), catalog.Groups(), 15, 10, &count));
}

TEST_F(PlaceSearchConfigTest, SortOrdersAndAffixesFromReferencedFiles) {
  root.Write("\\Maps\\layers\\pre.txt", std::string("van der"));
  // A value starting with # names a file in the layers folder; other values are the text itself.
  // The prefixes take the main text from a file and the added A_ text from the value, the types
  // the other way round.
  kxMapConfigPlace_t m = Map(1, 1,
                             {{"GROUPS",
                               {{"NUMBER", "2"},
                                {"0", "1 A 0 ( )"},
                                {"0_SORT_ORDER", "#sort.srt"},
                                {"0_PREFIXES", "#pre.txt"},
                                {"0_A_PREFIXES", "mr mrs"},
                                {"0_PREF_APOSTROPHE_AS_SPACE", "1"},
                                {"0_SUFFIXES", "#missing.txt"},
                                {"0_TYPES", "st rd"},
                                {"0_A_TYPES", "#pre.txt"},
                                {"1", "0 B"},
                                {"1_SORT_ORDER", "#..\\sort.srt"}}}});
  kxCPlaceSearchConfig cfg(m, rec);
  uint16_t count = 0;
  ASSERT_TRUE(cfg.ReadGroups(catalog.Layers(), catalog.Groups(), 20, 0, &count));
  EXPECT_EQ(Group(0).sortOrder, 4);
  EXPECT_EQ(Group(1).sortOrder, 0);  // a name leaving the folder is not loaded
  // Prefixes are kind 0, suffixes 1 and types 2. The word file or value describes the first text
  // only: the types line says value although its added text comes from a file. The path argument
  // joins two parts with |, where a file gives its path, a literal first text nothing and a
  // literal added text itself. A missing file is still handed over, with a null text.
  EXPECT_EQ(rec.log,
            (std::vector<std::string>{
                "sort file \\Maps\\layers\\sort.srt",
                "affixes 0 0 [van der] [mr mrs] file "
                "\\Maps\\layers\\pre.txt|mr mrs",
                "apostrophe 0 1", "affixes 0 1 [null] [null] file \\Maps\\layers\\missing.txt",
                "affixes 0 2 [st rd] [van der] value |\\Maps\\layers\\pre.txt",
                "external 2 \\Maps\\map.ini"}));

  std::string path;
  // Without the leading # the text is no reference, so the call fails and gives no path.
  EXPECT_FALSE(cfg.ResolveFileRef("pre.txt", path));
  EXPECT_TRUE(path.empty());
  // Refused are names that step up a folder, at the start or further in, and names beginning with
  // two backslashes.
  for (const char* refused : {"#..\\pre.txt", "#a\\..\\pre.txt", "#\\\\host\\share\\x"})
    EXPECT_FALSE(cfg.ResolveFileRef(refused, path)) << refused;
  EXPECT_EQ(cfg.ReadFileRef("#pre.txt").value_or("none"), "van der");
  EXPECT_FALSE(cfg.ReadFileRef("#gone.txt").has_value());
}

TEST_F(PlaceSearchConfigTest, PlaceDatabaseAndItsTables) {
  kxMapConfigPlace_t m = Map(2, 2,
                             {{"LAYERS", {{"DB_NAME", "places.db"}, {"HELP_INDEX", "7"}}},
                              {"TABLES",
                               {{"ZIP_TABLE", "3 1 4 5"},
                                {"ZIP_TABLE_SORT", "COMPOSITE_KEY"},
                                {"ZIPSTR_RULE", "USA"},
                                {"ZIP_TABLE_SORT_ORDER", "CI ST SE ZI"},
                                {"PLACE_TABLE_USE_ZIP_INDEX", "5"}}},
                              {"SIMPLE_ADDRESS_INFO", {{"INFO", "1 0 2 3"}}}});
  m.poiIndex = 9;
  kxCPlaceSearchConfig cfg(m, rec);
  uint16_t count = 0;
  // ReadGroups comes first because cfg remembers the group range from it. ReadPlaceDatabase is not
  // told where the groups start, yet it marks groups 4 and 5 and reports 4 as the first.
  ASSERT_TRUE(cfg.ReadGroups(catalog.Layers(), catalog.Groups(), 20, 4, &count));
  std::string dbPath;
  int16_t poi = 0;
  int32_t help = 0;
  kxCPlaceSearchConfig::PlaceTables tables;
  kxAddressInfo_t simple;
  ASSERT_TRUE(cfg.ReadPlaceDatabase(catalog.Layers(), catalog.Groups(), 1, &dbPath, &poi, &help,
                                    &tables, &simple));
  EXPECT_EQ(dbPath, "\\Maps\\places.db");
  EXPECT_EQ(poi, 9);
  EXPECT_EQ(help, 7);
  // ZIP_TABLE "3 1 4 5" reads as table 3 and one pair, 4 and 5. A table without a key, like the
  // marine one, gets 65535.
  EXPECT_EQ(tables.postcode.table, 3);
  ASSERT_EQ(tables.postcode.PairCount(), 1);
  EXPECT_EQ(tables.postcode.pairs[0], (std::pair<int16_t, int16_t>{4, 5}));
  EXPECT_EQ(tables.marine.table, 65535);
  EXPECT_EQ(tables.sortOrder, 1);
  EXPECT_EQ(tables.postcodeRule, 0);
  EXPECT_EQ(tables.postcodeSortOrder, 2);
  EXPECT_EQ(tables.postcodeUsesPlaceIndex, 0);
  // The configured 5 is stored as 1, because the field is a plain yes or no.
  EXPECT_EQ(tables.placeUsesPostcodeIndex, 1);
  ASSERT_EQ(simple.triples.size(), 1u);
  EXPECT_EQ(simple.triples[0].v[2], 3);
  EXPECT_EQ(simple.firstGroup, 4);
  // The index 1 passed to the call goes into the map's own layers, 3 and 4, and its own two
  // groups.
  for (int l = 3; l < 5; ++l) EXPECT_EQ(catalog.Layers()[l].dbIndex, 1);
  EXPECT_EQ(Group(4).dbIndex, 1);
  EXPECT_EQ(Group(5).dbIndex, 1);
  EXPECT_EQ(Group(6).dbIndex, -1);  // not the map's

  // Defaults: the rule and sort order texts must match exactly.
  kxCPlaceSearchConfig lower(
      Map(2, 2, {{"LAYERS", {{"DB_NAME", "places.db"}}}, {"TABLES", {{"ZIPSTR_RULE", "usa"}}}}),
      rec);
  // Null layers, groups and outputs are accepted, so a caller can ask for the tables alone. The
  // lower-case "usa" does not match and leaves rule 1 instead of the 0 that "USA" gave.
  ASSERT_TRUE(
      lower.ReadPlaceDatabase(nullptr, nullptr, 1, nullptr, nullptr, nullptr, &tables, nullptr));
  EXPECT_EQ(tables.postcodeRule, 1);
  EXPECT_EQ(tables.postcodeSortOrder, 1);
  EXPECT_EQ(tables.sortOrder, 0);  // "CASE" is stored as 0
  EXPECT_EQ(tables.postcode.table, 65535);

  // Without DB_NAME the map has no place database.
  kxCPlaceSearchConfig none(Map(2, 2, {{"LAYERS", {{"NUMBER", "2"}}}}), rec);
  ASSERT_TRUE(none.ReadGroups(catalog.Layers(), catalog.Groups(), 20, 4, &count));
  EXPECT_FALSE(none.ReadPlaceDatabase(catalog.Layers(), catalog.Groups(), 1, &dbPath, &poi, &help,
                                      &tables, &simple));
  // The index 1 from the first read is gone again, so a map without a place database does not keep
  // pointing to an old one.
  EXPECT_EQ(catalog.Layers()[3].dbIndex, kxNoIndex);
  EXPECT_EQ(Group(5).dbIndex, -1);
}

TEST_F(PlaceSearchConfigTest, FieldInterpretersAndHiddenFields) {
  kxCFieldConverterTable registry;
  ASSERT_TRUE(registry.Create({4, 4, 4, 4}, nullptr));
  // The first number counts the pairs of group and field that follow: 2, then 0 1 and 1 3. Groups
  // are counted within the map, whose first group is 2 here, so these are field 1 of group 2 and
  // field 3 of group 3. UNVISIBLE_FIELDS has the same form: "1 1 2" hides field 2 of group 3.
  kxMapConfigPlace_t m = Map(
      2, 2,
      {{"FLDS_INTERPRETATORS", {{"NUMBER", "2"}, {"0", "  !STATE_IND_FLD! 2 0 1 1 3"}, {"1", "x"}}},
       {"UNVISIBLE_FIELDS", {{"FIELDS", "1 1 2"}}}});
  kxCPlaceSearchConfig cfg(m, rec);
  uint16_t count = 0;
  ASSERT_TRUE(cfg.ReadGroups(catalog.Layers(), catalog.Groups(), 20, 2, &count));
  ASSERT_TRUE(cfg.ReadFieldInterpreters(&registry));
  uint8_t number = 0;
  ASSERT_TRUE(registry.GetConverterNumber(2, 1, &number));
  EXPECT_EQ(number, 0);
  ASSERT_TRUE(registry.GetConverterNumber(3, 3, &number));
  EXPECT_EQ(number, 0);
  ASSERT_TRUE(registry.GetConverterNumber(2, 0, &number));
  EXPECT_EQ(number, kxCFieldConverterTable::kNone);
  EXPECT_FALSE(registry.IsVisible(3, 2));
  EXPECT_TRUE(registry.IsVisible(2, 2));

  // An unknown interpreter name fails the read. So does group 9, which lies beyond the four
  // entries the registry was created with.
  const char* failing[] = {"!OTHER_FLD! 1 0 1", "!STATE_IND_FLD! 1 9 1"};
  for (const char* line : failing) {
    kxCPlaceSearchConfig bad(Map(2, 2, {{"FLDS_INTERPRETATORS", {{"NUMBER", "1"}, {"0", line}}}}),
                             rec);
    EXPECT_FALSE(bad.ReadFieldInterpreters(&registry)) << line;
  }
}

TEST_F(PlaceSearchConfigTest, FeatureTypesFromTheMainOrTheAdditionalFile) {
  kxCPlaceSearchConfig plain(
      Map(1, 1, {{"FEATURE_TYPES", {{"NUMBER", "3"}, {"0", "a"}, {"1", "bad"}, {"2", "c"}}}}), rec);
  EXPECT_FALSE(plain.ReadFeatureTypes());  // the bad type fails, the others are read
  EXPECT_EQ(rec.log, (std::vector<std::string>{"types 2 3", "type 0 a", "type 1 bad", "type 2 c"}));

  // The added file holds the count and entry 1, the main file entry 0. Each piece is taken from
  // the file that has it, giving one list of two types.
  root.Write("\\Maps\\types.ini",
             kxtest::BuildIni({{"SEM_TYPES", {{"NUMBER", "2"}, {"1", "from added"}}}}));
  rec.log.clear();
  kxCPlaceSearchConfig added(
      Map(1, 1, {{"SEM_TYPES", {{"USE_ADD_FILE", "1 types.ini"}, {"0", "from main"}}}}), rec);
  EXPECT_TRUE(added.ReadFeatureTypes());
  EXPECT_EQ(rec.log,
            (std::vector<std::string>{"types 2 2", "type 0 from main", "type 1 from added"}));

  rec.log.clear();
  // gone.ini does not exist, so the main file's own count and entry are used; a missing added file
  // is no error.
  kxCPlaceSearchConfig missing(
      Map(1, 1, {{"SEM_TYPES", {{"USE_ADD_FILE", "1 gone.ini"}, {"NUMBER", "1"}, {"0", "m"}}}}),
      rec);
  EXPECT_TRUE(missing.ReadFeatureTypes());
  EXPECT_EQ(rec.log, (std::vector<std::string>{"types 2 1", "type 0 m"}));

  rec.log.clear();
  // With neither section present, even the preparation call is left out.
  kxCPlaceSearchConfig none(Map(1, 1, {{"LAYERS", {{"NUMBER", "1"}}}}), rec);
  EXPECT_TRUE(none.ReadFeatureTypes());
  EXPECT_TRUE(rec.log.empty());
}

TEST_F(PlaceSearchConfigTest, Phonemes) {
  const struct {
    Keys keys;
    bool result;
    const char* logged;
  } cases[] = {
      {{}, true, "phonemes [] 2 [] 40"},
      {{{"PH_DB", "ph.db"}, {"GRP_REL", "0 1"}, {"LANGUAGE", "7"}},
       true,
       "phonemes [\\Maps\\ph.db] 2 [0 1] 7"},
      {{{"PH_DB", "ph.db"}, {"GRP_REL", "0 1"}}, true, "phonemes [\\Maps\\ph.db] 2 [0 1] 40"},
      {{{"PH_DB", "ph.db"}}, false, nullptr}};
  // Without PH_DB the hand-over is still made, with an empty path and relation and the default
  // language 40. A database without GRP_REL fails, and its null in logged means that nothing may
  // be handed over.
  for (const auto& c : cases) {
    rec.log.clear();
    kxCPlaceSearchConfig cfg(Map(1, 1, {{"PHONEMAS", c.keys}, {"LAYERS", {{"NUMBER", "1"}}}}), rec);
    EXPECT_EQ(cfg.ReadPhonemes(), c.result);
    EXPECT_EQ(rec.log, c.logged ? std::vector<std::string>{c.logged} : std::vector<std::string>{});
  }
}
