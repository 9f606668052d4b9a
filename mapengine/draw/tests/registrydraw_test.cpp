// Drawing over a loaded map: a map image written with the map writers is
// loaded through the map set, and the drawing preparation plans and walks
// it through the registry's layer table, drawing set-up and decoded
// objects. The view is 240 pixels a degree centred on (10.5 E, 50.5 N).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ce/bytes.h"
#include "dbwriter/mapimage_records.h"
#include "kx/catalog/catalog.h"
#include "kx/draw/clipper.h"
#include "kx/draw/registrydraw.h"
#include "kx/draw/viewcontext.h"
#include "kx/enginelock.h"
#include "kx/fileservice.h"
#include "kx/heap.h"
#include "kx/imagepath.h"
#include "kx/layers/layertable.h"
#include "kx/mapconfig/engineservices.h"
#include "kx/maps/drawsetup.h"
#include "kx/maps/mapset.h"
#include "kx/platformsvc.h"
#include "kx/records/cell_index.h"
#include "kxtest/mapfiles.h"
#include "kxtest/networkmap.h"

namespace {

using kxtest::Bytes;
constexpr const char* kImage = "\\Maps\\Town.imi";
constexpr double kScale = 1e-4, kWest = 10.0, kSouth = 50.0;
constexpr int32_t kW = 480, kH = 272;
constexpr double kPixelsPerDegree = 240;
constexpr kxIntRect_t kScreen{0, 0, kW - 1, kH - 1};

int32_t Unit(double degrees, double origin) {
  return static_cast<int32_t>((degrees - origin) / kScale + 0.5);
}
int32_t PixelX(double lon) { return static_cast<int32_t>(240 + (lon - 10.5) * kPixelsPerDegree); }
int32_t PixelY(double lat) { return static_cast<int32_t>(136 - (lat - 50.5) * kPixelsPerDegree); }

// Points from a to b at most 127 units apart (a included, b included).
std::vector<kxtest::NetPoint> Steps(kxtest::NetPoint a, kxtest::NetPoint b, bool withEnd = true) {
  const int32_t n = std::max(1, (std::max(std::abs(b.x - a.x), std::abs(b.y - a.y)) + 126) / 127);
  std::vector<kxtest::NetPoint> out;
  for (int32_t k = 0; k < n + (withEnd ? 1 : 0); ++k)
    out.push_back({a.x + (b.x - a.x) * k / n, a.y + (b.y - a.y) * k / n});
  return out;
}

Bytes Line(double lat, double lon0, double lon1, uint8_t cls, int32_t nameRef = -1) {
  const int32_t y = Unit(lat, kSouth);
  return kxtest::NetworkLineRecord(Steps({Unit(lon0, kWest), y}, {Unit(lon1, kWest), y}), nameRef,
                                   cls, nameRef < 0 ? "Street" : "");
}

// A rectangle ring: south edge, east edge and north edge in steps; the
// west edge closes it.
Bytes Rectangle(double w, double s, double e, double n, uint8_t cls) {
  const kxtest::NetPoint sw{Unit(w, kWest), Unit(s, kSouth)}, se{Unit(e, kWest), Unit(s, kSouth)},
      ne{Unit(e, kWest), Unit(n, kSouth)}, nw{Unit(w, kWest), Unit(n, kSouth)};
  std::vector<dbw::UnitPoint> ring;
  for (auto [a, b] : {std::pair{sw, se}, std::pair{se, ne}, std::pair{ne, nw}})
    for (kxtest::NetPoint p : Steps(a, b, false)) ring.push_back({p.x, p.y});
  ring.push_back({nw.x, nw.y});
  return dbw::AreaRecord(ring, cls);
}

// A layer's header (short form) and one plain block in the level-0 cell.
void AddLayer(std::vector<kxtest::ImageMember>& members, const std::string& base, int16_t id,
              uint8_t recordType, const std::vector<Bytes>& records) {
  Bytes h(88, 0);
  std::memcpy(h.data(), "MHGO", 4);
  ce::put_le32(&h[4], 1);
  ce::put_le16(&h[8], static_cast<uint16_t>(id));
  const float bounds[4] = {10, 11, 50, 51};
  for (int i = 0; i < 4; ++i) ce::put_le_f32(&h[10 + 4 * i], bounds[i]);
  ce::put_le32(&h[28], 1);
  ce::put_le_f64(&h[32], kScale);
  ce::put_le_f64(&h[40], kScale);
  ce::put_le_f32(&h[48], static_cast<float>(kWest));
  ce::put_le_f32(&h[52], static_cast<float>(kSouth));
  const int32_t units[4] = {0, 0, 10000, 10000};
  for (int i = 0; i < 4; ++i) ce::put_le32(&h[56 + 4 * i], static_cast<uint32_t>(units[i]));
  h[72] = recordType;
  const Bytes block = kxtest::PlainBlock(records);
  const uint32_t cell = kxCellNumber(0, 0, 0, false);
  Bytes clt;
  for (uint32_t n = 0; n <= cell; ++n) {
    const bool ours = n == cell;
    ce::append_le32(clt, ours ? static_cast<uint32_t>(h.size()) : 0);
    ce::append_le32(clt, ours ? static_cast<uint32_t>(block.size()) : 0);
    ce::append_le32(clt, n);
  }
  h.insert(h.end(), block.begin(), block.end());
  members.push_back({base + ".lay", h});
  members.push_back({base + ".clt", clt});
}

std::string LogText(const kxCPassLog& log) {
  std::string s;
  for (uint32_t i = 0; i < log.Count(); ++i) {
    if (!s.empty()) s += ' ';
    s += std::to_string(log[i].kind);
    if (log[i].kind == 4 || log[i].kind == 7 || log[i].kind == 3 || log[i].kind == 6)
      s += ":" + std::to_string(log[i].index);
  }
  return s;
}

class LoadedDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    kxEngineLockTableFreeStandalone();
    kxEngineLockTableClear();
    heap.regionStart = region.data();
    heap.regionEnd = region.data() + region.size();
    kxMemConfigure(&heap, 0xFFFFFFFFu);
    set = kxCMapSet::Create(kxEngineConfig_t{}, nullptr, 0);
    ASSERT_NE(set, nullptr);
    WriteAndLoad();
  }
  void TearDown() override {
    layers.reset();
    context.reset();
    kxCMapSet::Delete(set);
    // The map set leaves its (freed) file hooks installed.
    static kxFileHooks_t engineHooks;
    kxGetEngineFileHooks(&engineHooks);
    kxSetFileHooks(&engineHooks);
    ImageMount::Shutdown();
    kxCPathTable::Clear();
    kxCPlatformServices::Release();
    kxMemResetHooks();
  }

  // Streets at 50.8 N (class 5, name 7) and 50.5 N (class 6, forbidden; its
  // own label text), a park
  // 10.2-10.4 E, 50.1-50.3 N (class 10), a sight at 10.7 E, 50.25 N.
  void WriteAndLoad() {
    std::vector<kxtest::ImageMember> members;
    std::vector<Bytes> town0{Line(50.8, 10.1, 10.9, 5, 7), Line(50.5, 10.3, 10.6, 6)};
    if (depthLine) {
      // A depth contour of 12.3 m: class 9, its attribute bytes (big-endian
      // tenths) as the label tail's text.
      const int32_t y = Unit(50.6, kSouth);
      town0.push_back(
          kxtest::NetworkLineRecord(Steps({Unit(10.3, kWest), y}, {Unit(10.6, kWest), y}), -1, 9,
                                    std::string("\0\0\0\x7B", 4)));
    }
    AddLayer(members, "town0", 100, 13, town0);
    AddLayer(members, "town1", 101, 12, {Rectangle(10.2, 50.1, 10.4, 50.3, 10)});
    AddLayer(members, "town2", 102, 15,
             {dbw::PointRecord({Unit(10.7, kWest), Unit(50.25, kSouth)}, 3, 1)});
    kxtest::IniSection list{"LAYERS", {{"NUMBER", "3"}}};
    list.keys.push_back({"0", "roads town0"});
    list.keys.push_back({"1", "parks town1"});
    list.keys.push_back({"2", "sights town2"});
    const std::string text =
        kxtest::BuildIni({list,
                          {"LIMITRECTANGLE", {{"BOUNDRECT", "10 11 50 51"}}},
                          {"MAP_INFO", {{"BND_BOX", "10 11 50 51"}}},
                          {"DYNA_LBLS_ACLV_INFO", {{"FORBIDDEN_SEM_TYPES", "1 13 6"}}},
                          {"GA_INFO", {{"NUMBER", "1"}, {"0", "!DEPTH_LINE! 1 13 9"}}}});
    members.push_back({"town.ini", Bytes(text.begin(), text.end())});
    root.Write(kImage, kxtest::BuildMapImage(members));
    ASSERT_GE(ImageMount::Mount(kImage), 0);
    kxMapEntry_t entry;
    entry.Set("town.ini", "", kImage);
    ASSERT_EQ(set->Load(&entry, 1), kxCMapSet::kLoadOk);

    kxCLayerRegistry* reg = set->Registry();
    view = reg->m_pView;
    ASSERT_NE(view, nullptr);
    view->SetMatrix({kPixelsPerDegree, 0, 240 - 10.5 * kPixelsPerDegree, 0, kPixelsPerDegree,
                     136 - kxViewYFromLatitude(50.5) * kPixelsPerDegree},
                    0);
    view->mapUnitLength = kxMetresPerDegree;
    view->ComputeGroundScale();
    view->SetVisibleArea(0, 0, kW - 1, kH - 1);
    setup = reg->m_pDrawSetup;
    ASSERT_NE(setup, nullptr);
    switches.assign(setup->LayerCount(), 1);
    setup->SetSwitches(switches.data());
    setup->MarkChanged(true);

    layers = std::make_unique<kxCRegistryDrawLayers>(reg, set->Catalog(), set->ForbiddenTypes(),
                                                     nullptr);
    context = std::make_unique<kxCMapViewContext>("test", view, set->Catalog());
    context->AttachLayers(layers.get(), layers.get(), layers->Maps(), layers->MapCount());
    join = std::make_unique<kxCDrawSetupJoin>(setup);
    context->SetScreenRect(kScreen);
    prep = context->Preparation();
    prep->SetDrawSetup(join.get());
    layers->SetPreparation(prep);
  }

  bool depthLine = false;  // set by a derived fixture before SetUp

  // A context of a new handle on the fixture's view.
  kxCMapViewContext* HandleContext(const char* name) {
    kxCDbHandle* handle = set->CreateHandle(0);
    if (!handle) return nullptr;
    kxCMapViewContext* c = kxCMapViewContext::Create(handle, 1.0, 1.0, name);
    if (!c) return nullptr;
    c->AllowCorrection(false);
    c->UndoCorrection();
    c->View()->SetMatrix({kPixelsPerDegree, 0, 240 - 10.5 * kPixelsPerDegree, 0, kPixelsPerDegree,
                          136 - kxViewYFromLatitude(50.5) * kPixelsPerDegree},
                         0);
    c->SetScreenRect(kScreen);
    return c;
  }

  // The references of a layer's objects (of the given type; -1 any).
  std::vector<kxObjectRef> References(kxCRegistryDrawLayers* l, int32_t position, int32_t type) {
    std::vector<kxObjectRef> out;
    const kxDblBox_t all{9, 12, 49, 52};
    if (!l->SelectObjects(position, all, kxDblBox_t{})) return out;
    while (const kxDrawObject_t* o = l->NextObject())
      if (type < 0 || o->type == type) out.push_back(l->CurrentReference());
    l->ResetObjects();
    return out;
  }

  // The layer position of a layer id.
  int32_t Position(int16_t id) {
    kxCLayerTable* t = set->Registry()->m_pLayerTable;
    for (uint16_t i = 0; i < t->GetCount(); ++i)
      if (t->GetLayer(i)->info->layerId == id) return i;
    return -1;
  }

  struct Seen {
    int32_t type, style, labelMode;
    std::vector<kxIntPoint_t> points;
  };
  // Every object a layer pass yields, with its shape clipped to the screen.
  std::vector<Seen> Walk(int32_t position) {
    std::vector<Seen> out;
    const kxPassRecord_t record{4, static_cast<int16_t>(position)};
    kxCDrawSource* source = prep->GetSource(&record);
    kxCLayerObjectIter* iter = source ? source->AsLayerObjects() : nullptr;
    if (!iter || !iter->Begin()) return out;
    while (kxCObjectHolder* h = iter->Next()) {
      Seen s{h->object->type, h->StyleIndex(), h->LabelMode(), {}};
      if (kxCShapeObject* shape = h->shapes.GetShape(1, true)) {
        const kxCShape* outline = shape->asLine   ? &shape->asLine->shape
                                  : shape->asArea ? &shape->asArea->shape
                                                  : nullptr;
        if (outline) s.points.assign(outline->points, outline->points + outline->count);
        if (shape->asPoint) s.points.push_back(shape->asPoint->point);
      }
      out.push_back(std::move(s));
    }
    return out;
  }

  std::vector<uint8_t> region = std::vector<uint8_t>(8 << 20);
  kxHeapConfig_t heap{};
  kxtest::DeviceRoot root;
  kxCMapSet* set = nullptr;
  kxCViewTransform* view = nullptr;
  kxCDrawSetup* setup = nullptr;
  std::vector<uint8_t> switches;
  std::unique_ptr<kxCMapViewContext> context;
  std::unique_ptr<kxCRegistryDrawLayers> layers;
  std::unique_ptr<kxCDrawSetupJoin> join;
  kxCDrawPreparation* prep = nullptr;
};

