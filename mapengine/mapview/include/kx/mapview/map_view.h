// The map view: one per map control. Owns an off-screen 16-bit image a little
// larger than the control, the canvas over it, the engine view, the renderer
// and the style table, and keeps the view state (centre, rotation, zoom
// level, pan and drag, follow and perspective modes). Draw decides between a
// full redraw, a scroll-and-patch and reusing the image. Map points inside
// the engine view are (lon, -lat). UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kx/catalog/catalog.h"
#include "kx/mapview/overlay.h"
#include "kx/mapview/palette.h"
#include "kx/mapview/renderer.h"
#include "kx/mapview/view_context.h"

struct kxImage_t {
  uint8_t format;        // always 0
  uint8_t bitsPerPixel;  // always 16
  uint16_t width;
  uint16_t height;
  uint16_t* pixels;
};

struct kxMapCentre_t {
  double latitude;
  double longitude;
  int16_t rotation;  // whole degrees
};

struct kxViewRect_t {
  int32_t left, top, right, bottom;  // right and bottom exclusive
};

// The engine view as the map view drives it.
class kxIMapViewEngine : public kxIRenderEngine {
 public:
  // x = longitude, y = -latitude; rotation in degrees.
  virtual void SetView(double x, double y, double metres, double rotation) = 0;
  virtual void SetScreenSize(int32_t width, int32_t height) = 0;
  // Moves the view so that its picture shifts by the pan; answers the pixel
  // scroll of the image.
  virtual void ScrollBy(int32_t panX, int32_t panY, int32_t* dx, int32_t* dy) = 0;
  // The centre and metres value that show a box (west, east, north, south).
  virtual bool FitBox(const double box[4], double* lon, double* lat, double* metres) = 0;
  // False without terrain.
  virtual bool Elevation(int32_t x, int32_t y, double* metres) = 0;
  // The view context's category browser; null when the engine has none.
  virtual kxmapview::kxCCategoryBrowser* CategoryBrowser() { return nullptr; }
  // The view context of this engine view (its object picker and map units);
  // null when the engine has none.
  virtual kxmapview::kxCMapViewContext* ViewContext() { return nullptr; }
  // The raster maps drawn under this engine view's layers (the renderer's
  // raster placement); null when it has none.
  virtual kxIRasterPlacement* Raster() { return nullptr; }
};

// The map database side the view makes its engine views from.
class kxIMapViewSource {
 public:
  virtual ~kxIMapViewSource() = default;
  virtual std::unique_ptr<kxIMapViewEngine> CreateEngine(const std::string& name, double eyeA,
                                                         double eyeB) = 0;
};

// The loaded map images.
class kxIMapImages {
 public:
  virtual ~kxIMapImages() = default;
  virtual int32_t LayerCount() = 0;
  // Maps over all loaded map images.
  virtual int32_t MapCount() { return 0; }
};

// The map control's client of the view: told of the view context's terrain
// and of view changes (what it does with the context is its own).
class kxIMapViewListener {
 public:
  virtual ~kxIMapViewListener() = default;
  // The context when it has terrain data, else null.
  virtual void AttachTerrain(kxmapview::kxCMapViewContext* context) = 0;
  virtual void ViewChanging(kxmapview::kxCMapViewContext* context) = 0;
  virtual bool ViewChanged(kxmapview::kxCMapViewContext* context) = 0;
};

inline constexpr int32_t kZoomLevels = 25;
// Metres the view transform is given per zoom level (level 0 repeats 1).
double kxZoomLevelMetres(int32_t level);
// Scale texts of a level; null outside 0..24.
const char* kxZoomLevelText(int32_t level, bool imperial);

class kxCMapViewImpl {
 public:
  kxCMapViewImpl(uint32_t canvasMode, const kxViewRect_t& screenRect,
                 const kxViewRect_t& bufferRect, kxIMapViewSource* dbHandle,
                 kxIMapImages* mapImages, const kxMapCentre_t& centre, int32_t zoomLevel,
                 bool headingUp, const double eyeOffsets[2], double eyeScale);
  ~kxCMapViewImpl();
  kxCMapViewImpl(const kxCMapViewImpl&) = delete;
  kxCMapViewImpl& operator=(const kxCMapViewImpl&) = delete;

