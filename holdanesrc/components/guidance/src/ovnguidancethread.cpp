// Guidance thread: the event loop, the fix cycle of point-to-point guidance,
// targets and stops, settings and the manager's creation.
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "ce/bytes.h"
#include "ce/debug.h"
#include "guidance/ovnguidancecomponent.h"
#include "ovndatablob.h"
#include "ovnholdanemanager.h"
#include "ovnmanager.h"
#include "ovnsavedsettingdata.h"

namespace {

// Indexed by event number, so the order must follow the event enumeration. With too few entries
// the last ones would be null pointers.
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

// Maps a settings event to its field in the configuration; null tells OnSetting that the event is
// not a setting.
int32_t* SettingField(ovnGuidanceConfig_t& s, uint32_t event) {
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
  // Wider values are tried first. Three bytes are read as two, and two bytes are sign-extended
  // while a single one is not: FF FF gives -1, but FF alone gives 255.
  if (value.m_nLength >= 4) return static_cast<int32_t>(ce::get_le32(value.m_pValue));
  if (value.m_nLength >= 2) return static_cast<int16_t>(ce::get_le16(value.m_pValue));
  return value.m_pValue[0];
}

// Used while a threshold setting is 0 (not set): the defaults the saved
// settings give them, so an off-course event needs a real distance off the
// leg and a point counts as approached within 20 m.
constexpr int32_t kDefaultOffCourse = 100;
constexpr int32_t kDefaultApproach = 20;
// Negative values count as unset too: 0 and -5 both give the fallback, 35 stays 35.
int32_t OrDefault(int32_t metres, int32_t fallback) { return metres > 0 ? metres : fallback; }

// Atomic because static setters may change it from another thread while the guidance thread is
// reading it.
std::atomic<bool> g_bTrace{false};
std::atomic<kxCDbHandle*> g_pFallbackHandle{nullptr};
std::mutex g_hookLock;
// Built on first use. Callers hold g_hookLock while they touch the returned reference.
ovnGuidanceStepHook_t& Hook() {
  static ovnGuidanceStepHook_t hook;
  return hook;
}

void Trace(const char* name) {
  if (!g_bTrace.load()) return;
  // In a wide format string %S takes a narrow string, which is what the event names are.
  NKDbgPrintfW(u"GC: +%S\n", name);
}

// A map position (1e-5 degree) as a line point.
ovnCLinePoint LinePoint(int32_t lon, int32_t lat) {
  // Longitude comes in first but latitude goes out first: (1234567, 4800000) becomes the point
  // 48.0, 12.34567. Swapping the arguments would still compile.
  return ovnCLinePoint(static_cast<float>(lat / 1e5), static_cast<float>(lon / 1e5), nullptr);
}

}  // namespace

const char* ovnGuidanceEventName(uint32_t event) {
  return event < GUID_EVENT_COUNT ? kEventNames[event] : "GUID_UNKNOWN";
}

void ovnCGuidanceThread::SetTrace(bool on) { g_bTrace = on; }
bool ovnCGuidanceThread::IsTraceOn() { return g_bTrace.load(); }
void ovnCGuidanceThread::SetFallbackDBHandle(kxCDbHandle* handle) { g_pFallbackHandle = handle; }
void ovnCGuidanceThread::SetStepHook(ovnGuidanceStepHook_t hook) {
  std::lock_guard<std::mutex> guard(g_hookLock);
  Hook() = std::move(hook);
}

ovnCGuidanceThread::ovnCGuidanceThread(ovnCGuidanceComponent* owner)
    : ovnBCThread(65536, 3, 4, GUID_EVENT_COUNT), m_pOwner(owner) {}

// After a normal exit Run has already dropped the manager and the handle, and both steps here do
// nothing. They matter when the thread ended without handling GUID_EXIT. The manager goes first
// because it uses the handle.
ovnCGuidanceThread::~ovnCGuidanceThread() {
  // The OS thread has ended (UnregisterThread waits) before members go.
  WaitForExit();
  m_pManager.reset();
  ReleaseOwnHandle();
}

