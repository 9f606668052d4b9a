// Endpoints, worker threads and the TCP server, peer and client.
// Reassembly takes a message only when it starts with the magic and states
// a total within 17..131200 bytes; anything else drops the connection.
#include "link/streamio.h"

#include <ce/bytes.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "link/stream.h"
#include "scan.h"

// ---- lock ------------------------------------------------------------------

namespace {
ovnCLock* g_locks[50];
ovnCThread* g_threads[50];
std::mutex g_tables;
}  // namespace

ovnCLock::ovnCLock(int index) : m_iIndex(index) {
  m_hSemaphore = CreateSemaphoreW(nullptr, 1, 1, nullptr);
  if (index >= 0 && index < 50) {
    std::lock_guard lk(g_tables);
    g_locks[index] = this;
  }
}

ovnCLock::~ovnCLock() {
  if (m_iIndex >= 0 && m_iIndex < 50) {
    std::lock_guard lk(g_tables);
    if (g_locks[m_iIndex] == this) g_locks[m_iIndex] = nullptr;
  }
  if (m_hSemaphore) CloseHandle(m_hSemaphore);
}

void ovnCLock::Lock() { WaitForSingleObject(m_hSemaphore, INFINITE); }
void ovnCLock::Unlock() { ReleaseSemaphore(m_hSemaphore, 1, nullptr); }

ovnCLock* ovnCLock::At(int index) {
  std::lock_guard lk(g_tables);
  return index >= 0 && index < 50 ? g_locks[index] : nullptr;
}

// ---- thread -------------------------------------------------------------------

ovnCThread::ovnCThread(const char* name, double priority, DWORD value1, DWORD value2, int index)
    : m_dwValue1(value1), m_dwValue2(value2), m_iIndex(index) {
  std::snprintf(m_szName, sizeof m_szName, "%s", name ? name : "");
  m_dPriority = priority < 0.0 ? 0.0 : priority > 1.0 ? 1.0 : priority;
  if (index >= 0 && index < 50) {
    std::lock_guard lk(g_tables);
    g_threads[index] = this;
  }
}

ovnCThread::~ovnCThread() {
  if (m_iIndex >= 0 && m_iIndex < 50) {
    std::lock_guard lk(g_tables);
    if (g_threads[m_iIndex] == this) g_threads[m_iIndex] = nullptr;
  }
  if (m_hThread && !IsCurrent()) Terminate();
}

ovnCThread* ovnCThread::At(int index) {
  std::lock_guard lk(g_tables);
  return index >= 0 && index < 50 ? g_threads[index] : nullptr;
}

int ovnCThread::PriorityFor(double p) {
  static const int kMap[7] = {THREAD_PRIORITY_IDLE,         THREAD_PRIORITY_LOWEST,
                              THREAD_PRIORITY_BELOW_NORMAL, THREAD_PRIORITY_NORMAL,
                              THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_HIGHEST,
                              THREAD_PRIORITY_TIME_CRITICAL};
  if (p < 0.0) p = 0.0;
  if (p > 1.0) p = 1.0;
  return kMap[static_cast<int>(std::floor(6.0 * p))];
}

void ovnCThread::SetPriority(double p) {
  m_dPriority = p < 0.0 ? 0.0 : p > 1.0 ? 1.0 : p;
  if (m_hThread) SetThreadPriority(m_hThread, PriorityFor(m_dPriority));
}

DWORD ovnCThread::Entry(LPVOID self) {
  auto* t = static_cast<ovnCThread*>(self);
  t->Run();
  if (t->m_bDeleteOnExit.load()) {
    // Nobody joins a thread that ended its own endpoint.
    if (t->m_hThread) CloseHandle(t->m_hThread);
    t->m_hThread = nullptr;
    delete t;
  }
  return 0;
}

