// The tool's map view and its plain drawer; see view.h.
#include "trekdemo/view.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "kx/layers/layercursor.h"
#include "kx/layers/layertable.h"
#include "kx/maps/dbregistry.h"
#include "kx/maps/mapregistry.h"
#include "kx/maps/mapset.h"
#include "kx/mapview/mapset_render_engine.h"
#include "kx/mapview/overlay.h"
#include "kx/mapview/palette.h"
#include "kx/mapview/renderer.h"
#include "kx/mapview/style_table.h"
#include "kx/raster/canvas.h"
#include "kx/raster_tools/scene.h"
#include "kx/view/map_axes.h"
#include "kx/raster/view_services.h"
#include "trekdemo/devicedata.h"
#include "trekdemo/labelfont.h"

namespace trekdemo {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMetresPerDegree = 6371008.8 * kPi / 180.0;

uint16_t Rgb(int32_t r, int32_t g, int32_t b) {
  return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// Line styles by road class, then the river; area styles: water, park.
enum : int32_t { kStyleMain = 1, kStyleStreet = 2, kStyleLane = 3, kStyleRiver = 4 };
enum : int32_t { kAreaWater = 1, kAreaPark = 2 };

class TownLayer final : public kxIRenderLayer {
 public:
  int32_t kind = kLayerLine;
  std::vector<kxRenderObject_t> objects;
  int32_t Kind() override { return kind; }
  const std::vector<kxRenderObject_t>& Objects() override { return objects; }
};

// The engine view over the town's features, in the screen pixels of the
// current view transform.
class TownRenderEngine final : public kxIRenderEngine {
 public:
  explicit TownRenderEngine(const Town& town) : m_town(town) {}
  void SetView(const ViewTransform* view) { m_view = view; }

  void SetDrawExtent(const kxIntRect_t&) override {}
  int32_t QueryLayers(const kxIntRect_t&, int32_t, const kxIntRect_t*) override {
    m_layers.clear();
    TownLayer& areas = m_layers[0];
    areas.kind = kLayerArea;
    Add(areas, 12, kAreaWater, Rgb(150, 190, 235), m_town.lake);
    Add(areas, 12, kAreaPark, Rgb(170, 215, 150), m_town.park);
    TownLayer& lines = m_layers[1];
    lines.kind = kLayerLine;
    Add(lines, 13, kStyleRiver, Rgb(110, 160, 225), m_town.river);
    for (int32_t cls = 4; cls >= 1; --cls)  // main roads last, on top
      for (const Street& s : m_town.streets)
        if (s.roadClass == cls)
          Add(lines, 13,
              cls == 1   ? kStyleMain
              : cls == 2 ? kStyleStreet
                         : kStyleLane,
              cls == 1   ? Rgb(240, 170, 60)
              : cls == 2 ? Rgb(250, 230, 120)
                         : Rgb(255, 255, 255),
              s.points);
    return 0;
  }
  void BeginDrawing() override {}
  std::vector<kxDrawLayerEntry_t> DrawLayers() override {
    return {{1, -1}, {4, 0}, {4, 1}, {8, -1}, {9, -1}, {10, -1}};
  }
  void EndLayers() override {}
  void EndDrawing() override {}
  kxIRenderLayer* Layer(int16_t reference) override {
    auto it = m_layers.find(reference);
    return it == m_layers.end() ? nullptr : &it->second;
  }
  int32_t MapType(int16_t) override { return 0; }
  bool CoveragePolygon(int16_t, std::vector<kxPoint_t>*) override { return false; }
  bool BoundaryPolygon(int16_t, std::vector<kxPoint_t>*) override { return false; }
  void ScreenToMap(int32_t x, int32_t y, double* lon, double* lat) override {
    const GeoPoint p = m_view->ToMap(x, y);
    *lon = p.lon, *lat = p.lat;
  }
  void MapToScreen(double lon, double lat, int32_t* x, int32_t* y) override {
    double sx, sy;
    m_view->ToScreen({lon, lat}, &sx, &sy);
    *x = static_cast<int32_t>(std::lround(sx));
    *y = static_cast<int32_t>(std::lround(sy));
  }
  int32_t Rotation() override { return static_cast<int32_t>(std::lround(m_view->Heading())) % 360; }

 private:
  void Add(TownLayer& layer, int32_t cls, int32_t style, uint16_t colour,
           const std::vector<GeoPoint>& points) {
    kxRenderObject_t o{};
    o.objectClass = cls;
    o.displayType = style;
    o.layer = 0;
    o.colour = 256;  // the object's own colour
    o.ownColour = colour;
    for (const GeoPoint& p : points) {
      int32_t x, y;
      MapToScreen(p.lon, p.lat, &x, &y);
      o.points.push_back({x, y});
    }
    layer.objects.push_back(std::move(o));
  }

  const Town& m_town;
  const ViewTransform* m_view = nullptr;
  std::map<int16_t, TownLayer> m_layers;
};

// Points of interest: a small square in the category's colour.
class PoiOverlay final : public kxIOverlayObject {
 public:
  PoiOverlay(const Town& town, const ViewTransform** view) : m_town(town), m_view(view) {}
  void Draw(kxCMapRenderer& r) override {
    static const uint16_t kColours[] = {Rgb(200, 30, 30),  Rgb(230, 120, 0), Rgb(120, 60, 160),
                                        Rgb(30, 110, 200), Rgb(0, 150, 90),  Rgb(200, 60, 150)};
    for (const Poi& p : m_town.pois) {
      double x, y;
      (*m_view)->ToScreen(p.at, &x, &y);
      size_t c = 0;
      while (c < m_town.categories.size() && m_town.categories[c] != p.category) ++c;
      const kxPoint_t box[] = {{static_cast<int32_t>(x) - 4, static_cast<int32_t>(y) - 4},
                               {static_cast<int32_t>(x) + 4, static_cast<int32_t>(y) - 4},
                               {static_cast<int32_t>(x) + 4, static_cast<int32_t>(y) + 4},
                               {static_cast<int32_t>(x) - 4, static_cast<int32_t>(y) + 4}};
      r.Canvas()->FillPolygon(box, 4, Rgb(40, 40, 40));
      const kxPoint_t inner[] = {{box[0].x + 1, box[0].y + 1},
                                 {box[1].x - 1, box[1].y + 1},
                                 {box[2].x - 1, box[2].y - 1},
                                 {box[3].x + 1, box[3].y - 1}};
      r.Canvas()->FillPolygon(inner, 4, kColours[c % 6]);
    }
  }

 private:
  const Town& m_town;
  const ViewTransform** m_view;
};

class MarkerOverlay final : public kxIOverlayObject {
 public:
  void Draw(kxCMapRenderer& r) override { DrawPositionMarker(r.Canvas(), kMarkerX, kMarkerY); }
};

class TownDrawer final : public IViewDrawer {
 public:
  explicit TownDrawer(const Town& town)
      : m_pixels(static_cast<size_t>(kViewWidth) * kViewHeight),
        m_canvas(kxCCanvas565Q::Create(m_pixels.data(), kViewWidth, kViewHeight)),
        m_styles(m_canvas.get(), 4),
        m_engine(town),
        m_pois(town, &m_view) {
    kxMapPaletteReset(nullptr, m_canvas.get());
    kxMapPaletteSet(262, Rgb(236, 232, 220));  // background
    kxLineStyle_t line{};
    const int32_t widths[] = {0, 11, 9, 7, 5};
    for (int32_t style = kStyleMain; style <= kStyleRiver; ++style) {
      for (int32_t e = 0; e < kLevelEntries; ++e) {
        line.kind[e] = kLineRound;
        line.width[e] = widths[style];
      }
      line.lastEntry = kLevelEntries - 1;
      line.colourMode = 0;
      m_styles.SetLineStyleDef(style, line);
    }
    kxAreaStyle_t area{};
    for (int32_t e = 0; e < kLevelEntries; ++e) area.kind[e] = 5;
    area.lastEntry = kLevelEntries - 1;
    m_styles.SetAreaStyleDef(kAreaWater, area);
    m_styles.SetAreaStyleDef(kAreaPark, area);
    m_styles.SetRebuild(1);
    m_renderer.Bind(m_canvas.get(), &m_engine, &m_styles);
    m_renderer.AddOverlay(&m_pois, 14);
    m_renderer.AddOverlay(&m_marker, 16);
  }
  const char* Name() const override { return "town features (plain drawer)"; }
  bool Draw(const ViewTransform& view, std::vector<uint16_t>* pixels) override {
    if (!m_canvas) return false;
    m_view = &view;
    m_engine.SetView(&view);
    m_renderer.DrawPass(true, false, 1, 0, 0);
    *pixels = m_pixels;
    return true;
  }

 private:
  std::vector<uint16_t> m_pixels;
  std::unique_ptr<kxCCanvas565Q> m_canvas;
  kxCStyleTable m_styles;
  TownRenderEngine m_engine;
  kxCMapRenderer m_renderer;
  const ViewTransform* m_view = nullptr;
  PoiOverlay m_pois;
  MarkerOverlay m_marker;
};

// A point of interest as the map gave it: screen point, category code
// (from 1) and name.
struct PoiMark {
  int32_t x, y;
  uint8_t category;
  std::string name;
};

// The engine view over the loaded map with the town's colours: the lake
// and park areas first, then the water lines, then the streets by their
// class byte (the road class); the points of interest (the map's layer of
// point-of-interest records) are handed to their overlay and their names
// become labels. The road network records are not drawn: the street lines
// draw their roads.
class LoadedTownEngine final : public kxIRenderEngine {
 public:
  LoadedTownEngine(kxCMapSet* set, kxCMapSetRenderEngine* inner) : m_set(set), m_inner(inner) {}

  const std::vector<PoiMark>& Pois() const { return m_pois; }

  void SetDrawExtent(const kxIntRect_t& rect) override { m_inner->SetDrawExtent(rect); }
  int32_t QueryLayers(const kxIntRect_t& visible, int32_t mode,
                      const kxIntRect_t* shifted) override {
    const int32_t rc = m_inner->QueryLayers(visible, mode, shifted);
    m_layers.clear();
    m_entries.clear();
    m_pois.clear();
    std::vector<kxDrawLayerEntry_t> areas, water, streets, pois;
    for (const kxDrawLayerEntry_t& e : m_inner->DrawLayers()) {
      const kxLayerInfo* info = e.code == 4 && e.layer >= 0 ? Info(e.layer) : nullptr;
      if (info != nullptr && info->recordType == 16) {
        AddPois(e.layer, &m_layers[e.layer]);
        pois.push_back(e);
        continue;
      }
      kxIRenderLayer* in = info != nullptr ? m_inner->Layer(e.layer) : nullptr;
      if (in == nullptr || info->recordType == 17 || info->recordType == 18) continue;
      if (in->Kind() == kLayerPoint) continue;
      TownLayer& out = m_layers[e.layer];
      out.kind = in->Kind();
      if (in->Kind() == kLayerArea) {
        for (kxRenderObject_t o : in->Objects()) {
          if (o.objectClass != 12) continue;
          const bool lake = o.displayType == kLakeClass;
          o.colour = 256;
          o.ownColour = lake ? Rgb(150, 190, 235) : Rgb(170, 215, 150);
          o.displayType = lake ? kAreaWater : kAreaPark;
          out.objects.push_back(std::move(o));
        }
        areas.push_back(e);
        continue;
      }
      bool river = false;
      for (int32_t cls = 5; cls >= 1; --cls) {  // main roads last, on top
        for (kxRenderObject_t o : in->Objects()) {
          if (o.objectClass != 13 || o.displayType != cls) continue;
          river |= cls == kRiverClass;
          o.colour = 256;
          o.ownColour = cls == kRiverClass ? Rgb(110, 160, 225)
                        : cls == 1         ? Rgb(240, 170, 60)
                        : cls == 2         ? Rgb(250, 230, 120)
                                           : Rgb(255, 255, 255);
          o.displayType = cls == kRiverClass ? kStyleRiver
                          : cls == 1         ? kStyleMain
                          : cls == 2         ? kStyleStreet
                                             : kStyleLane;
          out.objects.push_back(std::move(o));
        }
      }
      if (!river) AddStreetLabels(out);
      (river ? water : streets).push_back(e);
    }
    bool placed = false;
    for (const kxDrawLayerEntry_t& e : m_inner->DrawLayers()) {
      if (e.code != 4) {
        m_entries.push_back(e);
        continue;
      }
      if (placed) continue;
      placed = true;
      // The points' labels go first, so street labels give way to them.
      for (const auto* list : {&pois, &areas, &water, &streets})
        m_entries.insert(m_entries.end(), list->begin(), list->end());
    }
    return rc;
  }
  void BeginDrawing() override { m_inner->BeginDrawing(); }
  std::vector<kxDrawLayerEntry_t> DrawLayers() override { return m_entries; }
  void EndLayers() override { m_inner->EndLayers(); }
  void EndDrawing() override { m_inner->EndDrawing(); }
  kxIRenderLayer* Layer(int16_t reference) override {
    auto it = m_layers.find(reference);
    return it == m_layers.end() ? nullptr : &it->second;
  }
  int32_t MapType(int16_t reference) override { return m_inner->MapType(reference); }
  bool CoveragePolygon(int16_t reference, std::vector<kxPoint_t>* out) override {
    return m_inner->CoveragePolygon(reference, out);
  }
  bool BoundaryPolygon(int16_t reference, std::vector<kxPoint_t>* out) override {
    return m_inner->BoundaryPolygon(reference, out);
  }
  void ScreenToMap(int32_t x, int32_t y, double* lon, double* lat) override {
    m_inner->ScreenToMap(x, y, lon, lat);
  }
  void MapToScreen(double lon, double lat, int32_t* x, int32_t* y) override {
    m_inner->MapToScreen(lon, lat, x, y);
  }
  int32_t Rotation() override { return m_inner->Rotation(); }

 private:
  // Each named street's name as a text label at the middle one of its
  // points on the screen.
  static void AddStreetLabels(TownLayer& layer) {
    std::vector<kxRenderObject_t> labels;
    for (const kxRenderObject_t& o : layer.objects) {
      if (o.name.empty()) continue;
      std::vector<kxPoint_t> inside;
      for (const kxPoint_t& p : o.points)
        if (p.x >= 0 && p.x < kViewWidth && p.y >= 0 && p.y < kViewHeight) inside.push_back(p);
      if (inside.empty()) continue;
      kxRenderObject_t label{};
      label.objectClass = 15;
      label.layer = o.layer;
      label.name = o.name;
      label.points = {inside[inside.size() / 2]};
      labels.push_back(std::move(label));
    }
    for (kxRenderObject_t& l : labels) layer.objects.push_back(std::move(l));
  }
  // The points of interest the engine read from layer `index` (class 16):
  // the point, the category code and the name; the marks are the overlay's,
  // the names become labels just below them.
  void AddPois(int16_t index, TownLayer* out) {
    out->kind = kLayerPoint;
    out->objects.clear();
    kxIRenderLayer* in = m_inner->Layer(index);
    if (in == nullptr) return;
    for (const kxRenderObject_t& o : in->Objects()) {
      if (o.objectClass != 16 || o.points.empty()) continue;
      const kxPoint_t p = o.points[0];
      m_pois.push_back({p.x, p.y, o.symbol[0], o.name});
      if (o.name.empty()) continue;
      kxRenderObject_t label{};
      label.objectClass = 15;
      label.layer = index;
      label.name = o.name;
      label.points = {{p.x, p.y + 12}};
      out->objects.push_back(std::move(label));
    }
  }
  const kxLayerInfo* Info(int16_t index) const {
    kxCLayerTable* table = m_set->Registry() ? m_set->Registry()->m_pLayerTable : nullptr;
    kxCLayerCursor* cursor =
        table != nullptr && index >= 0 ? table->GetLayer(static_cast<uint32_t>(index)) : nullptr;
    return cursor != nullptr ? cursor->info : nullptr;
  }

  kxCMapSet* m_set;
  kxCMapSetRenderEngine* m_inner;
  std::map<int16_t, TownLayer> m_layers;
  std::vector<kxDrawLayerEntry_t> m_entries;
  std::vector<PoiMark> m_pois;
};

// The points of interest the map's point layers gave, by category.
class EnginePoiOverlay final : public kxIOverlayObject {
 public:
  const LoadedTownEngine* engine = nullptr;
  void Draw(kxCMapRenderer& r) override {
    static const uint16_t kColours[] = {Rgb(200, 30, 30),  Rgb(230, 120, 0), Rgb(120, 60, 160),
                                        Rgb(30, 110, 200), Rgb(0, 150, 90),  Rgb(200, 60, 150)};
    if (engine == nullptr) return;
    for (const PoiMark& p : engine->Pois()) {
      const int32_t x = p.x, y = p.y;
      const kxPoint_t box[] = {{x - 4, y - 4}, {x + 4, y - 4}, {x + 4, y + 4}, {x - 4, y + 4}};
      r.Canvas()->FillPolygon(box, 4, Rgb(40, 40, 40));
      const kxPoint_t inner[] = {{x - 3, y - 3}, {x + 3, y - 3}, {x + 3, y + 3}, {x - 3, y + 3}};
      r.Canvas()->FillPolygon(inner, 4, kColours[(p.category + 5) % 6]);
    }
  }
};

// The frame's labels: each text centred on its point in the label colour
// over a light halo, skipped where it would overlap one drawn before it,
// leave the frame or cover the position marker and the road just ahead.
class TextLabels final : public kxILabelSink {
 public:
  explicit TextLabels(const kxFont_t* font) : m_font(font) {}
  void Clear() override { m_labels.clear(); }
  void Add(const std::string& text, int32_t x, int32_t y, int32_t) override {
    m_labels.push_back({text, x, y});
  }
  void Draw(kxCCanvas* canvas) override {
    std::vector<kxIntRect_t> drawn = {{kMarkerX - 40, kMarkerY - 30, kMarkerX + 40, kMarkerY + 20}};
    const uint16_t halo = Rgb(255, 255, 255), ink = kLabelColour;
    for (const Label& l : m_labels) {
      const int32_t w = kxTextWidth(l.text.c_str(), m_font), h = m_font->height;
      const kxIntRect_t box{l.x - w / 2 - 1, l.y - h / 2 - 1, l.x - w / 2 + w + 1,
                            l.y - h / 2 + h + 1};
      if (box.xmin < 0 || box.ymin < 0 || box.xmax >= kViewWidth || box.ymax >= kViewHeight)
        continue;
      const bool overlaps = std::any_of(drawn.begin(), drawn.end(), [&](const kxIntRect_t& d) {
        return box.xmin <= d.xmax && d.xmin <= box.xmax && box.ymin <= d.ymax && d.ymin <= box.ymax;
      });
      if (overlaps) continue;
      drawn.push_back(box);
      const int32_t x = box.xmin + 1, y = box.ymin + 1;
      for (const auto& [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}})
        canvas->DrawText(l.text.c_str(), m_font, x + dx, y + dy, halo, halo);
      canvas->DrawText(l.text.c_str(), m_font, x, y, ink, ink);
    }
  }
  int32_t HitTest(int32_t, int32_t) override { return -1; }

 private:
  struct Label {
    std::string text;
    int32_t x, y;
  };
  const kxFont_t* m_font;
  std::vector<Label> m_labels;
};

// Draws the map set the engine loaded (the town's map) through
// the map set's engine view, turned heading-up about the position; the
// driven track and the position marker are overlays.
class LoadedMapDrawer final : public IViewDrawer {
 public:
  static constexpr int32_t kStyleTrack = 6, kTrackIndex = 300;
  explicit LoadedMapDrawer(std::function<kxCMapSet*()> mapSet)
      : m_mapSet(std::move(mapSet)),
        m_pixels(static_cast<size_t>(kViewWidth) * kViewHeight),
        m_canvas(kxCCanvas565Q::Create(m_pixels.data(), kViewWidth, kViewHeight)),
        m_styles(m_canvas.get(), 4),
        m_track(kStyleTrack, kTrackIndex),
        m_outline(kMarkerOutline, 14),
        m_marker(kMarkerFill, 10),
        m_trackObject(&m_track),
        m_outlineObject(&m_outline),
        m_markerObject(&m_marker) {
    kxMapPaletteReset(nullptr, m_canvas.get());
    kxMapPaletteSet(262, Rgb(236, 232, 220));  // background
    kxMapPaletteSet(kTrackIndex, trekdemo::kTrackColour);
    kxLineStyle_t line{};
    const int32_t widths[] = {0, 11, 9, 7, 5, 0, 3};
    for (int32_t style = kStyleMain; style <= kStyleTrack; ++style) {
      if (widths[style] == 0) continue;
      for (int32_t e = 0; e < kLevelEntries; ++e) {
        line.kind[e] = kLineRound;
        line.width[e] = widths[style];
      }
      line.lastEntry = kLevelEntries - 1;
      line.colourMode = 0;
      m_styles.SetLineStyleDef(style, line);
    }
    kxAreaStyle_t area{};
    for (int32_t e = 0; e < kLevelEntries; ++e) area.kind[e] = 5;
    area.lastEntry = kLevelEntries - 1;
    m_styles.SetAreaStyleDef(kAreaWater, area);
    m_styles.SetAreaStyleDef(kAreaPark, area);
    m_styles.SetRebuild(1);
    // Street names when the system has the label font.
    std::string error;
    if (m_font.Load(kLabelFontPath, 11, &error)) {
      m_labels = std::make_unique<TextLabels>(m_font.Font());
      kxSetFontData(0, m_font.Font());
    }
  }
  ~LoadedMapDrawer() override {
    if (m_labels) kxSetFontData(0, nullptr);
  }
  const char* Name() const override { return "the loaded map set (map set engine view)"; }
  bool Labelled() const override { return m_labels != nullptr; }
  bool Draw(const ViewTransform& view, std::vector<uint16_t>* pixels) override {
    if (!m_canvas) return false;
    if (!m_inner) {
      kxCMapSet* set = m_mapSet ? m_mapSet() : nullptr;
      if (set == nullptr || !set->IsLoaded()) return false;
      m_inner = std::make_unique<kxCMapSetRenderEngine>(set);
      m_engine = std::make_unique<LoadedTownEngine>(set, m_inner.get());
      m_pois.engine = m_engine.get();
      m_renderer.Bind(m_canvas.get(), m_engine.get(), &m_styles);
      // The registered raster maps under the vector layers.
      if (MapRegistry::GetMapCount() > 0) {
        m_raster = std::make_unique<kxCMapSetRasterPlacement>(m_inner.get());
        m_renderer.SetRaster(m_raster.get());
      }
      if (m_labels) m_renderer.SetLabelSink(m_labels.get());
      m_renderer.AddOverlay(&m_trackObject, 13);
      m_renderer.AddOverlay(&m_pois, 14);
      m_renderer.AddOverlay(&m_outlineObject, 16);
      m_renderer.AddOverlay(&m_markerObject, 16);
    }
    // The same scale as the view transform's along a meridian; the
    // position at the marker's place, the heading up.
    const GeoPoint at = view.Centre();
    const double ppd = kMetresPerDegree / MetresPerPixel(view.Zoom());
    // Screen y grows down: turning by minus the heading brings it up. The
    // engine view's latitude correction gives east-west the same ground
    // scale, as the view transform has it.
    if (!m_inner->SetViewAt(kViewWidth, kViewHeight, kMarkerX, kMarkerY, at.lon, at.lat, ppd,
                            -view.Heading()))
      return false;
    m_track.Add(at.lon, at.lat);
    m_outline.SetPosition(at.lon, at.lat, view.Heading());
    m_marker.SetPosition(at.lon, at.lat, view.Heading());
    // Mode 0 draws the raster and the layers over it; mode 1 the layers.
    m_renderer.DrawPass(true, m_labels != nullptr, m_raster ? 0 : 1, 0, 0);
    *pixels = m_pixels;
    return true;
  }