void ovnCGuidanceThread::ReleaseOwnHandle() {
  // Only the fetching thread can give a handle back; another thread's
  // handle ends with the maps or with that thread.
  if (m_pDBHandle != nullptr && m_pDBHandle != g_pFallbackHandle.load() &&
      m_nHandleThread == GetCurrentThreadId())
    ovnCHoldaneManager::ReleaseDBHandle(m_pDBHandle);
  // Cleared even when the handle was not given back, so a second call can't release it again.
  m_pDBHandle = nullptr;
}

// Run returns at once unless this has been called before the thread starts.
int32_t ovnCGuidanceThread::Init() {
  m_bVoiceFile = 0;
  m_bNamesVoiced = 0;
  ResetGuidanceState();
  m_bInitialised = 1;
  return 0;
}

// Takes a handle for the calling thread and notes that thread's id, which ReleaseOwnHandle
// compares later. An existing manager is given the new handle so that it doesn't go on with the
// old one.
void ovnCGuidanceThread::OnResumedOnThread() {
  kxCDbHandle* handle = nullptr;
  if (ovnCHoldaneManager::GetDBHandle(&handle) != 0 || handle == nullptr)
    handle = g_pFallbackHandle.load();
  m_pDBHandle = handle;
  m_nHandleThread = GetCurrentThreadId();
  if (m_pManager) m_pManager->SetDBHandle(m_pDBHandle);
}

void ovnCGuidanceThread::Run() {
  if (!m_bInitialised) return;
  for (;;) {
    if (g_bTrace.load()) NKDbgPrintfW(u"GC: -WFE\n");
    uint32_t event = 0;
    // A failed wait is not fatal: the loop waits again and no event is handled.
    if (WaitForEvents(&event, INFINITE) != 0) continue;
    Trace(ovnGuidanceEventName(event));
    if (event == GUID_EXIT) {
      // The handle is this thread's: it goes back from here, after the
      // manager that uses it.
      m_pManager.reset();
      ReleaseOwnHandle();
      return;
    }
    OnEvent(event);
  }
}

// The hook is copied under the lock and called outside it, so a hook may itself call SetStepHook
// without deadlocking. A hook replaced in the meantime can still run once more.
void ovnCGuidanceThread::Step(uint32_t event) {
  ovnGuidanceStepHook_t hook;
  {
    std::lock_guard<std::mutex> guard(g_hookLock);
    hook = Hook();
  }
  if (hook) hook(event, m_pManager.get());
}

// Runs on the guidance thread, one event at a time, so the members used by the handlers need no
// lock. Step follows the handler, except for commands, where OnCommands calls it for each one
// taken from the queue. Events without a handler still reach Step.
void ovnCGuidanceThread::OnEvent(uint32_t event) {
  switch (event) {
    case GUID_PVT: OnPVTCycle(); break;
    case GUID_MM: OnMapMatchingCycle(); break;
    case GUID_DATA:
      if (m_pManager) m_pOwner->PublishOnRoadData(m_OnRoad);
      break;
    case GUID_ROUTE:
    case GUID_MANEUVER: OnListArrival(event); break;
    case GUID_WAYPOINT:
    case GUID_TRIPSTATUS_STOP: OnCommands(); return;  // each command is a step
    case GUID_TRIPSTATUS_START:
    case GUID_TRIPSTATUS_COMPLETED:
    case GUID_TRIPSTATUS_EXPLICATED: OnTripStatus(event); break;
    case GUID_TRAFFIC_ON_ROUTE: OnTraffic(); break;
    case GUID_PATH: OnPathLists(); break;
    case GUID_REPEAT: RepeatPhrase(); break;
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
      // Relies on the settings events being contiguous in the enumeration, from GUID_LANGUAGE to
      // GUID_APPROACH_THRESHOLD.
      if (event >= GUID_LANGUAGE && event <= GUID_APPROACH_THRESHOLD) OnSetting(event);
      break;
  }
  Step(event);
}

