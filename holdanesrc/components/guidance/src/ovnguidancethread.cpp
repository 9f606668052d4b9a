// Guidance thread: the event loop, the fix cycle of point-to-point guidance,
// targets and stops, settings and the manager's creation.
#include <cstring>
#include <new>

#include "ce/bytes.h"
#include "guidance/ovnguidancecomponent.h"
#include "ovndatablob.h"
#include "ovnmanager.h"
#include "ovnsavedsettingdata.h"

namespace {

const char* const kEventNames[GUID_EVENT_COUNT] = {
    "GUID_PVT",
    "GUID_MM",
    "GUID_EVENT",
    "GUID_DATA",
    "GUID_PHRASE",
    "GUID_PHONEME",
    "GUID_SOUNDDATA",
    "GUID_ROUTE",
    "GUID_MANEUVER",
    "GUID_STATE",
    "GUID_WAYPOINT",
    "GUID_TRIPSTATUS_START",
    "GUID_TRIPSTATUS_STOP",
    "GUID_TRIPSTATUS_COMPLETED",
    "GUID_TRIPSTATUS_EXPLICATED",
    "GUID_LANGUAGE",
    "GUID_UNIT",
    "GUID_UNITOPTION",
    "GUID_REGION",
    "GUID_TONE",
    "GUID_UTCOFFSET",
    "GUID_SOUNDPRIORITY",
    "GUID_TTS_STATE",
    "GUID_MANDATORY",
    "GUID_SPEAK_ROADNAME",
    "GUID_SPEAK_RAMPNAME",
    "GUID_OFFROAD_THRESHOLD",
    "GUID_APPROACH_THRESHOLD",
    "GUID_TRAFFIC_ON_ROUTE",
    "GUID_PATH",
    "GUID_REPEAT",
    "GUID_MODE",
    "GUID_PAUSE",
    "GUID_RESUME",
    "GUID_EXIT",
};

// Settings events in the order of their data IDs below.
const ovnDataID_t kSettingIds[13] = {SS_LANGUAGE_ID,
                                     SS_UNIT_ID,
                                     SS_UNIT_OPTION_ID,
                                     SS_REGION_ID,
                                     SS_TONE_ID,
                                     SS_UTC_OFFSET_ID,
                                     SS_SOUND_PRIORITY_ID,
                                     SS_TTS_STATE_ID,
                                     SS_MANDATORY_ID,
                                     SS_SPEAK_ROADNAME_ID,
                                     SS_SPEAK_RAMPNAME_ID,
                                     SS_OFFROAD_THRESHOLD_ID,
                                     SS_APPROACH_THRESHOLD_ID};

int32_t* SettingField(ovnGuidanceSettings_t& s, uint32_t event) {
  switch (event) {
    case GUID_LANGUAGE: return &s.language;
    case GUID_UNIT: return &s.unit;
    case GUID_UNITOPTION: return &s.unitOption;
    case GUID_REGION: return &s.region;
    case GUID_TONE: return &s.tone;
    case GUID_UTCOFFSET: return &s.utcOffset;
    case GUID_SOUNDPRIORITY: return &s.soundPriority;
    case GUID_TTS_STATE: return &s.ttsState;
    case GUID_MANDATORY: return &s.mandatory;
    case GUID_SPEAK_ROADNAME: return &s.speakRoadName;
    case GUID_SPEAK_RAMPNAME: return &s.speakRampName;
    case GUID_OFFROAD_THRESHOLD: return &s.offRoadThreshold;
    case GUID_APPROACH_THRESHOLD: return &s.approachThreshold;
    default: return nullptr;
  }
}

// A saved setting's current value (up to four bytes, little-endian); 0 when
// it cannot be read.
int32_t ReadSavedSetting(ovnDataID_t id) {
  ovnBCComponent* settings = ovnCManager::GetComponent(OVN_SAVED_SETTINGS_KEY);
  if (settings == nullptr) return 0;
  CSavedSettingData data(id, 0);
  if (settings->GetData(&data) != 0) return 0;
  ovnDataBlob value;
  data.GetValue(value);
  if (value.m_pValue == nullptr || value.m_nLength == 0) return 0;
  if (value.m_nLength >= 4) return static_cast<int32_t>(ce::get_le32(value.m_pValue));
  if (value.m_nLength >= 2) return static_cast<int16_t>(ce::get_le16(value.m_pValue));
  return value.m_pValue[0];
}

}  // namespace

