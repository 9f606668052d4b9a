/*
 * Joins an on-road engine, a point-to-point engine and a sound engine under one guidance mode.
 * Starting with road lists or with a line sets the mode, the mode decides which engine may receive
 * positions and answer queries, and stopping returns it to none. Sound runs beside this without a
 * mode check of its own: input read from the on-road engine is given back through
 * SetNextSoundManeuver, and the phrase is then fetched. Settings are written to the manager's own
 * configuration first and then passed to the engines concerned. Failures come back as -1, in most
 * cases with a message in the error log.
 */
#include "ovnguidancemanagerimpl.h"

#include <new>

#include "ovnerrorlog.h"

namespace {

const char kSource[] =
    "holdanesrc/velta/utilities/ovnnavigationutils/projects/ovnguidancemanager/private/"
    "ovnguidancemanagerimpl";

// Must be a macro so that __LINE__ gives the place of the report; inside a function it would be
// the same number for each message.
#define POST(message) ovnErrorLogPost(kSource, __LINE__, (message))

}  // namespace

// Works on its own copy, so the caller's record is not needed afterwards. A null configuration
// leaves the record at its defaults. Fields are copied one by one because assigning the whole
// record would also bring in the caller's item array pointers.
ovnCGuidanceManagerImpl::ovnCGuidanceManagerImpl(kxCDbHandle* handle,
                                                 const ovnGuidanceConfig_t* config)
    : m_pHandle(handle) {
  m_pConfig = new ovnGuidanceConfig_t;
  if (config != nullptr) {
    // Fields 1 to 14; the reserved tail and the item arrays stay empty.
    ovnGuidanceConfig_t& c = *m_pConfig;
    c.reserved1 = config->reserved1;
    c.offRoadThreshold = config->offRoadThreshold;
    c.approachThreshold = config->approachThreshold;
    c.utcOffset = config->utcOffset;
    c.language = config->language;
    c.unit = config->unit;
    c.region = config->region;
    c.tone = config->tone;
    c.soundPriority = config->soundPriority;
    c.ttsState = config->ttsState;
    c.speakRoadName = config->speakRoadName;
    c.speakRampName = config->speakRampName;
    c.mandatory = config->mandatory;
    c.unitOption = config->unitOption;
  }
  // Init reads both m_pConfig and m_pHandle, so it can run only once they are set.
  Init();
}

// Builds the three engines from the configuration. The voicing flag is worked out first because
// the on-road and the sound settings both carry it. Results of the creation steps are not
// reported; a missing engine shows later through IsNull or a null m_pSound.
void ovnCGuidanceManagerImpl::Init() {
  const ovnGuidanceConfig_t& c = *m_pConfig;
  m_nNameVoicingOn = NameVoicing(c.ttsState, c.speakRoadName, c.speakRampName);
  m_nGuidanceMode = ovnGuidanceNone;

  m_pOnRoadSettings = new ovnOnRoadSettings_t;
  ovnOnRoadSettings_t& s = *m_pOnRoadSettings;
  s.utcOffset = -8;  // the configured offset arrives through SetUtcOffset
  s.region = c.region;
  s.unit = c.unit;
  s.reserved = c.reserved1;
  s.nameFlag = m_nNameVoicingOn;
  // The engine wants the opposite sense: 0 in the configuration becomes 1 here, and any other
  // value becomes 0. SetMandatoryGuidance is stricter and passes on only 0 and 1.
  s.notMandatory = c.mandatory == 0 ? 1 : 0;
  s.SetItems(c.firstItems, c.firstCount, c.secondItems, c.secondCount);
  s.announceOverride = c.reserved15;
  s.approachOverride = c.reserved16;
  // The record must be complete by now, since the engine is built from it. It is kept in a member
  // so that it outlives the engine.
  m_OnRoad.Create(m_pHandle, m_pOnRoadSettings);

  m_Thresholds.m_nOffCourseDistance = static_cast<uint32_t>(c.offRoadThreshold);
  m_Thresholds.m_nApproachDistance = static_cast<uint32_t>(c.approachThreshold);
  if (m_Ptp.Create() == 0) m_Ptp.SetThresholdParams(&m_Thresholds);

  // m_pSound starts as null, so construction takes this branch; an engine that already exists
  // would be kept.
  if (m_pSound == nullptr) {
    m_pSoundSettings = new ovnSoundGuidanceSettings_t;
    ovnSoundGuidanceSettings_t& t = *m_pSoundSettings;
    t.language = c.language;
    t.unit = c.unit;
    t.unitOption = c.unitOption;
    t.region = c.region;
    t.tone = c.tone;
    t.priority = c.soundPriority;
    t.nameFlag = m_nNameVoicingOn;
    m_pSound = new (std::nothrow) ovnCSoundGuidance(m_pSoundSettings);
  }
}

