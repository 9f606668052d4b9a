// Location data provider base: owns the data IDs 0x02xxxxxx. A receiver
// subclass decodes its sentences into the working records below (m_Position,
// m_PVT, m_DetailedPVT, the satellite data object), sets the sentence-seen
// flags, calls SetGPSTime for each RMC and FixComplete at each fix boundary,
// all on the provider thread. The base completes and filters the fix and
// publishes each of its IDs at most once per fix, only to IDs with
// consumers, in this order: GPS time (at the RMC), satellites (at the last
// GSV), then playback time, position, PVT (and the last-position setting),
// detailed PVT, satellite status and the map-matching result.
//
// Threads: DoAction runs in the caller's thread under the provider lock; the
// provider thread takes the same lock around each of its events but calls
// ProcessReceiverData (and with it FixComplete) after releasing it. Every
// data object has its own lock. Lock order: provider lock, then a data
// object's (the satellite status's before the satellite list's).
//
// Other names in use for the same operations: EndFixEpoch is FixComplete,
// SetGpsTime is SetGPSTime, SignalProviderThread is SignalThread,
// PublishReceiverInfo is SetReceiverInfo, PublishRecorderState is
// UpdateStatus, ResetMapMatcher is ResetMapMatching; a subclass's
// PumpNmeaLines is its ProcessReceiverData.
#pragma once

#include <windows.h>

#include <cstdint>

#include "ldp/ovnldpdata.h"
#include "ldp/ovnmmsimulator.h"
#include "ldp/ovnpvtrecorder.h"
#include "mm/ovnmapmatching.h"
#include "ovnbccomponent.h"
#include "ovnguidancerecords.h"
#include "ovnldprecords.h"
#include "ovnsettingsrecords.h"

class ovnCIniFile;
class ovnCLdpThread;

// Consumer marks, one per published ID.
#define LDP_MARK_GPS_TIME 0x001u
#define LDP_MARK_POSITION 0x002u
#define LDP_MARK_PVT 0x004u
#define LDP_MARK_DETAILED_PVT 0x008u
#define LDP_MARK_SATELLITES 0x010u
#define LDP_MARK_SATELLITE_STATUS 0x020u
#define LDP_MARK_MAPMATCHING 0x040u
#define LDP_MARK_RECEIVER_INFO 0x080u
#define LDP_MARK_AUX1 0x100u
#define LDP_MARK_AUX2 0x200u

// Receiver control made by the subclass: Open starts the receiver, Close
// stops it. While m_bHold is set the subclass's reader leaves the receiver
// and the playback file alone (actions set it around seeks and closes).
class ovnCGpsCtrl {
 public:
  virtual ~ovnCGpsCtrl() = default;
  virtual int32_t Open() = 0;
  virtual int32_t Close() = 0;

  volatile uint8_t m_bHold = 0;
};

// A data object of the provider: its owner can also work on the record in
// place under the object's lock (an edit without a copy in and out).
template <typename T>
class ovnCLdpData : public ovnCData<T> {
 public:
  using ovnCData<T>::ovnCData;
  // `work(record)` under the lock; the lock's result (nothing done when it fails).
  template <typename Work>
  int32_t WorkOnRecord(Work&& work) {
    const int32_t lock = this->Lock();
    if (lock != 0) return lock;
    work(this->m_Record);
    return this->Unlock();
  }
};

class ovnBCLdp : public ovnBCComponent {
 public:
  ovnBCLdp();
  ~ovnBCLdp() override;

  // ---- component operations ------------------------------------------------
  int32_t OnSubscribe(ovnDataID_t id) override;
  int32_t OnUnsubscribe(ovnDataID_t id) override;
  ovnCData<>* GetDataPtr(ovnDataID_t id) override;
  void DoAction(ovnCData<>* data) override;
  // Creates the recorder (unless the subclass did), the lock and the
  // provider thread, restores the last position, authorises the ten IDs and
  // subscribes to ACTIVE_ROUTELIST; 0, or -1 when the recorder, thread or its
  // registration cannot be made.
  int32_t Init() override;
  // Clears the marks, then OnLastUnsubscribe and TerminateProvider; 0.
  int32_t Terminate() override;
  ovnConsumerCallback_t GetConsumerCallback(ovnDataID_t id) override;
  void OnSuspend() override {}
  // Stops and deletes the provider thread and the lock; 0.
  virtual int32_t TerminateProvider();

