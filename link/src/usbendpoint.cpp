#include "link/usbendpoint.h"

#include <ce/serial.h>
#include <ce/utf.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifndef OVN_DEVICE_BUILD
#include <ce/setupapi.h>
#include <ce/usbmessages.h>

#include "link/usbque.h"

const GUID GUID_CLASS_KSD = {
    0x44C998DD, 0x64EC, 0x48BB, {0xBE, 0xBF, 0x03, 0x9E, 0x7C, 0x6C, 0x6E, 0x11}};
#endif

namespace {

constexpr DWORD kHandshakeAttempts = 5;
constexpr DWORD kAttemptPauseMs = 400;
constexpr DWORD kIdleRounds = 3;  // the PC gives up on a silent device

// Port names reach the comm calls with their colon.
std::u16string PortName(const char* name) {
  std::string n = name;
  if (!n.empty() && n.back() != ':') n += ':';
  return ce::from_utf8(n);
}

#ifndef OVN_DEVICE_BUILD
constexpr DWORD kQueueCarrierWaitMs = 2000;

// The PC's side of a USB queue: the device's USB function on a cable that
// carries whole messages.
class ovnCUppCablePort : public ovnCUppPort {
 public:
  ~ovnCUppCablePort() override {
    m_End.Cancel();
    m_End.Close();
  }
  bool Open(const std::string& host) {
    return m_End.Open(host) && m_End.WaitCarrier(kQueueCarrierWaitMs);
  }
  DWORD WriteMessage(const uint8_t* data, DWORD length) override {
    return m_End.Write(data, length);
  }
  DWORD ReadMessage(uint8_t* buffer, DWORD capacity, DWORD* got, DWORD waitMs) override {
    return m_End.Read(buffer, capacity, got, waitMs);
  }

 private:
  ce::UsbMessageEnd m_End;
};
#endif

}  // namespace

ovnCStreamIOUSB::ovnCStreamIOUSB() { SetFramed(false); }

ovnCStreamIOUSB::~ovnCStreamIOUSB() { Close(); }

#ifndef OVN_DEVICE_BUILD
bool ovnCStreamIOUSB::IsOpen() const { return m_hDevice != INVALID_HANDLE_VALUE || m_pPort; }
#else
bool ovnCStreamIOUSB::IsOpen() const { return m_pWire != nullptr; }
#endif

#ifndef OVN_DEVICE_BUILD

bool ovnCStreamIOUSB::FindDevicePath(char* buffer, DWORD size, bool keepReference) {
  HDEVINFO set = SetupDiGetClassDevsW(&GUID_CLASS_KSD, nullptr, nullptr,
                                      DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HANDLE_VALUE) return false;
  bool found = false;
  SP_DEVICE_INTERFACE_DATA data{};
  data.cbSize = sizeof data;
  DWORD need = 0;
  if (SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_CLASS_KSD, 0, &data)) {
    SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &need, nullptr);
    std::vector<unsigned char> raw(need + sizeof(WCHAR));
    auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(raw.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    if (need && SetupDiGetDeviceInterfaceDetailW(set, &data, detail, need, nullptr, nullptr)) {
      std::string path = ce::to_utf8(detail->DevicePath);
      if (!keepReference) {
        const size_t cut = path.rfind('\\');
        if (cut != std::string::npos && cut > 3) path.resize(cut);
      }
      if (path.size() < size) {
        std::memcpy(buffer, path.c_str(), path.size() + 1);
        found = true;
      }
    }
  }
  SetupDiDestroyDeviceInfoList(set);
  return found;
}

void ovnCStreamIOUSB::ModelOf(const char* path, char model[5]) {
  std::strcpy(model, "0000");
  const char* first = std::strchr(path, '#');
  const char* second = first ? std::strchr(first + 1, '#') : nullptr;
  if (!second) return;
  const char* third = second + 1;
  const char* end = std::strchr(third, '#');
  const size_t n = end ? static_cast<size_t>(end - third) : std::strlen(third);
  if (n > 4) {
    std::memcpy(model, third, 4);
    model[4] = 0;
  }
}

DWORD ovnCStreamIOUSB::FrameSizeFor(const char* path) {
  // Tokens split at '#', '\', '/', '_' and '&' ('&' no longer splits from
  // the product identifier on).
  std::string vid, pid;
  std::string token;
  bool afterPid = false;
  std::string* want = nullptr;
  auto flush = [&] {
    if (want && want->empty()) {
      *want = token;
      want = nullptr;
    } else if (token == "vid" || token == "VID") {
      want = &vid;
    } else if (token == "pid" || token == "PID") {
      want = &pid;
      afterPid = true;
    }
    token.clear();
  };
  for (const char* p = path; *p; ++p) {
    const char c = *p;
    if (c == '#' || c == '\\' || c == '/' || c == '_' || (c == '&' && !(afterPid && !want))) {
      flush();
    } else {
      token += c;
    }
  }
  flush();
  auto same = [](const std::string& a, const char* b) {
    return b && *b && a.size() == std::strlen(b) &&
           std::equal(a.begin(), a.end(), b, [](char x, char y) {
             return std::tolower(static_cast<unsigned char>(x)) ==
                    std::tolower(static_cast<unsigned char>(y));
           });
  };
  const char* makerVid = std::getenv("LINK_MAKER_VID");
  const char* makerPid = std::getenv("LINK_MAKER_PID");
  return same(pid, makerVid) || same(pid, makerPid) ? ovnCProtocol::kSmallFrame
                                                    : ovnCProtocol::kMaxFrame;
}

