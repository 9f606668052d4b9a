// A written map image loaded through the map set and drawn through the map
// renderer: the pixels where the view puts a known line (north of the
// centre), area and point (south of it) carry their styles' colours; a
// registered raster map lies under them, turned with the view.
#include <filesystem>
#include <gtest/gtest.h>

#include "kx/draw/drawprep.h"
#include "kx/draw/registrydraw.h"
#include "kx/draw/viewcontext.h"
#include "kx/maps/dbregistry.h"
#include "kx/maps/drawsetup.h"
#include "kx/mapconfig/engineservices.h"
#include "kx/mapconfig/styles.h"
#include "kx/maps/layerareas.h"
#include "kx/layers/decoder.h"
#include "kx/terrain/blockwriter.h"
#include "kx/terrain/terrainaccess.h"
#include "kx/terrain/terrainjoin.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ce/bytes.h"
#include "dbwriter/placedb_writer.h"
#include "kx/enginelock.h"
#include "kx/heap.h"
#include "kx/imagepath.h"
#include "kx/maps/mapregistry.h"
#include "kx/maps/mapset.h"
#include "kx/mapview/map_view.h"
#include "kx/mapview/mapset_render_engine.h"
#include "kx/mapview/mapset_view_engine.h"
#include "kx/mapview/palette.h"
#include "kx/mapview/renderer.h"
#include "kx/places/placeengine.h"
#include "kx/places/placehandle.h"
#include "kx/platformsvc.h"
#include "kx/raster/canvas.h"
#include "kx/raster_tools/scene.h"
#include "kx/records/cell_index.h"
#include "kxtest/jpegtiles.h"
#include "kxtest/maplayers.h"
#include "kxtest/poicategories.h"
#include "kxtest/mapfiles.h"

namespace {

using kxtest::Bytes;
constexpr const char* kImage = "\\Maps\\Town.imi";
constexpr int32_t kW = 480, kH = 272;
// The map: 10..11 east, 50..51 north, 10,000 layer units a degree.
constexpr double kScale = 1e-4, kWest = 10.0, kSouth = 50.0;
constexpr int32_t kLineStyle = 5, kAreaStyle = 10, kLineWidth = 7;

int32_t Unit(double degrees, double origin) {
  return static_cast<int32_t>((degrees - origin) / kScale + 0.5);
}

// The 88-byte layer header (short form) over the map's box.
Bytes LayerHeader(int16_t id, uint8_t recordType) {
  Bytes h(88, 0);
  std::memcpy(h.data(), "MHGO", 4);
  ce::put_le32(&h[4], 1);
  ce::put_le16(&h[8], static_cast<uint16_t>(id));
  const float bounds[4] = {10, 11, 50, 51};
  for (int i = 0; i < 4; ++i) ce::put_le32(&h[10 + 4 * i], std::bit_cast<uint32_t>(bounds[i]));
  ce::put_le32(&h[28], 1);
  ce::put_le64(&h[32], std::bit_cast<uint64_t>(kScale));
  ce::put_le64(&h[40], std::bit_cast<uint64_t>(kScale));
  ce::put_le32(&h[48], std::bit_cast<uint32_t>(static_cast<float>(kWest)));
  ce::put_le32(&h[52], std::bit_cast<uint32_t>(static_cast<float>(kSouth)));
  const int32_t units[4] = {0, 0, 10000, 10000};
  for (int i = 0; i < 4; ++i) ce::put_le32(&h[56 + 4 * i], static_cast<uint32_t>(units[i]));
  h[72] = recordType;
  return h;
}

struct Object {
  int32_t box[4];  // x min, y min, x max, y max in layer units
  Bytes body;      // the record from offset 20
};

// The layer file: its header, then one plain block (count, no deleted
// records, each record's length, box form byte, box and body) in the level-0
// cell; and the offset file naming it (entry n is cell n; others empty).
void LayerFiles(int16_t id, uint8_t type, const std::vector<Object>& objects,
                std::vector<kxtest::ImageMember>& members, const std::string& base) {
  Bytes lay = LayerHeader(id, type);
  Bytes block;
  ce::append_le16(block, static_cast<uint16_t>(objects.size()));
  ce::append_le16(block, 0);
  for (const Object& o : objects) {
    ce::append_le16(block, static_cast<uint16_t>(o.body.size() + 18));
    block.push_back(0);
    for (int32_t v : o.box) ce::append_le32(block, static_cast<uint32_t>(v));
    block.insert(block.end(), o.body.begin(), o.body.end());
  }
  const uint32_t cell = kxCellNumber(0, 0, 0, false);
  Bytes clt;
  for (uint32_t n = 0; n <= cell; ++n) {
    const bool ours = n == cell;
    ce::append_le32(clt, ours ? static_cast<uint32_t>(lay.size()) : 0);
    ce::append_le32(clt, ours ? static_cast<uint32_t>(block.size()) : 0);
    ce::append_le32(clt, n);
  }
  lay.insert(lay.end(), block.begin(), block.end());
  members.push_back({base + ".lay", lay});
  members.push_back({base + ".clt", clt});
}

// A line record body along a parallel: label code 0, the class, the point
// count with mode 0 (absolute first point), the first point, then 8-bit
// deltas of at most 127 units; with a name, label code 251 and the name's
// text last.
Bytes LineBody(uint8_t cls, int32_t x0, int32_t y, int32_t x1, const std::string& name = "") {
  Bytes b{static_cast<uint8_t>(name.empty() ? 0 : 251), cls};
  std::vector<int32_t> xs{x0};
  while (xs.back() < x1) xs.push_back(std::min(x1, xs.back() + 127));
  ce::append_le16(b, static_cast<uint16_t>(xs.size()));  // mode 0: absolute first point
  ce::append_le32(b, static_cast<uint32_t>(x0));
  ce::append_le32(b, static_cast<uint32_t>(y));
  for (size_t i = 1; i < xs.size(); ++i) {
    b.push_back(static_cast<uint8_t>(xs[i] - xs[i - 1]));
    b.push_back(0);
  }
  b.insert(b.end(), name.begin(), name.end());
  return b;
}

// An area body: one square ring starting at the box's corner (mode 3), then
// 8-bit deltas; e != 0 (every edge drawn, no per-edge flags), the pad byte.
Bytes SquareBody(uint8_t cls, int32_t side) {
  Bytes b{0, cls};
  const int32_t steps = (side + 99) / 100;
  const int32_t step = side / steps;
  std::vector<std::pair<int8_t, int8_t>> d;
  for (int32_t i = 0; i < steps; ++i) d.push_back({static_cast<int8_t>(step), 0});
  for (int32_t i = 0; i < steps; ++i) d.push_back({0, static_cast<int8_t>(step)});
  for (int32_t i = 0; i < steps; ++i) d.push_back({static_cast<int8_t>(-step), 0});
  ce::append_le16(b, static_cast<uint16_t>(d.size() + 1));  // stored points, corner first
  ce::append_le16(b, 1 | 3 << 14);                          // one ring, starting at the corner
  for (auto [dx, dy] : d) {
    b.push_back(static_cast<uint8_t>(dx));
    b.push_back(static_cast<uint8_t>(dy));
  }
  b.push_back(1);  // e: every edge drawn
  if (b.size() % 2) b.push_back(0);
  return b;
}

class MapSetRender : public ::testing::Test {
 protected:
  void SetUp() override {
    kxEngineLockTableFreeStandalone();
    kxEngineLockTableClear();
    heap.regionStart = region.data();
    heap.regionEnd = region.data() + region.size();
    kxMemConfigure(&heap, 0xFFFFFFFFu);
    set = kxCMapSet::Create(kxEngineConfig_t{}, nullptr, 0);
    ASSERT_NE(set, nullptr);
  }
  void TearDown() override {
    kxCMapSet::Delete(set);
    // Files the map set read until it went: those a case named go now.
    if (!removeAfter.empty()) {
      const std::filesystem::path p(removeAfter);
      std::error_code ec;
      for (const auto& e : std::filesystem::directory_iterator(p.parent_path(), ec))
        if (e.path().filename().string().rfind(p.filename().string(), 0) == 0)
          std::filesystem::remove(e.path(), ec);
    }
    ImageMount::Shutdown();
    kxCPathTable::Clear();
    kxCPlatformServices::Release();
    kxMemResetHooks();
  }

  // A map view of the whole canvas over `source`, north up, centred at
  // (lat, lon).
  static std::unique_ptr<kxCMapView> ViewAt(kxCMapSetViewSource* source, double lat, double lon,
                                            int32_t level = 16) {
    static const double kEyes[2] = {0.0, 0.0};
    return std::make_unique<kxCMapView>(0, kxViewRect_t{0, 0, kW, kH}, kxViewRect_t{0, 0, kW, kH},
                                        source, nullptr, kxMapCentre_t{lat, lon, 0}, level, false,
                                        0, kEyes, 0.0);
  }

