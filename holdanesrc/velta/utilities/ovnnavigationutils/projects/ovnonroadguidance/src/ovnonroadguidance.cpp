/*
 * Follows a map-matched position along a route and its maneuver list, turning fixes into a
 * guidance state, remaining distances and times, and prompts. SetGuidanceModeOn binds the lists,
 * SetPosition stores a fix, GetPublishState does the work through UpdateVGState, and
 * GetGuidanceData hands out the result, so the calls belong in that order. UpdateVGState runs the
 * stage held in m_nStage: 0 for the off-road way to the road's start, 1 for the road, 2 for the
 * off-road end. The stages share m_Data (tracked maneuver indices with their distances) and
 * m_nCurrent, the route element in use, negative when there is none. The two lists are held by
 * pointer and not deleted here, so they must outlive the run.
 */
#include "onroadguidance/ovnonroadguidance.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "coords/intgeom.h"
#include "ovnerrorlog.h"
#include "vsi/areasearch.h"
#include "vsi/segments.h"

namespace {

const char kSource[] =
    "holdanesrc/velta/utilities/ovnnavigationutils/projects/ovnonroadguidance/private/"
    "ovnonroadguidimpl";

// The line number expands where the macro is used, so the log tells apart posts that share
// kSource.
#define POST(message) ovnErrorLogPost(kSource, __LINE__, (message))

// Thresholds 1..24 by guidance mode (index 0 unused).
constexpr int32_t kThresholds[2][25] = {
    {0,   805, 320, 320, 452,  4,    50,   16000, 10,   60,   800, 50, 30,
     100, 50,  200, 50,  1000, 1000, 3200, 3200,  1600, 3200, 5,   800},
    {0, 30, 4, 4, 6, 0, 2, 360, 0, 0, 18, 3, 1, 6, 3, 5, 5, 22, 22, 72, 72, 36, 72, 0, 18},
};

// The final off-road leg beyond the road's end; none in this system.
constexpr int32_t kFinalLegDistance = 0;
constexpr int32_t kFinalLegTime = 0;

}  // namespace

ovnOnRoadSettings_t& ovnOnRoadSettings_t::operator=(const ovnOnRoadSettings_t& other) {
  if (this == &other) return *this;
  utcOffset = other.utcOffset;
  region = other.region;
  unit = other.unit;
  reserved = other.reserved;
  nameFlag = other.nameFlag;
  notMandatory = other.notMandatory;
  announceOverride = other.announceOverride;
  approachOverride = other.approachOverride;
  SetItems(other.firstItems, other.firstCount, other.secondItems, other.secondCount);
  return *this;
}

// Deep-copies both lists. A null pointer or a count of 0 is stored as null with count 0, so the
// pointer and its count stay consistent.
void ovnOnRoadSettings_t::SetItems(const ovnPromptWindow_t* first, uint16_t firstN,
                                   const ovnPromptWindow_t* second, uint16_t secondN) {
  auto copy = [](const ovnPromptWindow_t* items, uint16_t n) -> ovnPromptWindow_t* {
    if (items == nullptr || n == 0) return nullptr;
    auto* out = new ovnPromptWindow_t[n];
    std::memcpy(out, items, n * sizeof(ovnPromptWindow_t));
    return out;
  };
  // Both copies are made before the old arrays are freed, so the arguments may point at this
  // object's own lists.
  ovnPromptWindow_t* a = copy(first, firstN);
  ovnPromptWindow_t* b = copy(second, secondN);
  delete[] firstItems;
  delete[] secondItems;
  firstItems = a;
  firstCount = a != nullptr ? firstN : 0;
  secondItems = b;
  secondCount = b != nullptr ? secondN : 0;
}

ovnCOnRoadGuidance::ovnCOnRoadGuidance(kxCDbHandle* handle, const ovnOnRoadSettings_t* settings)
    : m_pHandle(handle) {
  // Reset comes first so that it cannot disturb what follows; LoadThresholds comes last because it
  // reads the overrides from the copied settings.
  Reset(true);
  if (settings != nullptr) m_Settings = *settings;
  if (handle != nullptr) {
    m_pSession = new kxCDbSession(handle);
  } else {
    POST("DB Handle is null. SegmentQuery object not created.");
  }
  LoadThresholds();
}

ovnCOnRoadGuidance::~ovnCOnRoadGuidance() {
  delete m_pSession;
  delete m_pDetector;
}

// Returns all per-run state to its start values but leaves m_bOn, m_nStage, the settings and the
// session alone. With clearResult false the last fix survives, which lets SetGuidanceModeOn replay
// it.
void ovnCOnRoadGuidance::Reset(bool clearResult) {
  delete m_pDetector;
  m_pDetector = nullptr;
  m_nState = OVN_ONROAD_STATE_NONE;
  m_Data = ovnOnRoadGuidanceData_t();
  m_Reroute = ovnRerouteParamData_t();
  m_pRoute = nullptr;
  m_pManeuvers = nullptr;
  m_bRouteComplete = false;
  m_nTravelled = 0;
  std::fill(std::begin(m_Speeds), std::end(m_Speeds), 0);
  m_nSpeedAt = 0;
  m_nAverageSpeed = 0;
  m_bUpdated = m_bPositionValid = m_bGoodSignal = false;
  m_bOffRouteFlag = false;
  m_nOffRouteWord = 0;
  m_bArrived = m_bViaReached = false;
  m_nViaIndex = -1;
  m_bLastManeuverFlag = false;
  m_nTooFarCount = 0;
  m_nOffRoadEndFixes = m_nOffRoadEndMetres = m_nMatchedEndFixes = 0;
  m_nCurrent = -1;
  m_nPromptMask = 255;
  m_nMaskIndex = 0;
  m_bSoundPending = false;
  m_bType9Given = m_bType34Given = m_bType22Given = false;
  m_bAnnounced = m_bLastAnnounced = false;
  m_bOnRouteSeen = false;
  if (clearResult) m_MM = ovnMMResult_t();
}

void ovnCOnRoadGuidance::LoadThresholds() {
  // The whole row is copied first, so an override from an earlier load does not linger. An
  // override of 0 means that the table value stays.
  std::copy(std::begin(kThresholds[m_nMode]), std::end(kThresholds[m_nMode]),
            std::begin(m_Thresholds));
  if (m_Settings.announceOverride != 0) m_Thresholds[1] = m_Settings.announceOverride;
  if (m_Settings.approachOverride != 0) m_Thresholds[2] = m_Settings.approachOverride;
}

ovnCManListElement* ovnCOnRoadGuidance::Maneuver(uint32_t index) {
  return m_pManeuvers != nullptr ? m_pManeuvers->GetManeuverPtr(index) : nullptr;
}

uint32_t ovnCOnRoadGuidance::ManeuverCount() {
  return m_pManeuvers != nullptr ? m_pManeuvers->GetSize() : 0;
}

uint16_t ovnCOnRoadGuidance::LastManeuver() {
  const uint32_t n = ManeuverCount();
  return static_cast<uint16_t>(n > 0 ? n - 1 : 0);
}

int32_t ovnCOnRoadGuidance::StraightDistanceTo(uint32_t maneuver) {
  const ovnCManListElement* m = Maneuver(maneuver);
  return m != nullptr ? ovnPositionDistance(Position(), m->GetPosition()) : 0;
}

