// The road services over a map loaded through the map set: the records are
// read through the layer cursors, and the service set's makers give every
// engine interface object its segment service and street names.
#include <gtest/gtest.h>

#include <string>

#include "kx/maps/dbhandle.h"
#include "kx/layers/layercursor.h"
#include "kx/layers/layertable.h"
#include "kx/network/layerscanner.h"
#include "kx/network/netfiles.h"
#include "kx/network/netreader.h"
#include "kx/network/packedseg.h"
#include "kx/network/roadservices.h"
#include "kx/routing/planner.h"
#include "kxtest/loadedroadmap.h"

namespace {

class LoadedRoads : public ::testing::Test {
 protected:
  void SetUp() override {
    oldSegments = kxCDbServices::InstallMaker(kxCDbServices::kSegmentService, nullptr);
    oldNames = kxCDbServices::InstallMaker(kxCDbServices::kNameService, nullptr);
    map = std::make_unique<kxtest::LoadedRoadMap>();
    ASSERT_EQ(map->Load(grid), 0);
    ASSERT_NE(map->Table(), nullptr);
    kxInstallRoadServices();
  }
  void TearDown() override {
    map.reset();
    kxCDbServices::InstallMaker(kxCDbServices::kSegmentService, oldSegments);
    kxCDbServices::InstallMaker(kxCDbServices::kNameService, oldNames);
  }
  kxCDbInterface* Interface() {
    if (!handle) handle = map->Set()->CreateHandle(0);
    return kxCDbHandle::GetEngineInterface(handle);
  }
  kxIntRect_t Around(kxtest::NetPoint p, int32_t r) { return {p.x - r, p.y - r, p.x + r, p.y + r}; }

