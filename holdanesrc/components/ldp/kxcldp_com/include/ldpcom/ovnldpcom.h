// The location data provider of a GPS receiver on a serial port. On top of
// the provider base it reads its configuration (section "LDP" of the
// engine's ini file), makes the receiver control (SiRF or NMEA-only), runs
// the UART thread that cuts the received bytes (or the lines of a PVT
// recording being played) into NMEA sentences in a ring of 15 slots, and
// pumps them, on the base's thread, into the recording and the decoder.
//
// Threads: the UART thread (or, while the extended-ephemeris kit owns the
// port, the kit's thread through ClmNmeaSink) produces sentences; the
// base's thread consumes them in PumpNmeaLines. Receiver commands run on the
// UART thread (SetGPSMode, SetEphemerisMode and ResetGPS only post events).
// One provider per process.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "ldp/ovnbcldp.h"
#include "ldpcom/gpsctrl.h"
#include "ldpcom/ovnldpcomconfig.h"
#include "ovnbcthread.h"
#include "ldpcom/ovnldpnmea.h"

#define OVN_LDP_RING_SLOTS 15
#define OVN_LDP_RING_SLOT_BYTES 114
#define OVN_LDP_PVT_FILE_CHARS 64
#define OVN_LDP_READ_BUFFER 1200

// UART thread events.
#define UART_TERMINATE_EVENT 0u
#define UART_SET_GPS_MODE_EVENT 1u
#define UART_SET_EPHEMERIS_MODE_EVENT 2u
#define UART_COLD_RESET_GPS_EVENT 3u
#define UART_RESET_GPS_TO_FACTORY_EVENT 4u
#define UART_THREAD_EVENTS 5u
#define UART_THREAD_STACK 65536u
#define UART_THREAD_PRIORITY 0
#define UART_THREAD_GROUP 21

class ovnCLdpCom;

class ovnCLdpUartThread : public ovnBCThread {
 public:
  explicit ovnCLdpUartThread(ovnCLdpCom* owner);
  void Run() override;
  void OnResume() override {}
  int32_t Init() override { return 0; }
  // A parking request wakes the port read.
  void OnSuspendRequested() override {
    if (m_pCtrl) m_pCtrl->AbortRead();
  }
  // The engine's debug trace of this thread ("UART: ..." lines), off by default.
  static void SetDebugTrace(bool on);

 private:
  ovnCLdpCom* m_pOwner;
  GpsCtrl* m_pCtrl;
};

class ovnCLdpCom : public ovnBCLdp, public ovnCLdpNmeaDecoder {
 public:
  // `iniPath` null: defaults only. A GPS mode of 0 counts as 1 (vehicle).
  ovnCLdpCom(const WCHAR* iniPath, int32_t gpsMode);
  ~ovnCLdpCom() override;

  int32_t Init() override;
  int32_t Terminate() override;
  int32_t OnFirstSubscribe() override { return 0; }
  int32_t OnLastUnsubscribe() override;

  int32_t ProcessReceiverData() override { return PumpNmeaLines(); }
  void ReceiverDataSkipped() override { ReleaseRingBusy(); }
  void ReceiverPumpParked(bool parked) override;
  int32_t PumpNmeaLines();
  int32_t SetInitialPosition(double longitude, double latitude, uint16_t week,
                             uint32_t seconds) override;
  int32_t SetGPSMode(int32_t mode) override;
  int32_t SetEphemerisMode(int32_t mode) override;
  int32_t ResetGPS(uint8_t factory) override;
  int32_t SetGpsMode(int32_t mode) { return SetGPSMode(mode); }
  int32_t ResetGps(uint8_t factory) { return ResetGPS(factory); }

  // The sentence collector of the UART path: one received byte. Sentences
  // of at least 6 characters starting with "$" and a talker enter the ring.
  // A byte inside a sentence is only stored: that path is inline.
  void CollectByte(uint8_t byte) {
    if (m_iCollectLength > 0 && m_iCollectLength < OVN_NMEA_MAX_SENTENCE && byte != '\r' &&
        byte != '\n' && byte != '$') {
      m_szCollect[m_iCollectLength++] = static_cast<char>(byte);
      return;
    }
    CollectByteSlow(byte);
  }
  // A run of received bytes, as CollectByte of each: inside a sentence the
  // length stays in a register (stored per byte, it made every byte wait
  // for the last one's store); the ring's lock is taken and the provider
  // thread woken once a run, not once a sentence.
  void CollectBytes(const uint8_t* bytes, size_t count);
  // The kit's NMEA text: every line (blanks and tabs dropped, cut at 94)
  // enters the ring as it is.
  static void ClmNmeaSink(const char* text);
  void StartPvtRecording();

