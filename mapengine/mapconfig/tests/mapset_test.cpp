// A generated map set (base map with a POI file, an added map whose layer
// names carry a digit prefix, an added map configured only by its POI file)
// in each layer-list format, as text and scrambled: one layer numbering,
// layer names, files, database references and draw order.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "mapset_fixture.h"

namespace {

using mapset::LayerTables;
using mapset::Sections;

// The first two formats differ in their layer lines. The two common ones write identical files and
// differ only in the onUnit flag that BuildSet puts into the context.
enum class Format { Basic, Extended, CommonBasic, CommonExt };

// The text becomes part of the generated test names, so it has to be unique for each format and
// limited to letters, digits and underscores.
const char* FormatName(Format f) {
  switch (f) {
    case Format::Basic: return "basic";
    case Format::Extended: return "extended";
    case Format::CommonBasic: return "common_basic";
    case Format::CommonExt: return "common_ext";
  }
  return "";
}

// For "l1" and "b1" the basic line is "l1 b1" and the common one "l1 b1 20 1 -1". The extended
// line continues with five groups of six numbers and two symbol names.
std::string Line(Format f, const std::string& name, const std::string& base) {
  switch (f) {
    case Format::Basic: return name + " " + base;
    case Format::Extended: {
      std::string levels;
      for (int i = 0; i < 5; ++i) levels += " 1 3 2 3 3 4";
      return name + " " + base + " 20 1 -1" + levels + " GREEN MEDIUM_CITIES";
    }
    default: return name + " " + base + " 20 1 -1";
  }
}

bool IsCommon(Format f) { return f == Format::CommonBasic || f == Format::CommonExt; }

// The parameter pairs the layer-list format with a flag for scrambled storage.
class GeneratedSet : public mapset::MapSetTest,
                     public ::testing::WithParamInterface<std::tuple<Format, bool>> {
 protected:
  // A configuration file with its layer lines; the common format points
  // its layer data at a shared file.
  Sections Layers(Format f, const std::vector<std::pair<std::string, std::string>>& lines,
                  std::vector<std::pair<std::string, std::string>> extra = {}) {
    // NUMBER is taken from the list itself, so it agrees with the numbered keys that follow, which
    // start at 0.
    kxtest::IniSection layers{"LAYERS", {{"NUMBER", std::to_string(lines.size())}}};
    for (size_t i = 0; i < lines.size(); ++i) {
      layers.keys.push_back({std::to_string(i), Line(f, lines[i].first, lines[i].second)});
      LayerFiles(lines[i].second);
    }
    // Extra keys such as ORDERDRAW belong to the LAYERS section, so they are added before the
    // section is copied into the result.
    for (auto& kv : extra) layers.keys.push_back(kv);
    Sections s{layers};
    // Both references name the same file, so the layer data file is found whichever of the two the
    // reader follows.
    if (IsCommon(f))
      s.push_back({"COMMON_INI_FORMAT",
                   {{"USE_COMMON_INI_FORMAT", "1"},
                    {"PC_INI_FILE_REF", "shared.ini"},
                    {"UNIT_INI_FILE_REF", "shared.ini"}}});
    return s;
  }

  // The layers add up to 8 + 2 for the base map and its POI file, 4 for the first added map and 0
  // + 6 for the second, 20 in all.
  void BuildSet(Format f) {
    Sections base = Layers(f,
                           {{"7_park", "b0"},
                            {"l1", "b1"},
                            {"l2", "b2"},
                            {"l3", "b3"},
                            {"l4", "b4"},
                            {"l5", "b5"},
                            {"l6", "b6"},
                            {"l7", "b7"}},
                           {{"ORDERDRAW", "7 6 5"}});
    base.push_back({"POI", {{"POI_CONFIG", "bpoi.ini"}}});
    base.push_back({"MAP_INFO", {{"BND_BOX", "0 10 40 50"}}});
    Config("base", base);
    Config("bpoi", Layers(f, {{"poi0", "bp0"}, {"poi1", "bp1"}}, {{"ORDERDRAW", "1 0"}}));
    Sections add1 =
        Layers(f, {{"12_road", "r1"}, {"12_rail", "r2"}, {"13_river", "r3"}, {"bridge", "r4"}});
    add1.push_back({"MAP_INFO", {{"BND_BOX", "5 15 30 45"}}});
    Config("add1", add1);
    Sections add2 = Layers(f, {});
    add2[0].keys = {{"NUMBER", "0"}};
    add2.push_back({"POI", {{"POI_CONFIG", "a2poi.ini"}}});
    add2.push_back({"MAP_INFO", {{"MAP_NAME", "Shops"}, {"BND_BOX", "-5 15 41 44"}}});
    Config("add2", add2);
    Config("a2poi", Layers(f, {{"shop0", "s0"},
                               {"shop1", "s1"},
                               {"shop2", "s2"},
                               {"shop3", "s3"},
                               {"shop4", "s4"},
                               {"shop5", "s5"}}));
    Config("shared", {{"MAP_INFO", {{"START_SCALE", "1000"}}}});
    WriteImage();
    // The order of the entries gives the map indices 0, 1 and 2 and with them the start of each
    // map's layers.
    Entry("base.ini");
    Entry("add1.ini");
    Entry("add2.ini");
    context.onUnit = f == Format::CommonExt ? 1 : 0;
  }
};

TEST_P(GeneratedSet, MapsAndLayersShareOneNumbering) {
  auto [format, scramble] = GetParam();
  // WriteImage chooses the storage form from this flag, so it has to be set before the set is
  // built.
  scrambled = scramble;
  BuildSet(format);
  // A failed ASSERT inside BuildSet or WriteImage only leaves that function. Without this check
  // the test would go on with an incomplete set.
  if (HasFatalFailure()) return;

  kxCMapInfoReader reader(entries, entryCount, &context);
  ASSERT_EQ(reader.MapCount(), 3);
  EXPECT_EQ(reader.LayerTotal(), 20);
  const uint16_t first[3] = {0, 10, 14}, count[3] = {10, 4, 6};
  for (uint16_t m = 0; m < 3; ++m) {
    EXPECT_EQ(reader.GetFirstLayer(m), first[m]) << m;
    EXPECT_EQ(reader.GetLayerCount(m), count[m]) << m;
    bool extended = format == Format::Extended || format == Format::CommonExt;
    EXPECT_EQ(reader.Map(m)->IsExtended(), extended ? 1 : 0);
    EXPECT_EQ(reader.Map(m)->CommonFormat(), IsCommon(format) ? 1 : 0);
    if (IsCommon(format)) {
      EXPECT_NE(reader.Map(m)->LayerDataFile(), nullptr) << m;
    }
    EXPECT_EQ(reader.Map(m)->MainFile()->IsScrambled(), scramble);
  }
  // Map indices end at 2; the one after them answers with the largest 16-bit value and not with 0,
  // which would look like a map without layers.
  EXPECT_EQ(reader.GetLayerCount(3), 65535);
  std::vector<kxMapLayerRange_t> ranges;
  reader.GetLayerRanges(ranges);
  ASSERT_EQ(ranges.size(), 3u);
  // The last layer is included in the range: 10 to 13 are four layers.
  EXPECT_EQ(ranges[1].first, 10);
  EXPECT_EQ(ranges[1].last, 13);
  EXPECT_EQ(ranges[2].count, 6);

  kxCMapCatalog catalog;
  ASSERT_TRUE(reader.PrepareCatalog(catalog));
  LayerTables t(reader.LayerTotal());
  kxCUnpackTableRegistry registry;
  ASSERT_TRUE(reader.ReadLayers(catalog, t.files.data(), t.drawOrder.data(), t.sizeQueues.data(),
                                t.marks.data(), &registry));
  kxLayerInfo_t* layers = catalog.Layers();
  // The rows pick the places where numbering or naming could go wrong: both ends of the main
  // files, the step into the POI files and the prefixed names. Both POI files are expected as
  // database 0, so that index starts again in each map.
  struct {
    uint16_t layer;
    const char* name;
    uint16_t map;
    int16_t dbRef;
  } expect[] = {
      {0, "7_park", 0, -1},  // the base map keeps its prefixes
      {7, "l7", 0, -1},
      {8, "poi0", 0, 0},  // POI layers follow the main file's; database: the POI index
      {9, "poi1", 0, 0},
      {10, "road", 1, -1},
      {11, "rail", 1, -1},
      // another prefix stays in the basic format; any digit prefix goes in the others
      {12, format == Format::Basic ? "13_river" : "river", 1, -1},
      {13, "bridge", 1, -1},
      {14, "shop0", 2, 0},
      {19, "shop5", 2, 0},
  };
  for (auto e : expect) {
    SCOPED_TRACE(e.layer);
    ASSERT_NE(layers[e.layer].name, nullptr);
    EXPECT_STREQ(layers[e.layer].name, e.name);
    EXPECT_EQ(layers[e.layer].mapIndex, e.map);
    EXPECT_EQ(layers[e.layer].dbRef, e.dbRef);
  }
  for (uint16_t g = 0; g < 20; ++g) {
    // Each layer has three consecutive file slots. The first two must be filled, in line with the
    // two data files written per layer; the third is not checked.
    EXPECT_NE(t.files[3 * g].id, kxNoSuchFile) << g;
    EXPECT_NE(t.files[3 * g + 1].id, kxNoSuchFile) << g;
    // Basic lines carry no such number, so in that format the 20 has to come from the reader
    // itself.
    EXPECT_EQ(t.sizeQueues[g], 20) << g;
  }
  // ORDERDRAW of the base main file has three numbers for eight layers: the
  // rest draw the map's first layer; the POI file orders its own two.
  EXPECT_EQ(t.drawOrder, (std::vector<uint16_t>{7,  6,  5,  0,  0,  0,  0,  0,  9,  8,
                                                10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));

  ASSERT_TRUE(reader.ReadMapNames(catalog));
  ASSERT_TRUE(reader.ReadMapInfo(catalog));
  // Only the last map sets MAP_NAME. The others get a default name, which for an added map
  // includes its index.
  const char* names[3] = {"BASE_MAP", "ADD_MAP#1", "Shops"};
  for (uint16_t m = 0; m < 3; ++m) {
    kxMapInfo_t* info = catalog.GetMapInfo(m);
    EXPECT_STREQ(info->mapName, names[m]);
    EXPECT_EQ(info->firstLayer, first[m]);
    EXPECT_EQ(info->layerCount, count[m]);
    EXPECT_EQ(info->imageType, m == 0 ? 1 : 2);
    EXPECT_EQ(info->styleTable, reader.Map(m)->Styles());
    EXPECT_TRUE(info->valid);
  }
  double bounds[4];
  ASSERT_TRUE(reader.GetBounds(bounds) == false);  // no LIMITRECTANGLE in any map
  ASSERT_TRUE(reader.GetInfoBox(bounds));
  // The added maps have 30 and 41 in this place, so 40 shows that the base map's own box is
  // returned and not a merged one.
  EXPECT_EQ(bounds[2], 40.0);
}

// Four formats times two storage forms make eight runs, with name endings such as
// "common_ext_scrambled".
INSTANTIATE_TEST_SUITE_P(Formats, GeneratedSet,
                         ::testing::Combine(::testing::Values(Format::Basic, Format::Extended,
                                                              Format::CommonBasic,
                                                              Format::CommonExt),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<Format, bool>>& info) {
                           return std::string(FormatName(std::get<0>(info.param))) +
                                  (std::get<1>(info.param) ? "_scrambled" : "_text");
                         });

}  // namespace