  // Writes the town: a line at 50.8 N from 10.1 to 10.9 E, a square area
  // 10.2-10.4 E, 50.1-50.3 N, a point at 10.7 E, 50.25 N; loads it. Named:
  // the line is "Main St" and a line of class 6 (a type whose labels are
  // forbidden) "Side St" runs at 50.7 N.
  // Layers, members and sections beyond the town's.
  struct Extra {
    struct Layer {
      int16_t id;
      uint8_t type;
      std::vector<Object> objects;
      std::string line;  // "name base"
    };
    std::vector<Layer> layers;
    std::vector<kxtest::ImageMember> members;
    std::vector<kxtest::IniSection> sections;
    std::vector<std::pair<std::string, std::string>> labelKeys;  // DYNA_LBLS_ACLV_INFO
    std::vector<std::pair<std::string, std::string>> layerKeys;  // LAYERS beyond the list
  };
  void WriteAndLoad(bool named = false, const Extra& extra = {}) {
    std::vector<kxtest::ImageMember> members = extra.members;
    const int32_t ly = Unit(50.8, kSouth), lx0 = Unit(10.1, kWest), lx1 = Unit(10.9, kWest);
    std::vector<Object> lines{
        {{lx0, ly, lx1, ly}, LineBody(kLineStyle, lx0, ly, lx1, named ? "Main St" : "")}};
    if (named) {
      const int32_t sy = Unit(50.7, kSouth);
      lines.push_back({{lx0, sy, lx1, sy}, LineBody(6, lx0, sy, lx1, "Side St")});
    }
    LayerFiles(100, 13, lines, members, "town0");
    const int32_t ax = Unit(10.2, kWest), ay = Unit(50.1, kSouth), side = Unit(10.4, kWest) - ax;
    LayerFiles(101, 12, {{{ax, ay, ax + side, ay + side}, SquareBody(kAreaStyle, side)}}, members,
               "town1");
    const int32_t px = Unit(10.7, kWest), py = Unit(50.25, kSouth);
    LayerFiles(102, 11, {{{px, py, px, py}, {}}}, members, "town2");
    kxtest::IniSection layers{"LAYERS", {{"NUMBER", std::to_string(3 + extra.layers.size())}}};
    layers.keys.push_back({"0", "roads town0"});
    layers.keys.push_back({"1", "parks town1"});
    layers.keys.push_back({"2", "sights town2"});
    for (size_t i = 0; i < extra.layers.size(); ++i) {
      const Extra::Layer& l = extra.layers[i];
      LayerFiles(l.id, l.type, l.objects, members, l.line.substr(l.line.find(' ') + 1));
      layers.keys.push_back({std::to_string(3 + i), l.line});
    }
    layers.keys.insert(layers.keys.end(), extra.layerKeys.begin(), extra.layerKeys.end());
    std::vector<kxtest::IniSection> sections{layers,
                                             {"LIMITRECTANGLE", {{"BOUNDRECT", "10 11 50 51"}}},
                                             {"MAP_INFO", {{"BND_BOX", "10 11 50 51"}}}};
    kxtest::IniSection labels{"DYNA_LBLS_ACLV_INFO", extra.labelKeys};
    if (named) labels.keys.push_back({"FORBIDDEN_SEM_TYPES", "1 13 6"});
    if (!labels.keys.empty()) sections.push_back(labels);
    sections.insert(sections.end(), extra.sections.begin(), extra.sections.end());
    const std::string text = kxtest::BuildIni(sections);
    members.push_back({"town.ini", Bytes(text.begin(), text.end())});
    root.Write(kImage, kxtest::BuildMapImage(members));
    ASSERT_GE(ImageMount::Mount(kImage), 0);
    kxMapEntry_t entry;
    entry.Set("town.ini", "", kImage);
    ASSERT_EQ(set->Load(&entry, 1), kxCMapSet::kLoadOk);
  }