TEST_F(LoadedDraw, PassLogListsTheLoadedLayersByStage) {
  const int32_t roads = Position(100), parks = Position(101), sights = Position(102);
  ASSERT_GE(roads, 0);
  ASSERT_TRUE(prep->Draw(kScreen, 0, 0, {}));
  // Stage 0: the ordinary layers in draw order; stage 2: the label layer;
  // stage 3: the region frame, then the closing passes.
  const std::string ordinary = "4:" + std::to_string(roads) + " 4:" + std::to_string(parks);
  const std::string ordinary2 = "4:" + std::to_string(parks) + " 4:" + std::to_string(roads);
  const std::string log = LogText(prep->Log());
  const std::string tail = " 4:" + std::to_string(sights) + " 7:0 8 9 10";
  EXPECT_TRUE(log == "1 " + ordinary + tail || log == "1 " + ordinary2 + tail) << log;

  // A layer switched off leaves the plan.
  switches[size_t(parks)] = 0;
  setup->SetSwitches(switches.data());
  setup->MarkChanged(true);
  ASSERT_TRUE(prep->Draw(kScreen, 0, 0, {}));
  EXPECT_EQ(std::string::npos, LogText(prep->Log()).find("4:" + std::to_string(parks)))
      << LogText(prep->Log());
}

