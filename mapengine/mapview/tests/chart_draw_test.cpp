// Chart objects: light sectors, depth colours and the labels of soundings,
// depth contours and annotations, drawn through the class handlers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fake_render_engine.h"
#include "kx/mapview/chart_draw.h"
#include "kx/mapview/palette.h"
#include "kx/mapview/renderer.h"
#include "recording_canvas.h"

namespace {

using kx_mapview_test::FakeRenderEngine;
using kx_mapview_test::RecordingCanvas;

constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kAreaStyle = 10;

struct Segment {
  int32_t x0, y0, x1, y1;
  uint32_t colour;
};

std::vector<Segment> ThinLines(const RecordingCanvas& canvas) {
  std::vector<Segment> out;
  for (const std::string& c : canvas.Only("Thin ")) {
    Segment s{};
    if (std::sscanf(c.c_str(), "Thin %d,%d %d,%d c%u", &s.x0, &s.y0, &s.x1, &s.y1, &s.colour) == 5)
      out.push_back(s);
  }
  return out;
}

// The compass bearing of a screen offset (north up, y down).
double BearingOf(double dx, double dy) {
  double b = std::atan2(dx, -dy) * 180 / kPi;
  return b < 0 ? b + 360 : b;
}

TEST(ChartDraw, LightSectorsSpanTheirBearingsTurnedWithTheView) {
  // Bearings 90 and 180 seen from seaward in a view turned by 30 degrees:
  // the limit lines point away from the light at 300 and 30 degrees, the
  // edge runs between them through north, 35 pixels out.
  struct Row {
    const char* legend;
    uint8_t code;
    bool solid;
    size_t edgeSegments;
  } rows[] = {{"red, solid", 3, true, 45}, {"unknown code, dashed", 20, false, 23}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    const kxLightColour_t lc = kxLightColourOf(r.code);
    EXPECT_EQ(r.solid, lc.solid);
    RecordingCanvas canvas;
    const uint32_t colour = canvas.ColorFromRGB(lc.red, lc.green, lc.blue);
    kxDrawLightSector(&canvas, nullptr, 200, 100, 90 + 30, 180 + 30, colour, lc.solid);
    const std::vector<Segment> lines = ThinLines(canvas);
    ASSERT_EQ(lines.size(), 2 + r.edgeSegments);
    const double limits[2] = {300, 30};
    for (int i = 0; i < 2; ++i) {
      const Segment& s = lines[i];
      EXPECT_EQ(0u, s.colour);
      EXPECT_NEAR(std::hypot(s.x0 - 200, s.y0 - 100), 4, 1.5);
      EXPECT_NEAR(std::hypot(s.x1 - 200, s.y1 - 100), 35, 1.5);
      EXPECT_NEAR(BearingOf(s.x1 - 200, s.y1 - 100), limits[i], 3) << i;
    }
    for (size_t i = 2; i < lines.size(); ++i) {
      const Segment& s = lines[i];
      EXPECT_EQ(colour, s.colour);
      EXPECT_NEAR(std::hypot(s.x0 - 200, s.y0 - 100), 35, 1.5);
      const double b = BearingOf(s.x0 - 200, s.y0 - 100);
      EXPECT_TRUE(b >= 297 || b <= 33) << "edge point at " << b;
    }
  }
  EXPECT_EQ(255, kxLightColourOf(13).red);
  EXPECT_EQ(139, kxLightColourOf(5).blue);
}

TEST(ChartDraw, DepthRangesPickTheirColours) {
  struct Row {
    double first, second;
    int32_t palette;
  } rows[] = {{12.5, 30, 351}, {12.5, 0, 349}, {20, 30, 349},
              {3, 30, 350},    {5, 30, 351},   {214748364.6, 30, 350}};
  for (const Row& r : rows)
    EXPECT_EQ(r.palette, kxDepthRangePalette(r.first, r.second)) << r.first << " " << r.second;
}

using Labels = kx_mapview_test::RecordingLabels;

struct Rig {
  RecordingCanvas canvas;
  FakeRenderEngine engine;
  kxCStyleTable styles{&canvas, 4};
  kxCMapRenderer renderer;
  Labels labels;
  Rig() {
    kxMapPaletteReset(nullptr, &canvas);
    kxAreaStyle_t area{};
    for (int32_t e = 0; e < kLevelEntries; ++e) area.kind[e] = 5;  // solid fill
    area.lastEntry = kLevelEntries - 1;
    EXPECT_TRUE(styles.SetAreaStyleDef(kAreaStyle, area));
    styles.SetRebuild(1);
    renderer.Bind(&canvas, &engine, &styles);
    renderer.SetLabelSink(&labels);
  }
  kxRenderObject_t Object(int32_t cls, int32_t type, std::vector<kxPoint_t> pts,
                          kxRenderChart_t chart) {
    kxRenderObject_t o{};
    o.objectClass = cls, o.displayType = type, o.layer = 0;
    o.points = std::move(pts);
    o.chart = std::make_shared<kxRenderChart_t>(std::move(chart));
    return o;
  }
};

TEST(ChartDraw, ChartObjectsDrawTheirDepthsLabelsAndLights) {
  Rig rig;
  // A depth area between 12.5 and 30 m takes palette 351.
  kxRenderChart_t range;
  range.hasDepthRange = true;
  range.depthFirst = 12.5, range.depthSecond = 30;
  ASSERT_TRUE(kxDrawMapObject(
      rig.renderer, rig.Object(12, kAreaStyle, {{10, 10}, {60, 10}, {60, 60}, {10, 60}}, range)));
  const std::string want = "c" + std::to_string(static_cast<uint32_t>(kxMapPaletteGet(351)));
  ASSERT_EQ(1u, rig.canvas.Count("Fill"));
  EXPECT_NE(std::string::npos, rig.canvas.Only("Fill")[0].find(want));

  // Depth contours: "12 m" loses its unit under style 14; display type 48
  // shows its static value under style 17; a short text gives no label.
  kxRenderChart_t value;
  value.hasDepthValue = true;
  value.depthValue = "12 m";
  value.hasStaticValue = true;
  value.staticValue = "12";
  ASSERT_TRUE(kxDrawMapObject(rig.renderer, rig.Object(13, 7, {{0, 0}, {100, 0}}, value)));
  ASSERT_TRUE(kxDrawMapObject(rig.renderer, rig.Object(13, 48, {{0, 20}, {100, 20}}, value)));
  value.depthValue = "m";
  ASSERT_TRUE(kxDrawMapObject(rig.renderer, rig.Object(13, 7, {{0, 40}, {100, 40}}, value)));
  // A sounding; a light: its sector instead of a class icon.
  kxRenderChart_t spot;
  spot.hasDepthSpot = true;
  spot.depthSpot = "7";
  ASSERT_TRUE(kxDrawMapObject(rig.renderer, rig.Object(11, 3, {{30, 30}}, spot)));
  EXPECT_EQ((std::vector<std::string>{"12 @50,0 s14", "12 @50,20 s17", "7 @30,30 s19"}),
            rig.labels.added);

  kxRenderChart_t light;
  light.hasLight = true;
  light.lightStart = 9000, light.lightEnd = 18000;
  light.lightColour = 3;
  rig.engine.rotation = 30;
  rig.canvas.calls.clear();
  ASSERT_TRUE(kxDrawMapObject(rig.renderer, rig.Object(11, 3, {{200, 100}}, light)));
  const std::vector<Segment> lines = ThinLines(rig.canvas);
  ASSERT_EQ(47u, lines.size());
  EXPECT_NEAR(BearingOf(lines[0].x1 - 200, lines[0].y1 - 100), 300, 3);
  EXPECT_EQ(rig.canvas.ColorFromRGB(255, 0, 0), lines[2].colour);

  // An annotation with its mark: a small cross at the point, its text below
  // and left of it by the placement and offsets (no font: no width).
  kxRenderChart_t note;
  note.hasAnnotation = true;
  note.annotationMark = true;
  note.annotationPlacement = 2;
  note.annotationDx = 3, note.annotationDy = 1;
  note.annotation = "Wreck";
  rig.canvas.calls.clear();
  rig.labels.Clear();
  ASSERT_TRUE(kxDrawMapObject(rig.renderer, rig.Object(11, 3, {{50, 50}}, note)));
  EXPECT_EQ((std::vector<std::string>{"Thin 49,50 52,50 c0", "Thin 50,49 50,52 c0"}),
            rig.canvas.Only("Thin"));
  ASSERT_EQ(1u, rig.labels.added.size());
  EXPECT_EQ(0u, rig.labels.added[0].rfind("Wreck @53,49 s0", 0)) << rig.labels.added[0];
}

}  // namespace
