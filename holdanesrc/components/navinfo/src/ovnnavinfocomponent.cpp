// Nav-info component, its thread and the vehicle-locate driver.
#include "navinfo/ovnnavinfocomponent.h"

#include <cstring>
#include <new>

#include "ovnerrorlog.h"
#include "ovnholdanemanager.h"
#include "ovninifile.h"
#include "ovnmanager.h"

namespace {

// Runs the trip totals, the track recording and the vehicle locating on one worker thread, fed by
// other components. A callback or action stores its record in a data object of the component and
// sends an event. The thread wakes in Run, HandleEvent loads its own copy of the record and does
// the work, and the component's Set methods store and publish the result. Init has to build the
// thread before it subscribes, because Signal drops events while there is none. The recorded track
// is used by the thread but normally owned by the shared object.
const char kComponentSource[] = "ovnnavinfocomponent";
const char kThreadSource[] = "ovnnavinfothread";

void PVTCallback(ovnBCComponent* consumer, ovnBCComponent*, ovnDataID_t, ovnCData<>* data) {
  static_cast<ovnCNavInfoComponent*>(consumer)->OnDetailedPVT(data);
}

void MMCallback(ovnBCComponent* consumer, ovnBCComponent*, ovnDataID_t, ovnCData<>* data) {
  static_cast<ovnCNavInfoComponent*>(consumer)->OnMMResult(data);
}

// Null and empty text both give null, as does a failed allocation. The caller owns the copy and
// frees it with delete[].
char* CopyText(const char* text) {
  if (text == nullptr || *text == 0) return nullptr;
  const size_t n = std::strlen(text);
  char* copy = new (std::nothrow) char[n + 1];
  if (copy != nullptr) std::memcpy(copy, text, n + 1);
  return copy;
}

template <typename T>
void StoreAndPublish(ovnBCComponent* owner, ovnCData<T>& data, const T& record) {
  data.Store(record);  // a failed lock keeps the previous value, still published
  owner->Publish(data.GetDataID());
}

}  // namespace

// ---- component -------------------------------------------------------------

ovnCNavInfoComponent::ovnCNavInfoComponent(uint16_t capacity, const WCHAR* iniPath)
    : m_nCapacity(capacity) {
  ovnTrackSummary_t summary;
  m_Summary.SetRecord(summary);
  const char* path = nullptr;
  ovnCIniFile* ini = nullptr;
  if (iniPath != nullptr) {
    ini = new (std::nothrow) ovnCIniFile(iniPath);
    if (ini == nullptr) {
      ovnErrorLogPost(kComponentSource, __LINE__,
                      " Allocation of ini file handler Failed in NavInfo.");
    } else if (ini->Load() == 0) {
      path = ini->GetValue("NAVINFO", "TrackPath");
    }
  } else {
    path = ovnCManager::GetIniValue("NAVINFO", "TrackPath");
  }
  // Copied before the ini object is deleted below, since path may point into it.
  m_pTrackPath = CopyText(path);
  if (m_pTrackPath == nullptr)
    ovnErrorLogPost(kComponentSource, __LINE__, "Active Track Path not found in ini file.");
  delete ini;
}

ovnCNavInfoComponent::~ovnCNavInfoComponent() {
  // Comes first so that no provider callback signals the thread while it is being taken down.
  UnsubscribeFromAll();
  if (m_pThread != nullptr) {
    m_pThread->SendEvent(NIT_EXIT_EVENT);
    // The thread is waited for and deleted here only when UnregisterThread returns non-zero.
    if (UnregisterThread(m_pThread) != 0) {
      m_pThread->WaitForExit();
      delete m_pThread;
    }
    m_pThread = nullptr;
  }
  delete[] m_pTrackPath;
  // Left until after the thread's shutdown, because Run still saves the track on its way out and
  // this Release may delete it. A reader with a reference of its own keeps the track alive longer.
  if (m_pSharedTrack != nullptr) m_pSharedTrack->Release();
}

