// Stream endpoints and their worker threads: the endpoint base
// ovnCStreamIO, the thread wrapper ovnCThread, the lock ovnCLock and the TCP
// endpoints ovnCServer (listener), ovnCPeer (one accepted connection) and
// ovnCClient (outgoing connection).
//
// Threads and lifetimes:
//   server thread  accept loop; started by Open, woken and joined by Close.
//   peer thread    receive loop; woken and joined by the peer's Close. When
//                  the connection ends (or sends a bad message) the thread
//                  takes its peer out of the server and deletes the peer's
//                  stream itself, unless the server's Close already took it.
//   client thread  receive loop; woken and joined by Close. A lost
//                  connection closes the socket and reports OnConnectionLost;
//                  the owner closes the stream.
// Every socket wait also waits on the endpoint's waker, so no thread is
// ever killed.
#pragma once

#include <ce/winmsg.h>
#include <ce/winsock.h>
#include <windows.h>

#include <atomic>
#include <mutex>

#include "link/address.h"
#include "link/buffer.h"

inline namespace ovnlink {
class ovnCStream;
}
class ovnCServer;

// A semaphore of count 1. Locks made with an index below 50 are entered in
// a process-wide table (ovnCLock::At); the link's own locks use -1.
class ovnCLock {
 public:
  explicit ovnCLock(int index = -1);
  ~ovnCLock();
  ovnCLock(const ovnCLock&) = delete;
  ovnCLock& operator=(const ovnCLock&) = delete;
  void Lock();
  void Unlock();
  static ovnCLock* At(int index);

 private:
  HANDLE m_hSemaphore;
  int m_iIndex;
};

class ovnCLockGuard {
 public:
  explicit ovnCLockGuard(ovnCLock& l) : m_rLock(l) { l.Lock(); }
  ~ovnCLockGuard() { m_rLock.Unlock(); }

 private:
  ovnCLock& m_rLock;
};

class ovnCStreamIO;

// An OS thread running Run. Threads made with an index below 50 are entered
// in a process-wide table (ovnCThread::At).
class ovnCThread {
 public:
  ovnCThread(const char* name = "", double priority = 0.0, DWORD value1 = 0, DWORD value2 = 0,
             int index = -1);
  virtual ~ovnCThread();
  ovnCThread(const ovnCThread&) = delete;
  ovnCThread& operator=(const ovnCThread&) = delete;

  virtual void Reserved() {}
  // Creates the thread suspended, applies the priority and resumes it;
  // 0, or -1 when it cannot be created. Nothing when already running.
  virtual int Start();
  // Waits (bounded) for the thread to end and forgets it. The thread must
  // have been told to stop first (its endpoint's waker); called on the
  // thread itself it only forgets the handle.
  virtual int Terminate();
  virtual int Suspend();
  virtual int Resume();
  virtual int Run() { return 203; }
  virtual bool HasThread() const { return m_hThread != nullptr; }
  virtual bool HasNoThread() const { return m_hThread == nullptr; }

  int StartFor(ovnCStreamIO* endpoint, double priority);
  void SetPriority(double p);
  double GetPriority() const { return m_dPriority; }
  bool IsRunning() const { return m_bRunning; }
  bool IsCurrent() const;
  ovnCStreamIO* GetEndpoint() const { return m_pEndpoint.load(); }
  void ClearEndpoint() { m_pEndpoint.store(nullptr); }
  // The thread deletes this object itself when Run returns.
  void DeleteOnExit() { m_bDeleteOnExit = true; }
  static ovnCThread* At(int index);
  // 0..6 from the relative priority; p = 1.0 is TIME_CRITICAL.
  static int PriorityFor(double p);

 private:
  static DWORD Entry(LPVOID self);

  char m_szName[16];
  double m_dPriority;
  DWORD m_dwValue1, m_dwValue2;
  int m_iIndex;
  bool m_bRunning = false;
  HANDLE m_hThread = nullptr;
  DWORD m_dwThreadId = 0;
  std::atomic<ovnCStreamIO*> m_pEndpoint{nullptr};
  std::atomic<bool> m_bDeleteOnExit{false};
};

