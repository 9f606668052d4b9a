// An engine view for the renderer tests: layers of objects in whole world
// pixels, a view origin, and a 1:1 pixel scale of 1e-4 degrees per pixel,
// so moving the origin by whole pixels moves the picture exactly.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "kx/mapview/renderer.h"

namespace kx_mapview_test {

class FakeLayer final : public kxIRenderLayer {
 public:
  int32_t kind = kLayerLine;
  std::vector<kxRenderObject_t> world;  // world pixel coordinates
  std::vector<kxRenderObject_t> view;   // the last query's screen objects
  int32_t Kind() override { return kind; }
  const std::vector<kxRenderObject_t>& Objects() override { return view; }
};

class FakeRenderEngine final : public kxIRenderEngine {
 public:
  int32_t originX = 0, originY = 0;
  std::vector<kxDrawLayerEntry_t> entries{{1, -1}, {8, -1}, {9, -1}, {10, -1}};
  std::map<int16_t, FakeLayer> layers;
  int32_t queries = 0, ends = 0;
  int32_t rotation = 0;
  kxIntRect_t lastExtent{};

  // Adds an object layer before the closing steps.
  FakeLayer& AddLayer(int16_t ref, int32_t kind) {
    entries.insert(entries.end() - 3, {4, ref});
    FakeLayer& l = layers[ref];
    l.kind = kind;
    return l;
  }

  void SetDrawExtent(const kxIntRect_t& rect) override { lastExtent = rect; }
  int32_t QueryLayers(const kxIntRect_t&, int32_t, const kxIntRect_t*) override {
    ++queries;
    for (auto& [ref, l] : layers) {
      l.view = l.world;
      for (kxRenderObject_t& o : l.view)
        for (kxPoint_t& p : o.points) p.x -= originX, p.y -= originY;
    }
    return 0;
  }
  void BeginDrawing() override {}
  std::vector<kxDrawLayerEntry_t> DrawLayers() override { return entries; }
  void EndLayers() override {}
  void EndDrawing() override { ++ends; }
  kxIRenderLayer* Layer(int16_t reference) override {
    auto it = layers.find(reference);
    return it == layers.end() ? nullptr : &it->second;
  }
  int32_t MapType(int16_t) override { return 0; }
  bool CoveragePolygon(int16_t, std::vector<kxPoint_t>*) override { return false; }
  bool BoundaryPolygon(int16_t, std::vector<kxPoint_t>*) override { return false; }
  void ScreenToMap(int32_t x, int32_t y, double* lon, double* lat) override {
    *lon = (x + originX) * 1e-4;
    *lat = -(y + originY) * 1e-4;
  }
  void MapToScreen(double lon, double lat, int32_t* x, int32_t* y) override {
    *x = static_cast<int32_t>(lon * 1e4) - originX;
    *y = static_cast<int32_t>(-lat * 1e4) - originY;
  }
  int32_t Rotation() override { return rotation; }
  // Objects are found by their reference among the last query's objects.
  bool ReadObject(const kxMapObjectRef_t& ref, kxRenderObject_t* out) override {
    for (auto& [r, l] : layers)
      for (const kxRenderObject_t& o : l.view)
        if (o.ref == ref) return *out = o, true;
    return false;
  }
  void PickObjects(int32_t x, int32_t y, int32_t distance,
                   std::vector<kxRenderObject_t>* out) override {
    lastPickDistance = distance;
    for (auto& [r, l] : layers)
      for (const kxRenderObject_t& o : l.view)
        if (kxObjectNear(o, x, y, distance)) out->push_back(o);
  }
  kxIContourSource* Contours(int16_t) override { return contours; }
  kxIContourSource* contours = nullptr;
  int32_t lastPickDistance = 0;
};

inline kxRenderObject_t Road(int32_t displayType, std::vector<kxPoint_t> pts) {
  kxRenderObject_t o{};
  o.objectClass = 13;
  o.displayType = displayType;
  o.layer = 0;
  o.colour = 11;  // red
  o.points = std::move(pts);
  return o;
}

// A label sink that notes each name it is given: "text @x,y sstyle".
class RecordingLabels final : public kxILabelSink {
 public:
  std::vector<std::string> added;
  void Clear() override { added.clear(); }
  void Add(const std::string& text, int32_t x, int32_t y, int32_t style) override {
    added.push_back(text + " @" + std::to_string(x) + "," + std::to_string(y) + " s" +
                    std::to_string(style));
  }
  void Draw(kxCCanvas*) override {}
  int32_t HitTest(int32_t, int32_t) override { return -1; }
};

}  // namespace kx_mapview_test
