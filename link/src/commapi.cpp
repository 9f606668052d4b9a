// The link API object, its stream class and the data manager dialogue.
#include "link/commapi.h"

#include <ce/clock.h>

#include <ce/process.h>
#include <ce/utf.h>
#include <ce/winsock.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "scan.h"

using linkwire::detail::Scanner;

namespace linkwire {

namespace {
std::atomic<WORD> g_port_override{0};
}

WORD DataManagerPort() {
  if (WORD p = g_port_override.load()) return p;
  if (const char* env = std::getenv("LINKHUB_PORT"); env && *env) {
    uint32_t v = 0;
    if (Scanner(env).U32(v) && v > 0 && v < 65536) return static_cast<WORD>(v);
  }
  return kDataManagerNumber;
}

void SetDataManagerPort(WORD port) { g_port_override.store(port); }

}  // namespace linkwire

// ---- stream -----------------------------------------------------------------------

ovnCCommStream::ovnCCommStream(LONG number, ovnCCommAPI* owner)
    : ovnCStream(number), m_pOwner(owner), m_dwHandle(static_cast<DWORD>(number)) {}

void ovnCCommStream::OnMessage(const ovnCMessage* message) {
  std::lock_guard lk(m_Mutex);
  if (m_pOwner) m_pOwner->HandleMessage(this, message);
}

void ovnCCommStream::OnMessageSent(const ovnCMessage* message) {
  std::lock_guard lk(m_Mutex);
  if (m_pOwner && GetNumber() != linkwire::kDataManagerNumber)
    m_pOwner->NotifyEvent(ovnCCommAPI::kEvSend, m_dwHandle, message);
}

void ovnCCommStream::OnConnectionLost() {
  std::lock_guard lk(m_Mutex);
  if (m_pOwner) m_pOwner->NotifyEvent(ovnCCommAPI::kEvDisconnect, m_dwHandle, nullptr);
}

void ovnCCommStream::OnStateEvent() {
  std::lock_guard lk(m_Mutex);
  if (m_pOwner) m_pOwner->NotifyEvent(ovnCCommAPI::kEvState, m_dwHandle, nullptr);
}

// ---- connection list ------------------------------------------------------------------

void ovnSConnectionNode::SetPort(WORD port) {
  if (record.dwKind != 1 || !record.dwFlags) return;
  record.dwFlags &= ~1u;
  record.wPort = port;
  record.dwFlags |= 1u;
  char number[8];
  std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(port));
  size_t used = strnlen(record.szName, sizeof record.szName - 1);
  record.szName[used] = 0;
  std::strncat(record.szName, number, sizeof record.szName - 1 - used);
  std::memset(szText, 0, sizeof szText);
}

void ovnSConnectionNode::StepBaud() {
  if (record.dwKind != 1 || !record.dwFlags) return;
  static const DWORD kCycle[] = {9600, 4800, 19200, 2400, 38400, 1200, 57600, 300, 115200};
  DWORD next = 9600;
  for (size_t i = 0; i < std::size(kCycle); ++i)
    if (kCycle[i] == record.dwBaud) next = kCycle[(i + 1) % std::size(kCycle)];
  record.dwFlags &= ~0x10u;
  record.dwBaud = next;
  record.dwFlags |= 0x10u;
  std::memset(szText, 0, sizeof szText);
}

// ---- link API object ---------------------------------------------------------------------

ovnCCommAPI::ovnCCommAPI(const unsigned char& side) : m_bSide(side) {
  std::snprintf(m_szHost, sizeof m_szHost, "localhost");
  WSADATA data;
#ifdef OVN_DEVICE_BUILD
  if (WSAStartup(MAKEWORD(1, 1), &data) == 0 && data.wVersion != MAKEWORD(1, 1)) WSACleanup();
#else
  if (WSAStartup(MAKEWORD(2, 2), &data) == 0) m_hIdle = CreateEventW(nullptr, TRUE, TRUE, nullptr);
#endif
  ovnCStreamRegistry::Get();
}