  // ---- the receiver subclass implements ------------------------------------
  // Decodes the receiver data waiting in the subclass (provider thread).
  virtual int32_t ProcessReceiverData() = 0;
  // The data was left undecoded (the simulator drives): it keeps no one waiting.
  virtual void ReceiverDataSkipped() {}
  // The provider thread parks (true) or runs again (false): data waiting
  // meanwhile keeps no one waiting either.
  virtual void ReceiverPumpParked(bool) {}
  // Hands the last known position and GPS time to the receiver.
  virtual int32_t SetInitialPosition(double longitude, double latitude, uint16_t week,
                                     uint32_t seconds) = 0;
  virtual int32_t SetGPSMode(int32_t mode) = 0;
  virtual int32_t SetEphemerisMode(int32_t mode) = 0;
  // 0 cold reset, 1 reset to factory settings.
  virtual int32_t ResetGPS(uint8_t factory) = 0;

  // ---- used by the subclass --------------------------------------------------
  // Reads the four keys of the six profile sections "MM_Off".."MM_PointToPoint"
  // into the map-matching parameters; out-of-range or empty values keep the
  // defaults.
  void ReadMapMatchingProfiles(const ovnCIniFile* ini);
  // Fills the GPS time from an RMC's hhmmss.sss and ddmmyy and publishes it
  // once per fix. The date of a live receiver's fix (ReceiverDate against
  // the last date seen) becomes the last date the unit saw when it is later.
  void SetGPSTime(double utcTime, int32_t date);
  // The date of a receiver's ddmmyy (years 80-99 are 1980-1999). A receiver
  // whose week counter missed a rollover reports dates whole 1024-week
  // periods early; such a date moves on by whole periods only while it lies
  // before the first rollover (1999-08-22) or, `againstLastDate` (a live
  // receiver's), before the software's release (a 1999-08-22 of a receiver
  // that missed the 2019 rollover is 2019-04-07) or more than a day before
  // the last date the unit saw, and then only when whole periods bring it
  // to within half a period after that date. A date after all three stands.
  static void ReceiverDate(int32_t ddmmyy, uint16_t& year, uint8_t& month, uint8_t& day,
                           bool againstLastDate = true);
  // The last date the unit saw (yyyymmdd; 0 for none). Init starts it from
  // the stored last position; the live receiver's fixes move it on; tests
  // set it.
  static void SetDateReference(int32_t yyyymmdd);
  // Moves the last date seen on to this one when it is later (a date more
  // than half a period after the build is not taken).
  static void NoteDateSeen(uint16_t year, uint8_t month, uint8_t day);
  void SetGpsTime(double utcTime, int32_t date) { SetGPSTime(utcTime, date); }
  void SetReceiverInfo(const ovnReceiverInfo_t& info);
  void PublishReceiverInfo(const ovnReceiverInfo_t& info) { SetReceiverInfo(info); }
  // Publishes the ID unless `flag` is set, then sets it; after the PVT the
  // last position is stored.
  void PublishOncePerFix(ovnDataID_t id, uint8_t& flag);
  int32_t SignalThread(uint32_t event);
  int32_t SignalProviderThread(uint32_t event) { return SignalThread(event); }
  void UpdateStatus(bool publish);
  void PublishRecorderState(bool publish) { UpdateStatus(publish); }
  void PublishPlaybackTime();
  // Completes the fix collected so far; 1 when it counted, else 0. The
  // working records and the sentence flags are reset in every case.
  int32_t FixComplete();
  int32_t EndFixEpoch() { return FixComplete(); }
  // Resets the matching engine's road state (at the end of a playback).
  void ResetMapMatching();
  void ResetMapMatcher() { ResetMapMatching(); }

  // ---- a receiver gone quiet (provider thread) --------------------------------
  // A live receiver that sends no sentence for this long has no fix.
  static constexpr uint32_t kReceiverSilenceMs = 3000;
  // The subclass calls it for each sentence the receiver sent.
  void NoteReceiverSentence();
  // When the live receiver, heard since the last such report, has been
  // silent for kReceiverSilenceMs: publishes a fix without position (fix
  // state lost once it had a fix, no fix mode, speed 0, status "NA", no
  // satellites). Returns the milliseconds the thread may wait before the
  // next check (at most `longest`).
  uint32_t CheckReceiverSilence(uint32_t longest);