int32_t ovnCNavInfoComponent::Init() {
  // A second call changes nothing once a thread is in place.
  if (m_pThread != nullptr) return 0;
  // Has to exist before the thread's Init, which hands its track over to it. If the allocation
  // fails, the thread keeps and later deletes the track itself.
  m_pSharedTrack = new (std::nothrow) ovnCActiveTrackRef();
  if (m_pSharedTrack == nullptr)
    ovnErrorLogPost(kComponentSource, __LINE__, "Shared AT Allocation Failure");
  ovnVLSettings_t vl;
  m_VLSettings.Load(vl);
  ovnTrackSettings_t track;
  m_TrackSettings.Load(track);
  auto* thread = new (std::nothrow) ovnCNavInfoThread(this, track, m_nCapacity, m_pTrackPath, vl);
  if (thread == nullptr) {
    ovnErrorLogPost(kComponentSource, __LINE__, "Not enough mem to create NavInfo thread");
    return -1;
  }
  if (!thread->IsGroupReady() || RegisterThread(thread) != 0) {
    ovnErrorLogPost(kComponentSource, __LINE__, "Failed to register NI Thread with Comp");
    delete thread;
    return -1;
  }
  // Set before the subscription below, so the first position callback already finds a thread to
  // signal. When a later step fails, Init returns -1 but the thread stays registered until the
  // destructor ends it.
  m_pThread = thread;
  ovnBCComponent* ldp = ovnCManager::GetComponent(LDP_DETAILED_PVT_DATA_ID);
  if (ldp == nullptr || SubscribeTo(ldp, LDP_DETAILED_PVT_DATA_ID, 0) != 0) {
    ovnErrorLogPost(kComponentSource, __LINE__, "Failed to subscribe to LDP_DETAILED_PVT_DATA_ID");
    return -1;
  }
  if (Authorize(ACTIVE_TRACK_SUMMARY_DATA_ID) != 0) {
    ovnErrorLogPost(kComponentSource, __LINE__,
                    "ACTIVE_TRACK_SUMMARY_DATA_ID Authorization failure");
    return -1;
  }
  return 0;
}

int32_t ovnCNavInfoComponent::OnSubscribe(ovnDataID_t id) {
  if (id != VEHICLE_LOCATION_DATA_ID && id != VEHICLE_POSITION_DATA_ID) return 0;
  // The flags are set before subscribing, so OnMMResult knows which events to send from the first
  // result on.
  if (id == VEHICLE_LOCATION_DATA_ID) m_bVehicleLocationWanted = 1;
  if (id == VEHICLE_POSITION_DATA_ID) m_bStreetNameWanted = 1;
  ovnBCComponent* ldp = ovnCManager::GetComponent(LDP_MAPMATCHING_DATA_ID);
  if (ldp == nullptr || SubscribeTo(ldp, LDP_MAPMATCHING_DATA_ID, OVN_DEFAULT_PRIORITY) != 0) {
    ovnErrorLogPost(kComponentSource, __LINE__, "Failed to subscribe to LDP_MAPMATCHING_DATA_ID");
    return -1;
  }
  return 0;
}

int32_t ovnCNavInfoComponent::OnUnsubscribe(ovnDataID_t id) {
  if (id == VEHICLE_LOCATION_DATA_ID) m_bVehicleLocationWanted = 0;
  if (id == VEHICLE_POSITION_DATA_ID) m_bStreetNameWanted = 0;
  // One map-matching subscription feeds both outputs, so it is dropped only when neither is
  // wanted. If the location goes while the street name is still in use, the flags are 0 and 1 and
  // the subscription stays.
  if ((id == VEHICLE_LOCATION_DATA_ID || id == VEHICLE_POSITION_DATA_ID) &&
      m_bVehicleLocationWanted == 0 && m_bStreetNameWanted == 0) {
    if (ovnBCComponent* ldp = ovnCManager::GetComponent(LDP_MAPMATCHING_DATA_ID))
      UnsubscribeFrom(ldp, LDP_MAPMATCHING_DATA_ID);
  }
  return 0;
}

ovnCData<>* ovnCNavInfoComponent::GetDataPtr(ovnDataID_t id) {
  switch (id) {
    case NAVINFO_TRIP_COMPUTER_DATA_ID: return &m_TripData;
    case ACTIVE_TRACK_DATA_ID: return m_pSharedTrack;
    case ACTIVE_TRACK_SUMMARY_DATA_ID: return &m_Summary;
    case NAVINFO_TRACK_STATE_DATA_ID: return &m_TrackState;
    case VEHICLE_LOCATION_DATA_ID: return &m_VehicleLocation;
    case VEHICLE_POSITION_DATA_ID: return &m_StreetName;
    default: ovnErrorLogPost(kComponentSource, __LINE__, "Unhandled Data ID"); return nullptr;
  }
}