  std::vector<uint8_t> region = std::vector<uint8_t>(8 << 20);
  kxHeapConfig_t heap{};
  kxtest::DeviceRoot root;
  kxCMapSet* set = nullptr;
  std::string removeAfter;  // a file name start in the tests' folder
};

void DefineStyles(kxCStyleTable& table) {
  kxLineStyle_t line{};
  kxAreaStyle_t area{};
  for (int32_t e = 0; e < kLevelEntries; ++e) {
    line.kind[e] = kLineRound;
    line.width[e] = kLineWidth;
    area.kind[e] = 5;  // solid fill
  }
  line.lastEntry = area.lastEntry = kLevelEntries - 1;
  ASSERT_TRUE(table.SetLineStyleDef(kLineStyle, line));
  ASSERT_TRUE(table.SetAreaStyleDef(kAreaStyle, area));
  table.SetRebuild(1);
}

TEST_F(MapSetRender, LoadedMapDrawsItsLineAreaAndPointWhereTheViewPutsThem) {
  WriteAndLoad();
  kxCMapSetRenderEngine engine(set);
  ASSERT_TRUE(engine.SetView(kW, kH, 10.5, 50.5, 200.0));
  // The view: the centre in the middle, north up.
  int32_t cx = 0, cy = 0;
  engine.MapToScreen(10.5, 50.5, &cx, &cy);
  EXPECT_EQ(kW / 2, cx);
  EXPECT_EQ(kH / 2, cy);
  EXPECT_EQ(0, engine.Rotation());

  std::vector<uint16_t> px(kW * kH, 1);
  std::unique_ptr<kxCCanvas565Q> canvas(kxCCanvas565Q::Create(px.data(), kW, kH));
  kxMapPaletteReset(nullptr, canvas.get());
  std::vector<uint16_t> iconPx(6 * 6, 0x001F);
  kxBitmap_t icon{0, 16, 6, 6, 0xFFFFFFFFu, iconPx.data()};
  ASSERT_TRUE(kxSetClassIcon(0, &icon));
  kxCStyleTable styles(canvas.get(), 4);
  DefineStyles(styles);
  kxCMapRenderer renderer;
  renderer.Bind(canvas.get(), &engine, &styles);
  renderer.DrawPass(true, true, 1, 0, 0);
  kxSetClassIcon(0, nullptr);
  EXPECT_EQ(3, engine.ObjectCount());

  auto at = [&](double lon, double lat, int32_t dx = 0, int32_t dy = 0) {
    int32_t x = 0, y = 0;
    engine.MapToScreen(lon, lat, &x, &y);
    return px[(y + dy) * kW + (x + dx)];
  };
  const uint16_t background = static_cast<uint16_t>(kxMapPaletteGet(262));
  const uint16_t colour = static_cast<uint16_t>(kxMapPaletteGet(7));
  // Line, north of the centre: its colour along it, within half its width.
  int32_t lx = 0, ly = 0;
  engine.MapToScreen(10.5, 50.8, &lx, &ly);
  EXPECT_LT(ly, kH / 2);
  for (double lon : {10.15, 10.5, 10.85}) {
    EXPECT_EQ(colour, at(lon, 50.8)) << lon;
    EXPECT_EQ(colour, at(lon, 50.8, 0, 2)) << lon;
    EXPECT_EQ(background, at(lon, 50.8, 0, kLineWidth)) << lon;
  }
  EXPECT_EQ(background, at(10.05, 50.8)) << "before its first point";
  // Area, south of the centre: filled inside, not outside.
  EXPECT_EQ(colour, at(10.3, 50.2));
  EXPECT_EQ(colour, at(10.21, 50.29));
  EXPECT_EQ(background, at(10.3, 50.35));
  EXPECT_EQ(background, at(10.45, 50.2));
  // Point, south of the centre: the class icon centred on it.
  int32_t ix = 0, iy = 0;
  engine.MapToScreen(10.7, 50.25, &ix, &iy);
  EXPECT_GT(iy, kH / 2);
  EXPECT_EQ(0x001F, at(10.7, 50.25));
  EXPECT_EQ(0x001F, at(10.7, 50.25, -3, -3));
  EXPECT_EQ(background, at(10.7, 50.25, 4, 4));

  const std::string path = ::testing::TempDir() + "mapset_frame.png";
  ASSERT_TRUE(kxWriteScenePng(path, px, kW, kH, false));
  std::remove(path.c_str());
}

TEST_F(MapSetRender, QueriesFollowTheViewAndLayerSwitches) {
  WriteAndLoad();
  kxCMapSetRenderEngine engine(set);
  // Far away from the map: nothing.
  ASSERT_TRUE(engine.SetView(kW, kH, 30.0, 10.0, 200.0));
  engine.QueryLayers({0, 0, kW, kH}, 1, nullptr);
  EXPECT_EQ(0, engine.ObjectCount());
  // A view over the northern half sees only the line.
  ASSERT_TRUE(engine.SetView(kW, kH, 10.5, 50.85, 400.0));
  engine.QueryLayers({0, 0, kW, kH}, 1, nullptr);
  EXPECT_EQ(1, engine.ObjectCount());
  ASSERT_NE(engine.Layer(0), nullptr);
  EXPECT_EQ(kLayerLine, engine.Layer(0)->Kind());
  ASSERT_EQ(1u, engine.Layer(0)->Objects().size());
  EXPECT_EQ(13, engine.Layer(0)->Objects()[0].objectClass);
  // The line is picked near one of its points and read back by its reference.
  const kxRenderObject_t& line = engine.Layer(0)->Objects()[0];
  std::vector<kxRenderObject_t> picked;
  engine.PickObjects(line.points[0].x + 2, line.points[0].y + 3, 5, &picked);
  ASSERT_EQ(1u, picked.size());
  kxRenderObject_t read{};
  ASSERT_TRUE(engine.ReadObject(picked[0].ref, &read));
  EXPECT_EQ(13, read.objectClass);
  EXPECT_EQ(line.points.size(), read.points.size());
  kxMapObjectRef_t other = picked[0].ref;
  other.words[2] += 1000;
  EXPECT_FALSE(engine.ReadObject(other, &read));
  // The whole map, the area layer switched off.
  ASSERT_TRUE(engine.FitMaps(kW, kH));
  engine.SetLayerShown(1, false);
  engine.QueryLayers({0, 0, kW, kH}, 1, nullptr);
  EXPECT_EQ(2, engine.ObjectCount());
  std::vector<int32_t> codes;
  for (const kxDrawLayerEntry_t& e : engine.DrawLayers()) codes.push_back(e.code);
  EXPECT_EQ((std::vector<int32_t>{1, 7, 3, 6, 4, 4, 8, 9, 10}), codes);
  // With terrain the contour step follows the first map's coverage.
  kxTerrainWorkspace_t noFiles;
  kxCTerrainAccess terrain(&engine.View(), &noFiles, nullptr, "TOPO");
  engine.SetTerrain(&terrain);
  engine.QueryLayers({0, 0, kW, kH}, 1, nullptr);
  codes.clear();
  for (const kxDrawLayerEntry_t& e : engine.DrawLayers()) codes.push_back(e.code);
  EXPECT_EQ((std::vector<int32_t>{1, 7, 3, 6, 2, 4, 4, 8, 9, 10}), codes);
  EXPECT_NE(nullptr, engine.Contours(0));
  engine.SetTerrain(nullptr);
  EXPECT_EQ(nullptr, engine.Contours(0));
  // Before loading nothing can be queried; a rotated view reports its angle.
  ASSERT_TRUE(engine.SetView(kW, kH, 10.5, 50.5, 200.0, 90.0));
  EXPECT_EQ(90, engine.Rotation());
  set->Unload();
  EXPECT_FALSE(engine.SetView(kW, kH, 10.5, 50.5, 200.0));
}

TEST_F(MapSetRender, GroundSquaresDrawSquareWithTheLatitudeCorrection) {
  WriteAndLoad();
  kxCMapSetRenderEngine engine(set);
  // A 1 km square on the ground at (10 E, 60 N), 2000 pixels per degree of
  // latitude (55.6 m a pixel), shown at a marker point below the middle.
  const double dLon = 1000 / (kxMetresPerDegree * 0.5), dLat = 1000 / kxMetresPerDegree;
  struct Row {
    const char* legend;
    bool correct;
    double rotation, wantRatio, wantFactor;
  } rows[] = {
      {"corrected, north up", true, 0, 1.0, 0.5},
      {"corrected, heading 30 up", true, -30, 1.0, 0.5},
      {"plain longitude by latitude", false, 0, 2.0, 1.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    engine.SetLatitudeCorrection(r.correct);
    ASSERT_TRUE(engine.SetViewAt(kW, kH, kW / 2, kH * 3 / 4, 10.0, 60.0, 2000.0, r.rotation));
    EXPECT_NEAR(engine.LatitudeFactor(), r.wantFactor, 1e-12);
    int32_t x = 0, y = 0;
    engine.MapToScreen(10.0, 60.0, &x, &y);
    EXPECT_EQ(kW / 2, x);
    EXPECT_EQ(kH * 3 / 4, y);
    const kxCViewTransform& v = engine.View();
    auto at = [&](double lon, double lat) { return v.MapToScreenD(lon, kxViewYFromLatitude(lat)); };
    const kxScreenPointD w = at(10 - dLon / 2, 60), e = at(10 + dLon / 2, 60);
    const kxScreenPointD s = at(10, 60 - dLat / 2), n = at(10, 60 + dLat / 2);
    const double ew = std::hypot(e.x - w.x, e.y - w.y), ns = std::hypot(n.x - s.x, n.y - s.y);
    EXPECT_NEAR(ew / ns, r.wantRatio, 1e-6);
    EXPECT_NEAR(ns, 2000.0 * dLat, 1e-6) << "the meridian scale stays as asked";
    EXPECT_NEAR((e.x - w.x) * (n.x - s.x) + (e.y - w.y) * (n.y - s.y), 0.0, 1e-6);
    EXPECT_LT(n.y - s.y, 0) << "north is up the screen";
    EXPECT_EQ(r.rotation == 0 ? 0 : 330, engine.Rotation());
  }
}

TEST_F(MapSetRender, RegisteredRasterMapsDrawUnderTheLayersTurnedWithTheView) {
  WriteAndLoad();
  // A raster map over the whole map: red west of 10.5 E, blue east of it,
  // in JPEG tiles of a quarter degree.
  const kxtest::JpegTileLayer tiles =
      kxtest::BuildJpegTileLayer(10, 50, 11, 51, 0.25, 0.25, 64, [](double lon, double) {
        return lon < 10.5 ? kxtest::Rgb8{255, 0, 0} : kxtest::Rgb8{0, 0, 255};
      });
  const std::string ini = kxtest::BuildIni({{"T_Layers", {{"0", "ground"}}}});
  root.Write("\\Maps\\Ground.rmp",
             kxtest::BuildMapImage({{"rmp.ini", Bytes(ini.begin(), ini.end())},
                                    {"ground.tlm", tiles.tlm},
                                    {kxtest::VolumeName("ground", 0), tiles.volume}}));
  ASSERT_TRUE(MapRegistry::AddMap("\\Maps\\Ground.rmp"));

  kxCMapSetRenderEngine engine(set);
  std::vector<uint16_t> px(kW * kH, 1);
  std::unique_ptr<kxCCanvas565Q> canvas(kxCCanvas565Q::Create(px.data(), kW, kH));
  kxMapPaletteReset(nullptr, canvas.get());
  kxCStyleTable styles(canvas.get(), 4);
  DefineStyles(styles);
  kxCMapSetRasterPlacement raster(&engine);
  kxCMapRenderer renderer;
  renderer.Bind(canvas.get(), &engine, &styles);
  renderer.SetRaster(&raster);
  auto red = [](uint16_t p) { return (p >> 11) > 24 && ((p >> 5) & 63) < 12 && (p & 31) < 6; };
  auto blue = [](uint16_t p) { return (p >> 11) < 6 && ((p >> 5) & 63) < 12 && (p & 31) > 24; };
  const uint16_t colour = static_cast<uint16_t>(kxMapPaletteGet(7));
  for (double rotation : {0.0, -90.0, -30.0, 150.0}) {
    SCOPED_TRACE(rotation);
    ASSERT_TRUE(engine.SetViewAt(kW, kH, kW / 2, kH / 2, 10.5, 50.5, 300.0, rotation));
    std::fill(px.begin(), px.end(), 1);
    renderer.DrawPass(true, false, 0, 0, 0);
    auto at = [&](double lon, double lat) {
      int32_t x = 0, y = 0;
      engine.MapToScreen(lon, lat, &x, &y);
      EXPECT_TRUE(x >= 0 && x < kW && y >= 0 && y < kH) << lon << " " << lat;
      return px[static_cast<size_t>(std::clamp(y, 0, kH - 1)) * kW + std::clamp(x, 0, kW - 1)];
    };
    // Each half of the raster where the view puts it, whichever way up.
    for (double lat : {50.45, 50.55}) {
      EXPECT_TRUE(red(at(10.45, lat))) << std::hex << at(10.45, lat);
      EXPECT_TRUE(blue(at(10.55, lat))) << std::hex << at(10.55, lat);
    }
    // The layers over it: the area's fill.
    EXPECT_EQ(colour, at(10.3, 50.2));
  }
  MapRegistry::RemoveAll();
}

// The drawing preparation over the map set's registry (every layer switched
// on), planning on the engine's view, handed to the engine.
struct Planned {
  std::unique_ptr<kxCRegistryDrawLayers> layers;
  std::unique_ptr<kxCDrawSetupJoin> join;
  std::unique_ptr<kxCDrawPreparation> prep;
  std::vector<uint8_t> switches;
};

void Plan(kxCMapSet* set, kxCMapSetRenderEngine& engine, Planned& p) {
  kxCLayerRegistry* reg = set->Registry();
  p.layers =
      std::make_unique<kxCRegistryDrawLayers>(reg, set->Catalog(), set->ForbiddenTypes(), nullptr);
  kxCDrawSetup* setup = reg->m_pDrawSetup;
  ASSERT_NE(nullptr, setup);
  p.switches.assign(setup->LayerCount(), 1);
  setup->SetSwitches(p.switches.data());
  setup->MarkChanged(true);
  p.prep = std::make_unique<kxCDrawPreparation>(nullptr, p.layers->Maps(), p.layers->MapCount());
  p.prep->AttachRegistry(p.layers.get(), &engine.View(), p.layers.get());
  p.join = std::make_unique<kxCDrawSetupJoin>(setup);
  p.prep->SetDrawSetup(p.join.get());
  p.layers->SetPreparation(p.prep.get());
  engine.SetPreparation(p.prep.get());
}

// Line names: the engine's own decoding names every line; the draw sources
// only those whose type may be labelled (class 6 is forbidden).
TEST_F(MapSetRender, DrawSourcesNameOnlyObjectsWhoseTypeMayBeLabelled) {
  WriteAndLoad(true);
  kxCMapSetRenderEngine engine(set);
  ASSERT_TRUE(engine.FitMaps(kW, kH));
  auto names = [&] {
    std::vector<std::string> out;
    kxIRenderLayer* roads = engine.Layer(0);
    if (roads != nullptr)
      for (const kxRenderObject_t& o : roads->Objects()) out.push_back(o.name);
    std::sort(out.begin(), out.end());
    return out;
  };
  ASSERT_EQ(0, engine.QueryLayers({0, 0, kW, kH}, 1, nullptr));
  EXPECT_EQ((std::vector<std::string>{"Main St", "Side St"}), names());
  Planned planned;
  Plan(set, engine, planned);
  ASSERT_EQ(0, engine.QueryLayers({0, 0, kW, kH}, 1, nullptr));
  EXPECT_EQ((std::vector<std::string>{"", "Main St"}), names());
  engine.SetPreparation(nullptr);
  kxClipBuffersDestroy();
}

// A map whose type-to-style table pairs line type 5 with style 40 draws
// that line in style 40 and its other line (type 6, not listed) in style 5;
// a map without the table keeps the types.
TEST_F(MapSetRender, AMapsTypeToStyleTableGivesItsLinesTheirStyleIndex) {
  WriteAndLoad(true);
  kxCMapSetRenderEngine engine(set);
  ASSERT_TRUE(engine.FitMaps(kW, kH));
  Planned planned;
  Plan(set, engine, planned);
  auto styles = [&] {
    EXPECT_EQ(0, engine.QueryLayers({0, 0, kW, kH}, 1, nullptr));
    std::vector<int32_t> out;
    if (kxIRenderLayer* roads = engine.Layer(0))
      for (const kxRenderObject_t& o : roads->Objects()) out.push_back(o.displayType);
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ((std::vector<int32_t>{5, 6}), styles());
  kxStyleTable* table = set->Catalog()->GetMapInfo(0)->styleTable;
  ASSERT_NE(nullptr, table);
  table->SetTypeStyle(5, 40);
  EXPECT_EQ((std::vector<int32_t>{5, 40}), styles());
  engine.SetPreparation(nullptr);
  kxClipBuffersDestroy();
}

TEST_F(MapSetRender, StepsFollowThePreparationsPassLog) {
  WriteAndLoad();
  kxCMapSetRenderEngine engine(set);
  ASSERT_TRUE(engine.FitMaps(kW, kH));
  // The sights first, then roads and parks.
  kxMapInfo_t* map = set->Catalog()->GetMapInfo(0);
  map->stages[0] = {2, 1};
  map->stages[1] = {0, 2};
  map->stages[2] = {};  // the load gave the stages of the map's draw groups
  Planned planned;
  Plan(set, engine, planned);
  ASSERT_EQ(0, engine.QueryLayers({0, 0, kW, kH}, 1, nullptr));
  std::vector<int16_t> objectLayers;
  for (const kxDrawLayerEntry_t& e : engine.DrawLayers())
    if (e.code == kStepObjects) objectLayers.push_back(e.layer);
  EXPECT_EQ((std::vector<int16_t>{2, 0, 1}), objectLayers);
  EXPECT_EQ(1, engine.DrawLayers().front().code);
  EXPECT_EQ(10, engine.DrawLayers().back().code);
  EXPECT_EQ(3, engine.ObjectCount());
  // A switched-off layer is left out of the log's steps.
  engine.SetLayerShown(0, false);
  ASSERT_EQ(0, engine.QueryLayers({0, 0, kW, kH}, 1, nullptr));
  objectLayers.clear();
  for (const kxDrawLayerEntry_t& e : engine.DrawLayers())
    if (e.code == kStepObjects) objectLayers.push_back(e.layer);
  EXPECT_EQ((std::vector<int16_t>{2, 1}), objectLayers);
  engine.SetPreparation(nullptr);
  kxClipBuffersDestroy();
}

// The same frames drawn from the engine's own decoding and from what the
// pass log's draw sources yield: the whole map north up, and a close view
// turned by 30 degrees in which the line and the area cross the screen's
// edges (the sources clip them there).
TEST_F(MapSetRender, DrawSourcesDrawTheSameFrameAsTheEnginesOwnDecoding) {
  WriteAndLoad();
  kxCMapSetRenderEngine engine(set);
  std::vector<uint16_t> px(kW * kH, 1);
  std::unique_ptr<kxCCanvas565Q> canvas(kxCCanvas565Q::Create(px.data(), kW, kH));
  kxMapPaletteReset(nullptr, canvas.get());
  std::vector<uint16_t> iconPx(6 * 6, 0x001F);
  kxBitmap_t icon{0, 16, 6, 6, 0xFFFFFFFFu, iconPx.data()};
  ASSERT_TRUE(kxSetClassIcon(0, &icon));
  kxCStyleTable styles(canvas.get(), 4);
  DefineStyles(styles);
  kxCMapRenderer renderer;
  renderer.Bind(canvas.get(), &engine, &styles);
  struct View {
    double lon, lat, pixelsPerDegree, rotation;
  } views[] = {{10.5, 50.5, 200.0, 0.0}, {10.35, 50.55, 900.0, -30.0}, {10.3, 50.3, 900.0, 20.0}};
  for (const View& v : views) {
    SCOPED_TRACE(v.pixelsPerDegree);
    ASSERT_TRUE(engine.SetView(kW, kH, v.lon, v.lat, v.pixelsPerDegree, v.rotation));
    engine.SetPreparation(nullptr);
    std::fill(px.begin(), px.end(), 1);
    renderer.DrawPass(true, true, 1, 0, 0);
    const std::vector<uint16_t> own = px;
    const int32_t ownCount = engine.ObjectCount();

    // Planned by a preparation over the map set's registry, and by the
    // engine's own over its registry copy.
    for (bool ownPreparation : {false, true}) {
      SCOPED_TRACE(ownPreparation ? "own preparation" : "given preparation");
      Planned planned;
      if (ownPreparation) {
        ASSERT_TRUE(engine.MakeOwnPreparation());
      } else {
        Plan(set, engine, planned);
      }
      std::fill(px.begin(), px.end(), 1);
      renderer.DrawPass(true, true, 1, 0, 0);
      // The own query takes every object meeting the degree box round the
      // screen's corners; the sources' only what meets the screen.
      EXPECT_GE(ownCount, engine.ObjectCount());
      EXPECT_LE(1, engine.ObjectCount());
      size_t differ = 0;
      for (size_t i = 0; i < px.size(); ++i) differ += px[i] != own[i];
      EXPECT_EQ(0u, differ);
      // The planned frame draws something of the map: the line's colour.
      EXPECT_NE(own.end(),
                std::find(own.begin(), own.end(), static_cast<uint16_t>(kxMapPaletteGet(7))));
      engine.SetPreparation(nullptr);
      EXPECT_FALSE(engine.HasOwnPreparation());
    }
  }
  kxSetClassIcon(0, nullptr);
  kxClipBuffersDestroy();
}

// Two engine views over one map set, each with its own preparation over a
// registry copy of its own: each plans the frame of its own view, whichever
// queried last; the copy's drawing set-up reads this engine's scale; the
// map set's registry view is left alone; names follow the map's forbidden
// types as through a preparation over the map set's registry.
TEST_F(MapSetRender, EachEngineViewPlansOverARegistryCopyOfItsOwn) {
  WriteAndLoad(true);
  const kxCViewTransform before = *set->Registry()->m_pView;
  kxCMapSetRenderEngine whole(set), north(set);
  ASSERT_TRUE(whole.FitMaps(kW, kH));
  ASSERT_TRUE(north.SetView(kW, kH, 10.5, 50.9, 1000.0));
  ASSERT_TRUE(whole.MakeOwnPreparation());
  ASSERT_TRUE(north.MakeOwnPreparation());
  ASSERT_NE(whole.OwnRegistry(), north.OwnRegistry());
  ASSERT_NE(set->Registry(), whole.OwnRegistry());
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(0, whole.QueryLayers({0, 0, kW, kH}, 1, nullptr));
    ASSERT_EQ(0, north.QueryLayers({0, 0, kW, kH}, 1, nullptr));
    EXPECT_EQ(4, whole.ObjectCount()) << "two lines, the area and the point";
    EXPECT_EQ(1, north.ObjectCount()) << "the northern line only";
  }
  // Each copy's set-up reads its engine's scale: in the ratio of the two
  // views' pixels per degree.
  const double wholeScale = whole.OwnRegistry()->m_pDrawSetup->CurrentScale();
  const double northScale = north.OwnRegistry()->m_pDrawSetup->CurrentScale();
  EXPECT_DOUBLE_EQ(whole.OwnContext()->View()->groundScale, wholeScale);
  EXPECT_GT(northScale, 0.0);
  EXPECT_NEAR(north.PixelsPerDegree() / whole.PixelsPerDegree(), wholeScale / northScale,
              0.02 * wholeScale / northScale);
  EXPECT_EQ(0, std::memcmp(&before.fwd, &set->Registry()->m_pView->fwd, sizeof before.fwd));
  std::vector<std::string> names;
  for (const kxRenderObject_t& o : whole.Layer(0)->Objects()) names.push_back(o.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{"", "Main St"}), names);
  // Unloading the maps drops the copies (before the maps they read go);
  // without loaded maps there is no copy to make.
  set->Unload();
  EXPECT_FALSE(whole.HasOwnPreparation());
  EXPECT_FALSE(north.HasOwnPreparation());
  EXPECT_FALSE(whole.MakeOwnPreparation());
  EXPECT_EQ(nullptr, whole.OwnContext());
  kxClipBuffersDestroy();
}

// An icon file of 8 x 8 icons of 4 bits, each of one colour index on an
// opaque mask: 32 bytes, the count, the index (unused word, record offset),
// then per icon its record and its colour and mask planes.
Bytes IconFile(const std::vector<uint8_t>& colours) {
  Bytes b(32, 0);
  ce::append_le32(b, static_cast<uint32_t>(colours.size()));
  const size_t index = b.size();
  b.resize(b.size() + 8 * colours.size());
  constexpr uint32_t kPlane = 8 * 4 * 8 / 8;
  for (size_t i = 0; i < colours.size(); ++i) {
    const uint32_t at = static_cast<uint32_t>(b.size());
    ce::put_le32(&b[index + 8 * i + 4], at);
    ce::append_le32(b, 0);
    ce::append_le16(b, 0);
    ce::append_le16(b, 0);
    ce::append_le32(b, at + 26);
    ce::append_le32(b, at + 26 + kPlane);
    ce::append_le32(b, 0);
    ce::append_le16(b, 8);
    ce::append_le16(b, 8);
    b.push_back(0);
    b.push_back(4);
    b.insert(b.end(), kPlane, static_cast<uint8_t>(colours[i] << 4 | colours[i]));
    b.insert(b.end(), kPlane, 0);  // mask index 0: white, drawn
  }
  return b;
}

// A mark (type 11): one item, class `cls` and no name identifier.
Bytes MarkBody(uint8_t cls) { return {0xFF, cls, 0xFF, 0xFF, 0xFF, 0}; }

// A point of interest (type 16): category, subcategory, no name
// identifier, the inline name.
Bytes PoiBody(uint8_t category, uint8_t sub, const std::string& name) {
  Bytes b{category, sub, 0xFF, 0xFF, 0xFF, 0xFF};
  b.insert(b.end(), name.begin(), name.end());
  return b;
}

// The map's name records at work: a mark whose class the map's style mapper
// turns into name icon 1 (symbol 257) shows that icon of the map's icon file;
// a point of interest (its layer drawn now) shows its category's symbol and
// its name; the highway, whose layer names shield number 258 and the map's
// shield table the state shield, is labelled in that shield's text style
// with its number. The engine's own decoding draws the point of interest
// too; icons and shields come through the preparation's draw sources.
TEST_F(MapSetRender, NameRecordsGiveMarksTheirIconsAndHighwaysTheirShields) {
  Extra extra;
  const int32_t mx = Unit(10.6, kWest), my = Unit(50.4, kSouth);
  const int32_t px = Unit(10.8, kWest), py = Unit(50.4, kSouth);
  const int32_t hx0 = Unit(10.1, kWest), hx1 = Unit(10.9, kWest), hy = Unit(50.6, kSouth);
  extra.layers.push_back({103, 11, {{{mx, my, mx, my}, MarkBody(7)}}, "marks town3"});
  extra.layers.push_back({104, 16, {{{px, py, px, py}, PoiBody(2, 1, "Cafe")}}, "pois town4"});
  extra.layers.push_back(
      {105, 13, {{{hx0, hy, hx1, hy}, LineBody(kLineStyle, hx0, hy, hx1, "I-77")}}, "hw town5"});
  extra.members.push_back({"bmp4bit.ICS", IconFile({4, 7})});  // icon 1 red
  extra.sections.push_back({"COLORS4BITS", {{"LAY_COLOR", "1 5 BLACK 258"}}});
  extra.labelKeys.push_back({"HIGHWAY_SHIELDS", "1 258 US_STATE_SHLD"});
  WriteAndLoad(false, extra);
  kxCMapCatalog* catalog = set->Catalog();
  ASSERT_EQ(6, catalog->LayerCount());
  // The basic layer list keeps no layer symbols: the highways name shield
  // 258; the points of interest are place database 0's.
  catalog->Layers()[5].symbol = 258;
  catalog->Layers()[4].dbIndex = 0;
  kxMapInfo_t* info = catalog->GetMapInfo(0);
  ASSERT_EQ(1u, info->shields.size());
  // The map's style mapper: mark class 7 is symbol 257; its symbol set gives
  // category 2's points class icon 3.
  kxStyleTable* mapStyles = info->styleTable;
  void* mapSymbols = info->symbolTable;
  kxStyleTable mapper;
  mapper.Prepare(info, 1);
  ASSERT_NE(nullptr, mapper.Mapper());
  static_cast<kxCAttrStyleMapper*>(mapper.Mapper())->Map(kxKindPoint).Set(7, {257, 0, 0});
  mapper.symbolSet->SetCategoryIcon(2, 1, 3);
  info->styleTable = &mapper;

  // Place database 0: two categories of one subcategory each.
  struct Databases : ::kxICategorySource {
    int32_t DatabaseCount() const override { return 1; }
    int32_t CategoryCount(int32_t) const override { return 2; }
    int32_t SubcategoryCount(int32_t, int32_t) const override { return 1; }
  } databases;
  kxCMapSetRenderEngine engine(set);
  std::vector<uint16_t> pixels(kW * kH, 1);
  std::unique_ptr<kxCCanvas565Q> canvas(kxCCanvas565Q::Create(pixels.data(), kW, kH));
  kxMapPaletteReset(nullptr, canvas.get());
  std::vector<uint16_t> greenPx(6 * 6, 0x07E0), bluePx(6 * 6, 0x001F);
  kxBitmap_t green{0, 16, 6, 6, 0xFFFFFFFFu, greenPx.data()};
  kxBitmap_t blue{0, 16, 6, 6, 0xFFFFFFFFu, bluePx.data()};
  // The point of interest's symbol (the renderer's symbol layer draws it)
  // and the mark's class icon.
  ASSERT_TRUE(kxSetPointSymbol(3, &green, 0));
  ASSERT_TRUE(kxSetClassIcon(0, &blue));
  kxCStyleTable styles(canvas.get(), 4);
  DefineStyles(styles);
  kxCMapRenderer renderer;
  renderer.Bind(canvas.get(), &engine, &styles);
  ASSERT_TRUE(engine.SetView(kW, kH, 10.5, 50.5, 400.0));
  auto at = [&](double lon, double lat) {
    int32_t x = 0, y = 0;
    engine.MapToScreen(lon, lat, &x, &y);
    return pixels[y * kW + x];
  };
  auto only = [&](int16_t layer) {
    kxIRenderLayer* l = engine.Layer(layer);
    EXPECT_NE(nullptr, l);
    EXPECT_EQ(1u, l != nullptr ? l->Objects().size() : 0u);
    return l != nullptr && !l->Objects().empty() ? l->Objects()[0] : kxRenderObject_t{};
  };
  const uint16_t red = static_cast<uint16_t>(canvas->ColorFromRGB(255, 0, 0));
  for (bool planned : {false, true}) {
    SCOPED_TRACE(planned ? "through the own preparation" : "the engine's own decoding");
    if (planned) {
      ASSERT_TRUE(engine.SetCategorySource(&databases));
      ASSERT_TRUE(engine.MakeOwnPreparation());
    }
    std::fill(pixels.begin(), pixels.end(), 1);
    renderer.DrawPass(true, true, 1, 0, 0);
    const kxRenderObject_t poi = only(4);
    EXPECT_EQ(16, poi.objectClass);
    EXPECT_EQ(3, poi.displayType) << "its category's icon";
    EXPECT_EQ(2, poi.symbol[0]);
    EXPECT_EQ(1, poi.symbol[1]);
    EXPECT_EQ("Cafe", poi.name);
    EXPECT_EQ(0x07E0, at(10.8, 50.4));
    const kxRenderObject_t mark = only(3);
    EXPECT_EQ(11, mark.objectClass);
    const kxRenderObject_t highway = only(5);
    if (planned) {
      EXPECT_EQ(kPatternDisplayType, mark.displayType);
      ASSERT_NE(nullptr, mark.pattern);
      EXPECT_EQ(8, mark.pattern->width);
      EXPECT_EQ(red, at(10.6, 50.4)) << "icon 1 of the map's icon file";
      EXPECT_EQ(6, highway.textStyle) << "the state shield's text style";
      EXPECT_EQ("77", highway.name);
    } else {
      EXPECT_EQ(0x001F, at(10.6, 50.4)) << "the layer's class icon";
      EXPECT_EQ(-1, highway.textStyle);
      EXPECT_EQ("I-77", highway.name);
    }
  }
  // A point of interest whose category has no icon takes the first symbol.
  mapper.symbolSet->SetCategoryIcon(2, 1, -1);
  renderer.DrawPass(true, true, 1, 0, 0);
  EXPECT_EQ(1, only(4).displayType);
  engine.SetPreparation(nullptr);
  kxSetPointSymbol(3, nullptr, 0);
  kxSetClassIcon(0, nullptr);
  info->styleTable = mapStyles;
  info->symbolTable = mapSymbols;
  kxClipBuffersDestroy();
}

// The map's own terrain files (its "topo3d.ini" and one elevation block over
// 10-10.25 E, 50-50.25 N, rising 2 m a cell east and 3 m north from 1300 m):
// the map view over the map set plans the contour pass of its engine view's
// preparation and draws the contour lines where the block lies, and answers
// the ground's height under a pixel from the same terrain; nothing off the
// block or once the maps are gone.
TEST_F(MapSetRender, TerrainFilesGiveTheMapViewContoursAndGroundHeights) {
  Extra extra;
  const std::string topo = kxtest::BuildIni({{"BLX0",
                                              {{"total_blx_scale", "1 2"},
                                               {"0", "a.blx"},
                                               {"scales", "1000 100000"},
                                               {"scale_range", "0 1000000000"},
                                               {"params", "20 50 1 100 300 2"},
                                               {"memory", "4 4 4 64"}}}});
  extra.members.push_back({"topo3d.ini", Bytes(topo.begin(), topo.end())});
  kxTerrainBlockDesc_t block;
  block.lat = 50.0;
  block.lowest = 1300;
  block.highest = 3000;
  block.height = [](int32_t x, int32_t y) { return 1300 + 2 * x + 3 * y; };
  extra.members.push_back({"a.blx", kxTerrainBuildBlock(block)});
  WriteAndLoad(false, extra);
  kxInstallMapSetTerrain();
  const uint8_t on = 1;
  kxSetEngineOption(6, &on);

  kxCMapSetViewSource source(set);
  const std::unique_ptr<kxCMapView> made = ViewAt(&source, 50.125, 10.125, 17);
  kxCMapView& view = *made;
  kxCMapViewImpl* v = view.impl();
  kxCMapSetViewEngine* engine = source.Last();
  kxMapPaletteReset(nullptr, v->Renderer()->Canvas());
  DefineStyles(*v->Styles());
  int16_t offset[2];
  const kxImage_t* image = v->Draw(offset, 1);
  ASSERT_NE(nullptr, image);
  int32_t contourSteps = 0;
  for (const kxDrawLayerEntry_t& e : engine->Render().DrawLayers())
    contourSteps += e.code == kStepContours;
  EXPECT_EQ(1, contourSteps);
  // The contour lines lie on the block, none beyond it.
  const uint16_t lines[2] = {static_cast<uint16_t>(kxMapPaletteGet(335)),
                             static_cast<uint16_t>(kxMapPaletteGet(336))};
  int32_t onBlock = 0, offBlock = 0;
  int32_t east = 0, north = 0;
  v->MapToScreen(10.25, 50.25, &east, &north);
  ASSERT_TRUE(east > kW / 2 && east < kW && north > 0 && north < kH / 2);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) {
      const uint16_t p = image->pixels[y * kW + x];
      if (p != lines[0] && p != lines[1]) continue;
      (x <= east + 1 && y >= north - 1 ? onBlock : offBlock) += 1;
    }
  EXPECT_GT(onBlock, 100);
  EXPECT_EQ(0, offBlock);