  // ---- state, for the subclass, the thread and tests --------------------------
  uint32_t GetConsumerMarks() const { return m_nConsumerMarks; }
  int32_t GetSourceMode() const { return m_nSourceMode; }
  bool IsPlaying() const {
    return m_nSourceMode == LDP_SOURCE_PLAY_ONCE || m_nSourceMode == LDP_SOURCE_PLAY_LOOP;
  }
  bool IsPaused() const { return m_bPaused != 0; }
  bool IsSimulationActive() const { return m_bSimulationActive != 0; }
  ovnCPvtRecorder* GetRecorder() const { return m_pRecorder; }
  ovnCLdpThread* GetThread() const { return m_pThread; }
  const ovnMMParams_t& GetMMParams() const { return m_MMParams; }
  CRITICAL_SECTION* GetLock() const { return m_pLock; }
  // Named event handling of the provider thread (under the provider lock).
  void OnThreadEvent(uint32_t event);
  // One simulated fix from the route simulator; -1 when the tick failed.
  int32_t SimulationFix();
  ovnCMapMatchingSimulator& GetSimulator() { return m_Simulator; }
  ovnCMapMatching* GetMapMatching() const { return m_pMapMatching; }
  // Tests only: turns the matching engine on over the given database, which
  // also serves the route simulator in place of the thread's handle.
  void EnableEngineForTests(kxCDbHandle* handle) {
    m_pTestDBHandle = handle;
    m_bEngineEnabled = handle != nullptr ? 1 : 0;
  }
  // The map database of the provider thread (or the tests').
  kxCDbHandle* GetDBHandle() const;
  // The route-list callback (ACTIVE_ROUTELIST); 0.
  int32_t OnRouteList(ovnBCComponent* publisher, ovnDataID_t id, ovnCData<>* data);

  // Fix-processing steps. `time`: the fix's GPS time as FixComplete loaded
  // it once for all of them; null loads it from its data object.
  void PublishFix(const ovnGPSTime_t* time = nullptr);
  int32_t MatchFix(const ovnGPSTime_t* time = nullptr);
  int32_t MatchOnDemand(const ovnGPSTime_t* time = nullptr);
  void RawMatchResult(bool withGpsTime, const ovnGPSTime_t* time = nullptr);
  void StationaryFilter(const ovnGPSTime_t* time = nullptr);
  float SmoothCourse(float speed, float course, const ovnGPSTime_t* time = nullptr);
  ovnGPSTime_t FixTime(const ovnGPSTime_t* time);
  int32_t FillPositionFromCache(ovnPositionData_t& position);
  int32_t FillMatchFromCache(ovnMMResult_t& result);
  void ResetWorkingRecords();
  void ClearFixFlags();
  // 1e-5 degree integer of a degree value, rounded half away from zero.
  static int32_t ToUnits(double degrees);

 protected:
  // Restores the position cache from the saved setting (Init only); -1 when
  // it cannot be read.
  int32_t RestoreLastPosition();
  void StoreLastPosition();
  void SetPosition(const ovnLdpRequest_t& request);
  void HoldReceiver(bool& held);
  void ReleaseReceiver(bool held);
  void StopPlayback();
  // 0 when the engine exists, -1 without a database handle, 0x80000001 when
  // it cannot be made.
  int32_t CreateEngine();
  // Stops the simulation timer and the simulation (provider thread).
  void StopSimulation();
  // Whether the receiver's silence counts now; the subclass says no while
  // it holds the port for commands of its own.
  virtual bool ReceiverSilenceCounts() { return true; }
  void PublishReceiverLost();

  // Tick of the receiver's last sentence, and whether one came since the
  // last silence was reported (both provider thread).
  uint32_t m_nLastSentenceTick = 0;
  bool m_bReceiverHeard = false;

  // Owned; made in Init.
  ovnCLdpThread* m_pThread = nullptr;
  // The matching engine; made on the engine path when the engine is on.
  ovnCMapMatching* m_pMapMatching = nullptr;
  ovnCMapMatchingSimulator m_Simulator{1.0f, 1.0f};
  // The route list last delivered (its publisher owns the list).
  ovnActiveRouteList_t m_RouteList;
  kxCDbHandle* m_pTestDBHandle = nullptr;
  // Made by the subclass; deleted here.
  ovnCGpsCtrl* m_pGpsCtrl = nullptr;
  // Engine lead ("GPSDelay"), seconds.
  double m_dGpsDelay = 0.0;
  // Map matching runs unless LDP_ENGINE_OFF_ID turned it off.
  uint8_t m_bEngineEnabled = 1;
  uint8_t m_bOnDemand = 0;
  uint8_t m_bFixMatched = 0;