ovnConsumerCallback_t ovnCNavInfoComponent::GetConsumerCallback(ovnDataID_t id) {
  if (id == LDP_DETAILED_PVT_DATA_ID) return &PVTCallback;
  if (id == LDP_MAPMATCHING_DATA_ID) return &MMCallback;
  ovnErrorLogPost(kComponentSource, __LINE__, "Unhandled Data ID");
  return nullptr;
}

// Returns false only when there is no thread. A failed send is logged and still returns true.
bool ovnCNavInfoComponent::Signal(uint32_t event) {
  if (m_pThread == nullptr) {
    ovnErrorLogPost(kComponentSource, __LINE__, "No NavInfo thread, can't signal");
    return false;
  }
  if (m_pThread->SendEvent(event) != 0)
    ovnErrorLogPost(kComponentSource, __LINE__, "Event Send Failure");
  return true;
}

void ovnCNavInfoComponent::OnDetailedPVT(ovnCData<>* data) {
  // One record is held, so a fix that comes before the thread has loaded the last one replaces it.
  // With null data the event is still sent and the thread works on the record already stored.
  if (data != nullptr) m_DetailedPVT.SetData(data);
  Signal(NIT_PVT_EVENT);
}

void ovnCNavInfoComponent::OnMMResult(ovnCData<>* data) {
  if (data != nullptr) m_MMResult.SetData(data);
  // One result can raise both events, and each handler then loads the result and sets the position
  // for itself.
  if (m_bVehicleLocationWanted != 0) Signal(VLT_MMDATA_EVENT);
  if (m_bStreetNameWanted != 0) Signal(VLT_MMCURSTREET_EVENT);
}

void ovnCNavInfoComponent::DoAction(ovnCData<>* data) {
  if (data == nullptr) return;
  const ovnDataID_t id = data->GetDataID();
  // Start, stop and clear carry no record, only an event. The new state is published here on the
  // caller's thread, perhaps before the worker has acted on it, and not at all without a thread.
  auto setState = [this](uint32_t event, uint32_t state) {
    if (!Signal(event)) return;
    ovnTrackStateData_t s;
    s.m_nState = state;
    StoreAndPublish(this, m_TrackState, s);
  };
  switch (id) {
    case NAVINFO_TC_PAUSE_ID:
      m_Pause.SetData(data);
      Signal(NIT_TRIP_COMPUTER_PAUSE_EVENT);
      break;
    case NAVINFO_TC_RESET_ID:
      m_Reset.SetData(data);
      Signal(NIT_TRIP_COMPUTER_RESET_DATA_EVENT);
      break;
    case NAVINFO_TRACK_STOP_ID: setState(NIT_TRACK_STOP_EVENT, OVN_TRACK_STATE_STOPPED); break;
    case NAVINFO_TRACK_START_ID: setState(NIT_TRACK_START_EVENT, OVN_TRACK_STATE_RECORDING); break;
    case NAVINFO_TRACK_CLEAR_ID: setState(NIT_TRACK_CLEAR_EVENT, OVN_TRACK_STATE_CLEARED); break;
    case NAVINFO_TRACK_SETTINGS_ID:
      m_TrackSettings.SetData(data);
      Signal(NIT_TRACK_SETTINGS_EVENT);
      break;
    // Answered at once by filling the caller's own object, without the thread. An object of
    // another record type makes the cast null and stays as it was.
    case NAVINFO_GET_TRACK_SETTINGS_ID: {
      ovnTrackSettings_t settings;
      m_TrackSettings.Load(settings);
      if (auto* out = dynamic_cast<ovnCData<ovnTrackSettings_t>*>(data)) out->Store(settings);
      break;
    }
    // Sends no event: Init reads these settings when it builds the thread.
    case NAVINFO_SETTINGS_ID: m_VLSettings.SetData(data); break;
    default: ovnErrorLogPost(kComponentSource, __LINE__, "Unhandled DataID"); break;
  }
}

int32_t ovnCNavInfoComponent::GetPause(uint32_t& value) {
  ovnTripPauseData_t pause;
  const int32_t rc = m_Pause.Load(pause);
  // A failed load yields 0, which the pause handler takes as resume.
  value = rc == 0 ? pause.m_nValue : 0;
  return rc;
}