 private:
  std::function<kxCMapSet*()> m_mapSet;
  std::vector<uint16_t> m_pixels;
  std::unique_ptr<kxCCanvas565Q> m_canvas;
  kxCStyleTable m_styles;
  std::unique_ptr<kxCMapSetRenderEngine> m_inner;
  std::unique_ptr<LoadedTownEngine> m_engine;
  std::unique_ptr<kxCMapSetRasterPlacement> m_raster;
  kxCMapRenderer m_renderer;
  EnginePoiOverlay m_pois;
  kxCTrackOverlay m_track;
  kxCPositionMarker m_outline, m_marker;  // the black arrow, the red one on it
  kxCOverlayObject m_trackObject, m_outlineObject, m_markerObject;
  LabelFont m_font;
  std::unique_ptr<TextLabels> m_labels;
};

}  // namespace

double MetresPerPixel(int32_t zoom) {
  static const double kScale[kZoomLevels] = {0.5, 1, 1.5, 2, 3, 5, 8, 12, 20, 40};
  if (zoom < 1) zoom = 1;
  if (zoom > kZoomLevels) zoom = kZoomLevels;
  return kScale[zoom - 1];
}

ViewTransform::ViewTransform(GeoPoint centre, double heading, int32_t zoom)
    : m_centre(centre), m_heading(heading), m_zoom(zoom), m_mpp(MetresPerPixel(zoom)) {
  m_sin = std::sin(heading * kPi / 180.0);
  m_cos = std::cos(heading * kPi / 180.0);
  m_latMetres = kMetresPerDegree;
  m_lonMetres = kMetresPerDegree * std::cos(centre.lat * kPi / 180.0);
}

