// Guidance component; see guidance/ovnguidancecomponent.h.
#include "guidance/ovnguidancecomponent.h"

#include <new>

#include "ovnerrorlog.h"
#include "ovnmanager.h"

namespace {

// Takes guidance inputs in on one side and gives guidance results out on the other, with the
// guidance thread in between. A delivery enters through a static callback or DoAction, is copied
// into its member object or the command queue, and then an event is sent through Signal. The
// thread fetches the stored copies with the Read methods and hands its results to the Publish
// methods, which go through StoreAndPublish. The pointer m_pThread gates the events: before Init
// sets it and after Terminate clears it, data is still stored but no event is sent. Lists and
// commands have a mutex each, and the pause flag is atomic because DoAction and the publishing
// side both use it.
const char kSource[] = "ovnguidancecomponent";

// Settings by data ID, their slot in the component and the event they raise.
struct SettingRow {
  ovnDataID_t id;
  uint32_t event;
};
// Row i describes m_Settings[i] in the component, since SettingObject uses one index for both.
// Adding or moving a row means making the same change in that array and in its size of 13.
const SettingRow kSettings[13] = {
    {SS_LANGUAGE_ID, GUID_LANGUAGE},
    {SS_UNIT_ID, GUID_UNIT},
    {SS_UNIT_OPTION_ID, GUID_UNITOPTION},
    {SS_REGION_ID, GUID_REGION},
    {SS_TONE_ID, GUID_TONE},
    {SS_UTC_OFFSET_ID, GUID_UTCOFFSET},
    {SS_SOUND_PRIORITY_ID, GUID_SOUNDPRIORITY},
    {SS_TTS_STATE_ID, GUID_TTS_STATE},
    {SS_MANDATORY_ID, GUID_MANDATORY},
    {SS_SPEAK_ROADNAME_ID, GUID_SPEAK_ROADNAME},
    {SS_SPEAK_RAMPNAME_ID, GUID_SPEAK_RAMPNAME},
    {SS_OFFROAD_THRESHOLD_ID, GUID_OFFROAD_THRESHOLD},
    {SS_APPROACH_THRESHOLD_ID, GUID_APPROACH_THRESHOLD},
};

// The order in which the inputs are subscribed.
const ovnDataID_t kInputs[] = {SS_LANGUAGE_ID,
                               SS_UNIT_ID,
                               SS_TONE_ID,
                               SS_REGION_ID,
                               SS_UTC_OFFSET_ID,
                               SS_OFFROAD_THRESHOLD_ID,
                               SS_APPROACH_THRESHOLD_ID,
                               SS_SPEAK_ROADNAME_ID,
                               SS_SPEAK_RAMPNAME_ID,
                               SS_MANDATORY_ID,
                               SS_SOUND_PRIORITY_ID,
                               SS_TTS_STATE_ID,
                               SS_UNIT_OPTION_ID,
                               ACTIVE_WAYPOINT,
                               ACTIVE_ROUTE_TRAFFIC,
                               LDP_DETAILED_PVT_DATA_ID};

// Gives null for a null consumer or one of another class, so callers test the result before
// touching members.
ovnCGuidanceComponent* Self(ovnBCComponent* consumer) {
  return dynamic_cast<ovnCGuidanceComponent*>(consumer);
}

// A delivered shared list into the holder: true when it is a new list
// (another identifier, or the held object has none), which the thread must
// hear of. A delivery that is no list empties the holder.
template <typename Ref>
bool TakeList(std::mutex& lock, Ref& holder, ovnCData<>* data) {
  using Shared = typename Ref::Shared;
  // The same mutex guards the Read methods, so the thread cannot copy a reference while the holder
  // is being changed.
  std::lock_guard<std::mutex> guard(lock);
  // No identifier is compared on this path: a serial form that was rebuilt into an object counts
  // as new even if it repeats the list already held.
  if (data != nullptr && data->GetFormatTag() != OVN_DATA_FORMAT_SHARED) {
    // A serial form from afar is rebuilt into an object of our own.
    return holder.OnData(data) == 0 && holder.Get() != nullptr;
  }
  auto* shared = data != nullptr ? dynamic_cast<Shared*>(data) : nullptr;
  if (shared == nullptr) {
    // The false result means no event is sent for an emptied holder. A list the thread has already
    // fetched stays alive through the thread's own reference.
    holder.Reset();
    return false;
  }
  const Shared* held = holder.Get();
  // With list 7 held and not empty, another delivery of 7 returns false and the held object stays,
  // while a delivery of 8 replaces it. If the held object has no lists, even an equal identifier
  // is taken, so a list that was first delivered empty can still be filled.
  if (held != nullptr && held->GetListCount() > 0 && held->m_nHeader1 == shared->m_nHeader1)
    return false;
  holder.Assign(shared);
  return true;
}

}  // namespace

