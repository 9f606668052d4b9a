// The trip computer: elapsed time, distance, maximum and average speed of
// the current trip, updated with every detailed PVT, kept across restarts in
// the trip file named by "ACTIVETRIP"/"File" (record 0), written every 601
// updates and when the trip is destroyed.
//
// Times are GPS seconds of week. A time that falls back by more than half a
// week is the next week, not a new trip: the trip's times run on past
// 604800 so its intervals and its running state stay right.
#pragma once

#include <cstdint>

#include "ovnldprecords.h"
#include "ovntripdatafile.h"
#include "ovntripdatarecord.h"

#define OVN_TRIP_UNSET 0xFFFFFFFFu
#define OVN_TRIP_PAUSED 4u

class ovnCCurrentTrip {
 public:
  ovnCCurrentTrip();
  // Saves.
  ~ovnCCurrentTrip();
  ovnCCurrentTrip(const ovnCCurrentTrip&) = delete;
  ovnCCurrentTrip& operator=(const ovnCCurrentTrip&) = delete;

  // Resets, then loads record 0 of the trip file (file name: `fileName`, or
  // the engine's "ACTIVETRIP"/"File" when null). 0.
  int32_t Init(const char* fileName = nullptr);
  int32_t Reset();
  // Bits: 1 times, 2 distance, 4 maximum speed, 8 average speed.
  int32_t Reset(const ovnTripResetData_t* reset);
  int32_t Pause(uint8_t pause);
  int32_t Update(const ovnDetailedPVTData_t* pvt);
  int32_t CopyOut(ovnTripData_t* trip) const;
  int32_t CopyIn(const ovnTripData_t* trip);
  int32_t Save();

 private:
  uint32_t WeekTime(uint32_t timeOfWeek);

  ovnTripData_t m_Trip;
  uint32_t m_nPreviousTime = OVN_TRIP_UNSET;
  double m_dLongitude = 4294967295.0;  // radians; unset
  double m_dLatitude = 4294967295.0;
  ovnCTripDataFile* m_pFile = nullptr;
  char m_szFile[OVN_TRIP_PATH_SIZE] = {};
  uint16_t m_nFixCounter = 0;
  uint32_t m_nWeekBase = 0;  // seconds added to the time of week
};
