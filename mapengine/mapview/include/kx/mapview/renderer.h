// The map renderer: draws one frame of the map view into the view's canvas.
// It asks the engine view for the layers touching the visible area, turns
// them into a draw list of numbered steps and runs it: background, raster
// maps, each map's layers in the engine's order, the overlay lists at fixed
// positions, the deferred second-pass lines, the saved background of fast
// redraws, symbols and labels. UI thread only.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "kx/mapview/contours.h"
#include "kx/mapview/draw_layers.h"
#include "kx/mapview/place_label.h"
#include "kx/mapview/tilt_projection.h"
#include "kx/mapview/style_table.h"
#include "kx/raster/label_placer.h"

class kxCMapRenderer;

// Step codes of the draw list.
enum : int32_t {
  kStepPosition = 1,
  kStepContours = 2,
  kStepCategoryOutline = 3,
  kStepObjects = 4,
  kStepCategoryFill = 6,
  kStepBoundary = 7,
  kStepMarker8 = 8,
  kStepMarker9 = 9,
  kStepBaseComplete = 10,
  kStepDeferred = 11,
  kStepOverlay12 = 12,
  kStepOverlay13 = 13,
  kStepOverlay14 = 14,
  kStepOverlay15 = 15,
  kStepOverlay16 = 16,
  kStepSegmentBuffer = 17,
  kStepSymbols = 18,
  kStepLabels = 19,
  kStepRaster = 21,
  kStepSavedBackground = 22,
  kStepMarker23 = 23,
  kStepRasterFrames = 24,
};

// A map object as the class handlers read it. Points are screen pixels of
// the flat (untilted) view.
// The chart attributes of a chart object, as its chart view decodes them;
// a record the object lacks stays unset.
struct kxRenderChart_t {
  bool hasDepthSpot = false;  // kind 0: a sounding's text
  std::string depthSpot;
  bool hasDepthValue = false;  // kind 1: a depth contour's text with its unit
  std::string depthValue;
  bool hasStaticValue = false;  // kind 5
  std::string staticValue;
  bool hasDepthRange = false;  // kind 2, metres
  double depthFirst = 0, depthSecond = 0;
  bool hasAnnotation = false;  // kind 3
  bool annotationMark = false;
  int32_t annotationPlacement = 0;  // % 3 across, / 3 down
  int32_t annotationDx = 0, annotationDy = 0;
  std::string annotation;
  bool hasLight = false;  // kind 4: bearings in hundredths of degrees
  int32_t lightStart = 0, lightEnd = 0;
  uint8_t lightColour = 0;
};

// The pattern of a pattern symbol (display type 35): a colour plane and a
// mask plane of bitsPerPixel (1, 2, 4 or 8) each, pixels packed from the
// high bits of a byte down, every row starting on a new byte.
inline constexpr int32_t kPatternDisplayType = 35;
struct kxPattern_t {
  uint32_t id = 0;
  int32_t width = 0, height = 0;
  int32_t bitsPerPixel = 4;
  std::vector<uint8_t> colours;
  std::vector<uint8_t> mask;
  // The symbol's centre sits this far from the object's point.
  int32_t anchorX = 0, anchorY = 0;
};

// A map object's reference (three words: map, layer, object position).
struct kxMapObjectRef_t {
  int32_t words[3] = {};
  bool operator==(const kxMapObjectRef_t& o) const {
    return words[0] == o.words[0] && words[1] == o.words[1] && words[2] == o.words[2];
  }
};

// A coded road segment of a line object: its code and the first and last
// index of its points.
struct kxCodedSegment_t {
  int32_t code;
  int32_t first, last;
};

