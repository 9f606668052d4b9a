// Set GPS Position (screen 56, class 3173): the GPS input switched off and
// a typed or map-picked position reported by the location provider in its
// place, then the GPS input on again. The mode and the position last while
// the program runs (GPS input on and 0, 0 at start). UI thread.
#pragma once

#include <cstdint>
#include <string>

#include "settings/profilescreens.h"
#include "ui/basecontrol.h"

class CIconText;

// The custom position, degrees: longitude, latitude.
struct CustomPosition {
  double longitude = 0.0;
  double latitude = 0.0;
};
CustomPosition GetCustomPosition();
void SetCustomPosition(const CustomPosition& position);
// The GPS input flag: the inverse of the custom-position mode.
bool IsGpsInputOn();
void SetGpsInputOn(bool on);

class CCustomPositionPage : public CBaseControl {
 public:
  static constexpr uint16_t kClassId = 3173;
  // Watches for the page on top again after the entry screen.
  static constexpr WORD kEntryWatchTimer = 3173;

  CCustomPositionPage(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                      const LayoutNode* node);
  bool Initialize() override;
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;

  int EditStep() const { return m_editStep; }

 private:
  void ShowPosition(double latitude, double longitude);
  void ShowToggle();
  // Step 1 latitude (child 2), 2 longitude (child 3).
  void EditCoordinate(CIconText* field, int step);
  bool PrepareCoordinateEntry(const std::u16string& text, int step);
  bool EntryOpen() const;
  void TakeEntry();
  void PickOnMap();
  void Toggle();

  FocusLinkMap m_focusLinks;
  CIconText* m_latitude = nullptr;
  CIconText* m_longitude = nullptr;
  CIconText* m_toggle = nullptr;
  int m_editStep = 3;
  bool m_entryPending = false;
};

void JoinCustomPositionPage();