  // SetGPSTime's date, judged once per receiver date: the date as sent, the
  // judging (live, last date seen), and what it gave.
  struct {
    bool valid = false;
    int32_t ddmmyy = 0;
    bool live = false;
    int64_t seen = 0;
    uint16_t year = 0;
    uint8_t month = 0, day = 0;
    uint16_t week = 0;
    uint32_t weekSeconds = 0;  // of the day's start
  } m_GpsDate;

  // Published in this fix.
  uint8_t m_bTimePublished = 0;
  uint8_t m_bPositionPublished = 0;
  uint8_t m_bPVTPublished = 0;
  uint8_t m_bDetailedPublished = 0;
  uint8_t m_bMatchPublished = 0;
  uint8_t m_bSatellitesPublished = 0;
  uint8_t m_bStatusPublished = 0;

  // While 0 the subclass decodes no sentence.
  volatile uint8_t m_bNmeaEnabled = 1;

  // Stationary mean.
  double m_dMeanLongitude = 0.0;
  double m_dMeanLatitude = 0.0;
  double m_dMeanAltitude = 0.0;
  uint32_t m_nMeanCount = 0;

  volatile uint32_t m_nConsumerMarks = 0;

  // Course filter.
  float m_fSmoothedCourse = 0.0f;
  float m_fCourseTime = -1.0f;  // GPS seconds of week of the last update

  ovnCData<ovnGPSTime_t> m_GpsTimeData{LDP_GPS_TIME_DATA_ID};
  ovnCData<ovnPositionData_t> m_PositionData{LDP_POSITION_DATA_ID};
  ovnCData<ovnPVTData_t> m_PVTData{LDP_PVT_DATA_ID};
  ovnCLdpData<ovnDetailedPVTData_t> m_DetailedPVTData{LDP_DETAILED_PVT_DATA_ID};
  ovnCLdpData<ovnSatelliteList_t> m_SatelliteData{LDP_SATELLITE_DATA_ID};
  ovnCLdpData<ovnSatelliteStatusData_t> m_SatelliteStatusData{LDP_SATELLITE_STATUS_DATA_ID};
  ovnCData<ovnMMResult_t> m_MapMatchingData{LDP_MAPMATCHING_DATA_ID};
  ovnCData<ovnReceiverInfo_t> m_ReceiverInfoData{LDP_RECEIVER_INFO_DATA_ID};
  ovnCData<ovnLdpPlaybackTime_t> m_PlaybackTimeData{LDP_AUX1_DATA_ID};
  ovnCData<ovnLdpStatus_t> m_StatusData{LDP_AUX2_DATA_ID};

  // UTC hhmmss.sss of the fix being collected; -1.0 between fixes.
  double m_dEpochTime = -1.0;
  // Working records of the fix being collected.
  ovnPositionData_t m_Position;
  ovnPVTData_t m_PVT;
  ovnDetailedPVTData_t m_DetailedPVT;
  // Sentences seen in this fix.
  uint8_t m_bRmcSeen = 0;
  uint8_t m_bGgaSeen = 0;
  uint8_t m_bGsaSeen = 0;
  uint8_t m_bGsvDone = 0;
  uint8_t m_bVtgSeen = 0;

  CRITICAL_SECTION* m_pLock = nullptr;

  // Position cache: last good position, and last good map-matching result
  // position (1e-5 degree) and altitude.
  double m_dCacheLongitude = 0.0;
  double m_dCacheLatitude = 0.0;
  double m_dCacheAltitude = 0.0;
  int32_t m_nCacheMMLatitude = 0;
  int32_t m_nCacheMMLongitude = 0;
  double m_dCacheMMAltitude = 0.0;
  // The last known position as restored at Init.
  struct {
    double m_dLongitude = 0.0;
    double m_dLatitude = 0.0;
    double m_dAltitude = 0.0;
  } m_InitialPosition;

  ovnCPvtRecorder* m_pRecorder = nullptr;
  volatile int32_t m_nSourceMode = LDP_SOURCE_LIVE;

  uint8_t m_bSimulationActive = 0;
  uint8_t m_bPaused = 0;

  ovnMMParams_t m_MMParams{};
  // Start-up recording ("InitDebugPvtTrace", "AutoPvtCollection").
  int32_t m_nInitDebugPvtTrace = 0;
  int32_t m_nAutoPvtCollection = 0;
};
