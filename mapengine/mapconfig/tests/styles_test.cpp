// Colour and symbol names, layer classification and the feature style
// mappers, with the legend read from a configuration file of our own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kx/configfile.h"
#include "kx/enginefile.h"
#include "kx/enginelock.h"
#include "kx/fileservice.h"
#include "kx/heap.h"
#include "kx/imagepath.h"
#include "kx/catalog/catalog.h"
#include "kx/mapconfig/styles.h"
#include "kxtest/enginefiles.h"
#include "kxtest/mapfiles.h"

// Each row pins two separate lookups, because the index cannot be derived from the value: BROWN
// and CUST_COLOR3 share the value 0xFF000003 but have the indices 15 and 258. For CUST_COLOR 1, 3
// and 6 the value is 0xFF000000 plus the number and the index 255 plus the number. The numbers 0
// and 7, a missing number, another letter case and an unknown name all give 0xFFFFFF with index 4.
TEST(ColourNames, ValuesAndPaletteIndices) {
  struct {
    const char* name;
    uint32_t value;
    uint16_t index;
  } cases[] = {{"", 0x00FFFF, 7},
               {"BLACK", 0x000000, 7},
               {"BLUE", 0xFF0000, 8},
               {"DARK_BLUE", 0x8B0000, 10},
               {"BROWN", 0xFF000003, 15},
               {"MAGENTA", 0xFF00FF, 19},
               {"CUST_COLOR3", 0xFF000003, 258},
               {"CUST_COLOR1", 0xFF000001, 256},
               {"CUST_COLOR6", 0xFF000006, 261},
               {"CUST_COLOR7", 0xFFFFFF, 4},
               {"CUST_COLOR0", 0xFFFFFF, 4},
               {"CUST_COLOR", 0xFFFFFF, 4},
               {"TOPO_THIN_COLOR", 0xFF000008, 263},
               {"blue", 0xFFFFFF, 4},
               {"PURPLE", 0xFFFFFF, 4}};
  for (auto c : cases) {
    EXPECT_EQ(kxColourValueOfName(c.name), c.value) << c.name;
    EXPECT_EQ(kxColourIndexOfName(c.name), c.index) << c.name;
  }
}

// Id 0 means that no symbol has the name. PARK_AREA is 23, while the same name in lower case or
// with one more letter gives 0, so neither case folding nor prefix matching may creep in.
TEST(SymbolNames, LookupIsExactAndByBucket) {
  struct {
    const char* name;
    uint16_t id;
  } cases[] = {{"MEDIUM_CITIES", 14},
               {"PARK_AREA", 23},
               {"park_area", 0},
               {"PARK_AREAS", 0},
               {"WATERFALL_LINE", 18},
               {"AIRPORTS", 16},
               {"US_RAIL_ROAD", 10},
               {"Z", 0},
               {"", 0},
               {"1ABC", 0},
               {"TOPO_THIN", 49}};
  for (auto c : cases) EXPECT_EQ(kxLookupSymbolName(c.name), c.id) << c.name;
  // A null name counts as unknown and must not be dereferenced.
  EXPECT_EQ(kxLookupSymbolName(nullptr), 0);
}

