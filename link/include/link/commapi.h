// The link API object: opens connections from connection strings, writes
// messages on them and delivers what arrives through virtual operations.
// Direct mode talks to the device itself; managed mode (after Initialize)
// asks the data manager process over TCP, in text sentences, to serve the
// device and connects to the port it answers with.
//
// Events (received message 1, own message seen 2, connection lost 3,
// restored 4, endpoint state 5) queue and are delivered in order. They are
// held only while the object waits for a data manager reply (states 100 to
// 110); in any other state, including a remote call's state 1, they are
// delivered at once, so a call that waits for its reply sees it.
#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>

#include "link/address.h"
#include "link/buffer.h"
#include "link/stream.h"

namespace linkwire {
constexpr WORD kDataManagerNumber = 7004;
// The data manager's TCP port: SetDataManagerPort, else the setting
// LINKHUB_PORT, else 7004.
WORD DataManagerPort();
void SetDataManagerPort(WORD port);  // 0 restores the default
}  // namespace linkwire

class ovnCTimePicker {
 public:
  explicit ovnCTimePicker(DWORD timeout = 0xFFFFFFFFu) { Begin(timeout); }
  DWORD Begin(DWORD timeout) {
    m_dwTimeout = timeout;
    return m_dwStart = GetTickCount();
  }
  DWORD Pick() const { return GetTickCount(); }
  // Unsigned difference: right across the tick counter's wrap.
  DWORD GetDuration() const { return GetTickCount() - m_dwStart; }
  bool TimeOut() const { return GetDuration() >= m_dwTimeout; }
  DWORD GetTimeout() const { return m_dwTimeout; }

 private:
  DWORD m_dwStart = 0;
  DWORD m_dwTimeout = 0xFFFFFFFFu;
};

class ovnCCommAPI;

// The stream class of link API objects; its handlers run under its mutex.
class ovnCCommStream : public ovnCStream {
 public:
  ovnCCommStream(LONG number, ovnCCommAPI* owner);
  ~ovnCCommStream() override { Shutdown(); }
  void OnMessage(const ovnCMessage* message) override;
  void OnMessageSent(const ovnCMessage* message) override;
  void OnOpened() override {}
  void OnConnectionLost() override;
  void OnStateEvent() override;

  ovnCCommAPI* GetCommOwner() const { return m_pOwner; }
  void SetCommOwner(ovnCCommAPI* o) {
    std::lock_guard lk(m_Mutex);
    m_pOwner = o;
  }
  // The handle callers know the stream by (its number in direct mode, the
  // data manager's socket number in managed mode).
  DWORD GetHandle() const { return m_dwHandle; }
  void SetHandle(DWORD h) { m_dwHandle = h; }

 private:
  std::recursive_mutex m_Mutex;
  ovnCCommAPI* m_pOwner;
  DWORD m_dwHandle;
};

struct ovnSConnectionNode {
  ovnSConnectionSettings record;
  char szText[50];
  ovnSConnectionNode* pNext;
  // Unused by the system: change a serial record's port or step its baud.
  void SetPort(WORD port);
  void StepBaud();
};

class ovnCCommAPI {
 public:
  enum : BYTE {
    kIdle = 0,
    kWaitStatus = 100,
    kWaitSocketId = 101,
    kWaitCount = 102,
    kWaitSettings = 103,
    kWaitIdentification = 110
  };
  enum : BYTE { kEvReceive = 1, kEvSend = 2, kEvDisconnect = 3, kEvReconnect = 4, kEvState = 5 };

  explicit ovnCCommAPI(const unsigned char& side);
  // A member-wise copy would share and then free the link, the queue and
  // the idle event twice: copies are not offered.
  ovnCCommAPI(const ovnCCommAPI&) = delete;
  ovnCCommAPI& operator=(const ovnCCommAPI&) = delete;
  virtual ~ovnCCommAPI();

  LONG Initialize(const char* host);
  void Terminate();
  DWORD OpenConnection(const char* connection, LONG* status = nullptr);
  LONG Write(ovnCMessage* message);
  void CloseConnection();
#ifndef OVN_DEVICE_BUILD
  void KillConnection();
  void LaunchConnectionWizard();
  DWORD GetConnectedDevicesCount();
  void GetConnectedDevices(DWORD index, ovnSConnectionSettings* record);
  unsigned char IsHoldaneDevice(const ovnSConnectionSettings*) { return 1; }
  unsigned char WaitForIdle(DWORD timeoutMs);
#endif
  unsigned char SearchHoldaneIdentification(DWORD unused = 0);

