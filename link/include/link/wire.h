// The byte line under the framed link protocol: ovnCWire and its serial
// port form ovnCSerialWire, which watches the carrier line and opens the
// link with the sync-word handshake (the initiator side; the responder is
// the PC's USB endpoint).
#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>
#include <thread>

class ovnCWire {
 public:
  virtual ~ovnCWire() = default;
  // Baud rate, read time-out (ms), driver queue sizes; raises DTR.
  virtual BOOL Configure(DWORD baud, DWORD readTimeoutMs, DWORD inQueue, DWORD outQueue) = 0;
  // A read returns as soon as any byte is there, or after ms with nothing.
  virtual BOOL SetReadTimeout(DWORD ms) = 0;
  // 0, or the system error.
  virtual DWORD Write(const void* data, DWORD length, DWORD* written) = 0;
  // While carrier: 0 with some bytes; the read error; ERROR_TIMEOUT when
  // the limit passed with nothing. No carrier: ERROR_DEVICE_NOT_CONNECTED.
  virtual DWORD Read(DWORD limitMs, void* buffer, DWORD capacity, DWORD* got) = 0;
  virtual BOOL Purge() = 0;
  virtual BOOL SetDtr(bool on) = 0;
  // Brings the link up (a serial wire runs the initiator handshake) or
  // waits up to waitMs for it; the connected flag.
  virtual BOOL Connect(DWORD waitMs = INFINITE) = 0;
  virtual BOOL Reset() { return 1; }
  // Ends a wait for the link and any read (from another thread); the wire
  // carries nothing afterwards.
  virtual void Cancel() {}
};

class ovnCSerialWire : public ovnCWire {
 public:
  // The handle stays the creator's to close.
  explicit ovnCSerialWire(HANDLE port);
  ~ovnCSerialWire() override;  // drops DTR

  BOOL Configure(DWORD baud, DWORD readTimeoutMs, DWORD inQueue, DWORD outQueue) override;
  BOOL SetReadTimeout(DWORD ms) override;
  DWORD Write(const void* data, DWORD length, DWORD* written) override;
  DWORD Read(DWORD limitMs, void* buffer, DWORD capacity, DWORD* got) override;
  BOOL Purge() override;
  BOOL SetDtr(bool on) override;
  BOOL Connect(DWORD waitMs = INFINITE) override;  // the wait is not used
  BOOL Reset() override;

  bool IsConnected() const { return m_bConnected.load(); }
  void Cancel() override;
  bool HasCarrier() const;

 private:
  void Watch();
  void StopWatcher();
  bool WriteAll(const void* data, DWORD length);

  HANDLE m_hPort;
  std::atomic<bool> m_bConnected{false};
  std::atomic<bool> m_bCancel{false};
  std::atomic<bool> m_bStopWatch{false};
  std::thread m_Watcher;
  std::mutex m_WatcherMutex;
};

#ifdef OVN_DEVICE_BUILD
// The device's link through the toolbar driver's stream "SHL0:", which owns
// the line and its handshake; every operation is a control request.
class ovnCShlWire : public ovnCWire {
 public:
  // Owns the handle.
  explicit ovnCShlWire(HANDLE device) : m_hDevice(device) {}
  ~ovnCShlWire() override { Cancel(); }

  BOOL Configure(DWORD, DWORD, DWORD, DWORD) override { return 0; }
  BOOL SetReadTimeout(DWORD ms) override;
  DWORD Write(const void* data, DWORD length, DWORD* written) override;
  // ERROR_TIMEOUT when the limit passed, ERROR_DEVICE_NOT_CONNECTED while
  // the driver's link is down.
  DWORD Read(DWORD limitMs, void* buffer, DWORD capacity, DWORD* got) override;
  BOOL Purge() override;
  BOOL SetDtr(bool) override { return 1; }
  // Waits for the driver's link.
  BOOL Connect(DWORD waitMs = INFINITE) override;
  // Closes the device, which ends the driver's waits.
  void Cancel() override;

 private:
  HANDLE Device() const { return m_hDevice.load(); }
  std::atomic<HANDLE> m_hDevice;
};

// The device's link through two message queues that its USB function driver
// feeds: "UppRlxIN" brings the PC's messages, "UppRlxOUT" takes the replies.
class ovnCQueueWire : public ovnCWire {
 public:
  static constexpr DWORD kMessageMax = 65536;
  // Opens both queues; Connect tells whether that worked.
  ovnCQueueWire();
  ~ovnCQueueWire() override;

  BOOL Configure(DWORD, DWORD, DWORD, DWORD) override { return 1; }
  BOOL SetReadTimeout(DWORD) override { return 1; }
  // One message; waits without limit for room.
  DWORD Write(const void* data, DWORD length, DWORD* written) override;
  // One message, waiting at most limitMs.
  DWORD Read(DWORD limitMs, void* buffer, DWORD capacity, DWORD* got) override;
  BOOL Purge() override { return 1; }
  BOOL SetDtr(bool) override { return 1; }
  BOOL Connect(DWORD = INFINITE) override { return m_hRead && m_hWrite; }
  // Closes both queues: a waiting read ends.
  void Cancel() override;

 private:
  std::atomic<HANDLE> m_hRead{nullptr};
  std::atomic<HANDLE> m_hWrite{nullptr};
};
#endif

namespace linkwire {
constexpr char kSyncWord[] = "TOLVANEX";
constexpr char kSyncWordReversed[] = "XENAVLOT";
// The responder side of the handshake: waits for the sync word, then
// answers the first ENQ after it with one ACK. False after six reads that
// bring nothing (500 ms each, or at once without carrier).
bool RespondToSync(ovnCWire& wire);
}  // namespace linkwire