  kxCDbServices::Maker oldSegments = nullptr, oldNames = nullptr;
  kxtest::NetworkGrid grid;
  std::unique_ptr<kxtest::LoadedRoadMap> map;
  kxCDbHandle* handle = nullptr;
};

// Each engine interface object's service set binds the road layers of its
// handle's layer table to their "car" and "cct" files while it lives: the
// network layer (road1) whose pair is in the map's image gets file index 0,
// the line layer none; the interface object's destruction unbinds them.
TEST(LoadedRoadFiles, TheServiceSetBindsTheRoadLayersToTheirNetworkFiles) {
  kxtest::NetworkGrid grid;
  for (bool pair : {true, false}) {
    SCOPED_TRACE(pair ? "with the pair" : "without it");
    auto oldSegments = kxCDbServices::InstallMaker(kxCDbServices::kSegmentService, nullptr);
    auto oldNames = kxCDbServices::InstallMaker(kxCDbServices::kNameService, nullptr);
    auto oldBinder = kxCDbServices::InstallFileBinder(nullptr);
    {
      kxtest::LoadedRoadMap map;
      if (pair)
        map.extraMembers = {{"road1.car", kxtest::Bytes(8, 1)}, {"road1.cct", kxtest::Bytes(8, 2)}};
      ASSERT_EQ(map.Load(grid), 0);
      kxInstallRoadServices();
      kxCDbHandle* handle = map.Set()->CreateHandle(0);
      ASSERT_NE(handle, nullptr);
      ASSERT_NE(kxCDbHandle::GetEngineInterface(handle), nullptr);
      kxCLayerTable* table = kxHandleLayerTable(handle);
      ASSERT_NE(table, nullptr);
      ASSERT_GE(table->count, 2);
      EXPECT_EQ(table->layers[0]->networkFileIndex, -1) << "a line layer";
      EXPECT_EQ(table->layers[1]->networkFileIndex, pair ? 0 : -1);
      const auto* files = static_cast<const kxCNetworkFiles*>(table->networkFiles);
      ASSERT_NE(files, nullptr);
      EXPECT_TRUE(files->Bound());
      ASSERT_EQ(files->Entries().size(), pair ? 1u : 0u);
      const uint32_t* words =
          kxCDbHandle::GetEngineInterface(handle)->GetServices()->NetworkFileTable();
      ASSERT_NE(words, nullptr);
      EXPECT_EQ(words[1], pair ? 1u : 0u);
      EXPECT_EQ(words[2], 1u);
      // The interface object goes as its handle's list deletes it.
      delete kxCDbHandle::GetEngineInterface(handle);
      EXPECT_EQ(table->networkFiles, nullptr);
      EXPECT_EQ(table->layers[1]->networkFileIndex, -1);
    }
    kxCDbServices::InstallMaker(kxCDbServices::kSegmentService, oldSegments);
    kxCDbServices::InstallMaker(kxCDbServices::kNameService, oldNames);
    kxCDbServices::InstallFileBinder(oldBinder);
  }
}

// A routed map of kind 1 that a historic traffic image named gets its level
// layers' "htd"/"htc" pairs from that image while the service set lives; a
// map without a code, or a pair missing a file, gets none.
TEST(LoadedRoadFiles, TheServiceSetBindsTheHistoricTrafficPairs) {
  kxtest::NetworkGrid grid;
  struct Case {
    const char* legend;
    bool files, code;
    int32_t index;
  } cases[] = {{"the pair and a code", true, true, 0},
               {"no code for the map", true, false, -1},
               {"no pair in the image", false, true, -1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.legend);
    auto oldSegments = kxCDbServices::InstallMaker(kxCDbServices::kSegmentService, nullptr);
    auto oldNames = kxCDbServices::InstallMaker(kxCDbServices::kNameService, nullptr);
    auto oldBinder = kxCDbServices::InstallFileBinder(nullptr);
    {
      kxtest::LoadedRoadMap map;
      if (k.files)
        map.extraMembers = {{"road1.htd", kxtest::Bytes(8, 1)}, {"road1.htc", kxtest::Bytes(8, 2)}};
      ASSERT_EQ(map.Load(grid), 0);
      kxCRoutingContext context;  // the current one while it lives
      ASSERT_TRUE(kxCreateMapRoutingRecords(&context, 1));
      context.records[0].type = kxRouteMapDetail;
      context.records[0].layerCount = 2;
      context.records[0].layers[0] = 1;  // road1
      context.records[0].layers[1] = 0;  // the line layer: its pair is absent
      context.params.routingSets = 2;
      context.historicImages = {"\\Maps\\Roads.imi"};
      context.historic.resize(1);
      if (k.code) context.historic[0] = {0, {'A', 'B'}};
      kxInstallRoadServices();
      kxCDbHandle* handle = map.Set()->CreateHandle(0);
      ASSERT_NE(handle, nullptr);
      ASSERT_NE(kxCDbHandle::GetEngineInterface(handle), nullptr);
      kxCLayerTable* table = kxHandleLayerTable(handle);
      ASSERT_NE(table, nullptr);
      EXPECT_EQ(table->layers[1]->trafficFileIndex, k.index);
      EXPECT_EQ(table->layers[0]->trafficFileIndex, -1);
      const auto* traffic = static_cast<const kxCTrafficFiles*>(table->trafficFiles);
      if (k.index >= 0) {
        ASSERT_NE(traffic, nullptr);
        EXPECT_TRUE(traffic->Present());
        EXPECT_EQ(traffic->Entries().size(), 1u);
      } else {
        EXPECT_EQ(traffic, nullptr);
      }
      delete kxCDbHandle::GetEngineInterface(handle);
      EXPECT_EQ(table->trafficFiles, nullptr);
      EXPECT_EQ(table->layers[1]->trafficFileIndex, -1);
    }
    kxCDbServices::InstallMaker(kxCDbServices::kSegmentService, oldSegments);
    kxCDbServices::InstallMaker(kxCDbServices::kNameService, oldNames);
    kxCDbServices::InstallFileBinder(oldBinder);
  }
}

TEST_F(LoadedRoads, TheRoadLayersOfTheLoadedMapAreFound) {
  const auto layers = kxFindRoadLayers(map->Table());
  ASSERT_EQ(layers.size(), 1u);
  EXPECT_EQ(layers[0].map, 0);
  EXPECT_EQ(layers[0].networkLayers, std::vector<uint16_t>{1});
  EXPECT_EQ(layers[0].lineLayers, std::vector<uint16_t>{0});
  EXPECT_TRUE(layers[0].pieceLayers.empty());

  kxCLayerRoadData data(map->Table());
  ASSERT_TRUE(data.EnsureRead());
  EXPECT_EQ(data.RecordsRead(), grid.lines.size() + grid.edges.size());
  EXPECT_EQ(data.RecordsRefused(), 0u);
  EXPECT_EQ(data.NetworkRecordCount(), grid.edges.size());
  kxRoadLine line;
  kxLineKey key;
  key.map = 0;
  key.level = 0;
  key.id = map->LineId(1);
  ASSERT_TRUE(data.DecodeLine(key, &line));
  EXPECT_EQ(line.count, grid.columns);
  EXPECT_EQ(line.points[1].x, grid.Node(1, 1).x);
  EXPECT_EQ(line.points[1].y, grid.Node(1, 1).y);
  char text[43];
  EXPECT_TRUE(data.NameText(key, line.nameRef, text, sizeof text));
  EXPECT_STREQ(text, "Row 1");
  delete[] line.points;
}

TEST_F(LoadedRoads, EveryInterfaceObjectGetsTheSegmentServiceAndNamesOfTheLoadedMaps) {
  kxCDbInterface* itf = Interface();
  ASSERT_NE(itf, nullptr);
  kxCLoadedSegmentService* segments = kxLoadedSegments(itf->GetServices());
  ASSERT_NE(segments, nullptr);
  EXPECT_EQ(itf->GetSegmentService(), segments) << "made once";
  ASSERT_NE(kxLoadedSegmentNames(itf->GetServices()), nullptr);
  EXPECT_EQ(itf->GetNameService(), kxLoadedSegmentNames(itf->GetServices()));

  // The segments around node (1, 1): two of row 1, two of column 1, both ways.
  kxCFixedSegIDList found;
  ASSERT_EQ(segments->FindSegmentsInRect(Around(grid.Node(1, 1), 10), 0xFFFF, 1, 3, &found), 0);
  EXPECT_EQ(found.GetCount(), 8);
  int32_t rows = 0;
  for (uint16_t i = 0; i < found.GetCount(); ++i) {
    char name[43];
    ASSERT_EQ(segments->GetName(*found.GetAt(i), name, nullptr), 1);
    if (std::string(name) == "Row 1")
      ++rows;
    else
      EXPECT_STREQ(name, "") << "columns carry no name";
    float km = 0, hours = 0;
    ASSERT_EQ(segments->GetLengthAndTime(*found.GetAt(i), &km, &hours), 1);
    EXPECT_NEAR(km, 1.11, 0.02) << "100 units of 1e-4 degree";
  }
  EXPECT_EQ(rows, 4);

  // Successors at the east end of row 1's first edge, as its network record
  // gives it: east, north, back west, south.
  // (The loaded grid's records name their lines by object now.)
  const kxtest::NetworkRecordDesc* edge = nullptr;
  for (const auto& e : grid.edges)
    if (e.start.x == grid.Node(0, 1).x && e.start.y == grid.Node(0, 1).y &&
        e.end.x == grid.Node(1, 1).x)
      edge = &e;
  ASSERT_NE(edge, nullptr);
  const kxtest::NetworkRecordDesc& d = *edge;
  kxSegID_t east = kxMakeSegment(0, 0, d.lineId, 0, d.from, d.to);
  east.m_StartPoint = kxDoublePosition({d.start.x, d.start.y}, 0);
  east.m_EndPoint = kxDoublePosition({d.end.x, d.end.y}, 0);
  east.m_nFlags = KX_SEG_FLAG_VALID;
  kxSegSetSource(&east, kxSegSourceNetwork);
  EXPECT_EQ(d.lineId, map->LineId(1));
  ASSERT_EQ(segments->GetSuccessors(east, kxSuccessorParams_t{}, nullptr), 1);
  std::vector<kxSuccessor_t> next;
  kxSuccessor_t s;
  while (segments->NextSuccessor(&s, nullptr)) next.push_back(s);
  ASSERT_EQ(next.size(), 4u);
  EXPECT_EQ(kxHalvePosition(next[0].segment.m_EndPoint).x, grid.Node(2, 1).x);
  EXPECT_EQ(kxHalvePosition(next[3].segment.m_EndPoint).y, grid.Node(1, 0).y);
}

// A segment found by a search ends at points of its line (end type 3) and
// has no successors as it is; taken as network nodes, its ends give the
// roads that meet there.
TEST_F(LoadedRoads, ASearchedSegmentsEndsBecomeNodesOfTheNetwork) {
  kxCDbInterface* itf = Interface();
  ASSERT_NE(itf, nullptr);
  kxCLoadedSegmentService* segments = kxLoadedSegments(itf->GetServices());
  ASSERT_NE(segments, nullptr);
  kxCFixedSegIDList found;
  ASSERT_EQ(segments->FindSegmentsInRect(Around(grid.Node(1, 1), 10), 0xFFFF, 1, 3, &found), 0);
  ASSERT_GT(found.GetCount(), 0);
  kxSegID_t seg = *found.GetAt(0);
  ASSERT_EQ(kxEndTypeOf(seg.m_EndPoint), 3u);
  EXPECT_EQ(segments->GetSuccessors(seg, kxSuccessorParams_t{}, nullptr), 0) << "no successors";
  segments->Reader()->ResolveLineEnds(&seg, seg.NetworkLevel());
  EXPECT_EQ(kxEndTypeOf(seg.m_EndPoint), 1u) << "a network record ends at every grid node";
  ASSERT_EQ(segments->GetSuccessors(seg, kxSuccessorParams_t{}, nullptr), 1);
  uint32_t next = 0;
  kxSuccessor_t s;
  while (segments->NextSuccessor(&s, nullptr)) ++next;
  EXPECT_GE(next, 2u) << "the grid's roads at the node";
  // An end that is a network node already keeps its type.
  kxSegID_t resolved = seg;
  segments->Reader()->ResolveLineEnds(&resolved, resolved.NetworkLevel());
  EXPECT_EQ(resolved.m_EndPoint.x, seg.m_EndPoint.x);
  EXPECT_EQ(resolved.m_EndPoint.y, seg.m_EndPoint.y);
}

TEST_F(LoadedRoads, TheLayerScannerFindsTheLinesThroughAPoint) {
  kxCLayerScanner scanner(map->Table());
  // Every hit as "line:index" over a layer list.
  auto scan = [&](std::vector<uint16_t> layers, kxtest::NetPoint p, const kxScanObject* skip) {
    std::string text;
    scanner.Begin(layers.data(), static_cast<uint16_t>(layers.size()), {p.x, p.y}, skip);
    if (!scanner.First()) return std::string("no start");
    kxScanHit hit;
    uint16_t index = 0;
    while (scanner.Next(&hit, &index)) {
      int32_t line = -1;
      for (int32_t g : {0, 1, 2, 1000, 1001, 1002})
        if (map->LineId(g) == hit.object.id) line = g;
      EXPECT_EQ(hit.points[index].x, p.x);
      EXPECT_EQ(hit.points[index].y, p.y);
      text += (text.empty() ? "" : " ") + std::to_string(line) + ":" + std::to_string(index);
    }
    scanner.End();
    return text;
  };
  const kxtest::NetPoint node = grid.Node(1, 2);
  const kxScanObject row{0, map->LineId(2), 0};
  const kxScanObject elsewhere{1, map->LineId(2), 0};
  struct Case {
    const char* legend;
    std::vector<uint16_t> layers;
    kxtest::NetPoint point;
    const kxScanObject* skip;
    const char* expected;
  } cases[] = {
      {"a node: its row and its column", {0}, node, nullptr, "2:1 1001:2"},
      {"the row passed over", {0}, node, &row, "1001:2"},
      {"a skip object of another layer", {0}, node, &elsewhere, "2:1 1001:2"},
      {"on through the list", {0, 0}, node, &row, "1001:2 1001:2"},
      {"between two nodes no shape point", {0}, {node.x + 50, node.y}, nullptr, ""},
      {"a layer without a cursor", {99}, node, nullptr, "no start"},
      {"no layers", {}, node, nullptr, "no start"},
  };
  for (const Case& c : cases) EXPECT_EQ(scan(c.layers, c.point, c.skip), c.expected) << c.legend;
}

TEST_F(LoadedRoads, WithoutALoadedMapThereIsNoSegmentService) {
  kxCDbHandle bare;
  kxCDbInterface itf(&bare);
  EXPECT_EQ(itf.GetSegmentService(), nullptr);
  EXPECT_EQ(itf.GetNameService(), nullptr);
}

}  // namespace