  // Heights under pixels: the block's plane, within its sampling.
  struct Row {
    double lon, lat, want;
  } rows[] = {{10.1, 50.1, 1300 + 5 * 0.1 * 1024}, {10.2, 50.05, 1300 + (0.4 + 0.15) * 1024}};
  for (const Row& r : rows) {
    int32_t x = 0, y = 0;
    v->MapToScreen(r.lon, r.lat, &x, &y);
    EXPECT_NEAR(r.want, v->GetTerrainHeight(x, y), 3.0) << r.lon << " " << r.lat;
  }
  EXPECT_DOUBLE_EQ(-999999.9, v->GetTerrainHeight(east + 20, north - 20)) << "off the block";
  int32_t x = 0, y = 0;
  v->MapToScreen(10.1, 50.1, &x, &y);
  set->Unload();
  EXPECT_DOUBLE_EQ(-999999.9, v->GetTerrainHeight(x, y)) << "the terrain went with the maps";
  kxCMapSet::InstallTerrainMaker(nullptr);
  kxResetEngineOptions();
  kxClipBuffersDestroy();
}

// Named objects under a tap: the view context's picker finds them in the
// loaded map (the road's name from its record, its reference and the tapped
// point), once per object however often asked; points of interest only
// with symbolsOnly; nothing where no named object lies.
TEST_F(MapSetRender, NamedObjectsNearATapComeFromTheViewContextsPicker) {
  WriteAndLoad(true);
  kxCMapSetViewSource source(set);
  const std::unique_ptr<kxCMapView> made = ViewAt(&source, 50.78, 10.5);
  kxCMapView& view = *made;
  kxCMapViewImpl* v = view.impl();
  ASSERT_NE(nullptr, source.Last()->ViewContext());
  v->UpdateTransform();
  int32_t x = 0, y = 0;
  v->MapToScreen(10.5, 50.8, &x, &y);
  ASSERT_TRUE(x > 0 && x < kW && y > 0 && y < kH);
  double tapLon = 0, tapLat = 0;
  v->ScreenToMap(x, y + 5, &tapLon, &tapLat);

  // Nothing is drawn yet: the engine view's own picking (over the objects of
  // its last frame) would find nothing.
  std::vector<kxNamedObject_t> list;
  ASSERT_TRUE(v->FindNamedObjects({x, y + 5}, &list, false));
  ASSERT_EQ(1u, list.size());
  EXPECT_EQ("Main St", list[0].name);
  EXPECT_EQ(13, list[0].objectClass);
  EXPECT_EQ(100 << 16, list[0].ref.words[0]) << "layer id 100 of map 0";
  EXPECT_DOUBLE_EQ(tapLon, list[0].longitude);
  EXPECT_DOUBLE_EQ(tapLat, list[0].latitude);
  EXPECT_TRUE(v->FindNamedObjects({x, y + 5}, &list, false));
  EXPECT_EQ(1u, list.size()) << "an object already listed is not listed again";
  std::vector<kxNamedObject_t> symbols;
  EXPECT_FALSE(v->FindNamedObjects({x, y + 5}, &symbols, true));
  EXPECT_FALSE(v->FindNamedObjects({x, y + 60}, &symbols, false));
  EXPECT_TRUE(symbols.empty());

  // The engine view's own decoding reads the same object by that reference.
  const kxNamedObject_t road = list[0];
  kxCMapSetRenderEngine& engine = source.Last()->Render();
  engine.SetPreparation(nullptr);
  EXPECT_EQ(nullptr, source.Last()->ViewContext()) << "the context goes with the preparation";
  engine.QueryLayers({0, 0, kW, kH}, 1, nullptr);
  kxRenderObject_t read{};
  ASSERT_TRUE(engine.ReadObject(road.ref, &read));
  EXPECT_EQ("Main St", read.name);
  EXPECT_EQ(read.key, road.key);
  kxClipBuffersDestroy();
}

