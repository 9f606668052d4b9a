// Trip computer.
#include "navinfo/ovncurrenttrip.h"

#include <cstring>
#include <new>

#include "ovnmanager.h"
#include "track/ovntrackmath.h"

namespace {
// Adds up time, distance and speeds from successive position fixes and keeps the result as record
// 0 of a file. Init clears the trip and loads the stored one. After that each Update puts the fix
// on the trip's own time scale, compares it with the previous time and position, and either
// restarts, pauses or advances the totals. Resets change only the trip record: the previous time,
// the last position and the week base carry on.
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kUnsetPosition = 4294967295.0;
constexpr uint8_t kGoodQuality = 50;
constexpr float kMinStep = 1.5f;
constexpr uint16_t kSavePeriod = 600;
constexpr uint32_t kWeek = 604800u;

// Qualities 51 to 254 pass; 255 is excluded although it is above the limit.
bool GoodQuality(const ovnDetailedPVTData_t& pvt) {
  return pvt.m_nQuality > kGoodQuality && pvt.m_nQuality != 255;
}
}  // namespace

ovnCCurrentTrip::ovnCCurrentTrip() { m_Trip = ovnTripData_t(); }

ovnCCurrentTrip::~ovnCCurrentTrip() {
  // Must come before the delete, since Save writes through m_pFile.
  Save();
  delete m_pFile;
}

int32_t ovnCCurrentTrip::Init(const char* fileName) {
  Reset();
  const char* name =
      fileName != nullptr ? fileName : ovnCManager::GetIniValue("ACTIVETRIP", "File");
  // Without a file name the trip still runs, but in memory only: Save then returns 0 and writes
  // nothing.
  if (name == nullptr || *name == 0) return 0;
  std::strncpy(m_szFile, name, sizeof m_szFile - 1);
  delete m_pFile;
  m_pFile = new (std::nothrow) ovnCTripDataFile();
  if (m_pFile == nullptr) return 0;
  m_pFile->Open(m_szFile);
  if (m_pFile->GetCount() > 0) m_Trip = *m_pFile->GetAt(0);
  return 0;
}

int32_t ovnCCurrentTrip::Reset() {
  m_Trip.SetStartTime(OVN_TRIP_UNSET);
  m_Trip.SetLastTime(OVN_TRIP_UNSET);
  m_Trip.SetElapsedTime(0);
  m_Trip.SetDistance(0.0f);
  m_Trip.SetMaxSpeed(0.0f);
  m_Trip.SetAverageSpeed(0.0f);
  m_Trip.SetFlags(0);
  m_Trip.m_szText[0] = 0;
  return 0;
}

int32_t ovnCCurrentTrip::Reset(const ovnTripResetData_t* reset) {
  if (reset == nullptr) return -1;
  if ((reset->m_nMask & 1u) != 0) {
    m_Trip.SetElapsedTime(0);
    m_Trip.SetStartTime(OVN_TRIP_UNSET);
    m_Trip.SetLastTime(OVN_TRIP_UNSET);
  }
  if ((reset->m_nMask & 2u) != 0) m_Trip.SetDistance(0.0f);
  // Clearing the average alone lasts until the next counted fix, when Update works it out again
  // from distance and elapsed time.
  if ((reset->m_nMask & 4u) != 0) m_Trip.SetMaxSpeed(0.0f);
  if ((reset->m_nMask & 8u) != 0) m_Trip.SetAverageSpeed(0.0f);
  return 0;
}

int32_t ovnCCurrentTrip::Pause(uint8_t pause) {
  const uint16_t flags = m_Trip.GetFlags();
  m_Trip.SetFlags(pause == 1 ? static_cast<uint16_t>(flags | OVN_TRIP_PAUSED)
                             : static_cast<uint16_t>(flags & ~OVN_TRIP_PAUSED));
  return 0;
}

int32_t ovnCCurrentTrip::CopyOut(ovnTripData_t* trip) const {
  if (trip == nullptr) return -1;
  *trip = m_Trip;
  return 0;
}

int32_t ovnCCurrentTrip::CopyIn(const ovnTripData_t* trip) {
  if (trip == nullptr) return -1;
  m_Trip = *trip;
  return 0;
}

int32_t ovnCCurrentTrip::Save() {
  if (m_szFile[0] == 0 || m_pFile == nullptr) return 0;
  if (m_pFile->GetCount() > 0)
    *m_pFile->GetAt(0) = m_Trip;
  else
    m_pFile->Add(m_Trip);
  return m_pFile->Save();
}