ovnCGuidanceComponent::ovnCGuidanceComponent(uint8_t mapMatchingMode) {
  m_MapMatchingMode.m_Value = mapMatchingMode;
  // Puts the "no publish state" value into the node without publishing, so an early reader does
  // not take a default of 0 for a real state.
  m_PublishStateNode.SetRecord(ovnGuidanceValue_t(OVN_GUIDANCE_NO_PUBLISH_STATE));
}

// Unsubscribing comes first so that deliveries stop before the thread they would signal is shut
// down.
ovnCGuidanceComponent::~ovnCGuidanceComponent() {
  UnsubscribeFromAll();
  Terminate();
}

// A second call while the thread exists does nothing and returns 0. On failure the new thread is
// deleted, m_pThread stays null and -1 is returned, so Init can be called again.
int32_t ovnCGuidanceComponent::Init() {
  if (m_pThread.load() != nullptr) return 0;
  auto* thread = new (std::nothrow) ovnCGuidanceThread(this);
  if (thread == nullptr || !thread->IsGroupReady()) {
    ovnErrorLogPost(kSource, __LINE__, "Cannot create the guidance thread");
    delete thread;
    return -1;
  }
  if (RegisterThread(thread) != 0) {
    ovnErrorLogPost(kSource, __LINE__, "Guidance thread registration failure");
    delete thread;
    return -1;
  }
  // The manager is made before any delivery can reach the thread.
  if (m_MapMatchingMode.m_Value == 0) thread->CreateGuidanceManager(false);
  // From here on Signal reaches the thread. Setting this before the manager exists, or after the
  // subscriptions below, would either expose a thread without a manager or lose the events of the
  // first deliveries.
  m_pThread = thread;
  if (m_MapMatchingMode.m_Value == 0) SubscribeInputs();
  // These four are subscribed in both modes, with priority 0 instead of OVN_GUIDANCE_PRIORITY. An
  // ID without a publisher is passed over silently and Init still succeeds.
  for (ovnDataID_t id : {ACTIVE_TRIPSTATUS, ACTIVE_PATHLIST, ACTIVE_ROUTELIST, ACTIVE_MANEUVERLIST})
    if (ovnBCComponent* publisher = ovnCManager::GetComponent(id)) SubscribeTo(publisher, id, 0);
  return 0;
}

// The exchange lets one caller alone get the pointer, so a repeated call, such as the destructor's
// after an explicit Terminate, returns at once.
int32_t ovnCGuidanceComponent::Terminate() {
  ovnCGuidanceThread* thread = m_pThread.exchange(nullptr);
  if (thread == nullptr) return 0;
  // Sent directly because Signal would now find a null pointer and drop the exit event.
  thread->SendEvent(GUID_EXIT);
  // The result decides who ends the thread: on a nonzero value the wait and the delete happen
  // here, on 0 the pointer must not be touched again.
  if (UnregisterThread(thread) != 0) {
    thread->WaitForExit();
    delete thread;
  }
  return 0;
}

void ovnCGuidanceComponent::SubscribeInputs() {
  for (ovnDataID_t id : kInputs)
    if (ovnBCComponent* publisher = ovnCManager::GetComponent(id))
      SubscribeTo(publisher, id, OVN_GUIDANCE_PRIORITY);
  // Map matching is an extra input in mode 1; the position is subscribed in either mode through
  // kInputs.
  if (m_MapMatchingMode.m_Value == 1)
    if (ovnBCComponent* publisher = ovnCManager::GetComponent(LDP_MAPMATCHING_DATA_ID))
      SubscribeTo(publisher, LDP_MAPMATCHING_DATA_ID, OVN_GUIDANCE_PRIORITY);
}