int ovnCThread::Start() {
  if (m_hThread) return 0;
  DWORD id = 0;
  HANDLE h = CreateThread(nullptr, 0, &ovnCThread::Entry, this, CREATE_SUSPENDED, &id);
  if (!h) return -1;
  m_hThread = h;
  m_dwThreadId = id;
  SetThreadPriority(h, PriorityFor(m_dPriority));
  m_bRunning = true;
  // A thread that ends its own endpoint deletes this object: nothing here
  // may touch it once the thread runs.
  ResumeThread(h);
  return 0;
}

int ovnCThread::StartFor(ovnCStreamIO* endpoint, double priority) {
  m_pEndpoint.store(endpoint);
  SetPriority(priority);
  return Start();
}

bool ovnCThread::IsCurrent() const { return m_hThread && GetCurrentThreadId() == m_dwThreadId; }

int ovnCThread::Terminate() {
  if (!m_hThread) return 0;
  if (!IsCurrent()) WaitForSingleObject(m_hThread, 10000);
  CloseHandle(m_hThread);
  m_hThread = nullptr;
  m_bRunning = false;
  return 0;
}

int ovnCThread::Suspend() {
  if (m_hThread) SuspendThread(m_hThread);
  m_bRunning = false;
  return 0;
}

int ovnCThread::Resume() {
  if (m_hThread) ResumeThread(m_hThread);
  m_bRunning = true;
  return 0;
}

// ---- socket holder ---------------------------------------------------------------

void ovnSSocket::Attach(SOCKET s) {
  m_hSocket = s;
  ULONG blocking = 0;
  if (s != INVALID_SOCKET) ioctlsocket(s, static_cast<LONG>(FIONBIO), &blocking);
}

void ovnSSocket::Close() {
  if (m_hSocket == INVALID_SOCKET) return;
  SOCKET s = m_hSocket;
  m_hSocket = INVALID_SOCKET;
  shutdown(s, SD_BOTH);
  closesocket(s);
}

int ovnSSocket::Receive(char* buffer, int size) {
  if (m_hSocket == INVALID_SOCKET) return -1;
  return recv(m_hSocket, buffer, size, 0);
}

int ovnSSocket::Send(const char* data, int length, int retries, DWORD delayMs) {
  if (m_hSocket == INVALID_SOCKET) return -1;
  int total = 0;
  while (total < length) {
    int n = send(m_hSocket, data + total, length - total, 0);
    if (n == SOCKET_ERROR) {
      if (retries <= 0) return -1;
      Sleep(delayMs);
      --retries;
      continue;
    }
    total += n;
    if (!(m_dwFlags & 1)) break;
  }
  return total;
}

// ---- endpoint base --------------------------------------------------------------

ovnCStreamIO::ovnCStreamIO() { m_szError[0] = 0; }
ovnCStreamIO::~ovnCStreamIO() = default;

void ovnCStreamIO::OnDataReady() {
  if (m_pOwner) m_pOwner->OnDataReady(m_bFramed);
}
void ovnCStreamIO::OnConnectionLost() {
  if (m_pOwner) m_pOwner->OnConnectionLost();
}
void ovnCStreamIO::OnStateEvent() {
  if (m_pOwner) m_pOwner->OnStateEvent();
}

void ovnCStreamIO::NotifyConnect(ovnCStream* peerStream, ovnCStream* serverStream) {
  if (m_pOwner)
    m_pOwner->PostToWindows(ovnCStreamRegistry::Get().MsgConnect(),
                            reinterpret_cast<WPARAM>(peerStream),
                            reinterpret_cast<LPARAM>(serverStream));
}
void ovnCStreamIO::NotifyDisconnect(ovnCStream* serverStream) {
  if (m_pOwner)
    m_pOwner->PostToWindows(ovnCStreamRegistry::Get().MsgDisconnect(), 0,
                            reinterpret_cast<LPARAM>(serverStream));
}
void ovnCStreamIO::NotifyReceive(ovnCStream* serverStream) {
  if (m_pOwner)
    m_pOwner->PostToWindows(ovnCStreamRegistry::Get().MsgReceive(), 0,
                            reinterpret_cast<LPARAM>(serverStream));
}
void ovnCStreamIO::NotifySend(ovnCStream* serverStream) {
  if (m_pOwner)
    m_pOwner->PostToWindows(ovnCStreamRegistry::Get().MsgSend(), 0,
                            reinterpret_cast<LPARAM>(serverStream));
}