// Engines go before the records they were built from. The holders are emptied explicitly because
// members are torn down only after this body, when the settings would already be deleted.
ovnCGuidanceManagerImpl::~ovnCGuidanceManagerImpl() {
  m_OnRoad.Destroy();
  delete m_pSound;
  m_Ptp.Destroy();
  m_RoadNameSounds.clear();
  delete m_pOnRoadSettings;
  delete m_pSoundSettings;
  delete m_pConfig;
}

// Leaves m_nGuidanceMode alone, so the caller has to set the new mode. Results are ignored because
// a start follows in any case.
void ovnCGuidanceManagerImpl::SwitchBothOff() {
  if (!m_OnRoad.IsNull()) m_OnRoad.SetGuidanceModeOff();
  if (!m_Ptp.IsNull()) m_Ptp.SetGuidanceModeOff();
}

// Starts on-road guidance. From none the mode becomes on-road; from the combined mode both engines
// are stopped and on-road continues alone. In on-road or off-road mode the mode stays, so lists
// given during off-road guidance start the on-road engine while positions are still accepted only
// for point to point.
int32_t ovnCGuidanceManagerImpl::StartRouteGuidance(ovnCRouteList* route,
                                                    ovnCManeuverList* maneuvers) {
  if (route == nullptr || maneuvers == nullptr) {
    POST("RouteList or Maneuver List is NULL in StartRouteGuidance.");
    return -1;
  }
  if (m_nGuidanceMode == ovnGuidanceNone) {
    m_nGuidanceMode = ovnGuidanceOnRoad;
  } else if (m_nGuidanceMode == ovnGuidanceOnAndOffRoad) {
    // Without this, point to point would stay switched on with its old line although the new mode
    // no longer feeds it.
    SwitchBothOff();
    m_nGuidanceMode = ovnGuidanceOnRoad;
  }
  // The mode has already changed at this point and is not put back if the engine answers -1.
  return m_OnRoad.SetGuidanceModeOn(route, maneuvers);
}

// Starts point-to-point guidance. None leads to off-road, and the combined mode is stopped and
// becomes off-road. On-road and off-road both lead to the combined mode, so three calls in a row
// with a line give off-road, combined, off-road.
int32_t ovnCGuidanceManagerImpl::StartRouteGuidance(const ovnCLine* line) {
  if (line == nullptr) {
    POST("Line is NULL in StartRouteGuidance.");
    return -1;
  }
  if (m_nGuidanceMode == ovnGuidanceNone) {
    m_nGuidanceMode = ovnGuidanceOffRoad;
  } else if (m_nGuidanceMode == ovnGuidanceOnAndOffRoad) {
    SwitchBothOff();
    m_nGuidanceMode = ovnGuidanceOffRoad;
  } else {
    m_nGuidanceMode = ovnGuidanceOnAndOffRoad;
  }
  if (m_Ptp.IsNull()) {
    POST("PTPGuidance Util is NULL in StartRouteGuidance.");
    return -1;
  }
  return m_Ptp.SetGuidanceModeOn(line);
}

