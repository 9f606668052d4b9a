#include "link/wire.h"

#include <ce/serial.h>

#include <cstring>

#include "link/framing.h"

namespace {

constexpr DWORD kHandshakeReadMs = 500;
constexpr DWORD kHandshakeWriteMs = 1000;
constexpr int kEnqAttempts = 11;

BOOL SetTimeouts(HANDLE port, DWORD readMs, DWORD writeMs) {
  COMMTIMEOUTS t{MAXDWORD, MAXDWORD, readMs, 0, writeMs};
  return SetCommTimeouts(port, &t);
}

}  // namespace

ovnCSerialWire::ovnCSerialWire(HANDLE port) : m_hPort(port) {}

ovnCSerialWire::~ovnCSerialWire() {
  StopWatcher();
  SetDtr(false);
}

BOOL ovnCSerialWire::Configure(DWORD baud, DWORD readTimeoutMs, DWORD inQueue, DWORD outQueue) {
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (GetCommState(m_hPort, &dcb)) {
    dcb.fBinary = 1;
    dcb.fDsrSensitivity = 0;
    dcb.fNull = 0;
    dcb.BaudRate = baud;
    SetCommState(m_hPort, &dcb);
  }
  (void)inQueue;  // the platform's queues are not sized
  (void)outQueue;
  if (!SetReadTimeout(readTimeoutMs)) return 0;
  return SetDtr(true);
}

BOOL ovnCSerialWire::SetReadTimeout(DWORD ms) {
  COMMTIMEOUTS t{};
  GetCommTimeouts(m_hPort, &t);
  t.ReadIntervalTimeout = MAXDWORD;
  t.ReadTotalTimeoutMultiplier = MAXDWORD;
  t.ReadTotalTimeoutConstant = ms;
  return SetCommTimeouts(m_hPort, &t);
}

DWORD ovnCSerialWire::Write(const void* data, DWORD length, DWORD* written) {
  DWORD n = 0;
  const BOOL ok = WriteFile(m_hPort, data, length, &n, nullptr);
  if (written) *written = n;
  return ok ? 0 : GetLastError();
}

bool ovnCSerialWire::HasCarrier() const {
  DWORD status = 0;
  return GetCommModemStatus(m_hPort, &status) && (status & MS_RLSD_ON);
}

DWORD ovnCSerialWire::Read(DWORD limitMs, void* buffer, DWORD capacity, DWORD* got) {
  if (got) *got = 0;
  const DWORD start = GetTickCount();
  while (HasCarrier()) {
    if (m_bCancel) return ERROR_CANCELLED;
    DWORD n = 0;
    if (!ReadFile(m_hPort, buffer, capacity, &n, nullptr)) {
      const DWORD e = GetLastError();
      if (e != ERROR_TIMEOUT) return e;
    }
    if (n) {
      if (got) *got = n;
      return 0;
    }
    if (GetTickCount() - start >= limitMs) return ERROR_TIMEOUT;
  }
  return ERROR_DEVICE_NOT_CONNECTED;
}

BOOL ovnCSerialWire::Purge() {
  PurgeComm(m_hPort, PURGE_RXCLEAR | PURGE_TXCLEAR);
  return 1;
}

BOOL ovnCSerialWire::SetDtr(bool on) { return EscapeCommFunction(m_hPort, on ? SETDTR : CLRDTR); }

bool ovnCSerialWire::WriteAll(const void* data, DWORD length) {
  DWORD n = 0;
  return Write(data, length, &n) == 0 && n == length;
}

void ovnCSerialWire::Cancel() {
  m_bCancel = true;
  SetCommMask(m_hPort, EV_RLSD);  // wakes a wait for carrier
}