void ViewTransform::ToScreen(GeoPoint p, double* x, double* y) const {
  const double east = (p.lon - m_centre.lon) * m_lonMetres;
  const double north = (p.lat - m_centre.lat) * m_latMetres;
  // Turn the map so the heading points up.
  const double right = east * m_cos - north * m_sin;
  const double ahead = east * m_sin + north * m_cos;
  *x = kMarkerX + right / m_mpp;
  *y = kMarkerY - ahead / m_mpp;
}

GeoPoint ViewTransform::ToMap(double x, double y) const {
  const double right = (x - kMarkerX) * m_mpp, ahead = (kMarkerY - y) * m_mpp;
  const double east = right * m_cos + ahead * m_sin;
  const double north = -right * m_sin + ahead * m_cos;
  return {m_centre.lon + east / m_lonMetres, m_centre.lat + north / m_latMetres};
}

void DrawPositionMarker(kxCCanvas* canvas, int32_t x, int32_t y) {
  const kxPoint_t outline[] = {{x, y - 14}, {x + 10, y + 10}, {x, y + 5}, {x - 10, y + 10}};
  canvas->FillPolygon(outline, 4, kMarkerOutline);
  const kxPoint_t inner[] = {{x, y - 10}, {x + 7, y + 7}, {x, y + 2}, {x - 7, y + 7}};
  canvas->FillPolygon(inner, 4, kMarkerFill);
}

