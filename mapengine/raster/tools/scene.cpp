// The scripted scene: a background gradient, areas, roads, styled lines,
// points and symbols, drawn through the canvas interface as the map view does.
#include <cstring>
#include <memory>

#include "kx/raster_tools/scene.h"

// Built once, on the first call. Each name must be one that MakeCanvas knows, and rgb555 must fit
// the pixel layout of that class, since the PNG writer relies on it.
const std::vector<kxSceneClass>& kxSceneClasses() {
  static const std::vector<kxSceneClass> classes = {
      {"565Q", false}, {"565S", false}, {"555", true}, {"pair", false}};
  return classes;
}

namespace {

// The canvas draws into px, which has to outlive it. An unknown name gives null, which kxDrawScene
// turns into false.
std::unique_ptr<kxCCanvas> MakeCanvas(const char* name, uint16_t* px) {
  if (std::strcmp(name, "565Q") == 0) {
    return std::make_unique<kxCCanvas565Q>(px, kSceneWidth, kSceneHeight);
  }
  if (std::strcmp(name, "565S") == 0) {
    auto c = std::make_unique<kxCCanvas565S>(px, kSceneWidth, kSceneHeight);
    // Applies to the background, the sky and the fill of the lake; after those the scene sets 255
    // for every class.
    c->SetOpacity(230);
    return c;
  }
  if (std::strcmp(name, "555") == 0) {
    return std::make_unique<kxCCanvas555>(px, kSceneWidth, kSceneHeight);
  }
  if (std::strcmp(name, "pair") == 0) {
    return std::unique_ptr<kxCCanvas>(kxCCanvas::Create(0, px, kSceneWidth, kSceneHeight));
  }
  return nullptr;
}

// A thick polyline as the view draws it: a dot on the first vertex, then each
// segment followed by a dot of the same width on its end vertex.
void ThickPolyline(kxCCanvas& c, const std::vector<kxPoint_t>& pts, int32_t width,
                   uint32_t colour) {
  // pts must not be empty. The dots round the ends and fill the open wedge on the outer side of
  // each bend.
  c.DrawDot(pts[0].x, pts[0].y, width, colour);
  for (size_t i = 1; i < pts.size(); ++i) {
    c.DrawLine(pts[i - 1].x, pts[i - 1].y, pts[i].x, pts[i].y, width, colour);
    c.DrawDot(pts[i].x, pts[i].y, width, colour);
  }
}

// Calls fn for each pair of neighbours in order. It does not close a ring, and fewer than two
// points give no call.
template <class Fn>
void Segments(const std::vector<kxPoint_t>& pts, Fn&& fn) {
  for (size_t i = 1; i < pts.size(); ++i) fn(pts[i - 1], pts[i]);
}

}  // namespace