int ovnCStreamIOUSB::Open(const ovnSStreamSettings& settings) {
  Close();
  switch (settings.lUsbSubtype) {
    case kUsbSerial: return OpenSerial(settings);
    case kUsbKsd: return OpenHandshake(settings);
    case kUsbKsdQueue: return OpenQueue(settings) == 0 ? 0 : OpenHandshake(settings);
    default: return -1;
  }
}

int ovnCStreamIOUSB::OpenQueue(const ovnSStreamSettings& settings) {
  char path[256] = {};
  if (settings.szDeviceName[0])
    std::snprintf(path, sizeof path, "%s", settings.szDeviceName);
  else if (!FindDevicePath(path, sizeof path, true))
    return -1;
  const std::string host = ce::usb_interface_host(ce::from_utf8(path));
  auto port = std::make_unique<ovnCUppCablePort>();
  if (host.empty() || !port->Open(host)) return -1;
  char model[5];
  ModelOf(path, model);
  auto* protocol = new ovnCUsbQueProtocol(model);
  if (!protocol->Connect(port.get())) {
    delete protocol;  // ends what it launched while the cable is still there
    return -1;
  }
  m_pPort = std::move(port);
  m_pProtocol = protocol;
  m_Settings = settings;  // no port settings on a queue
  return 0;
}

int ovnCStreamIOUSB::OpenSerial(const ovnSStreamSettings& settings) {
  const std::u16string name = PortName(settings.szDeviceName);
  HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    std::snprintf(m_szError, sizeof m_szError, "%s:%d, error %u name '%s'", __FILE__, __LINE__,
                  static_cast<unsigned>(GetLastError()), settings.szDeviceName);
    return -1;
  }
  m_hDevice = h;
  m_pWire = new ovnCSerialWire(h);
  auto* protocol = new ovnCProtocol(m_pWire, ovnCProtocol::kMaxFrame);
  protocol->SetIdleRounds(kIdleRounds);
  m_pProtocol = protocol;
  if (Configure(settings) != 0) {
    Close();
    return -1;
  }
  return 0;
}

int ovnCStreamIOUSB::OpenHandshake(const ovnSStreamSettings& settings) {
  char path[256] = {};
  if (settings.szDeviceName[0]) {
    std::snprintf(path, sizeof path, "%s", settings.szDeviceName);
    if (settings.lUsbSubtype == kUsbKsdQueue) {  // the queue's path keeps its reference
      char* cut = std::strrchr(path, '\\');
      if (cut && cut > path + 3) *cut = 0;
    }
  } else if (!FindDevicePath(path, sizeof path, false)) {
    return -1;
  }
  DWORD lastError = 0;
  for (DWORD attempt = 0; attempt < kHandshakeAttempts; ++attempt) {
    Sleep(kAttemptPauseMs);
    HANDLE h = ce::open_device_interface(ce::from_utf8(path));
    if (h == INVALID_HANDLE_VALUE) {
      lastError = GetLastError();
      continue;
    }
    auto* wire = new ovnCSerialWire(h);
    auto* protocol = new ovnCProtocol(wire, FrameSizeFor(path));
    protocol->SetIdleRounds(kIdleRounds);
    if (linkwire::RespondToSync(*wire)) {
      m_hDevice = h;
      m_pWire = wire;
      m_pProtocol = protocol;
      Configure(settings);
      return 0;
    }
    delete protocol;
    delete wire;  // drops DTR
    CloseHandle(h);
  }
  return lastError ? static_cast<int>(lastError) : -1;
}

int ovnCStreamIOUSB::Configure(const ovnSStreamSettings& settings) {
  if (m_hDevice == INVALID_HANDLE_VALUE) {
    std::snprintf(m_szError, sizeof m_szError, "%s:%d, no device", __FILE__, __LINE__);
    return -1;
  }
  m_Settings = settings;
  if (settings.lUsbSubtype != kUsbSerial && m_pWire) {
    m_pWire->Purge();
    m_pWire->Configure(settings.dwBaud, 2000, 4096, 4096);
    return 0;
  }
  if (!PurgeComm(m_hDevice, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT)) {
    std::snprintf(m_szError, sizeof m_szError, "%s:%d, error %u", __FILE__, __LINE__,
                  static_cast<unsigned>(GetLastError()));
    return -1;
  }
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(m_hDevice, &dcb)) return -1;
  dcb.BaudRate = settings.dwBaud;
  if (!SetCommState(m_hDevice, &dcb) || !SetCommMask(m_hDevice, EV_RXCHAR)) {
    std::snprintf(m_szError, sizeof m_szError, "%s:%d, error %u", __FILE__, __LINE__,
                  static_cast<unsigned>(GetLastError()));
    return -1;
  }
  if (m_pWire) m_pWire->SetReadTimeout(2000);
  return 0;
}

