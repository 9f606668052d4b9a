#include "link/serialendpoint.h"

#include <ce/serial.h>
#include <ce/utf.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

#ifndef OVN_DEVICE_BUILD
constexpr DWORD kDropAfterSeconds = 10;
#endif

std::u16string PortName(const char* name) {
  std::string n = name;
  if (!n.empty() && n.back() != ':') n += ':';
  return ce::from_utf8(n);
}

}  // namespace

ovnCStreamIOSerial::ovnCStreamIOSerial() { SetFramed(false); }

ovnCStreamIOSerial::~ovnCStreamIOSerial() {
  Close();
  if (m_hWake) CloseHandle(m_hWake);
}

int ovnCStreamIOSerial::Open(const ovnSStreamSettings& settings) {
  Close();
  const std::u16string name = PortName(settings.szDeviceName);
  HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    std::snprintf(m_szError, sizeof m_szError, "%s:%d, error %u name '%s'", __FILE__, __LINE__,
                  static_cast<unsigned>(GetLastError()), settings.szDeviceName);
    return -1;
  }
  m_hPort = h;
  if (Configure(settings) != 0) {
    CloseHandle(m_hPort);
    m_hPort = INVALID_HANDLE_VALUE;
    return -1;
  }
  if (!m_hWake) m_hWake = CreateSemaphoreW(nullptr, 0, 1000, nullptr);
  m_bClosing = false;
  m_Reader = std::thread([this] { ReaderMain(); });
  m_Writer = std::thread([this] { WriterMain(); });
  return 0;
}

int ovnCStreamIOSerial::Configure(const ovnSStreamSettings& settings) {
  if (m_hPort == INVALID_HANDLE_VALUE) {
    std::snprintf(m_szError, sizeof m_szError, "%s:%d, no device", __FILE__, __LINE__);
    return -1;
  }
  m_Settings = settings;
  auto fail = [&](int line) {
    std::snprintf(m_szError, sizeof m_szError, "%s:%d, error %u", __FILE__, line,
                  static_cast<unsigned>(GetLastError()));
    return -1;
  };
  // The platform's ports keep no driver queue sizes: nothing to set there.
  if (!PurgeComm(m_hPort, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT))
    return fail(__LINE__);
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(m_hPort, &dcb)) return -1;
  dcb.BaudRate = settings.dwBaud;
  dcb.ByteSize = static_cast<BYTE>(settings.wDataBits);
  dcb.StopBits = settings.dStopBits == 1.0   ? ONESTOPBIT
                 : settings.dStopBits == 1.5 ? ONE5STOPBITS
                                             : TWOSTOPBITS;
  switch (settings.cParity) {
    case 'E': dcb.Parity = EVENPARITY; break;
    case 'O': dcb.Parity = ODDPARITY; break;
    case 'M': dcb.Parity = MARKPARITY; break;
    case 'S': dcb.Parity = SPACEPARITY; break;
    default: dcb.Parity = NOPARITY; break;
  }
#ifndef OVN_DEVICE_BUILD
  dcb.fBinary = 1;
  dcb.fParity = 0;
  dcb.fOutxDsrFlow = 0;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fOutX = 0;
  dcb.fInX = 0;
  const bool hardware = settings.cFlow == 'H';
  dcb.fOutxCtsFlow = hardware ? 1 : 0;
  dcb.fRtsControl = hardware ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
  dcb.XonChar = 0x11;
  dcb.XoffChar = 0x13;
  dcb.XonLim = 2048;
  dcb.XoffLim = 512;
#endif
  if (!SetCommState(m_hPort, &dcb)) return fail(__LINE__);
  if (!SetCommMask(m_hPort, EV_RXCHAR)) return fail(__LINE__);
  // Reads hand out what is there without waiting.
  COMMTIMEOUTS t{MAXDWORD, 0, 0, 0, 0};
  SetCommTimeouts(m_hPort, &t);
  return 0;
}

int ovnCStreamIOSerial::Write(const unsigned char* data, DWORD length, int, DWORD) {
  if (m_hPort == INVALID_HANDLE_VALUE || !data) return 0;
  const DWORD chunk = m_Settings.dwOutQueue ? m_Settings.dwOutQueue : 10000;
  DWORD queued = 0;
  const DWORD now = GetTickCount() / 1000;
  for (DWORD at = 0; at < length; at += chunk) {
    const DWORD n = length - at < chunk ? length - at : chunk;
    Node node;
    try {
      node.data.assign(data + at, data + at + n);
    } catch (const std::bad_alloc&) {
      break;
    }
    node.stamp = now;
    ovnCLockGuard g(m_QueueLock);
#ifndef OVN_DEVICE_BUILD
    // The writer is too slow or blocked: what waited too long goes.
    while (!m_Queue.empty() && node.stamp - m_Queue.front().stamp > kDropAfterSeconds) {
      m_dwQueued -= static_cast<DWORD>(m_Queue.front().data.size());
      m_Queue.pop_front();
    }
#endif
    m_Queue.push_back(std::move(node));
    m_dwQueued += n;
    queued += n;
  }
  if (m_hWake) ReleaseSemaphore(m_hWake, 1, nullptr);
  return static_cast<int>(queued);
}

int ovnCStreamIOSerial::GetPendingCount() {
  ovnCLockGuard g(m_QueueLock);
  return static_cast<int>(m_dwQueued);
}

void ovnCStreamIOSerial::WriterMain() {
  while (!m_bClosing) {
    WaitForSingleObject(m_hWake, INFINITE);
    if (m_bClosing) break;
    for (;;) {
      Node node;
      {
        ovnCLockGuard g(m_QueueLock);
        if (m_Queue.empty()) break;
        node = std::move(m_Queue.front());
        m_Queue.pop_front();
        m_dwQueued -= static_cast<DWORD>(node.data.size());
      }
      DWORD done = 0;
      // Write errors are not the caller's: the next node goes out all the same.
      WriteFile(m_hPort, node.data.data(), static_cast<DWORD>(node.data.size()), &done, nullptr);
    }
  }
}

void ovnCStreamIOSerial::ReaderMain() {
  while (!m_bClosing) {
    DWORD events = 0;
    if (!WaitCommEvent(m_hPort, &events, nullptr)) break;
    if (m_bClosing) break;
    if (events & EV_RXCHAR) OnDataReady();
  }
}

DWORD ovnCStreamIOSerial::Read(unsigned char* out, DWORD size) {
  if (m_hPort == INVALID_HANDLE_VALUE) return 0;
  DWORD total = 0;
  while (total < size) {
    DWORD got = 0;
    if (!ReadFile(m_hPort, out + total, size - total, &got, nullptr) || got == 0) break;
    total += got;
  }
  return total;
}

int ovnCStreamIOSerial::Close() {
  if (m_hPort == INVALID_HANDLE_VALUE) return 0;
  m_bClosing = true;
  SetCommMask(m_hPort, 0);  // wakes the reader
  PurgeComm(m_hPort, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT);
  {
    ovnCLockGuard g(m_QueueLock);
    m_Queue.clear();
    m_dwQueued = 0;
  }
  if (m_hWake) ReleaseSemaphore(m_hWake, 1, nullptr);
  if (m_Writer.joinable()) m_Writer.join();
  if (m_Reader.joinable()) {
    if (m_Reader.get_id() == std::this_thread::get_id())
      m_Reader.detach();
    else
      m_Reader.join();
  }
  CloseHandle(m_hPort);
  m_hPort = INVALID_HANDLE_VALUE;
  return 0;
}
