// The map screen's control (class 3124): it owns the one map widget over
// the running engine, gives it the set-up tables (symbols, palette, styles,
// marker bitmaps, scale texts) through MapSetupTarget, attaches the
// overlays (saved tracks, the active track, the active route with its ends
// and target line, waypoints and geocaches) and takes the map keys. It
// answers what the navigation menu and its commands ask of the current
// map. UI thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "appcontrols/controlfactory.h"
#include "mapscreens/itemoverlays.h"
#include "mapscreens/mapcontrolkeys.h"
#include "mapscreens/mapsetup.h"
#include "mapscreens/routeoverlays.h"
#include "ui/enginemapdatabase.h"
#include "ui/mapwidget.h"

class kxCOverlayObject;

class CMapControl : public CMapControlBase, public MapSetupTarget {
 public:
  static constexpr uint16_t kWidgetId = 1;
  static constexpr WORD kLabelFont = 33;
  // Renderer overlay lists of the control's overlays.
  static constexpr int32_t kSavedTracksList = 12, kActiveTrackList = 13, kRouteList = 14,
                           kItemsList = 15, kMarkersList = 16;

  CMapControl(uint16_t id, const PegRect& rect, const LayoutNode* node, ovnCNamedObjectMap* map,
              int32_t mode = kMapModeMain);
  ~CMapControl() override;

  // Builds the widget over the control's rectangle, applies the set-up
  // tables and attaches the overlays; true.
  bool Initialize() override;
  int Message(const PegMessage& m) override;
  CMapWidget* Widget() const { return m_widget; }
  const MapKeyState& KeyState() const { return m_keys; }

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

 private:
  void Attach(kxIOverlaySource* source, int32_t list);
  void DetachRoute();

  CEngineMapDatabase m_database;
  CMapWidget* m_widget = nullptr;  // a child: the kit destroys it
  MapKeyState m_keys;
  uint32_t m_overrideMask = kMapInitialOverrideMask;
  std::map<int32_t, const PegBitmap*> m_special;
  std::map<uint16_t, const PegBitmap*> m_objects;

  std::unique_ptr<SavedTracksOverlay> m_savedTracks;
  ActiveTrackOverlay m_activeTrack;
  WaypointsOverlay m_waypoints{true};
  GeocachesOverlay m_geocaches;
  std::unique_ptr<RouteLineOverlay> m_routeLine;
  std::unique_ptr<RouteMarkersOverlay> m_routeMarkers;
  std::unique_ptr<RouteEndsOverlay> m_routeEnds;
  std::unique_ptr<TargetLineOverlay> m_target;
  // Each attached source in its renderer list.
  struct Attached {
    std::unique_ptr<kxCOverlayObject> object;
    int32_t list;
  };
  std::vector<Attached> m_attached;
};

// Puts the map control on the control factory's table; false when the
// table refuses it.
// The maker of the map's data-field panel, which the navigation screens
// give; a main map control then adds the panel to its widget (product
// variants 1-3 have none). Null: no panel.
using MapPanelMaker = PegThing* (*)(const PegRect& mapRect, ovnCNamedObjectMap* map,
                                    std::function<std::u16string()> scaleText);
void SetMapPanelMaker(MapPanelMaker maker);

bool JoinMapControlClass();