// The trip's time of a fix: its time of week on the week scale of the trip,
// moved on by whole weeks while it lies more than half a week behind the
// last time seen (a week boundary, or a restart in a later week).
uint32_t ovnCCurrentTrip::WeekTime(uint32_t timeOfWeek) {
  // After a restart there is no previous time yet, so the last time loaded from the file serves as
  // the reference.
  const uint32_t reference =
      m_nPreviousTime != OVN_TRIP_UNSET ? m_nPreviousTime : m_Trip.GetLastTime();
  uint32_t t = timeOfWeek + m_nWeekBase;
  if (reference == OVN_TRIP_UNSET) return t;
  // With reference 604790 and time of week 10, 10 + 302400 is still less, so t becomes 604810 and
  // the base stays at 604800 for later fixes. A step back from 1000 to 990 is left alone. The
  // 64-bit sums cannot wrap, and the second test keeps t below the unset marker.
  while (static_cast<uint64_t>(t) + kWeek / 2 < reference &&
         static_cast<uint64_t>(t) + kWeek < OVN_TRIP_UNSET) {
    m_nWeekBase += kWeek;
    t += kWeek;
  }
  return t;
}

int32_t ovnCCurrentTrip::Update(const ovnDetailedPVTData_t* pvt) {
  if (pvt == nullptr) return -1;
  // Calls 1 to 600 raise the counter and call 601 saves, before its own fix is counted. Calls
  // without a valid fix count too.
  if (m_nFixCounter < kSavePeriod) {
    ++m_nFixCounter;
  } else {
    Save();
    m_nFixCounter = 0;
  }
  const ovnPVTData_t& p = pvt->m_PVT;
  if (p.m_Position.m_nFixState != OVN_FIX_STATE_VALID) return 0;

  const uint32_t t = WeekTime(p.m_Time.m_nGPSSeconds);
  const bool good = GoodQuality(*pvt);
  if (m_dLatitude == kUnsetPosition && m_dLongitude == kUnsetPosition && good) {
    m_dLongitude = p.m_Position.m_dLongitude * kDegToRad;
    m_dLatitude = p.m_Position.m_dLatitude * kDegToRad;
  }
  // Makes the first interval 0, so the time between two runs is not added to a loaded trip.
  if (m_nPreviousTime == OVN_TRIP_UNSET) m_nPreviousTime = t;
  if (m_Trip.GetStartTime() == OVN_TRIP_UNSET) m_Trip.SetStartTime(t);

  const bool running = m_Trip.GetStartTime() != 0 && m_Trip.GetLastTime() >= m_Trip.GetStartTime();
  if (!running) {
    Reset();
    m_Trip.SetStartTime(t);
  } else if ((m_Trip.GetFlags() & OVN_TRIP_PAUSED) != 0) {
    // Moves the start along with the clock so the span stays fixed: start 100, last 500 and t 501
    // give start 101 and last 501, still 400 seconds.
    m_Trip.SetStartTime(m_Trip.GetStartTime() + (t - m_Trip.GetLastTime()));
  } else {
    float d = 0.0f;
    if (good) {
      const double latitude = p.m_Position.m_dLatitude * kDegToRad;
      const double longitude = p.m_Position.m_dLongitude * kDegToRad;
      if (!(latitude == m_dLatitude && longitude == m_dLongitude) &&
          m_dLatitude != kUnsetPosition && m_dLongitude != kUnsetPosition) {
        d = ovnTrackDistance(m_dLatitude, m_dLongitude, latitude, longitude);
        // The old position stays as the reference, so small steps at zero speed are not lost for
        // good: 1.0 is dropped, but 2.0 from the same place is counted.
        if (d < kMinStep && p.m_fSpeed == 0.0f) {
          d = 0.0f;
        } else {
          m_dLatitude = latitude;
          m_dLongitude = longitude;
        }
      }
    }
    const uint32_t elapsed = m_Trip.GetElapsedTime() + (t - m_nPreviousTime);
    m_Trip.SetElapsedTime(elapsed);
    // Guards the division below. Time also runs on through poor fixes, which add no distance and
    // so lower the average.
    if (elapsed != 0) {
      m_Trip.SetDistance(m_Trip.GetDistance() + d);
      m_Trip.SetAverageSpeed(m_Trip.GetDistance() / static_cast<float>(elapsed));
      if (good && p.m_fSpeed > m_Trip.GetMaxSpeed()) m_Trip.SetMaxSpeed(p.m_fSpeed);
    }
  }
  m_Trip.SetLastTime(t);
  m_nPreviousTime = t;
  return 0;
}