ovnCCommAPI::~ovnCCommAPI() {
  if (m_pLink) {
    ovnCCommStream* l = m_pLink;
    m_pLink = nullptr;
    l->SetCommOwner(nullptr);
    delete l;
  }
  {
    std::lock_guard lk(m_QueueMutex);
    while (m_pQueue) {
      Event* e = m_pQueue;
      m_pQueue = e->next;
      delete e->message;
      delete e;
    }
  }
  FreeConnectionList();
  // Streams this object still owns stop reporting to it.
  ovnCStreamRegistry::Get().ForEachOpen([this](ovnCStream* s) {
    if (auto* c = dynamic_cast<ovnCCommStream*>(s); c && c->GetCommOwner() == this)
      c->SetCommOwner(m_pPreviousOwner);
  });
  if (m_hIdle) CloseHandle(m_hIdle);
#ifndef OVN_DEVICE_BUILD
  if (m_hIdle) WSACleanup();
#endif
}

void ovnCCommAPI::FreeConnectionList() {
  while (m_pConnections) {
    ovnSConnectionNode* n = m_pConnections;
    m_pConnections = n->pNext;
    delete n;
  }
}

void ovnCCommAPI::SetState(BYTE s) {
  // The state changes before the idle event fires: a waiter that wakes
  // must read the new state.
  BYTE before = m_bState.exchange(s);
  if (s != before && m_hIdle) {
    if (s == kIdle)
      SetEvent(m_hIdle);
    else
      ResetEvent(m_hIdle);
  }
  if (!Holding()) Drain();
}

void ovnCCommAPI::AddQueuedEvent(BYTE kind, DWORD handle, const ovnCMessage* message) {
  auto* e = new (std::nothrow) Event{kind, handle, message ? message->Clone() : nullptr, nullptr};
  if (!e) return;
  std::lock_guard lk(m_QueueMutex);
  Event** pp = &m_pQueue;
  while (*pp) pp = &(*pp)->next;
  *pp = e;
}

void ovnCCommAPI::NotifyEvent(BYTE kind, DWORD handle, const ovnCMessage* message) {
  AddQueuedEvent(kind, handle, message);
  if (!Holding()) Drain();
}

void ovnCCommAPI::Drain() {
  {
    std::lock_guard lk(m_QueueMutex);
    // One drainer at a time keeps the order; it takes what others add.
    if (m_bDraining) return;
    m_bDraining = true;
  }
  for (;;) {
    Event* e;
    {
      std::lock_guard lk(m_QueueMutex);
      e = Holding() ? nullptr : m_pQueue;
      if (!e) {
        m_bDraining = false;
        return;
      }
      m_pQueue = e->next;
    }
    Dispatch(e);
    delete e->message;
    delete e;
  }
}

void ovnCCommAPI::Dispatch(Event* e) {
  switch (e->kind) {
    case kEvReceive: OnReceive(e->message); break;
    case kEvSend: OnSend(e->message); break;
    case kEvDisconnect: OnDisconnect(); break;
    case kEvReconnect: OnReconnect(); break;
    case kEvState: OnStateEvent(); break;
    default: break;
  }
}

void ovnCCommAPI::WaitReply(DWORD timeoutMs) {
  ovnCTimePicker timer(timeoutMs);
  while (m_bState != kIdle && !timer.TimeOut()) {
    if (m_hIdle) {
      DWORD left = timeoutMs - timer.GetDuration();
      WaitForSingleObject(m_hIdle, left < 10 ? left : 10);
    } else {
      Sleep(10);
    }
  }
  if (m_bState != kIdle) Set(-1, kIdle);
}

void ovnCCommAPI::SendControl(const char* text) {
  if (!m_pLink) return;
  m_pLink->SendText(text, static_cast<DWORD>(std::strlen(text)));
}

unsigned char ovnCCommAPI::Run(const char* commandLine, WORD show, bool wait,
                               void (*callback)(void*)) {
  if (!commandLine || std::strlen(commandLine) > 259) return 0;
  std::u16string line = ce::from_utf8(commandLine);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = show;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return 0;
  CloseHandle(pi.hThread);
  bool ok = true;
  if (wait) {
    for (;;) {
      DWORD w = WaitForSingleObject(pi.hProcess, 1);
      if (w == WAIT_OBJECT_0) break;
      if (w != WAIT_TIMEOUT) {
        ok = false;
        break;
      }
      if (callback) callback(nullptr);
    }
  }
  CloseHandle(pi.hProcess);
  return ok ? 1 : 0;
}

