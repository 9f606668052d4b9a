// The "SHL0:" driver double. A line thread runs while the handle is open:
// without a link it waits for carrier and runs the initiator side of the
// handshake (sync word, then ENQ until the PC's ACK); with a link it moves
// the line's bytes into the receive buffer and drops the link when the
// carrier goes. Control requests wait on the platform clock.
#include "ce/toolbar.h"
#include "ce/toolbar_handshake.h"

#include <windows.h>

#include <ce/deviceio.h>
#include <ce/files.h>
#include <ce/serial.h>
#include <ce/utf.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace ce::toolbar_impl {

constexpr DWORD kSliceMs = 20;
constexpr char kSyncWord[] = "TOLVANEX";
constexpr char kSyncWordReversed[] = "XENAVLOT";
constexpr uint8_t kEnq = 0x05, kAck = 0x06;

struct Driver {
  std::mutex m;  // guards the members below
  std::condition_variable changed;
  HANDLE open = nullptr;  // the one handle of "SHL0:"
  HANDLE port = INVALID_HANDLE_VALUE;
  bool connected = false;
  bool stop = false;
  std::string received;
  DWORD readTimeoutMs = 2000;
  std::thread line;
  std::mutex writeLock;  // one write on the line at a time
};

Driver& drv() {
  static auto* d = new Driver;
  return *d;
}

bool Stopping() {
  std::lock_guard<std::mutex> g(drv().m);
  return drv().stop;
}

bool Carrier(HANDLE port) {
  DWORD s = 0;
  return GetCommModemStatus(port, &s) && (s & MS_RLSD_ON);
}

void SetLineTimeouts(HANDLE port, DWORD readMs) {
  COMMTIMEOUTS t{MAXDWORD, MAXDWORD, readMs, 0, 1000};
  SetCommTimeouts(port, &t);
}

bool WriteAll(HANDLE port, const void* data, DWORD n) {
  std::lock_guard<std::mutex> g(drv().writeLock);
  DWORD done = 0;
  return WriteFile(port, data, n, &done, nullptr) && done == n;
}

// The driver's serial port as the handshake's line.
class PortLine : public ce::toolbar::HandshakeLine {
 public:
  explicit PortLine(HANDLE port) : m_port(port) {}
  bool Carrier() override { return toolbar_impl::Carrier(m_port); }
  uint32_t CarrierChanges() override { return ce::serial_carrier_changes(m_port); }
  void Pause(uint32_t ms) override { Sleep(ms); }
  void Purge() override { PurgeComm(m_port, PURGE_RXCLEAR | PURGE_TXCLEAR); }
  bool Write(const void* data, uint32_t n) override { return WriteAll(m_port, data, n); }
  void SetReadTimeout(uint32_t ms) override { SetLineTimeouts(m_port, ms); }
  bool ReadByte(uint8_t& b) override {
    DWORD n = 0;
    return ReadFile(m_port, &b, 1, &n, nullptr) && n == 1;
  }
  bool Stopping() override { return toolbar_impl::Stopping(); }

 private:
  HANDLE m_port;
};

void LineMain(HANDLE port) {
  auto& d = drv();
  std::string chunk(4096, '\0');
  uint32_t changes = 0;
  while (!Stopping()) {
    bool up;
    {
      std::lock_guard<std::mutex> g(d.m);
      up = d.connected;
    }
    if (!up) {
      PortLine line(port);
      if (ce::toolbar::RunHandshake(line, changes)) {
        std::lock_guard<std::mutex> g(d.m);
        d.connected = true;
        // Short line reads keep a close prompt; 0 would mean no limit.
        SetLineTimeouts(port, std::clamp<DWORD>(d.readTimeoutMs, 1, 100));
        d.changed.notify_all();
      }
      continue;
    }
    DWORD n = 0;
    const BOOL ok = ReadFile(port, chunk.data(), static_cast<DWORD>(chunk.size()), &n, nullptr);
    std::lock_guard<std::mutex> g(d.m);
    if (ok && n) {
      d.received.append(chunk.data(), n);
      d.changed.notify_all();
    }
    if (!ok || !Carrier(port) || ce::serial_carrier_changes(port) != changes) {
      // A PC that left and came back starts a new link: a quick off and on
      // counts as a drop.
      d.connected = false;
      d.received.clear();
      d.changed.notify_all();
    }
  }
}