// Only published nodes are handed out. Inputs, settings and actions give null, as does an unknown
// ID.
ovnCData<>* ovnCGuidanceComponent::GetDataPtr(ovnDataID_t id) {
  switch (id) {
    case GUIDANCE_OFFROAD_DATA_ID: return &m_OffRoadNode;
    case GUIDANCE_EVENTS_ID: return &m_EventsNode;
    case GUIDANCE_PUBLISH_STATE_ID: return &m_PublishStateNode;
    case GUIDANCE_SOUND_PHRASE_DATA_ID: return &m_PhraseNode;
    case GUIDANCE_ONROAD_DATA_ID: return &m_OnRoadNode;
    case GUIDANCE_REROUTE_PARAM_DATA_ID: return &m_RerouteNode;
    case GUIDANCE_LAST_ON_ROUTE_INDEX_ID: return &m_LastOnRouteNode;
    case GUIDANCE_PTP_LEG_PROGRESS_ID: return &m_LegProgressNode;
    case GUIDANCE_PTP_SPEED_MADE_GOOD_ID: return &m_SpeedMadeGoodNode;
    default: return nullptr;
  }
}

ovnConsumerCallback_t ovnCGuidanceComponent::GetConsumerCallback(ovnDataID_t id) {
  if (id == LDP_DETAILED_PVT_DATA_ID) return &OnPVT;
  if (id == LDP_MAPMATCHING_DATA_ID) return &OnMapMatching;
  if (id == ACTIVE_WAYPOINT) return &OnWaypoint;
  if (id == ACTIVE_TRIPSTATUS) return &OnTripStatus;
  if (id == ACTIVE_ROUTE_TRAFFIC) return &OnRouteTraffic;
  if (id == ACTIVE_ROUTELIST) return &OnRouteList;
  if (id == ACTIVE_MANEUVERLIST) return &OnManeuverList;
  if (id == ACTIVE_PATHLIST) return &OnPathList;
  // All settings share one callback, which finds its slot again from the data ID it is given.
  for (const SettingRow& row : kSettings)
    if (row.id == id) return &OnSetting;
  return nullptr;
}

void ovnCGuidanceComponent::Signal(uint32_t event) {
  if (ovnCGuidanceThread* thread = m_pThread.load()) thread->SendEvent(event);
}

// The command is queued before the event goes out, so a thread woken by it finds the command
// there. The inner block releases the lock before Signal runs.
void ovnCGuidanceComponent::Queue(Command&& command, uint32_t event) {
  {
    std::lock_guard<std::mutex> guard(m_CommandLock);
    m_Commands.push_back(std::move(command));
  }
  Signal(event);
}

void ovnCGuidanceComponent::OnPVT(ovnBCComponent* consumer, ovnBCComponent*, ovnDataID_t,
                                  ovnCData<>* data) {
  ovnCGuidanceComponent* self = Self(consumer);
  if (self == nullptr) return;
  self->m_PVT.SetData(data);
  // In map-matching mode the position is stored but does not wake the thread; GUID_MM drives the
  // cycle instead.
  if (self->m_MapMatchingMode.m_Value == 0) self->Signal(GUID_PVT);
}

void ovnCGuidanceComponent::OnMapMatching(ovnBCComponent* consumer, ovnBCComponent*, ovnDataID_t,
                                          ovnCData<>* data) {
  ovnCGuidanceComponent* self = Self(consumer);
  if (self == nullptr || self->m_MapMatchingMode.m_Value != 1) return;
  self->m_MapMatching.SetData(data);
  self->Signal(GUID_MM);
}

void ovnCGuidanceComponent::OnWaypoint(ovnBCComponent* consumer, ovnBCComponent*, ovnDataID_t,
                                       ovnCData<>* data) {
  ovnCGuidanceComponent* self = Self(consumer);
  if (self == nullptr) return;
  self->m_Waypoint.SetData(data);
  // The command carries its own copy of the target, so a later waypoint that overwrites m_Waypoint
  // does not alter one still waiting in the queue.
  Command command;
  self->m_Waypoint.Load(command.target);
  self->Queue(std::move(command), GUID_WAYPOINT);
}

// One delivery can raise two events: a started trip with m_nExplicated set sends
// GUID_TRIPSTATUS_START and then GUID_TRIPSTATUS_EXPLICATED.
void ovnCGuidanceComponent::OnTripStatus(ovnBCComponent* consumer, ovnBCComponent*, ovnDataID_t,
                                         ovnCData<>* data) {
  ovnCGuidanceComponent* self = Self(consumer);
  if (self == nullptr) return;
  self->m_TripStatus.SetData(data);
  ovnTripStatusData_t status;
  self->m_TripStatus.Load(status);
  if (status.m_nStatus == OVN_TRIP_STARTED) self->Signal(GUID_TRIPSTATUS_START);
  if (status.m_nStatus == OVN_TRIP_STOPPED) {
    // A stop takes its place among the targets and stops sent before it.
    Command command;
    command.stop = true;
    self->Queue(std::move(command), GUID_TRIPSTATUS_STOP);
  }
  if (status.m_nStatus == OVN_TRIP_COMPLETED) self->Signal(GUID_TRIPSTATUS_COMPLETED);
  if (status.m_nExplicated != 0) self->Signal(GUID_TRIPSTATUS_EXPLICATED);
}

