// The map screen's control (class 3124): the first one builds the one map
// widget over the running engine, gives it the set-up tables (symbols,
// palette, styles, marker bitmaps, scale texts) through MapSetupTarget,
// attaches the overlays (saved tracks, the active track from the nav info,
// the active route with its ends and target line, waypoints and geocaches)
// and takes the map keys; a modal map control (class 3125, mapmodal.h)
// borrows the widget for one modal screen. It answers what the navigation
// menu and its commands ask of the current map, labels the cursor with what
// lies under it, asks for the main menu once after the first draw unless a
// key comes first, and stands still while the map images are reloaded
// (SuspendMapView / ResumeMapView). UI thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "appcontrols/controlfactory.h"
#include "ovnbccomponent.h"
#include "mapscreens/itemoverlays.h"
#include "mapscreens/mapcontrolkeys.h"
#include "mapscreens/mapoverlayitem.h"
#include "mapscreens/mapsetup.h"
#include "mapscreens/routeoverlays.h"
#include "ui/enginemapdatabase.h"
#include "ui/mapwidget.h"

class kxCOverlayObject;
class kxIOverlayObject;

class CMapControl : public CMapControlBase, public MapSetupTarget, public ovnBCComponent {
 public:
  static constexpr uint16_t kWidgetId = 1;
  static constexpr WORD kLabelFont = 33;
  static constexpr WORD kLabelBackground = 217;
  // Layers (the renderer's overlay lists) of the overlays: later ones
  // draw over earlier ones.
  static constexpr int32_t kSavedTracksList = 13, kActiveTrackList = 15, kRouteList = 13,
                           kTargetList = 15, kItemsList = 13, kMarkersList = 13, kEndsList = 16,
                           kPathList = 16;
  static constexpr WORD kStartupTimer = 1, kStartupTicks = 20;
  static constexpr WORD kMsgClose = 6, kMsgSettingDelivered = 0x4002, kMsgOffRoad = 0x4013;
  // The settings the map follows; their deliveries come as 0x4002.
  static constexpr ovnDataID_t kUnitSettings = 0x0D011066, kTrackLogSetting = 0x0D011077;
  // Posted to itself: the keys come to the map whenever its screen is the
  // current one (the screen manager makes the screen itself current).
  static constexpr WORD kMsgTakeFocus = 0x40F6;
  static constexpr SHORT kRequestMainMenu = 1;

  CMapControl(uint16_t id, const PegRect& rect, const LayoutNode* node, ovnCNamedObjectMap* map,
              int32_t mode = kMapModeMain);
  ~CMapControl() override;

  // Builds the widget over the control's rectangle, applies the set-up
  // tables and attaches the overlays; true.
  bool Initialize() override;
  int Message(const PegMessage& m) override;
  void Draw() override;
  CMapWidget* Widget() const { return m_widget; }
  const MapKeyState& KeyState() const { return m_keys; }
  int32_t Mode() const { return m_keys.mode; }
  int32_t Result() const { return m_keys.result; }

  // The settings into the widget and the overlays: orientation, north,
  // distance unit, which overlays show; the overlays are made again when
  // what shows changed (true then).
  bool RefreshSettings();
  ovnConsumerCallback_t GetConsumerCallback(ovnDataID_t id) override;
  bool ShowsActiveTrack() const { return m_showActiveTrack; }
  bool ShowsSavedTracks() const { return m_showSavedTracks; }
  bool ShowsTargetLine() const { return m_showTargetLine; }
  bool ShowsWaypointNames() const { return m_showWaypointNames; }
  int32_t GeocacheMode() const { return m_geocacheMode; }
  // The route point the target line leads to (the last off-road record's).
  static int32_t StoredTargetIndex();

  // What becoming current does: the raster mode, then the saved tracks,
  // the route overlays (the route manager's active route) and the
  // waypoints and geocaches again.
  void ShowOverlays();
  // The cursor's label: the first geocache near the cursor, else the first
  // waypoint, else the map object there (empty when none).
  void UpdateCursorLabel();
  // Runs this (modal) control over the borrowed widget until it closes;
  // centre and cursor in 1e-5 degree (null: left as they are).
  void RunModal(const int32_t* centreOn, const int32_t* cursorAt, bool cursorSymbol,
                const WCHAR* title, int32_t mode);
  void ShowTitle(const WCHAR* text, bool copy);
  void HideTitle();
  class MapTitleBar* TitleBar() const {
    return m_title;
  }
  void SetFocusChild(PegThing* child) { m_focusChild = child; }

  // The active route's overlays in place of the ones before (none for a
  // route of fewer than two points).
  void ShowRoute(const OverlayRoute& route);
  bool RouteShown() const { return m_routeLine != nullptr; }
  ActiveTrackOverlay& ActiveTrack() { return m_activeTrack; }

  bool IsMapCursorShown() const override;
  bool GetMapCenter(double* longitude, double* latitude) const override;
  bool GetMapElevationAt(double longitude, double latitude, double* metres) const override;
  std::vector<std::u16string> NamedPlacesAt(double longitude, double latitude) const override;

  // MapSetupTarget over the widget and its map view.
  void SetSpecialSymbol(int32_t symbol, const PegBitmap* bitmap) override;
  void SetObjectSymbol(uint16_t typeCode, const PegBitmap* bitmap, uint32_t value) override;
  void SetPaletteEntry(int32_t index, uint16_t rgb565) override;
  void SetLineStyle(int32_t style, const uint32_t (&words)[kMapLineStyleWords]) override;
  void SetAreaStyle(int32_t style, const uint32_t (&words)[kMapAreaStyleWords]) override;
  void SetMarkerBitmap(MapMarkerGroup group, int32_t index, const PegBitmap* bitmap) override;
  void SetFixedNorthArrow(const PegBitmap* bitmap) override;
  void SetScaleText(int32_t level, int32_t slot, const std::u16string& text) override;
  uint32_t OverrideMask() const override { return m_overrideMask; }