// Mode 0 assumes a fixed 9 distance units per time unit, so 450 gives 50. The other mode divides
// by the average that RecomputeAverageSpeed keeps.
int32_t ovnCOnRoadGuidance::TimeFor(int32_t distance) const {
  if (m_nMode == 0) return distance / 9;
  // No speed seen yet: the time is not known rather than a division by 0.
  return m_nAverageSpeed > 0 ? distance / m_nAverageSpeed : 0;
}

// Averages the ten-slot ring that SetPosition fills. Slots of 0 or less are left out, so
// standstills and unused slots do not pull the value down: 4, 6 and eight zeros give 10 / 2 = 5.
void ovnCOnRoadGuidance::RecomputeAverageSpeed() {
  int32_t sum = 0, n = 0;
  for (int16_t s : m_Speeds) {
    if (s > 0) {
      sum += s;
      ++n;
    }
  }
  m_nAverageSpeed = static_cast<int16_t>(n > 0 ? sum / n : 0);
}

// Searches from the given index inclusive. When nothing is found the result is the list size, one
// past the last valid index, so callers must bound it before using it as an index.
uint16_t ovnCOnRoadGuidance::FirstAdvisoryFrom(uint16_t from) {
  const uint32_t n = ManeuverCount();
  for (uint32_t i = from; i < n; ++i) {
    if (Maneuver(i)->GetAdvisory() == 1) return static_cast<uint16_t>(i);
  }
  return static_cast<uint16_t>(n);
}

// The old session is deleted before the handle is looked at, so a null handle leaves the object
// without a session.
int32_t ovnCOnRoadGuidance::SetDBHandle(kxCDbHandle* handle) {
  delete m_pSession;
  m_pSession = nullptr;
  m_pHandle = handle;
  if (handle == nullptr) {
    POST("SetDBHandle:Invalid DB Handle");
    return -1;
  }
  m_pSession = new kxCDbSession(handle);
  return 0;
}

// Replays the last known fix so that guidance need not wait for the next one. A coordinate of 0
// counts as no fix, as in SetPosition. m_bOn must already be true, or SetPosition rejects the
// call.
void ovnCOnRoadGuidance::OfferStoredResult() {
  if (m_MM.m_nLongitude == 0 || m_MM.m_nLatitude == 0) return;
  // SetPosition assigns to m_MM, so it is given a separate copy instead of a pointer to its own
  // target.
  const ovnMMResult_t stored = m_MM;
  SetPosition(&stored);
}

int32_t ovnCOnRoadGuidance::SetGuidanceModeOn(ovnCRouteList* route, ovnCManeuverList* maneuvers) {
  if (m_bOn) {
    POST("On-Road Guidance mode is already ON in SetGuidanceModeOn.");
    return -1;
  }
  if (route == nullptr || maneuvers == nullptr) return -1;
  // Reset clears the list pointers, so it has to run before they are assigned.
  Reset(false);
  m_pRoute = route;
  m_pManeuvers = maneuvers;
  m_bOn = true;
  const ovnCManListElement* first = Maneuver(0);
  const int32_t type = first != nullptr ? first->GetManeuverType() : 0;
  // The first maneuver's type picks the stage: an off-road start begins at stage 0, and any other
  // type, even an unexpected one, begins on the road.
  m_nStage = type == OVN_MAN_START_OFF_ROAD ? 0 : 1;
  if (type != OVN_MAN_START_ON_ROAD && type != OVN_MAN_START_OFF_ROAD)
    POST("Invalid ManeuverType for the first maneuver from the Maneuver List.");
  if (m_pHandle == nullptr) {
    POST("On-Road No Database handle.");
    return -1;
  }
  m_pDetector = new ovnCOffRouteDetect(m_pHandle, m_nMode);
  m_pDetector->SetRouteList(route, first != nullptr ? first->GetPosition() : kxPosition_t(0, 0));
  m_pDetector->SetRegionFlag(m_Settings.region == 1 ? 1 : 0);
  // Stage 0 tracks maneuver 1 from the outset. On the road the index stays at the no-maneuver
  // marker, which OnRouteStep recognises as the first fix on the route.
  const uint16_t index = m_nStage == 0 ? 1 : OVN_NO_MANEUVER;
  m_Data.m_nFirstManeuver = m_Data.m_nSecondManeuver = index;
  float total = 0, time = 0;
  route->GetTotalDist(&total);
  route->GetTotalTime(&time);
  m_Data.m_Third.m_nDistance = static_cast<int32_t>(total);
  m_Data.m_Third.m_nTime = static_cast<int32_t>(m_nMode == 0 ? time : total);
  m_bPromptsEnabled = true;
  OfferStoredResult();
  return 0;
}

int32_t ovnCOnRoadGuidance::SetGuidanceModeOff() {
  m_pRoute = nullptr;
  m_pManeuvers = nullptr;
  // The note outlives a reset but not the run: the next route's off-route
  // countdown must not be taken from this one.
  m_bRouteComplete = m_bRouteCompleteNote = false;
  m_nCurrent = m_nPrevious = 0;
  if (!m_bOn) {
    POST("On-Road Guidance mode if OFF in SetGuidanceModeOff.");
    return -1;
  }
  m_bOn = false;
  m_nState = OVN_ONROAD_STATE_NONE;
  delete m_pDetector;
  m_pDetector = nullptr;
  return 0;
}

int32_t ovnCOnRoadGuidance::SetPosition(const ovnMMResult_t* result) {
  if (!m_bOn) {
    POST("On-Road Guidance mode if OFF in SetPosition.");
    return -1;
  }
  // Cleared before the checks, so a rejected fix leaves GetPublishState reporting the invalid
  // state instead of reusing the previous position.
  m_bPositionValid = false;
  if (result == nullptr) {
    POST("New Position is NULL in SetPosition.");
    return -1;
  }
  if (result->m_nLongitude == 0 || result->m_nLatitude == 0) {
    POST("New Position is Invalid in SetPosition.");
    return -1;
  }
  m_MM = *result;
  m_bPositionValid = true;
  if (m_pDetector != nullptr) m_pDetector->SetMMResult(m_MM);
  if (m_MM.m_nFOM != OVN_MM_FOM_NONE) m_bGoodSignal = true;
  // Marks the stored fix as unprocessed: GetPublishState will run the update, and GetGuidanceData
  // refuses to answer until it has.
  m_bUpdated = false;
  // The ring takes each accepted speed, zero included; filtering is left to RecomputeAverageSpeed.
  m_Speeds[m_nSpeedAt] = m_MM.m_nSpeed;
  m_nSpeedAt = (m_nSpeedAt + 1) % 10;
  return 0;
}

// Copies the tracked maneuver's details into m_Data for the caller. In the advisory case only the
// type is copied.
void ovnCOnRoadGuidance::CopyTrackedManeuver() {
  if (Advisory()) {
    const ovnCManListElement* m = Maneuver(m_Data.m_nFirstManeuver);
    if (m != nullptr) m_Data.m_nFirstType = m->GetManeuverType();
    return;
  }
  const ovnCManListElement* m = Maneuver(m_Data.m_nSecondManeuver);
  if (m == nullptr) return;
  m_Data.m_nSecondType = m->GetManeuverType();
  m_Data.m_nManeuverValue = m->GetManeuverDetail();
  m_Data.m_nManeuverByte = m->GetManeuverByte();
  // A maneuver without a road name leaves the earlier texts in place. SetTexts takes both texts,
  // so the second is passed back as a duplicate of itself.
  if (m->GetRoadName() != nullptr)
    m_Data.SetTexts(ovnrecords_detail::DupText(m->GetRoadName()),
                    ovnrecords_detail::DupText(m_Data.m_pszSecondText));
}

