// Alarms component, its records and the alarm thread.
#include "alarms/ovnalarmcomponent.h"

#include <memory>
#include <new>

#include "alarms/ovnpoialarm.h"
#include "ce/bytes.h"
#include "ce/debug.h"
#include "kx/maps/dbengine.h"
#include "kxdb/placenames.h"
#include "ovnerrorlog.h"
#include "ovnholdanemanager.h"
#include "ovnmanager.h"

namespace {

// Runs the alarms on a thread of their own and publishes two sets, the registered and the
// triggered alarms. Subscriptions and DoAction only store their data in the component and signal
// an event; the thread wakes, copies the data, tests its list and publishes. That list is the
// working set, while the registered record holds separate duplicates, so a change is applied to
// both. The thread must exist before the subscriptions are made, and they must end before it does.
const char kComponentSource[] = "ovnalamcomponent";
const char kThreadSource[] = "ovnalarmthread";

// The off-road target's serial form opens with its seven guidance values;
// the seventh (bytes 24..27) is the off-course value.
constexpr uint32_t kOffCourseOffset = 24;

// Atomic because the alarm thread reads it while another thread may set it. Null selects
// EngineDatabaseLookup.
std::atomic<ovnPoiDatabaseLookup_t> g_poiLookup{nullptr};
std::atomic<bool> g_bTrace{false};

// Run indexes this with the event number, so the order has to follow the ALARM_ event values.
const char* const kEventNames[ALARM_EVENT_COUNT] = {
    "ALARM_EXIT",          "ALARM_PVT_DATA",       "ALARM_DETAILED_PVT_DATA",
    "ALARM_DOACTION_DATA", "ALARM_ROUTELIST_DATA", "ALARM_OFFROAD_DATA",
};

// Returns 0 with both outputs set. On -1 the database is null, though the handle may already be
// filled in.
int32_t EngineDatabaseLookup(kxCDbHandle** handle, kxCDbDatabase** database) {
  *handle = nullptr;
  *database = nullptr;
  if (ovnCHoldaneManager::GetDBHandle(handle) != 0 || *handle == nullptr) return -1;
  // The first place database of the loaded images, in load order, whose
  // group search is ready: every loaded map has a database, but the empty
  // map's and a raster's hold no groups. The walk keeps its own index, as
  // the databases' first load may walk the set too.
  kxIPlaceNameFactory* names = kxPlaceNames(*handle);
  kxCDbEngine* engine = kxCDbEngine::Instance();
  kxCDbMapSet* images = engine != nullptr ? engine->GetMapSet() : nullptr;
  if (names == nullptr || images == nullptr) return -1;
  for (uint32_t n = 0; kxCDbMapImage* image = images->GetImageAt(n); ++n) {
    kxCDbDatabase* candidate = names->FirstDatabase(image);
    if (candidate == nullptr) continue;
    // Made only to ask whether it is ready; it is freed at the end of each round, and the alarm's
    // own search attaches to the database later.
    std::unique_ptr<kxCDbGroupSearch> search(kxNewGroupSearch(*handle, candidate));
    if (search == nullptr || !search->IsReady()) continue;
    *database = candidate;
    return 0;
  }
  return -1;
}

// Both ends count, so the point-of-interest types must stay one unbroken run of values.
bool IsPoiType(uint32_t type) { return type >= OVN_ALARM_POI && type <= OVN_ALARM_POI_LAST; }

}  // namespace

// ---- records -------------------------------------------------------------------

ovnAlarmAction_t::ovnAlarmAction_t(const ovnAlarmAction_t& other)
    : ovnSerialObject(),
      m_nAction(other.m_nAction),
      m_nEnable(other.m_nEnable),
      m_nAlarmID(other.m_nAlarmID),
      m_Name(other.m_Name),
      m_Text(other.m_Text) {
  // SetAlarm duplicates the alarm and deletes the former pointer, so m_pAlarm has to be null by
  // the time it is called here.
  SetAlarm(other.m_pAlarm);
}

