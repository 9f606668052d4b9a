// The map information reader over three maps: combined bounds and zoom
// range, notices, shared unpack tables, zoom rows and the merged inspection
// order.
#include <gtest/gtest.h>

#include "blocks/unpack.h"
#include "dbwriter/block_writers.h"
#include "kx/heap.h"
#include "kx/mapconfig/valuelists.h"
#include "mapset_fixture.h"
#include "text_layer_control.h"

namespace {

using mapset::LayerTables;
using mapset::Sections;

// Each symbol gets one length. Read as prefix code lengths they leave room to spare: 8/16 + 1/64 +
// 1/32 + 248/2048 is about 0.67. Shortening the 11 to 9 would push the sum past 1, and no prefix
// code could hold them.
kxtest::Bytes UnpackTableFile() {
  std::vector<std::pair<int32_t, int>> lengths;
  for (int c = 'a'; c <= 'h'; ++c) lengths.push_back({c, 4});
  lengths.push_back({256, 6});
  lengths.push_back({257, 5});
  // The letters a to h already have their entry, so they are skipped here; otherwise a byte value
  // would be listed twice.
  for (int c = 0; c < 256; ++c)
    if (c < 'a' || c > 'h') lengths.push_back({c, 11});
  dbw::Bytes file = dbw::PackCode(lengths, {"street"}).TableFile();
  return kxtest::Bytes(file.begin(), file.end());
}

class MapInfoReaderTest : public mapset::MapSetTest {
 protected:
  // The section list is taken by value, so putting LAYERS in front changes only this copy. Layer
  // files are registered along the way, so BuildSet has to call this before WriteImage.
  Sections Map(int layers, const std::string& tag, Sections more) {
    kxtest::IniSection l{"LAYERS", {{"NUMBER", std::to_string(layers)}}};
    for (int i = 0; i < layers; ++i) {
      // With tag "b" and i = 1 the key is "1" and the value "n1 b1", which pairs with the members
      // b1.lay and b1.clt.
      l.keys.push_back(
          {std::to_string(i), "n" + std::to_string(i) + " " + tag + std::to_string(i)});
      LayerFiles(tag + std::to_string(i));
    }
    more.insert(more.begin(), l);
    return more;
  }
  void BuildSet() {
    // Both members hold the same bytes under different names. A registry that compared contents
    // instead of paths would end up with one table, not two.
    Member("main.tbl", UnpackTableFile());
    Member("shared.tbl", UnpackTableFile());
    // UNPACK_TBL names the table for layers without an entry of their own. The entry "shared.tbl 1
    // 2" lists one layer, number 2.
    Config("base",
           Map(3, "b",
               {{"PACK_LAYS", {{"UNPACK_TBL", "main.tbl"}, {"0", "shared.tbl 1 2"}}},
                {"LIMITRECTANGLE", {{"BOUNDRECT", "0 10 0 10"}}},
                {"TRANSFORMCOORD",
                 {{"MINMAXNATIVEZOOM", "1000000 50"}, {"ZOOM_TBL", "3 100 200 300"}}},
                {"COPYRIGHT", {{"1", "base one"}, {"2", "base two"}}},
                {"GROUPS", {{"CITY_GROUP", "4"}, {"ABB_NUM", "3 1"}, {"ABB_LIST", "AB \"x CD"}}}}));
    // "2 0 5" lists two layers counted within this map. Layer 0 becomes layer 3 of the set; 5 lies
    // beyond the map's two layers and must not reach layer 5 of the set, which belongs to the next
    // map.
    Config("add1", Map(2, "a",
                       {{"PACK_LAYS", {{"0", "shared.tbl 2 0 5"}}},
                        {"LIMITRECTANGLE", {{"BOUNDRECT", "-5 5 2 20"}}},
                        {"TRANSFORMCOORD", {{"MINMAXNATIVEZOOM", "2000000 100"}}},
                        {"COPYRIGHT", {{"1", "added one"}}}}));
    Config("add2", Map(1, "c",
                       {{"LIMITRECTANGLE", {{"BOUNDRECT", "1 2 3 4"}}},
                        {"TRANSFORMCOORD", {{"MINMAXNATIVEZOOM", "1500000 60"}}},
                        {"COPYRIGHT", {{"1", "not kept"}}}}));
    // The image is built from the configurations and members collected so far, so anything added
    // after this call would not be in it.
    WriteImage();
    Entry("base.ini");
    Entry("add1.ini");
    Entry("missing.ini");  // not created: the next map takes index 2
    Entry("add2.ini");
  }
};

TEST_F(MapInfoReaderTest, CombinedAnswersOverTheMaps) {
  BuildSet();
  kxNoticeList_t notices;
  notices.count = 5;
  // The reader is given the context at construction and the notices are checked with no further
  // reading call, so the list has to be attached before the reader is built.
  context.notices = &notices;
  kxCMapInfoReader reader(entries, entryCount, &context);
  ASSERT_EQ(reader.MapCount(), 3);
  EXPECT_EQ(reader.GetFirstLayer(2), 5);
  EXPECT_EQ(reader.Name(), "base.ini");
  // Emptied first, then the base map's and the first added map's lines.
  ASSERT_EQ(notices.count, 3);
  EXPECT_STREQ(notices.lines[2], "added one");

  double b[4];
  ASSERT_TRUE(reader.GetBounds(b));
  // The order is low and high of the first axis, then of the second: min(0, -5, 1), max(10, 5, 2),
  // min(0, 2, 3), max(10, 20, 4).
  EXPECT_EQ(std::vector<double>(b, b + 4), (std::vector<double>{-5, 10, 0, 20}));
  double z[2];
  ASSERT_TRUE(reader.GetNativeZoomRange(z));
  // The range runs from the larger number to the smaller, so merging takes the largest first value
  // and the smallest second one, here from different maps.
  EXPECT_EQ(z[0], 2000000.0);
  EXPECT_EQ(z[1], 50.0);

  kxCMapCatalog catalog;
  ASSERT_TRUE(reader.ReadCityGroups(catalog));
  EXPECT_EQ(catalog.cityGroup, 4);
  ASSERT_NE(catalog.abbreviations, nullptr);  // ids 1 to 3, whichever is written first
  EXPECT_EQ(catalog.abbreviations->first, 1);
  // The list entry that starts with a quote becomes an empty name but keeps its place, so CD still
  // belongs to id 3.
  EXPECT_EQ(catalog.abbreviations->names, (std::vector<std::string>{"AB", "", "CD"}));

  // A false result does not mean that nothing was read: the base map's row is in the table all the
  // same.
  EXPECT_FALSE(reader.ReadZoomTables());  // the added maps have no row
  int32_t n = 0;
  const double* row = kxZoomTableInstance()->Scales(0, &n);
  ASSERT_EQ(n, 4);
  EXPECT_EQ(row[3], 300.0);
  // The zoom table is reached through a global function and not owned by the reader, so it is
  // released by hand.
  kxZoomTableDestroy();
}

TEST_F(MapInfoReaderTest, UnpackTablesAreSharedByPath) {
  BuildSet();
  kxCMapInfoReader reader(entries, entryCount, &context);
  kxCMapCatalog catalog;
  ASSERT_TRUE(reader.PrepareCatalog(catalog));
  LayerTables t(reader.LayerTotal());
  kxCUnpackTableRegistry registry;
  ASSERT_TRUE(reader.ReadLayers(catalog, t.files.data(), t.drawOrder.data(), t.sizeQueues.data(),
                                t.marks.data(), &registry));
  const kxLayerInfo_t* l = catalog.Layers();
  ASSERT_NE(l[0].unpack, nullptr);
  EXPECT_TRUE(l[0].unpack->Loaded());
  EXPECT_EQ(l[1].unpack, l[0].unpack);  // the map's own table
  EXPECT_NE(l[2].unpack, l[0].unpack);  // its PACK_LAYS entry
  EXPECT_EQ(l[3].unpack, l[2].unpack);  // another map naming the same file
  EXPECT_EQ(l[4].unpack, l[0].unpack);  // added maps default to the base map's
  EXPECT_EQ(l[5].unpack, l[0].unpack);
  // Six layers in three maps name two different files, and each is registered once.
  EXPECT_EQ(registry.Count(), 2);
}

TEST_F(MapInfoReaderTest, InspectionOrderMergesPointAndCombinedLayersFirst) {
  BuildSet();
  kxForbiddenTypes forbidden;
  context.forbiddenTypes = &forbidden;
  kxCMapInfoReader reader(entries, entryCount, &context);
  kxCMapCatalog catalog;
  ASSERT_TRUE(reader.PrepareCatalog(catalog));
  LayerTables t(reader.LayerTotal());
  kxCUnpackTableRegistry registry;
  ASSERT_TRUE(reader.ReadLayers(catalog, t.files.data(), t.drawOrder.data(), t.sizeQueues.data(),
                                t.marks.data(), &registry));
  // Layers 0 to 2 belong to the base map, 3 and 4 to the first added map, 5 to the second. The
  // first pass gives 5 and 1, the next gives 4, 2 and 0, and layer 3 closes the list.
  const uint8_t classes[6] = {13, 11, 12, 16, 13, 11};
  // The layer files hold only filler bytes, so the classes are set by hand, after ReadLayers has
  // filled the catalog and before the sorting and merging that the test checks.
  for (int i = 0; i < 6; ++i) catalog.Layers()[i].layerClass = classes[i];
  ASSERT_TRUE(reader.SortDrawGroups(catalog, t.drawOrder.data()));
  kxCLayerOrderTable order;
  const uint8_t all[6] = {1, 1, 1, 1, 1, 1};
  order.SetLayers(6, all, all);
  TextLayerControl control;
  ASSERT_TRUE(reader.ReadDrawingTables(&control, &order, catalog, t.drawOrder.data()));
  uint16_t* list = nullptr;
  int32_t count = 0;
  ASSERT_EQ(kxLayerOrderList(&order, 0, &list, &count), 1);
  // Last map first: class 11 and 16 entries, the other inspection entries,
  // then the second-group layers.
  EXPECT_EQ(std::vector<uint16_t>(list, list + count), (std::vector<uint16_t>{5, 1, 4, 2, 0, 3}));
  // The list was allocated for the caller, who has to give it back to the kx heap.
  kxMemFree(list);
  EXPECT_TRUE(control.lists.empty());
  EXPECT_TRUE(forbidden.entries.empty());
}

// An inspection order longer than the layer total is not attached, and the
// drawing tables are read all the same (the map set still loads).
TEST_F(MapInfoReaderTest, AnInspectionOrderBeyondTheLayerTotalIsLeftOut) {
  // The order line starts with its count, 5, and repeats layers 0 and 1, which makes it longer
  // than the three layers of the set.
  Config("base", Map(3, "b",
                     {{"LIMITRECTANGLE", {{"BOUNDRECT", "0 10 0 10"}}},
                      {"ACLV_INFO", {{"TOT_INSP_ORDER", "5 0 1 2 0 1"}}}}));
  WriteImage();
  Entry("base.ini");
  kxCMapInfoReader reader(entries, entryCount, &context);
  ASSERT_EQ(reader.MapCount(), 1);
  kxCMapCatalog catalog;
  ASSERT_TRUE(reader.PrepareCatalog(catalog));
  LayerTables t(reader.LayerTotal());
  kxCUnpackTableRegistry registry;
  ASSERT_TRUE(reader.ReadLayers(catalog, t.files.data(), t.drawOrder.data(), t.sizeQueues.data(),
                                t.marks.data(), &registry));
  ASSERT_TRUE(reader.SortDrawGroups(catalog, t.drawOrder.data()));
  kxCLayerOrderTable order;
  const uint8_t all[3] = {1, 1, 1};
  order.SetLayers(3, all, all);
  TextLayerControl control;
  EXPECT_TRUE(reader.ReadDrawingTables(&control, &order, catalog, t.drawOrder.data()));
  // Zero entries show that the list is dropped as a whole and not cut down to the first three.
  EXPECT_EQ(order.EntryCount(), 0) << "the merged list is not attached";
}

}  // namespace