// Drives the whole update. A pending fix goes through UpdateVGState, then the state may be turned
// into off route, the maneuver details are copied, and prompts are generated last because they
// depend on all of these.
int32_t ovnCOnRoadGuidance::GetPublishState(uint32_t* state) {
  if (m_pManeuvers == nullptr) {
    POST("UpdateVGState Failed for no maneuver list.");
    return -1;
  }
  if (state == nullptr) return -1;
  if (!m_bOn) {
    *state = 0;
    return 0;
  }
  // With no new fix and the data already updated, the call only repeats the last state, so polling
  // does not subtract the same motion twice.
  if (!m_bUpdated && m_bPositionValid) {
    if (UpdateVGState() == -1) {
      m_bUpdated = false;
      POST("UpdateVGState Failed in GetPublishState.");
      return -1;
    }
    if (m_nState != OVN_ONROAD_STATE_NONE && m_bOffRouteFlag) {
      if (Matched() && m_nState != OVN_ONROAD_STATE_OFF_ROUTE) {
        m_nState = OVN_ONROAD_STATE_OFF_ROUTE;
        POST("\n++++++++ VG Determines Off Route");
      } else if (m_MM.m_nStatus == OVN_MM_STATUS_OFF_ROAD && !Real(m_Data.m_nSecondManeuver)) {
        m_nState = OVN_ONROAD_STATE_OFF_ROUTE;
      }
    }
    CopyTrackedManeuver();
    // ManeuverStep leaves m_bUpdated false to ask for this prompt step. Stages that set it to
    // true, such as the off-road ones, skip it.
    if (m_nState == OVN_ONROAD_STATE_GUIDING && !m_bUpdated) {
      // Mode 0 uses the speed of this fix, the other mode the average, for the distance at which
      // prompts are due.
      const int16_t speed = m_nMode == 0 ? m_MM.m_nSpeed : m_nAverageSpeed;
      const int32_t b = ovnPromptDistance(speed, TrackedPair().m_nDistance, m_Settings.region);
      m_nState = GenerateAudibleGuidance(Tracked(), b, m_nCurrent);
      m_bUpdated = true;
    }
  }
  *state = m_bPositionValid ? m_nState : OVN_ONROAD_STATE_INVALID;
  return 0;
}

// Runs the current stage for one fix. A stage that ends hands the same fix to the next one, so no
// fix is lost at a transition. Returns -1 only when there is nothing to guide on, the stage is
// unknown or the road stage failed.
int32_t ovnCOnRoadGuidance::UpdateVGState() {
  if (!m_bOn || m_pManeuvers == nullptr || ManeuverCount() == 0 || m_pRoute == nullptr ||
      m_pRoute->GetSize() == 0) {
    m_nState = OVN_ONROAD_STATE_NONE;
    return -1;
  }
  if (m_nMode == 1) RecomputeAverageSpeed();
  bool failed = false;
  switch (m_nStage) {
    case 0:
      if (!OffRoadStartStage()) return 0;
      m_nStage = 1;
      [[fallthrough]];
    case 1:
      // OnRoadStage returns true only when the road has been left for the final off-road leg; the
      // fix counter restarts because it counted fixes within the road stage.
      if (OnRoadStage(&failed)) {
        m_nOffRoadEndFixes = 0;
        m_nStage = 2;
        OffRoadEndStage();
      }
      return failed ? -1 : 0;
    case 2: OffRoadEndStage(); return 0;
    default:
      POST("Invalid m_CurrentGuidanceStage, turning Guidance Mode off!");
      m_nState = OVN_ONROAD_STATE_NONE;
      return -1;
  }
}

// Guides to the road's start and returns true once the road stage may take over. On false,
// UpdateVGState stops for this fix and the stage stays 0.
bool ovnCOnRoadGuidance::OffRoadStartStage() {
  m_bUpdated = true;
  if (m_Data.m_nSecondManeuver >= 2) {
    POST("Irrational jump of maneuver index out of ProceedStage Guidance.");
    m_nState = OVN_ONROAD_STATE_GUIDING;
    return true;
  }
  if (Matched()) {
    m_nState = OVN_ONROAD_STATE_GUIDING;
    // The next maneuver on the road is index 2, so a list of fewer than three entries cannot leave
    // this stage.
    if (ManeuverCount() < 3) {
      POST("Invalid Maneuver List: shorter than 3 for Off Road Guidance.");
      return false;
    }
    m_Data.m_nSecondManeuver = 2;
    m_Data.m_Second.m_nDistance = static_cast<int32_t>(Maneuver(2)->GetDistance());
    m_Data.m_Second.m_nTime = static_cast<int32_t>(Maneuver(2)->GetTime());
    // The new target starts with a fresh prompt mask, so prompts recorded for the previous one do
    // not suppress its own.
    ovnResetPromptMask(2, &m_nPromptMask, &m_nMaskIndex);
    m_bSoundPending = false;
    return true;
  }
  const int32_t d = StraightDistanceTo(0);
  m_Data.m_Second.m_nDistance = d;
  m_Data.m_Second.m_nTime = TimeFor(d);
  // Route totals count only once the route is complete. The straight way to the start is added on
  // top: with a total of 2000 and d = 450, the remaining distance is 2450.
  if (m_bRouteComplete) {
    float total = 0, time = 0;
    m_pRoute->GetTotalDist(&total);
    m_pRoute->GetTotalTime(&time);
    m_Data.m_Third.m_nDistance = static_cast<int32_t>(total) + d;
    m_Data.m_Third.m_nTime = m_nMode == 0 ? m_Data.m_Second.m_nTime + static_cast<int32_t>(time)
                                          : TimeFor(static_cast<int32_t>(total) + d);
  }
  if (ArrivalTest(1)) {
    m_nState = OVN_ONROAD_STATE_ARRIVAL;
  } else if (ViaTest(1)) {
    m_nState = OVN_ONROAD_STATE_ARRIVAL;
    m_bViaReached = true;
    m_nViaIndex = 1;
  } else {
    // The way to the road's start is not judged off route: the reference
    // point those tests need is not known in this system.
    m_nState = OVN_ONROAD_STATE_GUIDING;
    // The start prompt is given once per run; after that this stage reports plain guiding until
    // arrival, a via stop or a match to the road.
    if (!m_bType34Given) {
      m_bType34Given = true;
      m_nPromptMask = 255;
      m_bSoundPending = true;
      m_nState = OVN_ONROAD_STATE_PROMPT;
    }
  }
  return false;
}