LONG ovnCCommAPI::Initialize(const char* host) {
  Terminate();
  m_pLink = new (std::nothrow) ovnCCommStream(linkwire::kDataManagerNumber, this);
  if (!m_pLink) return -1;
  // The host field holds 13 characters; a longer text is cut.
  std::snprintf(m_szHost, sizeof m_szHost, "%s", host ? host : "localhost");
  char address[linkwire::kAddressChars];
  const unsigned port = linkwire::DataManagerPort();
  std::snprintf(address, sizeof address, "/dev/client/%s/%u", m_szHost, port);
  LONG first = m_pLink->Open(address);
  if (first == 0) return 0;
  if (!std::strstr(m_szHost, "localhost")) return first;
  char command[64];
#ifdef OVN_DEVICE_BUILD
  const char* program = "LinkhubWinCE.exe";
#else
  const char* program = "Linkhub.exe";
#endif
  if (port == linkwire::kDataManagerNumber)
    std::snprintf(command, sizeof command, "%s", program);
  else
    std::snprintf(command, sizeof command, "%s -port %u", program, port);
  if (Run(command, SW_SHOW, false, nullptr)) {
    // The program needs a moment to listen. The device waits a fixed
    // second; here it is tried every 50 ms for up to 5 s, as a loaded host
    // may take longer to start a program.
    ovnCTimePicker timer(5000);
    LONG second = -1;
    do {
      Sleep(50);
      second = m_pLink->Open(address);
    } while (second != 0 && !timer.TimeOut());
    if (second == 0) return 0;
    delete m_pLink;
    m_pLink = nullptr;
    return second;
  }
  delete m_pLink;
  m_pLink = nullptr;
  return first;
}

void ovnCCommAPI::Terminate() {
  if (!m_pLink) return;
  ovnCCommStream* l = m_pLink;
  m_pLink = nullptr;
  l->SetCommOwner(nullptr);
  delete l;
}

ovnCCommStream* ovnCCommAPI::FindStream(DWORD handle) const {
  auto& reg = ovnCStreamRegistry::Get();
  if (m_pLink) {
    ovnCCommStream* found = nullptr;
    reg.ForEachOpen([&](ovnCStream* s) {
      auto* c = dynamic_cast<ovnCCommStream*>(s);
      if (!found && c && c != m_pLink && c->GetHandle() == handle) found = c;
    });
    return found;
  }
  if (auto* s = dynamic_cast<ovnCCommStream*>(reg.ByNumber(static_cast<LONG>(handle)))) return s;
  // Streams numbered above the table (every TCP connection: its number
  // follows the port) are found among the open streams, else they could
  // never be written or closed.
  ovnCCommStream* found = nullptr;
  if (handle > 255) {
    reg.ForEachOpen([&](ovnCStream* s) {
      auto* c = dynamic_cast<ovnCCommStream*>(s);
      if (!found && c && c->GetHandle() == handle) found = c;
    });
  }
  return found;
}

DWORD ovnCCommAPI::OpenConnection(const char* connection, LONG* status) {
  m_dwHandle = 0;
  m_dwLastHandle = 0;
  auto fail = [&](LONG st) {
    Set(st, kIdle);
    if (status) *status = st;
    return 0u;
  };
  if (m_bState != kIdle) return fail(-1);
  char address[linkwire::kAddressChars];
  WORD number = 0;
  if (m_pLink) {
    if (!linkwire::MapManaged(connection, address, sizeof address, number)) return fail(-1);
    char text[linkwire::kAddressChars + 48];
    std::snprintf(text, sizeof text, "$POVN,DATA,MANAGER,SERVER,CREATE,%s\r\n", address);
    Set(0, kWaitSocketId);
    SendControl(text);
    WaitReply(3000);
    if (status) *status = m_lStatus;
    return m_dwHandle;
  }
  if (!linkwire::MapDirect(connection, m_szHost, address, sizeof address, number)) return fail(-1);
  auto& reg = ovnCStreamRegistry::Get();
  ovnCCommStream* stream = nullptr;
  {
    std::lock_guard lk(reg.Mutex());
    stream = dynamic_cast<ovnCCommStream*>(reg.OpenByName(connection));
    if (!stream) {
      LONG top = number;
      reg.ForEachOpen([&](ovnCStream* s) {
        if (s->GetNumber() > top) top = s->GetNumber();
      });
      stream = new (std::nothrow) ovnCCommStream(top + 1, this);
      if (!stream) return fail(-1);
      stream->SetName(connection);
      stream->SetAddress(address);
      stream->SetMode("Crw");
      stream->SetFlag10(true);
      reg.AddOpen(stream);
    }
  }
  LONG rc = stream->Open(address);
  if (rc != 0) {
    if (stream->GetOpenCount() == 0) {
      reg.RemoveOpen(stream);
      delete stream;
    }
    return fail(rc);
  }
  ovnCCommAPI* before = stream->GetCommOwner();
  if (before && before != this) {
    m_pPreviousOwner = before;
    stream->SetCommOwner(this);
  }
  SetHandle(stream->GetHandle());
  Set(0, kIdle);
  if (status) *status = 0;
  return m_dwHandle;
}

