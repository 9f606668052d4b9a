// The waypoint item screen's Options page (class 3233): the proximity
// alert switched on and off in the edit record, and for a stored waypoint
// Delete after a question, through the slot's holder; the item's screen
// then closes. An item being created shows only the alert. UI thread only.
#pragma once

#include "navscreens/infopagehost.h"

class CWaypointOptionsPage : public CBaseControlInfoPage {
 public:
  static constexpr uint16_t kClassId = 3233;
  enum : WORD { kAlert = 151, kDuplicate = 152, kDelete = 153 };
  CWaypointOptionsPage(uint16_t id, const PegRect& rect, const LayoutNode* node);
  bool Initialize() override;
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;

 private:
  // The buttons of the slot's item and its alert state.
  void Arrange();
  void ShowAlertState(bool on);
  bool DeleteItem();
};

void JoinWaypointOptionsPage();