// Handles one fix on the road: first a possible departure from it, then the off-route check, then
// the distances to the next maneuver and the end. Returns true only if the final off-road leg
// begins; failure is reported through the pointer.
bool ovnCOnRoadGuidance::OnRoadStage(bool* failed) {
  m_nState = OVN_ONROAD_STATE_GUIDING;
  m_bUpdated = true;
  m_bOffRouteFlag = false;
  const uint16_t tracked = Tracked();
  if (m_MM.m_nStatus == OVN_MM_STATUS_OFF_ROAD && Real(tracked)) {
    bool change = false;
    const int32_t answer = OffRoadEndTransition(tracked);
    // Answers 1 and 2 are used directly as guidance states. Any other answer, such as 6, means
    // that nothing was decided and the normal road processing goes on.
    if (answer == 1 || answer == 2) {
      m_nState = static_cast<uint32_t>(answer);
      // OffRoadEndTransition signals the change by setting m_nStage to 2. It is noted and put back
      // to 1, and UpdateVGState then makes the switch when it sees true.
      change = m_nStage == 2;
      m_nStage = 1;
      return change;
    }
  } else {
    // One fix that is not off road breaks the run, so the thresholds in OffRoadEndTransition apply
    // to consecutive off-road fixes.
    m_nOffRoadEndFixes = m_nOffRoadEndMetres = 0;
  }
  // Saved before the detector overwrites m_nCurrent and only when it is a valid element, so
  // m_nPrevious keeps the last known place on the route while the position is off it.
  if (m_nCurrent >= 0) m_nPrevious = m_nCurrent;
  uint8_t offRoute = 0;
  int32_t element = -1;
  if (m_pDetector != nullptr) m_pDetector->CheckOnOffRoute(&offRoute, &element);
  m_nCurrent = element;
  m_bOffRouteFlag = offRoute != 0;
  if (m_Data.m_nSecondManeuver == OVN_NO_MANEUVER && m_StartPost[2] == 1 && m_nCurrent == -1 &&
      Matched()) {
    m_nOffRouteWord = OVN_ONROAD_EVENT_REROUTE | OVN_ONROAD_EVENT_OFF_ROUTE;
    m_bOffRouteFlag = true;
    m_nState = OVN_ONROAD_STATE_OFF_ROUTE;
    return false;
  }
  // Taken before LocateManeuverAhead can change the index, because OnRouteStep needs to know
  // whether a maneuver was tracked when the fix arrived.
  const uint16_t secondAtStart = m_Data.m_nSecondManeuver;
  bool relocated = false;
  if (offRoute == 0) {
    // Not off route, yet matched to a road without a route element: a reroute is suggested. The
    // first later fix with an element above 0 turns that word into back on route.
    if (m_nCurrent == -1 && Matched()) {
      m_nOffRouteWord = OVN_ONROAD_EVENT_REROUTE;
    } else if (m_nCurrent > 0 && m_nOffRouteWord == OVN_ONROAD_EVENT_REROUTE) {
      m_nOffRouteWord = OVN_ONROAD_EVENT_BACK_ON_ROUTE;
    }
    if (m_nMode == 1 && m_nCurrent >= 0) {
      const ovnRouteElement_t* e = m_pRoute->GetRouteElementPtr(static_cast<uint32_t>(m_nCurrent));
      const int16_t heading =
          e != nullptr ? static_cast<int16_t>(ovnGetSegmentHeading(e->segId, m_pSession)) : 0;
      // In mode 1, moving against the segment counts as off route: segment heading 10 and travel
      // heading 190 are far beyond 90. Within 30 of the maneuver and still on the same element the
      // difference is tolerated.
      if (e != nullptr && ovnAbsHeadingDiff(heading, m_MM.m_nHeading) >= 90 &&
          (m_Data.m_Second.m_nDistance > 30 || m_nCurrent != m_nPrevious)) {
        m_nOffRouteWord = OVN_ONROAD_EVENT_REROUTE | OVN_ONROAD_EVENT_OFF_ROUTE;
        m_bOffRouteFlag = true;
        m_nState = OVN_ONROAD_STATE_OFF_ROUTE;
        return false;
      }
    }
    const uint16_t index = Tracked();
    // The counted-down distances stay usable only while the fix is matched and on the same element
    // as before. Otherwise they are rebuilt from the route, and OnRouteStep is told not to
    // subtract this fix's motion as well.
    relocated = index != OVN_NO_MANEUVER && !(Matched() && m_nCurrent == m_nPrevious);
    if (relocated) {
      const ovnCManListElement* first = Maneuver(0);
      if (m_Data.m_nSecondManeuver == 2 && first != nullptr &&
          first->GetManeuverType() == OVN_MAN_START_OFF_ROAD)
        OffRoadStartPair();
      else if (m_nCurrent >= 0)
        LocateManeuverAhead();
    }
    // Written only when the detector does not report off route, so during a departure the record
    // still describes the place where the route was last held.
    m_Reroute.m_nElementIndex = m_nPrevious;
    m_Reroute.m_nManeuverIndex = m_Data.m_nSecondManeuver;
    m_Reroute.m_fSpeed = static_cast<float>(m_MM.m_nSpeed);
    m_Reroute.m_Position = Position();
  }
  if (m_nCurrent < 0) {
    OffRouteStep(offRoute != 0);
    return false;
  }
  m_nTravelled += m_MM.m_nMotion;
  m_bOnRouteSeen = true;
  OnRouteStep(relocated, secondAtStart);
  if (m_nState == OVN_ONROAD_STATE_INVALID) *failed = true;
  return false;
}

// Sums the way from the first route element to maneuver 2: the rest of the matched segment plus
// elements 1 up to the maneuver's own. With 40 ahead and lengths 100 and 60, that is 200. If the
// next element has 500 to the end, the whole remainder is 700.
void ovnCOnRoadGuidance::OffRoadStartPair() {
  const ovnCManListElement* m2 = Maneuver(2);
  if (m2 == nullptr) return;
  int32_t d = static_cast<int32_t>(m_MM.m_Matched.m_nDistAhead);
  for (uint32_t i = 1; i <= m2->GetRouteIndex(); ++i) {
    const ovnRouteElement_t* e = m_pRoute->GetRouteElementPtr(i);
    if (e != nullptr) d += static_cast<int32_t>(e->length);
  }
  if (!m_bRouteComplete) return;
  m_Data.m_Second.m_nDistance = d;
  const ovnRouteElement_t* after = m_pRoute->GetRouteElementPtr(m2->GetRouteIndex() + 1u);
  m_Data.m_Third.m_nDistance = d + kFinalLegDistance + (after != nullptr ? after->distToEnd : 0);
}

