// Nav-info component: owns the data IDs 0x04xxxxxx. Its thread runs the trip
// computer and the active track on every detailed PVT of the location data
// provider, and vehicle locate on map-matching results while somebody
// consumes the vehicle location or the street name.
//
// Callbacks (provider's thread) and DoAction (caller's thread) only copy a
// record into a data object and signal the thread; start, stop and clear
// also set and publish the track state at once.
#pragma once

#include <cstdint>

#include "navinfo/ovnactivetrackref.h"
#include "navinfo/ovncurrenttrip.h"
#include "navinfo/ovnnavinforecords.h"
#include "ovnbccomponent.h"
#include "ovnguidancerecords.h"
#include "ovnldprecords.h"
#include "track/ovnactivetrack.h"
#include "vlocate/ovnvehiclelocate.h"

// Thread events.
#define NIT_PVT_EVENT 0u
#define NIT_MMDATA_EVENT 1u
#define NIT_TRIP_COMPUTER_RESET_DATA_EVENT 2u
#define NIT_TRIP_COMPUTER_PAUSE_EVENT 3u
#define NIT_TRACK_START_EVENT 4u
#define NIT_TRACK_STOP_EVENT 5u
#define NIT_TRACK_CLEAR_EVENT 6u
#define NIT_TRACK_SETTINGS_EVENT 7u
#define VLT_MMDATA_EVENT 8u
#define VLT_MMCURSTREET_EVENT 9u
#define NIT_EXIT_EVENT 10u
#define NIT_EVENTS 11u

#define OVN_DEFAULT_INI_PATH u"\\HDD\\App\\Trekmoor\\WinCE.ini"

class ovnCNavInfoThread;

class ovnCNavInfoComponent : public ovnBCComponent {
 public:
  // Reads "NAVINFO"/"TrackPath" from the ini file (null: the engine's).
  ovnCNavInfoComponent(uint16_t capacity, const WCHAR* iniPath);
  ~ovnCNavInfoComponent() override;

  int32_t OnSubscribe(ovnDataID_t id) override;
  int32_t OnUnsubscribe(ovnDataID_t id) override;
  ovnCData<>* GetDataPtr(ovnDataID_t id) override;
  void DoAction(ovnCData<>* data) override;
  int32_t Init() override;
  int32_t Terminate() override { return 0; }
  ovnConsumerCallback_t GetConsumerCallback(ovnDataID_t id) override;
  void OnSuspend() override {}

  // For the thread.
  int32_t GetDetailedPVT(ovnDetailedPVTData_t& pvt) { return m_DetailedPVT.Load(pvt); }
  int32_t GetMMResult(ovnMMResult_t& result) { return m_MMResult.Load(result); }
  int32_t GetReset(ovnTripResetData_t& reset) { return m_Reset.Load(reset); }
  int32_t GetPause(uint32_t& value);
  int32_t GetTrackSettings(ovnTrackSettings_t& settings) { return m_TrackSettings.Load(settings); }
  void SetTripData(const ovnTripData_t& trip);
  void SetSummary(const ovnTrackHeader_t& summary);
  void SetTrackState(uint32_t state);
  void SetVehicleLocation(const ovnVehicleLocationData_t& location);
  void SetStreetName(const ovnStreetNameData_t& name);
  ovnCActiveTrackRef* GetSharedTrack() const { return m_pSharedTrack; }
  const char* GetTrackPath() const { return m_pTrackPath; }
  ovnCNavInfoThread* GetThread() const { return m_pThread; }

  void OnDetailedPVT(ovnCData<>* data);
  void OnMMResult(ovnCData<>* data);

 private:
  bool Signal(uint32_t event);

  uint32_t m_bVehicleLocationWanted = 0;
  uint32_t m_bStreetNameWanted = 0;
  ovnCNavInfoThread* m_pThread = nullptr;
  ovnCData<ovnTripData_t> m_TripData{NAVINFO_TRIP_COMPUTER_DATA_ID};
  ovnCData<ovnTrackSummary_t> m_Summary{ACTIVE_TRACK_SUMMARY_DATA_ID};
  ovnCData<ovnTrackStateData_t> m_TrackState{NAVINFO_TRACK_STATE_DATA_ID};
  ovnCData<ovnVehicleLocationData_t> m_VehicleLocation{VEHICLE_LOCATION_DATA_ID};
  ovnCData<ovnStreetNameData_t> m_StreetName{VEHICLE_POSITION_DATA_ID};
  ovnCData<ovnTripPauseData_t> m_Pause{NAVINFO_TC_PAUSE_ID};
  ovnCData<ovnTripResetData_t> m_Reset{NAVINFO_TC_RESET_ID};
  ovnCData<ovnTrackSettings_t> m_TrackSettings{NAVINFO_TRACK_SETTINGS_ID};
  ovnCData<ovnVLSettings_t> m_VLSettings{NAVINFO_SETTINGS_ID};
  ovnCData<ovnDetailedPVTData_t> m_DetailedPVT{LDP_DETAILED_PVT_DATA_ID};
  ovnCData<ovnMMResult_t> m_MMResult{LDP_MAPMATCHING_DATA_ID};
  ovnCActiveTrackRef* m_pSharedTrack = nullptr;
  uint16_t m_nCapacity;
  char* m_pTrackPath = nullptr;
};

// Drives vehicle locate for the nav-info thread; idles while vehicle locate
// has no map database session.
class ovnCVehLocateThread {
 public:
  ovnCVehLocateThread(ovnCNavInfoComponent* component, const ovnVLSettings_t& settings);
  ~ovnCVehLocateThread();
  void SetDBHandle(kxCDbHandle* handle);
  int32_t ExecuteVehicleLocate();
  int32_t ExecuteCurrentStreet();

 private:
  ovnCVehicleLocate m_Locate;
  ovnMMResult_t m_Result;
  ovnVehicleLocationData_t m_Location;
  ovnStreetNameData_t m_StreetName;
  ovnCNavInfoComponent* m_pComponent;
  kxCDbHandle* m_pDBHandle = nullptr;
  ovnVLSettings_t m_Settings;
};

class ovnCNavInfoThread : public ovnBCThread {
 public:
  ovnCNavInfoThread(ovnCNavInfoComponent* component, const ovnTrackSettings_t& settings,
                    uint16_t capacity, const char* trackPath, const ovnVLSettings_t& vlSettings);
  ~ovnCNavInfoThread() override;
  void Run() override;
  void OnResume() override {}
  // The vehicle locate moves onto this thread's handle of the maps loaded
  // while it was parked (the one it had ended with the old maps).
  void OnResumedOnThread() override;
  int32_t Init() override;

  int32_t ExecuteTripComputer();
  int32_t ExecuteActiveTrack();
  ovnCActiveTrack* GetActiveTrack() const { return m_pTrack; }

 private:
  void HandleEvent(uint32_t event);

  ovnCCurrentTrip* m_pTrip = nullptr;
  ovnCActiveTrack* m_pTrack = nullptr;
  bool m_bOwnTrack = false;  // true until the shared object takes it
  char* m_pTrackPath = nullptr;
  ovnDetailedPVTData_t m_PVT;
  ovnTripData_t m_Trip;
  ovnTrackHeader_t m_Summary;
  ovnCNavInfoComponent* m_pComponent;
  ovnCVehLocateThread m_VehLocate;
  kxCDbHandle* m_pDBHandle = nullptr;
  bool m_bInitialised = false;
  ovnTrackSettings_t m_Settings;
  uint16_t m_nCapacity;
};
