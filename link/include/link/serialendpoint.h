// The serial port endpoint: writes are cut into chunks of the settings'
// output queue size and queued for a writer thread (queued data more than
// ten seconds older than new data is dropped on the PC; the device keeps
// everything); a reader thread wakes the owning stream whenever characters
// arrive, and Read hands out what the port has received without waiting.
#pragma once

#include <windows.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "link/address.h"
#include "link/streamio.h"

class ovnCStreamIOSerial : public ovnCStreamIO {
 public:
  ovnCStreamIOSerial();
  ~ovnCStreamIOSerial() override;

  // 0, or -1 with the error text set.
  int Open(const ovnSStreamSettings& settings);
  int Configure(const ovnSStreamSettings& settings);
  int Close() override;
  DWORD Read(unsigned char* out, DWORD size) override;
  // The bytes queued, 0 when nothing could be queued.
  int Write(const unsigned char* data, DWORD length, int retries, DWORD delayMs) override;
  int GetPendingCount() override;
  bool IsOpen() const override { return m_hPort != INVALID_HANDLE_VALUE; }

  // Settings the port took (flow control, chunk size).
  const ovnSStreamSettings& GetSettings() const { return m_Settings; }

 private:
  struct Node {
    std::vector<unsigned char> data;
    DWORD stamp;  // seconds
  };
  void ReaderMain();
  void WriterMain();

  HANDLE m_hPort = INVALID_HANDLE_VALUE;
  ovnSStreamSettings m_Settings;
  std::thread m_Reader, m_Writer;
  HANDLE m_hWake = nullptr;  // counting semaphore for the writer
  ovnCLock m_QueueLock;
  std::deque<Node> m_Queue;
  DWORD m_dwQueued = 0;
  std::atomic<bool> m_bClosing{false};
};