ovnAlarmAction_t& ovnAlarmAction_t::operator=(const ovnAlarmAction_t& other) {
  if (this == &other) return *this;
  m_nAction = other.m_nAction;
  m_nEnable = other.m_nEnable;
  m_nAlarmID = other.m_nAlarmID;
  SetAlarm(other.m_pAlarm);
  m_Name = other.m_Name;
  m_Text = other.m_Text;
  return *this;
}

// Stores a duplicate, so the caller keeps its own alarm; null clears the field. The copy is made
// before the delete, which lets the record's own alarm be passed in.
void ovnAlarmAction_t::SetAlarm(const ovnCAlarm* alarm) {
  ovnCAlarm* copy = alarm != nullptr ? alarm->Duplicate() : nullptr;
  delete m_pAlarm;
  m_pAlarm = copy;
}

ovnAlarmSet_t& ovnAlarmSet_t::operator=(const ovnAlarmSet_t& other) {
  // Without this check Clear would delete the very alarms about to be copied.
  if (this == &other) return *this;
  Clear();
  for (const auto& [id, alarm] : other.m_Alarms) {
    ovnCAlarm* copy = alarm != nullptr ? alarm->Duplicate() : nullptr;
    // An alarm that cannot be duplicated is left out, so the set holds no null from here.
    if (copy != nullptr) m_Alarms[id] = copy;
  }
  return *this;
}

// The set owns its alarms through plain pointers, so they are deleted before the map forgets them.
void ovnAlarmSet_t::Clear() {
  for (auto& [id, alarm] : m_Alarms) delete alarm;
  m_Alarms.clear();
}

// Takes ownership of the alarm and deletes the one it replaces.
void ovnAlarmSet_t::Put(uint32_t id, ovnCAlarm* alarm) {
  auto it = m_Alarms.find(id);
  if (it != m_Alarms.end()) {
    // Putting the same pointer again must do nothing, or the set would delete the alarm and then
    // store the dead pointer.
    if (it->second == alarm) return;
    delete it->second;
  }
  m_Alarms[id] = alarm;
}

ovnCAlarm* ovnAlarmSet_t::Find(uint32_t id) const {
  auto it = m_Alarms.find(id);
  return it == m_Alarms.end() ? nullptr : it->second;
}

void ovnAlarmSet_t::Erase(uint32_t id) {
  auto it = m_Alarms.find(id);
  if (it == m_Alarms.end()) return;
  delete it->second;
  m_Alarms.erase(it);
}

// ---- component ---------------------------------------------------------------------

ovnCAlarmComponent::ovnCAlarmComponent() = default;

void ovnCAlarmComponent::OnSuspend() {
  // The thread is parked and the maps are still loaded: the searches over
  // them go now, before a map change ends the handles they were made on.
  if (ovnCAlarmThread* thread = m_pThread.load()) thread->DetachPoiAlarms();
}

ovnCAlarmComponent::~ovnCAlarmComponent() {
  // No delivery may reach a component being torn down.
  UnsubscribeFromAll();
  Terminate();
}

