// Sensor models: the latest raw reading of one sensor, the calibration
// record that turns it into a calibrated value, running statistics and the
// sensor's least-squares problem; and the calibration file that stores the
// records of all four sensors. The manager (sensors/sensormanager.h) owns
// the four models and reads and writes the file. UI thread; raw readings
// arrive through the manager's Update.
//
// Calibration file ("SensorUserCalib.bin", "SensorFactCalib.bin"; little-
// endian, no header): four blocks of 216 bytes, accelerometer, compass,
// pressure, temperature, each
//   offset size
//     0    24  range x, y, z (doubles)
//    24    24  zero offset x, y, z
//    48    24  reference offset x, y, z
//    72    24  drift 0, 1, 2
//    96    48  six reserved doubles (carried through)
//   144    72  rotation matrix, row by row
// followed by a text dump that readers ignore.
#pragma once

#include <cfloat>
#include <cstdint>
#include <cstdio>

#include "ce/types.h"
#include "numerics/containers.h"

class CEllipseModel;

enum SensorIndex : int32_t {
  kSensorAccelerometer = 0,
  kSensorCompass = 1,
  kSensorPressure = 2,
  kSensorTemperature = 3,
};
constexpr int32_t kSensorCount = 4;
// A raw reading that is not there.
constexpr int32_t kNoReading = INT32_MAX;

constexpr int32_t kCalibBlockBytes = 216;
constexpr int32_t kCalibFileBytes = 4 * kCalibBlockBytes;
static_assert(kCalibBlockBytes == 9 * 8 + 9 * 8 + 9 * 8);

class CSensorModel {
 public:
  explicit CSensorModel(int32_t kind);
  virtual ~CSensorModel();
  CSensorModel(const CSensorModel&) = delete;
  CSensorModel& operator=(const CSensorModel&) = delete;

  // Range and zero offset from the extremes; false when not enabled.
  virtual bool ComputeRangeFromExtremes();
  virtual int32_t Unused() { return 0; }
  // The calibrated value of an axis (0-2): the raw reading for the scalar
  // sensors; raw - zero offset for the vector sensors (accelerometer z and
  // compass x negated); 0 for any other axis.
  virtual double GetValue(int32_t axis) const;
  // Kind 14 gives the model its ellipse problem; false (and no problem)
  // for any other kind.
  virtual bool CreateFitter(int32_t kind);

  // Per axis holding a reading: count and running mean / extremes; the
  // number of axes updated. The double forms skip DBL_MAX.
  int32_t AccumulateMean(int32_t x, int32_t y, int32_t z);
  int32_t AccumulateMean(double x, double y, double z);
  int32_t UpdateExtremes(int32_t x, int32_t y, int32_t z);
  int32_t UpdateExtremes(double x, double y, double z);
  double RawNorm() const;
  void ClearStatistics();
  void ResetExtremes();
  void ResetCalibration();
  // Adds the current reading to the ellipse problem (vector sensors).
  int32_t FeedFitter();
  bool IsCalibrated() const { return m_range[0] != DBL_MAX; }

  // One file block to and from bytes (see the table above).
  void EncodeBlock(uint8_t out[kCalibBlockBytes]) const;
  void DecodeBlock(const uint8_t in[kCalibBlockBytes]);
  // The block's lines of the text dump.
  void WriteDump(FILE* f) const;

  int32_t m_raw[3] = {kNoReading, kNoReading, kNoReading};
  int32_t m_enabled = 1;
  HANDLE m_device = INVALID_HANDLE_VALUE;
  CEllipseModel* m_fitter = nullptr;
  double m_range[3] = {}, m_zeroOffset[3] = {}, m_referenceOffset[3] = {};
  double m_drift[3] = {}, m_reserved[6] = {};
  CMatrix m_rotation;
  double m_offsetTemperature = DBL_MAX;
  int32_t m_kind;
  double m_mean[3] = {}, m_count[3] = {}, m_maximum[3] = {}, m_minimum[3] = {};
};

class CVectorSensorModel : public CSensorModel {
 public:
  explicit CVectorSensorModel(int32_t kind);

  // Copies the source's (or its own) raw reading into the last bin (bin 0,
  // made, when there are none) with tag 0.
  virtual void StoreSample(const CSensorModel* source);
  virtual int32_t TurningPoint() { return m_bins.Count() > 0 ? 0 : -1; }
  // The unit vector (p, q) of the horizontal field (p east, q north of the
  // unit's forward direction): calibrated, corrected for the backlight
  // level (0-3) and the power state (0-1), tilt-compensated by the
  // accelerometer (may be null), rotated and smoothed by factor a. False,
  // p and q untouched, without a manager, uncalibrated, with an axis
  // missing or while the offsets are measured. Compass model only.
  virtual bool ComputeHeadingVector(double* p, double* q, CSensorModel* accelerometer, double a,
                                    int32_t backlight, int32_t power);
  // -drift[0] (index 0), drift[1] (index 1); 0 when unset or otherwise.
  virtual double GetDrift(int32_t index) const;
  virtual double GetRange(int32_t index) const { return m_range[index]; }
  // Raw x up to axis n - 1 all hold readings.
  virtual bool HasAllAxes(int32_t n) const;

  int32_t CountFilledBins() const;

  int32_t m_measuredOffset[3] = {kNoReading, kNoReading, kNoReading};
  CRawSampleArray m_bins;
};

// Forgets the heading vector's smoothing state (a new process; tests).
void ResetHeadingSmoothing();
