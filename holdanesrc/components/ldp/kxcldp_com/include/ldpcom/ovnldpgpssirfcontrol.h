// Receiver control of a SiRF receiver: switches it between NMEA and SiRF
// binary, reads and sets its navigation parameters per navigation mode
// (vehicle, outdoor), reads its software version, resets it, seeds it with
// a position, and hands the port to the SiRF extended-ephemeris kit when
// the ephemeris mode is Calculated (open mode 2): the kit then runs the
// receiver in binary, commands go through the kit's send entry, answers
// come back through ClmBinMsgSink and NMEA through the provider's sink.
//
// Every operation that talks to the receiver holds the busy flag for its
// whole run (the UART thread leaves the port alone meanwhile). Delays are
// the settings: B before switch to NMEA, C after command, W after NMEA
// write, M after mode switch; D disables NMEA before a switch; V adds VTG.
// One instance at a time: the kit's callbacks find it through a
// process-wide pointer.
#pragma once

#include <atomic>
#include <cstdint>

#include "ldpcom/gpsctrl.h"
#include "sirfclm/sirfclm.h"

#define SIRF_RX_BUFFER 400
#define SIRF_RAW_READ 200

class ovnCLdpGpsSirfControl : public ovnCLdpGpsControl {
 public:
  ovnCLdpGpsSirfControl(const volatile int32_t* recorderState, ovnCPvtRecorder* recorder,
                        const ovnLdpComConfig_t* config, const ovnLdpGpsSettings_t* settings);
  ~ovnCLdpGpsSirfControl() override;

  int32_t Open() override;
  int32_t Close() override;
  int32_t SetNavMode(int32_t mode) override;
  bool SetEphemerisMode(int32_t mode) override;
  bool ApplyNavSettings(bool outdoor) override;
  bool SetInitialPosition(const ovnPositionData_t& position, uint16_t week,
                          uint32_t timeOfWeek) override;
  bool ResetReceiver(bool factory) override;
  bool SwitchToNMEAMode() override;
  void SetProtocolState(int32_t state) override;
  bool DetectBinarySync(uint8_t byte) override;

  // Helpers, public for the provider and tests.
  bool SwitchToBinaryMode(bool disableNmeaFirst);
  void SetNmeaOutput(bool on);
  bool WriteNmeaCmd(const char* text);
  // `frame` holds a whole frame; its checksum is filled in here.
  bool WriteBinMsg(uint8_t* frame, uint32_t length);
  bool ReadBinMsg();
  bool WaitForBinMsg(uint8_t messageId, int32_t maxMessages);
  bool ReceiveAnyBinMsg();
  bool CheckGpsSettings(bool outdoor);
  bool GetSirfReceiverInfo();
  bool ColdRestart(bool factory);
  bool ChangeElevationMaskAngle(int32_t angle);
  bool ChangeSNRMaskValue(int32_t mask);
  bool EnableTrackSmoothing(bool on);
  bool EnableStaticNavigation(bool on);
  bool StartClm();
  bool PrepareClm();
  int32_t StopClm();

  // The message last read: payload (message ID first) and its length.
  const uint8_t* ReceivedPayload() const { return m_aucRx + 2; }
  uint32_t ReceivedLength() const;
  bool BinarySeen() const { return m_bBinarySeen != 0; }

  // Kit callbacks.
  static void ClmBinMsgSink(uint32_t messageId, const void* message, uint32_t length);
  static void ClmDebugPrint(const char* format, ...);
  // The NMEA sink handed to the kit at its start (the provider's).
  static void SetClmNmeaSink(SirfClmNmeaSink sink);

 private:
  class BusyScope;
  bool SendPayload(const uint8_t* payload, uint32_t length);
  void ResetRawState();
  void ResetFrameState();
  int32_t PortNumber() const;

  uint8_t m_aucRx[SIRF_RX_BUFFER] = {};  // length (BE), payload, checksum, end byte
  std::atomic<int32_t> m_iAwaitedId{0};  // 0 none, 0xFFFF any
  uint8_t m_aucRaw[SIRF_RAW_READ] = {};
  uint32_t m_uRawCount = 0;
  uint32_t m_uRawCursor = 0;
  int32_t m_iFramePos = 0;
  uint8_t m_bInFrame = 0;
  uint8_t m_ucPrevByte = 0;
  uint8_t m_bNmeaOutput = 1;
  std::atomic<uint8_t> m_bBinarySeen{0};
  uint32_t m_uSyncRegister = 0;
  HANDLE m_hKitEvent = nullptr;
};
