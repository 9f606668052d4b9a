// The control that shows the map: it owns a map view of the map engine that
// renders into a canvas a little larger than the control, shows the visible
// part and draws over it the position marker, a north arrow and the map
// cursor with its label. The pen drags the map, the control's own buttons
// zoom, return to the position and toggle the projection, and the direction
// keys move the cursor with acceleration, scrolling the map once the cursor
// reaches the inner rectangle's edge. Without a map view (no database, or
// one the view could not be made over) the control draws its background and
// every map operation does nothing. Cursor points are kept in control
// coordinates: a pan of the canvas moves the map under the cursor, not the
// cursor. UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kx/mapview/map_view.h"
#include "kx/mapview/overlay.h"
#include "peg/pegrecords.h"
#include "ui/basecontrol.h"

class CMapPositionFollower;

// The map database the widget makes its views from. Each call may give a
// fresh handle (a rebuilt view asks again).
class IMapWidgetDatabase {
 public:
  virtual ~IMapWidgetDatabase() = default;
  // Null when there is no map database.
  virtual kxIMapViewSource* Source() = 0;
  virtual kxIMapImages* Images() = 0;
  // Bounds of the loaded map image after the first, in the engine's units
  // (x longitude, y the negated latitude); false when there is none.
  virtual bool SecondImageBounds(double* x1, double* y1, double* x2, double* y2) = 0;
};

struct MapPosition {
  double longitude = 0, latitude = 0, heading = 0;
};

class CMapWidget : public CBaseControl {
 public:
  static constexpr double kDefaultLongitude = -117.8263, kDefaultLatitude = 34.1099;
  static constexpr int32_t kInset = 20;
  static constexpr WORD kPenTimer = 97, kOverlayTimer = 98;
  // Bitmap sets of SetMarkerBitmap.
  enum MarkerSet { kCursorArrows = 0, kPositionMarkers = 1, kNorthArrows = 2 };

  CMapWidget(uint16_t id, const PegRect& rect, IMapWidgetDatabase* database, int32_t canvasWidth,
             int32_t canvasHeight);
  ~CMapWidget() override;

  int Message(const PegMessage& m) override;
  void Draw() override;

  // Whether a map view is there; every map operation needs one.
  bool HasView() const { return m_view != nullptr; }
  kxCMapViewImpl* View() { return m_view ? m_view->impl() : nullptr; }
  int32_t CanvasWidth() const { return m_canvasW; }
  int32_t CanvasHeight() const { return m_canvasH; }
  // The inner rectangle in control coordinates (right and bottom inside):
  // the cursor area, where the cursor stays and a fitted box lies. Its top
  // moves down under a title; its bottom, once set, is the top of what the
  // map control shows over the widget's foot (the data fields).
  PegRect InnerRect() const;
  void ShiftCursorAreaTop(int32_t dy) { m_areaTop += dy; }
  void SetCursorAreaBottom(int32_t y) { m_areaBottom = y; }