TEST_F(LoadedDraw, LayerPassesYieldDecodedObjectsInScreenPoints) {
  ASSERT_TRUE(prep->Draw(kScreen, 0, 0, {}));
  const std::vector<Seen> roads = Walk(Position(100));
  ASSERT_EQ(2u, roads.size());
  const Seen& main = roads[0].type == 5 ? roads[0] : roads[1];
  const Seen& side = roads[0].type == 5 ? roads[1] : roads[0];
  ASSERT_EQ(5, main.type);
  EXPECT_EQ(6, main.style) << "the map has no type-to-style table";
  EXPECT_EQ(1, main.labelMode);
  ASSERT_GE(main.points.size(), 2u);
  EXPECT_NEAR(PixelX(10.1), main.points.front().x, 1);
  EXPECT_NEAR(PixelY(50.8), main.points.front().y, 1);
  EXPECT_NEAR(PixelX(10.9), main.points.back().x, 1);
  // The forbidden type is yielded, with no labels.
  EXPECT_EQ(6, side.type);
  EXPECT_EQ(0, side.labelMode);
  EXPECT_NEAR(PixelY(50.5), side.points.front().y, 1);

  const std::vector<Seen> parks = Walk(Position(101));
  ASSERT_EQ(1u, parks.size());
  EXPECT_EQ(10, parks[0].type);
  ASSERT_GE(parks[0].points.size(), 4u);
  for (kxIntPoint_t p : parks[0].points) {
    EXPECT_GE(p.x, PixelX(10.2) - 1);
    EXPECT_LE(p.x, PixelX(10.4) + 1);
    EXPECT_GE(p.y, PixelY(50.3) - 1);
    EXPECT_LE(p.y, PixelY(50.1) + 1);
  }
  EXPECT_EQ(1u, Walk(Position(102)).size());
}

