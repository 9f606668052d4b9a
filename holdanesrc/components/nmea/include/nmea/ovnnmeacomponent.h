// NMEA output component: owns the data IDs 0x14xxxxxx. Every satellite-status
// delivery of the location data provider becomes GGA, GLL, GSA and three GSV
// sentences, built on its worker thread and published in the order GLL, GGA,
// GSA, GSV to whoever listens (the NMEA output writer).
//
// The provider's callbacks run in the provider thread and only copy the
// record and signal the worker (events 0 detailed PVT, 1 satellite status,
// 2 exit, of event group 20).
#pragma once

#include <cstdint>

#include "nmea/ovnnmeabuilder.h"
#include "ovnbccomponent.h"
#include "ovnldprecords.h"
#include "ovnsettingsrecords.h"

#define NMEA_EVENT_PVT 0u
#define NMEA_EVENT_STATUS 1u
#define NMEA_EVENT_EXIT 2u
#define NMEA_EVENT_GROUP 20

class ovnCNMEAComponent : public ovnBCComponent {
 public:
  ovnCNMEAComponent();
  ~ovnCNMEAComponent() override;

  int32_t OnFirstSubscribe() override;
  int32_t OnLastUnsubscribe() override;
  ovnCData<>* GetDataPtr(ovnDataID_t id) override;
  void DoAction(ovnCData<>* data) override;
  int32_t Init() override;
  int32_t Terminate() override { return 0; }
  ovnConsumerCallback_t GetConsumerCallback(ovnDataID_t id) override;

  // Builds and publishes the four sentence IDs from the last status (worker).
  void Build();
  void OnDetailedPVT(ovnCData<>* data);
  void OnSatelliteStatus(ovnCData<>* data);

 private:
  class Worker;
  void Signal(uint32_t event);

  ovnCData<ovnDetailedPVTData_t> m_DetailedPVT{LDP_DETAILED_PVT_DATA_ID};
  ovnCData<ovnSatelliteStatusData_t> m_Status{LDP_SATELLITE_STATUS_DATA_ID};
  ovnCData<ovnNMEASentence_t> m_GLL{NMEA_GLL_DATA_ID};
  ovnCData<ovnNMEASentence_t> m_GGA{NMEA_GGA_DATA_ID};
  ovnCData<ovnNMEASentence_t> m_GSA{NMEA_GSA_DATA_ID};
  ovnCData<ovnNMEASentence_t> m_GSV{NMEA_GSV_DATA_ID};
  ovnCNMEABuilder m_Builder;  // the worker's
  Worker* m_pWorker = nullptr;
};
