// The altimeter/barometer screen (class 3111, layout screen 10): the
// altitude of the latest GPS position and the barometer's air pressure in
// the user's units, refreshed every 20 kit ticks while it is the current
// screen; the barometer is switched on only while it is current. And the
// gate of the compass calibration menu (class 3119, screen 18): closes at
// once unless the compass can be used. UI thread.
#pragma once

#include <cstdint>
#include <string>

#include "ui/basecontrol.h"

struct ControlArgs;
struct ProfileRecord;

// The profile's electronic compass and barometer options (bytes 100 and
// 101); false on a product variant other than 3 or 5.
bool ProfileCompassOption(const ProfileRecord* profile);
bool ProfileBarometerOption(const ProfileRecord* profile);

// What the screen shows; "- - - - -" and no unit where there is nothing.
struct BarometerTexts {
  std::u16string altitude, altitudeUnit, pressure, pressureUnit;
};
// One refresh: the altitude when the position is valid (the unit setting
// then also picks the pressure unit, kept for later refreshes), the
// pressure in Pa when one is given below 200000.
BarometerTexts BarometerRefresh(bool positionValid, double altitude, int32_t unitsType,
                                bool havePressure, double pressure);
// Back to the start units (feet text 737 ... inHg); tests.
void ResetBarometerUnits();

class CBarometerScreen : public CBaseControl {
 public:
  static constexpr uint16_t kClassId = 3111;
  static constexpr uint16_t kTimer = 1912;
  CBarometerScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                   const LayoutNode* node);
  ~CBarometerScreen() override;
  bool Initialize() override;
  int Message(const PegMessage& m) override;
  // The first time it is drawn the screen takes the input focus, so that it
  // becomes current (and reads) as soon as it opens.
  void Draw() override;
  bool TimerRunning() const { return m_timerRunning; }

 private:
  void Refresh();
  void SetText(uint16_t id, const std::u16string& text);
  void SetBarometer(bool on);
  bool m_timerRunning = false;
  bool m_focusTaken = false;
};

// Whether the compass can be used: a sensor manager, a calibration file
// loaded when the sensors opened and the active profile's compass option.
bool SensorGateAllows();

class CSensorGateScreen : public CBaseControl {
 public:
  static constexpr uint16_t kClassId = 3119;
  using CBaseControl::CBaseControl;
  // Loads the layout; posts the close request unless a manager exists, a
  // calibration file was loaded and the compass option is on.
  bool Initialize() override;
  // A row's click goes to the screen, whose flow row opens 14 or 15.
  int Message(const PegMessage& m) override;
};

// Joins both classes to the application's control factory.
void RegisterSensorScreens();

struct LayoutTables;
// The calibration menu (screen 18) into `tables`, before their reader is
// made: a title and the rows "User Calibration" (3, opening screen 14) and
// "Set true north direction" (4, screen 15) under the gate's control.
void AddCalibrationMenuScreen(LayoutTables* tables);