// Points named by their own records: a point of interest without a place
// entry is listed under a tap by the name its record carries, with its
// category bytes and its own position, also when only symbols are asked
// for; a mark without a name is not listed.
TEST_F(MapSetRender, NamedPointsNearATapAreListedByTheNamesTheirRecordsCarry) {
  Extra extra;
  const int32_t mx = Unit(10.6, kWest), my = Unit(50.4, kSouth);
  const int32_t px = Unit(10.62, kWest), py = Unit(50.4, kSouth);
  extra.layers.push_back({103, 11, {{{mx, my, mx, my}, MarkBody(7)}}, "marks town3"});
  extra.layers.push_back({104, 16, {{{px, py, px, py}, PoiBody(2, 1, "Cafe")}}, "pois town4"});
  WriteAndLoad(false, extra);
  kxCMapSetViewSource source(set);
  const std::unique_ptr<kxCMapView> made = ViewAt(&source, 50.4, 10.6);
  kxCMapView& view = *made;
  kxCMapViewImpl* v = view.impl();
  ASSERT_NE(nullptr, source.Last()->ViewContext());
  v->UpdateTransform();
  int32_t x = 0, y = 0;
  v->MapToScreen(10.62, 50.4, &x, &y);
  for (bool symbolsOnly : {false, true}) {
    SCOPED_TRACE(symbolsOnly ? "symbols only" : "any object");
    std::vector<kxNamedObject_t> list;
    ASSERT_TRUE(v->FindNamedObjects({x + 3, y + 2}, &list, symbolsOnly));
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ("Cafe", list[0].name);
    EXPECT_EQ(16, list[0].objectClass);
    EXPECT_EQ(2, list[0].symbol[0]);
    EXPECT_EQ(1, list[0].symbol[1]);
    EXPECT_EQ(104 << 16, list[0].ref.words[0]) << "layer id 104 of map 0";
    EXPECT_NEAR(10.62, list[0].longitude, 1e-4);
    EXPECT_NEAR(50.4, list[0].latitude, 1e-4);
  }
  v->MapToScreen(10.6, 50.4, &x, &y);
  std::vector<kxNamedObject_t> list;
  EXPECT_FALSE(v->FindNamedObjects({x, y}, &list, false)) << "the mark has no name";
  kxClipBuffersDestroy();
}