// Starts the thread, then subscribes; a call while the thread exists returns 0 at once. Only the
// plain PVT subscription is required. Failure of the other three is logged and Init goes on, and
// alarms that depend on that data then get no input.
int32_t ovnCAlarmComponent::Init() {
  if (m_pThread != nullptr) return 0;
  auto* thread = new (std::nothrow) ovnCAlarmThread(this);
  if (thread == nullptr || !thread->IsGroupReady()) {
    ovnErrorLogPost(kComponentSource, __LINE__, "Cannot create a thread");
    delete thread;
    return -1;
  }
  if (RegisterThread(thread) != 0) {
    ovnErrorLogPost(kComponentSource, __LINE__, "Alarm Thread registration failure");
    delete thread;
    return -1;
  }
  // Set before subscribing, as AlarmConsCallback drops deliveries while this is null. The drop
  // comes before the seen flag is set, so the next real delivery would be mistaken for the initial
  // one and skipped.
  m_pThread = thread;
  ovnBCComponent* ldp = ovnCManager::GetComponent(LDP_PVT_DATA_ID);
  if (ldp == nullptr || SubscribeTo(ldp, LDP_PVT_DATA_ID, ALARM_PRIORITY) != 0) {
    ovnErrorLogPost(kComponentSource, __LINE__, "Cannot Subscribe PVT data");
    return -1;
  }
  ldp = ovnCManager::GetComponent(LDP_DETAILED_PVT_DATA_ID);
  if (ldp == nullptr || SubscribeTo(ldp, LDP_DETAILED_PVT_DATA_ID, ALARM_PRIORITY) != 0)
    ovnErrorLogPost(kComponentSource, __LINE__, "Cannot Subscribe PVT data");
  ovnBCComponent* owner = ovnCManager::GetComponent(ACTIVE_ROUTELIST);
  if (owner == nullptr || SubscribeTo(owner, ACTIVE_ROUTELIST, ALARM_PRIORITY) != 0)
    ovnErrorLogPost(kComponentSource, __LINE__, "Cannot Route list data");
  owner = ovnCManager::GetComponent(GUIDANCE_OFFROAD_DATA_ID);
  if (owner == nullptr || SubscribeTo(owner, GUIDANCE_OFFROAD_DATA_ID, ALARM_PRIORITY) != 0)
    ovnErrorLogPost(kComponentSource, __LINE__, "Cannot Route list data");
  return 0;
}

int32_t ovnCAlarmComponent::Terminate() {
  // The exchange lets one caller only carry out the shutdown; later calls, such as the
  // destructor's after an explicit Terminate, find null and return 0.
  ovnCAlarmThread* thread = m_pThread.exchange(nullptr);
  if (thread == nullptr) return 0;
  // Run waits without a time limit, so it has to be told to leave before anyone waits for the
  // thread to end.
  thread->SendEvent(ALARM_EXIT);
  // When unregistering succeeds the thread object is not touched again here. When it fails, this
  // method has to wait for the end of the thread and delete the object itself.
  if (UnregisterThread(thread) != 0) {
    thread->WaitForExit();
    delete thread;
  }
  return 0;
}

// Hands out the component's own members, which the caller must not delete; null for any other ID.
ovnCData<>* ovnCAlarmComponent::GetDataPtr(ovnDataID_t id) {
  if (id == ALARM_REGISTERED_DATA_ID) return &m_Registered;
  if (id == ALARM_TRIGGERED_DATA_ID) return &m_Triggered;
  return nullptr;
}

// The data is already stored when this is called, so a failed signal loses only the wake-up. The
// line number logged is the one in here; the failure text tells the callers apart.
void ovnCAlarmComponent::Signal(uint32_t event, const char* failure) {
  ovnCAlarmThread* thread = m_pThread.load();
  if (thread == nullptr || thread->SendEvent(event) != 0)
    ovnErrorLogPost(kComponentSource, __LINE__, failure);
}

void ovnCAlarmComponent::DoAction(ovnCData<>* data) {
  if (data == nullptr) return;
  // The framework's copy takes the record when the caller's object carries
  // an action; anything else leaves a fresh record (code 0: no effect).
  ovnCData<ovnAlarmAction_t> copy(ALARM_DATA_ID);
  copy.SetData(data);
  ovnAlarmAction_t action;
  copy.GetRecord(action);
  {
    // The lock covers just the push. The record was copied before, and the signal follows once the
    // lock is free, so the woken thread does not run into it.
    std::lock_guard<std::mutex> guard(m_ActionLock);
    m_Actions.push_back(action);
  }
  Signal(ALARM_DOACTION_DATA, "DoAction:Event Send Failure");
}

