// The sensor statistics service screen (class 3118, layout screen 17):
// Start records the raw readings of all four sensors once per 20 kit ticks
// into "\HDD\SensorStatistic.txt" and shows value, running mean and their
// difference per axis; Stop evaluates the file into the three result
// tables. UI thread.
#pragma once

#include <cstdint>
#include <cstdio>

#include "ui/basecontrol.h"

class CSensorModel;

class CSensorStatisticsScreen : public CBaseControl {
 public:
  static constexpr uint16_t kClassId = 3118;
  static constexpr uint16_t kTimer = 1952;
  static constexpr uint16_t kStartSignal = 0x8014;
  static constexpr uint16_t kStopSignal = 0x8034;
  CSensorStatisticsScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                          const LayoutNode* node);
  ~CSensorStatisticsScreen() override;
  bool Initialize() override;
  int Message(const PegMessage& m) override;
  void Draw() override;
  bool Recording() const { return m_file != nullptr; }

 private:
  void Period();
  void Start();
  void Stop();
  void Show();
  void CloseFile();
  FILE* m_file = nullptr;
  bool m_started = false;
  bool m_busy = false;
  DWORD m_firstLine = 0;
  CSensorModel* m_models[4] = {};
};

void RegisterStatisticsScreen();
