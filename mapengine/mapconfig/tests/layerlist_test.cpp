// Layer lines of one map placed after other maps' layers: per-layer keys of
// the main and POI files, files, colours and symbols, the drawing order and
// its three groups, layer flags and inspection lists.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kx/mapconfig/styles.h"
#include "mapset_fixture.h"

namespace {

using mapset::LayerTables;
using mapset::Sections;

constexpr uint16_t kFirst = 10;  // the map's first layer in the set

// Opens one map as if ten layers of other maps came before it. The arrays cover the whole set and
// are handed over from their start; the configuration adds the map's first layer itself, so map
// layer 0 lands in slot 10.
class LayerListTest : public mapset::MapSetTest {
 protected:
  // A basic map of five main layers and three POI layers.
  Sections Basic(std::vector<std::pair<std::string, std::string>> extraLayers, Sections more = {}) {
    // The position of these keys matters to callers that edit them later: 0 is NUMBER, 1 is
    // POI_INDEX, and layer line i is keys[2 + i]. Extra layer keys go after the five lines.
    kxtest::IniSection layers{"LAYERS", {{"NUMBER", "5"}, {"POI_INDEX", "4"}}};
    for (int i = 0; i < 5; ++i) {
      layers.keys.push_back(
          {std::to_string(i), "m" + std::to_string(i) + " m" + std::to_string(i)});
      LayerFiles("m" + std::to_string(i));
    }
    for (auto& kv : extraLayers) layers.keys.push_back(kv);
    Sections s{layers, {"POI", {{"POI_CONFIG", "poi.ini"}}}};
    s.insert(s.end(), more.begin(), more.end());
    return s;
  }
  // The POI file that Basic refers to, with its three layers numbered from 0. It has to be added
  // before WriteImage, like every other configuration and layer file.
  void Poi() {
    Config("poi", {{"LAYERS",
                    {{"NUMBER", "3"},
                     {"0", "p0 p0"},
                     {"1", "p1 p1"},
                     {"2", "p2 p2"},
                     {"ORDERDRAW", "0 1 2"},
                     {"LAYERSVISIBILITY", "1 0"}}}});
    for (const char* p : {"p0", "p1", "p2"}) LayerFiles(p);
  }
  std::unique_ptr<kxCMapConfig> Open(const std::string& file, uint16_t mapIndex = 1) {
    kxMapEntry_t& e = Entry(file);
    std::unique_ptr<kxCMapConfig> c(kxCMapConfig::Create(&e, &context));
    // Layer slots and map index both come from this call, so it is made before anything is read.
    // Create may return null, which is passed on to the caller.
    if (c) c->SetPlace(mapIndex, kFirst);
    return c;
  }
  kxLayerInfo_t layers[kFirst + 8];
  LayerTables t{kFirst + 8};
  bool Read(kxCMapConfig* c) {
    return c->ReadLayers(layers, t.files.data(), t.drawOrder.data(), t.sizeQueues.data(),
                         t.marks.data());
  }
};

TEST_F(LayerListTest, BasicKeysOfTheMainAndPoiFiles) {
  Config("m", Basic({{"ORDERDRAW", "4 3"},
                     {"SIZEQUEUES", "5 6"},
                     {"DB_REF", "1 -5 2"},
                     {"LAYERSVISIBILITY", "2 1 9"}}));
  Poi();
  WriteImage();
  auto c = Open("m.ini");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->LayerCount(), 8);
  EXPECT_EQ(c->MainLayerCount(), 5);
  ASSERT_TRUE(Read(c.get()));
  std::vector<uint16_t> order(t.drawOrder.begin() + kFirst, t.drawOrder.end());
  // Main positions: 4, 3, then the map's first layer; the POI file's own
  // numbers 0, 1, 2 are map layers 5, 6, 7.
  EXPECT_EQ(order, (std::vector<uint16_t>{14, 13, 10, 10, 10, 15, 16, 17}));
  std::vector<int16_t> queues(t.sizeQueues.begin() + kFirst, t.sizeQueues.end());
  // Queue values missing from the list become 0 in the main file, while the POI file, which has no
  // SIZEQUEUES at all, gets 20 for each layer.
  EXPECT_EQ(queues, (std::vector<int16_t>{5, 6, 0, 0, 0, 20, 20, 20}));
  std::vector<int16_t> refs;
  for (int i = kFirst; i < kFirst + 8; ++i) refs.push_back(layers[i].dbRef);
  // DB_REF "1 -5 2" covers three of five layers: a negative number becomes -1 and the missing ones
  // 0. The POI layers carry the 4 given as POI_INDEX.
  EXPECT_EQ(refs, (std::vector<int16_t>{1, -1, 2, 0, 0, 4, 4, 4}));
  std::vector<uint8_t> marks(t.marks.begin() + kFirst, t.marks.end());
  // In the basic format just the value 1 sets a mark: "2 1 9" gives 0, 1, 0 and the layers without
  // a value stay 0. The POI file's "1 0" marks p0 alone.
  EXPECT_EQ(marks, (std::vector<uint8_t>{0, 1, 0, 0, 0, 1, 0, 0}));
  EXPECT_STREQ(layers[15].name, "p0");
  EXPECT_EQ(layers[17].mapIndex, 1);
  EXPECT_EQ(c->ColourFlag(), 1);
}

