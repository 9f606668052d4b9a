// The USB endpoint: on the PC it finds the device by its interface class
// and opens it as a USB serial port (subtype 1), a device interface with
// the sync-word handshake (subtype 3) or a USB queue carrying whole
// messages to the device's USB function driver (subtype 4, falling back to
// subtype 3 when the queue cannot be opened); every
// Write sends one message and collects the device's answer, which Read
// then hands out. On the device it reaches the PC over its serial port
// (subtype 1, running the handshake itself), the toolbar driver's "SHL0:"
// (subtypes 2 and 3) or its USB function driver's queues (subtype 4); its
// reader thread waits for each message from the PC and hands it to the
// stream.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "link/address.h"
#include "link/protocol.h"
#include "link/streamio.h"
#include "link/uppqueue.h"
#include "link/wire.h"

#ifndef OVN_DEVICE_BUILD
#include <ce/guid.h>
extern const GUID GUID_CLASS_KSD;
#endif

class ovnCStreamIOUSB : public ovnCStreamIO {
 public:
  static constexpr DWORD kResponseCapacity = 131072;

  ovnCStreamIOUSB();
  ~ovnCStreamIOUSB() override;

  // 0 on success, else -1 or the last open error.
  int Open(const ovnSStreamSettings& settings);
  int Close() override;
  DWORD Read(unsigned char* out, DWORD size) override;
  int Write(const unsigned char* data, DWORD length, int retries, DWORD delayMs) override;
  bool IsOpen() const override;
  int GetPendingCount() override { return 0; }

#ifndef OVN_DEVICE_BUILD
  // The path of the first present device of the class, cut at its last
  // backslash unless keepReference.
  static bool FindDevicePath(char* buffer, DWORD size, bool keepReference);
  // The model text of a device path: the first four characters of its
  // third '#'-separated field, else "0000".
  static void ModelOf(const char* path, char model[5]);
  // 1024 for the maker's identifiers (settings LINK_MAKER_VID and
  // LINK_MAKER_PID), else 16384.
  static DWORD FrameSizeFor(const char* path);
  int Configure(const ovnSStreamSettings& settings);
#endif

 private:
#ifndef OVN_DEVICE_BUILD
  int OpenSerial(const ovnSStreamSettings& settings);
  int OpenHandshake(const ovnSStreamSettings& settings);
  int OpenQueue(const ovnSStreamSettings& settings);
  std::unique_ptr<ovnCUppPort> m_pPort;  // the USB queue's cable; outlives the protocol
  std::vector<unsigned char> m_Response;
  DWORD m_dwResponse = 0;
#else
  void ReaderMain();
  std::thread m_Reader;
  std::atomic<bool> m_bClosing{false};
  std::vector<unsigned char> m_Message;
#endif
  HANDLE m_hDevice = INVALID_HANDLE_VALUE;
  ovnCWire* m_pWire = nullptr;
  ovnBCProtocol* m_pProtocol = nullptr;
  ovnSStreamSettings m_Settings;
  std::mutex m_Lock;  // one send with its answer at a time
};
