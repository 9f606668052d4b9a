// The screens that make a new route over the route creation context
// (named object 1002): the add-point menu (class 3161, screen 38), first of
// the flow, which makes the route and appends each pick (the current
// location, a point on the map, a waypoint, a geocache or a place); the
// route creation screen (3149, screen 72) with the points, "Add Point", the
// map and "DONE"; the options after DONE (3214, screen 39: save or
// discard) and the save screen (3160, screen 74: the name, an alert toggle
// and "Save"). A creation ends saved, discarded or given up: the context
// is cleared, marked finished, and the screens close down to the map (23).
// UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "navscreens/navmenus.h"
#include "navscreens/localinfo.h"
#include "ui/basecontrol.h"

class CListControl;
class CRoute;
class RouteCreationContext;
struct LayoutTables;

class CAddPointMenu : public CMenuScreen {
 public:
  static constexpr uint16_t kClassId = 3161;
  static constexpr uint16_t kScreenId = 38;
  enum : WORD { kCurrentLocation = 3, kPointOnMap = 4, kWaypoint = 5, kGeocache = 6, kPlace = 7 };
  enum Pick : int32_t { kNoPick = 0, kWaypointPick = 1, kGeocachePick = 2, kPlacePick = 3 };

  CAddPointMenu(uint16_t id, const PegRect& rect, const LayoutNode* node);
  ~CAddPointMenu() override;
  bool Initialize() override;
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;

  CRoute* Route() const { return m_route; }
  int32_t PendingPick() const { return m_pending; }
  const FocusTable& Links() const { return m_links; }

 private:
  void RunPendingPick();
  void ToCreationScreen();

  FocusTable m_links;
  // Set when the menu lost the keys; a second loss with it set closes the
  // menu. Cleared by what the menu opens itself.
  int32_t m_closeFlag = 0;
  RouteCreationContext* m_context = nullptr;
  int32_t m_pending = kNoPick;
  CRoute* m_route = nullptr;
  PegThing* m_focused = nullptr;  // the item that last had the keys
};

class CRouteCreationScreen : public CBaseControl {
 public:
  static constexpr uint16_t kClassId = 3149;
  static constexpr uint16_t kScreenId = 72;
  enum : WORD {
    kAddPoint = 100,
    kNameButton = 102,
    kName = 103,
    kDone = 104,
    kMap = 106,
    kCancel = 107,
    kPoints = 108,
  };

  CRouteCreationScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                       const LayoutNode* node);
  bool Initialize() override;
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;

  CListControl* Points() const { return m_list; }
  std::vector<std::u16string> Rows() const;
  int32_t SelectedRow() const;
  // The answer of the leave check: true when the screen may close.
  bool LeaveCheck();
  void DeleteSelectedPoint();

 private:
  // Over the tapped row: show its point (0x4003) or delete it (0x4016).
  void OpenRowActions();
  void Fill();
  void UpdateDone();
  void GiveUp();

  RouteCreationContext* m_context = nullptr;
  CRoute* m_route = nullptr;
  PegThing* m_done = nullptr;
  CListControl* m_list = nullptr;
};

class CRouteCreationOptions : public CBaseControl {
 public:
  static constexpr uint16_t kClassId = 3214;
  static constexpr uint16_t kScreenId = 39;
  enum : WORD { kSave = 6, kCancel = 8 };

  CRouteCreationOptions(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                        const LayoutNode* node);
  bool Initialize() override;
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;

 private:
  RouteCreationContext* m_context = nullptr;
};

class CRouteSaveScreen : public CBaseControl {
 public:
  static constexpr uint16_t kClassId = 3160;
  static constexpr uint16_t kScreenId = 74;
  enum : WORD { kName = 2, kSave = 3, kAlert = 4 };

  CRouteSaveScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                   const LayoutNode* node);
  bool Initialize() override;
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;

  bool AlertFlag() const { return m_alert; }
  // False when the save failed (its message shown); the route stays.
  bool Save();

 private:
  void TakeEnteredName();

  CRoute* m_route = nullptr;
  RouteCreationContext* m_context = nullptr;
  PegThing* m_name = nullptr;
  bool m_alert = false;
};

// Adds screen 38 (the add-point menu at (27, 6)-(213, 291)) to the tables,
// before their reader is made.
void AddRouteCreationScreens(LayoutTables* tables);
// The four classes on the control factory's table and their texts.
void JoinRouteCreationScreens();
