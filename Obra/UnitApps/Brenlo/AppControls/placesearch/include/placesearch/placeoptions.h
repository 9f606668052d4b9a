// The Options screen of a place found by the place search (class 3213):
// the arrival alert for the place the shared client has chosen switched
// on and off in the application's alarms (the alarm "<name>_ARRIVAL", added
// only where the active profile allows arrival alarms), and Show on Map,
// which hands the place to the map through the selected location (named
// object 1003). UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "items/titledscreen.h"

class CPlaceSearchClient;

class CPlaceOptionsScreen : public CTitledScreen {
 public:
  static constexpr uint16_t kClassId = 3213;
  enum : WORD { kAlert = 130, kShowOnMap = 131 };
  // The place name's field, characters with its end.
  static constexpr size_t kNameChars = 256;

  CPlaceOptionsScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                      const LayoutNode* node);
  bool Initialize() override;
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;

  const std::u16string& PlaceName() const { return m_name; }
  // The state the next press switches to.
  bool AlertFlag() const { return m_alert; }
  PegThing* FocusedButton() const { return m_focused; }

 private:
  void Toggle();
  void ShowOnMap();

  CPlaceSearchClient* m_client = nullptr;
  PegThing* m_focused = nullptr;
  std::u16string m_name;
  double m_longitude = 0, m_latitude = 0;
  bool m_alert = false;
};

// Set when the user asked to see a place on the map; the application
// frame reads and clears it.
int32_t& PlaceShownOnMapFlag();

void JoinPlaceOptionsScreen();
