// Streams and the stream registry. A stream cuts what its endpoint received
// into link messages, never trusting a length beyond the bytes it holds.
#include "link/stream.h"

#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <cstring>
#include <new>

#include "link/sbin.h"
#include "link/deviceserver.h"
#include "link/serialendpoint.h"
#include "link/usbcarrier.h"
#include "link/usbendpoint.h"

namespace {
std::atomic<linkwire::UsbCarrierFactory*> g_UsbCarrier{nullptr};
linkwire::UsbCarrierFactory* UsbCarrier() { return g_UsbCarrier.load(); }
}  // namespace

void linkwire::SetUsbCarrierFactory(UsbCarrierFactory* factory) { g_UsbCarrier.store(factory); }

// ---- window list ------------------------------------------------------------

ovnCStreamVirtual::~ovnCStreamVirtual() {
  std::lock_guard lk(m_WindowMutex);
  while (m_pWindows) {
    WindowNode* n = m_pWindows;
    m_pWindows = n->pNext;
    delete n;
  }
}

void ovnCStreamVirtual::EnableNotify(HWND window, unsigned char flag) {
  std::lock_guard lk(m_WindowMutex);
  for (WindowNode* n = m_pWindows; n; n = n->pNext)
    if (n->hWindow == window) n->bEnabled = flag;
}

void ovnCStreamVirtual::AddWindow(HWND window, unsigned char enabled) {
  std::lock_guard lk(m_WindowMutex);
  auto* n = new (std::nothrow) WindowNode{enabled, window, m_pWindows};
  if (n) m_pWindows = n;
}

void ovnCStreamVirtual::RemoveWindow(HWND window) {
  std::lock_guard lk(m_WindowMutex);
  for (WindowNode** pp = &m_pWindows; *pp;) {
    if ((*pp)->hWindow == window) {
      WindowNode* dead = *pp;
      *pp = dead->pNext;
      delete dead;
    } else {
      pp = &(*pp)->pNext;
    }
  }
}

void ovnCStreamVirtual::PostToWindows(UINT message, WPARAM wParam, LPARAM lParam) {
  std::lock_guard lk(m_WindowMutex);
  for (WindowNode* n = m_pWindows; n; n = n->pNext)
    if (n->bEnabled) PostMessageW(n->hWindow, message, wParam, lParam);
}

// ---- registry -------------------------------------------------------------------

ovnCStreamRegistry::ovnCStreamRegistry()
    : m_uConnect(RegisterWindowMessageW(u"ON_STREAM_CONNECT")),
      m_uDisconnect(RegisterWindowMessageW(u"ON_STREAM_DISCONNECT")),
      m_uReceive(RegisterWindowMessageW(u"ON_STREAM_RECEIVE")),
      m_uSend(RegisterWindowMessageW(u"ON_STREAM_SEND")) {}

ovnCStreamRegistry& ovnCStreamRegistry::Get() {
  // Never destroyed: endpoint threads may still look streams up at exit.
  static ovnCStreamRegistry* r = new ovnCStreamRegistry;
  return *r;
}

void ovnCStreamRegistry::AddAll(ovnCStream* s) {
  std::lock_guard lk(m_Mutex);
  s->m_pNextAll = m_pAll;
  m_pAll = s;
  if (s->GetNumber() >= 0 && s->GetNumber() < 256) m_aTable[s->GetNumber()] = s;
}

void ovnCStreamRegistry::RemoveAll(ovnCStream* s) {
  std::lock_guard lk(m_Mutex);
  for (ovnCStream** pp = &m_pAll; *pp; pp = &(*pp)->m_pNextAll) {
    if (*pp == s) {
      *pp = s->m_pNextAll;
      break;
    }
  }
  s->m_pNextAll = nullptr;
  LONG n = s->GetNumber();
  if (n >= 0 && n < 256 && m_aTable[n] == s) {
    m_aTable[n] = nullptr;
    // Another stream of the same number takes the slot back.
    for (ovnCStream* o = m_pAll; o; o = o->m_pNextAll)
      if (o->GetNumber() == n) m_aTable[n] = o;
  }
}

void ovnCStreamRegistry::AddOpen(ovnCStream* s) {
  std::lock_guard lk(m_Mutex);
  ovnCStream** pp = &m_pOpen;
  for (; *pp; pp = &(*pp)->m_pNextOpen)
    if (*pp == s) return;
  s->m_pNextOpen = nullptr;
  *pp = s;
}

void ovnCStreamRegistry::RemoveOpen(ovnCStream* s) {
  std::lock_guard lk(m_Mutex);
  for (ovnCStream** pp = &m_pOpen; *pp; pp = &(*pp)->m_pNextOpen) {
    if (*pp == s) {
      *pp = s->m_pNextOpen;
      break;
    }
  }
  s->m_pNextOpen = nullptr;
}