// ---- reassembly ------------------------------------------------------------------

namespace {

// The total a buffered message states, or 0 when its header is not one.
DWORD CheckedTotal(const unsigned char* p) {
  if (ce::get_le32(p) != linkwire::kMessageMagic) return 0;
  DWORD total = ce::get_le32(p + 4);
  if (total < linkwire::kMessageHeaderSize || total > linkwire::kReceiveBuffer) return 0;
  return total;
}

enum class Ending { Woken, Lost, Bad };

// Receives into `buf` and hands each complete message to `deliver`.
template <class Deliver>
Ending ReceiveLoop(SOCKET s, const ce::SocketWaker& waker, unsigned char* buf, Deliver&& deliver) {
  DWORD held = 0, expected = 0;
  for (;;) {
    int w = ce::wait_readable(s, &waker, INFINITE);
    if (w == 0) return Ending::Woken;
    if (w < 0) return Ending::Lost;
    int n = recv(s, reinterpret_cast<char*>(buf + held),
                 static_cast<int>(linkwire::kReceiveBuffer - held), 0);
    if (n <= 0) return waker.IsWoken() ? Ending::Woken : Ending::Lost;
    held += static_cast<DWORD>(n);
    if (!expected && held > 8 && !(expected = CheckedTotal(buf))) return Ending::Bad;
    while (expected && held >= expected) {
      deliver(buf, expected);
      std::memmove(buf, buf + expected, held - expected);
      held -= expected;
      expected = 0;
      if (held > 8 && !(expected = CheckedTotal(buf))) return Ending::Bad;
    }
  }
}

}  // namespace

// ---- server -------------------------------------------------------------------------

ovnCServer::ovnCServer() : m_PeerLock(-1) {}

ovnCServer::~ovnCServer() { Close(); }

int ovnCServer::Open(const ovnSStreamSettings& settings) {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return -1;
  m_bWinsock = true;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  auto fail = [&] {
    if (s != INVALID_SOCKET) closesocket(s);
    WSACleanup();
    m_bWinsock = false;
    return -1;
  };
  if (s == INVALID_SOCKET) return fail();
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_port = htons(settings.wNumber);
  const char* bind_to = std::getenv("LINK_SERVER_BIND");
  in.sin_addr.s_addr =
      bind_to && std::strcmp(bind_to, "any") == 0 ? htonl(INADDR_ANY) : htonl(INADDR_LOOPBACK);
  if (bind(s, reinterpret_cast<sockaddr*>(&in), sizeof in) != 0) return fail();
  if (listen(s, 5) != 0) return fail();
  ULONG nonblocking = 1;
  ioctlsocket(s, static_cast<LONG>(FIONBIO), &nonblocking);
  m_Socket.Attach(s);
  m_wSerialPort = settings.wPort;
  m_Waker.Reset();
  if (m_Thread.StartFor(this, 1.0) != 0) {
    m_Socket.Close();
    s = INVALID_SOCKET;
    return fail();
  }
  return 0;
}

uint16_t ovnCServer::GetPort() const { return ce::socket_local_port(m_Socket.m_hSocket); }

int ovnCServer::GetPeerCount() {
  ovnCLockGuard g(m_PeerLock);
  int n = 0;
  for (ovnCPeer* p = m_pPeers; p; p = p->m_pNext) ++n;
  return n;
}