  // For the UART thread and tests.
  GpsCtrl* GetGpsCtrl() const { return m_pCtrl; }
  const ovnLdpComConfig_t& GetComConfig() const { return m_ComConfig; }
  const ovnLdpGpsSettings_t& GetGpsSettings() const { return m_GpsSettings; }
  int32_t GetGpsModeSetting() const { return m_iGpsMode; }
  const WCHAR* GetPvtFileName() const { return m_wszPvtFile; }
  double GetGpsDelay() const { return m_dGpsDelay; }
  int32_t GetInitDebugPvtTrace() const { return m_nInitDebugPvtTrace; }
  int32_t GetAutoPvtCollection() const { return m_nAutoPvtCollection; }
  bool HasMediaRoot() const { return m_bMediaRoot != 0; }
  // Sentences the pump dropped for a bad checksum.
  uint32_t GetBadChecksums() const { return m_uBadChecksums; }
  // Sentences the pump took from the ring (any thread).
  uint32_t GetSentencesPumped() const { return m_uPumped.load(std::memory_order_relaxed); }
  // True while a receiver command or a base action holds the receiver.
  bool ReceiverHeld() const { return m_pCtrl && (m_pCtrl->IsBusy() || m_pCtrl->m_bHold); }

 protected:
  // Decoder hooks onto the base.
  bool NmeaEnabled() override { return m_bNmeaEnabled != 0; }
  bool AcceptNoFixPosition() override { return m_GpsSettings.m_iAcceptNofixPosition != 0; }
  void GetInitialPosition(double& lon, double& lat, double& alt) override;
  void OnEpochComplete() override { FixComplete(); }
  void OnGpsTime(double utcTime, int32_t date) override { SetGPSTime(utcTime, date); }
  void PublishSatellitesOncePerFix() override {
    PublishOncePerFix(LDP_SATELLITE_DATA_ID, m_bSatellitesPublished);
  }
  bool SatellitesSubscribed() override { return (m_nConsumerMarks & LDP_MARK_SATELLITES) != 0; }
  void LoadSatelliteList(ovnSatelliteList_t& list) override { m_SatelliteData.Load(list); }
  void StoreSatelliteList(const ovnSatelliteList_t& list) override { m_SatelliteData.Store(list); }
  void EditSatelliteList(SatelliteEdit edit, void* context) override;
  uint8_t PublishedSatellitesUsed() override;
  // A receiver held for commands is quiet on purpose.
  bool ReceiverSilenceCounts() override { return !ReceiverHeld(); }

 private:
  friend class ovnCLdpUartThread;
  void ReadConfiguration(const WCHAR* iniPath);
  void WakeUartThreadUntilEnded();
  // Puts a finished sentence into slot m_iRingWrite and advances it; the
  // second with m_RingLock held.
  void PublishSentence(const char* text, size_t length);
  void PublishSentenceLocked(const char* text, size_t length);
  void ResetCollector();
  // One byte of the UART path; false when the rest of the read is dropped.
  bool FeedUartByte(uint8_t byte, bool live);
  // A read of the UART path: as FeedUartByte of each byte up to the first
  // that drops the rest.
  void FeedUartBytes(const uint8_t* bytes, size_t count, bool live);

  GpsCtrl* m_pCtrl = nullptr;  // the base's m_pGpsCtrl, typed
  int32_t m_iGpsMode;
  ovnLdpComConfig_t m_ComConfig;
  ovnLdpGpsSettings_t m_GpsSettings;
  ovnCLdpUartThread* m_pUartThread = nullptr;
  WCHAR m_wszPvtFile[OVN_LDP_PVT_FILE_CHARS + 1] = {};
  uint8_t m_bMediaRoot = 0;

  // The ring: the producer fills a finished sentence into slot m_iRingWrite
  // and advances it; the pump copies slot m_iRingRead and advances that.
  // When the pump falls 15 behind, unread sentences are overwritten and the
  // ring looks empty. Both copies run under m_RingLock (a 95-byte copy), so
  // the pump never copies a slot while it is rewritten.
  char m_aNmeaRing[OVN_LDP_RING_SLOTS][OVN_LDP_RING_SLOT_BYTES] = {};
  std::atomic<int32_t> m_iRingRead{0};
  std::atomic<int32_t> m_iRingWrite{0};
  std::mutex m_RingLock;
  // From the first sentence put in until the pump finds the ring empty, the
  // device counts as busy (ce::dev::mark_busy): the device clock waits for
  // the decode. Under m_RingLock.
  bool m_bRingBusy = false;
  bool m_bPumpParked = false;  // no mark while the pump is parked
  void ReleaseRingBusy();
  // Sentence ends, the start and the overlong case of CollectByte.
  void CollectByteSlow(uint8_t byte);
  // The same without the provider thread's wake-up; true when a sentence
  // went into the ring (`locked`: m_RingLock is held).
  bool CollectEdge(uint8_t byte, bool locked);
  // The UART collector's sentence in progress.
  char m_szCollect[OVN_NMEA_MAX_SENTENCE + 1] = {};
  int32_t m_iCollectLength = -1;  // -1 outside a sentence
  uint32_t m_uBadChecksums = 0;
  std::atomic<uint32_t> m_uPumped{0};
};