const char* ovnGuidanceEventName(uint32_t event) {
  return event < GUID_EVENT_COUNT ? kEventNames[event] : "GUID_UNKNOWN";
}

ovnCGuidanceThread::ovnCGuidanceThread(ovnCGuidanceComponent* owner)
    : ovnBCThread(65536, 3, 4, GUID_EVENT_COUNT), m_pOwner(owner) {}

ovnCGuidanceThread::~ovnCGuidanceThread() {
  // The OS thread has ended (UnregisterThread waits) before members go.
  WaitForExit();
}

int32_t ovnCGuidanceThread::Init() {
  m_Settings = ovnGuidanceSettings_t{};
  m_bVoiceFile = 0;
  m_bNamesVoiced = 0;
  ResetGuidanceState();
  m_bInitialised = 1;
  return 0;
}

void ovnCGuidanceThread::Run() {
  if (!m_bInitialised) return;
  for (;;) {
    uint32_t event = 0;
    if (WaitForEvents(&event, INFINITE) != 0) continue;
    if (event == GUID_EXIT) return;
    OnEvent(event);
  }
}

void ovnCGuidanceThread::OnEvent(uint32_t event) {
  switch (event) {
    case GUID_PVT: OnPVTCycle(); break;
    case GUID_WAYPOINT:
    case GUID_TRIPSTATUS_STOP: OnCommands(); break;
    case GUID_MODE:
      if (!m_pManager) break;
      m_pOwner->ReadMode(m_nGuidanceMode);
      m_pManager->SetGuidanceMode(m_nGuidanceMode);
      break;
    case GUID_PAUSE:
      if (m_pManager) m_bSoundPaused = 1;
      break;
    case GUID_RESUME:
      if (m_pManager) m_bSoundPaused = 0;
      break;
    default:
      if (event >= GUID_LANGUAGE && event <= GUID_APPROACH_THRESHOLD) OnSetting(event);
      break;
  }
}

void ovnCGuidanceThread::ResetGuidanceState() {
  m_nLastSpoken = 0;
  m_pManeuvers = nullptr;
  m_OffRoad = ovnOffRoadTarget_t();
  m_Phrase.Clear();
  m_OnRoad = ovnOnRoadGuidanceData_t();
}

void ovnCGuidanceThread::CreateGuidanceManager() {
  if (!m_pManager) {
    ovnGuidanceSettings_t& s = m_Settings;
    s.language = ReadSavedSetting(SS_LANGUAGE_ID);
    s.unit = ReadSavedSetting(SS_UNIT_ID);
    s.region = ReadSavedSetting(SS_REGION_ID);
    s.tone = ReadSavedSetting(SS_TONE_ID);
    s.unitOption = ReadSavedSetting(SS_UNIT_OPTION_ID);
    s.utcOffset = ReadSavedSetting(SS_UTC_OFFSET_ID);
    s.offRoadThreshold = ReadSavedSetting(SS_OFFROAD_THRESHOLD_ID);
    s.approachThreshold = ReadSavedSetting(SS_APPROACH_THRESHOLD_ID);
    s.soundPriority = ReadSavedSetting(SS_SOUND_PRIORITY_ID);
    s.speakRoadName = ReadSavedSetting(SS_SPEAK_ROADNAME_ID);
    s.speakRampName = ReadSavedSetting(SS_SPEAK_RAMPNAME_ID);
    s.ttsState = ReadSavedSetting(SS_TTS_STATE_ID);
    s.mandatory = ReadSavedSetting(SS_MANDATORY_ID);
    ovnGuidanceManagerFactory_t factory = ovnCGuidanceComponent::GetManagerFactory();
    m_pManager.reset(factory ? factory(s) : new (std::nothrow) ovnCPtpGuidanceManager(s));
    SetTTSLanguageCode(s.language, s.region);
    if (!m_pManager) return;
  }
  m_pManager->SetGuidanceMode(m_nGuidanceMode);
}