int ovnCThreadServer::Run() {
  auto* server = static_cast<ovnCServer*>(GetEndpoint());
  while (server && server->IsOpen()) {
    int w = ce::wait_readable(server->GetSocket(), &server->GetWaker(), INFINITE);
    if (w <= 0) break;
    server->OnDataReady();
  }
  return 0;
}

void ovnCServer::OnDataReady() {
  SOCKET s = accept(m_Socket.m_hSocket, nullptr, nullptr);
  if (s == INVALID_SOCKET) return;
  ovnCStream* peerStream = m_pOwner ? m_pOwner->CreatePeerStream() : nullptr;
  auto* peer = peerStream ? NewPeer() : nullptr;
  auto* thread = peer ? new (std::nothrow) ovnCThreadPeer : nullptr;
  if (!thread) {
    delete peer;
    delete peerStream;
    shutdown(s, SD_SEND);
    closesocket(s);
    return;
  }
  peerStream->AttachEndpoint(peer);
  peer->SetRelay(m_bRelay);
  peer->GetSocketHolder().Attach(s);
  peer->SetServer(this);
  char name[32];
  std::snprintf(name, sizeof name, "/dev/peer/%u", static_cast<unsigned>(s & 0xFFFF));
  peerStream->SetName(name);
  {
    ovnCLockGuard g(m_PeerLock);
    peer->m_pNext = m_pPeers;
    m_pPeers = peer;
    peer->m_pThread = thread;
  }
  if (thread->StartFor(peer, 1.0) != 0) {
    // The peer ends with its stream, which takes it off the list.
    {
      ovnCLockGuard g(m_PeerLock);
      peer->m_pThread = nullptr;
    }
    delete thread;
    delete peerStream;
    return;
  }
  NotifyConnect(peerStream, m_pOwner);
}

ovnCPeer* ovnCServer::NewPeer() { return new (std::nothrow) ovnCPeer; }

bool ovnCServer::RemovePeer(ovnCPeer* peer) {
  bool found = false;
  {
    ovnCLockGuard g(m_PeerLock);
    peer->SetServer(nullptr);
    for (ovnCPeer** pp = &m_pPeers; *pp; pp = &(*pp)->m_pNext) {
      if (*pp == peer) {
        *pp = peer->m_pNext;
        peer->m_pNext = nullptr;
        found = true;
        break;
      }
    }
  }
  if (found) NotifyDisconnect(m_pOwner);
  return found;
}

int ovnCServer::Close() {
  m_Waker.Wake();
  m_Thread.Terminate();
  for (;;) {
    ovnCPeer* peer;
    bool claimed;
    {
      ovnCLockGuard g(m_PeerLock);
      peer = m_pPeers;
      if (!peer) break;
      m_pPeers = peer->m_pNext;
      peer->m_pNext = nullptr;
      peer->SetServer(nullptr);
      // Claimed while still listed: a peer tearing itself down leaves the
      // list before it deletes itself, so it is alive here and not after.
      claimed = peer->ClaimForClose();
    }
    if (!claimed) continue;  // its thread deletes it
    ovnCStream* owner = peer->GetOwner();
    if (owner) {
      owner->Shutdown();  // the peer's thread ends before its stream goes
      delete owner;
    } else {
      delete peer;
    }
  }
  // Peers that tore themselves down may still be leaving the list.
  for (int i = 0; i < 10000 && m_iPendingTeardowns.load() > 0; ++i) Sleep(1);
  { ovnCLockGuard g(m_PeerLock); }
  m_Socket.Close();
  if (m_bWinsock) {
    WSACleanup();
    m_bWinsock = false;
  }
  return 0;
}

// ---- peer ----------------------------------------------------------------------------

ovnCPeer::ovnCPeer() : m_Message(linkwire::kReceiveBuffer) {}

ovnCPeer::~ovnCPeer() { Close(); }