bool kxDrawScene(const char* className, std::vector<uint16_t>* pixels) {
  // Sized before the canvas is made, because the canvas keeps the data pointer and a later resize
  // would invalidate it. An unknown class name still clears the pixels.
  pixels->assign(static_cast<size_t>(kSceneWidth) * kSceneHeight, 0);
  std::unique_ptr<kxCCanvas> canvas = MakeCanvas(className, pixels->data());
  if (!canvas) return false;
  kxCCanvas& c = *canvas;
  // Colours are packed by the canvas itself, so one script serves both the 565 and the 555 layout.
  auto rgb = [&](uint32_t r, uint32_t g, uint32_t b) { return c.ColorFromRGB(r, g, b); };

  c.SetClip(0, kSceneWidth, 0, kSceneHeight);
  c.FillClip(rgb(236, 232, 220));
  // This ring repeats its first point, as wood does, while lake and band leave it out; the scene
  // fills both forms.
  const kxPoint_t sky[] = {{0, 0}, {kSceneWidth, 0}, {kSceneWidth, 60}, {0, 60}, {0, 0}};
  c.FillPolygonGradient(sky, 5, rgb(120, 160, 230), rgb(236, 232, 220), 1, kGradientRowDefault,
                        kGradientRowDefault);

  // Areas: a lake, a patterned forest with its dashed outline, a gradient band.
  const kxPoint_t lake[] = {{30, 90}, {90, 70}, {130, 100}, {110, 150}, {50, 140}};
  c.FillPolygon(lake, 5, rgb(150, 190, 240));
  c.SetOpacity(255);
  Segments({lake, lake + 5}, [&](kxPoint_t a, kxPoint_t b) {
    c.DrawThinLine(a.x, a.y, b.x, b.y, rgb(60, 100, 200));
  });
  // lake does not repeat its first point, so Segments leaves out the edge from the last vertex
  // back to the first.
  c.DrawThinLine(lake[4].x, lake[4].y, lake[0].x, lake[0].y, rgb(60, 100, 200));
  const uint16_t g = rgb(90, 170, 90), key = 0x0001;
  // g lies on the diagonal of the 4 x 4 tile and the other 12 cells hold the key, so the forest
  // gets slanting stripes. g must differ from key, or the stripes would count as keyed cells too.
  const uint16_t tile[16] = {g,   key, key, key, key, g,   key, key,
                             key, key, g,   key, key, key, key, g};
  const kxFillPattern_t forest{4, 4, kPatternColourKey, key, tile};
  const std::vector<kxPoint_t> wood = {{180, 80}, {300, 70}, {310, 140}, {200, 150}, {180, 80}};
  c.FillPolygonPattern(wood.data(), 5, &forest, rgb(40, 120, 40), 0);
  Segments(wood, [&](kxPoint_t a, kxPoint_t b) {
    // Four pixels on, four off. The canvas carries the dash phase from edge to edge, so the dashes
    // run on around the corners.
    c.DrawPatternLine(a.x, a.y, b.x, b.y, rgb(40, 110, 40), 0x0F0F0F0F);
  });
  const kxPoint_t band[] = {{140, 170}, {310, 170}, {310, 200}, {140, 200}};
  c.FillPolygonGradient(band, 4, rgb(250, 220, 120), rgb(200, 90, 40), 0, 170, 200);
  // Runs down the left edge of the band over its rows 170 to 200. The 565S canvas draws nothing
  // for this call, so its picture lacks the line.
  c.DrawThinLineGradient(140, 170, 140, 200, rgb(120, 60, 20), rgb(250, 220, 120), 1, 170, 200);

  // Roads: casing and centre of a thick polyline, a thin bold track.
  const std::vector<kxPoint_t> road = {{10, 200}, {80, 180}, {150, 120}, {230, 110}, {315, 40}};
  // The whole casing goes first. Drawn segment by segment with the centre, its next line and dot
  // would cover the centre colour at each vertex.
  ThickPolyline(c, road, 9, rgb(120, 80, 40));
  ThickPolyline(c, road, 6, rgb(250, 200, 80));
  Segments(road,
           [&](kxPoint_t a, kxPoint_t b) { c.DrawThinLine(a.x, a.y, b.x, b.y, rgb(0, 0, 0)); });
  const std::vector<kxPoint_t> path = {{20, 30}, {70, 45}, {120, 20}, {170, 50}};
  Segments(path, [&](kxPoint_t a, kxPoint_t b) {
    c.DrawThinLineBold(a.x, a.y, b.x, b.y, rgb(100, 70, 50));
  });
  // Coordinates are in 1/256 pixel: 200 * 256 + 64 is x = 200.25, and 290 * 256 + 192 is 290.75.
  // The fractions exercise ends that lie between pixels.
  c.DrawLineFixed(200 * 256 + 64, 20 * 256, 290 * 256 + 192, 20 * 256, 640, rgb(80, 80, 80));
  c.DrawLineFixed(200 * 256 + 64, 30 * 256 + 128, 290 * 256 + 192, 52 * 256 + 77, 900,
                  rgb(80, 80, 80));

  // Styled lines whose phases run on through their vertices.
  c.RestartPatterns();
  const std::vector<kxPoint_t> rail = {{10, 230}, {60, 215}, {110, 232}, {135, 210}};
  Segments(rail, [&](kxPoint_t a, kxPoint_t b) {
    c.DrawTickLine(a.x, a.y, b.x, b.y, rgb(60, 60, 60), 1);
  });
  const std::vector<kxPoint_t> border = {{10, 160}, {40, 170}, {60, 155}, {100, 165}};
  Segments(border, [&](kxPoint_t a, kxPoint_t b) {
    c.DrawZigzagLine(a.x, a.y, b.x, b.y, rgb(160, 40, 160));
  });
  const std::vector<kxPoint_t> ferry = {{140, 60}, {200, 65}, {260, 58}};
  Segments(ferry, [&](kxPoint_t a, kxPoint_t b) {
    c.DrawDashedLine(a.x, a.y, b.x, b.y, 3, rgb(40, 40, 200), 0x0F0F0F0F, 0);
  });
  Segments(ferry, [&](kxPoint_t a, kxPoint_t b) {
    // The same vertices 12 rows lower, so the two styles do not cover each other.
    c.DrawDoubleLine(a.x, a.y + 12, b.x, b.y + 12, rgb(200, 40, 40));
  });
  c.DrawTickLine(150, 225, 230, 215, rgb(30, 30, 30), 3);
  c.DrawDottedLine(240, 225, 315, 225, 4, rgb(0, 120, 0), 7);
  c.RestartPatterns();

  // Points and symbols: dots of several sizes, a keyed and an alpha symbol, a
  // translucent overlay.
  for (int i = 0; i < 8; ++i) c.DrawDot(20 + i * 14, 110, 1 + i * 2, rgb(220, 30, 30));
  std::vector<uint16_t> keyed(12 * 12, 0x0001);
  // Only the inner 8 x 8 is painted, which leaves a frame of key pixels two wide around the
  // symbol.
  for (int y = 2; y < 10; ++y)
    for (int x = 2; x < 10; ++x)
      keyed[y * 12 + x] = (x + y) % 3 ? rgb(250, 250, 250) : rgb(20, 20, 160);
  const kxBitmap_t symbol{kBitmapColourKey, 16, 12, 12, 0x0001, keyed.data()};
  c.DrawBitmap(240, 160, &symbol);
  // Starts four pixels left of the canvas, so columns 4 to 11 of the symbol land on x = 0 to 7.
  c.DrawBitmap(-4, 224, &symbol);
  std::vector<uint32_t> alpha(16 * 16);
  // The top five bits hold the alpha and the low 16 the colour. Alpha grows from 0 in the first
  // corner to 15 + 15 = 30 in the opposite one, so the mask with 31 never wraps it.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      alpha[y * 16 + x] = (static_cast<uint32_t>((x + y) & 31) << 27) | rgb(200, 0, 0);
  const kxBitmap_t glow{kBitmapAlpha32, 32, 16, 16, 0, alpha.data()};
  c.DrawBitmap(270, 190, &glow);
  c.DrawBitmapBlended(250, 100, &symbol, 128);
  // Set after the symbols, so only the veil, the thick line and the text below are drawn with it.
  c.SetOpacity(120);
  const kxPoint_t veil[] = {{60, 60}, {140, 55}, {120, 95}};
  c.FillPolygon(veil, 3, rgb(255, 255, 255));
  c.DrawLine(20, 70, 140, 100, 5, rgb(255, 0, 0));
  c.DrawRotatedText("label", nullptr, 10, 10, 1, 0, 0, 0);
  c.SetOpacity(255);
  return true;
}
