// Guidance component (owner key 0x03000000) and its thread. The component
// keeps a data object for every input of guidance, the application's
// actions (a target line, a stop, repeat, mode, pause, resume) and the
// nodes it publishes: the off-road target (0x03000024), the leg progress
// (0x03000020), the speed made good (0x03000021) and the manager's results.
// Its callbacks run in the publishers' threads and DoAction in the
// caller's; they only store and signal the guidance thread, which alone
// runs the guidance manager, reads the inputs back and publishes.
//
// Targets and stops travel in one queue in the order they were sent, so a
// stop followed by a new target ends in guidance to the new target however
// the two signals coalesce. While paused the component stores what the
// thread hands it and publishes nothing.
//
// The thread's spoken output goes out as requests under the sound data IDs
// (0x06...) through the engine manager's DoAction; without an owner of
// those IDs every request answers -1 and guidance goes on.
//
// Road routes arrive as shared lists (route, maneuver and path lists) that
// the component holds by counted reference; the thread starts on-road
// guidance once a route list and a maneuver list of the same identifier
// are held, and follows the map-matching result when the component runs on
// map matching.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "activeroutetraffic/ovnroutetraffic.h"
#include "explication/ovnmaneuverlist.h"
#include "explication/ovnroutelist.h"
#include "guidancemanager/ovnguidancemanager.h"
#include "ovnbccomponent.h"
#include "ovnbcthread.h"
#include "ovndata.h"
#include "ovndataids.h"
#include "ovnguidancerecords.h"
#include "ovnguidancetarget.h"
#include "ovnldprecords.h"
#include "ovnshareddata.h"
#include "routeplanner/ovnpathlist.h"
#include "soundguidance/ovnsoundrecords.h"

// Settings that guidance follows.
#ifndef SS_UNIT_ID
#define SS_UNIT_ID 0x0D000200u
#endif
#ifndef SS_UNIT_OPTION_ID
#define SS_UNIT_OPTION_ID 0x0D002000u
#endif
#ifndef SS_REGION_ID
#define SS_REGION_ID 0x0D000400u
#endif
#ifndef SS_TONE_ID
#define SS_TONE_ID 0x0D000300u
#endif
#ifndef SS_UTC_OFFSET_ID
#define SS_UTC_OFFSET_ID 0x0D000007u
#endif
#ifndef SS_SOUND_PRIORITY_ID
#define SS_SOUND_PRIORITY_ID 0x0D000900u
#endif
#ifndef SS_TTS_STATE_ID
#define SS_TTS_STATE_ID 0x0D001000u
#endif
#ifndef SS_MANDATORY_ID
#define SS_MANDATORY_ID 0x0D000800u
#endif
#ifndef SS_SPEAK_ROADNAME_ID
#define SS_SPEAK_ROADNAME_ID 0x0D000700u
#endif
#ifndef SS_SPEAK_RAMPNAME_ID
#define SS_SPEAK_RAMPNAME_ID 0x0D001600u
#endif
#ifndef SS_OFFROAD_THRESHOLD_ID
#define SS_OFFROAD_THRESHOLD_ID 0x0D000500u
#endif
#ifndef SS_APPROACH_THRESHOLD_ID
#define SS_APPROACH_THRESHOLD_ID 0x0D000600u
#endif

// Requests to the sound owner.
#ifndef SOUND_TEXT_DATA_ID
#define SOUND_TEXT_DATA_ID 0x06000004u
#endif
#ifndef SOUND_ITEM_DATA_ID
#define SOUND_ITEM_DATA_ID 0x06000006u
#endif
#ifndef SOUND_FLUSH_DATA_ID
#define SOUND_FLUSH_DATA_ID 0x06000007u
#endif
#ifndef SOUND_TTS_RULES_DATA_ID
#define SOUND_TTS_RULES_DATA_ID 0x06000012u
#endif