void ovnCAlarmComponent::AlarmConsCallback(ovnBCComponent* consumer, ovnBCComponent*,
                                           ovnDataID_t id, ovnCData<>* data) {
  auto* self = static_cast<ovnCAlarmComponent*>(consumer);
  // Tested before the seen flags, so a delivery dropped here does not use up the initial one.
  if (self->m_pThread.load() == nullptr) {
    ovnErrorLogPost(kComponentSource, __LINE__, "AlarmConsCallback:No Alarm Thread");
    return;
  }
  // The first delivery is the publisher's current value at subscription.
  auto first = [](std::atomic<uint8_t>& seen) { return seen.exchange(1) == 0; };
  const char* failure = "AlarmConsCallback:Event Send Failure";
  switch (id) {
    case LDP_PVT_DATA_ID:
      if (first(self->m_bPVTSeen)) return;
      // Stored before the signal, because the thread reads it on waking. There is one slot: if two
      // fixes arrive before the thread runs, only the later one is tested.
      self->m_PVT.SetData(data);
      self->Signal(ALARM_PVT_DATA, failure);
      break;
    case LDP_DETAILED_PVT_DATA_ID:
      if (first(self->m_bDetailedPVTSeen)) return;
      self->m_DetailedPVT.SetData(data);
      self->Signal(ALARM_DETAILED_PVT_DATA, failure);
      break;
    case GUIDANCE_OFFROAD_DATA_ID: {
      if (first(self->m_bOffRoadSeen)) return;
      uint8_t* form = nullptr;
      uint32_t length = 0;
      uint16_t tag = 0;
      if (data != nullptr && data->GetSerialData(&form, &length, &tag) == 0 && form != nullptr &&
          length >= kOffCourseOffset + 4)
        self->m_nOffRoadValue = static_cast<int32_t>(ce::get_le32(form + kOffCourseOffset));
      // The serial form is an array owned by this side and has to be freed whether or not it was
      // long enough; delete[] accepts null.
      delete[] form;
      // Signalled even when the form could not be read or was shorter than 28 bytes; the thread
      // then tests the value kept from before.
      self->Signal(ALARM_OFFROAD_DATA, failure);
      break;
    }
    case ACTIVE_ROUTELIST:
      // No route list record exists yet to hold a reference to.
      if (first(self->m_bRouteListSeen)) return;
      self->Signal(ALARM_ROUTELIST_DATA, failure);
      break;
    default: break;
  }
}

// ---- thread --------------------------------------------------------------------------

ovnCAlarmThread::ovnCAlarmThread(ovnCAlarmComponent* owner)
    : ovnBCThread(98304, 3, 10, ALARM_EVENT_COUNT),
      m_pOwner(owner),
      m_pList(new (std::nothrow) ovnCAlarmList()) {}

ovnCAlarmThread::~ovnCAlarmThread() {
  // The OS thread has ended (UnregisterThread waits) before members go.
  WaitForExit();
  delete m_pList;
}

// Null goes back to EngineDatabaseLookup. A new lookup counts from the next StartPoiAlarm, that is
// for an alarm added later or after a resume; searches already attached are left alone.
void ovnCAlarmThread::SetPoiDatabaseLookup(ovnPoiDatabaseLookup_t lookup) { g_poiLookup = lookup; }

void ovnCAlarmThread::SetTrace(bool on) { g_bTrace = on; }

bool ovnCAlarmThread::IsTraceOn() { return g_bTrace.load(); }

// The thread's loop, one event per round, until ALARM_EXIT. A failed wait is logged and tried
// again.
void ovnCAlarmThread::Run() {
  for (;;) {
    uint32_t index = 0;
    if (g_bTrace.load()) NKDbgPrintfW(u"Alarm: -WFE\n");
    if (WaitForEvents(&index, INFINITE) != 0) {
      ovnErrorLogPost(kThreadSource, __LINE__, "ThreadExecution:Failure receiving Events");
      continue;
    }
    if (g_bTrace.load() && index < ALARM_EVENT_COUNT)
      NKDbgPrintfW(u"Alarm: +%S\n", kEventNames[index]);
    // The handlers use the list without checking it, so if it could not be allocated the thread
    // obeys only the exit event.
    if (m_pList == nullptr && index != ALARM_EXIT) continue;
    switch (index) {
      case ALARM_EXIT: return;
      case ALARM_PVT_DATA: OnPVTData(); break;
      case ALARM_DETAILED_PVT_DATA: OnDetailedPVTData(); break;
      case ALARM_DOACTION_DATA: OnActions(); break;
      // A route list event brings no data of its own; it runs the detailed PVT tests again on the
      // latest record.
      case ALARM_ROUTELIST_DATA: OnDetailedPVTData(); break;
      case ALARM_OFFROAD_DATA: OnOffRoadData(); break;
      default: break;
    }
  }
}