// Forgets the route, the pending work and the last published values. The raw list pointers are
// cleared along with the references that keep their lists alive, so neither can dangle.
// m_bStarted, the two changed flags and the sound pause are left alone; callers that need them
// changed do so themselves.
void ovnCGuidanceThread::ResetGuidanceState() {
  m_bDataPending = m_bEventsPending = m_bPhrasePending = m_bPtpLeg = m_bReroutePending = 0;
  m_nLastSpoken = 0;
  m_pManeuvers = nullptr;
  m_pPath = nullptr;
  m_RouteList.Reset();
  m_ManeuverList.Reset();
  m_PathLists.Reset();
  m_OffRoad = ovnOffRoadTarget_t();
  m_nEvents = 0;
  m_Phrase.Clear();
  m_nPublishState = OVN_GUIDANCE_NO_PUBLISH_STATE;
  m_OnRoad = ovnOnRoadGuidanceData_t();
  m_Reroute = ovnRerouteParamData_t();
}

// Can be called repeatedly: a handle or manager that exists is kept, and the saved settings are
// read just when a manager is built. The guidance mode is passed on every time a manager is there.
// Inputs are not subscribed if the manager could not be allocated.
void ovnCGuidanceThread::CreateGuidanceManager(bool subscribe) {
  if (m_pDBHandle == nullptr) {
    kxCDbHandle* handle = nullptr;
    if (ovnCHoldaneManager::GetDBHandle(&handle) != 0 || handle == nullptr)
      handle = g_pFallbackHandle.load();
    m_pDBHandle = handle;
    m_nHandleThread = GetCurrentThreadId();
  }
  if (!m_pManager) {
    ovnGuidanceConfig_t& s = m_Config;
    s.language = ReadSavedSetting(SS_LANGUAGE_ID);
    s.unit = ReadSavedSetting(SS_UNIT_ID);
    s.region = ReadSavedSetting(SS_REGION_ID);
    s.tone = ReadSavedSetting(SS_TONE_ID);
    s.unitOption = ReadSavedSetting(SS_UNIT_OPTION_ID);
    s.utcOffset = ReadSavedSetting(SS_UTC_OFFSET_ID);
    // The default is put into the configuration itself, so the manager is built with a positive
    // distance.
    s.offRoadThreshold = OrDefault(ReadSavedSetting(SS_OFFROAD_THRESHOLD_ID), kDefaultOffCourse);
    s.approachThreshold = OrDefault(ReadSavedSetting(SS_APPROACH_THRESHOLD_ID), kDefaultApproach);
    s.soundPriority = ReadSavedSetting(SS_SOUND_PRIORITY_ID);
    s.speakRoadName = ReadSavedSetting(SS_SPEAK_ROADNAME_ID);
    s.speakRampName = ReadSavedSetting(SS_SPEAK_RAMPNAME_ID);
    s.ttsState = ReadSavedSetting(SS_TTS_STATE_ID);
    s.mandatory = ReadSavedSetting(SS_MANDATORY_ID);
    m_pManager.reset(new (std::nothrow) ovnCGuidanceManager(m_pDBHandle, &s));
    SetTTSLanguageCode(s.language, s.region);
    if (!m_pManager) return;
  }
  m_pManager->SetGuidanceMode(m_nGuidanceMode);
  if (subscribe) m_pOwner->SubscribeInputs();
}

// The new value goes into m_Config even when there is no manager yet. With one, it is also passed
// on through the setter for that setting.
void ovnCGuidanceThread::OnSetting(uint32_t event) {
  int32_t* field = SettingField(m_Config, event);
  if (field == nullptr) return;
  // The table is indexed from GUID_LANGUAGE, so its IDs must keep the order of the events: the
  // event right after GUID_LANGUAGE reads entry 1, SS_UNIT_ID.
  int32_t value = m_pOwner->ReadSetting(kSettingIds[event - GUID_LANGUAGE]);
  if (event == GUID_OFFROAD_THRESHOLD) value = OrDefault(value, kDefaultOffCourse);
  if (event == GUID_APPROACH_THRESHOLD) value = OrDefault(value, kDefaultApproach);
  *field = value;
  if (!m_pManager) return;
  ovnCGuidanceManager& m = *m_pManager;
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
      // The manager takes the three options together; m_Config already holds the new value, and
      // the other two are resent unchanged.
      m.SetNameOptions(m_Config.ttsState, m_Config.speakRoadName, m_Config.speakRampName);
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
      // The lock covers just the copy and the removal. Applying a target can take long, and other
      // threads can queue commands meanwhile.
      std::lock_guard<std::mutex> guard(m_pOwner->m_CommandLock);
      if (m_pOwner->m_Commands.empty()) return;
      command.stop = m_pOwner->m_Commands.front().stop;
      command.target = m_pOwner->m_Commands.front().target;
      m_pOwner->m_Commands.pop_front();
    }
    // Without a manager the command is still taken off the queue and counted as a step, but has no
    // other effect.
    if (m_pManager) {
      if (command.stop) {
        m_pOwner->ReadTripStatus(m_TripStatus);
        Stop();
      } else {
        ApplyTarget(command.target);
      }
    }
    Step(command.stop ? GUID_TRIPSTATUS_STOP : GUID_WAYPOINT);
  }
}