int ovnCStreamIOUSB::Write(const unsigned char* data, DWORD length, int, DWORD) {
  std::lock_guard<std::mutex> g(m_Lock);
  if (!m_pProtocol) return 0;
  DWORD sent = 0;
  if (!m_pProtocol->Send(data, length, &sent)) return 0;
  if (m_Response.size() < kResponseCapacity) m_Response.resize(kResponseCapacity);
  DWORD n = 0;
  if (!m_pProtocol->Receive(m_Response.data(), kResponseCapacity, &n)) return 0;
  m_dwResponse = n;
  OnDataReady();
  return static_cast<int>(sent);
}

DWORD ovnCStreamIOUSB::Read(unsigned char* out, DWORD size) {
  if (!m_pProtocol) return 0;
  const DWORD n = m_dwResponse < size ? m_dwResponse : size;
  if (n) std::memcpy(out, m_Response.data(), n);
  return m_dwResponse;
}

int ovnCStreamIOUSB::Close() {
  if (m_hDevice == INVALID_HANDLE_VALUE && !m_pProtocol) return 0;
  std::lock_guard<std::mutex> g(m_Lock);
  delete m_pProtocol;
  m_pProtocol = nullptr;
  m_pPort.reset();
  if (m_pWire) m_pWire->Purge();
  delete m_pWire;
  m_pWire = nullptr;
  if (m_hDevice != INVALID_HANDLE_VALUE) {
    SetCommMask(m_hDevice, 0);
    PurgeComm(m_hDevice, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT);
    CloseHandle(m_hDevice);
  }
  m_hDevice = INVALID_HANDLE_VALUE;
  m_dwResponse = 0;
  return 0;
}

#else  // the device's endpoint

int ovnCStreamIOUSB::Open(const ovnSStreamSettings& settings) {
  Close();
  switch (settings.lUsbSubtype) {
    case kUsbSerial: {
      const std::u16string name = PortName(settings.szDeviceName);
      HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             0, nullptr);
      if (h == INVALID_HANDLE_VALUE) return -1;
      m_hDevice = h;
      m_pWire = new ovnCSerialWire(h);
      m_pProtocol = new ovnCProtocol(m_pWire, ovnCProtocol::kMaxFrame);
      break;
    }
    case kUsbWceUsbSh:
    case kUsbKsd: {
      HANDLE h = CreateFileW(u"SHL0:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                             nullptr);
      if (h == INVALID_HANDLE_VALUE) return -1;
      m_pWire = new ovnCShlWire(h);
      m_pProtocol = new ovnCProtocol(m_pWire, ovnCProtocol::kMaxFrame);
      break;
    }
    case kUsbKsdQueue: {
      auto* wire = new ovnCQueueWire;
      if (!wire->Connect()) {
        delete wire;
        return -1;
      }
      m_pWire = wire;
      m_pProtocol = new ovnCQueueProtocol(wire);
      break;
    }
    default: return -1;
  }
  m_Settings = settings;
  m_Message.resize(kResponseCapacity);
  m_bClosing = false;
  m_Reader = std::thread([this] { ReaderMain(); });
  return 0;
}

void ovnCStreamIOUSB::ReaderMain() {
  while (!m_bClosing) OnDataReady();
}

DWORD ovnCStreamIOUSB::Read(unsigned char* out, DWORD size) {
  if (!m_pWire || !m_pProtocol || m_bClosing) return 0;
  if (!m_pWire->Connect()) return 0;
  DWORD n = 0;
  if (!m_pProtocol->Receive(out, size, &n)) {
    m_pWire->Reset();
    if (!m_bClosing) OnStateEvent();
    return 0;
  }
  return n;
}

int ovnCStreamIOUSB::Write(const unsigned char* data, DWORD length, int, DWORD) {
  if (!m_pWire || !m_pProtocol) return 0;
  DWORD sent = 0;
  if (!m_pProtocol->Send(data, length, &sent)) {
    OnStateEvent();
    return 0;
  }
  return static_cast<int>(sent);
}

int ovnCStreamIOUSB::Close() {
  if (!m_pWire) return 0;
  m_bClosing = true;
  m_pWire->Cancel();
  // The reader ends its receive when the line goes quiet or the carrier goes.
  if (m_Reader.joinable() && m_Reader.get_id() != std::this_thread::get_id()) m_Reader.join();
  delete m_pProtocol;
  m_pProtocol = nullptr;
  delete m_pWire;
  m_pWire = nullptr;
  if (m_hDevice != INVALID_HANDLE_VALUE) {
    PurgeComm(m_hDevice, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT);
    CloseHandle(m_hDevice);
  }
  m_hDevice = INVALID_HANDLE_VALUE;
  OnConnectionLost();
  return 0;
}

#endif