std::unique_ptr<IViewDrawer> MakeTownDrawer(const Town& town) {
  return std::make_unique<TownDrawer>(town);
}

std::unique_ptr<IViewDrawer> MakeMapSetDrawer(std::function<kxCMapSet*()> mapSet) {
  return std::make_unique<LoadedMapDrawer>(std::move(mapSet));
}

bool WriteFramePng(const std::string& path, const std::vector<uint16_t>& pixels, int32_t width,
                   int32_t height) {
  return kxWriteScenePng(path, pixels, width, height, false);
}

bool WriteContactSheet(const std::string& path, const std::vector<std::vector<uint16_t>>& frames,
                       int32_t columns) {
  if (frames.empty() || columns <= 0) return false;
  const int32_t w = kViewWidth / 2, h = kViewHeight / 2, gap = 4;
  const int32_t n = static_cast<int32_t>(frames.size());
  const int32_t cols = std::min(columns, n), rows = (n + cols - 1) / cols;
  const int32_t sheetW = cols * (w + gap) + gap, sheetH = rows * (h + gap) + gap;
  std::vector<uint16_t> sheet(static_cast<size_t>(sheetW) * sheetH, Rgb(60, 60, 60));
  for (int32_t i = 0; i < n; ++i) {
    const int32_t ox = gap + (i % cols) * (w + gap), oy = gap + (i / cols) * (h + gap);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        sheet[static_cast<size_t>(oy + y) * sheetW + ox + x] =
            frames[i][static_cast<size_t>(2 * y) * kViewWidth + 2 * x];
  }
  return kxWriteScenePng(path, sheet, sheetW, sheetH, false);
}

}  // namespace trekdemo