  bool HasCursor() const;
  void EnterCursorMode();
  void LeaveCursorMode();
  bool IsProjectionMode() const;
  void SetProjectionMode(bool on);
  int32_t GetZoomLevel() const;
  void SetZoomLevel(int32_t level);
  void ZoomIn();
  void ZoomOut();
  bool ReturnToPosition();
  // Direction 4 up, 5 down, 6 right, 7 left, 8 up-left, 9 up-right,
  // 10 down-left, 11 down-right; a reset restarts the acceleration.
  void MoveCursor(int32_t direction, bool reset);
  // In control coordinates; outside cursor mode the control's centre.
  PegPoint GetCursorPoint() const;
  // False without a view.
  bool GetCursorPosition(double* longitude, double* latitude) const;
  void SetCursorPosition(double latitude, double longitude);
  // Control coordinates; false without a view.
  bool PositionToPoint(double longitude, double latitude, PegPoint* out) const;
  bool PointToPosition(int32_t x, int32_t y, double* longitude, double* latitude) const;
  void CentreOnPoint(int32_t x, int32_t y);
  // The view's centre to a position, however far off screen it lies.
  void CentreOnPosition(double longitude, double latitude);
  void FitBox(double lonA, double latA, double lonB, double latB);
  // Longitude, latitude pairs.
  void FitPositions(const double* positions, int32_t count);
  void SetPosition(double latitude, double longitude, double heading);
  const MapPosition& Position() const { return m_position; }
  void SetOrientationMode(int32_t mode);
  // With image maps loaded the view draws the raster where it covers the
  // view (its draw mode 2), else none (1); kept for a view built anew.
  void SetRasterMode(bool imageMaps);
  bool RasterMode() const { return m_rasterMode; }
  // The map detail level the view draws at: 0 the most detail to 4 the
  // least; kept for a view built anew.
  void SetDetailLevel(int32_t level);
  int32_t DetailLevel() const { return m_detail; }
  // The point-of-interest categories shown, by position from 1 (each entry
  // a category, all its subcategories); empty shows none. Kept for a view
  // built anew; until the first call the maps' own choice stands.
  void SetPoiCategories(const std::vector<uint32_t>& categories);
  const std::vector<uint32_t>& PoiCategories() const { return m_poi; }
  int32_t OrientationMode() const { return m_orientation; }
  void SetLabelMode(int32_t mode);
  int32_t LabelMode() const { return m_labelMode; }
  // Zoom index 0..23 (level 1..24), label mode 0..4; texts cut to 16.
  void SetZoomText(int32_t zoomIndex, int32_t mode, const std::u16string& text);
  std::u16string GetZoomText() const;
  void SetCursorLabel(const WCHAR* text, bool copy);
  void SetCursorLabelFromBytes(const char* text);
  const WCHAR* CursorLabel() const { return m_label; }
  void SetLabelFont(const PegFont* font) { m_labelFont = font; }
  // Repeated under the label's text; null for none.
  void SetLabelBackground(const PegBitmap* bitmap) { m_labelBack = bitmap; }
  void SetMarkerBitmap(MarkerSet set, int32_t index, const PegBitmap* bitmap);
  void SetNorthUpBitmap(const PegBitmap* bitmap) { m_northUp = bitmap ? bitmap : &m_empty; }
  void ShowNorthArrow(bool on) { m_northShown = on; }
  // True north (1) or magnetic (0, the declination callback turns the
  // north arrow).
  void SetTrueNorth(bool on) { m_trueNorth = on; }
  bool TrueNorth() const { return m_trueNorth; }
  // Moves the north arrow down (a title over the map) or back up.
  void ShiftNorthArrow(int32_t dy) { m_north.y = static_cast<SHORT>(m_north.y + dy); }
  void ShowPositionMarker(bool on) { m_markerShown = on; }
  void SetCursorFree(bool on) { m_cursorFree = on; }
  // Degrees east at (latitude, longitude) in a year.
  using DeclinationFn = double (*)(float latitude, float longitude, float year);
  void SetDeclinationCallback(DeclinationFn fn) { m_declination = fn; }
  void ReleaseView();
  // A new view at the current position and zoom; false when none could be
  // made.
  bool RebuildView();
  // The map object under a point (control coordinates); null without a
  // view, or with `busy` while the widget is busy (dragged, or within timer
  // 98 of a touch, pan or zoom), which leaves the label pending. A lookup
  // that runs clears the pending flag (ViewChanged).
  kxCObjectPicker* SelectAt(int32_t x, int32_t y, bool busy);
  int32_t GetMapColor(int32_t index) const;
  // The terrain height sample (metres) under a point (control
  // coordinates); -999999 or below when the map has no terrain there or
  // there is no view.
  static constexpr double kNoHeight = -999999.0;
  double GetHeightAt(int32_t x, int32_t y);
  // Items of a point overlay drawn within `radius` pixels of a point
  // (control coordinates), in the overlay's order; false when none (or no
  // view).
  bool FindOverlayItemsNear(kxIOverlaySource* overlay, int32_t x, int32_t y, int32_t radius,
                            std::vector<kxOverlayItem_t>* found);
  // Whether the cursor symbol and its label are drawn in cursor mode.
  void SetCursorSymbol(bool on) { m_cursorShown = on; }

  bool PenReady() const { return m_penReady; }
  bool Dragging() const { return m_dragging; }
  bool OverlaysShown() const { return m_overlays; }
  // The pending-label flag: set when the cursor or the view moved.
  bool ViewChanged() const { return m_viewChanged; }
  bool CursorShown() const { return m_cursorShown; }
  int32_t StepIndex() const { return m_stepIndex; }
  CMapPositionFollower* Feeder() const { return m_feeder.get(); }
  // The sector (0..15) of an angle, as the markers are chosen.
  static int32_t Sector(double degrees);

 private:
  bool MakeView(const kxMapCentre_t& centre, int32_t zoom);
  void ApplyPoiCategories();
  PegPoint Origin() const;
  void OnPen(int32_t kind, PegPoint at);
  void RestartOverlayTimer();
  void ClampCursor();
  const PegBitmap* PositionMarker() const;
  const PegBitmap* NorthArrow() const;
  const PegBitmap* CursorArrow() const;
  void DrawCentred(const PegBitmap* b, int32_t x, int32_t y);
  void DrawLabel();

  // The feeder's handling (a repaint when it asks); Pass: the kit's first.
  int Feed(const PegMessage& m);
  int Pass(const PegMessage& m);

  IMapWidgetDatabase* m_database;
  std::unique_ptr<CMapPositionFollower> m_feeder;
  std::unique_ptr<kxCMapView> m_view;
  int32_t m_canvasW, m_canvasH;
  int32_t m_zoom = 3;
  int32_t m_orientation = 2;
  int32_t m_labelMode = 0;
  MapPosition m_position;
  PegPoint m_cursor{0, 0};  // control coordinates
  PegPoint m_north{0, 0};
  int32_t m_areaTop = 0;      // added to the inset top
  int32_t m_areaBottom = -1;  // the cursor area's bottom; -1: the inset bottom
  bool m_cursorShown = false, m_cursorFree = false, m_dragging = false, m_penReady = false;
  bool m_rasterMode = false;
  int32_t m_detail = 3;
  std::vector<uint32_t> m_poi;
  bool m_poiSet = false;
  bool m_viewChanged = false, m_northShown = false, m_markerShown = false, m_trueNorth = true;
  bool m_overlays = true;
  int32_t m_markerSelector = -16;
  int32_t m_stepIndex = 0;
  PegBitmap m_empty{0, 16, 0, 0, 0, 0, nullptr};
  std::array<std::array<const PegBitmap*, 16>, 3> m_markers{};
  const PegBitmap* m_northUp = &m_empty;
  std::array<std::array<std::u16string, 5>, 24> m_zoomTexts;
  const WCHAR* m_label = nullptr;
  std::vector<WCHAR> m_labelBuffer;
  const PegFont* m_labelFont = nullptr;
  const PegBitmap* m_labelBack = nullptr;
  DeclinationFn m_declination = nullptr;
};