  // Frame drawing: returns the image and writes the window's offset inside
  // it; null (after drawing) without an offset out.
  const kxImage_t* Draw(int16_t offsetOut[2], uint8_t labelsAndSymbols);

  void MapToScreen(double lon, double lat, int32_t* x, int32_t* y);
  void ScreenToMap(int32_t x, int32_t y, double* lon, double* lat);
  void MapToScreenFlat(double lon, double lat, int32_t* x, int32_t* y);
  void ScreenToMapFlat(int32_t x, int32_t y, double* lon, double* lat);
  void GetVisibleArea(double out[4]);

  // Zoom; an anchor (screen point) is centred first. Level 1 is the most
  // detailed.
  int32_t ZoomIn(const kxPoint_t* anchor);
  int32_t ZoomOut(const kxPoint_t* anchor);
  void SetZoomLevel(int32_t level);
  int32_t GetZoomLevel() const { return m_nZoomLevel; }
  // Both buffers of at least 15 bytes; `second` reads the second of the two
  // scale-text tables.
  void GetScaleTexts(char* imperialOut, char* metricOut, bool second = false) const;

  void OnPen(int32_t event, int32_t x, int32_t y);
  void PanByKey(int32_t direction, bool reset, int32_t step);
  void ApplyDrag(int32_t phase);
  bool CheckOffsetBounds();

  bool FollowPosition(double lat, double lon, int32_t rotation);
  bool SetHome(double lat, double lon, int32_t rotation);
  bool SetCentre(double lat, double lon, int32_t rotation);
  bool CentreOn(double lat, double lon);
  bool CentreOnScreenPoint(int32_t x, int32_t y);
  bool ZoomToFit(const double box[4]);
  void ReturnToPosition();
  void StopFollowing() { m_bFollowMode = false; }
  bool IsDetached() const { return !m_bFollowMode; }

  void SetHeadingUp(bool on);
  bool IsHeadingUp() const { return m_bHeadingUp; }
  void Rotate(bool clockwise);
  int32_t GetEffectiveRotation() const;

  void SetPerspective(bool enable);
  bool IsPerspectiveActive() const { return m_pStyles->GetPerspective() != 0; }
  // False for a tilt outside 0..0.91 or a level outside 0..24.
  bool SetTiltForLevel(int32_t level, float tilt);
  // NaN outside 0..24.
  float GetTiltForLevel(int32_t level) const;

  // The map objects near a screen point (through the inverse perspective
  // when it is on): the view context's object picker collects them within
  // radiusFactor times the current level's metres, a radius it takes in the
  // context's map units. Null without a view context.
  kxCObjectPicker* FindObjectsNear(int32_t x, int32_t y, float radiusFactor);

  // The terrain shading mode: handed to the view context's shading
  // settings; the engine view's shading is on for even modes, off for odd
  // ones. The view starts with mode 3.
  void SetTerrainShading(int32_t mode);
  int32_t GetTerrainShading() const { return m_nShadingMode; }

  void SetListener(kxIMapViewListener* listener) { m_pListener = listener; }
  // Hands the view context to the listener's terrain attach when it has
  // terrain data (true), else null (false); false without a listener.
  bool NotifyListenerTerrain();
  // The listener's two view notifications; the second one's answer, false
  // without a listener.
  bool NotifyListenerView();
  // Marks the view for a redraw and sets the style table's rebuild flag.
  void InvalidateStyles(uint8_t flag) {
    Invalidate();
    m_pStyles->SetRebuild(flag);
  }
  int32_t GetLayerQueryMode() const { return m_pRenderer->GetQueryMode(); }
  void SetLayerQueryMode(int32_t mode) { m_pRenderer->SetQueryMode(mode); }
  void SetSymbolLayerOption(int32_t value) { m_pRenderer->SetSymbolLayerOption(value); }
  bool IsFollowing() const { return m_bFollowMode; }
  void ResumeFollowing() { m_bFollowMode = true; }
  int16_t GetRotation() const { return static_cast<int16_t>(GetEffectiveRotation()); }
  bool IsPerspectiveAvailable() const { return false; }
  void AddOverlay(kxIOverlayObject* object, int32_t list) { m_pRenderer->AddOverlay(object, list); }
  void RemoveOverlay(kxIOverlayObject* object, int32_t list) {
    m_pRenderer->RemoveOverlay(object, list);
  }