TEST_F(LoadedDraw, TheStyleIndexIsTheOnePairedWithTheTypeInTheMapsTable) {
  kxMapInfo_t* info = set->Catalog()->GetMapInfo(0);
  ASSERT_NE(nullptr, info->styleTable);
  info->styleTable->SetTypeStyle(5, 40);
  ASSERT_TRUE(prep->Draw(kScreen, 0, 0, {}));
  std::map<int32_t, int32_t> styles;  // by type
  for (const Seen& s : Walk(Position(100))) styles[s.type] = s.style;
  EXPECT_EQ((std::map<int32_t, int32_t>{{5, 40}, {6, 5}}), styles)
      << "a listed type takes its style, another one 5";
  EXPECT_EQ(6, layers->StyleIndexOfType(7, 5)) << "a map beyond the catalogue";
}

TEST(StyleTables, IndexOfTypeReadsTheTypeToStyleTable) {
  kxStyleTable table;
  EXPECT_EQ(6, kxStyleTable::IndexOfType(nullptr, 3));
  EXPECT_EQ(6, kxStyleTable::IndexOfType(&table, 3)) << "no type listed";
  table.SetTypeStyle(3, 17);
  table.SetTypeStyle(-1, 9);
  struct Case {
    int32_t type, want;
  } cases[] = {{3, 17}, {4, 5}, {-1, 9}, {0, 5}};
  for (const Case& c : cases)
    EXPECT_EQ(c.want, kxStyleTable::IndexOfType(&table, c.type)) << c.type;
  table.Prepare(nullptr, 0);
  EXPECT_EQ(6, kxStyleTable::IndexOfType(&table, 3)) << "prepared again: the table starts again";
}

TEST_F(LoadedDraw, APanDrawsOnlyTheExposedStrip) {
  // The right half is new: the park (left) is not selected, the long street
  // (across both halves) and the sight (right) are.
  const kxIntRect_t overlap{0, 0, kW / 2 - 1, kH - 1};
  ASSERT_TRUE(prep->Draw(kScreen, 0, 0, overlap));
  EXPECT_GT(prep->areaBox.xmin, 10.45);
  EXPECT_TRUE(Walk(Position(101)).empty());
  const std::vector<Seen> roads = Walk(Position(100));
  EXPECT_EQ(2u, roads.size());
  EXPECT_EQ(1u, Walk(Position(102)).size());
}