struct kxRenderObject_t {
  int32_t objectClass;     // 0..18
  int32_t displayType;     // style, symbol or icon index
  int32_t layer;           // the style table's layer index
  int32_t colour = 7;      // palette index
  uint32_t ownColour = 0;  // native colour of palette 256..261
  std::vector<kxPoint_t> points;
  // Point counts of the parts of a line; empty for one part of all points.
  std::vector<int32_t> parts;
  std::string name;
  // Set for chart objects only.
  std::shared_ptr<const kxRenderChart_t> chart;
  // Set for pattern symbols only.
  std::shared_ptr<const kxPattern_t> pattern;
  std::vector<kxCodedSegment_t> segments;
  kxMapObjectRef_t ref;
  int32_t key = 0;
  uint8_t symbol[2] = {};  // a point of interest's two symbol bytes
  // The text style of its label (a road shield's); -1: the class's own.
  int32_t textStyle = -1;
  // A place text's box: the screen rectangle of its label's map box and the
  // label's anchor code. Without one the text is anchored at its point.
  bool hasTextBox = false;
  kxLabelRect_t textBox{};
  uint8_t textCode = 0;
};

// True when the object lies within distance pixels of (x, y): a point or a
// line vertex or segment that near, or a polygon around the point.
bool kxObjectNear(const kxRenderObject_t& object, int32_t x, int32_t y, int32_t distance);

// A named object under a screen point, as FindNamedObjects lists it.
struct kxNamedObject_t {
  int32_t objectClass;
  kxMapObjectRef_t ref;
  int32_t key;
  uint8_t symbol[2];
  double longitude, latitude;
  std::string name;
};

// Layer kinds of an object layer.
enum : int32_t {
  kLayerPoint = 0,
  kLayerArea = 1,
  kLayerLine = 2,
  kLayerPoi = 3,
  kLayerPlaceRef = 4,
  kLayerOther = 5
};

// An object layer of the engine view.
class kxIRenderLayer {
 public:
  virtual ~kxIRenderLayer() = default;
  virtual int32_t Kind() = 0;
  // Objects of the layer touching the drawing extent.
  virtual const std::vector<kxRenderObject_t>& Objects() = 0;
};

// The engine view as the renderer asks it. Map points are (lon, -lat).
class kxIRenderEngine {
 public:
  virtual ~kxIRenderEngine() = default;
  virtual void SetDrawExtent(const kxIntRect_t& rect) = 0;
  virtual int32_t QueryLayers(const kxIntRect_t& visible, int32_t mode,
                              const kxIntRect_t* shifted) = 0;
  virtual void BeginDrawing() = 0;
  virtual std::vector<kxDrawLayerEntry_t> DrawLayers() = 0;
  virtual void EndLayers() = 0;
  virtual void EndDrawing() = 0;
  // Null when the reference is not (or no longer) an object layer.
  virtual kxIRenderLayer* Layer(int16_t reference) = 0;
  // Map type 1..5 of the map of a reference, 0 when unknown.
  virtual int32_t MapType(int16_t reference) = 0;
  // Screen polygons; false when the map has none.
  virtual bool CoveragePolygon(int16_t reference, std::vector<kxPoint_t>* out) = 0;
  virtual bool BoundaryPolygon(int16_t reference, std::vector<kxPoint_t>* out) = 0;
  // Screen pixel to map degrees (longitude, latitude).
  virtual void ScreenToMap(int32_t x, int32_t y, double* lon, double* lat) = 0;
  virtual void MapToScreen(double lon, double lat, int32_t* x, int32_t* y) = 0;
  // Whole degrees, clockwise.
  virtual int32_t Rotation() = 0;
  // The object of a reference in the current view's screen points; false
  // when it cannot be read.
  virtual bool ReadObject(const kxMapObjectRef_t&, kxRenderObject_t*) { return false; }
  // The objects within distance pixels of the flat screen point (x, y).
  virtual void PickObjects(int32_t, int32_t, int32_t, std::vector<kxRenderObject_t>*) {}
  // The terrain contours of a contour step's layer; null without terrain.
  virtual kxIContourSource* Contours(int16_t) { return nullptr; }
};

// Raster maps of the view.
struct kxRasterMapFrame_t {
  double west, east, north, south;
};
class kxIRasterPlacement {
 public:
  virtual ~kxIRasterPlacement() = default;
  // bounds: north, west, south, east.
  virtual bool Covers(const double bounds[4]) = 0;
  virtual void Draw(kxCCanvas* canvas, const double bounds[4], const kxIntRect_t& screen,
                    int32_t rotation, float metres, kxCPerspective* perspective, bool full) = 0;
  virtual std::vector<kxRasterMapFrame_t> Frames(const double bounds[4]) = 0;
};

