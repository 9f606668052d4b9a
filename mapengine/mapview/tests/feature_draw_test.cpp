// The class handlers' lines of several parts, the segment buffer, pattern
// symbols, the selection highlight, named objects under a point, the contour
// step, feature sets and texts drawn into a bitmap.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fake_render_engine.h"
#include "kx/mapview/contours.h"
#include "kx/mapview/palette.h"
#include "kx/mapview/renderer.h"
#include "kx/raster/canvas.h"
#include "recording_canvas.h"

namespace {

using kx_mapview_test::FakeRenderEngine;
using kx_mapview_test::RecordingCanvas;
using kx_mapview_test::Road;

constexpr int32_t kRoadStyle = 5;

kxLineStyle_t RoundLine(int32_t width) {
  kxLineStyle_t s{};
  for (int32_t e = 0; e < kLevelEntries; ++e) s.kind[e] = kLineRound, s.width[e] = width;
  s.lastEntry = kLevelEntries - 1;
  return s;
}

kxAreaStyle_t PlainFill() {
  kxAreaStyle_t s{};
  for (int32_t e = 0; e < kLevelEntries; ++e) s.kind[e] = 5;
  s.lastEntry = kLevelEntries - 1;
  return s;
}

class Labels final : public kxILabelSink {
 public:
  struct Entry {
    std::string text;
    int32_t x, y, style;
  };
  std::vector<Entry> added;
  void Clear() override { added.clear(); }
  void Add(const std::string& text, int32_t x, int32_t y, int32_t style) override {
    added.push_back({text, x, y, style});
  }
  void Draw(kxCCanvas*) override {}
  int32_t HitTest(int32_t, int32_t) override { return -1; }
};

struct Rig {
  explicit Rig(kxCCanvas* canvas) : styles(canvas, 4) {
    EXPECT_TRUE(styles.SetLineStyleDef(kRoadStyle, RoundLine(5)));
    EXPECT_TRUE(styles.SetLineStyleDef(19, RoundLine(9)));
    EXPECT_TRUE(styles.SetLineStyleDef(kSegmentLineStyle, RoundLine(3)));
    EXPECT_TRUE(styles.SetAreaStyleDef(11, PlainFill()));
    styles.SetRebuild(1);
    renderer.Bind(canvas, &engine, &styles);
    renderer.SetLabelSink(&labels);
  }
  FakeRenderEngine engine;
  kxCStyleTable styles;
  kxCMapRenderer renderer;
  Labels labels;
};

// The "Wide" calls of the recording canvas as their end points.
std::vector<std::string> WideSegments(const RecordingCanvas& canvas, uint32_t colour) {
  std::vector<std::string> out;
  for (const std::string& c : canvas.Only("Wide ")) {
    int x0, y0, x1, y1, w;
    unsigned col;
    if (std::sscanf(c.c_str(), "Wide %d,%d %d,%d w%d c%u", &x0, &y0, &x1, &y1, &w, &col) == 6 &&
        col == colour)
      out.push_back(std::to_string(x0) + "," + std::to_string(y0) + "-" + std::to_string(x1) + "," +
                    std::to_string(y1));
  }
  return out;
}

TEST(FeatureDraw, LinePartsDrawAndLabelOnlyPartsOfTwoPointsOrMore) {
  RecordingCanvas canvas;
  Rig rig(&canvas);
  const uint32_t red = static_cast<uint32_t>(kxMapPaletteGet(11));
  // A road of parts of 5 and 1 points draws its first part only; a named
  // road of two 2-point parts is labelled once per part.
  kxRenderObject_t road =
      Road(kRoadStyle, {{10, 10}, {20, 10}, {30, 10}, {40, 10}, {50, 10}, {300, 200}});
  road.parts = {5, 1};
  kxRenderObject_t named = Road(kRoadStyle, {{10, 100}, {50, 100}, {100, 150}, {100, 190}});
  named.parts = {2, 2};
  named.name = "Mill Lane";
  rig.engine.AddLayer(0, kLayerLine).world = {road, named};
  rig.renderer.DrawPass(true, true, 1, 0, 0);
  const std::vector<std::string> wide = WideSegments(canvas, red);
  EXPECT_EQ((std::vector<std::string>{"10,10-20,10", "20,10-30,10", "30,10-40,10", "40,10-50,10",
                                      "10,100-50,100", "100,150-100,190"}),
            wide);
  ASSERT_EQ(2u, rig.labels.added.size());
  EXPECT_EQ("Mill Lane", rig.labels.added[0].text);
  EXPECT_EQ(30, rig.labels.added[0].x);
  EXPECT_EQ(170, rig.labels.added[1].y);

  // A line without points fails; without a primitive it succeeds undrawn.
  kxRenderObject_t empty = Road(kRoadStyle, {});
  EXPECT_FALSE(kxDrawMapObject(rig.renderer, empty));
  kxRenderObject_t unstyled = Road(77, {{0, 0}, {5, 5}});
  EXPECT_TRUE(kxDrawMapObject(rig.renderer, unstyled));
}

// A remapped display type draws in the style it is remapped to, but its
// colour override is the one set for its own display type.
TEST(FeatureDraw, ColourOverridesFollowTheDisplayTypeNotTheRemappedStyle) {
  RecordingCanvas canvas;
  Rig rig(&canvas);
  ASSERT_TRUE(rig.styles.SetAreaStyleDef(12, PlainFill()));
  rig.styles.SetRebuild(1);
  ASSERT_TRUE(rig.styles.SetLineStyleRemap(kRoadStyle, 19));
  ASSERT_TRUE(rig.styles.SetLineStyleColour(kRoadStyle, 12));  // yellow
  ASSERT_TRUE(rig.styles.SetLineStyleColour(19, 9));           // green
  ASSERT_TRUE(rig.styles.SetAreaStyleRemap(12, 11));
  ASSERT_TRUE(rig.styles.SetAreaStyleColour(12, 12));
  ASSERT_TRUE(rig.styles.SetAreaStyleColour(11, 9));
  kxRenderObject_t area{};
  area.objectClass = 12;
  area.displayType = 12;
  area.points = {{10, 10}, {60, 10}, {60, 60}, {10, 10}};
  rig.engine.AddLayer(0, kLayerLine).world = {Road(kRoadStyle, {{10, 100}, {80, 100}})};
  rig.engine.AddLayer(1, kLayerArea).world = {area};
  rig.renderer.DrawPass(true, false, 1, 0, 0);
  const uint32_t yellow = static_cast<uint32_t>(kxMapPaletteGet(12));
  const uint32_t green = static_cast<uint32_t>(kxMapPaletteGet(9));
  // Style 19's width (9), the display type's colour.
  EXPECT_EQ(1u, canvas.Count("Wide 10,100 80,100 w9 c" + std::to_string(yellow)));
  EXPECT_EQ(0u, WideSegments(canvas, green).size());
  const std::vector<std::string> fills = canvas.Only("Fill ");
  ASSERT_EQ(1u, fills.size());
  EXPECT_NE(std::string::npos, fills[0].find(" c" + std::to_string(yellow)));
}

// A named area gets its label at the centre of its bounding box in the
// class's text style (20, or 16 for display type 23); place texts, like the
// other labels, wait for the place-reference switch.
TEST(FeatureDraw, NamedAreasAreLabelledAtTheirBoxCentreAndPlaceTextsNeedTheSwitch) {
  RecordingCanvas canvas;
  Rig rig(&canvas);
  kxRenderObject_t park{};
  park.objectClass = 12;
  park.displayType = 11;
  park.points = {{10, 20}, {90, 20}, {70, 60}, {10, 20}};
  park.name = "Town Park";
  kxRenderObject_t lake = park;
  lake.displayType = 23;
  lake.points = {{-40, 100}, {0, 100}, {0, 140}, {-40, 100}};
  lake.name = "Mere";
  kxRenderObject_t place{};
  place.objectClass = 15;
  place.points = {{80, 80}};
  place.name = "401";
  for (const kxRenderObject_t& o : {park, lake, place})
    EXPECT_TRUE(kxDrawMapObject(rig.renderer, o));
  std::vector<std::string> got;
  for (const Labels::Entry& e : rig.labels.added)
    got.push_back(e.text + " @" + std::to_string(e.x) + "," + std::to_string(e.y) + " s" +
                  std::to_string(e.style));
  EXPECT_EQ(
      (std::vector<std::string>{"Town Park @50,40 s20", "Mere @-20,120 s16", "401 @80,80 s23"}),
      got);

  rig.labels.added.clear();
  rig.renderer.SetLayerKind(kLayerPlaceRef, false);
  for (const kxRenderObject_t& o : {park, place}) EXPECT_TRUE(kxDrawMapObject(rig.renderer, o));
  EXPECT_TRUE(rig.labels.added.empty());
}

// A place text with a text box is placed in it for the text's size in its
// style's font ("AAA": 18 x 8 in a one-glyph font) and anchored at the
// placed rectangle's left-bottom corner, or its centre for shield styles.
TEST(FeatureDraw, PlaceTextsAreAnchoredInTheirTextBox) {
  static const uint16_t offsets[2] = {0, 6};
  static const uint8_t strip[8] = {0xFC, 0xFC, 0xFC, 0xFC, 0xFC, 0xFC, 0xFC, 0xFC};
  static const kxFont_t font = {1, 8, 8, 1, 'A', 'A', offsets, strip};
  const void* saved[3];
  for (int i = 0; i < 3; ++i) saved[i] = kxGetFontData(i), kxSetFontData(i, &font);
  {
    RecordingCanvas canvas;
    Rig rig(&canvas);
    rig.styles.Apply(5, 0);
    kxRenderObject_t place{};
    place.objectClass = 15;
    place.points = {{500, 500}};
    place.name = "AAA";
    place.hasTextBox = true;
    place.textBox = {10, 20, 110, 60};
    struct Case {
      uint8_t code;
      int32_t textStyle;
      const char* at;
    };
    const Case cases[] = {
        {0x05, -1, "AAA @10,60"},  // bottom-left anchor: the box's corner
        {0x0F, -1, "AAA @88,57"},  // bottom-right with the offsets: 110 - 4 - 18, 60 - 3
        {0x10, 6, "AAA @60,40"},   // centred shield: (51, 36)-(69, 44)
        {0x05, 8, "AAA @19,56"},   // shield at bottom-left: (10, 52)-(28, 60)
    };
    for (const Case& c : cases) {
      rig.labels.added.clear();
      place.textCode = c.code;
      place.textStyle = c.textStyle;
      EXPECT_TRUE(kxDrawMapObject(rig.renderer, place));
      ASSERT_EQ(1u, rig.labels.added.size());
      const Labels::Entry& e = rig.labels.added[0];
      EXPECT_EQ(c.at, e.text + " @" + std::to_string(e.x) + "," + std::to_string(e.y))
          << int{c.code};
    }
    // Without a box the text stays at its point.
    rig.labels.added.clear();
    place.hasTextBox = false;
    EXPECT_TRUE(kxDrawMapObject(rig.renderer, place));
    ASSERT_EQ(1u, rig.labels.added.size());
    EXPECT_EQ(500, rig.labels.added[0].x);
  }
  for (int i = 0; i < 3; ++i) kxSetFontData(i, saved[i]);
}

// Labels take the object's own text style (a road shield's) where it has
// one: a road's, a point's and a place reference's; otherwise the label
// manager's by class and display type (a lane's 12, a point of interest's
// 19).
TEST(FeatureDraw, LabelsTakeTheObjectsShieldTextStyle) {
  RecordingCanvas canvas;
  Rig rig(&canvas);
  kxRenderObject_t shielded = Road(kRoadStyle, {{10, 10}, {50, 10}});
  shielded.name = "95";
  shielded.textStyle = 6;
  kxRenderObject_t plain = Road(kRoadStyle, {{10, 40}, {50, 40}});
  plain.name = "Mill Lane";
  kxRenderObject_t place{};
  place.objectClass = 15;
  place.points = {{80, 80}};
  place.name = "401";
  place.textStyle = 8;
  kxRenderObject_t point{};
  point.objectClass = 11;
  point.points = {{120, 80}};
  point.name = "7";
  point.textStyle = 9;
  kxRenderObject_t poi{};
  poi.objectClass = 16;
  poi.displayType = 1;
  poi.points = {{40, 40}};
  poi.name = "Cafe";
  for (const kxRenderObject_t& o : {shielded, plain, place, point, poi})
    EXPECT_TRUE(kxDrawMapObject(rig.renderer, o));
  std::vector<std::pair<std::string, int32_t>> got;
  for (const Labels::Entry& e : rig.labels.added) got.push_back({e.text, e.style});
  EXPECT_EQ((std::vector<std::pair<std::string, int32_t>>{
                {"95", 6}, {"Mill Lane", 12}, {"401", 8}, {"7", 9}, {"Cafe", 19}}),
            got);
}

TEST(FeatureDraw, CodedSegmentsGoThroughTheSegmentBufferInTheirCodeColour) {
  RecordingCanvas canvas;
  Rig rig(&canvas);
  kxRenderObject_t road =
      Road(kRoadStyle, {{10, 10}, {60, 10}, {60, 60}, {100, 60}});  // display type 5 < 10
  road.segments = {{72, 0, 1}, {71, 2, 3}, {73, 3, 9}};             // the last is out of range
  kxRenderObject_t major = Road(kRoadStyle, {{0, 200}, {100, 200}});
  major.displayType = 12;  // display types of 10 and above are not buffered
  major.segments = {{72, 0, 1}};
  rig.styles.SetLineStyleDef(12, RoundLine(5));
  rig.styles.SetRebuild(1);
  rig.engine.AddLayer(0, kLayerLine).world = {road, major};

  kxMapPaletteSet(344, 0x07E0);
  // Without a buffer the segment step only flushes.
  rig.renderer.DrawPass(true, true, 1, 0, 0);
  const uint32_t h = static_cast<uint32_t>(kxMapPaletteGet(344));
  const uint32_t other = static_cast<uint32_t>(kxMapPaletteGet(343));
  ASSERT_NE(h, other);
  EXPECT_TRUE(WideSegments(canvas, h).empty());

  rig.renderer.SetSegmentBuffer(true, 4096);
  for (int pass = 0; pass < 2; ++pass) {  // the buffer empties between passes
    canvas.calls.clear();
    rig.renderer.DrawPass(true, true, 1, 0, 0);
    EXPECT_EQ(std::vector<std::string>{"10,10-60,10"}, WideSegments(canvas, h)) << pass;
    EXPECT_EQ(std::vector<std::string>{"60,60-100,60"}, WideSegments(canvas, other)) << pass;
  }
  // A buffer too small for a segment keeps none of it.
  rig.renderer.SetSegmentBuffer(true, 8);
  canvas.calls.clear();
  rig.renderer.DrawPass(true, true, 1, 0, 0);
  EXPECT_TRUE(WideSegments(canvas, h).empty());
  rig.renderer.SetSegmentBuffer(false, 0);
  EXPECT_EQ(nullptr, rig.renderer.SegmentBuffer());
}

std::shared_ptr<kxPattern_t> Pattern(uint32_t id) {
  auto p = std::make_shared<kxPattern_t>();
  p->id = id;
  p->width = 3, p->height = 2, p->bitsPerPixel = 4;
  // Rows of two bytes: pixels (0,1) in the first, pixel 2 in the high half
  // of the second.
  p->mask = {0x03, 0xF0, 0x70, 0x00};     // white, black, 15 | red, white, white
  p->colours = {0x74, 0x90, 0x5A, 0xB0};  // red, blue, orange | green, cyan, brown
  p->anchorX = 4, p->anchorY = -2;
  return p;
}

TEST(FeatureDraw, PatternSymbolsConvertOnceAndKeyOutBlackMasks) {
  kxClearPatternCache();
  RecordingCanvas canvas;
  kxRenderObject_t o{};
  o.objectClass = 11;
  o.displayType = kPatternDisplayType;
  o.pattern = Pattern(9);
  const kxBitmap_t* b = kxGetPatternSymbol(&canvas, o);
  ASSERT_NE(nullptr, b);
  EXPECT_EQ(3, b->width);
  EXPECT_EQ(2, b->height);
  EXPECT_EQ(kBitmapColourKey, b->flags);
  EXPECT_EQ(1u, b->colourKey);
  const uint16_t* px = static_cast<const uint16_t*>(b->pixels);
  const uint16_t expect[6] = {canvas.ColorFromRGB(255, 0, 0),
                              1,
                              1,
                              canvas.ColorFromRGB(0, 128, 0),
                              canvas.ColorFromRGB(0, 255, 255),
                              canvas.ColorFromRGB(165, 42, 42)};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(expect[i], px[i]) << i;
  // A second object of the same pattern id comes from the cache.
  EXPECT_EQ(b, kxGetPatternSymbol(&canvas, o));
  EXPECT_EQ(1u, kxPatternCacheSize());

  kxRenderObject_t other = o;
  other.displayType = 34;
  EXPECT_EQ(nullptr, kxGetPatternSymbol(&canvas, other));
  kxRenderObject_t shortPlanes = o;
  auto bad = Pattern(10);
  bad->mask.pop_back();
  shortPlanes.pattern = bad;
  EXPECT_EQ(nullptr, kxGetPatternSymbol(&canvas, shortPlanes));
  bad = Pattern(11);
  bad->bitsPerPixel = 3;
  shortPlanes.pattern = bad;
  EXPECT_EQ(nullptr, kxGetPatternSymbol(&canvas, shortPlanes));
  EXPECT_EQ(1u, kxPatternCacheSize());

  // Drawn centred on the point moved by the anchor: (100 + 4, 50 - 2).
  Rig rig(&canvas);
  o.points = {{100, 50}};
  canvas.calls.clear();
  EXPECT_TRUE(kxDrawMapObject(rig.renderer, o));
  EXPECT_EQ(std::vector<std::string>{"Bitmap 103,47"}, canvas.Only("Bitmap "));
  kxClearPatternCache();
}

kxRenderObject_t Object(int32_t cls, int32_t type, std::vector<kxPoint_t> pts, int32_t key) {
  kxRenderObject_t o{};
  o.objectClass = cls;
  o.displayType = type;
  o.layer = 0;
  o.points = std::move(pts);
  o.key = key;
  o.ref.words[0] = 1, o.ref.words[1] = 2, o.ref.words[2] = key;
  return o;
}

TEST(FeatureDraw, SelectionIsHighlightedAfterThePassInPalette362) {
  RecordingCanvas canvas;
  Rig rig(&canvas);
  rig.engine.AddLayer(0, kLayerPoint).world = {Object(11, 30, {{40, 40}}, 1)};
  rig.engine.AddLayer(1, kLayerLine).world = {Object(13, kRoadStyle, {{100, 100}, {200, 100}}, 2),
                                              Object(12, 3, {{300, 10}, {350, 10}, {350, 60}}, 3)};
  kxMapObjectRef_t missing;
  missing.words[2] = 99;
  rig.renderer.AddSelection(Object(11, 30, {}, 1).ref);
  rig.renderer.AddSelection(Object(13, 0, {}, 2).ref);
  rig.renderer.AddSelection(Object(12, 0, {}, 3).ref);
  rig.renderer.AddSelection(missing);
  rig.renderer.DrawPass(true, true, 1, 0, 0);
  const uint32_t hi = static_cast<uint32_t>(kxMapPaletteGet(362));
  const std::string c = " c" + std::to_string(hi);
  // The point without an icon gets a disc of radius 10; the line line
  // style 19 (width 9); the area area style 11. All after the last overlay.
  const std::vector<std::string>& calls = canvas.calls;
  const std::string dot = "Dot 40,40 d20" + c;
  const std::string wide = "Wide 100,100 200,100 w9" + c;
  auto at = [&](const std::string& s) {
    for (size_t i = 0; i < calls.size(); ++i)
      if (calls[i] == s) return static_cast<int64_t>(i);
    return int64_t{-1};
  };
  ASSERT_GE(at(dot), 0);
  ASSERT_GE(at(wide), 0);
  bool fill = false;
  for (const std::string& s : canvas.Only("Fill "))
    fill = fill || (s.find("300,10") != std::string::npos && s.find(c) != std::string::npos);
  EXPECT_TRUE(fill);
  EXPECT_LT(at("Wide 100,100 200,100 w5 c" + std::to_string(kxMapPaletteGet(7))), at(wide));

  EXPECT_EQ(11, rig.renderer.GetObjectClass(Object(11, 0, {}, 1).ref));
  EXPECT_EQ(12, rig.renderer.GetObjectClass(Object(12, 0, {}, 3).ref));
  EXPECT_EQ(-1, rig.renderer.GetObjectClass(missing));

  rig.renderer.ClearSelection();
  canvas.calls.clear();
  rig.renderer.DrawPass(true, true, 1, 0, 0);
  EXPECT_LT(at(dot), 0);
}

TEST(FeatureDraw, NamedObjectsNearAPointOncePerKey) {
  RecordingCanvas canvas;
  Rig rig(&canvas);
  kxRenderObject_t poi = Object(16, 4, {{140, 100}, {150, 110}}, 7);  // 40 px away
  poi.name = "Cafe";
  poi.symbol[0] = 3, poi.symbol[1] = 9;
  kxRenderObject_t street = Object(13, kRoadStyle, {{90, 50}, {90, 150}}, 8);  // 10 px away
  street.name = "High Street";
  kxRenderObject_t again = street;  // the same key in a second layer
  kxRenderObject_t unnamed = Object(13, kRoadStyle, {{95, 0}, {95, 200}}, 9);
  rig.engine.AddLayer(0, kLayerPoi).world = {poi};
  rig.engine.AddLayer(1, kLayerLine).world = {street, unnamed};
  rig.engine.AddLayer(2, kLayerLine).world = {again};
  rig.engine.QueryLayers({}, 1, nullptr);

  std::vector<kxNamedObject_t> list;
  EXPECT_TRUE(rig.renderer.FindNamedObjects({100, 100}, &list, false));
  EXPECT_EQ(15, rig.engine.lastPickDistance);
  ASSERT_EQ(1u, list.size());  // the point of interest lies beyond 15 px
  EXPECT_EQ("High Street", list[0].name);
  EXPECT_EQ(13, list[0].objectClass);
  EXPECT_EQ(8, list[0].key);
  EXPECT_NEAR(100e-4, list[0].longitude, 1e-9);  // the searched point
  EXPECT_NEAR(-100e-4, list[0].latitude, 1e-9);

  // Symbols only: points of interest within 50 px, at the centre of their box.
  EXPECT_TRUE(rig.renderer.FindNamedObjects({100, 100}, &list, true));
  EXPECT_EQ(50, rig.engine.lastPickDistance);
  ASSERT_EQ(2u, list.size());
  EXPECT_EQ("Cafe", list[1].name);
  EXPECT_EQ(3, list[1].symbol[0]);
  EXPECT_EQ(9, list[1].symbol[1]);
  EXPECT_NEAR(145e-4, list[1].longitude, 1e-9);
  EXPECT_NEAR(-105e-4, list[1].latitude, 1e-9);
  // Found again, nothing is added twice.
  EXPECT_TRUE(rig.renderer.FindNamedObjects({100, 100}, &list, false));
  EXPECT_EQ(2u, list.size());

  std::vector<kxNamedObject_t> none;
  EXPECT_FALSE(rig.renderer.FindNamedObjects({400, 250}, &none, false));
  // In perspective the search distance doubles.
  rig.renderer.SetTilt(0.5f);
  rig.renderer.FindNamedObjects({100, 100}, &none, false);
  EXPECT_EQ(30, rig.engine.lastPickDistance);
}

TEST(FeatureDraw, ObjectNearCoversPointsLinesAndAreaInsides) {
  const kxRenderObject_t point = Object(11, 1, {{10, 10}}, 1);
  const kxRenderObject_t line = Object(13, 1, {{0, 0}, {100, 0}}, 2);
  const kxRenderObject_t area = Object(12, 1, {{0, 0}, {100, 0}, {100, 100}, {0, 100}}, 3);
  struct Row {
    const kxRenderObject_t* o;
    int32_t x, y, d;
    bool near;
  } rows[] = {{&point, 13, 14, 5, true},  {&point, 14, 14, 5, false}, {&line, 50, 15, 15, true},
              {&line, 50, 16, 15, false}, {&line, 110, 0, 10, true},  {&area, 50, 50, 1, true},
              {&area, 150, 50, 10, false}};
  for (const Row& r : rows)
    EXPECT_EQ(r.near, kxObjectNear(*r.o, r.x, r.y, r.d)) << r.x << "," << r.y;
}

// A terrain of three contour segments: level 1 (intermediate), level 5
// (index) and level 10 (index).
class Terrain final : public kxIContourSource {
 public:
  int32_t areas = 0;
  int32_t LevelElevation(int32_t level) override { return level * 20; }
  void SetArea(const int32_t[4]) override { ++areas; }
  void GenerateContours(kxCContourDrawer* drawer) override {
    const int32_t a[2] = {10, 10}, b[2] = {60, 10}, c[2] = {10, 40}, d[2] = {60, 40};
    drawer->Segment(a, b, 1);
    drawer->Segment(c, d, 5);
    drawer->Segment(a, c, 10);
  }
};

TEST(FeatureDraw, ContourStepRunsOnlyWithTheOtherLayersSwitchOn) {
  RecordingCanvas canvas;
  Rig rig(&canvas);
  Terrain terrain;
  rig.engine.contours = &terrain;
  rig.engine.entries.insert(rig.engine.entries.begin() + 1, {2, 0});
  rig.renderer.DrawPass(true, true, 1, 0, 0);
  EXPECT_EQ(1, terrain.areas);
  EXPECT_EQ(1u, canvas.Count("Pattern 10,10 60,10"));
  EXPECT_EQ(2u, canvas.Count("Thin 10,"));
  rig.renderer.SetLayerKind(kLayerOther, false);
  canvas.calls.clear();
  rig.renderer.DrawPass(true, true, 1, 0, 0);
  EXPECT_EQ(1, terrain.areas);
  EXPECT_EQ(0u, canvas.Count("Pattern "));
}

TEST(FeatureDraw, FeatureSetsTakeTheSettingsTheyAreMeantFor) {
  RecordingCanvas canvas;
  Rig rig(&canvas);
  kxCFeatureSet* overlay = rig.renderer.NewOverlayFeatureSet();
  const uint8_t a[3] = {1, 2, 3}, b[2] = {9, 8};
  rig.renderer.ConfigureFeatureSets(a, 3);
  EXPECT_EQ(3u, rig.renderer.LayerFeatureSet()->Settings().size());
  EXPECT_EQ(3u, overlay->Settings().size());
  rig.renderer.ConfigureFeatureSets(b, 2, true);
  EXPECT_EQ(2u, rig.renderer.LayerFeatureSet()->Settings().size());
  EXPECT_EQ(3u, overlay->Settings().size());
  rig.renderer.ConfigureFeatureSets(b, 2, false);
  EXPECT_EQ(2u, overlay->Settings().size());
  // A pass empties the overlay sets.
  rig.renderer.DrawPass(true, true, 1, 0, 0);
  EXPECT_EQ(0u, rig.renderer.OverlayFeatureSetCount());
}

TEST(FeatureDraw, TextGoesIntoTheCallersBitmapInsideItsField) {
  // A font of one glyph 'A', 6 columns of full 8 rows.
  static const uint16_t offsets[2] = {0, 6};
  static const uint8_t strip[8] = {0xFC, 0xFC, 0xFC, 0xFC, 0xFC, 0xFC, 0xFC, 0xFC};
  static const kxFont_t font = {1, 8, 8, 1, 'A', 'A', offsets, strip};
  const void* saved[3];
  for (int i = 0; i < 3; ++i) saved[i] = kxGetFontData(i), kxSetFontData(i, &font);
  std::vector<uint16_t> view(64 * 32, 0);
  std::unique_ptr<kxCCanvas> canvas(kxCCanvas::Create(0, view.data(), 64, 32));
  {
    kxCStyleTable styles(canvas.get(), 1);
    styles.SetRebuild(1);
    styles.Apply(5, 0);
    kxCMapRenderer renderer;
    FakeRenderEngine engine;
    renderer.Bind(canvas.get(), &engine, &styles);

    std::vector<uint16_t> pixels(40 * 20, 0x1234);
    kxBitmap_t bitmap{0, 16, 40, 20, 0, pixels.data()};
    EXPECT_TRUE(renderer.DrawTextToBitmap({20, 12, 14, "AAA"}, &bitmap));
    int32_t changed = 0;
    for (int32_t y = 0; y < 20; ++y)
      for (int32_t x = 0; x < 40; ++x)
        if (pixels[static_cast<size_t>(y * 40 + x)] != 0x1234) {
          ++changed;
          EXPECT_TRUE(x < 20 && y < 12) << x << "," << y;
        }
    EXPECT_GT(changed, 0);

    kxBitmap_t deep{0, 24, 40, 20, 0, pixels.data()};
    EXPECT_FALSE(renderer.DrawTextToBitmap({20, 12, 14, "A"}, &deep));
    EXPECT_FALSE(renderer.DrawTextToBitmap({0, 12, 14, "A"}, &bitmap));
    EXPECT_FALSE(renderer.DrawTextToBitmap({20, 12, 14, "A"}, nullptr));
  }
  for (int i = 0; i < 3; ++i) kxSetFontData(i, saved[i]);
}

}  // namespace