TEST_F(LoadedDraw, ObjectsOutsideTheViewAreNotYielded) {
  // Far east of the map: nothing meets the view.
  view->SetMatrix({kPixelsPerDegree, 0, 240 - 12.5 * kPixelsPerDegree, 0, kPixelsPerDegree,
                   136 - kxViewYFromLatitude(50.5) * kPixelsPerDegree},
                  0);
  ASSERT_TRUE(prep->Draw(kScreen, 0, 0, {}));
  EXPECT_TRUE(Walk(Position(100)).empty());
  EXPECT_TRUE(Walk(Position(101)).empty());
}

TEST_F(LoadedDraw, HandleContextsCopyTheRegistryAndKeepTheScaleRecord) {
  kxCDbHandle* handle = set->CreateHandle(0);
  ASSERT_NE(nullptr, handle);
  kxCMapViewContext* first = kxCMapViewContext::Create(handle, 1.0, 1.0, "first");
  ASSERT_NE(nullptr, first);
  kxCMapViewContext* second = kxCMapViewContext::Create(handle, 1.0, 1.0, "second");
  ASSERT_NE(nullptr, second);
  // The first shares the handle's layer table, the second works on a clone.
  EXPECT_EQ(0, first->Registry()->m_deep);
  EXPECT_EQ(handle->Registry()->m_pLayerTable, first->Registry()->m_pLayerTable);
  EXPECT_EQ(1, second->Registry()->m_deep);
  EXPECT_NE(handle->Registry()->m_pLayerTable, second->Registry()->m_pLayerTable);
  EXPECT_EQ(first, handle->FirstObject(0));
  EXPECT_EQ(second, first->m_pNext);

  // Each refresh stores the view's scale in the registry's record.
  for (kxCMapViewContext* c : {first, second}) {
    c->AllowCorrection(false);
    c->UndoCorrection();
    c->View()->SetMatrix({kPixelsPerDegree, 0, 240 - 10.5 * kPixelsPerDegree, 0, kPixelsPerDegree,
                          136 - kxViewYFromLatitude(50.5) * kPixelsPerDegree},
                         0);
    c->SetPixelFactors(1.0, 1.0, kxMetresPerDegree);
    c->SetScreenRect(kScreen);
    ASSERT_NE(nullptr, c->Registry()->m_pCurrentScale);
    EXPECT_DOUBLE_EQ(c->Scale(), *c->Registry()->m_pCurrentScale);
    c->ZoomAboutCentre(2.0);
    EXPECT_DOUBLE_EQ(c->Scale(), *c->Registry()->m_pCurrentScale);
  }
  // Both draw the loaded map through their own copies.
  for (kxCMapViewContext* c : {first, second}) {
    std::vector<uint8_t> on(c->Registry()->m_pDrawSetup->LayerCount(), 1);
    c->Registry()->m_pDrawSetup->SetSwitches(on.data());
    c->Registry()->m_pDrawSetup->MarkChanged(true);
    ASSERT_TRUE(c->Preparation()->Draw(kScreen, 0, 0, {}));
    EXPECT_NE(std::string::npos, LogText(c->Preparation()->Log()).find("4:"));
  }
  kxCMapViewContext::Delete(first);
  EXPECT_EQ(second, handle->FirstObject(0));
  // The context left in the handle's list goes with the handle (at teardown).
}

TEST_F(LoadedDraw, ContextsListTheRoadLayersOfKind7Maps) {
  const int32_t parks = Position(101);
  kxCDbHandle* handle = set->CreateHandle(0);
  ASSERT_NE(nullptr, handle);
  kxCMapViewContext* plain = kxCMapViewContext::Create(handle, 1.0, 1.0, "plain");
  ASSERT_NE(nullptr, plain);
  EXPECT_TRUE(plain->RoadLayers()->second.empty());
  set->Catalog()->GetMapInfo(0)->mapKind = 7;
  kxCMapViewContext* roads = kxCMapViewContext::Create(handle, 1.0, 1.0, "roads");
  ASSERT_NE(nullptr, roads);
  // Layer kind 12 (the park areas) goes to the second list with its shown flag.
  EXPECT_TRUE(roads->RoadLayers()->first.empty());
  ASSERT_EQ(1u, roads->RoadLayers()->second.size());
  EXPECT_EQ(parks, roads->RoadLayers()->second[0]);
  EXPECT_EQ(std::vector<uint8_t>{1}, roads->RoadLayers()->secondShown);
  EXPECT_TRUE(kxCMapViewContext::LayerShown(setup, static_cast<uint16_t>(parks)));
  switches[size_t(parks)] = 0;
  setup->SetSwitches(switches.data());
  EXPECT_FALSE(kxCMapViewContext::LayerShown(setup, static_cast<uint16_t>(parks)));
  EXPECT_FALSE(kxCMapViewContext::LayerShown(setup, setup->LayerCount()));
}