void ovnCGuidanceComponent::OnRouteTraffic(ovnBCComponent* consumer, ovnBCComponent*, ovnDataID_t,
                                           ovnCData<>* data) {
  ovnCGuidanceComponent* self = Self(consumer);
  if (self == nullptr) return;
  self->m_Traffic.SetData(data);
  self->Signal(GUID_TRAFFIC_ON_ROUTE);
}

void ovnCGuidanceComponent::OnRouteList(ovnBCComponent* consumer, ovnBCComponent*, ovnDataID_t,
                                        ovnCData<>* data) {
  ovnCGuidanceComponent* self = Self(consumer);
  if (self != nullptr && TakeList(self->m_ListLock, self->m_RouteList, data))
    self->Signal(GUID_ROUTE);
}

void ovnCGuidanceComponent::OnManeuverList(ovnBCComponent* consumer, ovnBCComponent*, ovnDataID_t,
                                           ovnCData<>* data) {
  ovnCGuidanceComponent* self = Self(consumer);
  if (self != nullptr && TakeList(self->m_ListLock, self->m_ManeuverList, data))
    self->Signal(GUID_MANEUVER);
}

void ovnCGuidanceComponent::OnPathList(ovnBCComponent* consumer, ovnBCComponent*, ovnDataID_t,
                                       ovnCData<>* data) {
  ovnCGuidanceComponent* self = Self(consumer);
  if (self != nullptr && TakeList(self->m_ListLock, self->m_PathLists, data))
    self->Signal(GUID_PATH);
}

// The caller's holder gets its own counted reference under the lock, so the thread can go on using
// the list after a publisher has replaced it here.
void ovnCGuidanceComponent::ReadRouteList(ovnRouteListRef& out) {
  std::lock_guard<std::mutex> guard(m_ListLock);
  out.Assign(m_RouteList);
}

void ovnCGuidanceComponent::ReadManeuverList(ovnManeuverListRef& out) {
  std::lock_guard<std::mutex> guard(m_ListLock);
  out.Assign(m_ManeuverList);
}

void ovnCGuidanceComponent::ReadPathLists(ovnPathListRef& out) {
  std::lock_guard<std::mutex> guard(m_ListLock);
  out.Assign(m_PathLists);
}

// Finds the slot by a linear search over kSettings. The event pointer may be null, as ReadSetting
// passes it; for an unknown ID the result is null and the event is left unset.
ovnCData<ovnGuidanceValue_t>* ovnCGuidanceComponent::SettingObject(ovnDataID_t id,
                                                                   uint32_t* event) {
  for (int i = 0; i < 13; ++i)
    if (kSettings[i].id == id) {
      if (event) *event = kSettings[i].event;
      return &m_Settings[i];
    }
  return nullptr;
}

void ovnCGuidanceComponent::OnSetting(ovnBCComponent* consumer, ovnBCComponent*, ovnDataID_t id,
                                      ovnCData<>* data) {
  ovnCGuidanceComponent* self = Self(consumer);
  if (self == nullptr) return;
  uint32_t event = 0;
  ovnCData<ovnGuidanceValue_t>* object = self->SettingObject(id, &event);
  // Data that SetData does not accept raises no event, so the thread is not sent to read a setting
  // that was not taken over.
  if (object != nullptr && object->SetData(data) == 0) self->Signal(event);
}

