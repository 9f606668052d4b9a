// Receiver control: the one way the serial-port location data provider
// talks to its GPS receiver. GpsCtrl is the interface; ovnCLdpGpsControl is
// the control of a receiver that only speaks NMEA (it opens, reads and
// closes the port and answers every receiver command with success without
// sending anything); ovnCLdpGpsSirfControl (ovnldpgpssirfcontrol.h) adds
// the commands of a SiRF receiver.
//
// Threads: Open and Close run under the control's critical section (the
// UART thread and the callers of the provider's actions may both call
// them). The busy flag is held by a receiver command that reads the port
// itself; while it is set the UART thread leaves the port alone. The busy
// and kit-active flags are atomic because they are read on other threads.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "ldp/ovnbcldp.h"
#include "ldpcom/ovnldpcomconfig.h"
#include "ovnldprecords.h"
#include "ovnsettingsrecords.h"

typedef ovnReceiverInfo_t ovnGpsReceiverInfo_t;  // chipset, nav mode, ephemeris mode, text

class ovnCPvtRecorder;

#define OVN_LDP_PROTOCOL_UNDETERMINED 0
#define OVN_LDP_PROTOCOL_NMEA 1
#define OVN_LDP_PROTOCOL_SIRF_BINARY 2

// The provider base holds it as its ovnCGpsCtrl: Open (1 opened, 0 not),
// Close (0 on success) and the hold flag its actions set, which the UART
// thread honours like the busy flag.
class GpsCtrl : public ovnCGpsCtrl {
 public:
  virtual bool IsOpen() = 0;
  // Bytes read into buffer (at most size); 0 on a failed read.
  virtual uint32_t Read(uint8_t* buffer, uint32_t size) = 0;
  // Wakes a Read blocked on another thread; what was received stays.
  virtual void AbortRead() {}
  virtual int32_t SetNavMode(int32_t mode) = 0;  // 0 on success, -1 on failure
  virtual const ovnGpsReceiverInfo_t& GetReceiverInfo() = 0;
  virtual bool SetEphemerisMode(int32_t mode) = 0;
  virtual bool ApplyNavSettings(bool outdoor) = 0;
  virtual bool SetInitialPosition(const ovnPositionData_t& position, uint16_t week,
                                  uint32_t timeOfWeek) = 0;
  virtual bool ResetReceiver(bool factory) = 0;
  virtual bool SwitchToNMEAMode() = 0;
  virtual void SetProtocolState(int32_t state) = 0;
  virtual bool DetectBinarySync(uint8_t byte) = 0;
  virtual int32_t GetProtocolState() = 0;

  bool IsBusy() const { return m_bBusy.load(std::memory_order_acquire); }
  bool IsKitActive() const { return m_bKitActive.load(std::memory_order_acquire); }

 protected:
  std::atomic<bool> m_bBusy{false};
  std::atomic<bool> m_bKitActive{false};
};

class ovnCLdpGpsControl : public GpsCtrl {
 public:
  // The records and the recorder belong to the provider and outlive the control.
  ovnCLdpGpsControl(const volatile int32_t* recorderState, ovnCPvtRecorder* recorder,
                    const ovnLdpComConfig_t* config, const ovnLdpGpsSettings_t* settings);
  ~ovnCLdpGpsControl() override;

  int32_t Open() override { return InitializeCOMPort() ? 1 : 0; }
  int32_t Close() override {
    CloseCOMPort();
    return 0;
  }
  bool IsOpen() override { return m_hPort != INVALID_HANDLE_VALUE || IsKitActive(); }
  uint32_t Read(uint8_t* buffer, uint32_t size) override { return ReadCOMPort(buffer, size); }
  void AbortRead() override;
  int32_t SetNavMode(int32_t) override { return 0; }
  const ovnGpsReceiverInfo_t& GetReceiverInfo() override { return m_ReceiverInfo; }
  bool SetEphemerisMode(int32_t mode) override { return mode == OVN_LDP_EPHEMERIS_NONE; }
  bool ApplyNavSettings(bool) override { return true; }
  bool SetInitialPosition(const ovnPositionData_t&, uint16_t, uint32_t) override { return true; }
  bool ResetReceiver(bool) override { return true; }
  bool SwitchToNMEAMode() override { return true; }
  void SetProtocolState(int32_t state) override { m_iProtocolState = state; }
  bool DetectBinarySync(uint8_t) override { return false; }
  int32_t GetProtocolState() override { return m_iProtocolState; }

  // Opens m_wszPort with the configured line settings and time-outs (a
  // port already open is closed first). False, with nothing logged, when
  // the port cannot be opened or its state read or set.
  bool InitializeCOMPort();
  void CloseCOMPort();
  // Waits for received bytes (bounded by the port), then reads up to size.
  uint32_t ReadCOMPort(uint8_t* buffer, uint32_t size);

 protected:
  // Sets the busy flag unless it is already set; true when this call set it
  // (and so must clear it with ReleaseBusy).
  bool TakeBusy();
  void ReleaseBusy(bool taken);

  const volatile int32_t* m_piRecorderState;
  ovnCPvtRecorder* m_pRecorder;
  HANDLE m_hPort = INVALID_HANDLE_VALUE;
  int32_t m_iOpenMode;  // 1 port, 2 kit
  const ovnLdpComConfig_t* m_pComConfig;
  const ovnLdpGpsSettings_t* m_pGpsSettings;
  CRITICAL_SECTION m_cs;
  int32_t m_iNavMode = OVN_LDP_NAV_MODE_UNDEFINED;  // requested
  std::atomic<int32_t> m_iProtocolState{OVN_LDP_PROTOCOL_NMEA};
  ovnGpsReceiverInfo_t m_ReceiverInfo;
};
