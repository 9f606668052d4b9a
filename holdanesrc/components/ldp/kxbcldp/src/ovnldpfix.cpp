// Fix processing of the location data provider: completing a fix from the
// sentences seen, the stationary and course filters, the last-good-position
// fill and the publication of one fix.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ce/clock.h"
#include "ce/devicewide.h"
#include "coords/intgeom.h"
#include "ldp/ovnbcldp.h"
#include "ldp/ovnldpthread.h"

namespace {
// Also the lower end of the course blend in SmoothCourse, where the weight of a new course reaches
// 0.
constexpr float kStationarySpeed = 0.5f;  // m/s
// Caps the weight of the old mean: at 600 samples a new position still counts 1/601, so the mean
// never freezes.
constexpr uint32_t kMaxMeanSamples = 600;
// A position this far from the mean counts as movement and ends the averaging.
constexpr double kStationaryRadius = 4.0;  // metres
constexpr float kCourseRestart = 20.0f;    // seconds without an update
// 7 * 86400, added when the time of week has started again from 0.
constexpr float kWeekSeconds = 604800.0f;
}  // namespace

// Closes one receiver cycle. The sentences seen decide whether it counts as a fix and what has to
// be estimated; a fix is then filtered, matched and published. Returns 1 for a fix and 0 for a
// cycle without enough sentences. The working records and flags are cleared in both cases, so
// nothing leaks into the next cycle.
int32_t ovnBCLdp::FixComplete() {
  // The fix state is the receiver's own for this cycle (GGA quality, else
  // RMC status): a cycle without a fix publishes one that is not valid.
  bool counts = false;
  const bool valid = m_Position.m_nFixState == OVN_FIX_STATE_VALID;
  if (m_bGgaSeen != 0 && (m_bRmcSeen != 0 || m_bVtgSeen != 0)) {
    counts = true;
    if (m_bGsaSeen == 0) {
      // Without GSA the DOPs are estimated from the HDOP.
      const double hdop = m_DetailedPVT.m_fDop[OVN_DOP_HDOP];
      // Fixed ratios: an HDOP of 1.0 gives PDOP 1.6 and VDOP 1.3.
      m_DetailedPVT.m_fDop[OVN_DOP_PDOP] = static_cast<float>(hdop * 1.6);
      m_DetailedPVT.m_fDop[OVN_DOP_VDOP] = static_cast<float>(hdop * 1.3);
      const bool flat = m_Position.m_dAltitude == 0.0 && m_DetailedPVT.m_nSatsUsed <= 5;
      // Three bytes are the two letters and the closing zero.
      std::memcpy(m_DetailedPVT.m_szStatus, !valid ? "NA" : flat ? "2D" : "3D", 3);
    }
  } else if (m_bRmcSeen != 0 && m_bGsaSeen != 0) {
    counts = true;
    // With GSA present, a fix that used no satellites is not believed. A state of NONE stays NONE,
    // so LOST is kept for a receiver that had reported something before.
    if (!valid || m_DetailedPVT.m_nSatsUsed == 0) {
      if (m_Position.m_nFixState != OVN_FIX_STATE_NONE) m_Position.m_nFixState = OVN_FIX_STATE_LOST;
      m_PVT.m_nFixMode = OVN_FIX_MODE_NONE;
    } else {
      m_PVT.m_nFixMode = OVN_FIX_MODE_GPS;
    }
  } else if (m_bRmcSeen != 0) {
    // RMC alone: a fix without altitude.
    counts = true;
    m_PVT.m_nFixMode = valid ? OVN_FIX_MODE_GPS : OVN_FIX_MODE_NONE;
    m_DetailedPVT.m_nFixQuality = m_PVT.m_nFixMode;
    std::memcpy(m_DetailedPVT.m_szStatus, valid ? "2D" : "NA", 3);
  }
  if (counts) {
    // One load of the fix's time for every step below (only SetGPSTime,
    // on this thread, changes it).
    const ovnGPSTime_t time = FixTime(nullptr);
    // The filter comes first, so that matching and publication both see the smoothed position and
    // course.
    StationaryFilter(&time);
    PublishPlaybackTime();
    // Has to run before PublishFix, because it moves the fix onto the road. The later MatchFix
    // then returns at once, as the fix is already marked as matched.
    if (m_bOnDemand != 0) MatchOnDemand(&time);
    PublishFix(&time);
    MatchFix(&time);
    // Supplies an unmatched result where the engine gave none, and leaves an engine result alone.
    RawMatchResult(true, &time);
  }
  ResetWorkingRecords();
  ClearFixFlags();
  return counts ? 1 : 0;
}