  // The global palette; 0 outside it.
  static int32_t GetMapColor(int32_t index) { return kxMapPaletteGet(index); }
  static bool SetMapColor(int32_t index, int32_t colour) { return kxMapPaletteSet(index, colour); }
  // The process-wide registries, unchanged: point symbols with their values,
  // class icons, text-style data and font data. Static, as the control
  // registers them before it makes a view.
  static const kxBitmap_t* GetSymbol(int32_t index) { return kxGetPointSymbol(index); }
  static bool SetSymbol(int32_t index, const kxBitmap_t* bitmap, int32_t value) {
    return kxSetPointSymbol(index, bitmap, value);
  }
  static bool SetSymbolSet(int32_t index, const kxBitmap_t* icon) {
    return kxSetClassIcon(index, icon);
  }
  static const kxBitmap_t* GetSymbolSet(int32_t index) { return kxGetClassIcon(index); }
  static bool SetPattern(int32_t index, const void* data) {
    return kxSetTextStyleData(index, data);
  }
  static const void* GetPattern(int32_t index) { return kxGetTextStyleData(index); }
  static bool SetFont(int32_t index, const void* data) { return kxSetFontData(index, data); }
  static const void* GetFont(int32_t index) { return kxGetFontData(index); }
  // Style table settings (the definitions are built at the next rebuild).
  bool SetLineStyle(int32_t style, const kxLineStyle_t& def) {
    return m_pStyles->SetLineStyleDef(style, def);
  }
  bool SetAreaStyle(int32_t style, const kxAreaStyle_t& def) {
    return m_pStyles->SetAreaStyleDef(style, def);
  }
  bool SetLayerLineStyle(int32_t layer, int32_t style) {
    return m_pStyles->SetLayerLineStyle(layer, style);
  }
  bool SetLayerAreaStyle(int32_t layer, int32_t style) {
    return m_pStyles->SetLayerAreaStyle(layer, style);
  }
  bool RemapLineStyle(int32_t style, int32_t to) { return m_pStyles->SetLineStyleRemap(style, to); }
  bool RemapAreaStyle(int32_t style, int32_t to) { return m_pStyles->SetAreaStyleRemap(style, to); }
  bool SetLayerColour(int32_t layer, int32_t colour) {
    return m_pStyles->SetLayerColour(layer, colour);
  }
  bool SetLineStyleColour(int32_t style, int32_t colour) {
    return m_pStyles->SetLineStyleColour(style, colour);
  }
  bool SetAreaStyleColour(int32_t style, int32_t colour) {
    return m_pStyles->SetAreaStyleColour(style, colour);
  }
  void SetDeferredCapacity(uint32_t bytes) { m_pStyles->ResizeArena(bytes); }
  // The layer styling by name over every layer of the catalogue (the
  // loaded maps' by default): with mode set parks and water get their
  // styles; with mode clear parks get the terrain park style, and only when
  // the engine view has terrain data. The view is drawn again.
  void StyleLayersByName(bool mode, kxCMapCatalog* catalog = kxCMapCatalog::Current());
  // The style table's category switches of a type (1..5): A the outline,
  // B the fill; a byte of 0 switches it off. Other indexes change nothing.
  void SetStyleOptionA(int32_t index, uint8_t value) {
    if (m_pStyles->SetCategoryOutline(index, value != 0)) Invalidate();
  }
  void SetStyleOptionB(int32_t index, uint8_t value) {
    if (m_pStyles->SetCategoryFill(index, value != 0)) Invalidate();
  }
  void SetLayerKindSwitch(int32_t index, uint8_t value) {
    if (index >= 0 && index < 6) SetDrawOption(index, value);
  }
  void SetBackgroundSwitch(uint8_t value) { SetDrawOption(6, value); }
  // The overlay point items within half pixels of (x, y), appended to
  // found; answers how many were.
  int32_t FindOverlayPoints(kxIOverlaySource* overlay, int32_t x, int32_t y, int32_t half,
                            std::vector<kxOverlayItem_t>* found);