class ovnCThreadServer : public ovnCThread {
 public:
  int Run() override;
};
class ovnCThreadPeer : public ovnCThread {
 public:
  int Run() override;
};
class ovnCThreadClient : public ovnCThread {
 public:
  int Run() override;
};

// A socket and its send rule: bit 0 of the flags makes Send loop until all
// bytes went out.
struct ovnSSocket {
  SOCKET m_hSocket = INVALID_SOCKET;
  DWORD m_dwFlags = 1;

  void Attach(SOCKET s);
  void Close();
  int Receive(char* buffer, int size);
  int Send(const char* data, int length, int retries, DWORD delayMs);
  bool IsSet() const { return m_hSocket != INVALID_SOCKET; }
};

// Endpoint base. Operations 5-7 do nothing without an owner.
class ovnCStreamIO {
 public:
  ovnCStreamIO();
  virtual ~ovnCStreamIO();
  ovnCStreamIO(const ovnCStreamIO&) = delete;
  ovnCStreamIO& operator=(const ovnCStreamIO&) = delete;

  virtual int Close() { return 203; }
  virtual DWORD Read(unsigned char*, DWORD) { return 0; }
  virtual int Write(const unsigned char*, DWORD, int, DWORD) { return 0; }
  virtual void OnDataReady();
  virtual void OnConnectionLost();
  virtual void OnStateEvent();
  virtual int ReaderThreadMain() { return 0; }
  virtual int WriterThreadMain() { return 0; }
  virtual int GetPendingCount() { return 0; }
  virtual bool IsOpen() const { return false; }
  virtual bool IsClient() const { return false; }
  virtual bool IsServer() const { return false; }
  virtual int GetStateValue() const { return 0; }
  virtual void Idle() {}
  // Takes what arrives within waitMs (real time) and delivers it on the
  // calling thread, in order with the endpoint's own deliveries: a caller
  // waiting for a reply then wakes once, not after a hand-over from the
  // reader thread. 1 delivered, 0 nothing came, -1 not offered here.
  virtual int Pump(DWORD) { return -1; }

  ovnCStream* GetOwner() const { return m_pOwner; }
  void SetOwner(ovnCStream* s) { m_pOwner = s; }
  bool GetRelay() const { return m_bRelay; }
  void SetRelay(bool r) { m_bRelay = r; }
  bool IsFramed() const { return m_bFramed; }
  void SetFramed(bool f) { m_bFramed = f; }
  const char* GetLastErrorText() const { return m_szError; }

  // Posts one of the four registered stream messages to every enabled
  // window of the owning stream (nothing without owner).
  void NotifyConnect(ovnCStream* peerStream, ovnCStream* serverStream);
  void NotifyDisconnect(ovnCStream* serverStream);
  void NotifyReceive(ovnCStream* serverStream);
  void NotifySend(ovnCStream* serverStream);

 protected:
  char m_szError[1024];
  ovnCStream* m_pOwner = nullptr;
  bool m_bRelay = false;
  bool m_bFramed = true;
};

class ovnCPeer;

class ovnCServer : public ovnCStreamIO {
 public:
  ovnCServer();
  ~ovnCServer() override;
  // Listens on the settings' port, on 127.0.0.1 unless the setting
  // LINK_SERVER_BIND=any widens it; 0 or -1.
  int Open(const ovnSStreamSettings& settings);
  int Close() override;
  void OnDataReady() override;  // accepts one peer
  bool IsOpen() const override { return m_Socket.IsSet(); }
  bool IsServer() const override { return true; }