void ovnCCommAPI::OnSocketId(WORD error, WORD socketNumber, const char* name) {
  if (error != 0) {
    Set(-1, kIdle);
    return;
  }
  char address[linkwire::kAddressChars];
  std::snprintf(address, sizeof address, "/dev/client/%s/%u", m_szHost,
                static_cast<unsigned>(socketNumber));
  auto& reg = ovnCStreamRegistry::Get();
  ovnCCommStream* stream = nullptr;
  {
    std::lock_guard lk(reg.Mutex());
    stream = dynamic_cast<ovnCCommStream*>(reg.OpenByName(name));
    if (!stream) {
      LONG top = socketNumber;
      reg.ForEachOpen([&](ovnCStream* s) {
        if (s->GetNumber() > top) top = s->GetNumber();
      });
      stream = new (std::nothrow) ovnCCommStream(top + 1, this);
      if (!stream) {
        Set(-1, kIdle);
        return;
      }
      stream->SetName(name);
      stream->SetAddress(address);
      stream->SetMode("Crw");
      stream->SetFlag10(true);
      reg.AddOpen(stream);
    }
  }
  stream->SetHandle(socketNumber);
  SetHandle(socketNumber);
  LONG rc = stream->Open(address);
  if (rc != 0) {
    if (stream->GetOpenCount() == 0) {
      reg.RemoveOpen(stream);
      delete stream;
    }
  } else if (ovnCStreamIO* e = stream->GetEndpoint()) {
    e->SetRelay(true);
    SetSenderID(static_cast<DWORD>(e->GetStateValue()));
  }
  Set(rc, kIdle);
}

LONG ovnCCommAPI::Write(ovnCMessage* message) {
  if (!message) return -1;
  ovnCCommStream* stream = FindStream(m_dwHandle);
  if (!stream) return -1;
  if (!m_pLink) {
    const DWORD n = message->GetLength();
    int w = stream->WriteRaw(message->GetData(), n);
    return w >= 0 && static_cast<DWORD>(w) == n ? 0 : -1;
  }
  message->SetSender(m_bSide);
  return stream->WriteMessage(message);
}

int ovnCCommAPI::GetPendingCount() const {
  ovnCCommStream* stream = FindStream(m_dwHandle);
  ovnCStreamIO* e = stream ? stream->GetEndpoint() : nullptr;
  return e ? e->GetPendingCount() : 0;
}

int ovnCCommAPI::TakeWaiting() {
  ovnCCommStream* stream = FindStream(m_dwHandle);
  ovnCStreamIO* e = stream ? stream->GetEndpoint() : nullptr;
  return e ? e->Pump(0) : -1;
}

void ovnCCommAPI::CloseConnection() {
  ovnCCommStream* stream = FindStream(m_dwHandle);
  if (m_pPreviousOwner && stream) stream->SetCommOwner(m_pPreviousOwner);
  m_pPreviousOwner = nullptr;
  if (!stream) return;
  stream->Close();
  if (stream->GetOpenCount() == 0) {
    ovnCStreamRegistry::Get().RemoveOpen(stream);
    delete stream;
    m_dwHandle = 0;
    m_dwLastHandle = 0;
  }
  OnDisconnect();
}

#ifndef OVN_DEVICE_BUILD

void ovnCCommAPI::KillConnection() {
  DWORD handle = m_dwHandle;
  CloseConnection();
  if (!m_pLink) {
    Set(0, kIdle);
    return;
  }
  if (m_bState != kIdle) {
    Set(-1, kIdle);
    return;
  }
  char text[64];
  std::snprintf(text, sizeof text, "$POVN,DATA,MANAGER,SERVER,DELETE,%u\r\n",
                static_cast<unsigned>(handle & 0xFFFF));
  Set(0, kWaitStatus);
  SendControl(text);
  WaitReply(3000);
}