void ovnCNavInfoComponent::SetTripData(const ovnTripData_t& trip) {
  StoreAndPublish(this, m_TripData, trip);
}
void ovnCNavInfoComponent::SetSummary(const ovnTrackHeader_t& summary) {
  StoreAndPublish(this, m_Summary, summary);
}
void ovnCNavInfoComponent::SetTrackState(uint32_t state) {
  ovnTrackStateData_t s;
  s.m_nState = state;
  StoreAndPublish(this, m_TrackState, s);
}
void ovnCNavInfoComponent::SetVehicleLocation(const ovnVehicleLocationData_t& location) {
  StoreAndPublish(this, m_VehicleLocation, location);
}
void ovnCNavInfoComponent::SetStreetName(const ovnStreetNameData_t& name) {
  StoreAndPublish(this, m_StreetName, name);
}

// ---- vehicle-locate driver ---------------------------------------------------

ovnCVehLocateThread::ovnCVehLocateThread(ovnCNavInfoComponent* component,
                                         const ovnVLSettings_t& settings)
    : m_pComponent(component), m_Settings(settings) {}

// Destroy is called by hand because m_Locate is declared before m_Settings and so outlives it
// during member destruction. Create was given the address of m_Settings, which still exists at
// this point.
ovnCVehLocateThread::~ovnCVehLocateThread() { m_Locate.Destroy(); }

// Called when Run starts and again after a resume. The handle may be null when no map database is
// available.
void ovnCVehLocateThread::SetDBHandle(kxCDbHandle* handle) {
  m_pDBHandle = handle;
  m_Locate.Create(handle, &m_Settings);
}

int32_t ovnCVehLocateThread::ExecuteVehicleLocate() {
  m_pComponent->GetMMResult(m_Result);
  if (m_Locate.SetPosition(m_Result) != 0) {
    // Without a locating engine this is the normal path: nothing to publish.
    if (m_Locate.IsCreated()) {
      ovnErrorLogPost(kThreadSource, __LINE__, "Failed to SetPosition");
      ovnErrorLogPost(kThreadSource, __LINE__, "ExecuteVehicleLocate Failed");
    }
    return -1;
  }
  // The three queries follow one SetPosition, so the place and its two cross streets are published
  // together for the same map-matching result.
  m_Locate.GetVehicleLocation(&m_Location.m_Location);
  m_Locate.GetNextCrossStreet(&m_Location.m_Next);
  m_Locate.GetPrevCrossStreet(&m_Location.m_Previous);
  m_pComponent->SetVehicleLocation(m_Location);
  return 0;
}

int32_t ovnCVehLocateThread::ExecuteCurrentStreet() {
  m_pComponent->GetMMResult(m_Result);
  if (m_Locate.SetPosition(m_Result) != 0) {
    if (m_Locate.IsCreated()) ovnErrorLogPost(kThreadSource, __LINE__, "Failed to SetPosition");
    return -1;
  }
  char name[OVN_STREET_NAME_CHARS + 1] = {};
  // On failure nothing is published and the last street name stands. The buffer is as large as the
  // record's text, so SetText does not shorten the name.
  if (m_Locate.GetCurrentStreetName(name, sizeof name) != 0) return -1;
  m_StreetName.SetText(name);
  m_pComponent->SetStreetName(m_StreetName);
  return 0;
}

// ---- thread ---------------------------------------------------------------------

ovnCNavInfoThread::ovnCNavInfoThread(ovnCNavInfoComponent* component,
                                     const ovnTrackSettings_t& settings, uint16_t capacity,
                                     const char* trackPath, const ovnVLSettings_t& vlSettings)
    : ovnBCThread(65536, 3, 0, NIT_EVENTS),
      m_pTrackPath(CopyText(trackPath)),
      m_pComponent(component),
      m_VehLocate(component, vlSettings),
      m_Settings(settings),
      m_nCapacity(capacity) {}

ovnCNavInfoThread::~ovnCNavInfoThread() {
  // Deleting the trip also saves it to its file.
  delete m_pTrip;
  // Once the shared object has taken the track, its last Release deletes it, and a delete here
  // would be the second.
  if (m_bOwnTrack) delete m_pTrack;
  delete[] m_pTrackPath;
}