// Lets the steps of one fix share a single loaded time; a null pointer loads the stored one.
ovnGPSTime_t ovnBCLdp::FixTime(const ovnGPSTime_t* time) {
  if (time != nullptr) return *time;
  ovnGPSTime_t loaded;
  m_GpsTimeData.Load(loaded);
  return loaded;
}

// Holds a standing unit still: below 0.5 m/s the speed is set to 0 and the position replaced by a
// running mean. Fixes that are not valid are left alone and do not touch the mean.
void ovnBCLdp::StationaryFilter(const ovnGPSTime_t* time) {
  if (m_Position.m_nFixState != OVN_FIX_STATE_VALID) return;
  FillPositionFromCache(m_Position);
  float speed = m_PVT.m_fSpeed;
  if (speed < kStationarySpeed) {
    m_PVT.m_fSpeed = 0.0f;
    speed = 0.0f;
    if (m_nMeanCount == 0) {
      m_dMeanLongitude = m_Position.m_dLongitude;
      m_dMeanLatitude = m_Position.m_dLatitude;
      m_dMeanAltitude = m_Position.m_dAltitude;
      m_nMeanCount = 1;
    } else {
      if (m_nMeanCount > kMaxMeanSamples) m_nMeanCount = kMaxMeanSamples;
      // The comparison is made in 1/100000 degree, the unit of the map coordinates.
      const kxPosition_t mean(static_cast<int32_t>(m_dMeanLongitude * 100000.0),
                              static_cast<int32_t>(m_dMeanLatitude * 100000.0));
      const kxPosition_t here(static_cast<int32_t>(m_Position.m_dLongitude * 100000.0),
                              static_cast<int32_t>(m_Position.m_dLatitude * 100000.0));
      if (ovnPositionDistanceDouble(mean, here) < kStationaryRadius) {
        // Weights for the running mean: with 3 samples so far the old mean counts 3/4 and the new
        // position 1/4.
        const float n = static_cast<float>(m_nMeanCount);
        const float w = n / (n + 1.0f);
        const double c = 1.0 / (static_cast<double>(m_nMeanCount) + 1.0);
        m_dMeanLongitude = w * m_dMeanLongitude + c * m_Position.m_dLongitude;
        m_dMeanLatitude = w * m_dMeanLatitude + c * m_Position.m_dLatitude;
        m_dMeanAltitude = w * m_dMeanAltitude + c * m_Position.m_dAltitude;
        m_Position.m_dLongitude = m_dMeanLongitude;
        m_Position.m_dLatitude = m_dMeanLatitude;
        m_Position.m_dAltitude = m_dMeanAltitude;
        ++m_nMeanCount;
      } else {
        // The fix that broke out goes on unaveraged, and the next slow fix starts a new mean.
        m_nMeanCount = 0;
      }
    }
  } else {
    m_nMeanCount = 0;
  }
  // A standing unit passes speed 0 here, which keeps the last course instead of the receiver's
  // wandering one.
  m_PVT.m_fCourse = SmoothCourse(speed, m_PVT.m_fCourse, time);
}

// Blends the new course into the last one by speed, and returns and keeps the result. The stored
// time serves to notice a gap between updates.
float ovnBCLdp::SmoothCourse(float speed, float course, const ovnGPSTime_t* time) {
  const float t = static_cast<float>(FixTime(time).m_nGPSSeconds);
  float dt = 1.0f;
  // Measures across the week's end: 604799 followed by 1 gives 604801 - 604799 = 2 seconds. With a
  // negative stored time dt stays at 1, so no restart is made.
  if (t >= 0.0f && m_fCourseTime >= 0.0f)
    dt = (t < m_fCourseTime ? t + kWeekSeconds : t) - m_fCourseTime;
  // After more than 20 seconds the old course says nothing about the present one, so the blend
  // starts from the new course.
  if (dt > kCourseRestart) m_fSmoothedCourse = course;

  float f = 0.0f;
  // The new course's weight rises from 0 at 0.5 m/s through 0.5 at 0.75 m/s to 1 at 1 m/s.
  if (speed > 1.0f)
    f = 1.0f;
  else if (speed >= kStationarySpeed)
    f = 2.0f * speed - 1.0f;
  // Where the two courses lie on either side of north, the smaller one is raised by 360 so that
  // the blend takes the short way. With 350, 20 and weight 0.5 it gives 175 + 190 = 365, which
  // becomes 5 below.
  const float d = m_fSmoothedCourse - course;
  float next = 0.0f;
  if (d > 180.0f)
    next = (1.0f - f) * m_fSmoothedCourse + f * (course + 360.0f);
  else if (d < -180.0f)
    next = (1.0f - f) * (m_fSmoothedCourse + 360.0f) + f * course;
  else
    next = (1.0f - f) * m_fSmoothedCourse + f * course;
  if (next > 360.0f) next -= 360.0f;
  m_fSmoothedCourse = next;
  m_fCourseTime = t;
  return next;
}