// Guidance thread events, lowest number first.
enum ovnGuidanceEvent : uint32_t {
  GUID_PVT = 0,
  GUID_MM,
  GUID_EVENT,
  GUID_DATA,
  GUID_PHRASE,
  GUID_PHONEME,
  GUID_SOUNDDATA,
  GUID_ROUTE,
  GUID_MANEUVER,
  GUID_STATE,
  GUID_WAYPOINT,
  GUID_TRIPSTATUS_START,
  GUID_TRIPSTATUS_STOP,
  GUID_TRIPSTATUS_COMPLETED,
  GUID_TRIPSTATUS_EXPLICATED,
  GUID_LANGUAGE,
  GUID_UNIT,
  GUID_UNITOPTION,
  GUID_REGION,
  GUID_TONE,
  GUID_UTCOFFSET,
  GUID_SOUNDPRIORITY,
  GUID_TTS_STATE,
  GUID_MANDATORY,
  GUID_SPEAK_ROADNAME,
  GUID_SPEAK_RAMPNAME,
  GUID_OFFROAD_THRESHOLD,
  GUID_APPROACH_THRESHOLD,
  GUID_TRAFFIC_ON_ROUTE,
  GUID_PATH,
  GUID_REPEAT,
  GUID_MODE,
  GUID_PAUSE,
  GUID_RESUME,
  GUID_EXIT,
  GUID_EVENT_COUNT
};
const char* ovnGuidanceEventName(uint32_t event);

#define OVN_GUIDANCE_PRIORITY 251
#define OVN_GUIDANCE_NO_PUBLISH_STATE 6

using ovnGuidanceValue_t = ovnTSerialValue<int32_t>;
using ovnGuidanceByte_t = ovnTSerialValue<uint8_t>;

// Holders of the shared route lists.
using ovnRouteListRef = ovnTSharedDataRef<ovnCRouteList>;
using ovnManeuverListRef = ovnTSharedDataRef<ovnCManeuverList>;
using ovnPathListRef = ovnTSharedDataRef<ovnCPathList, true>;

// Called in the guidance thread after each event (and each target or stop)
// it handled, with the manager; for diagnostics and tests.
using ovnGuidanceStepHook_t = std::function<void(uint32_t event, ovnCGuidanceManager* manager)>;

class ovnCGuidanceComponent;

class ovnCGuidanceThread : public ovnBCThread {
 public:
  explicit ovnCGuidanceThread(ovnCGuidanceComponent* owner);
  ~ovnCGuidanceThread() override;

  int32_t Init() override;
  void Run() override;
  void OnResume() override {}
  // Fetches the thread's handle again (the maps may have changed) for the
  // manager.
  void OnResumedOnThread() override;

  // Reads the settings, builds the manager and (unless told not to)
  // subscribes the inputs.
  void CreateGuidanceManager(bool subscribe = true);
  void ResetGuidanceState();
  ovnCGuidanceManager* GetManager() const { return m_pManager.get(); }

  // "GC: -WFE" before each wait and "GC: +<event>" for each event on the
  // debug port while set; off at start.
  static void SetTrace(bool on);
  static bool IsTraceOn();
  static void SetStepHook(ovnGuidanceStepHook_t hook);
  // The map database used when the engine has none to give (tools, tests).
  static void SetFallbackDBHandle(kxCDbHandle* handle);

  // Spoken output.
  void SetTTSLanguageCode(int32_t language, int32_t region);
  uint8_t GetTTSLanguageCode() const { return m_nNameLanguage; }
  void StartVoice();
  // What StartVoice does once the engine manager gave a text-to-speech
  // handle: names are voiced with it.
  void UseTextToSpeech(uint32_t handle) {
    m_nTTSHandle = handle;
    m_bNamesVoiced = 1;
  }
  int32_t SendRuleFile(int32_t language, uint32_t value);
  int32_t SpeakText(const char* text, uint16_t maneuver, uint8_t flag);
  void PlaySpokenItem(uint16_t item);
  void PlayPreviousSpokenItem(uint16_t maneuver);
  void FlushSpokenItems();
  void SendPhraseSet(const ovnCSoundPhrase& phrase);
  void InsertSpokenItems();
  void RepeatPhrase();
  // Names of the maneuvers from `start` on, then the destination texts.
  void BuildSpokenNames(uint16_t start);

