// The compass calibration run (class 3117, layout screen 16): the user
// turns the unit after an arrow that turns 1.5 degrees a kit tick; every
// twelfth tick a sample is taken, checked for steadiness and sorted into
// one of 20 heading sectors; a compass fit runs once per turn of the arrow.
// When enough sectors are filled the unit is laid face down for the
// vertical axis, both models are fitted and "SensorUserCalib.bin" is
// written. A log of the run goes to "\SDMMC\SensCalibLog.log" when a card
// is present. UI thread; one run at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "peg/pegrecords.h"
#include "ui/basecontrol.h"

class CCompassCalibrationScreen : public CBaseControl {
 public:
  static constexpr uint16_t kClassId = 3117;
  static constexpr uint16_t kTimer = 1852;
  static constexpr uint16_t kCancelSignal = 0x8024;
  static constexpr int32_t kSectors = 20;
  static constexpr int32_t kTicksPerStep = 12;
  static constexpr int16_t kDialOffset = 22;
  CCompassCalibrationScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                            const LayoutNode* node);
  ~CCompassCalibrationScreen() override;
  bool Initialize() override;
  int Message(const PegMessage& m) override;
  void Draw() override;

  // One timer tick: the new tick count, or -3 once the run has ended.
  int32_t Tick();
  PegPoint DialCentre() const;
  int32_t Ticks() const { return m_ticks; }
  // Places the arrow (benches time one working tick).
  void SetTicks(int32_t ticks) { m_ticks = ticks; }
  bool Done() const { return m_done; }

 private:
  enum Outcome { kGoOn, kFailed, kReady };
  void FirstTick();
  bool Sample(bool same, bool* ready);
  Outcome FitPass(bool ready);
  bool FaceDown();
  void Finish(bool success);
  void Log(const char* format, ...);
  void LogSample();
  void KeepAsPrevious();
  void DrawWedges(PegPoint c);
  void DrawArrow(PegPoint c);
  // The dial with its wedges, drawn again only when the filled sectors
  // change (the arrow moves every tick, the wedges a few times a turn).
  void DrawDial(PegPoint c);

  // Read by other threads too (a turntable that follows the arrow).
  std::atomic<int32_t> m_ticks{0};
  int32_t m_accepted = 0;
  double m_step = 1.5;
  double m_accelZSum = 0, m_compassZSum = 0;
  double m_reference = 0;
  double m_norm = 1000;
  bool m_done = false;
  bool m_firstTick = true;
  bool m_busy = false;
  bool m_restartReference = false;
  int32_t m_fitPasses = 0;
  FILE* m_log = nullptr;
  int32_t m_savedTimer = 0, m_savedLevel = 0;
  int32_t m_prevCompass[3] = {}, m_prevAccel[3] = {};
  PegBitmap* m_dial = nullptr;
  PegPoint m_dialAt = {0, 0};
  uint32_t m_dialSectors = 0;  // bit k: sector k drawn filled
  bool m_dialWedges = false;   // drawn with the wedges at all
  bool m_dialDrawn = false;
};

// Joins the class to the application's control factory.
void RegisterCalibrationRunScreen();