void ovnCAlarmThread::OnPVTData() {
  m_pOwner->m_PVT.Load(m_PVT);  // a failed lock keeps the previous copy
  if (m_pList->OnPVTAll(m_PVT) != 0) PublishTriggered();
}

// Splits one detailed record into four events, each with its own kind, so that an alarm can pick
// the value it watches.
void ovnCAlarmThread::OnDetailedPVTData() {
  m_pOwner->m_DetailedPVT.Load(m_DetailedPVT);
  ovnAlarmEvent_t events[4];
  events[0].m_nKind = OVN_ALARM_EVENT_PDOP;
  events[0].m_fValue = m_DetailedPVT.m_fDop[OVN_DOP_PDOP];
  events[1].m_nKind = OVN_ALARM_EVENT_VDOP;
  events[1].m_fValue = m_DetailedPVT.m_fDop[OVN_DOP_VDOP];
  events[2].m_nKind = OVN_ALARM_EVENT_QUALITY;
  events[2].m_fValue = static_cast<float>(m_DetailedPVT.m_nQuality);
  events[3].m_nKind = OVN_ALARM_EVENT_SATELLITES;
  events[3].m_fValue = static_cast<float>(m_DetailedPVT.m_nSatsUsed);
  uint8_t raised = 0;
  for (const ovnAlarmEvent_t& e : events)
    if (m_pList->OnEventAll(e) != 0) raised = 1;
  // Published once after all four events. PublishTriggered resets the states, so calling it inside
  // the loop would spread the alarms of one record over several sets, each replacing the one
  // before.
  if (raised != 0) PublishTriggered();
}

void ovnCAlarmThread::OnOffRoadData() {
  ovnAlarmEvent_t e;
  e.m_nKind = OVN_ALARM_EVENT_OFFROAD;
  e.m_nValue = m_pOwner->m_nOffRoadValue.load();
  if (m_pList->OnEventAll(e) != 0) PublishTriggered();
}

void ovnCAlarmThread::OnActions() {
  // One action a wake-up, in order. One signal may stand for several
  // actions, so those left signal again; and a fix published before an
  // action was sent is tested before the action is answered (its event
  // ranks first), which taking them all at once would not keep.
  ovnAlarmAction_t action;
  bool more = false;
  {
    std::lock_guard<std::mutex> guard(m_pOwner->m_ActionLock);
    // A wake-up can find nothing to do: DoAction and the signal below may both announce the same
    // action, and the first wake-up then takes it.
    if (m_pOwner->m_Actions.empty()) return;
    action = m_pOwner->m_Actions.front();
    m_pOwner->m_Actions.pop_front();
    more = !m_pOwner->m_Actions.empty();
  }
  if (more) SendEvent(ALARM_DOACTION_DATA);
  // Applied with m_ActionLock released, so DoAction can queue more work while this one is carried
  // out.
  ApplyAction(action);
}

// Changes the registered set through a local copy, then stores and publishes it. The change
// returns false to say that nothing was altered, and then neither happens. Load and Store are
// separate steps, so changes must come from the alarm thread alone or one could overwrite another.
template <typename F>
void ovnCAlarmThread::UpdateRegistered(F change) {
  ovnRegisteredAlarms_t local;
  m_pOwner->m_Registered.Load(local);
  if (!change(local)) return;
  m_pOwner->m_Registered.Store(local);
  m_pOwner->Publish(ALARM_REGISTERED_DATA_ID);
}