// The collected point symbols and the labels of a pass.
class kxISymbolLayer {
 public:
  virtual ~kxISymbolLayer() = default;
  virtual void Reset() = 0;
  virtual void Add(int32_t x, int32_t y, int32_t symbol) = 0;
  virtual void Draw(kxCCanvas* canvas) = 0;
};
class kxILabelSink {
 public:
  virtual ~kxILabelSink() = default;
  virtual void Clear() = 0;
  virtual void Add(const std::string& text, int32_t x, int32_t y, int32_t textStyle) = 0;
  virtual void Draw(kxCCanvas* canvas) = 0;
  // The label under a screen point; -1 for none.
  virtual int32_t HitTest(int32_t x, int32_t y) = 0;
  // The label placer behind the sink, when there is one (contour labels go
  // to it).
  virtual kxCLabelPlacer* Placer() { return nullptr; }
};

// The label sink over the raster side's label placer.
class kxCPlacerLabels final : public kxILabelSink {
 public:
  explicit kxCPlacerLabels(kxCLabelPlacer* placer) : m_pPlacer(placer) {}
  void Clear() override { m_pPlacer->Clear(); }
  void Add(const std::string& text, int32_t x, int32_t y, int32_t textStyle) override {
    m_pPlacer->AddTextLabel(x, y, text.c_str(), textStyle);
  }
  void Draw(kxCCanvas*) override { m_pPlacer->DrawLabels(nullptr); }
  int32_t HitTest(int32_t x, int32_t y) override { return m_pPlacer->HitTest(x, y); }
  kxCLabelPlacer* Placer() override { return m_pPlacer; }

 private:
  kxCLabelPlacer* m_pPlacer;
};

// An object of the user overlay lists 12..16.
class kxIOverlayObject {
 public:
  virtual ~kxIOverlayObject() = default;
  virtual void Draw(kxCMapRenderer& renderer) = 0;
};

// A feature set: the point items of the layers or of one overlay's point
// items, configured with a settings record of the map control (kept as
// bytes: its fields belong to the map control).
class kxCFeatureSet {
 public:
  void Configure(const void* settings, uint32_t size) {
    const uint8_t* b = static_cast<const uint8_t*>(settings);
    m_settings.assign(b, b + (b != nullptr ? size : 0));
  }
  const std::vector<uint8_t>& Settings() const { return m_settings; }
  void SetOption(int32_t value) { m_nOption = value; }
  int32_t Option() const { return m_nOption; }

 private:
  std::vector<uint8_t> m_settings;
  int32_t m_nOption = 0;
};

// What DrawTextToBitmap draws: a text of a style-table text style in a
// field of width x height pixels.
struct kxTextRequest_t {
  int32_t width, height;
  int32_t textStyle;
  std::string text;
};

class kxCMapRenderer {
 public:
  kxCMapRenderer();
  ~kxCMapRenderer();
  kxCMapRenderer(const kxCMapRenderer&) = delete;
  kxCMapRenderer& operator=(const kxCMapRenderer&) = delete;

  // Keeps the saved background when the canvas size is unchanged. Makes the
  // renderer's own symbol layer and label placer new; they serve unless
  // SetSymbolLayer or SetLabelSink put others in, which later binds keep
  // (null switches one off until the next bind brings the own one back).
  void Bind(kxCCanvas* canvas, kxIRenderEngine* engine, kxCStyleTable* styles);
  // The bound style table's definitions filled with the standard, resp. the
  // alternative default set, its styles built anew; nothing when unbound.
  void LoadDefaultStyles();
  void LoadAlternativeStyles();
  void SetRaster(kxIRasterPlacement* raster) { m_pRaster = raster; }
  void SetSymbolLayer(kxISymbolLayer* symbols) { m_pSymbols = symbols; }
  void SetLabelSink(kxILabelSink* labels) { m_pLabels = labels; }
  // Forwarded to the label sink; -1 without one.
  int32_t HitTestLabel(int32_t x, int32_t y) {
    return m_pLabels != nullptr ? m_pLabels->HitTest(x, y) : -1;
  }

