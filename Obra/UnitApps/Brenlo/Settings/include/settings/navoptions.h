// The navigation options page (screen 37, class 3134: units, north
// reference, coordinate system, map datum) and the coordinate system
// detail page it opens for systems with accuracy or zone choices (screen
// 105, class 3226). The options page edits the unit settings in place,
// keeps the grids' datum rules and stores the record (0x0D011066) when it
// closes; the detail page hands its sub-selection back through the
// page-level state below. UI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ui/basecontrol.h"

class CDropDownList;

// Shared by the two pages for the application's run.
struct NavOptionsState {
  uint8_t activeChoice = 0;
  uint16_t coordSubSelection = 0;
  uint16_t currentDatum = 0;
  uint16_t detailSystem = 0;
  CDropDownList* datumChoice = nullptr;  // of the open options page
};
NavOptionsState& NavOptions();

class CNavigationOptionsPage : public CBaseControl {
 public:
  static constexpr uint16_t kClassId = 3134;
  enum : uint16_t { kUnits = 3, kNorth = 5, kSystem = 7, kDatum = 11 };
  CNavigationOptionsPage(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                         const LayoutNode* node);
  ~CNavigationOptionsPage() override;
  bool Initialize() override { return CreateChildren(); }
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;
  void LoadValues();

 private:
  void ChooseSystem(int c);
  void ChooseDatum(int d);
  CDropDownList* m_units = nullptr;
  CDropDownList* m_north = nullptr;
  CDropDownList* m_system = nullptr;
  CDropDownList* m_datum = nullptr;
  uint16_t m_sub = 0;
  uint16_t m_shownSystem = 0;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

class CCoordSystemPage : public CBaseControl {
 public:
  static constexpr uint16_t kClassId = 3226;
  enum : uint16_t { kTitle = 1, kZoneLabel = 2, kZone = 3, kAccuracyLabel = 4, kAccuracy = 5 };
  CCoordSystemPage(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                   const LayoutNode* node);
  ~CCoordSystemPage() override;
  bool Initialize() override { return CreateChildren(); }
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;

 private:
  void ComposeSubSelection();
  void HideZoneWhenNone();
  CDropDownList* m_zone = nullptr;
  CDropDownList* m_accuracy = nullptr;
  int16_t m_system;
  uint16_t m_sub;
  int16_t m_zoneIndex = -1;
  int16_t m_accuracyIndex = -1;
  bool m_shown = false;
};

// The item texts of a system's accuracy and zone choices, in the language
// current now.
std::u16string AccuracyItemText(int system, int index);
std::u16string ZoneItemText(int system, int index);

// The grids' names (the UI strings of `CoordSystemNameId`) in English,
// for those the string tables lack.
void RegisterCoordSystemNames();

void JoinNavigationOptions();
