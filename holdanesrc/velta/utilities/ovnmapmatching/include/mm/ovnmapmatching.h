// Map matching: the parameter block with one profile per mode, the input of
// one fix, the engine's per-fix records and the facade through which the
// location data provider drives it. The engine (mm/ovnmmengine.h) ties each
// fix to a road segment over the provider thread's map database; turned off
// (LDP_ENGINE_OFF_ID) or without a database, the provider builds an
// unmatched result for every fix with `FillUnmatchedResult`.
#pragma once

#include <cstdint>

#include "kx/segid.h"
#include "ovnguidancerecords.h"

class kxCDbHandle;

// Modes, indexing the profiles.
#define OVN_MM_MODE_OFF 0
#define OVN_MM_MODE_VEHICLE 1
#define OVN_MM_MODE_PEDESTRIAN 2
#define OVN_MM_MODE_BICYCLE 3
#define OVN_MM_MODE_MOPED 4
#define OVN_MM_MODE_POINT_TO_POINT 5
#define OVN_MM_MODE_COUNT 6

// Map-matching state word.
#define OVN_MM_STATE_NO_FIX 0
#define OVN_MM_STATE_OFF_ROAD 2
#define OVN_MM_STATE_ON_ROAD 3
#define OVN_MM_STATE_GPS_LOST 4

struct ovnMMProfile_t {
  int16_t DistBetweenSegSearch;  // metres travelled between nearby-road searches
  int16_t SegSearchDist;         // search radius, metres
  int16_t MinSegmentFom;         // hundredths of a score point
  uint8_t HeadingDeviation;
  uint8_t m_nSpare;
};

struct ovnMMParams_t {
  uint16_t m_nTreePoolSize;
  int16_t m_nTurnStartHeading;
  int16_t m_nTurnStartDistance;
  int16_t m_nTurnProgressHeading;
  int16_t m_nTurnProgressDistance;
  int16_t m_nFalseTurnDistance;
  int16_t m_nMaxTurnDistance;
  int16_t m_nEndLookAhead;
  uint8_t m_nSpare1;
  uint16_t m_nWinding[3];
  uint8_t m_nWeightsA[5];
  uint8_t m_nWeightsB[5];
  uint8_t m_nWeightsC[5];
  uint8_t m_nMatchThreshold;
  uint8_t m_nHeadingDeviation;
  uint16_t m_nSpare2;
  uint16_t m_nDistanceBoost;
  uint16_t m_nMinSegmentFom;
  uint8_t m_nSpare3;
  uint16_t m_nCompMinSegLength;
  uint16_t m_nCompMinTravel;
  uint8_t m_nCompShare;
  uint8_t m_nCompMaxDistFom;
  uint8_t m_nSpare4;
  uint16_t m_nCompMinDistToFix;
  float m_fLeadFactor;  // seconds
  int32_t m_nLeadFullSpeed;
  int32_t m_nLeadMinSpeed;
  int32_t m_nLeadMaxHeadingChange;
  uint8_t m_nLockScore;
  uint8_t m_nLockMargin;
  uint8_t m_nLockTreeSize;
  uint8_t m_nLockAssocRamp;
  uint8_t m_nLockAssocWinding;
  uint8_t m_nLockAssoc;
  uint16_t m_nLockOffset;
  uint16_t m_nLockRemaining;
  uint8_t m_nLowScoreLimit;
  uint8_t m_nLowScoreFixes;
  int16_t m_nDistBetweenSegSearch;
  int16_t m_nSegSearchDist;
  uint16_t m_nRouteBonusBase;
  uint16_t m_nRouteHeadingWindow;
  uint16_t m_nRouteSpeedThreshold;
  float m_fRouteFactorBase;
  float m_fRouteFactorHeading;
  float m_fRouteFactorRoundabout;
  float m_fRouteWeakFix;
  float m_fRouteFastRoad;
  ovnMMProfile_t m_Profiles[OVN_MM_MODE_COUNT];
};