TEST_F(LoadedDraw, PicksTheDecodedObjectsUnderAPoint) {
  kxCDbHandle* handle = set->CreateHandle(0);
  ASSERT_NE(nullptr, handle);
  kxCMapViewContext* c = kxCMapViewContext::Create(handle, 1.0, 1.0, "pick");
  ASSERT_NE(nullptr, c);
  c->AllowCorrection(false);
  c->UndoCorrection();
  c->View()->SetMatrix({kPixelsPerDegree, 0, 240 - 10.5 * kPixelsPerDegree, 0, kPixelsPerDegree,
                        136 - kxViewYFromLatitude(50.5) * kPixelsPerDegree},
                       0);
  c->SetScreenRect(kScreen);
  struct Visitor : kxIPickVisitor {
    std::vector<std::pair<uint8_t, int32_t>> seen;  // kind, type
    int32_t Visit(int32_t, const kxDrawObject_t& o) override {
      seen.push_back({o.kind, o.type});
      return 1;
    }
  } inPark, nowhere;
  ASSERT_EQ(1, c->Pick(PixelX(10.3), PixelY(50.2), &inPark, false));
  ASSERT_EQ(1u, inPark.seen.size());
  EXPECT_EQ(12, inPark.seen[0].first);
  EXPECT_EQ(10, inPark.seen[0].second);
  c->Pick(PixelX(10.9), PixelY(50.1), &nowhere, false);
  EXPECT_TRUE(nowhere.seen.empty());
}

TEST_F(LoadedDraw, SaverZoomsToARectangleInOneStep) {
  context->AllowCorrection(false);
  context->SetPixelFactors(1.0, 1.0, kxMetresPerDegree);
  context->SetScreenRect(kScreen);
  const double scale = context->Scale();
  kxCMapViewSaver* saver = context->Saver();
  ASSERT_NE(nullptr, saver);
  // A quarter-size rectangle round (10.7 E, 50.6 N): zoom in halves the scale
  // and centres there.
  const int32_t cx = PixelX(10.7), cy = PixelY(50.6);
  const kxIntRect_t quarter{cx - kW / 4, cy - kH / 4, cx + kW / 4, cy + kH / 4};
  saver->ZoomToRect(quarter, true);
  EXPECT_NEAR(scale / 2, context->Scale(), scale * 0.01);
  kxMapPoint c = context->GetMapCentre();
  EXPECT_NEAR(10.7, c.x, 0.005);
  EXPECT_NEAR(kxViewYFromLatitude(50.6), c.y, 0.005);
  const kxScreenPoint s = saver->MapToScreen(10.7, kxViewYFromLatitude(50.6));
  EXPECT_NEAR(kW / 2, s.x, 2);
  EXPECT_NEAR(kH / 2, s.y, 2);
  // Zoom out through the same rectangle: the scale doubles back.
  const kxIntRect_t again{kW / 4, kH / 4, kW / 4 + kW / 2, kH / 4 + kH / 2};
  saver->ZoomToRect(again, false);
  EXPECT_NEAR(scale, context->Scale(), scale * 0.01);
  // An empty rectangle changes nothing.
  const double before = context->Scale();
  saver->ZoomToRect({10, 10, 10, 50}, true);
  EXPECT_DOUBLE_EQ(before, context->Scale());
}