// Rebuilds the tracked index and the distances from the current route element. Needs m_nCurrent to
// be 0 or more, because it is used unsigned.
void ovnCOnRoadGuidance::LocateManeuverAhead() {
  const uint32_t a = static_cast<uint32_t>(m_nCurrent);
  uint16_t c = 0;
  ovnFindManeuverAhead(a, &c, m_pManeuvers);
  if (m_Data.m_nSecondManeuver == OVN_NO_MANEUVER || m_Data.m_nSecondManeuver < c)
    m_Data.m_nSecondManeuver = c;
  const uint32_t size = m_pRoute->GetSize();
  const uint32_t last = size - 1;
  const ovnCManListElement* mc = Maneuver(c);
  const ovnCManListElement* next = Maneuver(c + 1u);
  // The search window runs from the element after maneuver c to the one holding the next maneuver,
  // or to the route's end if there is none.
  const uint32_t from = c == 0 ? 0 : mc->GetRouteIndex() + 1u;
  const uint32_t to = next != nullptr ? next->GetRouteIndex() : last;
  const uint32_t behind = m_MM.m_Matched.m_nDistBehind;
  int32_t toNext = 0, toEnd = 0;
  const ovnRouteElement_t* lastElement = m_pRoute->GetRouteElementPtr(last);
  // On the last element the next maneuver and the end coincide, so both distances are its length
  // less the part already driven.
  if (mc->GetRouteIndex() == last || a == last) {
    toNext = toEnd = static_cast<int32_t>(lastElement->length - behind);
  } else if (size < 2) {
    POST("Route list is empty");
    toNext = toEnd = static_cast<int32_t>(m_pRoute->GetRouteElementPtr(0)->length);
  } else {
    bool started = false;
    for (uint32_t i = from; i < size; ++i) {
      const ovnRouteElement_t* e = m_pRoute->GetRouteElementPtr(i);
      if (!started) {
        if (i > to) break;
        // The matched segment must be found inside the window before anything is added up. With 30
        // ahead on it, then 100 up to the maneuver and 200 beyond, toNext is 130 and toEnd 330.
        if (ovnIsSameSegment(e->segId, m_MM.m_Matched.m_Segment, m_pSession) == 0) continue;
        started = true;
        int32_t start = i == last ? static_cast<int32_t>(e->length - behind)
                                  : static_cast<int32_t>(m_MM.m_Matched.m_nDistAhead);
        // At least 1, so the distance does not read as zero while the position is still on the
        // segment.
        toNext = toEnd = std::max(start, 1);
        continue;
      }
      if (i <= to) toNext += static_cast<int32_t>(e->length);
      toEnd += static_cast<int32_t>(e->length);
    }
  }
  m_Data.m_Second.m_nDistance = toNext;
  if (m_bRouteComplete) m_Data.m_Third.m_nDistance = toEnd + kFinalLegDistance;
  // Together with the raise above, this keeps the index at c or c + 1. For c = 3, an index of 1
  // becomes 3, 4 stays and 5 becomes 4.
  if (m_Data.m_nSecondManeuver > c + 1) m_Data.m_nSecondManeuver = static_cast<uint16_t>(c + 1);
  ovnResetPromptMask(m_Data.m_nSecondManeuver, &m_nPromptMask, &m_nMaskIndex);
}

// Brings the distances and times up to date, then tests for arrival and lets ManeuverStep decide
// whether the tracked maneuver has been passed. Distances set by a relocation are not reduced
// again.
int32_t ovnCOnRoadGuidance::OnRouteStep(bool relocated, uint16_t secondAtStart) {
  const int32_t moved = m_MM.m_nMotion;
  const int32_t d2 = m_Data.m_nSecondManeuver == OVN_NO_MANEUVER ? 0 : moved;
  const int32_t d1 = m_Data.m_nFirstManeuver == OVN_NO_MANEUVER ? 0 : moved;
  ovnOnRdTimeDist_t& third = m_Data.m_Third;
  // The first fix on the route: tracking starts at maneuver 0 with the distance of the one after
  // it, since ManeuverStep normally finds maneuver 0 passed at once and moves on.
  if (secondAtStart == OVN_NO_MANEUVER) {
    uint16_t index = m_Data.m_nSecondManeuver;
    if (index == OVN_NO_MANEUVER || index >= ManeuverCount()) index = 0;
    m_Data.m_nSecondManeuver = index;
    const ovnCManListElement* next = Maneuver(index + 1u);
    if (next != nullptr) {
      m_Data.m_Second.m_nDistance = static_cast<int32_t>(next->GetDistance());
      m_Data.m_Second.m_nTime = static_cast<int32_t>(next->GetTime());
    }
  } else if (!relocated) {
    m_Data.m_Second.m_nDistance = std::max(m_Data.m_Second.m_nDistance - d2, 0);
    if (third.m_nDistance < d2) {
      third.m_nDistance = 0;
    } else {
      third.m_nDistance -= d2;
      const int32_t remaining = ovnRemainingRouteTime(static_cast<uint32_t>(m_nCurrent), m_pRoute,
                                                      &m_Impacts, &m_MM, m_pSession);
      if (remaining >= 1) {
        third.m_nTime = remaining + kFinalLegTime;
      } else {
        // Without a usable computed time, the old one shrinks in proportion to the distance. The
        // sum restores the distance before this fix: 50 moved out of 1000 with time 100 gives 100
        // - 50 * 100 / 1000 = 95.
        const int32_t sum = d2 + third.m_nDistance;
        third.m_nTime = sum < 1 ? 0 : third.m_nTime - d2 * third.m_nTime / sum;
      }
    }
  }
  const uint16_t firstAtStart = m_Data.m_nFirstManeuver;
  uint16_t g = 0;
  if (m_Data.m_nFirstManeuver == OVN_NO_MANEUVER) {
    m_Data.m_nFirstManeuver = 0;
    // Each maneuver's distance is the leg that leads to it, so the way to the first advisory
    // maneuver is the sum over 1 to g. An advisory at 3 adds legs 1, 2 and 3; the size check
    // covers g one past the end.
    g = FirstAdvisoryFrom(0);
    int32_t distance = 0, time = 0;
    for (uint32_t i = 1; i <= g && i < ManeuverCount(); ++i) {
      distance += static_cast<int32_t>(Maneuver(i)->GetDistance());
      time += static_cast<int32_t>(Maneuver(i)->GetTime());
    }
    m_Data.m_First.m_nDistance = distance;
    m_Data.m_First.m_nTime = time;
  } else {
    g = FirstAdvisoryFrom(firstAtStart);
    if (!relocated) {
      m_Data.m_First.m_nDistance = std::max(m_Data.m_First.m_nDistance - d1, 0);
      if (Advisory()) third.m_nDistance = std::max(third.m_nDistance - d1, 0);
    }
  }
  for (ovnOnRdTimeDist_t* p : {&m_Data.m_First, &m_Data.m_Second, &third}) {
    p->m_nDistance = std::max(p->m_nDistance, 0);
    p->m_nTime = std::max(p->m_nTime, 0);
  }
  // Tested before ManeuverStep, so the index is not advanced on arrival and m_bUpdated stays true,
  // which keeps the data readable through GetGuidanceData.
  if (m_bRouteComplete && Tracked() == LastManeuver() && ArrivalTest(Tracked())) {
    m_nState = OVN_ONROAD_STATE_ARRIVAL;
    return 0;
  }
  if (Advisory())
    ManeuverStep(&m_Data.m_nFirstManeuver, &m_Data.m_First, g);
  else
    ManeuverStep(&m_Data.m_nSecondManeuver, &m_Data.m_Second,
                 static_cast<uint16_t>(m_Data.m_nSecondManeuver + 1));
  return 0;
}

