// One end of a USB cable in the message form (ce/usbbridge.h): the PC's
// handle on the device's USB function, or the function driver's own side.
// Each write is one message and each read takes one whole message.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "ce/error.h"
#include "ce/types.h"

#ifndef ERROR_OPERATION_ABORTED
#define ERROR_OPERATION_ABORTED 995u
#endif

namespace ce {

class UsbMessageEnd {
 public:
  UsbMessageEnd() = default;
  ~UsbMessageEnd();
  UsbMessageEnd(const UsbMessageEnd&) = delete;
  UsbMessageEnd& operator=(const UsbMessageEnd&) = delete;

  // Connects to the bridge end at hostPath; false when there is none.
  bool Open(const std::string& hostPath);
  // Waits up to waitMs (INFINITE: no limit) for carrier; false on time-out,
  // after Cancel or when the bridge closed the end.
  bool WaitCarrier(DWORD waitMs);
  // Not while another thread reads or writes: Cancel them first.
  void Close();
  bool IsOpen() const { return m_Fd >= 0; }
  // True while plugged with both ends open.
  bool Carrier() const { return m_bCarrier.load(); }

  // 0; ERROR_DEVICE_NOT_CONNECTED without carrier; ERROR_INVALID_PARAMETER
  // for a message longer than kUsbMaxMessage.
  DWORD Write(const void* data, DWORD length);
  // 0 with one message, cut to the capacity (got 0 when none came within
  // waitMs, INFINITE for no limit); ERROR_DEVICE_NOT_CONNECTED once the
  // carrier is gone (at the call or during the wait); ERROR_OPERATION_ABORTED
  // after Cancel.
  DWORD Read(void* buffer, DWORD capacity, DWORD* got, DWORD waitMs);
  // Ends a read in progress and every later one.
  void Cancel();

 private:
  // Takes one packet: 1 a message, 0 a line change, -1 the end closed.
  int Take(void* buffer, DWORD capacity, DWORD* got);

  int m_Fd = -1;
  int m_Wake = -1;  // an eventfd that Cancel raises
  std::atomic<bool> m_bCarrier{false};
  std::atomic<bool> m_bCancelled{false};
};

}  // namespace ce