// Ends guidance according to the mode. The road-name sounds are dropped first, even when the call
// then returns -1. A missing engine leaves the mode as it is, but once the engine is found the
// mode becomes none before the engine is asked, so a failed switch-off still ends guidance for the
// manager.
int32_t ovnCGuidanceManagerImpl::StopRouteGuidance() {
  m_RoadNameSounds.clear();
  switch (m_nGuidanceMode) {
    case ovnGuidanceOnRoad: {
      if (m_OnRoad.IsNull()) {
        POST("OnRoadGuidanceUtil is NULL in StopRouteGuidance.");
        return -1;
      }
      m_nGuidanceMode = ovnGuidanceNone;
      const int32_t rc = m_OnRoad.SetGuidanceModeOff();
      if (rc == -1) POST("Failed to SetGuidanceModeOff for OnRoad in StopRouteGuidance.");
      return rc;
    }
    case ovnGuidanceOffRoad: {
      if (m_Ptp.IsNull()) {
        POST("PTPGuidanceUtil is NULL in StopRouteGuidance.");
        return -1;
      }
      m_nGuidanceMode = ovnGuidanceNone;
      const int32_t rc = m_Ptp.SetGuidanceModeOff();
      if (rc == -1) POST("Failed to SetGuidanceModeOff for Point to Point in StopRouteGuidance.");
      return rc;
    }
    case ovnGuidanceOnAndOffRoad: {
      if (m_OnRoad.IsNull() || m_Ptp.IsNull()) {
        POST("GuidanceUtil is NULL in StopRouteGuidance.");
        return -1;
      }
      m_nGuidanceMode = ovnGuidanceNone;
      // A failure here is only logged, so that point to point is switched off as well. The
      // method's result is that of point to point alone.
      if (m_OnRoad.SetGuidanceModeOff() == -1)
        POST("Failed to SetGuidanceModeOff for OnRoad in StopRouteGuidance.");
      const int32_t rc = m_Ptp.SetGuidanceModeOff();
      if (rc == -1) POST("Failed to SetGuidanceModeOff for Point to Point in StopRouteGuidance.");
      return rc;
    }
    // Nothing was being guided, which is answered without a message.
    default: return -1;
  }
}

// Accepts only pure on-road mode. The combined mode is refused too, unlike in the position and
// data methods.
int32_t ovnCGuidanceManagerImpl::SetRouteComplete() {
  if (m_nGuidanceMode != ovnGuidanceOnRoad) {
    POST("Invalid Guidance Mode in SetRouteComplete.");
    return -1;
  }
  if (m_OnRoad.IsNull()) {
    POST("OnRoadGuidanceUtil is NULL in SetRouteComplete.");
    return -1;
  }
  const int32_t rc = m_OnRoad.SetRouteComplete();
  if (rc == -1) POST("Failed in SetRouteComplete.");
  return rc;
}

// Makes no mode check; whether a pause makes sense at the moment is left to the engine.
int32_t ovnCGuidanceManagerImpl::PauseRouteGuidance() {
  if (m_OnRoad.IsNull()) {
    POST("OnRoadGuidanceUtil is NULL in PauseRouteGuidance.");
    return -1;
  }
  return m_OnRoad.PauseRouteGuidance();
}

int32_t ovnCGuidanceManagerImpl::ResumeRouteGuidance() {
  if (m_OnRoad.IsNull()) {
    POST("OnRoadGuidanceUtil is NULL in ResumeRouteGuidance.");
    return -1;
  }
  return m_OnRoad.ResumeRouteGuidance();
}

// The setting is unrelated to m_nGuidanceMode, which stays unchanged. Both engines are checked
// before either is told, so one cannot receive the setting without the other. Their own results
// are dropped, and 0 means that both were called.
int32_t ovnCGuidanceManagerImpl::SetGuidanceMode(int32_t setting) {
  if (m_OnRoad.IsNull() || m_pSound == nullptr) {
    POST("GuidanceUtil is NULL in SetGuidanceMode.");
    return -1;
  }
  m_OnRoad.SetGuidanceMode(setting);
  m_pSound->SetModeSetting(setting);
  return 0;
}