TEST_F(LayerListTest, MissingLinesOrFilesFail) {
  Config("noline", Basic({}));
  configs["noline"][0].keys[3].second = "";  // line "1" empty
  Config("noclt", Basic({}));
  // keys[4] is the line of layer 2. Its ".lay" file is added below, so the lookup gets past the
  // first file and fails on the second.
  configs["noclt"][0].keys[4].second = "m2 gone";
  members.push_back({"gone.lay", kxtest::Bytes(4, 1)});  // the ".clt" is missing
  Poi();
  WriteImage();
  // The temporary that owns the configuration lives to the end of the full expression, so the raw
  // pointer stays valid during the read.
  EXPECT_FALSE(Read(Open("noline.ini").get()));
  EXPECT_STREQ(layers[kFirst].name, "m0");  // the layers before stay filled
  EXPECT_FALSE(Read(Open("noclt.ini").get()));
}

// An extended line holds name, file base, queue, mark, place database reference, 30 level numbers,
// colour and symbol. The colour tables name a layer by number after a leading count and override
// what its line says.
TEST_F(LayerListTest, ExtendedLinesCarryColoursAndSymbols) {
  std::string levels;
  for (int i = 0; i < 30; ++i) levels += " 1";
  Config("e", {{"LAYERS",
                {{"NUMBER", "3"},
                 {"0", "12_roads e0 7 0 -3" + levels + " WHITE MEDIUM_CITIES"},
                 {"1", "x_y e1.v2 8 1 3" + levels + " WHITE LIGHTSEC"},
                 {"2", "_z e2 9 2 1" + levels + " CUST_COLOR3 park_area"}}},
               {"COLORS4BITS", {{"LAY_COLOR", "1 1 RED MDEPTH_LINE"}}},
               {"MARINE_MODE", {{"LAY_COLOR4BITS", "1 0 BLUE MDEPTH_AREA"}}}});
  // The ".lay" name keeps the whole base "e1.v2", while the ".clt" name stops at the first dot. An
  // "e1.v2.clt" is left out so that only the cut name can be found.
  for (const char* f : {"e0.lay", "e0.clt", "e1.v2.lay", "e1.clt", "e2.lay", "e2.clt"})
    members.push_back({f, kxtest::Bytes(4, 1)});
  WriteImage();
  auto c = Open("e.ini");
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->IsExtended(), 1);
  ASSERT_TRUE(Read(c.get()));
  kxLayerInfo_t* l = layers + kFirst;
  EXPECT_STREQ(l[0].name, "roads");
  EXPECT_STREQ(l[1].name, "x_y");  // letters before the '_': kept whole
  EXPECT_STREQ(l[2].name, "z");
  EXPECT_EQ(t.sizeQueues[kFirst + 1], 8);
  EXPECT_EQ(t.marks[kFirst], 0);
  // The mark given is 2 and is stored as 1, whereas a 2 in the basic format's list gives 0.
  EXPECT_EQ(t.marks[kFirst + 2], 1);
  EXPECT_EQ(l[0].dbRef, -1);
  EXPECT_EQ(l[1].dbRef, 3);
  // Layer 0: its own colour; the marine table replaces marine colour and symbol.
  EXPECT_EQ(l[0].colour, 0xFFFFFF);
  EXPECT_EQ(l[0].colour4, 4);
  EXPECT_EQ(l[0].symbol, 14);
  // Red sits in the low byte, so BLUE is 0xFF0000 here and RED is 0x0000FF below.
  EXPECT_EQ(l[0].marineColour, 0xFF0000);
  EXPECT_EQ(l[0].marineSymbol, int16_t(kxLookupSymbolName("MDEPTH_AREA")));
  // Layer 1: the layer colour table replaces colour, 4-bit colour and symbol.
  EXPECT_EQ(l[1].colour, 0x0000FF);
  EXPECT_EQ(l[1].colour2, 0x0000FF);
  EXPECT_EQ(l[1].colour4, 11);
  EXPECT_EQ(l[1].symbol, int16_t(kxLookupSymbolName("MDEPTH_LINE")));
  EXPECT_EQ(l[1].symbolCopy, l[1].symbol);
  // A custom colour is stored as its number, 3, under a top byte of 0xFF, not as a colour value.
  EXPECT_EQ(l[2].colour, int32_t(0xFF000003));
  EXPECT_EQ(l[2].colour4, 258);
  EXPECT_EQ(c->ColourFlag(), 0);
  // Each layer has three file slots and the ".clt" is the second: layer 11 has it at 3 * 11 + 1 =
  // 34.
  EXPECT_NE(t.files[3 * (kFirst + 1) + 1].id, kxNoSuchFile);  // "e1.clt": cut at the first '.'
}

