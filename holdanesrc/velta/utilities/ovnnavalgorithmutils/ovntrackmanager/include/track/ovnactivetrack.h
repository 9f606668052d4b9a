// The active track: the track line the device records while it moves, fed
// with every fix by the nav-info thread. Each fix either becomes a vertex
// (the next fix appends a new end point) or only moves the end point, which
// always follows the latest accepted fix. Recording modes:
//   0, 1    direction test (4 m / 10 m movement gates), or 100 m / 50 m
//           from the last vertex
//   2       the distance interval (at least 5 m)
//   3..10   0.01 .. 2 distance units (km, nautical or statute miles)
//   11      every fix;  12..15 every 5, 10, 20, 60 fixes;  others every fix
// The file is written every (points between saves + 1) appended points, on
// stop, on clear and when the track is destroyed.
#pragma once

#include <cstdint>

#include "ovnldprecords.h"
#include "track/ovntrackline.h"

#define OVN_ACTIVE_TRACK_CAPACITY 10000

class ovnCActiveTrack : public ovnCTrackLine {
 public:
  // Loads the track file (null name: "ACTIVTRK.TRK").
  ovnCActiveTrack(const ovnTrackSettings_t& settings, uint16_t capacity, const char* fileName);
  // Writes the file.
  ~ovnCActiveTrack() override;

  int32_t SetPVT(const ovnPVTData_t& pvt);
  int32_t SetRecording(uint32_t recording);
  int32_t ApplySettings(const ovnTrackSettings_t& settings);
  int32_t Clear();
  void CopyHeader(ovnTrackHeader_t* header) const { *header = m_Summary; }
  uint8_t LastDecision() const { return m_nLastDecision; }
  uint32_t IsRecording() const { return m_nRecording; }
  void SetMode(uint32_t mode) { m_nMode = mode; }
  // The mode, and the interval for mode 2 (else 0).
  uint32_t GetMode(float* interval) const;
  uint32_t GetPointsRecorded() const { return m_nPointsRecorded; }

 private:
  bool Filter(double latitude, double longitude, float speed);
  void InitDirection(int32_t x, int32_t y);
  bool DirectionTest(int32_t x, int32_t y, float cosLatitude, float speed);
  void WriteFile();

  uint32_t m_nRecording = 0;
  int16_t m_nPointsSinceSave = 0;
  uint32_t m_nMode = 1;
  uint32_t m_nUnits = 0;
  float m_fInterval = 1.0f;
  int16_t m_nPointsBetweenSaves = 30;
  uint16_t m_nTrackCapacity;
  uint32_t m_nPointsRecorded = 0;
  uint8_t m_nLastDecision = 0;
  int16_t m_nFixCounter = 0;
  uint16_t m_bDirectionStored = 0;
  int32_t m_nDirY = 0;
  int32_t m_nDirX = 0;
  int32_t m_nRefY = 0;
  int32_t m_nRefX = 0;
  float m_fStoredLength = 0.0f;
};