// Stores the working fix in the data objects and pushes those that have a consumer. A cycle
// without a position goes out with the last known one, which FillPositionFromCache puts in.
void ovnBCLdp::PublishFix(const ovnGPSTime_t* time) {
  FillPositionFromCache(m_Position);
  m_PositionData.Store(m_Position);
  if ((m_nConsumerMarks & LDP_MARK_POSITION) != 0)
    PublishOncePerFix(LDP_POSITION_DATA_ID, m_bPositionPublished);

  m_PVT.m_Position = m_Position;
  m_PVT.m_Time = FixTime(time);
  m_PVTData.Store(m_PVT);
  // The PVT's publication saves the last position from the detailed
  // record, so that record takes this fix first.
  m_DetailedPVT.m_PVT = m_PVT;
  m_DetailedPVTData.Store(m_DetailedPVT);
  if ((m_nConsumerMarks & LDP_MARK_PVT) != 0) PublishOncePerFix(LDP_PVT_DATA_ID, m_bPVTPublished);
  if ((m_nConsumerMarks & LDP_MARK_DETAILED_PVT) != 0)
    PublishOncePerFix(LDP_DETAILED_PVT_DATA_ID, m_bDetailedPublished);

  // The satellite status is rebuilt only once the cycle's satellite list is complete.
  if (m_bGsvDone != 0) {
    // Built in its data object, under its lock and then the list's: no
    // record made and copied in.
    m_SatelliteStatusData.WorkOnRecord([this](ovnSatelliteStatusData_t& status) {
      status.m_PVT = m_DetailedPVT;
      // If the list cannot be loaded, an empty one goes out, not the satellites of an earlier fix.
      if (m_SatelliteData.Load(status.m_Sats) != 0) status.m_Sats = ovnSatelliteList_t();
    });
    if ((m_nConsumerMarks & LDP_MARK_SATELLITE_STATUS) != 0)
      PublishOncePerFix(LDP_SATELLITE_STATUS_DATA_ID, m_bStatusPublished);
  }
}

// Builds the engine at the first fix that needs it, since the database handle may come late.
// Without a handle it returns -1, and the next fix tries again.
int32_t ovnBCLdp::CreateEngine() {
  if (m_pMapMatching != nullptr) return 0;
  kxCDbHandle* handle = GetDBHandle();
  if (handle == nullptr) return -1;
  m_MMParams.m_fLeadFactor = static_cast<float>(m_dGpsDelay);
  m_pMapMatching = ovnCMapMatching::Create(handle, &m_MMParams);
  return m_pMapMatching != nullptr ? 0 : static_cast<int32_t>(0x80000001u);
}