// Tests the mode before the pointer, so a null position in the wrong mode is logged as a mode
// error.
int32_t ovnCGuidanceManagerImpl::SetNewPosition(const ovnMMResult_t* result) {
  if (m_nGuidanceMode != ovnGuidanceOnRoad && m_nGuidanceMode != ovnGuidanceOnAndOffRoad) {
    POST("Guidance Mode is not ovnGuidanceOnRoad in SetNewPosition.");
    return -1;
  }
  if (result == nullptr) {
    POST("New Position is NULL in SetNewPosition.");
    return -1;
  }
  if (m_OnRoad.IsNull()) {
    POST("OnRoadGuidance Util is NULL in SetNewPosition.");
    return -1;
  }
  // The engine gets the address of the manager's copy, which stays valid after the caller's record
  // is gone and holds the latest position until the next one.
  m_MM = *result;
  return m_OnRoad.SetPosition(&m_MM);
}

// Counterpart for point to point. In the combined mode both overloads accept data, and each feeds
// only its own engine, so the caller has to supply both kinds of position.
int32_t ovnCGuidanceManagerImpl::SetNewPosition(const ovnDetailedPVTData_t* pvt) {
  if (m_nGuidanceMode != ovnGuidanceOffRoad && m_nGuidanceMode != ovnGuidanceOnAndOffRoad) {
    POST("Guidance Mode is not ovnGuidanceOffRoad in SetNewPosition.");
    return -1;
  }
  if (pvt == nullptr) {
    POST("New PVT data is NULL in SetNewPosition.");
    return -1;
  }
  if (m_Ptp.IsNull()) {
    POST("PointToPoint Util is NULL in SetNewPosition.");
    return -1;
  }
  m_PVT = *pvt;
  return m_Ptp.SetPVT(&m_PVT);
}

// The handle is stored before it is tested. Null is therefore remembered and answered with -1,
// while the on-road engine is not told.
int32_t ovnCGuidanceManagerImpl::SetDBHandle(kxCDbHandle* handle) {
  m_pHandle = handle;
  if (handle == nullptr) {
    POST("DB handle is Invalid.");
    return -1;
  }
  if (m_OnRoad.IsNull()) {
    POST("OnRoad Guidance util is NULL in SetDBHandle.");
    return -1;
  }
  return m_OnRoad.SetDBHandle(handle);
}

int32_t ovnCGuidanceManagerImpl::SetStartPost(ovnRouteSpot_t spot) {
  m_StartPost = spot;
  if (m_OnRoad.IsNull()) {
    POST("OnRoadGuidanceUtil is NULL in SetStartPost.");
    return -1;
  }
  return m_OnRoad.SetStartPost(static_cast<uint32_t>(spot.m_Position.x),
                               static_cast<uint32_t>(spot.m_Position.y),
                               static_cast<uint32_t>(spot.m_nOffRoad), spot.m_Locus);
}

int32_t ovnCGuidanceManagerImpl::SetTrafficOnRoute(const ovnRouteTrafficData_t* traffic) {
  if (m_OnRoad.IsNull()) {
    POST("OnRoadGuidanceUtil is NULL in SetTrafficOnRoute.");
    return -1;
  }
  // Null traffic is passed on as a null list instead of being refused. The test is needed because
  // a member's address must not be formed from a null pointer.
  return m_OnRoad.SetTrafficOnRoute(traffic != nullptr ? &traffic->m_Impacts : nullptr);
}

