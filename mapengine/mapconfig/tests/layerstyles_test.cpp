// Styles and detail levels of the layer formats, and what they hand to the
// drawing set-up, the forbidden type table and the symbol class target.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kx/mapconfig/styles.h"
#include "mapset_fixture.h"

namespace {

using mapset::LayerTables;
using mapset::Sections;

// An extended layer line with queue 20, mark 1 and no place database reference. With empty levels
// the colour follows straight after the reference.
std::string ExtLine(const std::string& name, const std::string& base, const std::string& levels) {
  return name + " " + base + " 20 1 -1 " + levels + " WHITE MEDIUM_CITIES";
}

class LayerStylesTest : public mapset::MapSetTest {
 protected:
  std::unique_ptr<kxCMapConfig> Open(const std::string& file, uint16_t mapIndex = 0) {
    kxMapEntry_t& e = Entry(file);
    std::unique_ptr<kxCMapConfig> c(kxCMapConfig::Create(&e, &context));
    if (c) c->SetPlace(mapIndex, 0);
    return c;
  }
  // Adds a one-layer LAYERS section in front of the given ones. The layer's written name can be
  // chosen, but its files are always those of b0.
  void Basic(const std::string& name, Sections more, const std::string& layer = "l0") {
    more.insert(more.begin(), {"LAYERS", {{"NUMBER", "1"}, {"0", layer + " b0"}}});
    Config(name, more);
  }
  // Two layers in the extended format: "a" carries all 30 level numbers on its line, "b" none.
  void Extended(const std::string& name, Sections more) {
    more.insert(
        more.begin(),
        {"LAYERS",
         {{"NUMBER", "2"},
          {"0", ExtLine("a", "b0", "1 3 2 3 3 4 1 4 2 4 3 5 1 5 2 5 3 6 1 6 2 6 3 7 1 7 2 7 3 8")},
          {"1", ExtLine("b", "b1", "")}}});
    Config(name, more);
  }
  // The base class prepares the set first; the layer files are then added for every test, ahead of
  // the WriteImage each test calls itself.
  void SetUp() override {
    MapSetTest::SetUp();
    LayerFiles("b0");
    LayerFiles("b1");
  }
  kxLayerInfo_t layers[4];
  LayerTables t{4};
  bool Read(kxCMapConfig* c) {
    return c->ReadLayers(layers, t.files.data(), t.drawOrder.data(), t.sizeQueues.data(),
                         t.marks.data());
  }
};

TEST(HexColour, RedComesFromTheFirstDigitsIntoTheLowByte) {
  // The prefixes 0x, 0X and # are dropped and exactly six digits must remain. "#A0B0C0" has red
  // A0, which moves to the low byte, giving 0xC0B0A0; five digits, an empty text or null give -1.
  struct {
    const char* text;
    int32_t colour;
  } cases[] = {{"FF0000", 0x0000FF},
               {"0x00ff00", 0x00FF00},
               {"0X0000Ab", 0xAB0000},
               {"#A0B0C0", 0xC0B0A0},
               {"0x12345", -1},
               {"12345", -1},
               {"", -1},
               {nullptr, -1}};
  for (auto c : cases) EXPECT_EQ(kxParseHexColour(c.text), c.colour) << (c.text ? c.text : "null");
}

TEST_F(LayerStylesTest, HeaderColoursAndDefaultCombinations) {
  const int32_t green = int32_t(kxColourValueOfName("GREEN"));
  Basic("basic", {{"COLORS4BITS", {{"MYCOLORS", "1 1 FF0000"}}}});
  // Each list starts with its count, followed by pairs of number and value. The thick colour has
  // five digits and does not parse, so the default green is kept, while the thin one shows that a
  // colour name is accepted as well.
  Extended("ext", {{"COLORS4BITS",
                    {{"MYCOLORS", "2 1 FF0000 7 00FF00"},
                     {"TOPO_THICK_COLOR", "0x12345"},
                     {"TOPO_THIN_COLOR", "BLUE"},
                     {"DEFAULT_COMBO_ATTR", "2 1 LIGHTSEC 9 MDEPTH_LINE"}}}});
  Extended("hex", {{"COLORS4BITS", {{"TOPO_THIN_COLOR", "0xFF0000"}}}});
  WriteImage();
  struct {
    const char* file;
    int32_t custom1, thick, thin;
  } cases[] = {{"basic.ini", -1, green, green},  // the basic formats read no colours
               {"ext.ini", 0x0000FF, green, 0xFF0000},
               {"hex.ini", -1, green, 0x0000FF}};
  for (auto c : cases) {
    SCOPED_TRACE(c.file);
    auto map = Open(c.file);
    ASSERT_TRUE(Read(map.get()));
    // The default combination depends on the layer's class, so the classes are set after the read
    // and before SetupStyles.
    layers[0].layerClass = 11;
    layers[1].layerClass = 13;
    kxMapInfo_t info;
    ASSERT_TRUE(map->SetupStyles(&info));
    EXPECT_EQ(info.header.colours[1], c.custom1);
    for (int i = 2; i <= 6; ++i) EXPECT_EQ(info.header.colours[i], -1);
    EXPECT_EQ(info.header.colours[7], c.thick);
    EXPECT_EQ(info.header.colours[8], c.thin);
    ASSERT_EQ(info.styleTable, map->Styles());
    // The style table points back to the record it was set up with, so the record has to stay
    // alive for as long as the table is used through it.
    EXPECT_EQ(info.styleTable->info, &info);
    EXPECT_EQ(info.styleTable->layerFormat, map->IsExtended());
    // Basic maps keep their point codes; extended ones resolve them (a
    // code above 255 with no symbol resolver gives 256).
    ASSERT_NE(info.styleTable->Mapper(), nullptr);
    EXPECT_EQ(info.styleTable->Mapper()->MapCode(300, 11, 0, nullptr, nullptr, true, true),
              map->IsExtended() ? 256 : 300);
  }
  auto ext = Open("ext.ini");
  ASSERT_TRUE(Read(ext.get()));
  layers[0].layerClass = 11;
  layers[1].layerClass = 13;
  kxMapInfo_t info;
  ext->SetupStyles(&info);
  // Layer 0 is not named in DEFAULT_COMBO_ATTR and gets the value of class 11. Layer 1 is named,
  // so LIGHTSEC comes before whatever its class would give.
  EXPECT_EQ(layers[0].defaultComboAttr, 25);  // by class; 9 is not a layer of the map
  EXPECT_EQ(layers[1].defaultComboAttr, int16_t(kxLookupSymbolName("LIGHTSEC")));
  EXPECT_TRUE(info.styleTable->complete());
}

TEST_F(LayerStylesTest, ScaleListsAndLatitudeCorrection) {
  Basic("two",
        {{"OM_SCALES", {{"SCALES", "2 10 20"}}}, {"COS_LAT_CORRECTION", {{"OPTIONS", "0.5"}}}});
  Basic("none", {});
  Extended("ext", {{"OM_SCALES", {{"SCALES", "2 10 20"}}},
                   {"COS_LAT_CORRECTION", {{"OPTIONS", "0.5 0.25"}}}});
  WriteImage();
  std::vector<double> scales;
  Open("two.ini")->ReadScales(scales);
  // The numbers are stored times 100, so 10 and 20 become 1000 and 2000. The same vector is passed
  // to each call, and its old contents are replaced, not added to.
  EXPECT_EQ(scales, (std::vector<double>{1000.0, 2000.0}));
  Open("none.ini")->ReadScales(scales);
  ASSERT_EQ(scales.size(), 8u);
  EXPECT_EQ(scales[0], 500000000.0);
  Open("ext.ini")->ReadScales(scales);  // always the fixed eight
  ASSERT_EQ(scales.size(), 8u);
  EXPECT_EQ(scales[0], 300000000.0);
  EXPECT_EQ(scales[7], 45000.0);

  // 7 stands for a value the caller already had, so an output that is left alone can be seen.
  double a = 7, b = 7;
  Open("none.ini")->ReadCosLatCorrection(&a, &b, 3.0);
  EXPECT_EQ(a, 7.0);  // no value: the caller's
  Open("two.ini")->ReadCosLatCorrection(&a, &b, 3.0);
  EXPECT_EQ(a, 0.5);
  // A single number in OPTIONS fills the first output and sets the second to 0.
  EXPECT_EQ(b, 0.0);
  b = 7;
  Open("ext.ini")->ReadCosLatCorrection(&a, &b, 3.0);
  // The extended format takes the third argument and ignores its own OPTIONS; the second output is
  // not touched.
  EXPECT_EQ(a, 3.0);
  EXPECT_EQ(b, 7.0);
}

TEST_F(LayerStylesTest, ThresholdsAndDetailStartsAreHandedOver) {
  Extended("five",
           {{"START_MAPDETAIL", {{"DYN_LABEL", "5 1 2 3 4 30"}, {"DETMAP_START", "5 5 4 3 2 1"}}},
            {"DYNA_LBLS_ACLV_INFO", {{"FORBIDDEN_SEM_TYPES", "2 1 2 3"}}}});
  Extended("four", {{"START_MAPDETAIL", {{"DYN_LABEL", "4 1 2 3 4"}}}});
  Basic("basic", {{"START_MAPDETAIL", {{"DYN_LABEL", "5 1 2 3 4 5"}}}});
  WriteImage();
  // The expected scale of a level, taken from the same zoom table the reader uses, so the test
  // does not repeat the table's numbers.
  auto scale = [](int level) {
    double s = 0;
    kxZoomLevelScale(&s, 0, level);
    return s;
  };
  kxCDrawThresholds setup;
  EXPECT_EQ(Open("basic.ini")->ReadDynamicLabelStart(&setup), 0);
  // A basic map returns 0 without calling the set-up at all, although its file has the section.
  EXPECT_EQ(setup.calls, 0);
  EXPECT_EQ(Open("five.ini")->ReadDynamicLabelStart(&setup), 1);
  EXPECT_FALSE(setup.defaults);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(setup.thresholds[i], scale(i + 1)) << i;
  double last = 0;
  kxZoomLastScale(&last, 0);
  EXPECT_EQ(setup.thresholds[4], last);  // a level beyond the table: its last
  EXPECT_EQ(Open("four.ini")->ReadDynamicLabelStart(&setup), 1);
  // Four levels are not the five needed: the set-up is still called and 1 returned, but with its
  // defaults in place of the listed levels.
  EXPECT_TRUE(setup.defaults);
  EXPECT_EQ(setup.calls, 2);

  kxMapInfo_t maps[3];
  kxMapInfo_t* infos[3] = {&maps[0], &maps[1], &maps[2]};
  EXPECT_EQ(Open("five.ini")->ReadDetailStart(infos, 3), 1);
  EXPECT_EQ(maps[0].detailStart[0], 0.0);  // from the second map on
  // DETMAP_START lists the levels 5 down to 1, so the first entry holds the scale of level 5 and
  // the last that of level 1. One file's list goes to each map but the first.
  EXPECT_EQ(maps[1].detailStart[0], scale(5));
  EXPECT_EQ(maps[2].detailStart[4], scale(1));
  EXPECT_EQ(Open("basic.ini")->ReadDetailStart(infos, 3), 0);

  kxForbiddenTypes forbidden;
  // Placed as map 2, because the entries carry the map's index.
  auto five = Open("five.ini", 2);
  five->ReadForbiddenSemTypes(&forbidden);
  // "2 1 2 3" announces two pairs but has three numbers; the second pair is still stored, with 0
  // for the number it lacks.
  ASSERT_EQ(forbidden.entries.size(), 2u);
  EXPECT_EQ(forbidden.entries[0].map, 2);
  EXPECT_EQ(forbidden.entries[0].first, 1);
  EXPECT_EQ(forbidden.entries[0].second, 2);
  EXPECT_EQ(forbidden.entries[1].first, 3);
  EXPECT_EQ(forbidden.entries[1].second, 0);  // missing number

  // Room for maps 0 to 2. Of the four entries set below only the first takes effect: the others
  // have a type of 128, a map of 3 and a class of 15, and for each of them the type stays allowed.
  kxForbiddenTypes table(3);
  table.Set(2, 12, 5);
  table.Set(2, 12, 128);
  table.Set(3, 11, 1);
  table.Set(1, 15, 1);
  EXPECT_FALSE(table.IsAllowed(2, 12, 5));
  EXPECT_TRUE(table.IsAllowed(2, 13, 5));
  EXPECT_TRUE(table.IsAllowed(2, 12, 128)) << "types from 128 are never flagged";
  EXPECT_TRUE(table.IsAllowed(3, 11, 1)) << "a map beyond the table";
  EXPECT_TRUE(table.IsAllowed(1, 15, 1));
}

// Keeps what a map hands over as text. The basic format passes whole lines and the extended one
// single codes, so each test looks at one of the two lists.
struct Recorder : kxISymbolClassTarget {
  void AddLine(const char* line) override { lines.push_back(line); }
  void AddCode(uint8_t cls, const char* object, int32_t code) override {
    codes.push_back(std::to_string(cls) + " " + object + " " + std::to_string(code));
  }
  std::vector<std::string> lines, codes;
};

TEST_F(LayerStylesTest, SymbolClassesGoToTheTarget) {
  Basic("ga", {{"GA_INFO", {{"NUMBER", "3"}, {"0", "first"}, {"2", "third"}}}});
  // The style table's attribute maps say which codes use the marine symbols:
  // line codes 5 and 6 the depth line (7 another symbol), area code 9 the
  // thin contour; a point code using the depth line symbol is no depth line.
  Extended("ext", {{"COLORS4BITS",
                    {{"ATTR2LINE", "3 5 BLUE MDEPTH_LINE 6 RED MDEPTH_LINE 7 RED RIVER_LINE"},
                     {"ATTR2AREA", "1 9 GREEN TOPO_THIN"},
                     {"ATTR2POINT", "2 1 BLUE MDEPTH_LINE 40 BLUE MSOUNDING_POINT"}}}});
  WriteImage();
  Recorder basic;
  kxMapInfo_t info;
  // The result is the NUMBER of the section, 3, although line "1" is missing and just two lines
  // reach the target.
  EXPECT_EQ(Open("ga.ini")->ReadSymbolClasses(&basic, &info), 3);
  EXPECT_EQ(basic.lines, (std::vector<std::string>{"first", "third"}));
  auto ext = Open("ext.ini");
  // The codes are looked up in the attribute maps of the style table, so SetupStyles has to run
  // before ReadSymbolClasses.
  ext->SetupStyles(&info);
  Recorder marine;
  EXPECT_EQ(ext->ReadSymbolClasses(&marine, &info), 4);
  // Points come first, then lines, then areas, and the result 4 counts the codes handed over.
  EXPECT_EQ(marine.codes, (std::vector<std::string>{"11 DEPTH_SPT 40", "13 DEPTH_LINE 5",
                                                    "13 DEPTH_LINE 6", "12 ISO_STATIC 9"}));
}

TEST_F(LayerStylesTest, LabelLevelsByNameNumberOrLayerLine) {
  // One section uses the name as written, "12_road", the other the stored name "road". Only the
  // first is looked up, so the second table stays empty although its section holds a row.
  Basic("added",
        {{"ACLV_INFO", {{"12_road", "1 0 5000 1"}}},
         {"DYNA_LBLS_ACLV_INFO", {{"road", "1 0 5000 1"}}}},
        "12_road");
  Extended("ext", {});
  WriteImage();
  auto added = Open("added.ini", 1);
  ASSERT_TRUE(Read(added.get()));
  EXPECT_STREQ(layers[0].name, "road");
  kxCMapScaleTables tables(2);
  ASSERT_TRUE(added->ReadLabelLevels(layers, &tables));
  EXPECT_EQ(tables.First(0)->RowCount(), 1);  // found under the written name
  EXPECT_EQ(tables.Second(0)->RowCount(), 0);
  EXPECT_FALSE(tables.First(0)->Snap());
  EXPECT_EQ(tables.First(0)->SnapRow(), 1);

  auto ext = Open("ext.ini");
  ASSERT_TRUE(Read(ext.get()));
  kxCMapScaleTables extTables(2);
  ASSERT_TRUE(ext->ReadLabelLevels(layers, &extTables));
  // This file has no level sections, so the rows come from the layer's own line: its 30 numbers
  // give five rows in each table.
  EXPECT_EQ(extTables.First(0)->RowCount(), 5);
  EXPECT_EQ(extTables.Second(0)->RowCount(), 5);
  EXPECT_TRUE(extTables.First(0)->Snap());
}

}  // namespace