// Matches the current fix once, if on-demand mode or a consumer asks for it. Returns 1 when a
// result was stored, and 0 when there was nothing to do or the engine gave none.
int32_t ovnBCLdp::MatchFix(const ovnGPSTime_t* fixTime) {
  if (m_bOnDemand == 0 && (m_nConsumerMarks & LDP_MARK_MAPMATCHING) == 0) return 0;
  if (m_bFixMatched != 0 || m_Position.m_nFixState != OVN_FIX_STATE_VALID) return 0;
  if (m_bEngineEnabled == 0) {
    RawMatchResult(true, fixTime);
    return 1;
  }
  if (CreateEngine() != 0) return 0;
  // The engine must not be given 0/0 as a place, so an empty position is filled from the cache
  // first.
  FillPositionFromCache(m_Position);
  m_PVT.m_Position = m_Position;
  m_DetailedPVT.m_PVT = m_PVT;
  const ovnGPSTime_t time = FixTime(fixTime);
  ovnMMInput_t in;
  in.m_fLatitude = static_cast<float>(m_Position.m_dLatitude);
  in.m_fLongitude = static_cast<float>(m_Position.m_dLongitude);
  in.m_fAltitude = static_cast<float>(m_Position.m_dAltitude);
  in.m_fCourse = m_PVT.m_fCourse;
  in.m_fSpeed = m_PVT.m_fSpeed;
  in.m_fEPE = m_DetailedPVT.m_fEPE;
  in.m_fVDOP = m_DetailedPVT.m_fDop[OVN_DOP_VDOP];
  in.m_fHDOP = m_DetailedPVT.m_fDop[OVN_DOP_HDOP];
  in.m_nSatsUsed = m_DetailedPVT.m_nSatsUsed;
  in.m_nFixQuality = m_DetailedPVT.m_nFixQuality;
  in.m_fTimeOfWeek = static_cast<float>(time.m_nGPSSeconds);
  in.m_nWeek = static_cast<int16_t>(time.m_nGPSWeek);
  m_pMapMatching->ProcessPosition(in);
  ovnMMResult_t result;
  if (m_pMapMatching->GetResult(&result) != 0) return 0;
  FillMatchFromCache(result);
  m_MapMatchingData.Store(result);
  if ((m_nConsumerMarks & LDP_MARK_MAPMATCHING) != 0)
    PublishOncePerFix(LDP_MAPMATCHING_DATA_ID, m_bMatchPublished);
  // Makes later calls in the same cycle, from MatchOnDemand or FixComplete, return without feeding
  // the engine this fix again.
  m_bFixMatched = 1;
  return 1;
}

// The engine's result moves the fix onto the road.
int32_t ovnBCLdp::MatchOnDemand(const ovnGPSTime_t* time) {
  if (MatchFix(time) == 0 || m_pMapMatching == nullptr) return 0;
  ovnMMResult_t result;
  if (m_pMapMatching->GetResult(&result) != 0) return 0;
  FillMatchFromCache(result);
  // Results count in 1/100000 degree, so 4750000 becomes 47.5.
  m_Position.m_dLatitude = result.m_nLatitude * 0.00001;
  m_Position.m_dLongitude = result.m_nLongitude * 0.00001;
  m_Position.m_dAltitude = result.m_fAltitude;
  m_PVT.m_fCourse = result.m_nHeading;
  m_PVT.m_fSpeed = result.m_nSpeed;
  return 1;
}

// Makes a fix from one step of the simulator and publishes it through the same data objects and
// flags as a receiver's fix. If the simulator gives no step, it returns -1 and nothing is stored.
int32_t ovnBCLdp::SimulationFix() {
  ClearFixFlags();
  ovnMMResult_t result;
  if (m_Simulator.Tick(&result) < 0) return -1;
  FillMatchFromCache(result);
  m_MapMatchingData.Store(result);
  m_bFixMatched = 1;
  if ((m_nConsumerMarks & LDP_MARK_MAPMATCHING) != 0)
    PublishOncePerFix(LDP_MAPMATCHING_DATA_ID, m_bMatchPublished);

  ovnPositionData_t position;
  // Starts from the stored record, so that fields the simulator does not supply keep their values.
  m_PositionData.Load(position);
  position.m_dLongitude = result.m_nLongitude * 0.00001;
  position.m_dLatitude = result.m_nLatitude * 0.00001;
  position.m_dAltitude = result.m_fAltitude;
  m_PositionData.Store(position);
  if ((m_nConsumerMarks & LDP_MARK_POSITION) != 0)
    PublishOncePerFix(LDP_POSITION_DATA_ID, m_bPositionPublished);

  ovnPVTData_t pvt;
  m_PVTData.Load(pvt);
  pvt.m_Position = position;
  pvt.m_fCourse = result.m_nHeading;
  pvt.m_fSpeed = result.m_nSpeed;
  m_PVTData.Store(pvt);

  ovnDetailedPVTData_t detailed;
  std::memcpy(detailed.m_szStatus, "2D", 3);
  detailed.m_PVT = pvt;
  // Quality, DOPs, error and satellite count are fixed figures, as no receiver stands behind this
  // fix.
  detailed.m_nFixQuality = 0;
  detailed.m_fDop[OVN_DOP_HDOP] = 1.0f;
  detailed.m_fDop[OVN_DOP_VDOP] = 1.3f;
  detailed.m_fDop[OVN_DOP_PDOP] = 1.6f;
  detailed.m_nQuality = 99;
  detailed.m_fEPE = 5.0f;
  detailed.m_nSatsUsed = 6;
  m_DetailedPVTData.Store(detailed);
  // After the detailed record: the PVT's publication saves the last position from it.
  if ((m_nConsumerMarks & LDP_MARK_PVT) != 0) PublishOncePerFix(LDP_PVT_DATA_ID, m_bPVTPublished);
  if ((m_nConsumerMarks & LDP_MARK_DETAILED_PVT) != 0)
    PublishOncePerFix(LDP_DETAILED_PVT_DATA_ID, m_bDetailedPublished);
  return 0;
}