BOOL ovnCSerialWire::Connect(DWORD) {
  if (m_bConnected) return 1;
  const uint8_t enq = linkwire::kEnq;
  for (;;) {
    if (m_bCancel) return 0;
    // 1-2: carrier, still there after a moment.
    DWORD status = 0;
    if (!GetCommModemStatus(m_hPort, &status) || !(status & MS_RLSD_ON)) {
      DWORD ev = 0;
      if (!SetCommMask(m_hPort, EV_RLSD) || !WaitCommEvent(m_hPort, &ev, nullptr)) return 0;
      continue;  // the wait is bounded; look again
    }
    Sleep(100);
    if (!GetCommModemStatus(m_hPort, &status) || !(status & MS_RLSD_ON)) return 0;
    // 3-4: the sync word, then clean lines and handshake time-outs.
    if (!WriteAll(linkwire::kSyncWord, 8)) return 0;
    PurgeComm(m_hPort, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT);
    if (!SetTimeouts(m_hPort, kHandshakeReadMs, kHandshakeWriteMs)) return 0;
    // 5-6: ENQ until an ACK.
    bool carrierLost = false;
    for (int attempt = 0; attempt < kEnqAttempts && !m_bConnected; ++attempt) {
      if (!WriteAll(&enq, 1)) return 0;
      for (;;) {
        uint8_t b = 0;
        DWORD n = 0;
        if (!ReadFile(m_hPort, &b, 1, &n, nullptr)) return 0;
        if (n == 0) break;
        if (b == linkwire::kAck) {
          // What follows the ACK is the PC's first frame: only the way out
          // is purged.
          PurgeComm(m_hPort, PURGE_TXCLEAR | PURGE_TXABORT);
          m_bConnected = true;
          break;
        }
      }
      if (m_bConnected) break;
      if (!GetCommModemStatus(m_hPort, &status)) return 0;
      if (!(status & MS_RLSD_ON)) {
        carrierLost = true;
        break;
      }
    }
    if (m_bConnected) break;
    if (carrierLost) continue;
    PurgeComm(m_hPort, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT);
    if (!WriteAll(linkwire::kSyncWordReversed, 8)) return 0;
  }
  // 7: a watcher clears the flag when the carrier goes.
  std::lock_guard<std::mutex> g(m_WatcherMutex);
  if (m_Watcher.joinable()) {
    m_bStopWatch = true;
    SetCommMask(m_hPort, EV_RLSD);
    m_Watcher.join();
  }
  m_bStopWatch = false;
  SetCommMask(m_hPort, EV_RLSD);
  m_Watcher = std::thread([this] { Watch(); });
  return 1;
}

void ovnCSerialWire::Watch() {
  while (!m_bStopWatch) {
    DWORD ev = 0;
    if (!WaitCommEvent(m_hPort, &ev, nullptr)) return;
    if (!(ev & EV_RLSD)) continue;  // bounded wait or another event
    if (!HasCarrier()) {
      PurgeComm(m_hPort, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT);
      m_bConnected = false;
    }
    return;  // one change only
  }
}

void ovnCSerialWire::StopWatcher() {
  std::lock_guard<std::mutex> g(m_WatcherMutex);
  if (!m_Watcher.joinable()) return;
  m_bStopWatch = true;
  SetCommMask(m_hPort, EV_RLSD);  // a new mask wakes the waiter
  m_Watcher.join();
}

BOOL ovnCSerialWire::Reset() {
  m_bConnected = false;
  return 1;
}

bool linkwire::RespondToSync(ovnCWire& wire) {
  constexpr DWORD kReadMs = 500;
  constexpr int kMaxFailures = 5;
  wire.SetReadTimeout(kReadMs);
  size_t match = 0;
  bool seen = false;
  int failures = 0;
  for (;;) {
    uint8_t buf[10];
    DWORD got = 0;
    const DWORD rc = wire.Read(kReadMs, buf, sizeof buf, &got);
    if (rc != 0 || got == 0) {
      if (++failures > kMaxFailures) return false;
      if (rc == ERROR_DEVICE_NOT_CONNECTED) Sleep(kReadMs);  // no carrier: no wait in the read
      continue;
    }
    for (DWORD i = 0; i < got; ++i) {
      const uint8_t b = buf[i];
      if (b == kEnq && seen) {
        const uint8_t ack = kAck;
        DWORD n = 0;
        if (wire.Write(&ack, 1, &n) == 0 && n == 1) return true;
        continue;
      }
      match = b == static_cast<uint8_t>(kSyncWord[match]) ? match + 1 : 0;
      if (match == 8) {
        seen = true;
        match = 0;
      }
    }
  }
}
