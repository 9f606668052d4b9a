// The service screens: the hidden menu (class 3172, screen 55), whose six
// buttons start and stop recording the receiver's fixes to the memory card
// (after the user agrees) and lead to the compass calibration, the sensor
// statistics, the satellite list and the GPS position screen; and the
// debugger menu (class 3239, screen 110), which starts the autotest
// program "\hdd\app\AutoTest\autotest.exe" with its record and play
// switches. UI thread.
#pragma once

#include <cstdint>

#include "navscreens/navmenus.h"
#include "ui/basecontrol.h"

constexpr const char16_t* kPvtRecordPath = u"\\SDMMC\\LDPOutput_RC-SD.bin";
constexpr const char16_t* kAutotestProgram = u"\\hdd\\app\\AutoTest\\autotest.exe";
constexpr const char16_t* kAutotestFolder = u"\\hdd\\app\\AutoTest\\";

class CHiddenMenuControl : public CBaseControl {
 public:
  static constexpr uint16_t kClassId = 3172;
  enum : WORD {
    kStartRecord = 2,
    kStopRecord = 3,
    kCompassCalibration = 4,
    kSensorStatistics = 5,
    kSatellites = 6,
    kSetPosition = 7,
  };
  CHiddenMenuControl(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                     const LayoutNode* node);
  bool Initialize() override;
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;

  // Asks "Record on SD card?"; on yes the provider records to the card.
  void StartPvtRecording();
  void StopPvtRecording();

 private:
  FocusTable m_links;
};

class CAutotestControl : public CBaseControl {
 public:
  static constexpr uint16_t kClassId = 3239;
  CAutotestControl(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                   const LayoutNode* node);
  bool Initialize() override { return CreateChildren(); }
  bool CreateChildren() override { return LoadChildren(); }
  int Message(const PegMessage& m) override;
  // True when the program started; otherwise the "Can't start" box.
  static bool LaunchAutotest(const char16_t* option);
};

// Whether the unit's sensors can be used (a sensor manager exists).
bool SensorsAvailable();

void JoinServiceMenus();