// Works on whichever index and pair is tracked, through the pointers. It advances them once the
// maneuver is passed, or else refines the distance and looks for a via stop. m_bUpdated ends up
// false so that GetPublishState goes on to the prompts.
void ovnCOnRoadGuidance::ManeuverStep(uint16_t* index, ovnOnRdTimeDist_t* pair,
                                      uint16_t candidate) {
  const uint16_t i = *index;
  const ovnCManListElement* m = Maneuver(i);
  m_bUpdated = false;
  if (m == nullptr) return;
  const uint16_t last = LastManeuver();
  const int32_t routeIndex = m->GetRouteIndex();
  const int32_t type = m->GetManeuverType();
  const ovnCManListElement* c = Maneuver(candidate);
  // A maneuver sits at the end of its route element, so one at element 7 is passed from element 8
  // on. Maneuver 0 marks the start and is passed on its own element. A reached destination also
  // counts as passed when the candidate shares its element.
  const bool passed = (i == 0 ? m_nCurrent >= routeIndex : m_nCurrent >= routeIndex + 1) ||
                      (c != nullptr && c->GetRouteIndex() == routeIndex &&
                       type == OVN_MANEUVER_DESTINATION && m_bViaReached);
  m_nState = OVN_ONROAD_STATE_GUIDING;
  if (passed && i != last) {
    // Clearing the flag lets the next via stop or destination be reported.
    if (type == OVN_MANEUVER_DESTINATION) m_bViaReached = false;
    if (Advisory()) {
      // The candidate is searched from the tracked maneuver itself, so a
      // passed advisory maneuver would be found again: look past it. With no
      // advisory maneuver left the destination is tracked, so that arrival
      // on the road is still seen.
      if (candidate <= i) candidate = FirstAdvisoryFrom(static_cast<uint16_t>(i + 1));
      *index = std::min(candidate, last);
      *pair = ovnOnRdTimeDist_t();
    } else {
      *index = static_cast<uint16_t>(i + 1);
      const ovnCManListElement* n = Maneuver(*index);
      pair->m_nDistance = static_cast<int32_t>(n->GetDistance());
      pair->m_nTime = static_cast<int32_t>(n->GetTime());
    }
    m_bSoundPending = false;
    m_bLastManeuverFlag = false;
    // Passing a maneuver is the moment to replace the counted-down totals with ones computed from
    // the route, which keeps small errors from piling up.
    if (m_bRouteComplete) {
      m_Data.m_Third.m_nDistance =
          ovnRemainingRouteDistance(m_nCurrent, m_pRoute, &m_MM) + kFinalLegDistance;
      m_Data.m_Third.m_nTime = ovnRemainingRouteTime(static_cast<uint32_t>(m_nCurrent), m_pRoute,
                                                     &m_Impacts, &m_MM, m_pSession) +
                               kFinalLegTime;
    }
    const ovnCManListElement* now = Maneuver(*index);
    // The final arrival ends the route, so its distance is set equal to the remaining route
    // distance.
    if (*index == last && now != nullptr && now->GetManeuverType() == OVN_MAN_ARRIVAL)
      pair->m_nDistance = m_Data.m_Third.m_nDistance;
    ovnResetPromptMask(*index, &m_nPromptMask, &m_nMaskIndex);
  } else if (passed) {
    if (type != OVN_MAN_ARRIVAL) {
      POST("Unexpected maneuver index and type, processing is not done!");
    } else if (ArrivalTest(i)) {
      m_nState = OVN_ONROAD_STATE_ARRIVAL;
    } else if (!m_bLastManeuverFlag && pair->m_nDistance < m_Thresholds[3]) {
      m_bLastManeuverFlag = true;
    }
  } else {
    if (pair->m_nDistance < m_Thresholds[3]) {
      if (i == last && type == OVN_MAN_ARRIVAL)
        m_bLastManeuverFlag = true;
      else if (m->GetSecondPosition() == m_MM.m_Matched.m_Point)
        pair->m_nDistance = static_cast<int32_t>(m_MM.m_Matched.m_nDistAhead);
    }
    // The reached flag limits this to one report per stop; the stored index is where
    // ResumeRouteGuidance later picks up.
    if (m_bRouteComplete && (type == OVN_MANEUVER_VIA_STOP || type == OVN_MANEUVER_DESTINATION) &&
        !m_bViaReached && ViaTest(i)) {
      m_bViaReached = true;
      m_nViaIndex = i;
      m_nState = OVN_ONROAD_STATE_ARRIVAL;
    }
  }
  m_bUpdated = false;
}

// Handles a fix without a route element. Arrival and via stops are tested first, since a
// destination may lie beside the route, and only then is the fix reported as off route.
void ovnCOnRoadGuidance::OffRouteStep(bool detectorOffRoute) {
  if (!m_bRouteCompleteNote) {
    float total = 0;
    m_pRoute->GetTotalDist(&total);
    const int32_t t = static_cast<int32_t>(total);
    // Until the route is complete, the remainder is the total less the motion so far: 5000 less
    // 1200 is 3800. Once the motion reaches the total, the full total is shown instead of zero or
    // less.
    m_Data.m_Third.m_nDistance = m_nTravelled < t ? t - m_nTravelled : t;
  }
  const uint16_t tracked = Tracked();
  if (Real(tracked)) {
    if (ArrivalTest(tracked)) {
      m_nState = OVN_ONROAD_STATE_ARRIVAL;
      return;
    }
    if (ViaTest(tracked)) {
      m_bViaReached = true;
      m_nViaIndex = tracked;
      m_nState = OVN_ONROAD_STATE_ARRIVAL;
      return;
    }
  } else if (IsPositionTooFarFromRouteStartSegment()) {
    ++m_nTooFarCount;
    m_bOffRouteFlag = true;
    // The first two such fixes ask for a reroute; from the third on they are reported as off
    // route.
    m_nOffRouteWord = m_nTooFarCount <= 2 ? OVN_ONROAD_EVENT_REROUTE : OVN_ONROAD_EVENT_OFF_ROUTE;
    m_nState = OVN_ONROAD_STATE_OFF_ROUTE;
    return;
  }
  m_bOffRouteFlag = true;
  m_nOffRouteWord = detectorOffRoute ? OVN_ONROAD_EVENT_OFF_ROUTE : OVN_ONROAD_EVENT_REROUTE;
  m_nState = OVN_ONROAD_STATE_OFF_ROUTE;
}

// Reports arrival once: m_bArrived blocks later calls, and success also zeroes the three
// distances. The index matters only in stage 1, so the off-road stages may pass any value.
bool ovnCOnRoadGuidance::ArrivalTest(uint16_t index) {
  if (m_bArrived) return false;
  const uint16_t last = LastManeuver();
  const ovnCManListElement* lm = Maneuver(last);
  if (lm == nullptr) return false;
  const int32_t size = static_cast<int32_t>(m_pRoute->GetSize());
  const bool offRoute = m_nCurrent < 0;
  // With more than five elements left the straight line is used instead of the route distance. For
  // 20 elements, element 14 leaves 6 and is far, while 15 leaves 5 and is not.
  const bool far = size - m_nCurrent > 5;
  bool arrived = false;
  if (m_nStage != 1 || (index == last && lm->GetManeuverType() == OVN_MAN_ARRIVAL)) {
    const int32_t c = offRoute || far ? StraightDistanceTo(last)
                      : m_bRouteComplete
                          ? std::abs(ovnRemainingRouteDistance(m_nCurrent, m_pRoute, &m_MM))
                          : 0;
    // The limit off the route is wider than on it: 50 against 30 in mode 0, and 3 against 1 in
    // mode 1.
    arrived = (offRoute && c < m_Thresholds[11]) ||
              (!offRoute && m_nCurrent < size && c < m_Thresholds[12]);
  } else {
    const int32_t s = StraightDistanceTo(last);
    const int32_t r =
        m_bRouteComplete && !offRoute ? ovnRemainingRouteDistance(m_nCurrent, m_pRoute, &m_MM) : s;
    // Both measures must agree, so passing near the destination on a road that still has a long
    // way to go is not taken for arrival.
    arrived = s < m_Thresholds[14] && r < m_Thresholds[13];
  }
  if (!arrived) return false;
  m_Data.m_First.m_nDistance = m_Data.m_Second.m_nDistance = m_Data.m_Third.m_nDistance = 0;
  m_bArrived = true;
  return true;
}