// The style number is read together with the kind: 16 makes a line (13) water, yet leaves an area
// (12) unclassified. Words in the texts match in any case and inside longer text, as "Big rIVer
// bank" and "02_Parkways" show. A line that matches nothing still gets 0x04, whereas such an area
// gets 0.
TEST(LayerClassification, WaterParkAndRoads) {
  struct {
    kxLayerStyleInput_t layer;
    uint32_t flags;
    uint8_t styleClass;
  } cases[] = {
      {{13, 99, "Transport_Network", "Big rIVer bank"}, 1, 8},
      {{13, 16, nullptr, "x"}, 1, 8},
      {{12, 16, nullptr, "x"}, 0, 0},
      {{12, 24, nullptr, nullptr}, 1, 8},
      {{12, 1, "Hydrography", "x"}, 1, 8},
      {{12, 1, "01_Hydro", "x"}, 1, 8},
      {{12, 23, nullptr, "x"}, 2, 17},
      {{12, 1, "Park.", "x"}, 2, 17},
      {{13, 1, "02_Parkways", "x"}, 2, 17},
      {{13, 40, nullptr, "x"}, 0x0C, 11},
      {{13, 45, nullptr, "x"}, 0x14, 11},
      {{13, 6, nullptr, "x"}, 0x84, 7},
      {{13, 99, nullptr, "Forest Trail"}, 0x04, 7},
      {{13, 99, nullptr, "Main Street"}, 0x84, 7},
      {{13, 99, nullptr, "old highway"}, 0x14, 11},
      {{13, 99, nullptr, nullptr}, 0x04, 7},
      {{12, 99, nullptr, "Forest"}, 0, 0},
  };
  for (auto c : cases) {
    uint32_t f = kxClassifyLayerInfo(c.layer);
    // Some rows leave the name or style null; gtest prints a null character pointer as "(null)",
    // so a failing row can still be reported.
    EXPECT_EQ(f, c.flags) << c.layer.name << " " << c.layer.style;
    // The class is worked out from the flags alone, and several flag sets share one: 0x0C and 0x14
    // both give 11, 0x04 and 0x84 both give 7.
    EXPECT_EQ(kxStyleClassOf(f), c.styleClass) << c.layer.name;
  }
}

TEST(LayerClassification, ByCatalogueIndex) {
  EXPECT_EQ(kxClassifyLayer(0), 0u);  // no catalogue
  kxCMapCatalog cat;
  // The counts come first because they make the entries that the lines below write to, hence
  // ASSERT instead of EXPECT.
  ASSERT_TRUE(cat.SetLayerCount(3));
  ASSERT_TRUE(cat.SetGroupCount(1));
  cat.Groups()[0].name = "Parks";
  kxLayerInfo_t* l = cat.Layers();
  l[0].layerClass = kxKindLine;
  l[0].styleId = 5;
  l[1].layerClass = kxKindArea;
  l[1].group = 0;  // classified by its group's name
  l[2].name = "Lake shore";
  kxCMapCatalog::SetCurrent(&cat);
  EXPECT_EQ(kxClassifyLayer(0), 0x44u);
  EXPECT_EQ(kxClassifyLayer(1), uint32_t{kxStylePark});
  EXPECT_EQ(kxClassifyLayer(2), uint32_t{kxStyleWater});
  // The catalogue has layers 0 to 2, so index 3 is the first one past the end and answers 0, as a
  // missing catalogue does.
  EXPECT_EQ(kxClassifyLayer(3), 0u);
  // The catalogue is a local object; the current pointer is reset before it goes out of scope, or
  // later tests would reach a dead object.
  kxCMapCatalog::SetCurrent(nullptr);
}