// Builds a match result straight from the position, without the engine, so that map-matching
// consumers get one for fixes that cannot be matched.
void ovnBCLdp::RawMatchResult(bool withGpsTime, const ovnGPSTime_t* fixTime) {
  // The engine's result of this fix stands.
  if (m_bMatchPublished != 0 || (m_bFixMatched != 0 && m_pMapMatching != nullptr)) return;
  FillPositionFromCache(m_Position);
  m_PVT.m_Position = m_Position;
  m_DetailedPVT.m_PVT = m_PVT;

  ovnMMUnmatchedFix_t fix{ToUnits(m_Position.m_dLatitude), ToUnits(m_Position.m_dLongitude),
                          static_cast<int32_t>(m_PVT.m_fCourse)};
  ovnMMResult_t result;
  ovnCMapMatching::FillUnmatchedResult(fix, result);
  result.m_fAltitude = static_cast<float>(m_Position.m_dAltitude);
  FillMatchFromCache(result);
  result.m_nSpeed = static_cast<int16_t>(m_PVT.m_fSpeed);
  result.m_nMotion = result.m_nSpeed;
  // The level depends on the fix state alone: 7 for a valid fix and 0 for any other.
  result.m_nSignalLevel = m_Position.m_nFixState == OVN_FIX_STATE_VALID ? 7 : 0;
  if (withGpsTime) {
    const ovnGPSTime_t time = FixTime(fixTime);
    result.m_nGPSWeek = time.m_nGPSWeek;
    result.m_fGPSTimeOfWeek = static_cast<float>(time.m_nGPSSeconds);
  } else {
    result.m_nGPSWeek = 1;
    result.m_fGPSTimeOfWeek = 0.0f;
  }
  FillMatchFromCache(result);
  m_MapMatchingData.Store(result);
  if ((m_nConsumerMarks & LDP_MARK_MAPMATCHING) != 0)
    PublishOncePerFix(LDP_MAPMATCHING_DATA_ID, m_bMatchPublished);
  m_bFixMatched = 1;
}

// Works in both directions: a 0/0 position means "none" and is filled from the cache (returns 0),
// while any other position becomes the new cache (returns 1). Callers must therefore pass only
// positions that may stand as the last known one.
int32_t ovnBCLdp::FillPositionFromCache(ovnPositionData_t& position) {
  if (position.m_dLatitude == 0.0 && position.m_dLongitude == 0.0) {
    position.m_dLongitude = m_dCacheLongitude;
    position.m_dLatitude = m_dCacheLatitude;
    position.m_dAltitude = m_dCacheAltitude;
    return 0;
  }
  m_dCacheLongitude = position.m_dLongitude;
  m_dCacheLatitude = position.m_dLatitude;
  m_dCacheAltitude = position.m_dAltitude;
  return 1;
}

// Same rule as FillPositionFromCache, but with a cache of its own in map units. This is the cache
// RestoreLastPosition tests to see whether a position is already known.
int32_t ovnBCLdp::FillMatchFromCache(ovnMMResult_t& result) {
  if (result.m_nLatitude == 0 && result.m_nLongitude == 0) {
    result.m_nLatitude = m_nCacheMMLatitude;
    result.m_nLongitude = m_nCacheMMLongitude;
    result.m_fAltitude = static_cast<float>(m_dCacheMMAltitude);
    return 0;
  }
  m_nCacheMMLatitude = result.m_nLatitude;
  m_nCacheMMLongitude = result.m_nLongitude;
  m_dCacheMMAltitude = result.m_fAltitude;
  return 1;
}

// Rounds to the nearest unit. The 0.1 pushes the whole number away from zero, so the cast cannot
// cut it to the one before: -1.25 gives -125000, then -125000.1, then -125000.
int32_t ovnBCLdp::ToUnits(double degrees) {
  const double v = std::floor(degrees * 100000.0 + 0.5);
  return degrees >= 0.0 ? static_cast<int32_t>(v + 0.1) : static_cast<int32_t>(v - 0.1);
}