  // The maneuver list that spoken names and phrases refer to (borrowed).
  void SetCurrentManeuverList(ovnCManeuverList* list) { m_pManeuvers = list; }
  void SetTripExplicated(uint8_t explicated) { m_TripStatus.m_nExplicated = explicated; }
  ovnGuidanceConfig_t& Settings() { return m_Config; }
  ovnCSoundPhrase& Phrase() { return m_Phrase; }
  ovnOnRoadGuidanceData_t& OnRoadData() { return m_OnRoad; }
  uint16_t GetLastSpokenIndex() const { return m_nLastSpoken; }
  uint8_t NamesVoiced() const { return m_bNamesVoiced; }
  uint8_t VoiceFileAvailable() const { return m_bVoiceFile; }
  uint8_t SoundPaused() const { return m_bSoundPaused.load(); }
  int32_t GuidanceMode() const { return m_nGuidanceMode; }
  void SetGuidanceModeValue(int32_t mode) { m_nGuidanceMode = mode; }

 private:
  void OnEvent(uint32_t event);
  void Step(uint32_t event);
  void OnPVTCycle();
  bool FeedPVT();
  void PublishPTPValues();
  int32_t OnPTPState();
  int32_t OnPTPEvents();
  void OnMapMatchingCycle();
  int32_t OnRoadState();
  int32_t OnRoadEvents();
  void ContinuePointToPoint();
  void OnListArrival(uint32_t event);
  int32_t StartListGuidance();
  void OnPathLists();
  void OnTripStatus(uint32_t event);
  void OnTraffic();
  void OnCommands();
  void ApplyTarget(const ovnGuidanceTarget_t& target);
  void Stop();
  void OnSetting(uint32_t event);
  void SetTargetName(uint16_t length);
  void ReleaseOwnHandle();

  ovnCGuidanceComponent* m_pOwner;
  std::unique_ptr<ovnCGuidanceManager> m_pManager;
  ovnGuidanceConfig_t m_Config;
  kxCDbHandle* m_pDBHandle = nullptr;
  DWORD m_nHandleThread = 0;  // the thread that fetched m_pDBHandle
  ovnDetailedPVTData_t m_Position;
  ovnMMResult_t m_MM;
  ovnTripStatusData_t m_TripStatus;
  ovnRouteTrafficData_t m_Traffic;
  ovnOffRoadTarget_t m_OffRoad;
  ovnOnRoadGuidanceData_t m_OnRoad;
  ovnRerouteParamData_t m_Reroute;
  ovnCSoundPhrase m_Phrase;
  int32_t m_nEvents = 0;
  uint32_t m_nPublishState = OVN_GUIDANCE_NO_PUBLISH_STATE;
  ovnRouteListRef m_RouteList;
  ovnManeuverListRef m_ManeuverList;
  ovnPathListRef m_PathLists;
  ovnCManeuverList* m_pManeuvers = nullptr;
  ovnCPathList* m_pPath = nullptr;
  int32_t m_nGuidanceMode = 0;
  uint16_t m_nLastSpoken = 0;
  uint32_t m_nTTSHandle = 0;
  uint32_t m_nVoiceHandle = 0;
  uint8_t m_bDataPending = 0;
  uint8_t m_bEventsPending = 0;
  uint8_t m_bPhrasePending = 0;
  uint8_t m_bReroutePending = 0;
  uint8_t m_bPtpLeg = 0;
  uint8_t m_bVoiceFile = 0;
  uint8_t m_bNamesVoiced = 0;
  uint8_t m_bStarted = 0;
  std::atomic<uint8_t> m_bSoundPaused{0};  // read by tests from their thread
  uint8_t m_nNameLanguage = 40;
  uint8_t m_bRouteChanged = 0;
  uint8_t m_bManeuversChanged = 0;
  uint8_t m_bInitialised = 0;
};

class ovnCGuidanceComponent : public ovnBCComponent {
 public:
  explicit ovnCGuidanceComponent(uint8_t mapMatchingMode = 0);
  ~ovnCGuidanceComponent() override;