int32_t ovnCGuidanceManagerImpl::GetPublishState(uint32_t* state) {
  switch (m_nGuidanceMode) {
    case ovnGuidanceOnRoad:
    case ovnGuidanceOnAndOffRoad: {
      if (m_OnRoad.IsNull()) {
        POST("OnRoadGuidanceUtil is NULL in GetPublishState.");
        return -1;
      }
      // Both engines receive the same pointer, with on-road called last so that its value wins
      // wherever it writes one. Only the on-road result decides between success and failure.
      if (m_nGuidanceMode == ovnGuidanceOnAndOffRoad) m_Ptp.GetPublishState(state);
      if (m_OnRoad.GetPublishState(state) == -1) {
        POST("OnRoad Guidance Failed in GetPublishState.");
        return -1;
      }
      return 0;
    }
    case ovnGuidanceOffRoad:
      if (m_Ptp.IsNull()) {
        POST("PTPGuidanceUtil is NULL in GetPublishState.");
        return -1;
      }
      if (m_Ptp.GetPublishState(state) == -1) {
        POST("Point to Point Guidance Failed in GetPublishState.");
        return -1;
      }
      return 0;
    default: POST("Wrong Guidance Mode in GetPublishState."); return -1;
  }
}

// Only off-road mode asks point to point. The other modes, none included, go to the on-road
// engine, which then reports for itself that it is off.
int32_t ovnCGuidanceManagerImpl::GetGuidanceEvents(int32_t* events) {
  if (m_nGuidanceMode == ovnGuidanceOffRoad) {
    if (m_Ptp.IsNull()) {
      POST("PTPGuidanceUtil is NULL in GetGuidanceEvents.");
      return -1;
    }
    // The signed and unsigned types have the same size and may alias each other, so the event bits
    // arrive unchanged.
    return m_Ptp.GetGuidanceEvent(reinterpret_cast<uint32_t*>(events));
  }
  if (m_OnRoad.IsNull()) {
    POST("OnRoadGuidanceUtil is NULL in GetGuidanceEvents.");
    return -1;
  }
  return m_OnRoad.GetGuidanceEvents(events);
}

int32_t ovnCGuidanceManagerImpl::GetOnRoadGuidanceData(ovnOnRoadGuidanceData_t* data) {
  if (m_nGuidanceMode != ovnGuidanceOnRoad && m_nGuidanceMode != ovnGuidanceOnAndOffRoad) {
    POST("Invalid Guidance Mode in GetOnRoadGuidanceData.");
    return -1;
  }
  if (m_OnRoad.IsNull()) {
    POST("OnRoadGuidanceUtil is NULL in GetOnRoadGuidanceData.");
    return -1;
  }
  const int32_t rc = m_OnRoad.GetGuidanceData(data);
  if (rc == -1) POST("Failed in GetOnRoadGuidanceData.");
  return rc;
}

// No buffer size is passed. The caller has to supply storage that fits the item chosen by id; the
// distance to the destination, for example, is read into a uint32_t.
int32_t ovnCGuidanceManagerImpl::GetPTPGuidanceData(void* buffer, int32_t id) {
  if (m_nGuidanceMode != ovnGuidanceOffRoad && m_nGuidanceMode != ovnGuidanceOnAndOffRoad) {
    POST("Invalid Guidance Mode in GetPTPGuidanceData.");
    return -1;
  }
  if (m_Ptp.IsNull()) {
    POST("PTPGuidanceUtil is NULL in GetPTPGuidanceData.");
    return -1;
  }
  const int32_t rc = m_Ptp.GetNavData(buffer, id);
  if (rc == -1) POST("Failed in GetPTPGuidanceData.");
  return rc;
}

int32_t ovnCGuidanceManagerImpl::GetSoundGuidanceInput(ovnSoundGuidanceInput_t* input,
                                                       uint8_t repeat) {
  if (m_nGuidanceMode != ovnGuidanceOnRoad && m_nGuidanceMode != ovnGuidanceOnAndOffRoad) {
    POST("Invalid Guidance Mode in GetSoundGuidanceInput.");
    return -1;
  }
  if (m_OnRoad.IsNull()) {
    POST("OnRoadGuidanceUtil is NULL in GetSoundGuidanceInput.");
    return -1;
  }
  const int32_t rc = m_OnRoad.GetSoundGuidanceInput(input, repeat);
  if (rc == -1) POST("Failed in GetSoundGuidanceInput.");
  return rc;
}

