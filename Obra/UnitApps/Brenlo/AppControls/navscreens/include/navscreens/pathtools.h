// Helpers of the waypoint, route and trail screens: the corner filter that
// keeps the turning points of a path, path thinning for display, and
// local-time conversion and formatting of the system's UTC file times.
// Positions are 1e-5 degree units (longitude x, latitude y). UI thread.
#pragma once

#include <cstdint>
#include <string>

#include "ce/time.h"
#include "kx/segid.h"

// Keeps the corners of a path: the first position after Configure, then
// each point where the heading turns by at least the angle threshold
// (degrees); a position nearer than the distance threshold (metres) plus
// the extra distance to the last kept point is dropped.
class CPositionFilter {
 public:
  void Configure(int angleDegrees, int distanceMetres);
  // True when a point is reported; it is then in `position` (a corner
  // replaces the position handed in).
  bool Accept(kxPosition_t& position, int extraMetres);

 private:
  int m_angle = 15, m_distance = 20;
  int m_kept = 0;                  // positions kept since Configure
  kxPosition_t m_reported{0, 0};   // the last point reported
  kxPosition_t m_reference{0, 0};  // the last point kept
};

// Thins `count` positions into at most `limit` - 1 out slots plus the last
// position; raises the corner angle by 5 degrees (to 180 at most) while
// too many corners remain. The number of positions written; 0 for a limit
// below 2.
int ThinPath(const kxPosition_t* positions, int count, kxPosition_t* out, int limit);

// Local time minus UTC now, in 100 ns units.
int64_t GetLocalTimeOffset();
void UtcToLocalSystemTime(SYSTEMTIME* out, const FILETIME& utc);
// The date in the active profile's date format, then " hh:mm am" (format
// 0), " hh:mm" (formats 1 and 2) or nothing (any other).
std::u16string FormatDateTime(const SYSTEMTIME& when, int32_t timeFormat);