// Waits under the lock until done() or the platform clock passes waitMs;
// false when the time ran out or the handle went.
template <class F>
bool WaitFor(std::unique_lock<std::mutex>& lk, HANDLE h, DWORD waitMs, F done) {
  auto& d = drv();
  const DWORD start = GetTickCount();
  for (;;) {
    if (d.open != h) return false;
    if (done()) return true;
    if (waitMs != INFINITE && GetTickCount() - start >= waitMs) return false;
    d.changed.wait_for(lk, std::chrono::milliseconds(kSliceMs));
  }
}

bool ShellCode(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned,
               BOOL& result);

DWORD Arg(const void* in, DWORD inSize, DWORD absent) {
  if (!in || inSize < 4) return absent;
  DWORD v;
  std::memcpy(&v, in, 4);
  return v;
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

BOOL Control(HANDLE h, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
             DWORD* returned, bool& handled) {
  auto& d = drv();
  std::unique_lock<std::mutex> lk(d.m);
  if (!h || h != d.open) {
    handled = false;
    return FALSE;
  }
  const HANDLE port = d.port;
  switch (code) {
    case toolbar::kRead: {
      if (!out || outSize == 0) return Fail(ERROR_INVALID_PARAMETER);
      const bool any = WaitFor(lk, h, Arg(in, inSize, INFINITE),
                               [&] { return !d.connected || !d.received.empty(); });
      if (d.open != h) return Fail(ERROR_INVALID_HANDLE);
      if (!d.connected) return Fail(ERROR_DEVICE_NOT_CONNECTED);
      if (!any) return Fail(ERROR_TIMEOUT);
      const DWORD n = std::min<DWORD>(outSize, static_cast<DWORD>(d.received.size()));
      std::memcpy(out, d.received.data(), n);
      d.received.erase(0, n);
      if (returned) *returned = n;
      return TRUE;
    }
    case toolbar::kWrite: {
      if (!in || inSize == 0) return Fail(ERROR_INVALID_PARAMETER);
      if (port == INVALID_HANDLE_VALUE) return Fail(ERROR_INVALID_HANDLE);
      if (!d.connected) return Fail(ERROR_DEVICE_NOT_CONNECTED);
      lk.unlock();
      DWORD done = 0;
      BOOL ok;
      {
        std::lock_guard<std::mutex> g(d.writeLock);
        ok = WriteFile(port, in, inSize, &done, nullptr);
      }
      const DWORD err = ok ? 0 : GetLastError();
      if (returned) *returned = done;
      if (ok && done) return TRUE;
      lk.lock();
      d.connected = false;
      SetCommMask(port, 0);
      d.changed.notify_all();
      return Fail(err ? err : ERROR_WRITE_FAULT);
    }
    case toolbar::kPurge:
      PurgeComm(port, PURGE_RXCLEAR | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_TXABORT);
      d.received.clear();
      return TRUE;
    case toolbar::kSetReadTimeout: {
      if (!in || inSize < 4 || port == INVALID_HANDLE_VALUE) return Fail(ERROR_INVALID_PARAMETER);
      d.readTimeoutMs = Arg(in, inSize, 0);
      return TRUE;
    }
    case toolbar::kWaitForLink:
      return WaitFor(lk, h, Arg(in, inSize, INFINITE), [&] { return d.connected; }) ? TRUE : FALSE;
    default: {
      BOOL answer = FALSE;
      if (ShellCode(code, in, inSize, out, outSize, returned, answer)) return answer;
      return Fail(ERROR_INVALID_PARAMETER);
    }
  }
}

HANDLE Open(LPCWSTR name, DWORD, DWORD, DWORD, DWORD) {
  std::u16string n(name);
  for (auto& c : n) c = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  if (n != u"SHL0:") {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  auto& d = drv();
  std::lock_guard<std::mutex> g(d.m);
  if (d.open) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return INVALID_HANDLE_VALUE;
  }
  const char* line = std::getenv("TREK_SHL0_LINE");
  const std::u16string portName = ce::from_utf8(line && *line ? line : "COM3:");
  HANDLE port = CreateFileW(portName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (port == INVALID_HANDLE_VALUE) return INVALID_HANDLE_VALUE;
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (GetCommState(port, &dcb)) {
    dcb.fBinary = 1;
    SetCommState(port, &dcb);
  }
  EscapeCommFunction(port, SETDTR);
  HANDLE h = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!h) {
    CloseHandle(port);
    return INVALID_HANDLE_VALUE;
  }
  d.open = h;
  d.port = port;
  d.connected = false;
  d.stop = false;
  d.received.clear();
  d.readTimeoutMs = 2000;
  d.line = std::thread(LineMain, port);
  return h;
}

void Close(HANDLE h) {
  auto& d = drv();
  std::thread line;
  HANDLE port;
  {
    std::lock_guard<std::mutex> g(d.m);
    if (!h || h != d.open) return;
    d.open = nullptr;
    d.stop = true;
    d.connected = false;
    port = d.port;
    d.port = INVALID_HANDLE_VALUE;
    line = std::move(d.line);
    d.changed.notify_all();
  }
  PurgeComm(port, PURGE_RXABORT);  // a line read returns at once
  if (line.joinable()) line.join();
  EscapeCommFunction(port, CLRDTR);
  CloseHandle(port);
}

const bool g_installed = [] {
  ce::DeviceIoHooks io{};
  io.read = [](HANDLE h, void*, DWORD, DWORD*, bool& handled) -> BOOL {
    std::lock_guard<std::mutex> g(drv().m);
    handled = h && h == drv().open;
    return Fail(ERROR_INVALID_FUNCTION);  // the stream has control requests only
  };
  io.write = [](HANDLE h, const void*, DWORD, DWORD*, bool& handled) -> BOOL {
    std::lock_guard<std::mutex> g(drv().m);
    handled = h && h == drv().open;
    return Fail(ERROR_INVALID_FUNCTION);
  };
  io.close = Close;
  ce::add_device_driver(u"SHL", Open, io, Control);
  return true;
}();

}  // namespace ce::toolbar_impl

bool ce::toolbar::RunHandshake(HandshakeLine& line, uint32_t& changes) {
  using namespace toolbar_impl;
  if (!line.Carrier()) {
    line.Pause(kSliceMs);
    return false;
  }
  line.Pause(100);  // the carrier must stay
  // Counted once the carrier is up: a count taken while it was still down
  // would take the PC's own arrival for a drop right after the handshake,
  // and the PC, already past its answer, would never answer another.
  changes = line.CarrierChanges();
  if (!line.Carrier()) return false;
  // Stale bytes go before the sync word: a purge after it could discard
  // the word itself while it still waits in the line.
  line.Purge();
  if (!line.Write(kSyncWord, 8)) return false;
  line.SetReadTimeout(kHandshakeReadMs);
  for (int attempt = 0; attempt < kHandshakeEnqAttempts && !line.Stopping(); ++attempt) {
    if (!line.Write(&kEnq, 1)) return false;
    // What follows the ACK is the PC's first frame: kept, not purged.
    for (uint8_t b = 0; line.ReadByte(b);)
      if (b == kAck) return true;
    if (!line.Carrier()) return false;
  }
  line.Write(kSyncWordReversed, 8);
  return false;
}