// Tells whether a via stop or destination is within reach. Unlike ArrivalTest it changes nothing,
// so the caller sets m_bViaReached and m_nViaIndex itself.
bool ovnCOnRoadGuidance::ViaTest(uint16_t index) {
  const ovnCManListElement* m = Maneuver(index);
  if (m == nullptr) return false;
  const int32_t type = m->GetManeuverType();
  if (type != OVN_MANEUVER_VIA_STOP && type != OVN_MANEUVER_DESTINATION) return false;
  const int32_t size = static_cast<int32_t>(m_pRoute->GetSize());
  const bool offRoute = m_nCurrent < 0;
  if (index != LastManeuver()) {
    const bool far = size - m_nCurrent > 5;
    const int32_t d = offRoute || far    ? StraightDistanceTo(index)
                      : m_bRouteComplete ? ovnRemainingRouteDistance(m_nCurrent, m_pRoute, &m_MM)
                                         : 0;
    return (offRoute && d < m_Thresholds[11]) ||
           (!offRoute && m_nCurrent < size && d < m_Thresholds[14]);
  }
  // If the stop is also the last maneuver, only the road stage tests it here; the off-road stages
  // leave that case to ArrivalTest.
  if (m_nStage != 1) return false;
  const int32_t s = StraightDistanceTo(index);
  const int32_t r =
      m_bRouteComplete && !offRoute ? ovnRemainingRouteDistance(m_nCurrent, m_pRoute, &m_MM) : s;
  return s < m_Thresholds[14] && r < m_Thresholds[13];
}

// Compares the position with the shape of the route's first elements and returns false at the
// first line piece that is near enough. Without a session the shapes cannot be read and the answer
// is true.
bool ovnCOnRoadGuidance::IsPositionTooFarFromRouteStartSegment() {
  if (m_pSession == nullptr) {
    POST("Segment Query is NULL in IsPositionTooFarFromRouteStartSegment.");
    return true;
  }
  const bool regional = m_Settings.region == 1;
  const int32_t limit =
      Matched() ? m_Thresholds[regional ? 16 : 15] : m_Thresholds[regional ? 18 : 17];
  const uint32_t scan = static_cast<uint32_t>(m_Thresholds[regional ? 20 : 19]);
  const kxPosition_t here = Position();
  auto shape = std::make_unique<kxSegShape_t>();
  uint32_t walked = 0;
  // The length is added after the check, so the element that crosses the scan limit is still
  // examined. A shape that cannot be read is skipped, but its length counts.
  for (uint32_t i = 0; i < m_pRoute->GetSize() && walked <= scan; ++i) {
    const ovnRouteElement_t* e = m_pRoute->GetRouteElementPtr(i);
    walked += e->length;
    if (kxDbGetSegmentShape(m_pSession, &e->segId, shape.get()) != KX_DB_OK) continue;
    kxPosition_t p{0, 0};
    ovnGetNodePosition(shape->m_Points[0], &p, m_pSession);
    for (uint16_t k = 1; k < shape->m_nCount; ++k) {
      kxPosition_t q{0, 0};
      ovnGetNodePosition(shape->m_Points[k], &q, m_pSession);
      // The extra way from p to q through the position: 0 on the line, growing with distance from
      // it. With 60 and 50 to the ends of a piece of 100, the detour is 10.
      const int32_t detour =
          ovnPositionDistance(here, p) + ovnPositionDistance(here, q) - ovnPositionDistance(p, q);
      if (detour < limit) return false;
      p = q;
    }
  }
  return true;
}

// Decides whether off-road fixes mean that the road was left as planned. Returns 1 when a
// leave-road maneuver is completed, 2 when the route's end is off road and the departure has
// lasted long enough, and 6 when nothing follows yet.
int32_t ovnCOnRoadGuidance::OffRoadEndTransition(uint16_t index) {
  ++m_nOffRoadEndFixes;
  m_nOffRoadEndMetres += m_MM.m_nMotion;
  const ovnCManListElement* m = Maneuver(index);
  if (m == nullptr) return 6;
  const int32_t type = m->GetManeuverType();
  // A reference, so the assignments below move the index in m_Data itself, whichever of the two is
  // tracked.
  uint16_t& tracked = Advisory() ? m_Data.m_nFirstManeuver : m_Data.m_nSecondManeuver;
  // Leaving midway along a road needs several off-road fixes in mode 0 (4) as proof, while leaving
  // at the road's end needs none beyond this one. Both must be near the maneuver.
  if (((type == OVN_MAN_LEAVE_ROAD && m_nOffRoadEndFixes >= m_Thresholds[5]) ||
       type == OVN_MAN_LEAVE_ROAD_AT_END) &&
      TrackedPair().m_nDistance < m_Thresholds[6]) {
    tracked = Advisory() ? FirstAdvisoryFrom(static_cast<uint16_t>(index + 1))
                         : static_cast<uint16_t>(index + 1);
    m_nStage = 2;
    return 1;
  }
  const ovnCManListElement* lm = Maneuver(LastManeuver());
  if (m_bRouteComplete && lm != nullptr && lm->GetManeuverType() == OVN_MAN_OFF_ROAD_END) {
    // In mode 0, ten fixes with less than 16000 remaining switch to the final leg and ask for a
    // reroute.
    if (m_Data.m_Third.m_nDistance < m_Thresholds[7] && m_nOffRoadEndFixes >= m_Thresholds[8]) {
      tracked = LastManeuver();
      m_nStage = 2;
      m_bOffRouteFlag = true;
      m_nOffRouteWord = OVN_ONROAD_EVENT_REROUTE;
      return 2;
    }
    // Farther out the road stage is kept, and off route is reported only after more evidence: in
    // mode 0, 60 fixes and more than 800 of motion.
    if (m_Data.m_Third.m_nDistance >= m_Thresholds[7] && m_nOffRoadEndFixes >= m_Thresholds[9] &&
        m_nOffRoadEndMetres > m_Thresholds[10]) {
      m_bOffRouteFlag = true;
      m_nOffRouteWord = OVN_ONROAD_EVENT_OFF_ROUTE;
      return 2;
    }
  }
  return 6;
}

// Guides straight to the last maneuver. Being matched to a road again is tolerated for a while
// before a reroute is suggested.
void ovnCOnRoadGuidance::OffRoadEndStage() {
  // No route element applies here. The negative value also makes ArrivalTest and ViaTest use the
  // straight distance and the off-route limit.
  m_nCurrent = -1;
  m_bUpdated = true;
  const int32_t d = StraightDistanceTo(LastManeuver());
  m_Data.m_Second.m_nDistance = m_Data.m_Third.m_nDistance = d;
  m_Data.m_Third.m_nTime = TimeFor(d);
  if (ArrivalTest(1)) {
    m_nState = OVN_ONROAD_STATE_ARRIVAL;
  } else if (ViaTest(1)) {
    m_nState = OVN_ONROAD_STATE_ARRIVAL;
    m_bViaReached = true;
    m_nViaIndex = 1;
  } else if (Matched()) {
    ++m_nMatchedEndFixes;
    m_nState = OVN_ONROAD_STATE_GUIDING;
    // In mode 0 the fifth matched fix in a row triggers this if 800 or more remains; an unmatched
    // fix starts the count again.
    if (m_nMatchedEndFixes >= m_Thresholds[23] &&
        m_Data.m_Third.m_nDistance >= m_Thresholds[24] + kFinalLegDistance) {
      m_bOffRouteFlag = true;
      m_nOffRouteWord = OVN_ONROAD_EVENT_REROUTE;
      m_nState = OVN_ONROAD_STATE_OFF_ROUTE;
    }
  } else {
    m_nMatchedEndFixes = 0;
    m_nState = OVN_ONROAD_STATE_GUIDING;
  }
}

