// The navigation application's one gateway to the motion and air sensors:
// the accelerometer "GSR1:", the compass "ECM1:" and the barometer "BAR1:"
// (pressure and temperature in one record), polled by a reader thread that
// publishes the latest raw readings; consumers copy them into the four
// sensor models (Update) and compute from there. The module functions open,
// close, probe, suspend and resume the sensors; the manager also measures
// the compass offsets with the set/reset straps, loads and saves the
// calibration files under "\HDD\" and answers the compass's power state
// ("PWR1:") and backlight level (the shell library).
//
// Threads: the reader thread and the UI thread. The reader publishes under
// the manager lock while "WriteDataEvent" is reset; a consumer waits for
// "WriteDataEvent" and holds "ReadDataEvent" reset while it copies; the
// reader waits for "ReadDataEvent" before it reads. SensorsSuspend waits
// for both events before it parks the thread, so it never parks in the lock.
//
//   none --StartReaderThread--> running <--SensorsSuspend/SensorsResume-->
//   suspended;  running/suspended --StopReaderThread (SensorsClose)--> none
#pragma once

#include <atomic>
#include <cstdint>

#include "ce/kernel.h"
#include "ce/time.h"
#include "sensors/sensormodel.h"

class CSensorBase {
 public:
  CSensorBase();
  virtual ~CSensorBase();
  virtual CSensorBase* Self() { return this; }
  virtual int32_t Reserved() { return 0; }
  virtual bool BeginCollection(int32_t samples, int32_t parameter);
  virtual bool PulseCompassStrap(int32_t) { return true; }
  virtual double ElapsedSeconds(double) { return 0; }
  virtual double BatteryPercent() { return 0; }
  virtual bool Update(int32_t, CSensorModel**) { return false; }
  virtual bool Enable(int32_t) { return true; }
  virtual bool MeasureCompassOffset(int32_t) { return true; }
  virtual bool Lock() { return false; }
  virtual bool ReadFactoryCalibration(const char* name) { return ReadCalibration(name); }
  virtual bool ReadCalibration(const char* name);
  virtual bool WriteFactoryCalibration(const char* name) { return WriteCalibration(name); }
  virtual bool WriteCalibration(const char* name);
  virtual bool ResetToNominal() { return false; }
  virtual bool Unlock() { return false; }

  // AccumulateMean of every enabled model with its own raw reading: 1 when
  // each updated an odd number of axes (all of a vector sensor's, the one of
  // a scalar's), else 0.
  int32_t AccumulateAll();

  CVectorSensorModel* Accelerometer() { return static_cast<CVectorSensorModel*>(m_models[0]); }
  CVectorSensorModel* Compass() { return static_cast<CVectorSensorModel*>(m_models[1]); }
  CSensorModel* Model(int32_t index) { return m_models[index]; }

  std::atomic<int32_t> m_measuring{0};
  int32_t m_calibrationInvalid = 1;
  double m_collectionStart = 0;
  int32_t m_collectionSamples = 0, m_collectionParameter = 0;
  CSensorModel* m_models[kSensorCount] = {};
};

class CSensorManager : public CSensorBase {
 public:
  CSensorManager();
  ~CSensorManager() override;
  CSensorManager* Self() override { return this; }
  bool BeginCollection(int32_t samples, int32_t parameter) override;
  // Pulses the compass straps (direction < 0 negative), pausing the reader.
  bool PulseCompassStrap(int32_t direction) override;
  double ElapsedSeconds(double reference) override;
  double BatteryPercent() override;
  // Copies the published readings of one sensor (0-3) or all (-1) into
  // the models (the manager's own when null); reads the devices on the
  // caller's thread when the reader is not running. For the compass, true
  // only when all three axes hold a reading.
  bool Update(int32_t sensor, CSensorModel** models) override;
  bool Enable(int32_t on) override;
  // Measures the compass offsets with the set/reset straps, at most every
  // 300 s unless forced.
  bool MeasureCompassOffset(int32_t force) override;
  bool Lock() override;
  // "\HDD\" + name (up to 122 characters): the four blocks in order; true
  // when all 864 bytes arrived (blocks before a short one stay applied).
  bool ReadCalibration(const char* name) override;
  // Replaces the file through a temporary one: blocks, then the text dump.
  bool WriteCalibration(const char* name) override;
  bool ResetToNominal() override;
  bool Unlock() override;

  // One read cycle of the selected sensors and its publication (the reader
  // thread's work; the caller's when no reader runs).
  bool ReadAll(int32_t sensor);

  int32_t m_published[8] = {kNoReading, kNoReading, kNoReading, kNoReading,
                            kNoReading, kNoReading, kNoReading, kNoReading};
  DWORD m_lastReadMs = 0;
  DWORD m_lastAliveTick = 0;

 private:
  CRITICAL_SECTION m_lock;
  int32_t m_depth = 0;
};

// The manager, or null.
CSensorManager* SensorManager();

bool SensorsOpen(bool loadCalibration);
// False, and everything kept, when the reader thread does not end.
bool SensorsClose();
bool SensorsProbe();
void SensorsSuspend();
void SensorsResume();
bool StartReaderThread();
bool StopReaderThread();
// Whether the last open loaded a calibration file.
bool SensorsCalibrationLoaded();
// The tick count at the start of the last compass offset measurement (0
// for none since the sensors were opened).
DWORD CompassOffsetTick();
// The reader thread exists / runs unsuspended.
bool ReaderThreadExists();
bool ReaderThreadRunning();

int32_t CompassPowerState();
int32_t BacklightLevel();
void WaitMs(DWORD ms);
void SpinMs(DWORD ms);
void PlayFixSound();

// The compass's magnetic heading in degrees [0, 360) for a compass screen
// refresh: Update (up to 5 tries), MeasureCompassOffset (0), the power
// state and backlight level, then the heading vector with smoothing 0.7.
// Not corrected by the declination. False (degrees untouched) without
// sensors, calibration or a reading; the caller keeps its last heading.
bool SensorCompassHeading(double* degrees);