void ovnCCommAPI::LaunchConnectionWizard() {
  if (!m_pLink || m_bState != kIdle) {
    Set(-1, kIdle);
    return;
  }
  SendControl("$POVN,DATA,MANAGER,LAUNCH,WIZARD\r\n");
  Set(0, kIdle);
}

DWORD ovnCCommAPI::GetConnectedDevicesCount() {
  m_dwConnectionCount = 0;
  if (!m_pLink || m_bState != kIdle) {
    Set(-1, kIdle);
    return 0;
  }
  Set(0, kWaitCount);
  SendControl("$POVN,DATA,MANAGER,COUNT\r\n");
  WaitReply(3000);
  if (m_lStatus == -1 || m_dwConnectionCount == 0) return m_dwConnectionCount;
  FreeConnectionList();
  Set(0, kWaitSettings);
  SendControl("$POVN,DATA,MANAGER,QUERY\r\n");
  WaitReply(3000);
  return m_dwConnectionCount;
}

void ovnCCommAPI::GetConnectedDevices(DWORD index, ovnSConnectionSettings* record) {
  if (!record || index >= m_dwConnectionCount) return;
  ovnSConnectionNode* n = m_pConnections;
  for (DWORD i = 0; n && i < index; ++i) n = n->pNext;
  if (n)
    *record = n->record;
  else
    std::memset(record, 0, 4);
}

unsigned char ovnCCommAPI::WaitForIdle(DWORD timeoutMs) {
  if (!m_hIdle) return m_bState == kIdle;
  // An endpoint that delivers on this thread wakes it once per reply,
  // without the hand-over from its reader thread through the idle event.
  // Its waits run on real time: under the virtual clock the event serves.
  constexpr DWORD kSliceMs = 100;
  if (m_bState != kIdle && !ce::virtual_clock_active()) {
    ovnCCommStream* stream = FindStream(m_dwHandle);
    ovnCStreamIO* e = stream ? stream->GetEndpoint() : nullptr;
    const uint64_t start = ce::clock_now_ms();
    while (e && m_bState != kIdle && !ce::virtual_clock_active()) {
      const uint64_t spent = ce::clock_now_ms() - start;
      if (timeoutMs != INFINITE && spent >= timeoutMs) return 0;
      const DWORD left = timeoutMs == INFINITE ? INFINITE : static_cast<DWORD>(timeoutMs - spent);
      if (e->Pump(left < kSliceMs ? left : kSliceMs) < 0) break;
    }
    if (m_bState == kIdle) return 1;
    const uint64_t spent = ce::clock_now_ms() - start;
    if (timeoutMs != INFINITE)
      timeoutMs = spent >= timeoutMs ? 0 : static_cast<DWORD>(timeoutMs - spent);
  }
  return WaitForSingleObject(m_hIdle, timeoutMs) == WAIT_OBJECT_0 ? 1 : 0;
}

#endif

unsigned char ovnCCommAPI::SearchHoldaneIdentification(DWORD) {
#ifndef OVN_DEVICE_BUILD
  if (!m_pLink || m_bState != kIdle) {
    Set(-1, kIdle);
    return 0;
  }
#else
  if (m_bState != kIdle) {
    Set(-1, kIdle);
    return 0;
  }
#endif
  static const char kAsk[] = "$PDAS,UNIT\r\n";
  ovnCMessage m(ovnCMessage::kValid, ovnCMessage::kNMEA, 255);
  m.Set(kAsk, sizeof kAsk - 1);
  Set(0, kWaitIdentification);
  Write(&m);
  WaitReply(3000);
  return m_lStatus == 0 ? 1 : 0;
}