bool ovnCStreamRegistry::IsOpenListed(ovnCStream* s) {
  std::lock_guard lk(m_Mutex);
  for (ovnCStream* o = m_pOpen; o; o = o->m_pNextOpen)
    if (o == s) return true;
  return false;
}

ovnCStream* ovnCStreamRegistry::FirstOpen() {
  std::lock_guard lk(m_Mutex);
  return m_pOpen;
}

ovnCStream* ovnCStreamRegistry::ByNumber(LONG number) {
  std::lock_guard lk(m_Mutex);
  if (number < 0 || number > 255) return nullptr;
  return m_aTable[number];
}

ovnCStream* ovnCStreamRegistry::ByAddress(const char* address) {
  std::lock_guard lk(m_Mutex);
  if (!address) return nullptr;
  for (ovnCStream* s = m_pAll; s; s = s->m_pNextAll)
    if (std::strcmp(s->GetAddress(), address) == 0) return s;
  return nullptr;
}

ovnCStream* ovnCStreamRegistry::OpenByName(const char* name) {
  std::lock_guard lk(m_Mutex);
  if (!name) return nullptr;
  for (ovnCStream* s = m_pOpen; s; s = s->m_pNextOpen)
    if (s->GetName() && std::strcmp(s->GetName(), name) == 0) return s;
  return nullptr;
}

ovnCStream* ovnCStreamRegistry::OpenByNumber(LONG number) {
  std::lock_guard lk(m_Mutex);
  for (ovnCStream* s = m_pOpen; s; s = s->m_pNextOpen)
    if (s->GetNumber() == number) return s;
  return nullptr;
}

// ---- stream ------------------------------------------------------------------------

ovnCStream::ovnCStream(LONG number, unsigned char flag) : m_lNumber(number), m_bFlag(flag) {
  m_pReceive = static_cast<unsigned char*>(std::calloc(2 * static_cast<size_t>(kCapacity), 1));
  if (!m_pReceive) throw std::bad_alloc();
  char name[32];
  std::snprintf(name, sizeof name, "#%u", static_cast<unsigned>(number));
  SetName(name);
  ovnCStreamRegistry::Get().AddAll(this);
}

ovnCStream::~ovnCStream() {
  auto& reg = ovnCStreamRegistry::Get();
  reg.RemoveAll(this);
  reg.RemoveOpen(this);
  Shutdown();
  std::free(m_pszName);
  std::free(m_pReceive);
}

void ovnCStream::SetName(const char* name) {
  std::free(m_pszName);
  m_pszName = name ? strdup(name) : nullptr;
}

void ovnCStream::SetAddress(const char* address) {
  std::snprintf(m_szAddress, sizeof m_szAddress, "%s", address ? address : "");
}

void ovnCStream::SetMode(const char* letters) {
  m_dwFlags &= 0x10;
  for (; letters && *letters; ++letters) {
    switch (*letters) {
      case 'S': m_dwFlags |= 0x1; break;
      case 'C': m_dwFlags |= 0x2; break;
      case 'r': m_dwFlags |= 0x4; break;
      case 'w': m_dwFlags |= 0x8; break;
      case 'V': m_dwFlags |= 0x40; break;
      case 'W': m_dwFlags |= 0x80; break;
      case 'U': m_dwFlags |= 0x100; break;
      case 'B': m_dwFlags |= 0x200; break;
      default: break;
    }
  }
}

void ovnCStream::GetMode(char* out, size_t cap) const {
  if (!out || !cap) return;
  static const struct {
    DWORD bit;
    char letter;
  } kOrder[] = {{0x1, 'S'},   {0x2, 'C'},   {0x40, 'V'}, {0x80, 'W'},
                {0x100, 'U'}, {0x200, 'B'}, {0x4, 'r'},  {0x8, 'w'}};
  size_t n = 0;
  for (auto& o : kOrder)
    if ((m_dwFlags & o.bit) && n + 1 < cap) out[n++] = o.letter;
  out[n] = 0;
}

ovnCStream* ovnCStream::CreatePeerStream() { return new (std::nothrow) ovnCStream(-1); }
ovnCStreamIO* ovnCStream::CreateClient() { return new (std::nothrow) ovnCClient; }
ovnCStreamIO* ovnCStream::CreateServer() { return new (std::nothrow) ovnCServer; }

