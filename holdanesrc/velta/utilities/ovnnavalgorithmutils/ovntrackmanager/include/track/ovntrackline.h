// Track line: the newest points of a recorded track in a sliding window,
// with the window's path length kept up to date, saved to and loaded from a
// track file (default "ACTIVTRK.TRK").
//
// The buffer holds twice the capacity so appending moves no memory until
// the newest index reaches the last slot; then the window (the upper half)
// moves down once. Nothing but Lock and Unlock takes the lock: a caller
// sharing the line between threads holds it around the other calls and
// uses returned point pointers only while it holds it.
#pragma once

#include <windows.h>

#include <cstdint>

#include "track/ovntrackmath.h"

class ovnCTrackLine {
 public:
  // Capacity at least 2; the file name is copied (null: "ACTIVTRK.TRK").
  ovnCTrackLine(uint16_t capacity, const char* fileName);
  virtual ~ovnCTrackLine();
  ovnCTrackLine(const ovnCTrackLine&) = delete;
  ovnCTrackLine& operator=(const ovnCTrackLine&) = delete;

  int32_t Lock();
  int32_t Unlock();

  uint16_t GetPointCount() const { return static_cast<uint16_t>(m_Summary.m_nPoints); }
  uint16_t GetCapacity() const { return m_nCapacity; }
  // The window's point, or an all-zero point past the count.
  const ovnTrackPoint_t* GetPoint(uint16_t index) const;
  // The buffer slot's point, or an all-zero point past the newest index.
  const ovnTrackPoint_t* GetBufferPoint(uint16_t index) const;
  const ovnTrackSummary_t& GetSummary() const { return m_Summary; }
  uint16_t GetWindowStart() const { return m_nWindowStart; }

  // Appends the point, or replaces the newest one (at least two points).
  int32_t AddPoint(const ovnTrackPoint_t& point, bool append);
  // Empties the line; a slid window is only compacted first (false), and
  // the caller calls again.
  bool Clear();
  int32_t Load() { return LoadPoints(m_nCapacity); }
  // At most n points from the file; -1 when n exceeds the capacity or the
  // file cannot be read whole (the points read stay, and the line counts
  // only those).
  int32_t LoadPoints(uint16_t n);
  // Writes a temporary file beside the track file and renames it over it:
  // on failure (-1) the old file is kept.
  int32_t Save();

  // Spherical Mercator in units of 0.02 m (radians in); returns y.
  static int32_t ToMercator(float latitude, float longitude, int32_t* x, int32_t* y);
  static int32_t WrapMercatorX(int32_t x);

 protected:
  void Compact();
  float GetPathLength(uint16_t from, uint16_t to) const;
  const char* FileName() const;

  CRITICAL_SECTION m_Lock;
  bool m_bLockReady = false;
  ovnTrackSummary_t m_Summary;
  uint16_t m_nWindowStart = 0;
  float m_fNewestLeg = 0.0f;
  ovnTrackPoint_t* m_pBuffer = nullptr;
  uint16_t m_nCapacity;
  char* m_pFileName = nullptr;
  ovnTrackPoint_t m_DefaultPoint{};
};