TEST_F(LayerListTest, DrawGroupsFlagsAndInspection) {
  // Lists begin with their count: "2 0 99" names layers 0 and 99, and 99 is passed over because
  // the map has eight layers.
  Sections more{{"DYNA_LBLS_ACLV_INFO", {{"REDUNDANCY_LBLS_LAYS", "2 0 99"}}},
                {"ROUTING", {{"ALT_LAYS", "1 7"}}}};
  Config("m", Basic({{"S_LAYS", "1 4"}}, more));
  Config("z", Basic({{"S_LAYS", "1 4"}}, {{"ACLV_INFO", {{"TOT_INSP_ORDER", "0"}}}}));
  Config("o", Basic({{"S_LAYS", "1 4"}}, {{"ACLV_INFO", {{"TOT_INSP_ORDER", "4 4 0 1 9"}}}}));
  Config("ov", Basic({{"S_LAYS", "1 2"}}));
  Config("light", Basic({}, {{"MAP_INFO", {{"MAP_IMAGE_TYPE", "LIGHT_MAP"}}}}));
  Poi();
  WriteImage();
  // Class 15 goes to the third group; class 16 and the S_LAYS layers go to the second; the other
  // classes here stay in the first.
  const uint8_t classes[8] = {11, 12, 15, 16, 13, 11, 11, 11};
  // Clears what the previous map left in the shared layers, flags above all, then reads. Classes
  // and drawing order are set after the read, because reading fills the drawing order too.
  auto prepare = [&](kxCMapConfig* c) {
    for (auto& l : layers) l = kxLayerInfo_t{};
    ASSERT_TRUE(Read(c));
    for (int i = 0; i < 8; ++i) {
      layers[kFirst + i].layerClass = classes[i];
      t.drawOrder[kFirst + i] = static_cast<uint16_t>(kFirst + i);
    }
  };
  auto m = Open("m.ini");
  prepare(m.get());
  ASSERT_TRUE(m->SortDrawGroups(layers, t.drawOrder.data()));
  std::vector<uint16_t> order(t.drawOrder.begin() + kFirst, t.drawOrder.end());
  // The sort keeps the earlier order within each group: 10, 11, 15, 16, 17, then 13 (class 16)
  // with 14 (S layer 4), then 12 (class 15).
  EXPECT_EQ(order, (std::vector<uint16_t>{10, 11, 15, 16, 17, 13, 14, 12}));
  const kxDrawGroup_t* g = m->DrawGroups();
  // Starts are positions in the whole set's drawing order, so they begin at 10, and the counts 5,
  // 2 and 1 add up to the map's eight layers.
  EXPECT_EQ(g[0].start, 10);
  EXPECT_EQ(g[0].count, 5);
  EXPECT_EQ(g[1].start, 15);
  EXPECT_EQ(g[1].count, 2);
  EXPECT_EQ(g[2].start, 17);
  EXPECT_EQ(g[2].count, 1);
  EXPECT_TRUE(layers[13].flags & kxLayerSecondGroup);
  EXPECT_TRUE(layers[14].flags & kxLayerSecondGroup);
  EXPECT_FALSE(layers[10].flags & kxLayerSecondGroup);
  m->MarkRedundantLabelLayers(layers);
  m->MarkAltRoutingLayers(layers);
  EXPECT_EQ(layers[10].flags, kxLayerRedundantLabels);
  EXPECT_EQ(layers[17].flags, kxLayerAltRouting);

  std::vector<uint16_t> second, inspection;
  // Both lists run against the drawing order, last drawn first. The inspection list defaults to
  // the first group; the class-15 layer is in neither list.
  m->GetInspectionLists(layers, second, inspection, t.drawOrder.data());
  EXPECT_EQ(second, (std::vector<uint16_t>{14, 13}));
  EXPECT_EQ(inspection, (std::vector<uint16_t>{17, 16, 15, 11, 10}));

  struct {
    const char* file;
    std::vector<uint16_t> inspection;
  } orders[] = {{"z.ini", {}},         // a count of 0 is an empty list, not the default
                {"o.ini", {10, 11}}};  // S layer 4 and layer 9 left out
  for (const auto& o : orders) {
    auto c = Open(o.file);
    prepare(c.get());
    ASSERT_TRUE(c->SortDrawGroups(layers, t.drawOrder.data()));
    c->GetInspectionLists(layers, second, inspection, t.drawOrder.data());
    EXPECT_EQ(inspection, o.inspection) << o.file;
  }

  auto ov = Open("ov.ini");  // S layer 2 is also of class 15: counted twice
  prepare(ov.get());
  // The groups would add up to nine for eight layers. The sort then reports failure and leaves the
  // drawing order as it was.
  EXPECT_FALSE(ov->SortDrawGroups(layers, t.drawOrder.data()));
  order.assign(t.drawOrder.begin() + kFirst, t.drawOrder.end());
  EXPECT_EQ(order, (std::vector<uint16_t>{10, 11, 12, 13, 14, 15, 16, 17}));

  auto light = Open("light.ini");
  prepare(light.get());
  kxMapInfo_t info;
  light->ReadMapNames(&info);
  EXPECT_EQ(info.imageType, 4);
  ASSERT_TRUE(light->SortDrawGroups(layers, t.drawOrder.data()));
  // An empty group is told by a start of -1. In a light map the layers that would form the first
  // group go to the second.
  EXPECT_EQ(light->DrawGroups()[0].start, -1);
  EXPECT_EQ(light->DrawGroups()[1].count, 7);  // every layer but the class-15 one
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ((layers[kFirst + i].flags & kxLayerSecondGroup) != 0, classes[i] != 15) << i;
}

}  // namespace