// One fix as the provider hands it over.
struct ovnMMInput_t {
  int32_t m_nSatsUsed = 0;
  int32_t m_nFixQuality = 5;  // 0 GPS, 1 differential, 5 none
  float m_fTimeOfWeek = 0.0f;
  int16_t m_nWeek = 0;
  float m_fLatitude = 0.0f;  // degrees
  float m_fLongitude = 0.0f;
  float m_fAltitude = 0.0f;
  float m_fCourse = 0.0f;
  float m_fSpeed = 0.0f;
  float m_fPositionError = 0.0f;
  float m_fEPE = 0.0f;
  float m_fVDOP = 0.0f;
  float m_fHDOP = 0.0f;
};

struct ovnGpsFOMs_t {
  int32_t m_nState = 0;  // 0 none yet, 1 valid, 2 no fix, 3 fix quality 4
  uint16_t byGPSPositionFOM = 0;
  uint16_t byGPSVelocityFOM = 0;
  uint16_t byGPSHeadingFOM = 0;
};

struct ovnMMPosition_t {
  kxPosition_t m_Position{0, 0};  // map units
  uint16_t m_nPositionFOM = 0;
  int16_t m_nSpare = 0;
  float m_fInterval = 0.0f;  // seconds
  float m_fTimeOfWeek = 0.0f;
  int16_t m_nSpeed = 0;
  int16_t m_nHeading = 0;
  int16_t m_nAdvanced = 0;
  int16_t m_nHeadingFOM = 0;
  int16_t m_nVelocityFOM = 0;
  int16_t m_nHeadingChange = 0;  // 0..180
  int16_t m_nAdvancedTwo = 0;
  int32_t m_nSpare2 = 0;
  int32_t m_nMode = 0;
};

struct ovnMMLastFix_t {
  kxPosition_t m_Position{0, 0};
  int16_t m_nHeading = 0;
  int16_t m_nSpeed = 0;
  int16_t m_nAdvanced = 0;
  int16_t m_nSpare = 0;
  uint32_t m_nTimeOfWeekBits = 0;  // float bits
};

// What FillUnmatchedResult needs of a fix.
struct ovnMMUnmatchedFix_t {
  int32_t m_nLatitude;  // 1e-5 degree
  int32_t m_nLongitude;
  int32_t m_nCourse;  // degrees
};

class ovnCMapMatchingImpl;
class ovnCRouteList;
struct ovnLocus_t;

class ovnCMapMatching {
 public:
  // The engine over the handle's map database (none: raw results only) and
  // a copy of the parameters (null: the defaults); null when memory fails.
  static ovnCMapMatching* Create(kxCDbHandle* handle, const ovnMMParams_t* params);
  void Destroy();

  int32_t SetDBHandle(kxCDbHandle* handle);
  int32_t SetMode(int32_t mode);
  int32_t Reset();
  int32_t SetRouteList(ovnCRouteList* list);
  int32_t ClearRouteList();
  int32_t ProcessPosition(const ovnMMInput_t& input);
  int32_t GetResult(ovnMMResult_t* result);
  int32_t PeekResult(ovnMMResult_t* result);
  int32_t GetMatchedSegment(ovnMMSegment_t* segment);
  int32_t GetMatchedLocus(ovnMMEngineSegment_t* locus);
  int32_t GetMatchedPosition(kxPosition_t* position);
  // The status, then the spare word.
  int32_t GetMatchStatus(int32_t* status);
  int32_t GetDistanceAdvanced(int16_t* metres);
  int32_t GetMatchedHeading(int16_t* heading);
  int32_t GetMatchedSpeed(int16_t* speed);
  uint8_t IsRouteActive();
  int32_t SetUnmatchedPosition(int32_t longitude, int32_t latitude, int16_t heading);
  ovnCMapMatchingImpl* GetImpl() const { return m_pImpl; }

  // A status-2 result at the fix: segment and locus zeroed, positions and
  // headings from the fix, nothing advanced, no signal figure of merit.
  static int32_t FillUnmatchedResult(const ovnMMUnmatchedFix_t& fix, ovnMMResult_t& result);
  static int32_t InitDefaultParams(ovnMMParams_t& params);
  // Profile name of a mode ("MM_Off" ... "MM_PointToPoint"); null outside 0..5.
  static const char* GetProfileName(int32_t mode);

 private:
  ovnCMapMatching() = default;
  ~ovnCMapMatching() = default;
  ovnCMapMatchingImpl* m_pImpl = nullptr;
};
