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
  // The initiator handshake; the connected flag.
  virtual BOOL Connect() = 0;
  virtual BOOL Reset() { return 1; }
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
  BOOL Connect() override;
  BOOL Reset() override;

  bool IsConnected() const { return m_bConnected.load(); }
  // Ends a handshake waiting for carrier and any read (from another
  // thread); the wire connects and reads no more afterwards.
  void Cancel();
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

namespace linkwire {
constexpr char kSyncWord[] = "TOLVANEX";
constexpr char kSyncWordReversed[] = "XENAVLOT";
// The responder side of the handshake: waits for the sync word, then
// answers the first ENQ after it with one ACK. False after six reads that
// bring nothing (500 ms each, or at once without carrier).
bool RespondToSync(ovnCWire& wire);
}  // namespace linkwire