// Checks run in a fixed order on one mapper: the empty maps first, then entries set in them, then
// the cells. An entry set earlier would change the results of the first table.
TEST(StyleMappers, CodesSymbolsAndCells) {
  int info = 0;
  kxCAttrStyleMapper m(&info, 1, true);
  // The value -1 marks the colour as unwritten; the check after the loop shows that codes passing
  // through empty maps leave it alone.
  int32_t colour = -1;
  int16_t palette = -1;
  // Empty maps: every code maps to itself before the kind rules.
  struct {
    int32_t code;
    uint8_t kind;
    bool resolve;
    // The kind rules apply only when resolve is true: code 40 of kind 11 becomes 14 with it and
    // stays 40 without. A kind without rules, such as 99, returns the code as it is.
    int32_t want;
  } cases[] = {{31, 11, true, 15}, {20, 11, true, 9},   {5, 11, true, 0},   {300, 11, true, 256},
               {40, 11, true, 14}, {40, 11, false, 40}, {255, 13, true, 1}, {60, 13, true, 19},
               {255, 12, true, 2}, {77, 12, true, 77},  {77, 99, true, 77}};
  for (auto c : cases)
    EXPECT_EQ(m.MapCode(c.code, c.kind, 0, &colour, &palette, true, c.resolve), c.want) << c.code;
  EXPECT_EQ(colour, -1);

  kxCAttrStyleMapper noInfo(nullptr, 1, true);
  // Two inputs differ from the row that gave 256, the null info and the false sixth argument, so
  // this check does not tell which of them leads to 14.
  EXPECT_EQ(noInfo.MapCode(300, 11, 0, nullptr, nullptr, false, true), 14);

  // An entry holds symbol, colour and palette index. Codes 7 and 9 share symbol 22 so that the
  // reverse search below has two hits. Once this map has entries, an unset code such as 8 gets the
  // default passed in, no longer itself.
  m.Map(13).Set(7, {22, 0x123456, 9});
  m.Map(13).Set(9, {22, 0x1, 3});
  m.Map(11).Set(4, {15, 0x777, 5});
  EXPECT_EQ(m.MapCode(7, 13, 3, &colour, &palette, true, true), 22);
  EXPECT_EQ(colour, 0x123456);
  EXPECT_EQ(palette, 9);
  EXPECT_EQ(m.MapCode(8, 13, 3, &colour, &palette, true, true), 3);  // no symbol: default
  // Earlier calls wrote to this variable, so it is reset to make an untouched colour visible.
  colour = -1;
  EXPECT_EQ(m.MapCode(4, 11, 0, &colour, &palette, true, false), 15);
  EXPECT_EQ(colour, -1);  // points give no colour
  int32_t codes[4];
  // The array is not initialised, so the count must hold before its elements are read. Hits come
  // in ascending code order.
  ASSERT_EQ(m.FindCodes(22, 13, codes, 4), 2);
  EXPECT_EQ(codes[0], 7);
  EXPECT_EQ(codes[1], 9);
  // 278 cut to a byte is 22 again. Two codes match, but the count stops at the capacity of 1.
  EXPECT_EQ(m.FindCodes(22 + 256, 13, codes, 1), 1);  // symbol taken as a byte

  // For kind 16 the code packs two bytes: 0x205 is cell 2, 5. Resolve picks the first argument of
  // SetCell, 0 when true and 1 when false; an unset cell such as 3, 5 gives -1.
  m.SetCell(0, 2, 5, 42);
  m.SetCell(1, 2, 5, 43);
  EXPECT_EQ(m.MapCode(0x205, 16, 0, nullptr, nullptr, true, true), 42);
  EXPECT_EQ(m.MapCode(0x205, 16, 0, nullptr, nullptr, true, false), 43);
  EXPECT_EQ(m.MapCode(0x305, 16, 0, nullptr, nullptr, true, true), -1);

  kxCPlainStyleMapper plain;
  // Without cells the plain mapper returns the high byte of 0x1234 when resolving and -1
  // otherwise. It has no point rules either, so 300 stays 300.
  EXPECT_EQ(plain.MapCode(0x1234, 16, 0, nullptr, nullptr, true, true), 0x12);
  EXPECT_EQ(plain.MapCode(0x1234, 16, 0, nullptr, nullptr, true, false), -1);
  EXPECT_EQ(plain.MapCode(300, 11, 0, nullptr, nullptr, true, true), 300);

  std::vector<kxLayerStyleInput_t> layers = {
      {13, 40, nullptr, "a"}, {12, 1, nullptr, "Lake"}, {12, 1, nullptr, "Forest"}};
  std::vector<uint8_t> classes;
  plain.ClassifyLayers(layers, classes);
  EXPECT_EQ(classes, (std::vector<uint8_t>{7, 7, 7}));
  // The vector still holds the sevens of the plain mapper, which is why the unmatched Forest area
  // ends as 7.
  m.ClassifyLayers(layers, classes);
  EXPECT_EQ(classes, (std::vector<uint8_t>{11, 8, 7}));  // unclassified left as it was
  kxCAttrStyleMapper unstyled(&info, 1, false);
  classes.assign(3, 0);
  // A mapper made with false as its last argument classifies nothing, so the zeros assigned above
  // survive.
  unstyled.ClassifyLayers(layers, classes);
  EXPECT_EQ(classes, (std::vector<uint8_t>{0, 0, 0}));
}

