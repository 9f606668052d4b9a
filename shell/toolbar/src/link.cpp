// The device side of the PC link and the NMEA relay. The link thread, by
// mode:
//
//   wait run event --> open "COM5:" --> wait for carrier --+-> 2: relay the transmit ring
//        ^                                                 +-> 3: handshake, then queue
//        |                                                 |      received bytes
//        +---- close the line, set the idle event <--------+
//
// A mode switch resets the run event, wakes the line wait and waits for the
// idle event. The thread ends only by its stop flag, checked at every wait:
// the driver's end sets it and wakes every wait, then joins the thread.
#include <algorithm>
#include <cstring>

#include "toolbar_internal.h"

namespace quickbar {
namespace {

constexpr char kSync[] = "TOLVANEX";
constexpr char kGiveUp[] = "XENAVLOT";
constexpr uint8_t kEnq = 0x05, kAck = 0x06;
constexpr DWORD kIoctlUsbFunction = 0x00042EE0;

DWORD LastErrorOr(DWORD fallback) {
  const DWORD e = GetLastError();
  return e ? e : fallback;
}

bool Carrier(HANDLE line, bool* readable = nullptr) {
  DWORD status = 0;
  const bool ok = line != INVALID_HANDLE_VALUE && GetCommModemStatus(line, &status);
  if (readable) *readable = ok;
  return ok && (status & MS_RLSD_ON);
}

void Timeouts(HANDLE line, DWORD interval, DWORD multiplier, DWORD constant, DWORD writeMul,
              DWORD writeConst) {
  COMMTIMEOUTS t{interval, multiplier, constant, writeMul, writeConst};
  SetCommTimeouts(line, &t);
}

bool UsbFunction(DWORD value) {
  HANDLE h = CreateFileW(u"UFN1:", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const BOOL ok =
      DeviceIoControl(h, kIoctlUsbFunction, &value, sizeof value, nullptr, 0, nullptr, nullptr);
  CloseHandle(h);
  return ok;
}

bool WriteLine(HANDLE line, const void* data, DWORD n, DWORD* done = nullptr) {
  DWORD written = 0;
  const BOOL ok = WriteFile(line, data, n, &written, nullptr);
  if (done) *done = written;
  return ok && written == n;
}

}  // namespace

// ---- byte ring ---------------------------------------------------------------

ByteRing::ByteRing(uint32_t size) : m_buf(size), m_mask(size - 1) {
  m_data = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  m_empty = CreateEventW(nullptr, TRUE, TRUE, nullptr);
}

ByteRing::~ByteRing() {
  CloseHandle(m_data);
  CloseHandle(m_empty);
}

bool ByteRing::Put(const void* bytes, uint32_t n) {
  std::lock_guard lk(m_lock);
  if (m_count + n > m_buf.size()) return false;
  if (n == 0) return true;
  const auto* p = static_cast<const uint8_t*>(bytes);
  for (uint32_t i = 0; i < n; ++i) m_buf[(m_write + i) & m_mask] = p[i];
  m_write = (m_write + n) & m_mask;
  const bool wasEmpty = m_count == 0;
  m_count += n;
  if (wasEmpty) {
    SetEvent(m_data);
    ResetEvent(m_empty);
  }
  return true;
}

uint32_t ByteRing::Get(void* buffer, uint32_t max) {
  std::lock_guard lk(m_lock);
  const uint32_t n = std::min(max, m_count);
  auto* p = static_cast<uint8_t*>(buffer);
  for (uint32_t i = 0; i < n; ++i) p[i] = m_buf[(m_read + i) & m_mask];
  m_read = (m_read + n) & m_mask;
  m_count -= n;
  if (n && m_count == 0) {
    ResetEvent(m_data);
    SetEvent(m_empty);
  }
  return n;
}

void ByteRing::Clear() {
  std::lock_guard lk(m_lock);
  m_count = m_read = m_write = 0;
  ResetEvent(m_data);
  SetEvent(m_empty);
}

uint32_t ByteRing::Count() {
  std::lock_guard lk(m_lock);
  return m_count;
}

// ---- the serial line -----------------------------------------------------------

HANDLE Toolbar::Line() {
  std::lock_guard lk(portLock);
  return com5;
}

namespace {

bool OpenLine(Toolbar& tb) {
  HANDLE h =
      CreateFileW(u"COM5:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DCB dcb{};
  {
    std::lock_guard lk(tb.settingsLock);
    tb.settings = DCB{};
    tb.settings.DCBlength = sizeof(DCB);
    tb.settings.BaudRate = 19200;
    tb.settings.fBinary = 1;
    tb.settings.fParity = 1;
    dcb = tb.settings;
  }
  if (!SetCommState(h, &dcb) || !SetupComm(h, 32768, 32768)) {
    CloseHandle(h);
    return false;
  }
  Timeouts(h, MAXDWORD, MAXDWORD, 1000, 0, 1000);
  std::lock_guard lk(tb.portLock);
  tb.com5 = h;
  return true;
}

void CloseLine(Toolbar& tb) {
  HANDLE h;
  {
    std::lock_guard lk(tb.portLock);
    h = tb.com5;
    tb.com5 = INVALID_HANDLE_VALUE;
  }
  if (h == INVALID_HANDLE_VALUE) return;
  SetCommMask(h, 0);
  CloseHandle(h);
}

// Waits for the event or the stop flag; false when stopping.
bool WaitRun(Toolbar& tb) {
  while (!tb.stopLink) {
    if (WaitForSingleObject(tb.runEvent, 200) == WAIT_OBJECT_0) return !tb.stopLink;
  }
  return false;
}

// False once the driver ends or a mode switch took the line back.
bool Running(Toolbar& tb) {
  return !tb.stopLink && WaitForSingleObject(tb.runEvent, 0) == WAIT_OBJECT_0;
}

void NmeaRelay(Toolbar& tb, HANDLE line) {
  Timeouts(line, MAXDWORD, 0, 0, 0, 10);
  std::vector<uint8_t> block(1024);
  while (tb.mode == kModeNmeaSerial && Running(tb)) {
    if (WaitForSingleObject(tb.tx.DataEvent(), 1000) == WAIT_OBJECT_0) {
      bool readable;
      const bool carrier = Carrier(line, &readable);
      if (!readable) break;
      ClearCommError(line, nullptr, nullptr);
      if (!carrier) {
        tb.tx.Clear();
        break;
      }
      const uint32_t n = tb.tx.Get(block.data(), 1024);
      if (n) {
        // A block of a multiple of 64 bytes goes out short of two bytes
        // first: such a transfer would end without a short packet.
        const DWORD first = (n > 64 && n % 64 == 0) ? n - 2 : n;
        DWORD done = 0;
        bool ok = WriteFile(line, block.data(), first, &done, nullptr);
        if (ok && done < n) {
          DWORD more = 0;
          ok = WriteFile(line, block.data() + done, n - done, &more, nullptr) && more == n - done;
        }
        if (!ok) break;
        PurgeComm(line, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR);
        tb.rx.Clear();
      }
    }
    bool readable;
    if (tb.Line() == INVALID_HANDLE_VALUE || !Carrier(line, &readable) || !readable) break;
  }
  tb.tx.Clear();
}

void RelayReceived(Toolbar& tb, HANDLE line) {
  Timeouts(line, MAXDWORD, 0, 0, 0, 500);
  SetCommMask(line, EV_RXCHAR | EV_RLSD);
  while (tb.mode == kModePcLink && Running(tb)) {
    DWORD events = 0;
    if (!WaitCommEvent(line, &events, nullptr)) break;
    if (events & EV_RLSD) {
      tb.rx.Clear();
      break;
    }
    if (!Carrier(line)) break;
    if (!(tb.areas & kAreaPcLink)) {
      tb.areas |= kAreaPcLink;
      tb.Repaint();
    }
    Timeouts(line, MAXDWORD, 0, 0, 0, 500);
    for (;;) {
      DWORD n = 0;
      if (!ReadFile(line, tb.transfer.data(), DWORD(tb.transfer.size()), &n, nullptr) || n == 0)
        break;
      if (!tb.rx.Put(tb.transfer.data(), n)) break;  // dropped; read again at the next event
    }
  }
  tb.linkUp = false;
}

void PcLink(Toolbar& tb, HANDLE line) {
  for (;;) {
    if (tb.linkUp) RelayReceived(tb, line);
    ResetEvent(tb.connectedEvent);
    SetEvent(tb.disconnectedEvent);
    bool readable;
    if (tb.linkUp || !Carrier(line, &readable) || tb.mode != kModePcLink || !Running(tb)) break;
    // The handshake.
    Sleep(100);
    if (!Carrier(line, &readable)) break;
    if (!WriteLine(line, kSync, 8)) break;
    tb.Purge();
    Timeouts(line, MAXDWORD, 0, 500, 0, 1000);
    bool relay = false;
    for (int tries = 0; Running(tb);) {
      if (!WriteLine(line, &kEnq, 1)) break;
      uint8_t b = 0;
      DWORD n = 0;
      bool failed = false;
      for (;;) {
        if (!ReadFile(line, &b, 1, &n, nullptr)) {
          failed = true;
          break;
        }
        if (n == 0 || b == kAck) break;
      }
      if (!failed && n == 1 && b == kAck) {
        // What follows the ACK on the line is the PC's first frame: the
        // PC sends it at once, so only the ring is emptied, not the line.
        tb.rx.Clear();
        tb.linkUp = true;
        tb.LinkUpHooks();
        tb.ShowConnection(true);
        ResetEvent(tb.disconnectedEvent);
        SetEvent(tb.connectedEvent);
        if (HWND shell = [&] {
              std::lock_guard lk(tb.unloadLock);
              return tb.unload.shellPid ? tb.unload.shellWindow : nullptr;
            }())
          PostMessageW(shell, kMsgLinkUp, 0, 1);
      }
      if (++tries > 10) {
        tb.Purge();
        WriteLine(line, kGiveUp, 8);
        relay = tb.linkUp;
        if (!relay) {
          // Given up: the next try waits for the carrier to change, the
          // line kept open meanwhile.
          SetCommMask(line, EV_RLSD);
          DWORD events = 0;
          while (Running(tb) && WaitCommEvent(line, &events, nullptr) && !(events & EV_RLSD)) {
          }
        }
        break;
      }
      if (failed) break;
      if (!Carrier(line, &readable)) {
        tb.linkUp = false;
        break;
      }
      if (tb.linkUp) {
        relay = true;
        break;
      }
    }
    if (!relay) break;
  }
  ResetEvent(tb.connectedEvent);
  SetEvent(tb.disconnectedEvent);
  tb.rx.Clear();
  tb.LinkDownHook();
  tb.ShowConnection(false);
  SetCommMask(line, 0);
  tb.Purge();
}

// Opens the line while the mode still runs the link; *running says whether
// it did. A switch that came during the retry's pause is seen before the
// open, not after it.
bool OpenWhileRunning(Toolbar& tb, bool* running) {
  std::lock_guard lk(tb.lineOpenLock);
  *running = Running(tb);
  return *running && OpenLine(tb);
}

DWORD LinkThread(LPVOID) {
  Toolbar& tb = TB();
  while (WaitRun(tb)) {
    bool running = true;
    while (!OpenWhileRunning(tb, &running) && running) Sleep(1000);
    HANDLE line = tb.Line();
    if (tb.stopLink || line == INVALID_HANDLE_VALUE) {
      CloseLine(tb);
      continue;
    }
    ResetEvent(tb.idleEvent);
    tb.Purge();
    for (;;) {
      SetCommMask(line, EV_RLSD);
      if (!Running(tb)) break;
      if (Carrier(line)) {
        tb.areas |= kAreaPcLink;
        tb.Repaint();
        if (tb.mode == kModeNmeaSerial) NmeaRelay(tb, line);
        if (tb.mode == kModePcLink) PcLink(tb, line);
        if (tb.mode == kModeWatch) {
          // Nothing to do while the carrier stays: wait for its change.
          DWORD events = 0;
          while (Running(tb) && WaitCommEvent(line, &events, nullptr) && !(events & EV_RLSD) &&
                 Carrier(line)) {
          }
        }
        break;
      }
      DWORD events = 0;
      if (!WaitCommEvent(line, &events, nullptr)) break;
      if (!(events & EV_RLSD) && events != 0) break;
    }
    CloseLine(tb);
    tb.areas &= ~kAreaPcLink;
    tb.Repaint();
    tb.ShowConnection(false);
    SetEvent(tb.idleEvent);
  }
  return 0;
}

}  // namespace

void Toolbar::StartLinkThread() {
  if (linkThread) return;
  stopLink = false;
  linkThread = CreateThread(nullptr, 0, LinkThread, nullptr, 0, nullptr);
}

void Toolbar::StopLinkThread() {
  if (!linkThread) return;
  stopLink = true;
  SetEvent(runEvent);
  if (HANDLE h = Line(); h != INVALID_HANDLE_VALUE) {
    SetCommMask(h, 0);
    PurgeComm(h, PURGE_RXABORT | PURGE_TXABORT);
  }
  // The thread sees the flag at its next wait; every wait is bounded.
  WaitForSingleObject(linkThread, INFINITE);
  CloseHandle(linkThread);
  linkThread = nullptr;
  CloseLine(*this);
  ResetEvent(runEvent);
  SetEvent(idleEvent);
}

void Toolbar::WakeLine() {
  const uint32_t m = mode;
  if (m != kModeNmeaSerial && m != kModePcLink) return;
  if (HANDLE h = Line(); h != INVALID_HANDLE_VALUE) SetCommMask(h, 0);
}

BOOL Toolbar::SwitchMode(uint32_t m) {
  // A link shows its screens in the window thread's windows: a mode that
  // runs the link waits until they exist (the driver's start returns
  // before), so that a link coming up at once finds them.
  constexpr DWORD kWindowsWaitMs = 5000;
  if ((m == kModeWatch || m == kModeNmeaSerial || m == kModePcLink) &&
      GetCurrentThreadId() != windowThreadId)
    WaitForSingleObject(readyEvent, kWindowsWaitMs);
  std::lock_guard lk(switchLock);
  switching = true;
  // The link thread stops at its next look at the run event, also when the
  // line is closed just now: between a line's close and its reopening the
  // thread would otherwise go on in the old mode (a switch to none left it
  // reopening the line for ever, and one that met the reopened line waited
  // for an idle thread that never came).
  {
    std::lock_guard ol(lineOpenLock);
    ResetEvent(runEvent);
  }
  // A line or port closed here gets a pause before the next mode opens it.
  bool stopped = false;
  if (HANDLE h = Line(); h != INVALID_HANDLE_VALUE) {
    SetCommMask(h, 0);
    stopped = true;
  }
  while (WaitForSingleObject(idleEvent, 400) != WAIT_OBJECT_0) {
  }
  if (mode == kModeNmeaUsb) {
    stopped = true;
    HANDLE usb;
    {
      std::lock_guard pl(portLock);
      usb = com3;
      com3 = INVALID_HANDLE_VALUE;
    }
    if (usb != INVALID_HANDLE_VALUE) {
      SetCommMask(usb, 0);
      CloseHandle(usb);
    }
    UsbFunction(0);
  }
  if (stopped) Sleep(100);
  mode = m;
  BOOL result = TRUE;
  if (m == kModeWatch || m == kModeNmeaSerial || m == kModePcLink) {
    SetEvent(runEvent);
  } else if (m == kModeNmeaUsb) {
    result = FALSE;
    if (UsbFunction(1)) {
      HANDLE usb =
          CreateFileW(u"COM3:", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
      if (usb != INVALID_HANDLE_VALUE) {
        DCB dcb;
        {
          std::lock_guard sl(settingsLock);
          dcb = settings;
        }
        SetCommState(usb, &dcb);
        SetupComm(usb, 1024, 1024);
        Timeouts(usb, MAXDWORD, MAXDWORD, 10, 5, 100);
        std::lock_guard pl(portLock);
        com3 = usb;
        result = TRUE;
      } else {
        UsbFunction(0);
      }
    }
    if (!result) {
      mode = kModeNone;
      ResetEvent(runEvent);
    }
  }
  switching = false;
  return result;
}

DWORD Toolbar::LinkRead(DWORD open, DWORD timeoutMs, void* out, DWORD outSize, DWORD* count) {
  *count = 0;
  if (!out || outSize == 0) return ERROR_INVALID_PARAMETER;
  if (!linkUp) return ERROR_DEVICE_NOT_CONNECTED;
  HANDLE events[2] = {rx.DataEvent(), disconnectedEvent};
  // In slices: a reader whose handle another thread closes returns (the
  // link library cancels a blocked read that way).
  const DWORD start = GetTickCount();
  for (;;) {
    DWORD slice = 100;
    if (timeoutMs != INFINITE) {
      const DWORD passed = GetTickCount() - start;
      if (passed >= timeoutMs)
        slice = 0;
      else if (timeoutMs - passed < slice)
        slice = timeoutMs - passed;
    }
    const DWORD r = WaitForMultipleObjects(2, events, FALSE, slice);
    if (r == WAIT_OBJECT_0) {
      *count = rx.Get(out, outSize);
      return 0;
    }
    if (r == WAIT_OBJECT_0 + 1) return ERROR_DEVICE_NOT_CONNECTED;
    if (r != WAIT_TIMEOUT || slice == 0) return ERROR_TIMEOUT;
    if (Closed(open)) return ERROR_INVALID_HANDLE;
  }
}

bool Toolbar::Closed(DWORD open) {
  std::lock_guard lk(openLock);
  return closedOpens.count(open) != 0;
}

DWORD Toolbar::LinkWrite(const void* in, DWORD inSize, DWORD* count) {
  *count = 0;
  HANDLE line = Line();
  if (line == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
  if (!in || inSize == 0) return ERROR_INVALID_PARAMETER;
  if (!linkUp) return ERROR_DEVICE_NOT_CONNECTED;
  SetLastError(0);
  DWORD done = 0;
  WriteFile(line, in, inSize, &done, nullptr);
  if (done > 0) {
    *count = done;
    return 0;
  }
  const DWORD err = LastErrorOr(ERROR_WRITE_FAULT);
  SetCommMask(line, 0);
  linkUp = false;
  return err;
}

void Toolbar::Purge() {
  if (HANDLE line = Line(); line != INVALID_HANDLE_VALUE) {
    PurgeComm(line, PURGE_RXABORT | PURGE_RXCLEAR);
    PurgeComm(line, PURGE_TXABORT | PURGE_TXCLEAR);
  }
  rx.Clear();
}

BOOL Toolbar::Configure(DWORD baud, DWORD readMs, DWORD rxQueue, DWORD txQueue) {
  DCB dcb{};
  {
    std::lock_guard lk(settingsLock);
    settings = DCB{};
    settings.DCBlength = sizeof(DCB);
    settings.BaudRate = baud;
    settings.fBinary = 1;
    settings.fParity = 1;
    dcb = settings;
  }
  HANDLE line = Line();
  if (line == INVALID_HANDLE_VALUE) return FALSE;
  if (!SetCommState(line, &dcb) || !SetupComm(line, rxQueue, txQueue)) return FALSE;
  return SetReadTimeout(readMs);
}

BOOL Toolbar::SetReadTimeout(DWORD readMs) {
  HANDLE line = Line();
  if (line == INVALID_HANDLE_VALUE) return FALSE;
  COMMTIMEOUTS t{MAXDWORD, MAXDWORD, readMs, 0, 1000};
  return SetCommTimeouts(line, &t);
}

DWORD Toolbar::Write(const void* bytes, DWORD count) {
  if (!bytes || !count || switching) return 0;
  const uint32_t m = mode;
  if (m == kModeNmeaSerial) return tx.Put(bytes, count) ? count : 0;
  if (m == kModeNmeaUsb) {
    HANDLE usb;
    {
      std::lock_guard lk(portLock);
      usb = com3;
    }
    if (usb == INVALID_HANDLE_VALUE) return 0;
    const auto* p = static_cast<const uint8_t*>(bytes);
    DWORD sent = 0;
    while (sent < count) {
      const DWORD piece = std::min<DWORD>(128, count - sent);
      DWORD done = 0;
      if (!WriteFile(usb, p + sent, piece, &done, nullptr)) return 0;
      // A client that takes nothing within the write time-out is given up.
      if (done == 0) return 0;
      sent += done;
    }
    return count;
  }
  return 0;
}

}  // namespace quickbar