TEST_F(LoadedDraw, HighlightedObjectsArePickedFirstWhereTheyTouch) {
  kxCMapViewContext* c = HandleContext("marks");
  ASSERT_NE(nullptr, c);
  const std::vector<kxObjectRef> main = References(c->DrawLayers(), Position(100), 5);
  const std::vector<kxObjectRef> park = References(c->DrawLayers(), Position(101), 10);
  ASSERT_EQ(1u, main.size());
  ASSERT_EQ(1u, park.size());
  c->AddHighlight(park[0]);  // a listed area is picked neither from the list nor its layer
  c->AddHighlight(main[0]);
  c->highlightsEnabled = true;
  struct Visitor : kxIPickVisitor {
    std::vector<std::pair<uint8_t, int32_t>> seen;  // kind, type
    int32_t stopAfter = 100;
    int32_t Visit(int32_t, const kxDrawObject_t& o) override {
      seen.push_back({o.kind, o.type});
      return int32_t(seen.size()) < stopAfter ? 1 : 0;
    }
  };
  // On the main street: the listed street once, before the layer walk's
  // objects; the park stays out (not under the point).
  Visitor onStreet;
  c->Pick(PixelX(10.5), PixelY(50.8), &onStreet, false);
  ASSERT_EQ(1u, onStreet.seen.size());
  EXPECT_EQ((std::pair<uint8_t, int32_t>{13, 5}), onStreet.seen[0]);
  // In the park the listed street does not touch the region, and the listed
  // park is skipped by its layer walk.
  Visitor inPark;
  c->Pick(PixelX(10.3), PixelY(50.2), &inPark, false);
  EXPECT_TRUE(inPark.seen.empty());
  // A visit that answers 0 on a listed object ends the whole pick.
  Visitor stops;
  stops.stopAfter = 1;
  const kxIntRect_t wide{0, 0, kW - 1, kH - 1};
  c->Pick(0, 0, &stops, false, &wide);
  EXPECT_EQ((std::vector<std::pair<uint8_t, int32_t>>{{13, 5}}), stops.seen);
  // Switched off, the list is not read, and its objects stay out of the
  // layer walk until they leave the list.
  c->highlightsEnabled = false;
  Visitor off, cleared;
  c->Pick(PixelX(10.5), PixelY(50.8), &off, false);
  EXPECT_TRUE(off.seen.empty());
  c->ClearHighlights();
  c->Pick(PixelX(10.5), PixelY(50.8), &cleared, false);
  EXPECT_EQ(onStreet.seen, cleared.seen);
}

TEST_F(LoadedDraw, MarineTextIsANameOrAShownMarineValue) {
  kxCMapViewContext* c = HandleContext("marine");
  ASSERT_NE(nullptr, c);
  kxCRegistryDrawLayers* l = c->DrawLayers();
  const kxDblBox_t all{9, 12, 49, 52};
  ASSERT_TRUE(l->SelectObjects(Position(100), all, kxDblBox_t{}));
  std::map<int32_t, int32_t> answers;  // type -> marine text
  while (const kxDrawObject_t* o = l->NextObject()) answers[o->type] = c->MarineText(*o);
  l->ResetObjects();
  // The named street has a text (no value written); the other has neither a
  // name identifier nor a marine decoder (the map has none).
  EXPECT_EQ((std::map<int32_t, int32_t>{{5, 1}, {6, 0}}), answers);
  EXPECT_STREQ("", c->MarineTextBuffer());
  // The marine-text-only pick keeps the named street alone.
  struct Visitor : kxIPickVisitor {
    std::vector<int32_t> types;
    int32_t Visit(int32_t, const kxDrawObject_t& o) override {
      types.push_back(o.type);
      return 1;
    }
  } named;
  const kxIntRect_t wide{0, 0, kW - 1, kH - 1};
  c->Pick(0, 0, &named, true, &wide);
  EXPECT_EQ(std::vector<int32_t>{5}, named.types);
}

class LoadedDepthDraw : public LoadedDraw {
 protected:
  LoadedDepthDraw() { depthLine = true; }
};

// A depth contour's attribute bytes reach the marine decoders: it is
// decoded, shown under the settings and has its depth as marine text; a
// street's own label text is no depth.
TEST_F(LoadedDepthDraw, ADepthLinesAttributeBytesGiveItsMarineText) {
  const kxMarineDisplaySettings_t saved = kxMarineSettingsCopy();
  kxMarineDisplaySettings_t s = saved;
  s.lineRule = 0;
  s.allDepthLines = 1;
  kxMarineSettingsReplace(s);
  kxCMapViewContext* c = HandleContext("depth");
  ASSERT_NE(nullptr, c);
  kxCRegistryDrawLayers* l = c->DrawLayers();
  const kxDblBox_t all{9, 12, 49, 52};
  ASSERT_TRUE(l->SelectObjects(Position(100), all, kxDblBox_t{}));
  std::map<int32_t, int32_t> marine, text;  // by type
  std::string depth;
  while (const kxDrawObject_t* o = l->NextObject()) {
    marine[o->type] = o->marine;
    text[o->type] = c->MarineText(*o);
    if (o->type == 9) depth = c->MarineTextBuffer();
  }
  l->ResetObjects();
  kxMarineSettingsReplace(saved);
  EXPECT_EQ((std::map<int32_t, int32_t>{{5, -1}, {6, -1}, {9, 1}}), marine);
  EXPECT_EQ(1, text[9]);
  EXPECT_EQ(0, text[6]);
  EXPECT_EQ(0, depth.compare(0, 2, "12")) << depth;
}