void ovnCCommAPI::SetConnectionSettings(WORD count, WORD index, const char* name,
                                        const char* address) {
  if (count == 0) {
    SetState(kIdle);
    return;
  }
  auto* node = new (std::nothrow) ovnSConnectionNode{};
  if (node) {
    ovnSConnectionSettings& r = node->record;
    std::snprintf(r.szName, sizeof r.szName, "%s", name ? name : "");
    ovnSStreamSettings s;
    if (linkwire::ParseAddress(address, s)) {
      static const char kParity[] = "NEOMS";
      switch (s.lKind) {
        case kStreamTcpServer:
          r.dwKind = 32;
          r.wIdentifier = s.wNumber;
          break;
        case kStreamSerialServer: {
          r.dwKind = 1;
          r.dwFlags = 0x3F;
          r.wIdentifier = s.wNumber;
          r.wPort = s.wPort;
          r.dwBaud = s.dwBaud;
          r.wDataBits = s.wDataBits;
          r.wStopBits = static_cast<WORD>(s.dStopBits);
          // The record keeps parity as a code, as the connection string
          // builder reads it.
          const char* at = std::strchr(kParity, s.cParity);
          r.bParity = at && s.cParity ? static_cast<BYTE>(at - kParity) : 0;
          r.bFlow = static_cast<BYTE>(s.cFlow);
          break;
        }
        case kStreamUsbServer:
          r.dwKind = 2;
          r.wIdentifier = s.wNumber;
          if (s.lUsbSubtype == kUsbSerial) {
            r.wPort = s.wPort;
            r.dwFlags = 1;
          }
          break;
        case kStreamBtServer:
          r.dwKind = 4;
          r.wIdentifier = s.wNumber;
          r.wPort = s.wPort;
          r.dwFlags = 1;
          break;
        default: break;
      }
    }
    node->pNext = m_pConnections;
    m_pConnections = node;
  }
  if (index >= count) SetState(kIdle);
}

bool ovnCCommAPI::HandleControl(const char* text) {
  {
    Scanner sc(text);
    uint16_t err, sock;
    char name[256];
    if (m_bState == kWaitSocketId && sc.Lit("$POVN,DATA,MANAGER,SOCKET_ID,") && sc.U16(err) &&
        sc.Lit(",") && sc.U16(sock) && sc.Lit(",") && sc.Until(name, sizeof name, "\r\n")) {
      OnSocketId(err, sock, name);
      return true;
    }
  }
  {
    Scanner sc(text);
    uint16_t n;
    if (m_bState == kWaitCount && sc.Lit("$POVN,DATA,MANAGER,COUNT,") && sc.U16(n)) {
      m_dwConnectionCount = n;
      SetState(kIdle);
      return true;
    }
  }
  {
    Scanner sc(text);
    uint16_t count, index;
    char name[64], address[linkwire::kAddressChars];
    if (m_bState == kWaitSettings && sc.Lit("$POVN,DATA,MANAGER,") && sc.U16(count) &&
        sc.Lit(",") && sc.U16(index) && sc.Lit(",") && sc.Until(name, sizeof name, ",") &&
        sc.Lit(",") && sc.Until(address, sizeof address, "\r\n")) {
      SetConnectionSettings(count, index, name, address);
      return true;
    }
  }
  {
    Scanner sc(text);
    uint16_t n;
    if (m_bState == kWaitStatus && sc.Lit("$POVN,DATA,MANAGER,SERVER,STATUS,") && sc.U16(n)) {
      Set(n, kIdle);
      return true;
    }
  }
  {
    Scanner sc(text);
    uint16_t n;
    if (sc.Lit("$POVN,DATA,MANAGER,DISCONNECTION,") && sc.U16(n) && n == m_dwLastHandle) {
      if (m_bState != kIdle) Set(-1, kIdle);
      NotifyEvent(kEvDisconnect, n, nullptr);
      return true;
    }
  }
  {
    Scanner sc(text);
    uint16_t n;
    if (sc.Lit("$POVN,DATA,MANAGER,RECONNECTION,") && sc.U16(n) && n == m_dwLastHandle) {
      NotifyEvent(kEvReconnect, n, nullptr);
      return true;
    }
  }
  return false;
}

void ovnCCommAPI::HandleMessage(ovnCCommStream* stream, const ovnCMessage* message) {
  const BYTE kind = message->GetSender() == m_bSide ? kEvSend : kEvReceive;
  if (stream->GetNumber() != linkwire::kDataManagerNumber || stream != m_pLink) {
    if (m_bState == kWaitIdentification && message->IsNMEA()) {
      std::string text(reinterpret_cast<const char*>(message->GetData()), message->GetLength());
      Scanner sc(text.c_str());
      uint32_t id;
      if (sc.Lit("$PDAS,UNIT,") && sc.U32(id)) SetState(kIdle);
    }
    NotifyEvent(kind, stream->GetHandle(), message);
    return;
  }
  if (!message->IsNMEA()) return;
  std::string text(reinterpret_cast<const char*>(message->GetData()), message->GetLength());
  if (!HandleControl(text.c_str())) NotifyEvent(kind, stream->GetHandle(), message);
}