  // What the set-up gave that the map view keeps no table of yet.
  const std::map<int32_t, const PegBitmap*>& SpecialSymbols() const { return m_special; }
  const std::map<uint16_t, const PegBitmap*>& ObjectSymbols() const { return m_objects; }
  WaypointsOverlay* Waypoints() const { return m_waypoints.get(); }
  GeocachesOverlay* Geocaches() const { return m_geocaches.get(); }
  // The source as one of the map's overlay items of `kind`
  // (CMapOverlayItem: lists of points, or single points) in renderer list
  // `list`.
  void Attach(kxIOverlaySource* source, int32_t list, int32_t kind);
  void Detach(const kxIOverlaySource* source);
  // The overlay item an attached source is drawn through; null when the
  // source is not attached.
  const CMapOverlayItem* OverlayItem(const kxIOverlaySource* source) const;
  // The set-up tables into the widget and its map view (again after a new
  // view, whose style table starts from the defaults).
  void ApplySetUp();
  // The attached overlays out of the widget's map view (kept by the
  // control) and into its (new) map view.
  void DetachFromView();
  void Reattach();

 private:
  void DetachRoute();
  void CloseWith(int32_t result);
  void AskForFocus();
  void TakeFocus();
  void RebuildOverlays();
  void RebuildSavedTracks();
  void RebuildItems();
  void OnOffRoadTarget();
  static void OnDataDelivered(ovnBCComponent* consumer, ovnBCComponent* publisher, ovnDataID_t id,
                              ovnCData<>* data);

  ovnBCComponent* m_settingsPublisher = nullptr;
  ovnBCComponent* m_guidancePublisher = nullptr;
  bool m_showActiveTrack = false, m_showTargetLine = false, m_showSavedTracks = false,
       m_showWaypointNames = false;
  int32_t m_geocacheMode = 2;

  CEngineMapDatabase m_database;
  CMapWidget* m_widget = nullptr;  // the main control's child: the kit destroys it
  bool m_ownsWidget = false;
  PegThing* m_focusChild = nullptr;
  class MapTitleBar* m_title = nullptr;
  MapKeyState m_keys;
  uint32_t m_overrideMask = kMapInitialOverrideMask;
  std::map<int32_t, const PegBitmap*> m_special;
  std::map<uint16_t, const PegBitmap*> m_objects;

  std::unique_ptr<SavedTracksOverlay> m_savedTracks;
  ActiveTrackOverlay m_activeTrack;
  std::unique_ptr<WaypointsOverlay> m_waypoints;
  std::unique_ptr<GeocachesOverlay> m_geocaches;
  std::pair<int32_t, int32_t> m_lastRoutePosition{0, 0};
  std::unique_ptr<RouteLineOverlay> m_routeLine;
  std::unique_ptr<RouteMarkersOverlay> m_routeMarkers;
  std::unique_ptr<RouteEndsOverlay> m_routeEnds;
  std::unique_ptr<TargetLineOverlay> m_target;
  // Each attached source in its renderer list.
  struct Attached {
    std::unique_ptr<CMapOverlayItem> object;
    const kxIOverlaySource* source;
    int32_t list;
  };
  std::vector<Attached> m_attached;
};

// What the map's data-field panel tells the map control: the top of its
// data (screen coordinates), above which the map keeps its cursor area and
// so the position a fitted view shows.
class MapPanelArea {
 public:
  virtual ~MapPanelArea() = default;
  virtual SHORT DataTop() const = 0;
};

// The panel redraw flag the map control shares with its data-field panel
// (UI thread): set at first and whenever a map control other than a region
// map becomes current, cleared when one is hidden or loses the focus and
// when a data cell is tapped. While it is set the panel keeps the kit's
// focus on its marker cell.
bool& MapPanelRedrawFlag();

// The maker of the map's data-field panel, which the navigation screens
// give; a main map control then adds the panel to its widget (product
// variants 1-3 have none). Null: no panel.
using MapPanelMaker = PegThing* (*)(const PegRect& mapRect, ovnCNamedObjectMap* map,
                                    std::function<std::u16string()> scaleText);
void SetMapPanelMaker(MapPanelMaker maker);

// Puts the map control on the control factory's table and makes it the
// map image manager's guard around reloads; false when the table refuses
// it.
bool JoinMapControlClass();

// The first map control made (null once it is gone) and the one map widget.
CMapControl* MainMapControl();
CMapWidget* TheMapWidget();
// Map controls alive: 2 while a modal map screen is open.
int32_t LiveMapControls();

// While set (a reload of the map images), map controls neither draw nor
// take messages.
void SetMapSuspended(bool on);
bool MapSuspended();
// Around a reload: the widget lets its map view go (true when it had one)
// / builds a new one (false when it cannot), drops the queued pen and key
// input, and the main control sets up the colours and line styles again
// (the new maps' topographic colours) and shows its overlays anew.
bool SuspendMapView();
bool ResumeMapView();

// What lies at a position: geocaches, then waypoints, then map objects
// under it, at most 100 in all.
std::vector<MapItem> GetMapItemsAt(double longitude, double latitude);

// The map image paths the engine loaded, in its order.
std::vector<std::string> LoadedMapImagePaths();