  int32_t Init() override;
  int32_t Terminate() override;
  int32_t OnFirstSubscribe() override { return 0; }
  ovnCData<>* GetDataPtr(ovnDataID_t id) override;
  void DoAction(ovnCData<>* data) override;
  ovnConsumerCallback_t GetConsumerCallback(ovnDataID_t id) override;
  void OnSuspend() override {}

  static void OnPVT(ovnBCComponent* consumer, ovnBCComponent* publisher, ovnDataID_t id,
                    ovnCData<>* data);
  static void OnMapMatching(ovnBCComponent* consumer, ovnBCComponent* publisher, ovnDataID_t id,
                            ovnCData<>* data);
  static void OnWaypoint(ovnBCComponent* consumer, ovnBCComponent* publisher, ovnDataID_t id,
                         ovnCData<>* data);
  static void OnSetting(ovnBCComponent* consumer, ovnBCComponent* publisher, ovnDataID_t id,
                        ovnCData<>* data);
  static void OnTripStatus(ovnBCComponent* consumer, ovnBCComponent* publisher, ovnDataID_t id,
                           ovnCData<>* data);
  static void OnRouteTraffic(ovnBCComponent* consumer, ovnBCComponent* publisher, ovnDataID_t id,
                             ovnCData<>* data);
  static void OnRouteList(ovnBCComponent* consumer, ovnBCComponent* publisher, ovnDataID_t id,
                          ovnCData<>* data);
  static void OnManeuverList(ovnBCComponent* consumer, ovnBCComponent* publisher, ovnDataID_t id,
                             ovnCData<>* data);
  static void OnPathList(ovnBCComponent* consumer, ovnBCComponent* publisher, ovnDataID_t id,
                         ovnCData<>* data);

  // Store and publish (nothing is published while paused).
  void PublishOffRoadTarget(const ovnOffRoadTarget_t& target);
  void PublishEvents(int32_t events);
  void PublishPublishState(int32_t state);
  void PublishPTPLegProgress(int32_t progress);
  void PublishPTPSpeedMadeGood(float speed);
  // Nothing when the second pair lies beyond the third in both distance
  // and time.
  void PublishOnRoadData(const ovnOnRoadGuidanceData_t& data);
  // Nothing when the element index is the one already published.
  void PublishRerouteParams(const ovnRerouteParamData_t& params);
  void PublishLastOnRouteIndex(uint32_t index);
  void PublishSoundPhrase(const ovnCSoundPhrase& phrase);

  // Reads for the thread; a failed lock leaves the destination alone.
  int32_t ReadPVT(ovnDetailedPVTData_t& out) { return m_PVT.Load(out); }
  int32_t ReadMapMatching(ovnMMResult_t& out) { return m_MapMatching.Load(out); }
  int32_t ReadTripStatus(ovnTripStatusData_t& out) { return m_TripStatus.Load(out); }
  int32_t ReadRouteTraffic(ovnRouteTrafficData_t& out) { return m_Traffic.Load(out); }
  // One more reference to the list held (none when none is held).
  void ReadRouteList(ovnRouteListRef& out);
  void ReadManeuverList(ovnManeuverListRef& out);
  void ReadPathLists(ovnPathListRef& out);
  int32_t ReadMode(int32_t& out);
  // The value of a setting by its data ID (0 when unknown or unreadable).
  int32_t ReadSetting(ovnDataID_t id);

  void SubscribeInputs();
  uint8_t IsPaused() const { return m_bPaused.load(); }
  uint8_t GetMapMatchingMode() const { return m_MapMatchingMode.m_Value; }
  ovnCGuidanceThread* GetThread() const { return m_pThread.load(); }

 private:
  friend class ovnCGuidanceThread;

  // A target line or a stop, in the order sent.
  struct Command {
    bool stop = false;
    ovnGuidanceTarget_t target;
  };

  void Signal(uint32_t event);
  void Queue(Command&& command, uint32_t event);
  ovnCData<ovnGuidanceValue_t>* SettingObject(ovnDataID_t id, uint32_t* event);
  template <typename T, typename V>
  void StoreAndPublish(ovnCData<T>& node, const V& value);

