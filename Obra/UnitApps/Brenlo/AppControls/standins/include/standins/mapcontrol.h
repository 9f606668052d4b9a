// Stand-in for the map screens' map control (class 3124) until those
// screens are built: it fills its rectangle with a map widget over the
// running engine, gives the widget the magnetic declination for its north
// arrow and the cursor label's font, and answers what the navigation menu
// and its commands ask of the current map. UI thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "appcontrols/controlfactory.h"
#include "ui/enginemapdatabase.h"
#include "ui/mapwidget.h"

class CMapControl : public CMapControlBase {
 public:
  static constexpr uint16_t kWidgetId = 1;
  static constexpr WORD kLabelFont = 33;

  CMapControl(uint16_t id, const PegRect& rect, const LayoutNode* node, ovnCNamedObjectMap* map);
  ~CMapControl() override;

  // Builds the widget over the control's rectangle; true.
  bool Initialize() override;
  CMapWidget* Widget() const { return m_widget; }

  bool IsMapCursorShown() const override;
  bool GetMapCenter(double* longitude, double* latitude) const override;
  bool GetMapElevationAt(double longitude, double latitude, double* metres) const override;
  std::vector<std::u16string> NamedPlacesAt(double longitude, double latitude) const override;

 private:
  CEngineMapDatabase m_database;
  CMapWidget* m_widget = nullptr;  // a child: the kit destroys it
};

// Puts the map control on the control factory's table; false when the
// table refuses it.
bool JoinMapControlClass();