// A target with a line starts new guidance. One without a line stops the current guidance, but in
// mode 0 it changes nothing. The caller must have checked that the manager exists.
void ovnCGuidanceThread::ApplyTarget(const ovnGuidanceTarget_t& target) {
  if (target.m_pLine != nullptr) {
    m_bStarted = 1;
    // The guidance being followed is stopped before the new line starts:
    // a line on top of a running one would guide both.
    if (m_pManager->IsGuidanceActive()) m_pManager->StopRouteGuidance();
    // Done between stop and start, so lists, events and phrases of the old guidance don't carry
    // over into the new one.
    ResetGuidanceState();
    m_pManager->StartRouteGuidance(target.m_pLine);
  } else if (m_nGuidanceMode != 0) {
    Stop();
  }
}

// Clearing m_bStarted makes both fix cycles return early until guidance starts again. Needs a
// manager, which the callers check.
void ovnCGuidanceThread::Stop() {
  m_bStarted = 0;
  m_pManager->StopRouteGuidance();
  ResetGuidanceState();
  FlushSpokenItems();
}

// The off-road target goes out on every call, while leg progress and speed go out just when their
// query succeeds, so receivers keep the last good value otherwise.
void ovnCGuidanceThread::PublishPTPValues() {
  m_pOwner->PublishOffRoadTarget(m_OffRoad);
  uint8_t value[4] = {};
  if (m_pManager->GetPTPGuidanceData(value, 13) == 0)
    m_pOwner->PublishPTPLegProgress(static_cast<int32_t>(ce::get_le32(value)));
  if (m_pManager->GetPTPGuidanceData(value, 14) == 0) {
    const uint32_t bits = ce::get_le32(value);
    float speed = 0.0f;
    // The four bytes are the bit pattern of a float, not a number to convert: 00 00 C0 3F reads as
    // 0x3FC00000, which is 1.5. Copying the bytes avoids an aliasing violation.
    std::memcpy(&speed, &bits, sizeof speed);
    m_pOwner->PublishPTPSpeedMadeGood(speed);
  }
}

// Handles one fix for point-to-point guidance: feed it, publish the basic values, then ask the
// manager what else is new. When the manager is no longer active, the leftover state is cleared
// instead. The cycle goes past the basic values just while a leg set up by ContinuePointToPoint is
// running.
void ovnCGuidanceThread::OnPVTCycle() {
  if (!m_bStarted || !m_pManager) return;
  if (!m_pManager->IsGuidanceActive()) {
    ResetGuidanceState();
    return;
  }
  FeedPVT();
  PublishPTPValues();
  if (!m_bPtpLeg) return;
  if (m_pManager->GetRerouteParameters(&m_Reroute) == 0) m_pOwner->PublishRerouteParams(m_Reroute);
  if (m_pManager->GetPublishState(&m_nPublishState) != 0) return;
  const int32_t rc = OnPTPState();
  // Published before the result is checked, so receivers see the state even when nothing else
  // follows in this cycle.
  m_pOwner->PublishPublishState(static_cast<int32_t>(m_nPublishState));
  if (rc != 0) return;
  if (m_bDataPending) {
    PublishPTPValues();
    m_bDataPending = 0;
  }
  if (m_bEventsPending) {
    m_pOwner->PublishEvents(m_nEvents);
    m_bEventsPending = 0;
  }
  m_bPhrasePending = 0;  // no phrase is sent from the fix cycle
}