bool ovnCPeer::BeginSelfTeardown(ovnCThreadPeer* thread, ovnCServer*& server) {
  std::lock_guard lk(m_StateMutex);
  if (m_bClaimed || m_pThread != thread) return false;
  m_bSelfTeardown = true;
  m_pThread = nullptr;
  thread->DeleteOnExit();
  server = m_pServer;
  if (server) ++server->m_iPendingTeardowns;
  return true;
}

bool ovnCPeer::ClaimForClose() {
  std::lock_guard lk(m_StateMutex);
  if (m_bSelfTeardown) return false;
  m_bClaimed = true;
  return true;
}

int ovnCPeer::Close() {
  ovnCThreadPeer* thread = nullptr;
  {
    std::lock_guard lk(m_StateMutex);
    if (!m_bSelfTeardown) m_bClaimed = true;
    thread = m_pThread;
    m_pThread = nullptr;
  }
  // Off the list first, so no other peer relays to a closing socket.
  if (m_pServer) {
    ovnCServer* server = m_pServer;
    server->RemovePeer(this);
  }
  if (thread) {
    thread->ClearEndpoint();
    m_Waker.Wake();
    if (thread->IsCurrent()) {
      thread->DeleteOnExit();
      thread->Terminate();
    } else {
      thread->Terminate();
      delete thread;
    }
  }
  m_Socket.Close();
  return 0;
}

DWORD ovnCPeer::Read(unsigned char* out, DWORD size) { return m_Message.Read(out, size); }

int ovnCPeer::Write(const unsigned char* data, DWORD length, int retries, DWORD delayMs) {
  if (!m_Socket.IsSet()) return -1;
  return m_Socket.Send(reinterpret_cast<const char*>(data), static_cast<int>(length), retries,
                       delayMs);
}

void ovnCPeer::OnDataReady() {
  if (!m_bRelay) {
    ovnCStreamIO::OnDataReady();
    return;
  }
  ovnCServer* server = m_pServer;
  ovnCStream* serverStream = server ? server->GetOwner() : nullptr;
  NotifyReceive(serverStream);
  unsigned char chunk[linkwire::kRelayChunk];
  for (;;) {
    DWORD n = Read(chunk, sizeof chunk);
    if (!n) break;
    if (!server) continue;
    ovnCLockGuard g(server->GetPeerLock());
    for (ovnCPeer* p = server->GetPeers(); p; p = p->m_pNext) {
      if (p == this) continue;
      p->Write(chunk, n, 0, 20);
      NotifySend(serverStream);
    }
  }
}

int ovnCThreadPeer::Run() {
  auto* peer = static_cast<ovnCPeer*>(GetEndpoint());
  if (!peer) return 0;
  auto* buf = static_cast<unsigned char*>(std::malloc(linkwire::kReceiveBuffer));
  if (!buf) return 0;
  Ending end = ReceiveLoop(peer->GetSocketHolder().m_hSocket, peer->GetWaker(), buf,
                           [&](const unsigned char* msg, DWORD total) {
                             ovnCBuffer& b = peer->GetMessageBuffer();
                             b.Empty();
                             b.Write(msg, total);
                             peer->OnDataReady();
                           });
  std::free(buf);
  if (end == Ending::Woken) return 0;
  // Connection gone or bad data: the peer leaves unless a Close has it.
  ovnCServer* server = nullptr;
  if (!peer->BeginSelfTeardown(this, server)) return 0;
  if (server) {
    server->RemovePeer(peer);
    --server->m_iPendingTeardowns;
  }
  ovnCStream* owner = peer->GetOwner();
  if (owner)
    delete owner;
  else
    delete peer;
  return 0;
}

// ---- client ----------------------------------------------------------------------------