  void DrawPass(bool full, bool labelsAndSymbols, int32_t drawMode, int32_t scrollX,
                int32_t scrollY);
  void SetZoomClass(int32_t zoom);
  void SetTilt(float tilt);
  float GetTilt() const { return m_fTilt; }
  bool PerspectiveActive() const { return m_fTilt > 0.1f; }
  kxCPerspective* Perspective() { return PerspectiveActive() ? &m_Perspective : nullptr; }

  // Lists 12..16; other numbers do nothing.
  void AddOverlay(kxIOverlayObject* object, int32_t list);
  void RemoveOverlay(kxIOverlayObject* object, int32_t list);

  // north, west, south, east of the canvas (or of the perspective's
  // visible rectangle).
  void GetVisibleBounds(double out[4]);
  void ScreenRectToBounds(const kxIntRect_t& rect, double out[4]);
  kxIntRect_t GetScreenRect();

  // Nothing without a primitive; through the perspective when active.
  void DrawWithStyle(kxCLinePrimitive* primitive, const kxPoint_t* points, int32_t count,
                     uint32_t colour);
  void DrawAreaWithStyle(kxCAreaPrimitive* primitive, const kxPoint_t* points, int32_t count,
                         uint32_t colour);

  // The selection list and its highlight, drawn after every pass.
  void AddSelection(const kxMapObjectRef_t& ref) { m_selection.push_back(ref); }
  void ClearSelection() { m_selection.clear(); }
  const std::vector<kxMapObjectRef_t>& Selection() const { return m_selection; }
  void DrawSelection();
  // The class of a referenced object; -1 when it cannot be read.
  int32_t GetObjectClass(const kxMapObjectRef_t& ref);
  // Appends the named objects near a screen point whose keys the list lacks
  // (points of interest only with symbolsOnly); true when the list holds an
  // entry.
  bool FindNamedObjects(kxPoint_t point, std::vector<kxNamedObject_t>* list, bool symbolsOnly);

  // Segment buffer of coded road segments: made with a byte size when on,
  // removed when off.
  void SetSegmentBuffer(bool on, uint32_t bytes);
  kxCSegmentBuffer* SegmentBuffer() const { return m_pSegments.get(); }

  // Draws the text into a 16-bit bitmap through a canvas over it; false for
  // a bitmap that is not 16-bit, an empty field or a missing text style.
  bool DrawTextToBitmap(const kxTextRequest_t& request, kxBitmap_t* bitmap);

  // The feature sets: one for the layers, one more per overlay of point
  // items drawn in the pass (emptied when a pass builds its list).
  kxCFeatureSet* LayerFeatureSet() { return &m_LayerFeatures; }
  // The symbol layer's option, handed on to the layer feature set.
  void SetSymbolLayerOption(int32_t value) {
    m_nSymbolOption = value;
    m_LayerFeatures.SetOption(value);
  }
  int32_t SymbolLayerOption() const { return m_nSymbolOption; }
  kxCFeatureSet* NewOverlayFeatureSet();
  size_t OverlayFeatureSetCount() const { return m_overlayFeatures.size(); }
  kxCFeatureSet* OverlayFeatureSet(size_t i) { return m_overlayFeatures[i].get(); }
  // To every feature set, or to the layer set only (layerOnly) or the
  // overlay sets only (!layerOnly).
  void ConfigureFeatureSets(const void* settings, uint32_t size);
  void ConfigureFeatureSets(const void* settings, uint32_t size, bool layerOnly);