// Carries out one action on the working list and repeats the change on the registered set. An
// unknown ID leaves the list alone, and an unknown action code has no effect.
void ovnCAlarmThread::ApplyAction(const ovnAlarmAction_t& action) {
  const uint32_t id = action.m_nAlarmID;
  ovnCAlarm* alarm = action.m_nAction != ALARM_ACTION_ADD ? m_pList->Find(id) : nullptr;
  switch (action.m_nAction) {
    case ALARM_ACTION_ADD: ProcessNewAlarm(action); break;
    case ALARM_ACTION_REMOVE:
      // This deletes the alarm found above, so that pointer must not be used after it. The
      // registered set is cleaned up separately and published only if it held the ID.
      m_pList->Remove(id);
      UpdateRegistered([id](ovnRegisteredAlarms_t& r) {
        if (r.Find(id) == nullptr) return false;
        r.Erase(id);
        return true;
      });
      break;
    // Publishes this alarm as triggered without testing its condition or touching its state in the
    // list. The new set replaces the former one, so it contains this alarm alone.
    case ALARM_ACTION_TRIGGER: {
      if (alarm == nullptr) break;
      ovnTriggeredAlarms_t triggered;
      if (ovnCAlarm* copy = alarm->Duplicate()) triggered.Put(id, copy);
      m_pOwner->m_Triggered.Store(triggered);
      m_pOwner->Publish(ALARM_TRIGGERED_DATA_ID);
      break;
    }
    case ALARM_ACTION_ENABLE: {
      if (alarm == nullptr) break;
      const uint8_t enabled = static_cast<uint8_t>(action.m_nEnable);
      // The list's alarm is the one tested; the copy in the registered set only shows consumers
      // the new state.
      alarm->SetEnabled(enabled);
      UpdateRegistered([id, enabled](ovnRegisteredAlarms_t& r) {
        ovnCAlarm* copy = r.Find(id);
        if (copy == nullptr) return false;
        copy->SetEnabled(enabled);
        return true;
      });
      break;
    }
    case ALARM_ACTION_SET_PARAMS: {
      if (alarm == nullptr || action.m_pAlarm == nullptr) break;
      // CopyFrom refuses parameters of another alarm type and leaves the alarm as it was; its
      // result is not looked at, and the registered set is published either way.
      alarm->CopyFrom(*action.m_pAlarm);
      const ovnCAlarm* params = action.m_pAlarm;
      UpdateRegistered([id, params](ovnRegisteredAlarms_t& r) {
        ovnCAlarm* copy = r.Find(id);
        if (copy == nullptr) return false;
        copy->CopyFrom(*params);
        return true;
      });
      break;
    }
    case ALARM_ACTION_SET_NAME:
    case ALARM_ACTION_SET_TEXT: {
      if (alarm == nullptr) break;
      const bool name = action.m_nAction == ALARM_ACTION_SET_NAME;
      const std::u16string& value = name ? action.m_Name : action.m_Text;
      if (name)
        alarm->SetName(value);
      else
        alarm->SetText(value);
      // Capturing the text by reference works because UpdateRegistered runs the change before it
      // returns, while the action is still alive.
      UpdateRegistered([id, name, &value](ovnRegisteredAlarms_t& r) {
        ovnCAlarm* copy = r.Find(id);
        if (copy == nullptr) return false;
        if (name)
          copy->SetName(value);
        else
          copy->SetText(value);
        return true;
      });
      break;
    }
    case ALARM_ACTION_PUBLISH: m_pOwner->Publish(ALARM_REGISTERED_DATA_ID); break;
    default: break;
  }
}