namespace {

TEST(MapSymbolSet, ASubCategorysIconBeforeItsCategorys) {
  kxCMapSymbolSet set;
  EXPECT_TRUE(set.Empty());
  // With two arguments the icon holds for the whole category, with three for one sub-category.
  // Sub-category 5 of category 3 has none of its own and falls back to 7.
  set.SetCategoryIcon(3, 7);
  set.SetCategoryIcon(3, 2, 9);
  set.SetCategoryIcon(4, 0, 11);
  EXPECT_EQ(set.IconOfCategory(3, 2), 9);
  EXPECT_EQ(set.IconOfCategory(3, 5), 7);
  EXPECT_EQ(set.IconOfCategory(4, 0), 11);
  // Sub-category 0 is an ordinary one and does not stand for the whole category, so 4/1 finds
  // nothing and gives -1.
  EXPECT_EQ(set.IconOfCategory(4, 1), -1);
  EXPECT_EQ(set.IconOfCategory(2, 2), -1);
}

TEST_F(LayerStylesTest, SearchExtrasHandTheIconValueOn) {
  Extended("cats", {{"POI", {{"POI_CONFIG", "cpoi.ini"}}}});
  // POI_CATSCAT2ICON is handed on with mode 1 and POI_CAT2ICON with mode 0. The value goes through
  // as written, leading count included.
  Config("cpoi", {{"LAYERS", {{"NUMBER", "0"}, {"POI_CATSCAT2ICON", "2 1:3 4:5"}}}});
  Extended("cat", {{"POI", {{"POI_CONFIG", "opoi.ini"}}}});
  Config("opoi", {{"LAYERS", {{"NUMBER", "0"}, {"POI_CAT2ICON", "1 7"}}}});
  Extended("nopoi", {});
  Basic("basic", {{"POI", {{"POI_CONFIG", "cpoi.ini"}}}});
  WriteImage();
  std::vector<std::string> handed;
  void* symbols = nullptr;
  // Reports success only when it receives the very symbol set the map's style table made, so a
  // result of 1 also proves that the right set was passed. It reads symbols by reference, as each
  // case has a set of its own.
  context.poiIcons = [&](const char* icons, uint16_t map, int32_t mode, void* set) {
    handed.push_back(std::string(icons) + " map " + std::to_string(map) + " mode " +
                     std::to_string(mode));
    return set != nullptr && set == symbols;
  };
  int custom = 0;
  context.customIcons = [&](ConfigFile* poi, kxMapInfo_t*) { return poi && ++custom; };
  struct {
    const char* file;
    int32_t result;
    const char* handed;  // null: nothing handed
  } cases[] = {{"cats.ini", 1, "2 1:3 4:5 map 1 mode 1"},
               {"cat.ini", 1, "1 7 map 1 mode 0"},
               {"nopoi.ini", 0, nullptr},
               {"basic.ini", 0, nullptr}};
  for (auto c : cases) {
    SCOPED_TRACE(c.file);
    handed.clear();
    auto map = Open(c.file, 1);
    ASSERT_NE(map, nullptr);
    kxMapInfo_t info;
    // Creates the style table and its symbol set, which ReadSearchExtras passes on; it therefore
    // has to come first.
    map->SetupStyles(&info);
    // The style table gives extended maps their symbol set, which is the
    // record's symbol table too.
    symbols = info.styleTable->symbolSet;
    EXPECT_EQ(symbols != nullptr, map->IsExtended() != 0);
    EXPECT_EQ(info.symbolTable, symbols);
    EXPECT_EQ(map->ReadSearchExtras(&info), c.result);
    if (c.handed) {
      EXPECT_EQ(handed, (std::vector<std::string>{c.handed}));
    } else {
      EXPECT_TRUE(handed.empty());
    }
  }
  // One call for each of the two extended maps with a POI file. The basic map names a POI file
  // too, but neither callback is run for it.
  EXPECT_EQ(custom, 2);
}

}  // namespace