int32_t ovnCNavInfoThread::Init() {
  m_pTrip = new (std::nothrow) ovnCCurrentTrip();
  if (m_pTrip == nullptr) {
    ovnErrorLogPost(kThreadSource, __LINE__, "Not enough mem to create ovnCCurrentTrip");
    return -1;
  }
  if (m_pTrip->Init() != 0) {
    ovnErrorLogPost(kThreadSource, __LINE__, "Failed to initialize ovnCCurrentTrip");
    delete m_pTrip;
    // A trip that does not initialise is dropped and the track still gets its chance. The event
    // handlers therefore test m_pTrip for null.
    m_pTrip = nullptr;
  }
  m_pTrack = new (std::nothrow) ovnCActiveTrack(m_Settings, m_nCapacity, m_pTrackPath);
  if (m_pTrack == nullptr) {
    ovnErrorLogPost(kThreadSource, __LINE__, "Not enough mem to create ovnCActiveTrack");
    return -1;
  }
  m_bOwnTrack = true;
  if (ovnCActiveTrackRef* shared = m_pComponent->GetSharedTrack()) {
    // From here the shared object owns the track and m_pTrack only borrows it. Putting another
    // line into the shared object while this thread runs would delete the track under it.
    shared->SetTrack(m_pTrack);
    m_bOwnTrack = false;
    // Published after the hand-over, so consumers that fetch the shared object find the track in
    // it.
    m_pComponent->Publish(ACTIVE_TRACK_DATA_ID);
  }
  // Reached only with a track in place; Run refuses to start without it.
  m_bInitialised = true;
  return 0;
}

void ovnCNavInfoThread::Run() {
  if (!m_bInitialised) {
    ovnErrorLogPost(kThreadSource, __LINE__, "Executed ovnCNavInfoThread without Initializing");
    return;
  }
  // Without a handle the thread still runs, since the trip and the track do not use the map
  // database.
  if (ovnCHoldaneManager::GetDBHandle(&m_pDBHandle) != 0) m_pDBHandle = nullptr;
  m_VehLocate.SetDBHandle(m_pDBHandle);
  for (;;) {
    uint32_t event = 0;
    const int32_t rc = WaitForEvents(&event, INFINITE);
    if (rc != 0) {
      if (rc == WAIT_TIMEOUT)
        ovnErrorLogPost(kThreadSource, __LINE__, "NI should not timeout");
      else if (rc == -1)
        ovnErrorLogPost(kThreadSource, __LINE__, "Wait for events failed");
      else
        ovnErrorLogPost(kThreadSource, __LINE__, "Unhandled WaitStatus Value");
      // A failed wait is logged and waited on again; only the exit event ends the loop.
      continue;
    }
    if (event == NIT_EXIT_EVENT) break;
    HandleEvent(event);
  }
  // Saves the track at thread exit, while the component still holds its reference to the shared
  // object.
  if (m_pTrack != nullptr) m_pTrack->Save();
  if (m_pDBHandle != nullptr) ovnCHoldaneManager::ReleaseDBHandle(m_pDBHandle);
  m_pDBHandle = nullptr;
}

void ovnCNavInfoThread::OnResumedOnThread() {
  // Replaces the handle from before the pause without releasing it here, and passes the new one on
  // so vehicle locate does not keep using the old one.
  if (ovnCHoldaneManager::GetDBHandle(&m_pDBHandle) != 0) m_pDBHandle = nullptr;
  m_VehLocate.SetDBHandle(m_pDBHandle);
}