TEST_F(LoadedDraw, AHolderForOneObjectDrawsItInScreenPoints) {
  kxCMapViewContext* c = HandleContext("holder");
  ASSERT_NE(nullptr, c);
  const std::vector<kxObjectRef> main = References(c->DrawLayers(), Position(100), 5);
  ASSERT_EQ(1u, main.size());
  c->PrepareDraw();
  std::unique_ptr<kxCObjectHolder> h = c->Preparation()->ObjectHolderFor(main[0]);
  ASSERT_NE(nullptr, h);
  kxDrawLayer_t layer;
  ASSERT_TRUE(c->DrawLayers()->Layer(Position(100), layer));
  EXPECT_EQ(6, h->StyleIndex()) << "the map lists no type styles";
  EXPECT_EQ(layer.scaleWindow[1] ? 2 : layer.scaleWindow[0] ? 1 : 0, h->LabelMode());
  kxCShapeObject* shape = h->shapes.GetShape(1, true);
  ASSERT_TRUE(shape && shape->asLine);
  const kxCShape& line = shape->asLine->shape;
  ASSERT_GE(line.count, 2u);
  EXPECT_NEAR(PixelX(10.1), line.points[0].x, 1);
  EXPECT_NEAR(PixelY(50.8), line.points[0].y, 1);
  EXPECT_NEAR(PixelX(10.9), line.points[line.count - 1].x, 1);
  // A reference to no object gives no holder.
  kxObjectRef none = main[0];
  none.layerId = 999;
  EXPECT_EQ(nullptr, c->Preparation()->ObjectHolderFor(none));
}

TEST_F(LoadedDraw, RebindMovesAContextToAnotherRegistry) {
  kxCMapViewContext* c = HandleContext("rebind");
  ASSERT_NE(nullptr, c);
  kxCDbHandle* handle = c->Handle();
  c->AddHighlight(References(c->DrawLayers(), Position(100), 5).at(0));
  kxCLayerRegistry* deep = kxCLayerRegistry::CopyDeep(handle->Registry(), false, false);
  ASSERT_NE(nullptr, deep);
  ASSERT_TRUE(c->Rebind(deep, nullptr));
  EXPECT_TRUE(c->Attached());
  EXPECT_EQ(deep, c->Registry());
  EXPECT_EQ(deep->m_pView, c->View());
  EXPECT_TRUE(c->Highlights().empty());  // the list belonged to the old registry
  // It draws and picks through the new copy.
  c->View()->SetMatrix({kPixelsPerDegree, 0, 240 - 10.5 * kPixelsPerDegree, 0, kPixelsPerDegree,
                        136 - kxViewYFromLatitude(50.5) * kPixelsPerDegree},
                       0);
  c->SetScreenRect(kScreen);
  std::vector<uint8_t> on(deep->m_pDrawSetup->LayerCount(), 1);
  deep->m_pDrawSetup->SetSwitches(on.data());
  deep->m_pDrawSetup->MarkChanged(true);
  ASSERT_TRUE(c->Preparation()->Draw(kScreen, 0, 0, {}));
  EXPECT_NE(std::string::npos, LogText(c->Preparation()->Log()).find("4:"));
  struct Visitor : kxIPickVisitor {
    int32_t n = 0;
    int32_t Visit(int32_t, const kxDrawObject_t&) override { return ++n, 1; }
  } park;
  c->Pick(PixelX(10.3), PixelY(50.2), &park, false);
  EXPECT_EQ(1, park.n);
  // A registry without a view leaves the context detached (and is freed).
  kxCLayerRegistry* bare = kxCLayerRegistry::CopyDeep(handle->Registry(), false, false);
  ASSERT_NE(nullptr, bare);
  delete bare->m_pView;
  bare->m_pView = nullptr;
  EXPECT_FALSE(c->Rebind(bare, nullptr));
  EXPECT_FALSE(c->Attached());
  EXPECT_EQ(-1, c->SetRoutingCallbacks(true));
}

TEST_F(LoadedDraw, TheMapSetFillsTheDrawingSlotsUntilItGoes) {
  layers.reset();
  context.reset();
  kxJoinDrawingToMapSet(set);
  kxJoinDrawingToMapSet(set);  // once in the map set's listeners
  const kxClockFunctions_t* clock = kxGetClockFunctions();
  ASSERT_NE(nullptr, clock);
  EXPECT_EQ(set->Clock().ticks, clock->ticks);
  EXPECT_EQ(set->Clock().ticksToSeconds, clock->ticksToSeconds);
  std::unique_ptr<kxCRWLock> lock(kxNewRWLock());
  ASSERT_NE(nullptr, lock);
  lock->LockExclusive();
  lock->UnlockExclusive();
  ASSERT_TRUE(kxClipBuffersCreate());
  kxCMapSet::Delete(set);
  set = nullptr;
  EXPECT_EQ(nullptr, kxGetClockFunctions());
  EXPECT_EQ(nullptr, kxGetSyncService());
  EXPECT_EQ(nullptr, std::unique_ptr<kxCRWLock>(kxNewRWLock()));
  EXPECT_FALSE(kxClipBuffersReady());
}

}  // namespace
