// The screens that lead into the compass calibration: the start screen
// (class 3115, layout screen 14) with the dial, a live dot for the field's
// direction, Start and Reset to the factory calibration; and the true north
// screen (class 3116, layout screen 15), whose OK makes the direction the
// unit now faces read as north. Both switch the barometer's sensors off
// while they exist. UI thread.
#pragma once

#include <cstdint>
#include <string>

#include "ui/basecontrol.h"

class PegPrompt;
class PegTextBox;

// A text of the string table, or `english` where it has none.
std::u16string SensorText(uint16_t id, const char16_t* english);

// The first prompt `id` among the descendants of `owner` (other kinds of
// object with that id are passed over), or null.
PegPrompt* FindPrompt(const PegThing* owner, uint16_t id);
// Shows `text` (copied) in the prompt `id` below `screen`; nothing when
// there is none.
// A text that does not fit the prompt on one line goes into a wrapping text
// box of the prompt's place.
void SetChildText(PegThing* screen, uint16_t id, const std::u16string& text);
// Makes `box` tall enough for its lines, within its parent.
void FitToLines(PegTextBox* box);

// The heading vector (h1, h2) of the compass for the calibration screens:
// Update of all sensors, then the vector with the accelerometer, smoothing
// 0.7, the backlight level and the power state. False without a manager or
// reading.
bool CalibrationHeadingVector(double* h1, double* h2);

class CCompassCalibrationStartScreen : public CBaseControl {
 public:
  static constexpr uint16_t kClassId = 3115;
  static constexpr uint16_t kTimer = 1951;
  static constexpr uint16_t kResetSignal = 0x8054;
  static constexpr uint16_t kStartSignal = 0x8024;
  static constexpr int16_t kDialOffset = 22;
  CCompassCalibrationStartScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                                 const LayoutNode* node);
  ~CCompassCalibrationStartScreen() override;
  bool Initialize() override;
  int Message(const PegMessage& m) override;
  void Draw() override;
  PegPoint DialCentre() const;

 private:
  void Reset();
  bool m_focusPending = true;
  bool m_busy = false;
};

class CTrueNorthScreen : public CBaseControl {
 public:
  static constexpr uint16_t kClassId = 3116;
  static constexpr uint16_t kTimer = 12953;
  static constexpr uint16_t kOkSignal = 0x8034;
  static constexpr uint16_t kCancelSignal = 0x8044;
  static constexpr int16_t kDialOffset = 25;
  CTrueNorthScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                   const LayoutNode* node);
  ~CTrueNorthScreen() override;
  bool Initialize() override;
  int Message(const PegMessage& m) override;
  void Draw() override;
  PegPoint DialCentre() const;

 private:
  void SetNorth();
  void StopTimer();
  bool m_timerRunning = false;
  bool m_focusPending = true;
};

// Joins both classes to the application's control factory.
void RegisterCalibrationScreens();