void ovnCNavInfoThread::HandleEvent(uint32_t event) {
  switch (event) {
    case NIT_PVT_EVENT:
      // Loaded once into the thread's own copy, so trip and track work on the same fix even when a
      // newer one arrives meanwhile. A failure in the trip does not hold up the track.
      m_pComponent->GetDetailedPVT(m_PVT);
      if (ExecuteTripComputer() == 0)
        m_pComponent->SetTripData(m_Trip);
      else
        ovnErrorLogPost(kThreadSource, __LINE__, "ExecuteTripComputer Failed");
      if (ExecuteActiveTrack() != 0)
        ovnErrorLogPost(kThreadSource, __LINE__, "ExecuteActiveTrack Failed");
      break;
    case NIT_MMDATA_EVENT: ovnErrorLogPost(kThreadSource, __LINE__, "Not Implemented"); break;
    case NIT_TRIP_COMPUTER_RESET_DATA_EVENT: {
      ovnTripResetData_t reset;
      if (m_pComponent->GetReset(reset) != 0)
        ovnErrorLogPost(kThreadSource, __LINE__, "Failed to copy data");
      if (m_pTrip != nullptr) {
        m_pTrip->Reset(&reset);
        // Copied out and published straight away, so the cleared values show without waiting for
        // the next fix.
        m_pTrip->CopyOut(&m_Trip);
      }
      m_pComponent->SetTripData(m_Trip);
      break;
    }
    case NIT_TRIP_COMPUTER_PAUSE_EVENT: {
      uint32_t value = 0;
      if (m_pComponent->GetPause(value) != 0)
        ovnErrorLogPost(kThreadSource, __LINE__, "Failed to copy data");
      if (m_pTrip != nullptr) {
        // Only the low byte counts: 0x101 pauses, while 0x102 and 0 resume.
        m_pTrip->Pause((value & 0xFFu) == 1 ? 1 : 0);
        m_pTrip->CopyOut(&m_Trip);
      }
      m_pComponent->SetTripData(m_Trip);
      break;
    }
    case NIT_TRACK_START_EVENT:
    case NIT_TRACK_STOP_EVENT:
      // DoAction has already published the state, so only the setting and the track itself change
      // here.
      m_Settings.m_nRecording = event == NIT_TRACK_START_EVENT ? 1 : 0;
      if (m_pTrack != nullptr) m_pTrack->SetRecording(m_Settings.m_nRecording);
      break;
    case NIT_TRACK_CLEAR_EVENT:
      if (m_pTrack != nullptr) {
        m_pTrack->Clear();
        m_pTrack->CopyHeader(&m_Summary);
      }
      break;
    case NIT_TRACK_SETTINGS_EVENT:
      // The record replaces m_Settings as a whole, so its own m_nRecording takes the place of what
      // start or stop last set.
      if (m_pComponent->GetTrackSettings(m_Settings) != 0)
        ovnErrorLogPost(kThreadSource, __LINE__, "Failed to copy data");
      if (m_pTrack != nullptr) m_pTrack->ApplySettings(m_Settings);
      break;
    case VLT_MMDATA_EVENT: m_VehLocate.ExecuteVehicleLocate(); break;
    case VLT_MMCURSTREET_EVENT: m_VehLocate.ExecuteCurrentStreet(); break;
    default: ovnErrorLogPost(kThreadSource, __LINE__, "Unhandled Event"); break;
  }
}

int32_t ovnCNavInfoThread::ExecuteTripComputer() {
  // Update returns 0 for a fix that is not valid, so the unchanged trip is still copied out and
  // published.
  if (m_pTrip == nullptr || m_pTrip->Update(&m_PVT) != 0) {
    ovnErrorLogPost(kThreadSource, __LINE__, "Failed to Update TC");
    return -1;
  }
  return m_pTrip->CopyOut(&m_Trip);
}

int32_t ovnCNavInfoThread::ExecuteActiveTrack() {
  // No usable fix, or no track, is not an error: there is just nothing to record.
  if (m_PVT.m_PVT.m_nFixMode == OVN_FIX_MODE_NONE ||
      m_PVT.m_PVT.m_Position.m_nFixState != OVN_FIX_STATE_VALID || m_pTrack == nullptr)
    return 0;
  if (m_pTrack->SetPVT(m_PVT.m_PVT) != 0) {
    ovnErrorLogPost(kThreadSource, __LINE__, "Failed to SetPVT");
    return -1;
  }
  // A decision of 0 ends here, so the summary is not published for every fix.
  if (m_pTrack->LastDecision() == 0) return 0;
  m_pTrack->CopyHeader(&m_Summary);
  m_pComponent->SetSummary(m_Summary);
  // Reports full one point before the capacity: with 1000 it fires at 999 points. The sum is done
  // as int, so a count of 65535 gives 65536 and does not wrap to 0.
  if (m_nCapacity == m_pTrack->GetPointCount() + 1)
    m_pComponent->SetTrackState(OVN_TRACK_STATE_FULL);
  return 0;
}
