// The item detail page (control class 3212), a titled notebook page for
// one user item or place: its construction, children, keys, and the Go To
// button (child 120), which shows the straight path from the current
// position to the item and starts the route when the user selects it.
// The item and the page's other children are the detail screens'.
// UI thread only.
#pragma once

#include <string>

#include "items/titledscreen.h"
#include "navcommon/usersettings.h"
#include "standins/route.h"

class CItemDetailPage : public CTitledScreen {
 public:
  static constexpr uint16_t kClassId = 3212;
  static constexpr WORD kGoToButton = 120;
  static constexpr SHORT kBack = 34;

  CItemDetailPage(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                  const LayoutNode* node);
  bool Initialize() override { return CreateChildren(); }
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;
  // The path to the item on the modal map; Enter there starts the route
  // and returns to the map screen (23).
  void GoTo();

  // The item the page shows, as a route point (the detail screens set it).
  void SetItemPoint(CRoutePoint point) { m_item = std::move(point); }
  PegThing* Child135() const { return m_child135; }
  PegThing* Child136() const { return m_child136; }

 private:
  std::u16string m_text;
  CUnitSettings m_units;
  CRoutePoint m_item;
  PegThing* m_child135 = nullptr;
  PegThing* m_child136 = nullptr;
};

void JoinItemDetailPage();