// The record view of a picked item answers by the record's own shape: the
// point of a point record, the points of a line, the area of an area, none
// of the others; an item without a record answers its "none" values.
TEST_F(MapSetRender, PickedItemsRecordViewsAnswerByTheirShape) {
  Extra extra;
  const int32_t px = Unit(10.62, kWest), py = Unit(50.4, kSouth);
  extra.layers.push_back({104, 16, {{{px, py, px, py}, PoiBody(2, 1, "Cafe")}}, "pois town4"});
  WriteAndLoad(true, extra);
  kxCMapSetViewSource source(set);
  const std::unique_ptr<kxCMapView> made = ViewAt(&source, 50.4, 10.6);
  kxCMapViewImpl* v = made->impl();
  ASSERT_NE(nullptr, source.Last()->ViewContext());
  v->UpdateTransform();
  int32_t x = 0, y = 0;
  v->MapToScreen(10.62, 50.4, &x, &y);
  kxCObjectPicker* picker = v->FindObjectsNear(x, y, 0.05f);
  ASSERT_NE(nullptr, picker);
  bool sawPoi = false;
  for (int32_t i = 0; i < picker->Count(); ++i) {
    kxCRecordView* view = picker->GetItem(i)->GetRecordView();
    ASSERT_NE(nullptr, view);
    ASSERT_NE(nullptr, view->Record());
    const int32_t type = view->Record()->RecordType();
    SCOPED_TRACE(type);
    EXPECT_EQ(type == 11 || type == 16, view->GetPoint() != nullptr);
    EXPECT_EQ(type == 13, view->GetLinePoints() != nullptr);
    EXPECT_EQ(type == 12, view->GetAreaPoints() != nullptr);
    EXPECT_NE(nullptr, view->GetCoordinateParameters());
    ASSERT_NE(nullptr, view->GetReference());
    EXPECT_EQ(view->Record()->LayerIndex(), view->GetLayerIndex());
    if (type != 16) continue;
    sawPoi = true;
    EXPECT_EQ(104, view->GetReference()->layerId);
    double box[4];
    view->GetBounds(box);
    EXPECT_NEAR(10.62, box[0], 1e-4);
    EXPECT_NEAR(10.62, box[2], 1e-4);
    int32_t label[4];
    view->GetLabelPoint(label);
    EXPECT_EQ(view->Record()->Decoder()->box[0], label[0]);
    EXPECT_EQ(view->Record()->Decoder()->box[3], label[3]);
  }
  EXPECT_TRUE(sawPoi);

  kxCRecordView none;
  EXPECT_EQ(nullptr, none.GetReference());
  EXPECT_EQ(-1, none.GetLayerIndex());
  EXPECT_EQ(nullptr, none.GetPoint());
  EXPECT_EQ(nullptr, none.GetCoordinateParameters());
  int32_t label[4] = {1, 2, 3, 4};
  none.GetLabelPoint(label);
  EXPECT_EQ(0, label[0] | label[1] | label[2] | label[3]);
  double box[4];
  none.GetBounds(box);
  EXPECT_EQ(360.0, box[0]);
  EXPECT_EQ(-360.0, box[2]);
  kxClipBuffersDestroy();
}

