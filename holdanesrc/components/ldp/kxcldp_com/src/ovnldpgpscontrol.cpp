// Receiver control of an NMEA-only receiver: the serial port (open with the
// configured line settings, time-outs, bounded reads) and no-op commands.
#include "ldpcom/gpsctrl.h"

#include <cstring>

#include "ce/serial.h"
#include "ovnerrorlog.h"
#include "ovnosabstraction.h"

// Keeps pointers to the configuration and settings, not copies, so both must outlive the control;
// reopening the port reads them again. The open mode is copied because a derived control may
// change it later.
ovnCLdpGpsControl::ovnCLdpGpsControl(const volatile int32_t* recorderState,
                                     ovnCPvtRecorder* recorder, const ovnLdpComConfig_t* config,
                                     const ovnLdpGpsSettings_t* settings)
    : m_piRecorderState(recorderState),
      m_pRecorder(recorder),
      m_iOpenMode(config->m_iEphemerisMode),
      m_pComConfig(config),
      m_pGpsSettings(settings) {
  ovnInitCS(&m_cs);
  m_ReceiverInfo.m_nValue1 = config->m_iChipset;
  m_ReceiverInfo.m_nValue2 = OVN_LDP_NAV_MODE_UNDEFINED;
  m_ReceiverInfo.m_nValue3 = config->m_iEphemerisMode;
}

ovnCLdpGpsControl::~ovnCLdpGpsControl() {
  // The port is closed first because CloseCOMPort still takes m_cs.
  CloseCOMPort();
  ovnDeleteCS(&m_cs);
}

// Returns true just for the caller that turned the flag from clear to set. A nested caller gets
// false, and handing that to ReleaseBusy leaves the outer caller's flag alone.
bool ovnCLdpGpsControl::TakeBusy() {
  bool expected = false;
  return m_bBusy.compare_exchange_strong(expected, true, std::memory_order_acq_rel);
}

void ovnCLdpGpsControl::ReleaseBusy(bool taken) {
  if (taken) m_bBusy.store(false, std::memory_order_release);
}

bool ovnCLdpGpsControl::InitializeCOMPort() {
  ovnEnterCS(&m_cs);
  // CloseCOMPort enters m_cs again while it is held here, so the lock must be recursive.
  if (m_hPort != INVALID_HANDLE_VALUE) CloseCOMPort();
  SetLastError(0);
  // The port is opened unshared and without overlapped I/O, so waits, reads and writes on this
  // handle block the calling thread.
  HANDLE port = CreateFileW(m_pComConfig->m_wszPort, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (port == INVALID_HANDLE_VALUE) {
    ovnLeaveCS(&m_cs);
    return false;
  }
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  bool ok = GetCommState(port, &dcb) != FALSE;
  if (ok) {
    dcb.BaudRate = static_cast<DWORD>(m_pComConfig->m_iBaudRate);
    dcb.ByteSize = m_pComConfig->m_ucByteSize;
    dcb.Parity = m_pComConfig->m_ucParity;
    dcb.StopBits = m_pComConfig->m_ucStopBits;
    // Of the driver's flags only continue-on-XOFF, error replacement, NUL
    // discarding and abort-on-error are kept; every other one is set here.
    dcb.fDummy2 = 0;
    dcb.fBinary = 1;
    dcb.fParity = 1;
    dcb.fOutxCtsFlow = 0;
    dcb.fOutxDsrFlow = 0;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = 0;
    dcb.fOutX = 0;
    dcb.fInX = 0;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    // Pairs with EV_RXFLAG in ReadCOMPort: a line feed, which ends an NMEA sentence, raises that
    // event.
    dcb.EvtChar = '\n';
    ok = SetCommState(port, &dcb) != FALSE;
  }
  if (!ok) {
    CloseHandle(port);
    ovnLeaveCS(&m_cs);
    return false;
  }
  COMMTIMEOUTS timeouts{};
  // A read ends when the gap between two bytes exceeds m_iReadTimeout, or at the latest after 5 ms
  // per requested byte plus 100 ms: 200 bytes give 1100 ms.
  timeouts.ReadIntervalTimeout = static_cast<DWORD>(m_pGpsSettings->m_iReadTimeout);
  timeouts.ReadTotalTimeoutMultiplier = 5;
  timeouts.ReadTotalTimeoutConstant = 100;
  timeouts.WriteTotalTimeoutMultiplier = 5;
  timeouts.WriteTotalTimeoutConstant = 100;
  if (!SetCommTimeouts(port, &timeouts)) OVN_ERROR_POST("LDP: SetCommTimeouts failed ");
  // Stored last, so m_hPort never holds a port whose line settings were refused. Failed time-outs
  // are just reported.
  m_hPort = port;
  ovnLeaveCS(&m_cs);
  return true;
}

void ovnCLdpGpsControl::CloseCOMPort() {
  if (m_hPort == INVALID_HANDLE_VALUE) return;
  ovnEnterCS(&m_cs);
  // Tested again under the lock, as another thread may have closed the port since the first test.
  if (m_hPort != INVALID_HANDLE_VALUE) {
    CloseHandle(m_hPort);
    m_hPort = INVALID_HANDLE_VALUE;
  }
  ovnLeaveCS(&m_cs);
}

void ovnCLdpGpsControl::AbortRead() {
  ovnEnterCS(&m_cs);  // the port is not closed meanwhile
  // Without PURGE_RXCLEAR, bytes already received stay queued for the next read.
  if (m_hPort != INVALID_HANDLE_VALUE) PurgeComm(m_hPort, PURGE_RXABORT);
  ovnLeaveCS(&m_cs);
}

uint32_t ovnCLdpGpsControl::ReadCOMPort(uint8_t* buffer, uint32_t size) {
  SetCommMask(m_hPort, EV_RXCHAR | EV_RXFLAG);
  DWORD events = 0;
  const BOOL waited = WaitCommEvent(m_hPort, &events, nullptr);
  std::memset(buffer, 0, size);
  // Woken (a park) or the wait's bound with nothing received: no read that
  // would only wait out its time-out.
  if (waited && events == 0) return 0;
  DWORD got = 0;
  if (!ReadFile(m_hPort, buffer, size, &got, nullptr)) {
    // Keeps a caller that reads in a loop from spinning on a failing port. The result 0 is the
    // same as for nothing received.
    Sleep(500);
    return 0;
  }
  return got;
}