namespace {

class LegendTest : public kxtest::EngineFilesTest {
 protected:
  void TearDown() override {
    EngineFilesTest::TearDown();
    // The reader hook outlives a test, so it is removed here or the next test would still call it.
    kxSetAttrMapReader(nullptr);
  }
  kxtest::DeviceRoot root;
};

// Kept at namespace scope because the reader lambda captures nothing; a test clears it before use.
std::vector<std::string> g_keysAsked;

}  // namespace

TEST_F(LegendTest, LegendFillsTheMapsOfEachKind) {
  // Type 1: a line and an area code; type 2: a point and an out-of-range code.
  // The count claims four entries; the text holds three, the last incomplete.
  root.Write("\\Maps\\m.ini",
             kxtest::BuildIni(
                 {{"FEATURE_TYPES", {{"LEGEND", "4 1 BLUE RIVER_LINE 2 CUST_COLOR3 38 3 RED"}}}}));
  ConfigFile cf;
  ASSERT_TRUE(cf.Open("\\Maps\\m.ini"));
  int info = 0;
  kxCAttrStyleMapper m(&info, 1, true);
  // One legend type can stand for several codes of different kinds, each given as a pair of kind
  // and code.
  kxLegendTypes types = [](int32_t t) {
    std::vector<std::pair<uint8_t, int32_t>> out;
    if (t == 1) out = {{13, 5}, {12, 6}};
    if (t == 2) out = {{11, 40}, {11, 2000}};
    if (t == 3) out = {{12, 9}};
    return out;
  };
  m.Load(&cf, "MAP", types, 0);
  int32_t colour = 0;
  int16_t palette = 0;
  // Resolve is false so that the stored symbol is seen before the kind rules. RIVER_LINE is looked
  // up by name as 16, while the 38 of the second entry is taken as a number.
  EXPECT_EQ(m.MapCode(5, 13, 0, &colour, &palette, true, false), 16);
  EXPECT_EQ(colour, 0xFF0000);
  EXPECT_EQ(palette, 8);
  EXPECT_EQ(m.MapCode(6, 12, 0, &colour, &palette, true, false), 16);
  EXPECT_EQ(m.MapCode(40, 11, 0, &colour, &palette, true, false), 38);
  EXPECT_EQ(m.Map(11).High(), 40);  // 2000 ignored
  // The incomplete entry has no symbol token: symbol 0, colour RED.
  EXPECT_EQ(m.MapCode(9, 12, 0, &colour, &palette, true, false), 0);
  EXPECT_EQ(colour, 0x0000FF);
}

TEST_F(LegendTest, WithoutLegendTheAttributeKeysAreRead) {
  root.Write("\\Maps\\m.ini", kxtest::BuildIni({{"FEATURE_TYPES", {{"LEGEND", "0"}}}}));
  ConfigFile cf;
  ASSERT_TRUE(cf.Open("\\Maps\\m.ini"));
  g_keysAsked.clear();
  // A legend with count 0 makes Load ask this hook for each attribute key, in the section passed
  // to Load. The comparison below fixes the order of the keys too.
  kxSetAttrMapReader([](ConfigFile*, const char* section, const char* key, kxAttrSymbolMap& map) {
    g_keysAsked.push_back(std::string(section) + "/" + key);
    if (std::string(key) == "ATTR2LINE") map.Set(3, {4, 0, 0});
  });
  kxCAttrStyleMapper m(nullptr, 0, false);
  m.Load(&cf, "MAP", nullptr, 0);
  EXPECT_EQ(g_keysAsked,
            (std::vector<std::string>{"MAP/ATTR2POINT", "MAP/MARINE_CAT2ICON", "MAP/ATTR2LINE",
                                      "MAP/ATTR2AREA", "MAP/MARINE_CAT2AREA"}));
}