// Translates the publish state into pending flags: 1 means new data, 4 events, 5 both. Any other
// state answers -1, which ends the cycle in OnPVTCycle. In state 5 the data must be read
// successfully before events are asked for.
int32_t ovnCGuidanceThread::OnPTPState() {
  if (!m_pManager) return -1;
  switch (m_nPublishState) {
    case 1: {
      const int32_t rc = m_pManager->GetPTPGuidanceData(&m_OffRoad.m_Data, 11);
      if (rc == 0) m_bDataPending = 1;
      return rc;
    }
    case 5: {
      const int32_t rc = m_pManager->GetPTPGuidanceData(&m_OffRoad.m_Data, 11);
      if (rc != 0) return rc;
      m_bDataPending = 1;
      return OnPTPEvents();
    }
    case 4: return OnPTPEvents();
    default: return -1;
  }
}

int32_t ovnCGuidanceThread::OnPTPEvents() {
  if (!m_pManager) return 0;
  const int32_t rc = m_pManager->GetGuidanceEvents(&m_nEvents);
  if (rc == -1) {
    m_bEventsPending = 0;
    return -1;
  }
  m_bEventsPending = 1;
  // Compares whole values, not bits: 16 passes, but 48, which is 16 and 32 together, does not and
  // yields -1.
  if ((m_nEvents == 16 || m_nEvents == 32 || m_nEvents == 512) && rc == 0) {
    m_bPhrasePending = m_pManager->GetGuidancePhrase(&m_Phrase) == 0 ? 1 : 0;
    return 0;
  }
  return -1;
}

// Reads the newest position, feeds it to the manager and refreshes the target data. The name is
// fetched again when the target index changes, and also while that index is 0, since 0 doesn't
// identify a known target.
bool ovnCGuidanceThread::FeedPVT() {
  m_pOwner->ReadPVT(m_Position);
  // A lost fix is not guidance input.
  if (m_Position.m_nFixQuality == OVN_FIX_MODE_NONE) return false;
  m_pManager->SetNewPosition(&m_Position);
  m_pManager->GetPTPGuidanceData(&m_OffRoad.m_Data, 11);
  uint8_t index[4] = {};
  if (m_pManager->GetPTPGuidanceData(index, 8) != 0) return true;
  const int32_t target = static_cast<int32_t>(ce::get_le32(index));
  if (target != 0 && target == m_OffRoad.m_nTargetIndex) return true;
  m_OffRoad.m_nTargetIndex = target;
  uint8_t length[2] = {};
  // If the length can't be read it counts as 0, and SetTargetName then leaves the target without a
  // name.
  const uint16_t n = m_pManager->GetPTPGuidanceData(length, 10) == 0 ? ce::get_le16(length) : 0;
  SetTargetName(n);
  return true;
}

// m_OffRoad owns the name buffer, and the old one is freed before anything can fail. The result is
// either a complete, terminated name or null.
void ovnCGuidanceThread::SetTargetName(uint16_t length) {
  delete[] m_OffRoad.m_pszTargetName;
  m_OffRoad.m_pszTargetName = nullptr;
  if (length == 0) return;
  // One byte more than the length for the terminator. Query 9 is given no buffer size, so the
  // length must be the one query 10 reported for the same target.
  char* name = new char[length + 1u]();
  if (m_pManager->GetPTPGuidanceData(name, 9) != 0) {
    delete[] name;
    return;
  }
  name[length] = 0;
  m_OffRoad.m_pszTargetName = name;
}