  // Layer-kind switches (kLayerPoint..kLayerOther).
  void SetLayerKind(int32_t kind, bool on);
  void SetBackground(bool on) { m_bBackground = on; }
  void SetQueryMode(int32_t mode) { m_nQueryMode = mode; }
  // The home position overlay queries receive (longitude, latitude).
  void SetHome(double lon, double lat) { m_home[0] = lon, m_home[1] = lat; }
  const double* Home() const { return m_home; }
  // Whether the running pass draws labels and symbols.
  bool LabelsAndSymbols() const { return m_bLabelsAndSymbols; }
  // While a scroll pass draws the overlays that lie under the saved
  // background (lists 12 and 13): the strips the shifted image leaves
  // uncovered, right and bottom exclusive. Every other pixel is written
  // over by the shifted image, so an overlay need only draw what reaches
  // these strips. Empty at any other time.
  const std::vector<kxIntRect_t>& PatchRects() const { return m_patch; }
  // The pixel shift of the running pass (0, 0 outside a scroll pass).
  kxPoint_t PassScroll() const { return {m_nScrollX, m_nScrollY}; }
  int32_t GetQueryMode() const { return m_nQueryMode; }

  kxCCanvas* Canvas() const { return m_pCanvas; }
  kxCStyleTable* Styles() const { return m_pStyles; }
  kxIRenderEngine* Engine() const { return m_pEngine; }
  kxISymbolLayer* Symbols() const { return m_pSymbols; }
  kxILabelSink* Labels() const { return m_pLabels; }
  bool PlaceRefOn() const { return m_kinds[kLayerPlaceRef]; }
  bool RasterDrawn() const { return m_bRasterDrawn; }
  // The step codes the last pass ran, in order.
  const std::vector<int32_t>& LastSteps() const { return m_lastSteps; }

 private:
  struct Step {
    int32_t code;
    int16_t layer;
  };
  void BuildList(bool full, int32_t drawMode);
  void RunList();
  void RunStep(const Step& step, bool* rasterRun);
  void DrawObjectLayer(int16_t reference);
  void DrawCategory(int16_t reference, bool fill);
  void DrawOverlays(int32_t list);
  void PatchStrips();
  void FlushPass0and2();
  void DrawRasterFrames();

  kxCCanvas* m_pCanvas = nullptr;
  kxCStyleTable* m_pStyles = nullptr;
  kxCPerspective m_Perspective;
  float m_fTilt = 0.0f;
  kxIRenderEngine* m_pEngine = nullptr;
  kxIRasterPlacement* m_pRaster = nullptr;
  kxISymbolLayer* m_pSymbols = nullptr;
  kxILabelSink* m_pLabels = nullptr;
  std::list<Step> m_list;
  std::vector<kxIOverlayObject*> m_overlays[5];
  int32_t m_nQueryMode = 1;
  std::vector<uint16_t> m_saved;  // empty: no saved background
  int32_t m_nSavedW = 0, m_nSavedH = 0;
  double m_bounds[4] = {};
  double m_home[2] = {};
  int32_t m_nScrollX = 0, m_nScrollY = 0;
  std::vector<kxIntRect_t> m_patch;
  bool m_bLabelsAndSymbols = false;
  bool m_kinds[6] = {true, true, true, true, true, true};
  bool m_bBackground = true;
  bool m_bFull = false;
  bool m_bRasterDrawn = false;
  std::vector<int32_t> m_lastSteps;
  std::vector<kxMapObjectRef_t> m_selection;
  std::unique_ptr<kxCSegmentBuffer> m_pSegments;
  kxCFeatureSet m_LayerFeatures;
  int32_t m_nSymbolOption = 0;
  std::vector<std::unique_ptr<kxCFeatureSet>> m_overlayFeatures;
  std::unique_ptr<kxISymbolLayer> m_pOwnSymbols;
  std::unique_ptr<kxCLabelPlacer> m_pOwnPlacer;
  std::unique_ptr<kxCPlacerLabels> m_pOwnLabels;
};

// The bitmap of a pattern symbol (display type 35) from the process-wide
// cache, converted on a miss; null for other display types or a pattern
// that cannot be read.
const kxBitmap_t* kxGetPatternSymbol(kxCCanvas* canvas, const kxRenderObject_t& object);
// Empties the pattern cache (done at exit too).
void kxClearPatternCache();
size_t kxPatternCacheSize();

// The class handlers: 11 point, 12 area, 13 line, 15 place reference,
// 16 point of interest; the other classes draw nothing. True on success.
bool kxDrawMapObject(kxCMapRenderer& renderer, const kxRenderObject_t& object);
