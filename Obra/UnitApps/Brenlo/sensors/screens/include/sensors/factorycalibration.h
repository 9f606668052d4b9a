// The factory calibration run (class 3114, layout screen 13): the unit is
// placed in five fixed positions (face up towards north, west, south and
// east, then face down); in each, after Start, a wait and a beep, 16 steady
// samples are taken. After the fourth position the compass's horizontal
// axes are fitted; after the fifth its vertical axis and the accelerometer
// come from the extremes of the position means and "SensorFactCalib.bin"
// is written. The reader thread is stopped while the screen exists, so the
// run reads the devices itself. UI thread; one run at a time.
#pragma once

#include <cstdint>

#include "ui/basecontrol.h"

class CFactoryCalibrationScreen : public CBaseControl {
 public:
  static constexpr uint16_t kClassId = 3114;
  static constexpr uint16_t kTimer = 1952;
  static constexpr uint16_t kStartSignal = 0x8034;
  static constexpr uint16_t kCancelSignal = 0x8024;
  static constexpr int32_t kPositions = 5;
  static constexpr int32_t kSamplesPerPosition = 16;
  // Kit ticks between the run's steps.
  static constexpr DWORD kStepTicks = 10;
  // The wait after Start before the first beep of a position.
  static constexpr DWORD kSettleMs = 5000;

  CFactoryCalibrationScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                            const LayoutNode* node);
  ~CFactoryCalibrationScreen() override;
  bool Initialize() override;
  int Message(const PegMessage& m) override;
  void Draw() override;

  // One timer step: -1 for a rejected (unsteady) sample, else 0.
  int32_t Step();
  int32_t Position() const { return m_position; }
  int32_t Samples() const { return m_samples; }
  bool IsRunning() const { return m_running; }

 private:
  void StartPosition();
  bool TakeSample(int32_t* result);
  void EndPosition();
  void Finish();

  int32_t m_perPosition = kSamplesPerPosition;
  int32_t m_position = 0;
  bool m_running = false;
  bool m_focusPending = true;
  bool m_firstPosition = true;
  bool m_busy = false;
  bool m_newPosition = true;
  int32_t m_samples = 0;
  bool m_positionStart = false;
  // The compass's range, zero offset and reference offset (x, y, z each)
  // after the fit of the horizontal axes; range x DBL_MAX when none.
  double m_saved[9];
  int32_t m_prevCompass[3] = {}, m_prevAccel[3] = {};
};

// Joins the class to the application's control factory.
void RegisterFactoryCalibrationScreen();