int ovnCStream::Open(const char* address) {
  std::lock_guard lk(m_OpenMutex);
  if (m_pEndpoint && m_pEndpoint->IsOpen()) {
    ++m_dwOpenCount;
    return 0;
  }
  // A stream whose endpoint went down is opened afresh.
  if (m_pEndpoint) {
    ovnCStreamIO* old = m_pEndpoint;
    m_pEndpoint = nullptr;
    old->Close();
    delete old;
  }
  m_dwOpenCount = 0;
  SetAddress(address);
  ovnSStreamSettings settings;
  if (!linkwire::ParseAddress(address, settings)) return -1;
  ovnCStreamIO* endpoint = nullptr;
  int rc = -1;
  switch (settings.lKind) {
    case kStreamTcpClient: {
      endpoint = CreateClient();
      auto* c = dynamic_cast<ovnCClient*>(endpoint);
      if (!endpoint) return -1;
      // The endpoint's thread may deliver before Connect returns.
      endpoint->SetOwner(this);
      m_pEndpoint = endpoint;
      rc = c ? c->Connect(settings) : -1;
      break;
    }
    case kStreamTcpServer: {
      endpoint = CreateServer();
      auto* s = dynamic_cast<ovnCServer*>(endpoint);
      if (!endpoint) return -1;
      endpoint->SetOwner(this);
      m_pEndpoint = endpoint;
      rc = s ? s->Open(settings) : -1;
      break;
    }
    case kStreamUsbDevice: {
      if (linkwire::UsbCarrierFactory* carrier = UsbCarrier()) {
        endpoint = carrier->Open();
        if (!endpoint) return -1;
        endpoint->SetOwner(this);
        m_pEndpoint = endpoint;
        carrier->Start(endpoint);
        rc = 0;
        break;
      }
      auto* usb = new (std::nothrow) ovnCStreamIOUSB;
      if (!usb) return -1;
      endpoint = usb;
      endpoint->SetOwner(this);
      m_pEndpoint = endpoint;
      rc = usb->Open(settings);
      break;
    }
    case kStreamSerial: {
      auto* serial = new (std::nothrow) ovnCStreamIOSerial;
      if (!serial) return -1;
      endpoint = serial;
      endpoint->SetOwner(this);
      m_pEndpoint = endpoint;
      rc = serial->Open(settings);
      break;
    }
    case kStreamSerialServer:
    case kStreamBtServer:
    case kStreamUsbServer: {
      auto* server = settings.lKind == kStreamUsbServer
                         ? static_cast<ovnCDeviceServer*>(new (std::nothrow) ovnCUSBServer)
                         : new (std::nothrow) ovnCSerialServer;
      if (!server) return -1;
      endpoint = server;
      endpoint->SetOwner(this);
      m_pEndpoint = endpoint;
      rc = server->Open(settings);
      break;
    }
    default: return -1;
  }
  if (rc != 0) {
    m_pEndpoint = nullptr;
    endpoint->SetOwner(nullptr);
    delete endpoint;
    return rc;
  }
  m_dwHeld = 0;
  m_pEndpoint = endpoint;
  char rebuilt[1024];
  linkwire::BuildAddress(settings, rebuilt, sizeof rebuilt);
  SetAddress(rebuilt);
  OnOpened();
  ++m_dwOpenCount;
  return 0;
}

void ovnCStream::Shutdown() {
  {
    std::lock_guard lk(m_OpenMutex);
    if (m_dwOpenCount > 1) m_dwOpenCount = 1;
  }
  Close();
}

void ovnCStream::AttachEndpoint(ovnCStreamIO* endpoint) {
  std::lock_guard lk(m_OpenMutex);
  m_pEndpoint = endpoint;
  if (endpoint) endpoint->SetOwner(this);
  m_dwOpenCount = endpoint ? 1 : 0;
}

int ovnCStream::Close() {
  ovnCStreamIO* endpoint = nullptr;
  {
    std::lock_guard lk(m_OpenMutex);
    if (m_dwOpenCount > 0 && --m_dwOpenCount > 0) return 0;
    endpoint = m_pEndpoint;
    m_pEndpoint = nullptr;
  }
  if (!endpoint) return 0;
  // Outside the lock: closing joins the endpoint's thread, which may be
  // waiting for this stream's handlers.
  int rc = endpoint->Close();
  delete endpoint;
  return rc;
}

int ovnCStream::WriteRaw(const unsigned char* data, DWORD length) {
  std::lock_guard lk(m_OpenMutex);
  if (!m_pEndpoint) return 0;
  return m_pEndpoint->Write(data, length, 0, 20);
}

DWORD ovnCStream::ReadRaw(unsigned char* out, DWORD size) {
  // Called from the endpoint's own thread: no lock (Close joins it).
  ovnCStreamIO* e = m_pEndpoint;
  return e ? e->Read(out, size) : 0;
}