  const unsigned char& GetSide() const { return m_bSide; }
  const DWORD& GetHandle() const { return m_dwHandle; }
  const DWORD& GetHandleBis() const { return m_dwLastHandle; }
  BYTE GetState() const { return m_bState.load(); }
  const LONG& GetStatus() const { return m_lStatus; }
  const DWORD& GetConnectionCount() const { return m_dwConnectionCount; }
  const char* GetHostName() const { return m_szHost; }
  bool IsRunning() const { return m_pLink != nullptr; }
  bool IsAvailable() const { return m_bState == kIdle; }
  static bool IsServerIdentifier(DWORD n) { return n == linkwire::kDataManagerNumber; }

  virtual void OnReceive(const ovnCMessage*) {}
  virtual void OnSend(const ovnCMessage*) {}
  virtual void OnConnect() {}
  virtual void OnDisconnect() {}
  virtual void OnReconnect() {}
  virtual void OnStateEvent() = 0;
  virtual bool ProcessMessage(unsigned char, unsigned char, const void*, DWORD, ovnCBuffer&) {
    return false;
  }

  // Called by ovnCCommStream on its endpoint's thread.
  void HandleMessage(ovnCCommStream* stream, const ovnCMessage* message);
  void NotifyEvent(BYTE kind, DWORD handle, const ovnCMessage* message);

 protected:
  bool WaitForEvent(BYTE s) const { return m_bState == s; }
  bool WaitForStatusReply() const { return m_bState == kWaitStatus; }
  bool WaitForSocketId() const { return m_bState == kWaitSocketId; }
  bool WaitForConnectionCount() const { return m_bState == kWaitCount; }
  bool WaitForConnectionSettings() const { return m_bState == kWaitSettings; }
  bool WaitForDeviceIdentification() const { return m_bState == kWaitIdentification; }

  void SetHandle(DWORD h) {
    m_dwHandle = h;
    if (h) m_dwLastHandle = h;
  }
  void SetHandleBis(DWORD h) { m_dwLastHandle = h; }
  void SetStatus(LONG s) { m_lStatus = s; }
  void Set(LONG status, BYTE state) {
    SetState(state);
    m_lStatus = status;
  }
  void SetConnectionCount(DWORD n) { m_dwConnectionCount = n; }
  void SetSenderID(DWORD id) { m_dwSenderId = id; }
  DWORD GetSenderID() const { return m_dwSenderId; }
  void SetState(BYTE s);
  void SetConnectionSettings(WORD count, WORD index, const char* name, const char* address);
  void AddQueuedEvent(BYTE kind, DWORD handle, const ovnCMessage* message);
  ovnCCommStream* GetDataManagerLink() const { return m_pLink; }
  // What the connection's endpoint has received and not yet delivered.
  int GetPendingCount() const;
  // Delivers on this thread what the connection's endpoint holds now,
  // without waiting: 1 delivered, 0 nothing there, -1 the endpoint only
  // delivers on its own thread.
  int TakeWaiting();
  // Starts a system-folder program (at most 259 characters); with the wait
  // flag waits for it in 1 ms steps, calling back after each.
  static unsigned char Run(const char* commandLine, WORD show, bool wait, void (*callback)(void*));

 private:
  struct Event {
    BYTE kind;
    DWORD handle;
    ovnCMessage* message;
    Event* next;
  };

  bool Holding() const { return m_bState >= 100 && m_bState <= 110; }
  void Drain();
  void Dispatch(Event* e);
  void FreeConnectionList();
  void WaitReply(DWORD timeoutMs);
  void SendControl(const char* text);
  ovnCCommStream* FindStream(DWORD handle) const;
  bool HandleControl(const char* text);
  void OnSocketId(WORD error, WORD socket, const char* name);

  unsigned char m_bSide;
  ovnCCommStream* m_pLink = nullptr;
  char m_szHost[14];
  std::atomic<BYTE> m_bState{kIdle};
  LONG m_lStatus = 0;
  DWORD m_dwHandle = 0;
  DWORD m_dwLastHandle = 0;
  Event* m_pQueue = nullptr;
  DWORD m_dwConnectionCount = 0;
  ovnSConnectionNode* m_pConnections = nullptr;
  DWORD m_dwSenderId = 0;
  HANDLE m_hIdle = nullptr;
  ovnCCommAPI* m_pPreviousOwner = nullptr;
  std::recursive_mutex m_QueueMutex;
  bool m_bDraining = false;
};