// Called when the whole route is known, which allows totals and arrival to be computed from it. A
// repeated call changes nothing and returns 0.
int32_t ovnCOnRoadGuidance::SetRouteComplete() {
  if (m_pRoute == nullptr) return -1;
  if (m_bRouteComplete) return 0;
  m_bRouteComplete = m_bRouteCompleteNote = true;
  const uint32_t size = m_pRoute->GetSize();
  if (size > 32767) POST("Number of Segments in the Route List exceeds allowable max.");
  if (m_nCurrent >= static_cast<int32_t>(size)) {
    POST("Invalid index");
    m_nCurrent = 0;
  }
  // Without a valid element there is no place to measure from, so the totals are left for the next
  // fix to set.
  if (m_nCurrent >= 0 && m_nCurrent != 0x7FFF) {
    m_Data.m_Third.m_nTime = ovnRemainingRouteTime(static_cast<uint32_t>(m_nCurrent), m_pRoute,
                                                   &m_Impacts, &m_MM, m_pSession) +
                             kFinalLegTime;
    m_Data.m_Third.m_nDistance =
        ovnRemainingRouteDistance(m_nCurrent, m_pRoute, &m_MM) + kFinalLegDistance;
  }
  return 0;
}

// Works only after GetPublishState has processed the latest fix.
int32_t ovnCOnRoadGuidance::GetGuidanceData(ovnOnRoadGuidanceData_t* data) {
  if (!m_bOn) {
    POST("Guidance Mode OFF in GetGuidanceData.");
    return -1;
  }
  if (!m_bUpdated) {
    POST("Data has not been updated in GetGuidanceData.");
    return -1;
  }
  if (data == nullptr) return -1;
  *data = m_Data;
  // The marker is replaced in the caller's copy only; m_Data keeps it, because the first on-route
  // fix is recognised by it.
  if (data->m_nFirstManeuver == OVN_NO_MANEUVER) data->m_nFirstManeuver = 0;
  if (data->m_nSecondManeuver == OVN_NO_MANEUVER) data->m_nSecondManeuver = 0;
  return 0;
}

int32_t ovnCOnRoadGuidance::GetRerouteParameters(ovnRerouteParamData_t* params) {
  if (m_Reroute.m_nManeuverIndex == OVN_NO_MANEUVER) m_Reroute.m_nManeuverIndex = 0;
  if (params == nullptr) return -1;
  *params = m_Reroute;
  return 0;
}

// Returns 0 only if the last road update moved to a different element above 0. In the other cases
// it returns -1, yet still fills in the previous element, so the value is usable with either
// result.
int32_t ovnCOnRoadGuidance::GetLastOnRouteIndex(int32_t* index) {
  if (index == nullptr) return -1;
  if (m_nCurrent > 0 && m_nCurrent != m_nPrevious) {
    *index = m_nCurrent;
    return 0;
  }
  *index = m_nPrevious;
  return -1;
}

// The impacts feed the remaining-time calculations from the next one on; times already stored are
// not recomputed here.
int32_t ovnCOnRoadGuidance::SetTrafficOnRoute(const ovnCImpactList* impacts) {
  if (impacts == nullptr) return -1;
  m_Impacts.Assign(*impacts);
  return 0;
}

// Values other than 0 and 1 are ignored and still return 0. Reloading the thresholds applies the
// overrides again. The detector receives the mode when SetGuidanceModeOn creates it, so set the
// mode first.
int32_t ovnCOnRoadGuidance::SetGuidanceMode(int32_t mode) {
  if (mode == 0 || mode == 1) {
    m_nMode = mode;
    LoadThresholds();
  }
  return 0;
}

// A third value of 1 lets OnRoadStage report off route while no maneuver is tracked yet and a
// matched fix has no route element.
int32_t ovnCOnRoadGuidance::SetStartPost(uint32_t first, uint32_t second, uint32_t third,
                                         const ovnLocus_t& locus) {
  m_StartPost[0] = first;
  m_StartPost[1] = second;
  m_StartPost[2] = third;
  m_StartLocus = locus;
  return 0;
}

// Unlike SetGuidanceModeOff, this keeps the lists, the detector and the via index, which
// ResumeRouteGuidance needs. While paused, GetPublishState answers 0.
int32_t ovnCOnRoadGuidance::PauseRouteGuidance() {
  m_nState = OVN_ONROAD_STATE_GUIDING;
  m_bOn = false;
  m_bViaReached = false;
  return 0;
}

// Continues from the last via stop. The maneuver after it should be a start maneuver, whose type
// picks the stage just as in SetGuidanceModeOn; an unexpected type is logged and treated as a
// start on the road.
int32_t ovnCOnRoadGuidance::ResumeRouteGuidance() {
  if (m_bOn) {
    POST("On-Road Guidance mode is already ON in ResumeGuidance.");
    return -1;
  }
  m_bOn = true;
  const uint16_t via = static_cast<uint16_t>(m_nViaIndex < 0 ? 0 : m_nViaIndex);
  const ovnCManListElement* after = Maneuver(via + 1u);
  const int32_t type = after != nullptr ? after->GetManeuverType() : 0;
  uint16_t index = via;
  m_nStage = 1;
  if (type == OVN_MAN_START_OFF_ROAD) {
    m_nStage = 0;
    index = static_cast<uint16_t>(via + 2);
  } else if (type != OVN_MAN_START_ON_ROAD) {
    POST("Invalid ManeuverType for the first maneuver after Via Stop maneuver.");
  }
  m_Data.m_nFirstManeuver = m_Data.m_nSecondManeuver = index;
  // Has to follow m_bOn = true, since SetPosition refuses fixes while guidance is off.
  OfferStoredResult();
  return 0;
}

int32_t ovnCOnRoadGuidance::SetUtcOffset(int32_t hours) { return m_Settings.utcOffset = hours, 0; }
// The distance checks and prompts read the region at each use, but the detector gets its flag only
// in SetGuidanceModeOn, so set the region before guidance starts.
int32_t ovnCOnRoadGuidance::SetRegion(int32_t region) { return m_Settings.region = region, 0; }
int32_t ovnCOnRoadGuidance::SetDistanceUnit(int32_t unit) { return m_Settings.unit = unit, 0; }
int32_t ovnCOnRoadGuidance::SetNameFlag(int32_t flag) {
  m_Settings.nameFlag = static_cast<uint8_t>(flag);
  return 0;
}
int32_t ovnCOnRoadGuidance::SetNotMandatory(int32_t flag) {
  m_Settings.notMandatory = static_cast<uint8_t>(flag);
  return 0;
}