// Handles one map-matched position for route guidance. OnRoadState collects what is new into
// pending flags, and the rest publishes by those flags and clears them. Events come last because
// the final one can stop the route, after which the other values would be out of date.
void ovnCGuidanceThread::OnMapMatchingCycle() {
  if (!m_bStarted || !m_pManager) return;
  if (!m_pManager->IsGuidanceActive()) {
    ResetGuidanceState();
    return;
  }
  m_pOwner->ReadMapMatching(m_MM);
  m_pManager->SetNewPosition(&m_MM);
  if (m_pManager->GetPublishState(&m_nPublishState) != 0) return;
  const int32_t rc = OnRoadState();
  m_pOwner->PublishPublishState(static_cast<int32_t>(m_nPublishState));
  if (rc != 0) return;
  if (m_bDataPending) {
    m_pOwner->PublishOnRoadData(m_OnRoad);
    m_bDataPending = 0;
  }
  int32_t last = 0;
  if (m_pManager->GetLastOnRouteIndex(&last) == 0)
    m_pOwner->PublishLastOnRouteIndex(static_cast<uint32_t>(last));
  // During a point-to-point leg the matched position isn't enough, so the raw fix is fed in as
  // well and the off-road target published beside the road data.
  if (m_bPtpLeg) {
    FeedPVT();
    if (m_pManager->GetPTPGuidanceData(&m_OffRoad.m_Data, 11) == 0)
      m_pOwner->PublishOffRoadTarget(m_OffRoad);
  }
  if (m_bPhrasePending) {
    // Names must be inserted before sending, since SendPhraseSet hands over the phrase as it
    // stands.
    if (m_bNamesVoiced) InsertSpokenItems();
    if (m_bVoiceFile) SendPhraseSet(m_Phrase);
    m_bPhrasePending = 0;
  }
  if (m_bReroutePending) {
    m_pOwner->PublishRerouteParams(m_Reroute);
    m_bReroutePending = 0;
  }
  if (m_bEventsPending) {
    m_pOwner->PublishEvents(m_nEvents);
    m_bEventsPending = 0;
    // Bit 0x20 ends the route just at the last maneuver: with 8 maneuvers that is index 7. At an
    // earlier index guidance goes on. The event has been published by then, so receivers learn of
    // it before guidance stops.
    if ((m_nEvents & 0x20) != 0 && m_pManeuvers != nullptr &&
        static_cast<uint32_t>(m_OnRoad.m_nSecondManeuver) + 1 == m_pManeuvers->GetSize()) {
      // The route is finished.
      m_bStarted = 0;
      m_pManager->StopRouteGuidance();
    }
  }
}

// Sorts the publish state: 0 has nothing to collect, 2 and 4 bring events, 1 adds road data, 3 and
// 5 add road data and a phrase. Zero lets the cycle publish what is pending; another result ends
// it after the state itself.
int32_t ovnCGuidanceThread::OnRoadState() {
  if (!m_pManager) return -1;
  switch (m_nPublishState) {
    case 0: return 0;
    case 1:
      if (m_pManager->GetOnRoadGuidanceData(&m_OnRoad) == 0) m_bDataPending = 1;
      return OnRoadEvents();
    case 2:
    case 4: return OnRoadEvents();
    case 3:
    case 5: {
      // Without fresh road data no phrase is built, as it would belong to an older position, but
      // events are still collected.
      if (m_pManager->GetOnRoadGuidanceData(&m_OnRoad) != 0) return OnRoadEvents();
      m_bDataPending = 1;
      ovnSoundGuidanceInput_t input;
      // Here -1 ends the step before the events are read, so they are not collected in this cycle.
      if (m_pManager->GetSoundGuidanceInput(&input, 0) == -1) return -1;
      {
        const ovnSoundInputHolder_t holder(input);
        // The phrase is requested after the next sound maneuver has been accepted; if that fails,
        // m_bPhrasePending keeps its value.
        if (m_pManager->SetNextSoundManeuver(&holder) == 0)
          m_bPhrasePending = m_pManager->GetGuidancePhrase(&m_Phrase) == 0 ? 1 : 0;
      }
      return OnRoadEvents();
    }
    default: return -1;
  }
}