int ovnCStream::SendText(const char* text, DWORD length) {
  {
    std::lock_guard lk(m_OpenMutex);
    if (!m_pEndpoint || !m_pEndpoint->IsOpen()) return 0;
  }
  ovnCMessage m(ovnCMessage::kPending, ovnCMessage::kNMEA, 255);
  m.Set(text, length);
  return WriteMessage(&m);
}

int ovnCStream::WriteMessage(const ovnCMessage* message) {
  if (!message) return 0;
  std::lock_guard lk(m_OpenMutex);
  if (!m_pEndpoint || !m_pEndpoint->IsOpen()) return 0;
  // Header and data go out in one write, so messages of writers on other
  // threads never interleave.
  DWORD n = message->GetLength();
  unsigned char* all = static_cast<unsigned char*>(std::malloc(linkwire::kMessageHeaderSize + n));
  if (!all) return -1;
  std::memcpy(all, message->GetHeader(), linkwire::kMessageHeaderSize);
  if (n) std::memcpy(all + linkwire::kMessageHeaderSize, message->GetData(), n);
  int w = m_pEndpoint->Write(all, linkwire::kMessageHeaderSize + n, 0, 20);
  std::free(all);
  return w == static_cast<int>(linkwire::kMessageHeaderSize + n) ? 0 : -1;
}

void ovnCStream::OnDataReady(bool framed) {
  ovnCStreamIO* e = m_pEndpoint;
  if (!e) return;
  if (framed) {
    DWORD got = e->Read(m_pReceive, m_dwCapacity - 1);
    DWORD at = 0;
    while (at < got) {
      ovnCMessage m;
      // The message must lie within the bytes read, else the rest of this
      // read is dropped.
      if (!m.SetMessageIn(reinterpret_cast<const char*>(m_pReceive + at), got - at)) break;
      DWORD raw = m.GetRawSize();
      OnMessage(&m);
      at += raw;
    }
    m_dwHeld = 0;
    return;
  }
  m_dwHeld = 0;
  DWORD got = e->Read(m_pReceive, m_dwCapacity - 1);
  if (!got) return;
  m_pReceive[got] = 0;
  m_dwHeld = got;
  DWORD sentence = got;
  // One whole "$...\r\n" sentence is text; anything else is binary.
  bool text = ScanSentence(reinterpret_cast<const char*>(m_pReceive), sentence) == 1 &&
              sentence == got && got >= 2 && m_pReceive[got - 2] == '\r';
  ovnCMessage m(ovnCMessage::kValid, text ? ovnCMessage::kNMEA : ovnCMessage::kBinary);
  m.Set(m_pReceive, got);
  OnMessage(&m);
}

bool ovnCStream::IsClient() { return m_pEndpoint ? m_pEndpoint->IsClient() : false; }
bool ovnCStream::IsServer() { return m_pEndpoint ? m_pEndpoint->IsServer() : false; }
int ovnCStream::GetStateValue() { return m_pEndpoint ? m_pEndpoint->GetStateValue() : 0; }
void ovnCStream::Idle() {
  if (m_pEndpoint) m_pEndpoint->Idle();
}

void ovnCStream::Discard(DWORD n) {
  if (n > m_dwHeld) n = m_dwHeld;
  std::memmove(m_pReceive, m_pReceive + n, m_dwHeld - n);
  m_dwHeld -= n;
}

int ovnCStream::ScanSentence(const char* text, DWORD& length) {
  if (!text || length == 0 || !*text) return -1;
  if (text[0] != '$') return 0;
  bool quoted = false;
  for (DWORD i = 0; i < length; ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c == 0) return -1;
    if (c == '\n') {
      length = i + 1;
      return 1;
    }
    if (c == '\t' || c == '\r') continue;
    if (c < 0x20) return 0;
    if (c >= 0x80 && !quoted) return 0;
    if (c == '"') quoted = !quoted;
  }
  return -1;
}

int ovnCStream::ScanFrame(DWORD& consumed, DWORD& frameLength) {
  consumed = frameLength = 0;
  if (m_dwHeld == 0) return -1;
  DWORD used = 0, outLen = 0;
  const DWORD held = m_dwHeld;
  int16_t r = ovnCSBINMessage::DecodeSBIN(m_pReceive, held, used, m_pReceive + kCapacity, outLen);
  switch (r) {
    case 1:
    case 4:
      consumed = used;
      frameLength = outLen;
      return r == 1 ? 1 : 0;
    case 5: consumed = used; return 2;
    case -1: return m_dwHeld >= kCapacity - 1 ? 0 : -1;
    default: return 0;
  }
}