// The map view's engine views filter points of interest by the categories
// of the place databases the view source is given: without them, over maps
// with no place database of their own, a planned frame shows none.
TEST_F(MapSetRender, MapViewOverTheMapSetShowsThePointsOfInterestOfItsCategories) {
  Extra extra;
  const int32_t px = Unit(10.62, kWest), py = Unit(50.4, kSouth);
  extra.layers.push_back({104, 16, {{{px, py, px, py}, PoiBody(2, 1, "Cafe")}}, "pois town3"});
  WriteAndLoad(false, extra);
  set->Catalog()->Layers()[3].dbIndex = 0;
  struct Databases : ::kxICategorySource {
    int32_t DatabaseCount() const override { return 1; }
    int32_t CategoryCount(int32_t) const override { return 2; }
    int32_t SubcategoryCount(int32_t, int32_t) const override { return 1; }
  } databases;
  for (const ::kxICategorySource* categories :
       {static_cast<const ::kxICategorySource*>(nullptr),
        static_cast<const ::kxICategorySource*>(&databases)}) {
    SCOPED_TRACE(categories != nullptr ? "with the databases' categories" : "without");
    kxCMapSetViewSource source(set, categories);
    const std::unique_ptr<kxCMapView> made = ViewAt(&source, 50.4, 10.6);
    kxCMapView& view = *made;
    kxMapPaletteReset(nullptr, view.impl()->Renderer()->Canvas());
    int16_t offset[2];
    ASSERT_NE(nullptr, view.impl()->Draw(offset, 1));
    kxIRenderLayer* pois = source.Last()->Render().Layer(3);
    ASSERT_NE(nullptr, pois);
    ASSERT_EQ(categories != nullptr ? 1u : 0u, pois->Objects().size());
    if (categories != nullptr) {
      EXPECT_EQ("Cafe", pois->Objects()[0].name);
    }
  }
  kxClipBuffersDestroy();
}

// A map naming its own place database, whose record set (the map's POI
// index) lists category 1 with subcategories 1 and 2 and category 2 with
// subcategory 1: a map view whose source is handed no categories filters
// the points of interest of its planned frames by that database's. Points
// of a listed category and subcategory show; those of a subcategory or a
// category the database does not list stay hidden. The map set's filter
// holds one row, the database's; a category the user hides there is hidden
// in the next frame. Categories handed to the view source stand instead.
TEST_F(MapSetRender, MapViewFiltersPointsOfInterestByTheMapsOwnPlaceDatabase) {
  const dbw::PlaceRecordSetGroup poi = kxtest::TransportAndLights("FERRY", 2, "QUAY");
  dbw::PlaceDbWriter writer;
  writer.AddRecordSet(poi);
  Extra extra;
  kxtest::AddMembers(&extra.members, writer.Files("towndb"));
  extra.layerKeys = {{"DB_NAME", "towndb"}, {"POI_INDEX", "0"}};
  const int32_t py = Unit(50.4, kSouth);
  auto at = [&](double lon, Bytes body) {
    const int32_t x = Unit(lon, kWest);
    return Object{{x, py, x, py}, std::move(body)};
  };
  extra.layers.push_back({104,
                          16,
                          {at(10.60, PoiBody(1, 2, "Ferry")), at(10.61, PoiBody(2, 1, "Quay")),
                           at(10.62, PoiBody(2, 2, "No such subcategory")),
                           at(10.63, PoiBody(3, 1, "No such category"))},
                          "pois town3"});
  set->SetPlaceEngine(kxCPlaceEngine::Instance());
  WriteAndLoad(false, extra);
  ASSERT_NE(nullptr, set->Registry()->m_pExternalDbs) << "the database opened";
  ASSERT_EQ(0, set->Catalog()->Layers()[3].dbIndex) << "the map's layers name database 0";

  // The points of interest a frame of a new map view shows, its source
  // handed `categories`; `before` runs between a first frame and the one
  // looked at.
  auto shown = [&](const ::kxICategorySource* categories, const std::function<void()>& before) {
    kxCMapSetViewSource source(set, categories);
    const std::unique_ptr<kxCMapView> made = ViewAt(&source, 50.4, 10.6);
    kxCMapView& view = *made;
    kxMapPaletteReset(nullptr, view.impl()->Renderer()->Canvas());
    int16_t offset[2];
    EXPECT_NE(nullptr, view.impl()->Draw(offset, 1));
    if (before) {
      before();
      EXPECT_NE(nullptr, view.impl()->Draw(offset, 1));
    }
    std::vector<std::string> names;
    if (kxIRenderLayer* pois = source.Last()->Render().Layer(3))
      for (const kxRenderObject_t& o : pois->Objects()) names.push_back(o.name);
    std::sort(names.begin(), names.end());
    return names;
  };
  EXPECT_EQ((std::vector<std::string>{"Ferry", "Quay"}), shown(nullptr, nullptr));

  kxCCategoryFilter* filter = set->Registry()->m_pDrawSetup->Categories();
  ASSERT_NE(nullptr, filter);
  ASSERT_TRUE(filter->IsBuilt());
  // 0-based indices: every listed category and subcategory shown, nothing
  // beyond the database's lists nor in a second row.
  struct {
    int32_t row, category, sub, want;
  } cells[] = {{0, 0, 0, 1}, {0, 0, 1, 1}, {0, 0, 2, 0}, {0, 1, 0, 1},
               {0, 1, 1, 0}, {0, 2, 0, 0}, {1, 0, 0, 0}};
  for (const auto& c : cells) {
    SCOPED_TRACE(testing::Message() << c.row << "/" << c.category << "/" << c.sub);
    EXPECT_EQ(c.want, filter->GetSubcategory(c.row, c.category, c.sub));
  }
  EXPECT_EQ(0, filter->GetCategory(0, 2));
  EXPECT_EQ((std::vector<std::string>{"Quay"}),
            shown(nullptr, [&] { filter->SetCategory(0, 0, 0); }))
      << "the engine views share the map set's filter";

  // Categories handed to the view source of freshly loaded maps stand
  // instead of the database's: one database, categories 1-3 of one
  // subcategory each.
  struct Databases : ::kxICategorySource {
    int32_t DatabaseCount() const override { return 1; }
    int32_t CategoryCount(int32_t) const override { return 3; }
    int32_t SubcategoryCount(int32_t, int32_t) const override { return 1; }
  } databases;
  kxMapEntry_t entry;
  entry.Set("town.ini", "", kImage);
  ASSERT_EQ(kxCMapSet::kLoadOk, set->Load(&entry, 1));
  EXPECT_EQ((std::vector<std::string>{"No such category", "Quay"}), shown(&databases, nullptr));
  kxClipBuffersDestroy();
}

// The map view over the loaded maps draws its frame through its engine
// view's own preparation: the road where the view puts it, in its style's
// colour, north of the centre; the view's metres are the ground across the
// image. Unloading the maps takes the view context with them.
TEST_F(MapSetRender, MapViewOverTheMapSetDrawsThroughItsOwnPreparation) {
  WriteAndLoad();
  kxCMapSetViewSource source(set);
  const std::unique_ptr<kxCMapView> made = ViewAt(&source, 50.75, 10.5);
  kxCMapView& view = *made;
  kxCMapViewImpl* v = view.impl();
  kxCMapSetViewEngine* engine = source.Last();
  ASSERT_TRUE(engine->Render().HasOwnPreparation());
  kxMapPaletteReset(nullptr, v->Renderer()->Canvas());
  DefineStyles(*v->Styles());
  int16_t offset[2];
  const kxImage_t* image = v->Draw(offset, 1);
  ASSERT_NE(nullptr, image);
  EXPECT_EQ(1, engine->Render().ObjectCount()) << "only the road meets the view";
  // Level 16's metres across the 480 pixels, the same ground each way.
  const double pixelsPerDegree = kW * kxMetresPerDegree / kxZoomLevelMetres(16);
  EXPECT_NEAR(pixelsPerDegree, engine->Render().PixelsPerDegree(), 1e-9);
  int32_t x = 0, y = 0;
  v->MapToScreen(10.5, 50.8, &x, &y);
  EXPECT_EQ(kW / 2, x);
  EXPECT_NEAR(kH / 2 - 0.05 * pixelsPerDegree, y, 1.0);
  const uint16_t colour = static_cast<uint16_t>(kxMapPaletteGet(7));
  const uint16_t background = static_cast<uint16_t>(kxMapPaletteGet(262));
  for (int32_t dx : {-200, 0, 200}) {
    EXPECT_EQ(colour, image->pixels[y * kW + x + dx]) << dx;
    EXPECT_EQ(background, image->pixels[(y + kLineWidth) * kW + x + dx]) << dx;
  }
  EXPECT_EQ(background, image->pixels[(kH - 10) * kW + kW / 2]);
  double lon = 0, lat = 0, metres = 0;
  const double box[4] = {10.2, 10.4, 50.3, 50.1};
  ASSERT_TRUE(engine->FitBox(box, &lon, &lat, &metres));
  EXPECT_DOUBLE_EQ(10.3, lon);
  EXPECT_DOUBLE_EQ(50.2, lat);
  EXPECT_NEAR(0.2 * kxMetresPerDegree * kW / kH, metres, 1e-6);
  const double flat[4] = {10.2, 10.2, 50.3, 50.1};
  EXPECT_FALSE(engine->FitBox(flat, &lon, &lat, &metres));

  set->Unload();
  EXPECT_FALSE(engine->Render().HasOwnPreparation());
  EXPECT_EQ(nullptr, engine->ViewContext());
  kxClipBuffersDestroy();
}