// Builds a line for the rest of the trip from the route's own points and starts guidance along it.
// With the second maneuver at 3 of 6, the line runs from the current matched position to maneuver
// 5, then to the destination if that lies off the road.
void ovnCGuidanceThread::ContinuePointToPoint() {
  ovnCLine line;
  if (m_pPath != nullptr && m_pManeuvers != nullptr) {
    // At index 0 the line begins at the route's start spot and leads to maneuver 1, rather than
    // beginning at the matched position.
    if (m_OnRoad.m_nSecondManeuver == 0) {
      const kxPosition_t start = m_pPath->GetStartSpot().m_Position;
      ovnCLinePoint p = LinePoint(start.x, start.y);
      line.AddPoint(&p);
      ovnCManListElement next;
      if (m_pManeuvers->GetManeuver(&next, m_OnRoad.m_nSecondManeuver + 1u) == 0) {
        ovnCLinePoint q = LinePoint(next.GetPosition().x, next.GetPosition().y);
        line.AddPoint(&q);
      }
    } else {
      ovnCLinePoint p = LinePoint(m_MM.m_nLongitude, m_MM.m_nLatitude);
      line.AddPoint(&p);
    }
    const uint32_t size = m_pManeuvers->GetSize();
    ovnCManListElement last;
    if (size > 0 && m_pManeuvers->GetManeuver(&last, size - 1) == 0) {
      ovnCLinePoint p = LinePoint(last.GetPosition().x, last.GetPosition().y);
      line.AddPoint(&p);
    }
    const ovnRouteSpot_t& dest = m_pPath->GetDestinationSpot();
    // The last maneuver is as far as the list goes, so an off-road destination needs a point of
    // its own.
    if (dest.m_nOffRoad == 1) {
      ovnCLinePoint p = LinePoint(dest.m_Position.x, dest.m_Position.y);
      line.AddPoint(&p);
    }
  }
  m_pManager->StartRouteGuidance(&line);
  // From here on both fix cycles treat the trip as point to point, until ResetGuidanceState clears
  // the flag.
  m_bPtpLeg = 1;
}

// Reads the event bits and fetches what they announce. Several bits can be set at once, so they
// are tested one after the other. The result is that of the last fetch, and a nonzero one keeps
// OnMapMatchingCycle from publishing in this cycle.
int32_t ovnCGuidanceThread::OnRoadEvents() {
  if (!m_pManager) return -1;
  int32_t rc = m_pManager->GetGuidanceEvents(&m_nEvents);
  if (rc == -1) {
    m_bEventsPending = 0;
    return -1;
  }
  m_bEventsPending = 1;
  const uint32_t events = static_cast<uint32_t>(m_nEvents);
  if (events & 0x800) ContinuePointToPoint();
  if (events & 0x1) {
    rc = m_pManager->GetOnRoadGuidanceData(&m_OnRoad);
    if (rc == 0) m_bDataPending = 1;
  }
  // Both bits need new road data; 0x1000 also needs the reroute parameters, whose result then
  // replaces that of the data.
  if (events & (0x2 | 0x1000)) {
    rc = m_pManager->GetOnRoadGuidanceData(&m_OnRoad);
    if (rc == 0) m_bDataPending = 1;
    if (events & 0x1000) {
      rc = m_pManager->GetRerouteParameters(&m_Reroute);
      if (rc == 0) m_bReroutePending = 1;
    }
  }
  // Tested after the fetches above, so the type comes from the newest road data that could be
  // read.
  if ((events & 0x10) && m_OnRoad.m_nSecondType == 23) m_pManager->PauseRouteGuidance();
  return rc;
}

// Route and maneuvers arrive as separate events in either order. Each arrival is compared by
// m_nHeader1 with the list in use and sets its flag if it differs or if none is held. The
// delivered list is not kept here; StartListGuidance reads both again.
void ovnCGuidanceThread::OnListArrival(uint32_t event) {
  if (event == GUID_ROUTE) {
    ovnRouteListRef delivered;
    m_pOwner->ReadRouteList(delivered);
    const auto* shared = delivered.Get();
    if (shared == nullptr || shared->GetList() == nullptr) return;
    const auto* held = m_RouteList.Get();
    if (held == nullptr || held->m_nHeader1 != shared->m_nHeader1) m_bRouteChanged = 1;
  } else {
    ovnManeuverListRef delivered;
    m_pOwner->ReadManeuverList(delivered);
    const auto* shared = delivered.Get();
    if (shared == nullptr || shared->GetList() == nullptr) return;
    const auto* held = m_ManeuverList.Get();
    if (held == nullptr || held->m_nHeader1 != shared->m_nHeader1) m_bManeuversChanged = 1;
  }
  StartListGuidance();
}