// Empties the fix being built, not the published data. The 0/0 position makes the cache step in at
// the next publication. The fix state in m_Position is left as it is, and PublishReceiverLost
// still reads it after this call.
void ovnBCLdp::ResetWorkingRecords() {
  m_Position.m_dLongitude = 0.0;
  m_Position.m_dLatitude = 0.0;
  m_Position.m_dAltitude = 0.0;
  m_PVT.m_Position.m_dLongitude = 0.0;
  m_PVT.m_Position.m_dLatitude = 0.0;
  m_PVT.m_Position.m_dAltitude = 0.0;
  m_PVT.m_nFixMode = OVN_FIX_MODE_NONE;
  m_PVT.m_fCourse = 0.0f;
  m_PVT.m_fSpeed = 0.0f;
  m_PVT.m_Time = ovnGPSTime_t();
  m_DetailedPVT.m_PVT = m_PVT;
  std::memcpy(m_DetailedPVT.m_szStatus, "NA", 3);
  for (float& dop : m_DetailedPVT.m_fDop) dop = 0.0f;
  m_DetailedPVT.m_nFixQuality = OVN_FIX_MODE_NONE;
  m_DetailedPVT.m_nQuality = 0;
  m_DetailedPVT.m_fEPE = 0.0f;
  m_DetailedPVT.m_nSatsUsed = 0;
}

// Starts the silence count again and arms CheckReceiverSilence, which does nothing before a first
// sentence has come.
void ovnBCLdp::NoteReceiverSentence() {
  m_nLastSentenceTick = GetTickCount();
  m_bReceiverHeard = true;
}

// Returns how long the caller may wait, at most `longest`, and publishes the loss once the
// receiver has been quiet for kReceiverSilenceMs.
uint32_t ovnBCLdp::CheckReceiverSilence(uint32_t longest) {
  // Only a live receiver: a recording and the simulator set their own pace.
  if (!m_bReceiverHeard || m_bNmeaEnabled == 0 || IsPlaying() || m_bSimulationActive != 0) {
    ce::dev::mark_due(0);
    return longest;
  }
  const uint64_t now = ce::clock_now_ms();
  // The 32-bit unsigned difference stays right when the tick count wraps: from 4294967000 to 704
  // is 1000 ms.
  const uint32_t quiet = static_cast<uint32_t>(now) - m_nLastSentenceTick;
  if (quiet < kReceiverSilenceMs) {
    // The device's clock waits at the end of the silence until it is told.
    ce::dev::mark_due(now + (kReceiverSilenceMs - quiet));
    return std::min(longest, kReceiverSilenceMs - quiet);
  }
  if (ReceiverSilenceCounts()) {
    // Disarms the check, so that one silence is reported once and not again before the next
    // sentence.
    m_bReceiverHeard = false;
    PublishReceiverLost();
  }
  ce::dev::mark_due(0);
  return longest;
}

// Publishes a fix that is not valid, so that consumers learn of the loss. The records are emptied
// first, so the last known position goes out from the cache.
void ovnBCLdp::PublishReceiverLost() {
  // The cycle the receiver left open is dropped with the rest.
  ClearFixFlags();
  ResetWorkingRecords();
  m_dEpochTime = -1.0;
  if (m_Position.m_nFixState != OVN_FIX_STATE_NONE) m_Position.m_nFixState = OVN_FIX_STATE_LOST;
  // The unit may have moved during the silence, so the old mean no longer holds.
  m_nMeanCount = 0;
  // Stored before PublishFix, which copies this list into the satellite status.
  m_SatelliteData.Store(ovnSatelliteList_t{});
  if ((m_nConsumerMarks & LDP_MARK_SATELLITES) != 0)
    PublishOncePerFix(LDP_SATELLITE_DATA_ID, m_bSatellitesPublished);
  // Set after ClearFixFlags, which would wipe it; without it PublishFix would leave the old
  // satellite status in place.
  m_bGsvDone = 1;  // an empty sky
  PublishFix();
  RawMatchResult(true);
  ResetWorkingRecords();
  ClearFixFlags();
}

// Opens a new cycle. It clears both what has been published and which sentences were seen, so a
// call in mid-cycle also drops the sentences gathered so far.
void ovnBCLdp::ClearFixFlags() {
  m_bFixMatched = 0;
  m_bTimePublished = m_bPositionPublished = m_bPVTPublished = m_bDetailedPublished = 0;
  m_bMatchPublished = m_bSatellitesPublished = m_bStatusPublished = 0;
  m_bRmcSeen = m_bGgaSeen = m_bGsaSeen = m_bGsvDone = m_bVtgSeen = 0;
}