void ovnCGuidanceComponent::DoAction(ovnCData<>* data) {
  if (data == nullptr) return;
  switch (data->GetDataID()) {
    case GUIDANCE_REPEAT_ID:
      m_Repeat.SetData(data);
      Signal(GUID_REPEAT);
      break;
    case GUIDANCE_MODE_ID:
      m_Mode.SetData(data);
      Signal(GUID_MODE);
      break;
    case GUIDANCE_PAUSE_ID: {
      uint8_t expected = 0;
      // Only the change from 0 to 1 goes on, so a second pause is ignored. The flag changes here
      // in the caller's thread, which holds back publishing before the thread has handled
      // GUID_PAUSE.
      if (!m_bPaused.compare_exchange_strong(expected, 1)) return;
      m_Pause.SetData(data);
      Signal(GUID_PAUSE);
      break;
    }
    case GUIDANCE_RESUME_ID: {
      uint8_t expected = 1;
      // The mirror of pause: a resume without a pause before it changes nothing and sends no
      // event.
      if (!m_bPaused.compare_exchange_strong(expected, 0)) return;
      m_Resume.SetData(data);
      Signal(GUID_RESUME);
      break;
    }
    case GUIDANCE_WAYPOINT_ID: {
      auto* typed = dynamic_cast<ovnCData<ovnGuidanceTarget_t>*>(data);
      Command command;
      if (typed != nullptr) {
        typed->Load(command.target);
        m_Waypoint.Store(command.target);
      }
      // The sender's object now names the target it carries.
      data->SetDataID(ACTIVE_WAYPOINT);
      Queue(std::move(command), GUID_WAYPOINT);
      break;
    }
    case GUIDANCE_TRIP_STOP_ID: {
      Command command;
      command.stop = true;
      Queue(std::move(command), GUID_TRIPSTATUS_STOP);
      break;
    }
    default: break;
  }
}

template <typename T, typename V>
void ovnCGuidanceComponent::StoreAndPublish(ovnCData<T>& node, const V& value) {
  // Storing comes first because Publish is given only the data ID, and the node must already hold
  // the new value. While paused the node is still updated, so it holds the latest value, but
  // nothing here publishes it later.
  node.Store(T(value));
  if (!m_bPaused.load()) Publish(node.GetDataID());
}

void ovnCGuidanceComponent::PublishOffRoadTarget(const ovnOffRoadTarget_t& target) {
  StoreAndPublish(m_OffRoadNode, target);
}
void ovnCGuidanceComponent::PublishEvents(int32_t events) { StoreAndPublish(m_EventsNode, events); }
void ovnCGuidanceComponent::PublishPublishState(int32_t state) {
  StoreAndPublish(m_PublishStateNode, state);
}
void ovnCGuidanceComponent::PublishPTPLegProgress(int32_t progress) {
  StoreAndPublish(m_LegProgressNode, progress);
}
void ovnCGuidanceComponent::PublishPTPSpeedMadeGood(float speed) {
  StoreAndPublish(m_SpeedMadeGoodNode, speed);
}

void ovnCGuidanceComponent::PublishOnRoadData(const ovnOnRoadGuidanceData_t& data) {
  // Both comparisons must hold for the record to be dropped. A second pair of distance 500 and
  // time 40 against a third of 300 and 20 is dropped; 500 and 20 against 300 and 40 goes out. A
  // dropped record is not stored either, so the node keeps the previous one.
  if (data.m_Second.m_nDistance > data.m_Third.m_nDistance &&
      data.m_Second.m_nTime > data.m_Third.m_nTime)
    return;
  StoreAndPublish(m_OnRoadNode, data);
}

void ovnCGuidanceComponent::PublishRerouteParams(const ovnRerouteParamData_t& params) {
  ovnRerouteParamData_t stored;
  // Only the element index is compared: a record that differs in other fields but has the same
  // index is neither stored nor published. If the stored record cannot be loaded, the new one goes
  // out.
  if (m_RerouteNode.Load(stored) == 0 && stored.m_nElementIndex == params.m_nElementIndex) return;
  StoreAndPublish(m_RerouteNode, params);
}

void ovnCGuidanceComponent::PublishLastOnRouteIndex(uint32_t index) {
  StoreAndPublish(m_LastOnRouteNode, index);
}

void ovnCGuidanceComponent::PublishSoundPhrase(const ovnCSoundPhrase& phrase) {
  StoreAndPublish(m_PhraseNode, phrase);
}

int32_t ovnCGuidanceComponent::ReadMode(int32_t& out) {
  ovnGuidanceValue_t value;
  const int32_t rc = m_Mode.Load(value);
  // Unlike the inline readers, this one writes the destination on failure too, setting it to 0;
  // the return code tells a failed read from a real mode 0.
  out = rc == 0 ? value.m_Value : 0;
  return rc;
}

int32_t ovnCGuidanceComponent::ReadSetting(ovnDataID_t id) {
  ovnCData<ovnGuidanceValue_t>* object = SettingObject(id, nullptr);
  ovnGuidanceValue_t value;
  // The caller cannot tell a failed read from a setting whose value is 0.
  if (object == nullptr || object->Load(value) != 0) return 0;
  return value.m_Value;
}