  std::atomic<ovnCGuidanceThread*> m_pThread{nullptr};
  std::mutex m_CommandLock;
  std::deque<Command> m_Commands;

  ovnCData<ovnDetailedPVTData_t> m_PVT{LDP_DETAILED_PVT_DATA_ID};
  ovnCData<ovnMMResult_t> m_MapMatching{LDP_MAPMATCHING_DATA_ID};
  ovnCData<ovnGuidanceTarget_t> m_Waypoint{ACTIVE_WAYPOINT};
  ovnCData<ovnTripStatusData_t> m_TripStatus{ACTIVE_TRIPSTATUS};
  ovnCData<ovnRouteTrafficData_t> m_Traffic{ACTIVE_ROUTE_TRAFFIC};
  // Taken in the publishers' threads, read in the guidance thread.
  std::mutex m_ListLock;
  ovnRouteListRef m_RouteList;
  ovnManeuverListRef m_ManeuverList;
  ovnPathListRef m_PathLists;
  ovnCData<ovnGuidanceValue_t> m_Settings[13] = {
      ovnCData<ovnGuidanceValue_t>{SS_LANGUAGE_ID},
      ovnCData<ovnGuidanceValue_t>{SS_UNIT_ID},
      ovnCData<ovnGuidanceValue_t>{SS_UNIT_OPTION_ID},
      ovnCData<ovnGuidanceValue_t>{SS_REGION_ID},
      ovnCData<ovnGuidanceValue_t>{SS_TONE_ID},
      ovnCData<ovnGuidanceValue_t>{SS_UTC_OFFSET_ID},
      ovnCData<ovnGuidanceValue_t>{SS_SOUND_PRIORITY_ID},
      ovnCData<ovnGuidanceValue_t>{SS_TTS_STATE_ID},
      ovnCData<ovnGuidanceValue_t>{SS_MANDATORY_ID},
      ovnCData<ovnGuidanceValue_t>{SS_SPEAK_ROADNAME_ID},
      ovnCData<ovnGuidanceValue_t>{SS_SPEAK_RAMPNAME_ID},
      ovnCData<ovnGuidanceValue_t>{SS_OFFROAD_THRESHOLD_ID},
      ovnCData<ovnGuidanceValue_t>{SS_APPROACH_THRESHOLD_ID}};
  ovnCData<ovnGuidanceByte_t> m_Repeat{GUIDANCE_REPEAT_ID};
  ovnCData<ovnGuidanceValue_t> m_Mode{GUIDANCE_MODE_ID};
  ovnCData<ovnGuidanceByte_t> m_Pause{GUIDANCE_PAUSE_ID};
  ovnCData<ovnGuidanceByte_t> m_Resume{GUIDANCE_RESUME_ID};

  ovnCData<ovnOffRoadTarget_t> m_OffRoadNode{GUIDANCE_OFFROAD_DATA_ID};
  ovnCData<ovnGuidanceValue_t> m_EventsNode{GUIDANCE_EVENTS_ID};
  ovnCData<ovnGuidanceValue_t> m_PublishStateNode{GUIDANCE_PUBLISH_STATE_ID};
  ovnCData<ovnCSoundPhrase> m_PhraseNode{GUIDANCE_SOUND_PHRASE_DATA_ID};
  ovnCData<ovnOnRoadGuidanceData_t> m_OnRoadNode{GUIDANCE_ONROAD_DATA_ID};
  ovnCData<ovnRerouteParamData_t> m_RerouteNode{GUIDANCE_REROUTE_PARAM_DATA_ID};
  ovnCData<ovnTSerialValue<uint32_t>> m_LastOnRouteNode{GUIDANCE_LAST_ON_ROUTE_INDEX_ID};
  ovnCData<ovnGuidanceValue_t> m_LegProgressNode{GUIDANCE_PTP_LEG_PROGRESS_ID};
  ovnCData<ovnTSerialValue<float>> m_SpeedMadeGoodNode{GUIDANCE_PTP_SPEED_MADE_GOOD_ID};

  ovnTSerialValue<uint8_t> m_MapMatchingMode;
  std::atomic<uint8_t> m_bPaused{0};
};
