// NMEA output component.
#include "nmea/ovnnmeacomponent.h"

#include <new>

#include "ovnerrorlog.h"
#include "ovnmanager.h"

namespace {
const char kSource[] = "ovnnmeacomponent";

void DetailedPVTCallback(ovnBCComponent* consumer, ovnBCComponent*, ovnDataID_t, ovnCData<>* data) {
  static_cast<ovnCNMEAComponent*>(consumer)->OnDetailedPVT(data);
}

void StatusCallback(ovnBCComponent* consumer, ovnBCComponent*, ovnDataID_t, ovnCData<>* data) {
  static_cast<ovnCNMEAComponent*>(consumer)->OnSatelliteStatus(data);
}
}  // namespace

class ovnCNMEAComponent::Worker : public ovnBCThread {
 public:
  explicit Worker(ovnCNMEAComponent* owner)
      : ovnBCThread(0, 3, NMEA_EVENT_GROUP, 3), m_pOwner(owner) {}
  void Run() override {
    for (;;) {
      uint32_t event = 0;
      if (WaitForEvents(&event, INFINITE) != 0) continue;
      if (event == NMEA_EVENT_EXIT) return;
      if (event == NMEA_EVENT_STATUS) m_pOwner->Build();
    }
  }
  void OnResume() override {}
  int32_t Init() override { return 0; }

 private:
  ovnCNMEAComponent* m_pOwner;
};

ovnCNMEAComponent::ovnCNMEAComponent() = default;

ovnCNMEAComponent::~ovnCNMEAComponent() {
  if (ovnBCComponent* ldp = ovnCManager::GetComponent(LDP_DETAILED_PVT_DATA_ID)) {
    UnsubscribeFrom(ldp, LDP_DETAILED_PVT_DATA_ID);
    UnsubscribeFrom(ldp, LDP_SATELLITE_STATUS_DATA_ID);
  }
  if (m_pWorker != nullptr) {
    if (m_pWorker->SendEvent(NMEA_EVENT_EXIT) != 0)
      ovnErrorLogPost(kSource, __LINE__, "Event Send Failure");
    if (UnregisterThread(m_pWorker) != 0) {
      m_pWorker->WaitForExit();
      delete m_pWorker;
    }
    m_pWorker = nullptr;
  }
}

int32_t ovnCNMEAComponent::OnFirstSubscribe() {
  if (ovnBCComponent* ldp = ovnCManager::GetComponent(LDP_DETAILED_PVT_DATA_ID))
    SubscribeTo(ldp, LDP_DETAILED_PVT_DATA_ID, OVN_DEFAULT_PRIORITY);
  return 0;
}

int32_t ovnCNMEAComponent::OnLastUnsubscribe() {
  if (ovnBCComponent* ldp = ovnCManager::GetComponent(LDP_DETAILED_PVT_DATA_ID))
    UnsubscribeFrom(ldp, LDP_DETAILED_PVT_DATA_ID);
  return 0;
}

ovnCData<>* ovnCNMEAComponent::GetDataPtr(ovnDataID_t id) {
  switch (id) {
    case NMEA_GLL_DATA_ID: return &m_GLL;
    case NMEA_GGA_DATA_ID: return &m_GGA;
    case NMEA_GSA_DATA_ID: return &m_GSA;
    case NMEA_GSV_DATA_ID: return &m_GSV;
    default: ovnErrorLogPost(kSource, __LINE__, "Unhandled Data Location"); return nullptr;
  }
}

void ovnCNMEAComponent::DoAction(ovnCData<>*) {
  ovnErrorLogPost(kSource, __LINE__, "Unhandled DoAction");
}

int32_t ovnCNMEAComponent::Init() {
  if (m_pWorker == nullptr) {
    auto* worker = new (std::nothrow) Worker(this);
    if (worker == nullptr) return -1;
    if (!worker->IsGroupReady() || RegisterThread(worker) != 0) {
      delete worker;
      return -1;
    }
    m_pWorker = worker;
  }
  for (ovnDataID_t id : {NMEA_GLL_DATA_ID, NMEA_GGA_DATA_ID, NMEA_GSA_DATA_ID, NMEA_GSV_DATA_ID})
    Authorize(id);
  if (ovnBCComponent* ldp = ovnCManager::GetComponent(LDP_DETAILED_PVT_DATA_ID)) {
    SubscribeTo(ldp, LDP_DETAILED_PVT_DATA_ID, OVN_DEFAULT_PRIORITY);
    SubscribeTo(ldp, LDP_SATELLITE_STATUS_DATA_ID, OVN_DEFAULT_PRIORITY);
  }
  return 0;
}

ovnConsumerCallback_t ovnCNMEAComponent::GetConsumerCallback(ovnDataID_t id) {
  if (id == LDP_DETAILED_PVT_DATA_ID) return &DetailedPVTCallback;
  if (id == LDP_SATELLITE_STATUS_DATA_ID) return &StatusCallback;
  ovnErrorLogPost(kSource, __LINE__, "Unhandled Consumed DataID");
  return nullptr;
}

void ovnCNMEAComponent::Signal(uint32_t event) {
  if (m_pWorker == nullptr || m_pWorker->SendEvent(event) != 0)
    ovnErrorLogPost(kSource, __LINE__, "Event Send Failure");
}

void ovnCNMEAComponent::OnDetailedPVT(ovnCData<>* data) {
  if (data != nullptr) m_DetailedPVT.SetData(data);
  Signal(NMEA_EVENT_PVT);
}

void ovnCNMEAComponent::OnSatelliteStatus(ovnCData<>* data) {
  if (data != nullptr) m_Status.SetData(data);
  Signal(NMEA_EVENT_STATUS);
}

void ovnCNMEAComponent::Build() {
  ovnSatelliteStatusData_t status;
  if (m_Status.Load(status) != 0) return;
  ovnNMEASentence_t sentence;
  m_Builder.BuildGGA(status, sentence);
  m_GGA.Store(sentence);
  m_Builder.BuildGLL(status, sentence);
  m_GLL.Store(sentence);
  m_Builder.BuildGSA(status, sentence);
  m_GSA.Store(sentence);
  m_Builder.BuildGSV(status, sentence);
  m_GSV.Store(sentence);
  for (ovnDataID_t id : {NMEA_GLL_DATA_ID, NMEA_GGA_DATA_ID, NMEA_GSA_DATA_ID, NMEA_GSV_DATA_ID})
    Publish(id);
}