// A place text: a record of type 15 whose box is its label's map rectangle,
// its kind byte the anchor code and its place row (0-based) an entry of the
// place table of the layer it names (one with two 16-bit halves around the
// layer id).
Bytes PlaceTextBody(uint8_t code, uint32_t row, int16_t layerId) {
  Bytes b{0, code};
  ce::append_le16(b, static_cast<uint16_t>(row >> 16));
  ce::append_le16(b, static_cast<uint16_t>(layerId));
  ce::append_le16(b, static_cast<uint16_t>(row & 0xFFFF));
  return b;
}

// Place texts are drawn as texts in their boxes, named by the place entry
// they refer to: a map view over the map set (its engine view planning
// through its own preparation, over a registry copy) draws the entry's
// name in the record's box, centred there by its anchor code; without the
// place databases the same frame has no text. The engine's own query
// names it through a handle's place tables too.
TEST_F(MapSetRender, PlaceTextsAreDrawnInTheirBoxesWithTheNamesOfTheirPlaceEntries) {
  // A one-glyph font: every "A" a solid 6 x 8 block.
  static const uint16_t offsets[2] = {0, 6};
  static const uint8_t strip[8] = {0xFC, 0xFC, 0xFC, 0xFC, 0xFC, 0xFC, 0xFC, 0xFC};
  static const kxFont_t font = {1, 8, 8, 1, 'A', 'A', offsets, strip};
  const void* saved[3];
  for (int i = 0; i < 3; ++i) saved[i] = kxGetFontData(i), kxSetFontData(i, &font);

  // The place table of the towns layer (id 103): row 0 is "AAA", its one
  // occurrence the layer's first point.
  dbw::PlaceLayerGroup towns;
  towns.columns = {{'l', 4, 4}};
  towns.rows.push_back(dbw::PlaceIndexRow{towns.texts.Add("AAA"),
                                          static_cast<int32_t>(kxCellNumber(0, 0, 0, false)),
                                          1,
                                          0,
                                          {Bytes{0, 0, 0, 0}}});
  dbw::PlaceDbWriter writer;
  writer.AddPlaceLayer(towns);
  const std::string dir = ::testing::TempDir();
  removeAfter = dir + "placetexts";
  ASSERT_TRUE(writer.Write(dir, "placetexts"));
  // Kept beyond the test: the map set's handles read them until it goes.
  static kxPlaceLayerRef_t refs[1] = {{0, 0}};
  static kxCPlaceLayerGroup group;
  static kxPlaceDbSource_t source;
  static kxPlaceDatabaseSetup_t places;
  group.dbIndex = 0;
  group.placeTable = 0;
  group.layerId = 103;
  group.collationKind = kxCCollation::kNoCase;
  places.names = dir + "placetexts";
  places.layers = refs;
  places.layerCount = 1;
  places.descriptors = &group;
  places.descriptorCount = 1;
  places.sources = &source;
  places.layerTables = {-1, -1, -1, 0, -1};  // layer 3 (the towns) reads table 0

  // Layer 3: the towns; layer 4: the place text naming row 0 of layer 103
  // in a box round (10.6, 50.6), centred (0x10: anchor 0, step 1).
  constexpr double kLon = 10.6, kLat = 50.6, kHalf = 0.03;
  Extra extra;
  const int32_t tx = Unit(kLon, kWest), ty = Unit(kLat, kSouth);
  extra.layers.push_back({103, 11, {{{tx, ty, tx, ty}, {}}}, "towns town3"});
  const int32_t box[4] = {Unit(kLon - kHalf, kWest), Unit(kLat - kHalf, kSouth),
                          Unit(kLon + kHalf, kWest), Unit(kLat + kHalf, kSouth)};
  extra.layers.push_back(
      {105, 15, {{{box[0], box[1], box[2], box[3]}, PlaceTextBody(0x10, 0, 103)}}, "texts town4"});
  WriteAndLoad(false, extra);

  // A frame of a new map view centred on the text: its pixels and the
  // place text object the engine view made.
  struct Frame {
    std::vector<uint16_t> pixels;
    kxRenderObject_t text;
    kxLabelRect_t screen{};  // the record's box on the screen
  };
  auto draw = [&] {
    Frame f;
    kxCMapSetViewSource viewSource(set);
    const std::unique_ptr<kxCMapView> made = ViewAt(&viewSource, kLat, kLon);
    kxCMapViewImpl* v = made->impl();
    EXPECT_TRUE(viewSource.Last()->Render().HasOwnPreparation());
    kxMapPaletteReset(nullptr, v->Renderer()->Canvas());
    int16_t offset[2];
    const kxImage_t* image = v->Draw(offset, 1);
    if (image == nullptr) {
      ADD_FAILURE() << "no frame";
      return f;
    }
    f.pixels.assign(image->pixels, image->pixels + kW * kH);
    if (kxIRenderLayer* texts = viewSource.Last()->Render().Layer(4))
      if (!texts->Objects().empty()) f.text = texts->Objects().front();
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    v->MapToScreen(kLon - kHalf, kLat + kHalf, &x0, &y0);
    v->MapToScreen(kLon + kHalf, kLat - kHalf, &x1, &y1);
    f.screen = {x0, y0, x1, y1};
    return f;
  };

  const Frame bare = draw();
  kxInstallPlaceDatabases(&places);
  const Frame named = draw();

  EXPECT_EQ(15, named.text.objectClass);
  EXPECT_EQ("AAA", named.text.name);
  EXPECT_TRUE(named.text.hasTextBox);
  EXPECT_EQ(0x10, named.text.textCode);
  const kxLabelRect_t& s = named.screen;
  ASSERT_TRUE(s.left > 0 && s.top > 0 && s.right < kW && s.bottom < kH) << "the box on screen";
  EXPECT_NEAR(s.left, named.text.textBox.left, 1);
  EXPECT_NEAR(s.top, named.text.textBox.top, 1);
  EXPECT_NEAR(s.right, named.text.textBox.right, 1);
  EXPECT_NEAR(s.bottom, named.text.textBox.bottom, 1);
  EXPECT_EQ(15, bare.text.objectClass);
  EXPECT_EQ("", bare.text.name) << "no place tables, no name";

  // The text is what the two frames differ by: all of it inside the box,
  // about the middle.
  ASSERT_EQ(bare.pixels.size(), named.pixels.size());
  int32_t count = 0, xmin = kW, xmax = -1, ymin = kH, ymax = -1;
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) {
      if (bare.pixels[y * kW + x] == named.pixels[y * kW + x]) continue;
      ++count;
      xmin = std::min(xmin, x), xmax = std::max(xmax, x);
      ymin = std::min(ymin, y), ymax = std::max(ymax, y);
    }
  EXPECT_LT(0, count) << "the name is drawn";
  SCOPED_TRACE(testing::Message() << "text " << xmin << "," << ymin << "-" << xmax << "," << ymax
                                  << " box " << s.left << "," << s.top << "-" << s.right << ","
                                  << s.bottom);
  EXPECT_LE(s.left, xmin);
  EXPECT_GE(s.right, xmax);
  EXPECT_LE(s.top, ymin);
  EXPECT_GE(s.bottom, ymax);
  const int32_t cx = (s.left + s.right) / 2, cy = (s.top + s.bottom) / 2;
  EXPECT_NEAR(cx, (xmin + xmax) / 2, 12);
  EXPECT_NEAR(cy, (ymin + ymax) / 2, 12);

  // The engine's own query, without a preparation, reads the map set's
  // layers: a handle's place tables name the text.
  ASSERT_NE(nullptr, set->CreateHandle(0));
  kxCMapSetRenderEngine engine(set);
  ASSERT_TRUE(engine.SetView(kW, kH, kLon, kLat, 2000.0));
  ASSERT_EQ(0, engine.QueryLayers({0, 0, kW, kH}, 1, nullptr));
  kxIRenderLayer* texts = engine.Layer(4);
  ASSERT_NE(nullptr, texts);
  ASSERT_EQ(1u, texts->Objects().size());
  EXPECT_EQ("AAA", texts->Objects()[0].name);
  EXPECT_EQ(15, texts->Objects()[0].objectClass);

  for (int i = 0; i < 3; ++i) kxSetFontData(i, saved[i]);
  kxClipBuffersDestroy();
}

}  // namespace