namespace linkwire {

bool ResolveHost(const char* host, uint32_t& address) {
  if (!host || !*host) return false;
  char c = host[0];
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
    hostent* h = gethostbyname(host);
    if (!h || !h->h_addr_list || !h->h_addr_list[0]) return false;
    std::memcpy(&address, h->h_addr_list[0], 4);
    return true;
  }
  detail::Scanner sc(host);
  uint32_t a, b, d, e;
  if (!(sc.U32(a) && sc.Lit(".") && sc.U32(b) && sc.Lit(".") && sc.U32(d) && sc.Lit(".") &&
        sc.U32(e)))
    return false;
  if (a > 255 || b > 255 || d > 255 || e > 255) return false;
  address = htonl((a << 24) | (b << 16) | (d << 8) | e);
  return true;
}

}  // namespace linkwire

ovnCClient::ovnCClient() : m_Message(linkwire::kReceiveBuffer) {}

ovnCClient::~ovnCClient() { Close(); }

int ovnCClient::Connect(const ovnSStreamSettings& settings) {
  Close();
  char host[1024];
  if (settings.szHost[0])
    std::snprintf(host, sizeof host, "%s", settings.szHost);
  else if (!ce::local_host_name(host, sizeof host))
    return -1;
  uint32_t address = 0;
  if (!linkwire::ResolveHost(host, address)) return -1;
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return -1;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_port = htons(settings.wNumber);
  in.sin_addr.s_addr = address;
  if (s == INVALID_SOCKET || connect(s, reinterpret_cast<sockaddr*>(&in), sizeof in) != 0) {
    if (s != INVALID_SOCKET) closesocket(s);
    WSACleanup();
    return -1;
  }
  {
    std::lock_guard lk(m_SocketMutex);
    m_Socket.Attach(s);
  }
  m_bWinsock = true;
  m_Waker.Reset();
  m_pThread = new (std::nothrow) ovnCThreadClient;
  if (!m_pThread || m_pThread->StartFor(this, 1.0) != 0) {
    delete m_pThread;
    m_pThread = nullptr;
    Close();
    return -1;
  }
  return 0;
}

bool ovnCClient::IsOpen() const {
  std::lock_guard lk(m_SocketMutex);
  return m_Socket.IsSet();
}

void ovnCClient::ConnectionEnded() {
  {
    std::lock_guard lk(m_SocketMutex);
    m_Socket.Close();
  }
  OnConnectionLost();
}

int ovnCClient::Close() {
  ovnCThreadClient* thread = m_pThread;
  m_pThread = nullptr;
  if (thread) {
    thread->ClearEndpoint();
    m_Waker.Wake();
    if (thread->IsCurrent()) {
      thread->DeleteOnExit();
      thread->Terminate();
    } else {
      thread->Terminate();
      delete thread;
    }
  }
  {
    std::lock_guard lk(m_SocketMutex);
    m_Socket.Close();
  }
  if (m_bWinsock) {
    WSACleanup();
    m_bWinsock = false;
  }
  return 0;
}

DWORD ovnCClient::Read(unsigned char* out, DWORD size) { return m_Message.Read(out, size); }

int ovnCClient::Write(const unsigned char* data, DWORD length, int retries, DWORD delayMs) {
  std::lock_guard lk(m_SocketMutex);
  if (!m_Socket.IsSet()) return -1;
  if (length == 0) return 0;
  return m_Socket.Send(reinterpret_cast<const char*>(data), static_cast<int>(length), retries,
                       delayMs);
}

int ovnCThreadClient::Run() {
  auto* client = static_cast<ovnCClient*>(GetEndpoint());
  if (!client) return 0;
  auto* buf = static_cast<unsigned char*>(std::malloc(linkwire::kReceiveBuffer));
  if (!buf) return 0;
  SOCKET s;
  { s = client->GetSocketHolder().m_hSocket; }
  Ending end = ReceiveLoop(s, client->GetWaker(), buf, [&](const unsigned char* msg, DWORD total) {
    ovnCBuffer& b = client->GetMessageBuffer();
    b.Empty();
    b.Write(msg, total);
    client->OnDataReady();
  });
  std::free(buf);
  if (end != Ending::Woken) client->ConnectionEnded();
  return 0;
}
