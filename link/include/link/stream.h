// Streams: one named connection of the link, owning one endpoint, turning
// received bytes into link messages; and the process-wide stream registry
// (all streams, the open streams, a table of 256 by number, the four
// registered window message numbers). The registry is locked: endpoint
// threads create and delete peer streams while callers open and close.
#pragma once

#include <ce/winmsg.h>
#include <windows.h>

#include <mutex>

#include "link/address.h"
#include "link/buffer.h"
#include "link/streamio.h"

class ovnCStreamVirtual {
 public:
  struct WindowNode {
    unsigned char bEnabled;
    HWND hWindow;
    WindowNode* pNext;
  };
  ovnCStreamVirtual() = default;
  virtual ~ovnCStreamVirtual();
  ovnCStreamVirtual(const ovnCStreamVirtual&) = delete;
  ovnCStreamVirtual& operator=(const ovnCStreamVirtual&) = delete;
  virtual void Reserved1(void*) {}
  virtual void Reserved2(void*) {}
  virtual void EnableNotify(HWND window, unsigned char flag);

  // Hosts register windows for the four stream messages.
  void AddWindow(HWND window, unsigned char enabled = 1);
  void RemoveWindow(HWND window);
  // Posts to every enabled window.
  void PostToWindows(UINT message, WPARAM wParam, LPARAM lParam);

 protected:
  WindowNode* m_pWindows = nullptr;
  std::mutex m_WindowMutex;
};

// Mode letters: 'S' 0x1, 'C' 0x2, 'r' 0x4, 'w' 0x8, 'V' 0x40, 'W' 0x80,
// 'U' 0x100, 'B' 0x200; bit 0x10 is kept apart.
// A mangled name of its own: the object store has a stream base of the same name.
inline namespace ovnlink {
class ovnCStream : public ovnCStreamVirtual {
 public:
  static constexpr DWORD kCapacity = linkwire::kMessageMaxRaw;

  explicit ovnCStream(LONG number = -1, unsigned char flag = 0);
  ~ovnCStream() override;

  virtual void OnMessage(const ovnCMessage*) {}
  virtual void OnMessageSent(const ovnCMessage*) {}
  void EnableNotify(HWND window, unsigned char flag) override {
    ovnCStreamVirtual::EnableNotify(window, flag);
  }
  virtual int Close();
  virtual ovnCStream* CreatePeerStream();
  virtual ovnCStreamIO* CreateClient();
  virtual ovnCStreamIO* CreateServer();
  virtual int WriteMessage(const ovnCMessage* message);
  virtual void OnDataReady(bool framed);
  virtual void OnOpened() {}
  virtual void OnConnectionLost() {}
  virtual void OnStateEvent() {}
  virtual bool IsClient();
  virtual bool IsServer();
  virtual int GetStateValue();
  virtual void Idle();

  int Open(const char* address);
  // Closes the endpoint whatever the open count and waits for its thread.
  // Derived streams whose handlers the endpoint's thread calls run this in
  // their destructor, before their own members go.
  void Shutdown();
  int SendText(const char* text, DWORD length);
  int WriteRaw(const unsigned char* data, DWORD length);
  DWORD ReadRaw(unsigned char* out, DWORD size);

  void SetName(const char* name);
  const char* GetName() const { return m_pszName; }
  void SetAddress(const char* address);
  const char* GetAddress() const { return m_szAddress; }
  void SetMode(const char* letters);
  void GetMode(char* out, size_t cap) const;
  DWORD GetFlags() const { return m_dwFlags; }
  void SetFlag10(bool on) { m_dwFlags = on ? (m_dwFlags | 0x10) : (m_dwFlags & ~0x10u); }
  LONG GetNumber() const { return m_lNumber; }
  DWORD GetOpenCount() const { return m_dwOpenCount; }
  ovnCStreamIO* GetEndpoint() const { return m_pEndpoint; }
  DWORD GetHeld() const { return m_dwHeld; }
  // Gives an accepted peer to its new stream (open once, owner set).
  void AttachEndpoint(ovnCStreamIO* endpoint);

  // The unused utilities of the stream, kept for their callers to come.
  void Discard(DWORD n);
  // -1 empty, 0 no sentence, 1 a sentence ending at a line feed (length set
  // to it, the line feed included), -1 when the text ends first.
  static int ScanSentence(const char* text, DWORD& length);
  int ScanFrame(DWORD& consumed, DWORD& frameLength);

  ovnCStream* m_pNextOpen = nullptr;
  ovnCStream* m_pNextAll = nullptr;
  DWORD m_dwAttributeRequest = 0;
  DWORD m_dwAttributeValue = 0;

 protected:
  ovnCStreamIO* m_pEndpoint = nullptr;
  unsigned char* m_pReceive;  // 2 x kCapacity: receive half, frame half
  DWORD m_dwCapacity = kCapacity;
  DWORD m_dwHeld = 0;
  LONG m_lNumber;
  char* m_pszName = nullptr;
  DWORD m_dwFlags = 0;
  char m_szAddress[1024] = "";
  DWORD m_dwOpenCount = 0;
  unsigned char m_bFlag;
  std::recursive_mutex m_OpenMutex;  // open count and endpoint
};
}  // namespace ovnlink

class ovnCCommAPI;

// The process-wide registry, made on first use.
class ovnCStreamRegistry {
 public:
  static ovnCStreamRegistry& Get();

  void AddAll(ovnCStream* s);
  void RemoveAll(ovnCStream* s);
  void AddOpen(ovnCStream* s);
  void RemoveOpen(ovnCStream* s);
  bool IsOpenListed(ovnCStream* s);
  ovnCStream* FirstOpen();
  ovnCStream* ByNumber(LONG number);
  ovnCStream* ByAddress(const char* address);
  // An open stream by name, else none.
  ovnCStream* OpenByName(const char* name);
  // An open stream by number among the open ones.
  ovnCStream* OpenByNumber(LONG number);
  template <class Fn>
  void ForEachOpen(Fn fn) {
    std::lock_guard lk(m_Mutex);
    for (ovnCStream* s = m_pOpen; s; s = s->m_pNextOpen) fn(s);
  }
  std::recursive_mutex& Mutex() { return m_Mutex; }

  UINT MsgConnect() const { return m_uConnect; }
  UINT MsgDisconnect() const { return m_uDisconnect; }
  UINT MsgReceive() const { return m_uReceive; }
  UINT MsgSend() const { return m_uSend; }

 private:
  ovnCStreamRegistry();
  std::recursive_mutex m_Mutex;
  ovnCStream* m_pAll = nullptr;
  ovnCStream* m_pOpen = nullptr;
  ovnCStream* m_aTable[256] = {};
  UINT m_uConnect, m_uDisconnect, m_uReceive, m_uSend;
};