  SOCKET GetSocket() const { return m_Socket.m_hSocket; }
  uint16_t GetPort() const;
  WORD GetSerialPort() const { return m_wSerialPort; }
  ovnCLock& GetPeerLock() { return m_PeerLock; }
  ovnCPeer* GetPeers() const { return m_pPeers; }
  int GetPeerCount();
  // Unlinks the peer (under the peer-list lock); true when it was listed.
  bool RemovePeer(ovnCPeer* peer);
  const ce::SocketWaker& GetWaker() const { return m_Waker; }
  // The endpoint of each accepted connection.
  virtual ovnCPeer* NewPeer();
  // Peers whose threads tear them down and still reach the server.
  std::atomic<int> m_iPendingTeardowns{0};

 protected:
  ovnSSocket m_Socket;
  WORD m_wSerialPort = 0;
  ovnCPeer* m_pPeers = nullptr;
  ovnCThreadServer m_Thread;
  ovnCLock m_PeerLock;
  ce::SocketWaker m_Waker;
  bool m_bWinsock = false;
};

class ovnCPeer : public ovnCStreamIO {
 public:
  ovnCPeer();
  ~ovnCPeer() override;
  int Close() override;
  DWORD Read(unsigned char* out, DWORD size) override;
  int Write(const unsigned char* data, DWORD length, int retries, DWORD delayMs) override;
  void OnDataReady() override;
  bool IsOpen() const override { return m_Socket.IsSet(); }

  ovnSSocket& GetSocketHolder() { return m_Socket; }
  ovnCBuffer& GetMessageBuffer() { return m_Message; }
  ovnCServer* GetServer() const { return m_pServer; }
  void SetServer(ovnCServer* s) { m_pServer = s; }
  ovnCPeer* m_pNext = nullptr;
  ovnCThreadPeer* m_pThread = nullptr;
  const ce::SocketWaker& GetWaker() const { return m_Waker; }
  // The peer's thread ends the peer itself (connection gone, bad data)
  // unless a Close claimed it first; true when the thread may go on.
  bool BeginSelfTeardown(ovnCThreadPeer* thread, ovnCServer*& server);
  // Called by the server's Close on a peer it took off the list: true when
  // the server deletes it; false when the peer's thread is already doing so.
  bool ClaimForClose();

 private:
  ovnSSocket m_Socket;
  ovnCBuffer m_Message;
  ovnCServer* m_pServer = nullptr;
  ce::SocketWaker m_Waker;
  std::mutex m_StateMutex;  // arbitrates Close against the thread's teardown
  bool m_bClaimed = false;
  bool m_bSelfTeardown = false;
};

class ovnCClient : public ovnCStreamIO {
 public:
  ovnCClient();
  ~ovnCClient() override;
  int Connect(const ovnSStreamSettings& settings);
  int Close() override;
  DWORD Read(unsigned char* out, DWORD size) override;
  int Write(const unsigned char* data, DWORD length, int retries, DWORD delayMs) override;
  bool IsOpen() const override;
  bool IsClient() const override { return true; }
  int GetStateValue() const override { return m_iState; }

  ovnCBuffer& GetMessageBuffer() { return m_Message; }
  ovnSSocket& GetSocketHolder() { return m_Socket; }
  const ce::SocketWaker& GetWaker() const { return m_Waker; }
  // Called by the client thread when the connection ends: closes the
  // socket (the thread stays joinable) and reports the loss.
  void ConnectionEnded();

 private:
  ovnCBuffer m_Message;
  ovnSSocket m_Socket;
  ovnCThreadClient* m_pThread = nullptr;
  int m_iState = 0;
  ce::SocketWaker m_Waker;
  mutable std::mutex m_SocketMutex;
  bool m_bWinsock = false;
};

namespace linkwire {
// Resolves a client host text: a name (first character a letter) by
// lookup, else a dotted quad of parts up to 255. Network order; false when
// neither.
bool ResolveHost(const char* host, uint32_t& address);
// Reassembly limits of one received message.
constexpr DWORD kReceiveBuffer = kMessageMaxRaw;
constexpr DWORD kRelayChunk = 32800;
}  // namespace linkwire
