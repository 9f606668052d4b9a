// Guidance across country along a line of points toward its last point:
// from each accepted fix, the distance, bearing and time to the next point
// (the target) and to the destination, the cross-track distance from the
// current leg, the progress and speed made good along it, and whether the
// target was approached, reached or passed. Used from one thread only.
#pragma once

#include <cstdint>

#include "lineutil/ovncline.h"
#include "ovnguidancerecords.h"
#include "ovnldprecords.h"

// Thresholds handed in by the guidance manager.
struct ovnThresholdParams_t {
  uint32_t m_nOffCourseDistance = 0;  // metres; off-course event at or above
  uint32_t m_nUnused = 0;
  uint32_t m_nApproachDistance = 0;  // metres; approach radius below 9 m/s
  uint32_t m_nMinimumSpeed = 0;      // m/s; a fix unchanged in one coordinate needs more
};

// Publish states.
#define OVN_PTP_STATE_OFF 0
#define OVN_PTP_STATE_UPDATE 1
#define OVN_PTP_STATE_EVENT 4
#define OVN_PTP_STATE_EVENT_UPDATE 5

// Guidance event bits.
#define OVN_GUID_EVENT_UPDATE 0x002u
#define OVN_GUID_EVENT_APPROACH 0x004u
#define OVN_GUID_EVENT_TARGET_REACHED 0x010u
#define OVN_GUID_EVENT_DEST_REACHED 0x020u
#define OVN_GUID_EVENT_OFF_COURSE 0x200u
#define OVN_GUID_EVENT_MOVING_AWAY 0x400u

// GetNavData ids; each value is written little-endian byte by byte.
enum ovnPtpNavDataId : int32_t {
  OVN_PTP_BEARING_TO_DEST = 0,
  OVN_PTP_BEARING_TO_TARGET = 1,
  OVN_PTP_DIST_TO_TARGET = 2,
  OVN_PTP_DIST_TO_DEST = 3,
  OVN_PTP_TIME_TO_TARGET = 4,
  OVN_PTP_TIME_TO_DEST = 5,
  OVN_PTP_CROSS_TRACK = 6,
  OVN_PTP_TARGET_INDEX = 8,
  OVN_PTP_TARGET_NAME = 9,          // the name's bytes, no terminator
  OVN_PTP_TARGET_NAME_LENGTH = 10,  // 2 bytes
  OVN_PTP_GUIDANCE_DATA = 11,       // into an ovnOffRoadGuidanceData_t
  OVN_PTP_LEG_PROGRESS = 13,
  OVN_PTP_SPEED_MADE_GOOD = 14,  // the float's bits
};

class ovnCPointToPointImpl;

// Every operation answers 0 or -1 (and posts the failure).
class ovnCPointToPointGuidance {
 public:
  ovnCPointToPointGuidance();
  ~ovnCPointToPointGuidance();
  ovnCPointToPointGuidance(const ovnCPointToPointGuidance&) = delete;
  ovnCPointToPointGuidance& operator=(const ovnCPointToPointGuidance&) = delete;

  // Starts along a copy of the line (at least one point).
  int32_t SetGuidanceModeOn(const ovnCLine* line);
  int32_t SetGuidanceModeOff();
  int32_t SetThresholdParams(const ovnThresholdParams_t* params);
  int32_t SetPVT(const ovnDetailedPVTData_t* pvt);
  int32_t GetNavData(void* destination, int32_t id);
  int32_t GetPublishState(uint32_t* state);
  int32_t GetGuidanceEvent(uint32_t* events);

 private:
  ovnCPointToPointImpl* m_pImpl;
};