  // -999999.9 without terrain.
  double GetTerrainHeight(int32_t x, int32_t y);
  void SetScreenCentre(int32_t x, int32_t y);
  void Invalidate() { m_bDirty = true; }
  void SetDrawMode(int32_t mode) { m_nDrawMode = mode; }
  int32_t GetDrawMode() const { return m_nDrawMode; }
  void SetScrollRedraw(int32_t value) { m_nScrollRedraw = value; }
  // Options 0..5: layer kinds; 6: background.
  void SetDrawOption(int32_t index, uint8_t value);

  kxMapCentre_t UpdateTransform();

  // Mode 1: the screen rectangle for both (nothing when the canvas has its
  // size already); mode 0: both rectangles as given; other modes keep them.
  // A missing, empty or too small buffer becomes the screen rectangle; an
  // empty screen rectangle, or an image of no pixels, changes nothing.
  void Resize(int32_t mode, const kxViewRect_t& screenRect, const kxViewRect_t* bufferRect);
  // The map detail level, 0 (most) to 4 (least): the engine's option 0,
  // which every drawing of this view sets first (the engine starts at 3).
  void SetDetailLevel(int32_t level);
  int32_t GetDetailLevel() const { return m_nDetailLevel; }
  // Feature categories of every map, or of one map (see kxShowCategories);
  // the view is drawn again.
  void ShowCategories(const uint32_t* entries, int32_t count, bool byId);
  void ShowCategoriesOf(const uint32_t* entries, int32_t count, int32_t map, bool byId);

  // Forwarded to the renderer.
  int32_t HitTestLabel(int32_t x, int32_t y) { return m_pRenderer->HitTestLabel(x, y); }
  void AddSelection(const kxMapObjectRef_t& ref) { m_pRenderer->AddSelection(ref); }
  void ClearSelection() { m_pRenderer->ClearSelection(); }
  int32_t GetObjectClass(const kxMapObjectRef_t& ref) { return m_pRenderer->GetObjectClass(ref); }
  // The named objects near a screen point that the list lacks (points of
  // interest only with symbolsOnly), appended; true when the list holds an
  // entry. The view context's object picker finds them (the renderer's
  // engine picking without a context): within 50 pixels with symbolsOnly,
  // else 15, doubled in perspective, around the point on the ground.
  bool FindNamedObjects(kxPoint_t point, std::vector<kxNamedObject_t>* list, bool symbolsOnly);
  void SetSegmentBuffer(bool on, uint32_t bytes) { m_pRenderer->SetSegmentBuffer(on, bytes); }
  bool DrawTextToBitmap(const kxTextRequest_t& request, kxBitmap_t* bitmap) {
    return m_pRenderer->DrawTextToBitmap(request, bitmap);
  }
  void ConfigureFeatureSets(const void* settings, uint32_t size) {
    m_pRenderer->ConfigureFeatureSets(settings, size);
  }
  void ConfigureFeatureSetsOf(const void* settings, uint32_t size, bool layerOnly) {
    m_pRenderer->ConfigureFeatureSets(settings, size, layerOnly);
  }

