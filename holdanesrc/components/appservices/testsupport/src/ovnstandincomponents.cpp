// Stand-in engine components; see ovnstandincomponents.h.
#include "ovnstandincomponents.h"

#include <atomic>
#include <new>

#include "ovncomponenttable.h"
#include "ovndataids.h"

namespace {
// Implements components that do no work of their own but behave towards the engine like real ones.
// Init registers one waiting thread and authorises the published IDs; subscriptions and actions
// then only update a map and a list, both guarded by the component's mutex. Lifecycle steps go to
// a single observer held in an atomic, since reports may come from different threads. The location
// variant also reads a start position from another component in the global table.
std::atomic<ovnStandInObserver_t> g_observer{nullptr};

void Report(uint32_t key, const char* event) {
  // The pointer is loaded once, so the value tested is the value called even if the observer is
  // changed meanwhile.
  if (ovnStandInObserver_t observer = g_observer.load()) observer(key, event);
}
}  // namespace

void ovnSetStandInObserver(ovnStandInObserver_t observer) { g_observer = observer; }

class ovnCStandInComponent::Thread : public ovnBCThread {
 public:
  Thread(uint32_t key, int32_t group) : ovnBCThread(16384, 3, group, 1), m_nKey(key) {}
  void Run() override {
    uint32_t index = 0;
    // Event 0 stops the thread.
    while (WaitForEvents(&index, INFINITE) != 0 || index != 0) {
    }
  }
  void OnResume() override { Report(m_nKey, "resume"); }
  int32_t Init() override { return 0; }

 private:
  uint32_t m_nKey;
};

ovnCStandInComponent::ovnCStandInComponent(uint32_t key, int32_t group,
                                           std::vector<ovnDataID_t> published)
    : m_nKey(key), m_nGroup(group), m_Published(std::move(published)) {}

// Event 0 is sent first so that Run can return before the thread is unregistered. If unregistering
// reports an error, the thread object is deleted here. A component whose Init never succeeded has
// no thread and only reports.
ovnCStandInComponent::~ovnCStandInComponent() {
  if (m_pThread != nullptr) {
    m_pThread->SendEvent(0);
    if (UnregisterThread(m_pThread) != 0) delete m_pThread;
  }
  Report(m_nKey, "delete");
}

// A second call after success returns 0 without a new thread or another "init" report. After a
// failure m_pThread is still null, so Init may be tried again.
int32_t ovnCStandInComponent::Init() {
  if (m_pThread != nullptr) return 0;
  Report(m_nKey, "init");
  auto* thread = new (std::nothrow) Thread(m_nKey, m_nGroup);
  if (thread == nullptr) return -1;
  if (RegisterThread(thread) != 0) {
    delete thread;
    return -1;
  }
  // Stored only once registered, so the destructor never tries to unregister a thread that was
  // refused.
  m_pThread = thread;
  for (ovnDataID_t id : m_Published) Authorize(id);
  return 0;
}

int32_t ovnCStandInComponent::OnSubscribe(ovnDataID_t id) {
  std::lock_guard<std::mutex> guard(m_Mutex);
  m_Consumers[id] = true;
  return 0;
}

int32_t ovnCStandInComponent::OnUnsubscribe(ovnDataID_t id) {
  std::lock_guard<std::mutex> guard(m_Mutex);
  // The entry stays in the map with the value false, which is why HasConsumers checks the value as
  // well as the presence of the ID.
  m_Consumers[id] = false;
  return 0;
}

void ovnCStandInComponent::DoAction(ovnCData<>* data) {
  if (data == nullptr) return;
  std::lock_guard<std::mutex> guard(m_Mutex);
  m_Actions.push_back(data->GetDataID());
}

void ovnCStandInComponent::OnSuspend() { Report(m_nKey, "suspend"); }

bool ovnCStandInComponent::HasConsumers(ovnDataID_t id) {
  std::lock_guard<std::mutex> guard(m_Mutex);
  auto it = m_Consumers.find(id);
  return it != m_Consumers.end() && it->second;
}

std::vector<ovnDataID_t> ovnCStandInComponent::GetActions() {
  // Returns a copy made under the lock, so the caller can read it while further actions arrive.
  std::lock_guard<std::mutex> guard(m_Mutex);
  return m_Actions;
}

ovnCGuidanceStandIn::ovnCGuidanceStandIn()
    : ovnCStandInComponent(
          OVN_OWNER_GUIDANCE, 0x03,
          {GUIDANCE_ONROAD_DATA_ID, GUIDANCE_OFFROAD_DATA_ID, GUIDANCE_REROUTE_PARAM_DATA_ID}) {}

ovnCLocationStandIn::ovnCLocationStandIn()
    : ovnCStandInComponent(OVN_OWNER_LDP, 0x02,
                           {LDP_GPS_TIME_DATA_ID, LDP_POSITION_DATA_ID, LDP_PVT_DATA_ID,
                            LDP_DETAILED_PVT_DATA_ID, LDP_MAPMATCHING_DATA_ID}) {}

// A missing table, component or setting is no error: the start position stays empty and the result
// is 0.
int32_t ovnCLocationStandIn::Init() {
  const int32_t rc = ovnCStandInComponent::Init();
  if (rc != 0) return rc;
  // The saved-settings component comes first in the table, so it is ready.
  for (ovnComponentEntry_t* e = g_pComponentTable; e != nullptr && e->m_nKey != 0; ++e) {
    if (e->m_nKey != OVN_OWNER_SAVED_SETTINGS || e->m_pComponent == nullptr) continue;
    CSavedSettingData position(0x0D00004Au, 0);
    // The first matching entry with a component is the only one asked, whether or not it has the
    // value.
    if (e->m_pComponent->GetData(&position) == 0) {
      ovnDataBlob value;
      position.GetValue(value);
      if (value.m_pValue != nullptr)
        m_StartPosition.assign(value.m_pValue, value.m_pValue + value.m_nLength);
    }
    break;
  }
  return 0;
}
