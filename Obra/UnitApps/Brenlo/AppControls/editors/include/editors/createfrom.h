// The Create From menu: where a new waypoint (class 3227, screen 107) or
// geocache (class 3228, screen 109) gets its position: the current
// location, a point picked on the map, or coordinates to be entered. A
// choice prepares the new item in its edited-item slot and lets the flow
// map open the item screen (106 or 108). Without a fix it asks first; a
// full store refuses. It closes itself when covered before a choice.
// UI thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "navscreens/localinfo.h"

struct LayoutTables;

// A point picked on the map in 1e-5 degree: 2 when one was selected.
constexpr int32_t kMapPickSelected = 2;
using MapPointPicker = std::function<int32_t(int32_t* longitude, int32_t* latitude)>;
// The map screen's pick; without one no point is ever picked.
void SetMapPointPicker(MapPointPicker picker);

class CCreateFromMenu : public CMenuScreen {
 public:
  static constexpr uint16_t kWaypointClass = 3227;
  static constexpr uint16_t kGeocacheClass = 3228;
  enum : WORD { kCurrentLocation = 3, kPointOnMap = 5, kCoordinates = 7 };
  enum State : int32_t { kIdle = 0, kChosen = 1, kAskedNoFix = 2 };

  CCreateFromMenu(uint16_t classId, uint16_t id, const PegRect& rect, const LayoutNode* node);
  bool Initialize() override;
  int Message(const PegMessage& m) override;
  // Prepares the slot for the row; false keeps the menu as it was.
  bool CreateNew(WORD row);

  State GetState() const { return m_state; }
  const FocusTable& Links() const { return m_links; }

 private:
  FocusTable m_links;
  uint16_t m_classId;
  bool m_busy = false;
  State m_state = kIdle;
};

// Screens 107 and 109 into `tables`, before the tables' reader is made.
void AddCreateFromScreens(LayoutTables* tables);
void JoinCreateFromMenus();
void RegisterCreateFromTexts();