// Starts guidance once both lists have changed. Until a start goes through, the flags stay set, so
// a return with -1 is tried again on the next arrival.
int32_t ovnCGuidanceThread::StartListGuidance() {
  if (!m_bRouteChanged || !m_bManeuversChanged) return -1;
  ovnManeuverListRef maneuvers;
  ovnRouteListRef route;
  m_pOwner->ReadManeuverList(maneuvers);
  m_pOwner->ReadRouteList(route);
  if (maneuvers.Get() == nullptr || maneuvers.Get()->GetList() == nullptr ||
      route.Get() == nullptr || route.Get()->GetList() == nullptr)
    return -1;
  if (!m_pManager) {
    CreateGuidanceManager();
  } else if (m_pManager->IsGuidanceActive()) {
    m_bStarted = 0;
    // The running route ends here, before the new lists are checked against each other; if they
    // don't match, guidance stays stopped until a matching pair is in.
    m_pManager->StopRouteGuidance();
    FlushSpokenItems();
    ResetGuidanceState();
  }
  StartVoice();
  if (!m_pManager) return -1;
  m_pManager->SetSoundFileID(static_cast<int32_t>(m_nVoiceHandle));
  if (m_pManager->IsGuidanceActive()) return -1;
  // Equal headers show that route and maneuvers belong together. A new route with the maneuvers of
  // the previous one is turned away here.
  if (maneuvers.Get()->m_nHeader1 != route.Get()->m_nHeader1) return -1;
  m_pOwner->SubscribeInputs();
  // The references are held before the start because the manager and m_pManeuvers get plain
  // pointers into these lists.
  m_ManeuverList.Assign(maneuvers);
  m_RouteList.Assign(route);
  m_bStarted = 1;
  m_pManager->StartRouteGuidance(m_RouteList.Get()->GetList(), m_ManeuverList.Get()->GetList());
  m_bRouteChanged = m_bManeuversChanged = 0;
  m_pManeuvers = m_ManeuverList.Get()->GetList();
  if (m_bNamesVoiced)
    BuildSpokenNames(m_nLastSpoken == 0 ? 0 : static_cast<uint16_t>(m_nLastSpoken + 1));
  m_pOwner->PublishOnRoadData(m_OnRoad);
  return 0;
}

// An empty delivery leaves the current path in place. m_PathLists keeps the reference, as m_pPath
// points into it; the first list is the one used.
void ovnCGuidanceThread::OnPathLists() {
  if (!m_pManager) return;
  ovnPathListRef paths;
  m_pOwner->ReadPathLists(paths);
  if (paths.Get() == nullptr || paths.Get()->GetListCount() == 0) return;
  m_PathLists.Assign(paths);
  m_pPath = m_PathLists.Get()->GetListAt(0);
  if (m_pPath != nullptr) m_pManager->SetStartPost(m_pPath->GetStartSpot());
}

// The status is stored for all three events, and a start does nothing more. Completion clears the
// state without stopping the manager or touching m_bStarted.
void ovnCGuidanceThread::OnTripStatus(uint32_t event) {
  if (!m_pManager) return;
  m_pOwner->ReadTripStatus(m_TripStatus);
  if (event == GUID_TRIPSTATUS_COMPLETED) {
    // The trip is over but the manager keeps running.
    ResetGuidanceState();
    FlushSpokenItems();
  } else if (event == GUID_TRIPSTATUS_EXPLICATED && m_TripStatus.m_nExplicated == 1) {
    // Reached when m_nExplicated is 1. Further names are then built, provided guidance is active,
    // names are voiced and a maneuver list is held.
    m_pManager->SetRouteComplete();
    if (m_pManager->IsGuidanceActive() && m_bNamesVoiced && m_pManeuvers != nullptr)
      BuildSpokenNames(m_nLastSpoken == 0 ? 0 : static_cast<uint16_t>(m_nLastSpoken + 1));
  }
}

// Traffic is tied to a route, so it is left unread while no guidance is active. The manager gets
// the address of a member, not of a local that would end with this call.
void ovnCGuidanceThread::OnTraffic() {
  if (!m_pManager || !m_pManager->IsGuidanceActive()) return;
  m_pOwner->ReadRouteTraffic(m_Traffic);
  m_pManager->SetTrafficOnRoute(&m_Traffic);
}