void ovnCGuidanceThread::OnSetting(uint32_t event) {
  int32_t* field = SettingField(m_Settings, event);
  if (field == nullptr) return;
  const int32_t value = m_pOwner->ReadSetting(kSettingIds[event - GUID_LANGUAGE]);
  *field = value;
  if (!m_pManager) return;
  ovnIGuidanceManager& m = *m_pManager;
  switch (event) {
    case GUID_LANGUAGE: m.SetLanguage(value); break;
    case GUID_UNIT: m.SetDistanceUnit(value); break;
    case GUID_UNITOPTION: m.SetUnitOptions(value); break;
    case GUID_REGION: m.SetRegion(value); break;
    case GUID_TONE: m.SetAlertTone(value); break;
    case GUID_UTCOFFSET: m.SetUtcOffset(value); break;
    case GUID_SOUNDPRIORITY: m.SetSoundPriority(value); break;
    case GUID_MANDATORY: m.SetMandatoryGuidance(value); break;
    case GUID_OFFROAD_THRESHOLD: m.SetOffRoadDistThreshold(value); break;
    case GUID_APPROACH_THRESHOLD: m.SetApproachDistThreshold(value); break;
    case GUID_TTS_STATE:
    case GUID_SPEAK_ROADNAME:
    case GUID_SPEAK_RAMPNAME:
      m.SetNameOptions(m_Settings.ttsState, m_Settings.speakRoadName, m_Settings.speakRampName);
      m_bNamesVoiced = value == 1 ? 0 : 1;
      break;
    default: break;
  }
}

void ovnCGuidanceThread::OnCommands() {
  // One signal may stand for several commands: take them all, in order.
  for (;;) {
    ovnCGuidanceComponent::Command command;
    {
      std::lock_guard<std::mutex> guard(m_pOwner->m_CommandLock);
      if (m_pOwner->m_Commands.empty()) return;
      command.stop = m_pOwner->m_Commands.front().stop;
      command.target = m_pOwner->m_Commands.front().target;
      m_pOwner->m_Commands.pop_front();
    }
    if (!m_pManager) continue;
    if (command.stop)
      Stop();
    else
      ApplyTarget(command.target);
  }
}

void ovnCGuidanceThread::ApplyTarget(const ovnGuidanceTarget_t& target) {
  if (target.m_pLine != nullptr) {
    m_bStarted = 1;
    // The line being followed is stopped before the new one starts.
    if (m_pManager->IsGuidanceActive() == 1) m_pManager->StopRouteGuidance();
    ResetGuidanceState();
    m_pManager->StartRouteGuidance(target.m_pLine);
  } else if (m_nGuidanceMode != 0) {
    Stop();
  }
}

void ovnCGuidanceThread::Stop() {
  m_bStarted = 0;
  m_pManager->StopRouteGuidance();
  ResetGuidanceState();
  FlushSpokenItems();
}

void ovnCGuidanceThread::OnPVTCycle() {
  if (!m_bStarted || !m_pManager) return;
  if (m_pManager->IsGuidanceActive() == 0) {
    ResetGuidanceState();
    return;
  }
  FeedPVT();
  m_pOwner->PublishOffRoadTarget(m_OffRoad);
  uint8_t value[4] = {};
  if (m_pManager->GetPTPGuidanceData(value, 13) == 0)
    m_pOwner->PublishPTPLegProgress(static_cast<int32_t>(ce::get_le32(value)));
  if (m_pManager->GetPTPGuidanceData(value, 14) == 0) {
    const uint32_t bits = ce::get_le32(value);
    float speed = 0.0f;
    std::memcpy(&speed, &bits, sizeof speed);
    m_pOwner->PublishPTPSpeedMadeGood(speed);
  }
}

bool ovnCGuidanceThread::FeedPVT() {
  m_pOwner->ReadPVT(m_Position);
  // A lost fix is not guidance input.
  if (m_Position.m_nFixQuality == OVN_FIX_MODE_NONE) return false;
  m_pManager->SetNewPosition(m_Position);
  m_pManager->GetPTPGuidanceData(&m_OffRoad.m_Data, 11);
  uint8_t index[4] = {};
  if (m_pManager->GetPTPGuidanceData(index, 8) != 0) return true;
  const int32_t target = static_cast<int32_t>(ce::get_le32(index));
  if (target != 0 && target == m_OffRoad.m_nTargetIndex) return true;
  m_OffRoad.m_nTargetIndex = target;
  uint8_t length[2] = {};
  const uint16_t n = m_pManager->GetPTPGuidanceData(length, 10) == 0 ? ce::get_le16(length) : 0;
  SetTargetName(n);
  return true;
}

void ovnCGuidanceThread::SetTargetName(uint16_t length) {
  delete[] m_OffRoad.m_pszTargetName;
  m_OffRoad.m_pszTargetName = nullptr;
  if (length == 0) return;
  char* name = new char[length + 1u]();
  if (m_pManager->GetPTPGuidanceData(name, 9) != 0) {
    delete[] name;
    return;
  }
  name[length] = 0;
  m_OffRoad.m_pszTargetName = name;
}