int32_t ovnCGuidanceManagerImpl::GetRerouteParameters(ovnRerouteParamData_t* params) {
  // The wrong mode is answered without a message here, unlike in the neighbouring getters.
  if (m_nGuidanceMode != ovnGuidanceOnRoad && m_nGuidanceMode != ovnGuidanceOnAndOffRoad) return -1;
  if (m_OnRoad.IsNull()) {
    POST("OnRoadGuidanceUtil is NULL in GetRerouteParameters.");
    return -1;
  }
  const int32_t rc = m_OnRoad.GetRerouteParameters(params);
  if (rc == -1) POST("Failed in GetRerouteParameters.");
  return rc;
}

int32_t ovnCGuidanceManagerImpl::GetLastOnRouteIndex(int32_t* index) {
  if (m_OnRoad.IsNull()) {
    POST("OnRoadGuidanceUtil is NULL in GetLastOnRouteIndex.");
    return -1;
  }
  return m_OnRoad.GetLastOnRouteIndex(index);
}

int32_t ovnCGuidanceManagerImpl::SetNextSoundManeuver(const ovnSoundInputHolder_t* holder) {
  if (m_pSound == nullptr) {
    POST("SoundGuidUtil is NULL in SetNextSoundManeuver.");
    return -1;
  }
  return m_pSound->SetNextSoundManeuver(holder);
}

// Returns 0 whenever a sound engine exists; what the engine answers is not looked at. The phrase
// belongs to the maneuver given earlier through SetNextSoundManeuver.
int32_t ovnCGuidanceManagerImpl::GetGuidancePhrase(ovnCSoundPhrase* phrase) {
  if (m_pSound == nullptr) {
    POST("SoundGuidanceUtil is NULL in GetGuidancePhrase.");
    return -1;
  }
  m_pSound->GetGuidancePhrase(phrase);
  return 0;
}

// Reports success even if an engine is missing: an empty on-road holder merely answers -1, which
// is ignored, and the value remains in the configuration.
int32_t ovnCGuidanceManagerImpl::SetRegion(int32_t region) {
  m_pConfig->region = region;
  m_OnRoad.SetRegion(region);
  if (m_pSound != nullptr) m_pSound->SetRegion(region);
  return 0;
}

int32_t ovnCGuidanceManagerImpl::SetDistanceUnit(int32_t unit) {
  m_pConfig->unit = unit;
  m_OnRoad.SetDistanceUnit(unit);
  if (m_pSound != nullptr) m_pSound->SetUnit(unit);
  return 0;
}

// The three options are reduced to one flag, and both engines get the same result, so displayed
// names and spoken phrases follow one decision.
int32_t ovnCGuidanceManagerImpl::SetNameOptions(int32_t ttsState, int32_t speakRoadName,
                                                int32_t speakRampName) {
  m_pConfig->ttsState = ttsState;
  m_pConfig->speakRoadName = speakRoadName;
  m_pConfig->speakRampName = speakRampName;
  m_nNameVoicingOn = NameVoicing(ttsState, speakRoadName, speakRampName);
  m_OnRoad.SetNameFlag(m_nNameVoicingOn);
  if (m_pSound != nullptr) m_pSound->SetNameFlag(m_nNameVoicingOn);
  return 0;
}

// Only the on-road engine takes the offset. This call is also what replaces the fixed offset it
// was created with.
int32_t ovnCGuidanceManagerImpl::SetUtcOffset(int32_t hours) {
  m_pConfig->utcOffset = hours;
  m_OnRoad.SetUtcOffset(hours);
  return 0;
}

// The language is recorded even if there is no sound engine to take it, so -1 does not mean that
// the configuration is unchanged.
int32_t ovnCGuidanceManagerImpl::SetLanguage(int32_t language) {
  m_pConfig->language = language;
  if (m_pSound == nullptr) {
    POST("SoundGuidanceUtil is NULL in SetLanguage.");
    return -1;
  }
  return m_pSound->SetLanguage(language);
}