  bool Dirty() const { return m_bDirty; }
  bool WasRedrawn() const { return m_bRedrawn; }
  bool Following() const { return m_bFollowMode; }
  kxPoint_t ScreenOffset() const { return m_screenOffset; }
  const kxMapCentre_t& Centre() const { return m_centre; }
  const kxMapCentre_t& AppliedCentre() const { return m_appliedCentre; }
  kxCMapRenderer* Renderer() { return m_pRenderer.get(); }
  kxCStyleTable* Styles() { return m_pStyles.get(); }
  kxIMapViewEngine* Engine() { return m_pEngine.get(); }
  const kxImage_t& Image() const { return m_image; }

 private:
  kxPoint_t GetOffsetCentre() const;
  // The view's first engine view also gets the terrain shading defaults.
  void MakeEngine(float tilt, bool first = false);
  // The image, canvas and style table of the buffer rectangle's size.
  void MakeImage();
  void ResetOffset();
  void ApplyZoom();

  int32_t m_nKeyScrollCount = 0;
  int32_t m_nPendingScrollX = 0, m_nPendingScrollY = 0;
  kxImage_t m_image{};
  std::unique_ptr<uint16_t[]> m_pixels;
  kxPoint_t m_dragStart{}, m_dragCurrent{};
  bool m_bHeadingUp;
  bool m_bFollowMode = true;
  kxMapCentre_t m_appliedCentre;
  kxMapCentre_t m_centre;
  kxMapCentre_t m_homeCentre;
  int32_t m_nRotationStableCount = 1;
  bool m_bRedrawn = false;
  kxIMapViewSource* m_pSource;
  std::unique_ptr<kxCCanvas> m_pCanvas;
  std::unique_ptr<kxIMapViewEngine> m_pEngine;
  std::unique_ptr<kxCMapRenderer> m_pRenderer;
  std::unique_ptr<kxCStyleTable> m_pStyles;
  int32_t m_nZoomLevel;
  bool m_bDragging = false;
  kxPoint_t m_screenOffset{};
  kxViewRect_t m_screenRect;
  kxViewRect_t m_bufferRect;
  kxPoint_t m_panOffset{};
  kxPoint_t m_scrollDelta{};
  bool m_bDirty = true;
  bool m_bPerspectiveMode = false;
  kxPoint_t m_screenCentre{};
  kxIMapImages* m_pMapImages;
  int32_t m_nScrollRedraw = 1;
  uint8_t m_drawOptions[7] = {1, 1, 1, 1, 1, 1, 1};
  int32_t m_nDrawMode = 1;
  uint32_t m_nCanvasMode;
  float m_tiltByLevel[kZoomLevels];
  double m_eyeOffsets[2];
  double m_eyeScale;
  int32_t m_nShadingMode = 3;
  int32_t m_nDetailLevel = 3;
  kxIMapViewListener* m_pListener = nullptr;
};

// The map control's handle on its view.
class kxCMapView {
 public:
  // reserved is not used.
  kxCMapView(uint32_t canvasMode, const kxViewRect_t& screenRect, const kxViewRect_t& bufferRect,
             kxIMapViewSource* dbHandle, kxIMapImages* mapImages, const kxMapCentre_t& centre,
             int32_t zoomLevel, bool headingUp, int32_t reserved, const double eyeOffsets[2],
             double eyeScale);
  virtual ~kxCMapView();
  kxCMapView(const kxCMapView&) = delete;
  kxCMapView& operator=(const kxCMapView&) = delete;
  // Null when the view could not be made.
  kxCMapViewImpl* impl() { return m_pImpl.get(); }
  // The layer styling by name of the view (kxCMapViewImpl::StyleLayersByName);
  // false when there is no view.
  bool StyleLayersByName(bool mode) {
    if (!m_pImpl) return false;
    m_pImpl->StyleLayersByName(mode);
    return true;
  }
  // Hands the block to the raster tile cache of every view as 256 x 256
  // 16-bit tiles; false for a null block or one smaller than a tile.
  static bool SetRasterTileMemory(void* block, uint32_t bytes);

 private:
  std::unique_ptr<kxCMapViewImpl> m_pImpl;
};
