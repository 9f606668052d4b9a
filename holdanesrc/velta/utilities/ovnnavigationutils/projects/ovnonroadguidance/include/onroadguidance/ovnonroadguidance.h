// On-road guidance along a computed road route (a route list of directed
// segments and the maneuver list of what to do along it): from each
// map-matching result it follows the route off road toward its start, on
// the road and off road toward the destination, counts down the distances
// and times to the next maneuvers and the destination, moves from maneuver
// to maneuver, recognises via points and arrival, raises off-route events
// and decides when a maneuver is to be announced. Used from the guidance
// thread only (through the guidance manager); no lock of its own.
#pragma once

#include <cstdint>

#include "activeroutetraffic/ovnroutetraffic.h"
#include "explication/ovnmaneuverlist.h"
#include "explication/ovnroutelist.h"
#include "onroadguidance/ovnoffroutedetect.h"
#include "onroadguidance/ovnonroadutility.h"
#include "ovnguidancerecords.h"
#include "soundguidance/ovnsoundguidance.h"

// The settings that on-road guidance copies when it is made. The two item
// arrays are prompt windows (4-byte upper/lower pairs) for ordinary and
// for ramp maneuvers; empty ones leave the built-in windows in force.
struct ovnOnRoadSettings_t {
  int32_t utcOffset = -8;
  int32_t region = 0;
  int32_t unit = 0;
  int32_t reserved = 0;
  uint8_t nameFlag = 0;
  uint8_t notMandatory = 0;  // 1: follow only the advisory maneuvers
  ovnPromptWindow_t* firstItems = nullptr;
  uint16_t firstCount = 0;
  ovnPromptWindow_t* secondItems = nullptr;
  uint16_t secondCount = 0;
  int32_t announceOverride = 0;  // not 0: replaces the announce distance
  int32_t approachOverride = 0;  // not 0: replaces the approach distance

  ovnOnRoadSettings_t() = default;
  ovnOnRoadSettings_t(const ovnOnRoadSettings_t& other) { *this = other; }
  ovnOnRoadSettings_t& operator=(const ovnOnRoadSettings_t& other);
  ~ovnOnRoadSettings_t() { SetItems(nullptr, 0, nullptr, 0); }
  // Copies both arrays into new memory (an empty source gives none).
  void SetItems(const ovnPromptWindow_t* first, uint16_t firstN, const ovnPromptWindow_t* second,
                uint16_t secondN);
};

// Publish states.
#define OVN_ONROAD_STATE_NONE 0
#define OVN_ONROAD_STATE_GUIDING 1
#define OVN_ONROAD_STATE_OFF_ROUTE 2
#define OVN_ONROAD_STATE_PROMPT 3
#define OVN_ONROAD_STATE_REPORT 4
#define OVN_ONROAD_STATE_ARRIVAL 5
#define OVN_ONROAD_STATE_INVALID 6

// Guidance event bits.
#define OVN_ONROAD_EVENT_NEW_MANEUVER 0x0001u
#define OVN_ONROAD_EVENT_UPDATE 0x0002u
#define OVN_ONROAD_EVENT_ANNOUNCE 0x0004u
#define OVN_ONROAD_EVENT_APPROACH 0x0008u
#define OVN_ONROAD_EVENT_VIA_REACHED 0x0010u
#define OVN_ONROAD_EVENT_DEST_REACHED 0x0020u
#define OVN_ONROAD_EVENT_OFF_ROUTE 0x0040u
#define OVN_ONROAD_EVENT_NOT_FOLLOWED 0x0100u
#define OVN_ONROAD_EVENT_ONE_TIME_PROMPT 0x0800u
#define OVN_ONROAD_EVENT_REROUTE 0x1000u
#define OVN_ONROAD_EVENT_BACK_ON_ROUTE 0x2000u

// Maneuver types on-road guidance acts on.
#define OVN_MAN_START_ON_ROAD 1
#define OVN_MAN_START_OFF_ROAD 2
#define OVN_MAN_LEAVE_ROAD 5
#define OVN_MAN_LEAVE_ROAD_AT_END 6
#define OVN_MAN_ARRIVAL 21
#define OVN_MAN_OFF_ROAD_END 22

class ovnCOnRoadGuidance {
 public:
  ovnCOnRoadGuidance(kxCDbHandle* handle, const ovnOnRoadSettings_t* settings);
  ~ovnCOnRoadGuidance();
  ovnCOnRoadGuidance(const ovnCOnRoadGuidance&) = delete;
  ovnCOnRoadGuidance& operator=(const ovnCOnRoadGuidance&) = delete;

  int32_t SetDBHandle(kxCDbHandle* handle);
  int32_t SetGuidanceModeOn(ovnCRouteList* route, ovnCManeuverList* maneuvers);
  int32_t SetGuidanceModeOff();
  int32_t SetPosition(const ovnMMResult_t* result);
  int32_t GetPublishState(uint32_t* state);
  int32_t GetGuidanceEvents(int32_t* events);
  int32_t GetGuidanceData(ovnOnRoadGuidanceData_t* data);
  int32_t GetSoundGuidanceInput(ovnSoundGuidanceInput_t* input, uint8_t flag);
  int32_t GetRerouteParameters(ovnRerouteParamData_t* params);
  int32_t SetRouteComplete();
  int32_t GetLastOnRouteIndex(int32_t* index);
  int32_t SetTrafficOnRoute(const ovnCImpactList* impacts);
  int32_t SetGuidanceMode(int32_t mode);
  int32_t SetStartPost(uint32_t first, uint32_t second, uint32_t third, const ovnLocus_t& locus);
  int32_t PauseRouteGuidance();
  int32_t ResumeRouteGuidance();
  int32_t SetUtcOffset(int32_t hours);
  int32_t SetRegion(int32_t region);
  int32_t SetDistanceUnit(int32_t unit);
  int32_t SetNameFlag(int32_t flag);
  int32_t SetNotMandatory(int32_t flag);