// Works with three objects: the alarm in the action, a duplicate the list owns and a second
// duplicate for the registered set. The list gives out the ID, and the registered copy goes under
// the same number.
void ovnCAlarmThread::ProcessNewAlarm(const ovnAlarmAction_t& action) {
  if (action.m_pAlarm == nullptr) return;
  ovnCAlarm* copy = action.m_pAlarm->Duplicate();
  if (copy == nullptr) return;
  uint32_t id = 0;
  if (m_pList->Add(copy, &id) != 0) {
    delete copy;  // it already had an ID
    return;
  }
  // Only the list's copy gets the timer and the database search, since it is the one being tested.
  // A search that cannot be started does not stop the alarm from being registered.
  if (IsPoiType(action.m_pAlarm->GetType())) {
    ovnCAlarm* added = m_pList->Find(id);
    if (added == nullptr) {
      ovnErrorLogPost(kThreadSource, __LINE__,
                      "pAddedAlarm is NULL in ovnCAlarmThread::ProcessNewAlarm.");
    } else if (auto* poi = dynamic_cast<ovnCPoiAlarm*>(added)) {
      poi->SetTimerEnabled(true);
      StartPoiAlarm(poi);
      poi->UpdateText();
    }
  }
  // Duplicated from the action's alarm, whose ID is 0 or Add would have refused it. In the
  // registered set the number is therefore the map key, not the alarm's own ID field.
  ovnCAlarm* registered = action.m_pAlarm->Duplicate();
  if (registered == nullptr) return;
  UpdateRegistered([id, registered](ovnRegisteredAlarms_t& r) {
    // Put takes over the pointer, so this change must run exactly once, as UpdateRegistered does;
    // otherwise the copy would leak or get two owners.
    r.Put(id, registered);
    return true;
  });
}

// Runs from OnSuspend and not on the alarm thread. It moves the list's single cursor, so the
// thread has to be parked. OnResumedOnThread attaches the searches again.
void ovnCAlarmThread::DetachPoiAlarms() {
  for (ovnCAlarm* a = m_pList->First(0, 0); a != nullptr; a = m_pList->Next())
    if (auto* poi = dynamic_cast<ovnCPoiAlarm*>(a))
      if (auto* search = dynamic_cast<ovnCPoiGroupSearch*>(poi->GetSearch())) search->Detach();
}

// Attaches the searches that DetachPoiAlarms let go, now to the maps loaded at this moment. The
// list filter takes one exact type, so the walk covers all alarms and checks the range itself.
void ovnCAlarmThread::OnResumedOnThread() {
  if (m_pList == nullptr) return;
  for (ovnCAlarm* a = m_pList->First(0, 0); a != nullptr; a = m_pList->Next())
    if (IsPoiType(a->GetType())) StartPoiAlarm(a);
}

// Attaches the alarm's group search to the current place database. Returns -1 for an alarm that is
// not a point-of-interest one, or whose search is missing or not of kind 1; otherwise the result
// of Attach.
int32_t ovnCAlarmThread::StartPoiAlarm(ovnCAlarm* alarm) {
  auto* poi = dynamic_cast<ovnCPoiAlarm*>(alarm);
  if (poi == nullptr) return -1;
  auto* search = dynamic_cast<ovnCPoiGroupSearch*>(poi->GetSearch());
  if (search == nullptr || search->GetKind() != 1) return -1;
  // The result of the lookup is not checked. These start as null, so when no database is found
  // Attach is called with a null one and decides what to return.
  kxCDbHandle* handle = nullptr;
  kxCDbDatabase* database = nullptr;
  ovnPoiDatabaseLookup_t lookup = g_poiLookup.load();
  (lookup != nullptr ? lookup : &EngineDatabaseLookup)(&handle, &database);
  return search->Attach(handle, database);
}

// Gathers duplicates of all raised alarms into one set that replaces the former one. Being in the
// set is what marks an alarm as triggered, as Duplicate resets the state of the copy. An empty set
// is not published, so consumers keep the last one.
void ovnCAlarmThread::PublishTriggered() {
  ovnTriggeredAlarms_t triggered;
  for (ovnCAlarm* a = m_pList->First(0, 0); a != nullptr; a = m_pList->Next()) {
    if (a->IsRaised() == 0) continue;
    if (ovnCAlarm* copy = a->Duplicate()) triggered.Put(a->GetAlarmID(), copy);
  }
  if (!triggered.m_Alarms.empty()) {
    m_pOwner->m_Triggered.Store(triggered);
    m_pOwner->Publish(ALARM_TRIGGERED_DATA_ID);
  }
  // Must come last, since the loop above reads the raised flags.
  m_pList->ResetStates();
}