int32_t ovnCGuidanceManagerImpl::SetAlertTone(int32_t tone) {
  m_pConfig->tone = tone;
  if (m_pSound == nullptr) {
    POST("SoundGuidanceUtil is NULL in SetAlertTone.");
    return -1;
  }
  return m_pSound->SetTone(tone);
}

// Refreshes both distances from the configuration, since the engine takes the record as a whole
// and either setter may have changed it. The absent text lets the log name the setter that was
// called. Negative distances wrap in the casts: -1 becomes 4294967295.
int32_t ovnCGuidanceManagerImpl::HandThresholds(const char* absent) {
  m_Thresholds.m_nOffCourseDistance = static_cast<uint32_t>(m_pConfig->offRoadThreshold);
  m_Thresholds.m_nApproachDistance = static_cast<uint32_t>(m_pConfig->approachThreshold);
  if (m_Ptp.IsNull()) {
    POST(absent);
    return -1;
  }
  return m_Ptp.SetThresholdParams(&m_Thresholds);
}

int32_t ovnCGuidanceManagerImpl::SetOffRoadDistThreshold(int32_t metres) {
  m_pConfig->offRoadThreshold = metres;
  return HandThresholds("PTPGuidanceUtil is NULL in SetOffRoadDistThreshold.");
}

int32_t ovnCGuidanceManagerImpl::SetApproachDistThreshold(int32_t metres) {
  m_pConfig->approachThreshold = metres;
  return HandThresholds("PTPGuidanceUtil is NULL in SetApproachDistThreshold.");
}

// The value is recorded before it is checked. With 2 the configuration holds 2, the result is -1
// without a message, and the engine keeps its earlier flag. Values 0 and 1 are passed on inverted,
// as in Init.
int32_t ovnCGuidanceManagerImpl::SetMandatoryGuidance(int32_t mandatory) {
  m_pConfig->mandatory = mandatory;
  if (m_OnRoad.IsNull()) {
    POST("OnRoadGuidanceUtil is NULL in SetMandatoryGuidance.");
    return -1;
  }
  if (mandatory != 0 && mandatory != 1) return -1;
  return m_OnRoad.SetNotMandatory(mandatory == 0 ? 1 : 0);
}

int32_t ovnCGuidanceManagerImpl::SetSoundPriority(int32_t priority) {
  m_pConfig->soundPriority = priority;
  if (m_pSound == nullptr) {
    POST("SoundGuidanceUtil is NULL in SetSoundPriority.");
    return -1;
  }
  return m_pSound->SetPriority(priority);
}

int32_t ovnCGuidanceManagerImpl::SetUnitOptions(int32_t option) {
  m_pConfig->unitOption = option;
  if (m_pSound == nullptr) {
    POST("SoundGuidanceUtil is NULL in SetUnitOptions.");
    return -1;
  }
  return m_pSound->SetUnitOption(option);
}

// The number goes straight to the sound engine and is not kept in the configuration, so GetConfig
// does not show it.
int32_t ovnCGuidanceManagerImpl::SetSoundFileID(int32_t id) {
  if (m_pSound == nullptr) {
    POST("SoundGuidanceUtil is NULL in SetSoundFileID.");
    return -1;
  }
  return m_pSound->SetSoundFileID(id);
}

// Answers 0 for a repeated maneuver too, although the new number is then discarded. To replace a
// number the map has to be emptied first, which StopRouteGuidance does.
int32_t ovnCGuidanceManagerImpl::AddRoadNameSound(uint32_t maneuver, uint16_t sound) {
  m_RoadNameSounds.emplace(maneuver, sound);  // an earlier number stays
  return 0;
}

// Widening from 16 unsigned bits keeps 0xFFFF as 65535, so it cannot be mistaken for the -1 of an
// unknown maneuver.
int32_t ovnCGuidanceManagerImpl::GetRoadNameSound(uint32_t maneuver) const {
  auto it = m_RoadNameSounds.find(maneuver);
  return it != m_RoadNameSounds.end() ? static_cast<int32_t>(it->second) : -1;
}