  // For the owner's checks.
  bool IsOn() const { return m_bOn; }
  bool HasSession() const { return m_pSession != nullptr; }
  int32_t GetStage() const { return m_nStage; }
  int32_t GetThreshold(int32_t n) const { return m_Thresholds[n]; }
  const ovnOnRoadSettings_t& Settings() const { return m_Settings; }
  uint8_t GetPromptMask() const { return m_nPromptMask; }

 private:
  void Reset(bool clearResult);
  bool Advisory() const { return m_Settings.notMandatory == 1; }
  uint16_t Tracked() const {
    return Advisory() ? m_Data.m_nFirstManeuver : m_Data.m_nSecondManeuver;
  }
  ovnOnRdTimeDist_t& TrackedPair() { return Advisory() ? m_Data.m_First : m_Data.m_Second; }
  static bool Real(uint16_t index) { return index != 0 && index != OVN_NO_MANEUVER; }
  ovnCManListElement* Maneuver(uint32_t index);
  uint32_t ManeuverCount();
  uint16_t LastManeuver();
  kxPosition_t Position() const { return kxPosition_t(m_MM.m_nLongitude, m_MM.m_nLatitude); }
  bool Matched() const { return m_MM.m_nStatus == OVN_MM_STATUS_ON_ROAD; }
  int32_t StraightDistanceTo(uint32_t maneuver);
  int32_t TimeFor(int32_t distance) const;
  void RecomputeAverageSpeed();
  void OfferStoredResult();
  int32_t UpdateVGState();
  bool OffRoadStartStage();
  bool OnRoadStage(bool* failed);
  void OffRoadEndStage();
  int32_t OffRoadEndTransition(uint16_t index);
  void OffRoadStartPair();
  void LocateManeuverAhead();
  int32_t OnRouteStep(bool relocated, uint16_t secondAtStart);
  void ManeuverStep(uint16_t* index, ovnOnRdTimeDist_t* pair, uint16_t candidate);
  void OffRouteStep(bool detectorOffRoute);
  bool ArrivalTest(uint16_t index);
  bool ViaTest(uint16_t index);
  bool IsPositionTooFarFromRouteStartSegment();
  void CopyTrackedManeuver();
  uint16_t FirstAdvisoryFrom(uint16_t from);
  void LoadThresholds();
  uint32_t GenerateAudibleGuidance(uint16_t index, int32_t promptDistance, int32_t element);
  void NotePrompt(const ovnCManListElement& maneuver, uint32_t* answer);

  ovnOnRoadSettings_t m_Settings;
  kxCDbHandle* m_pHandle = nullptr;
  kxCDbSession* m_pSession = nullptr;
  bool m_bOn = false;
  ovnCRouteList* m_pRoute = nullptr;
  ovnCManeuverList* m_pManeuvers = nullptr;
  ovnMMResult_t m_MM;
  int32_t m_nStage = 1;
  uint32_t m_nState = OVN_ONROAD_STATE_NONE;
  int32_t m_nMode = 0;
  int32_t m_Thresholds[25] = {};
  int32_t m_nCurrent = -1;
  int32_t m_nPrevious = 0;
  bool m_bRouteComplete = false;
  bool m_bRouteCompleteNote = false;
  int32_t m_nTravelled = 0;
  int16_t m_Speeds[10] = {};
  int32_t m_nSpeedAt = 0;
  int16_t m_nAverageSpeed = 0;
  bool m_bUpdated = false;
  bool m_bPositionValid = false;
  bool m_bGoodSignal = false;
  bool m_bOffRouteFlag = false;
  uint32_t m_nOffRouteWord = 0;
  bool m_bArrived = false;
  bool m_bViaReached = false;
  int32_t m_nViaIndex = -1;
  bool m_bLastManeuverFlag = false;
  int32_t m_nTooFarCount = 0;
  int32_t m_nOffRoadEndFixes = 0;
  int32_t m_nOffRoadEndMetres = 0;
  int32_t m_nMatchedEndFixes = 0;
  ovnRerouteParamData_t m_Reroute;
  uint32_t m_StartPost[3] = {};
  ovnLocus_t m_StartLocus;
  ovnCImpactList m_Impacts;
  ovnCOffRouteDetect* m_pDetector = nullptr;
  ovnOnRoadGuidanceData_t m_Data;
  // Prompts.
  uint8_t m_nPromptMask = 255;
  uint16_t m_nMaskIndex = 0;
  bool m_bPromptsEnabled = false;
  bool m_bSoundPending = false;
  bool m_bType9Given = false, m_bType34Given = false, m_bType22Given = false;
  bool m_bAnnounced = false, m_bLastAnnounced = false;
  bool m_bOnRouteSeen = false;
};
