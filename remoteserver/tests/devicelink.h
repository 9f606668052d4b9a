// The device process of two-process tests on one of two carriers: the
// unframed packet socket pair, or the USB cable bridge, over which the
// device opens its serial port ("USBSER5" on "COM5:") and every message
// travels as escaped, check-summed frames.
#pragma once

#include <windows.h>

#include <ce/usbbridge.h>

#include <ostream>
#include <string>

namespace farhandtest {

enum class Carrier { SocketPair, Frames };

inline std::ostream& operator<<(std::ostream& out, Carrier c) {
  return out << (c == Carrier::SocketPair ? "SocketPair" : "Frames");
}

class DeviceLink {
 public:
  explicit DeviceLink(Carrier carrier) : carrier_(carrier) {}
  ~DeviceLink();
  DeviceLink(const DeviceLink&) = delete;
  DeviceLink& operator=(const DeviceLink&) = delete;

  // Makes the carrier and starts the device host serving `root`; from then
  // on a kind-7 connection of this process ("USBKSD") reaches it. False
  // when either fails.
  bool Start(const std::string& root);
  // Ends the link from the PC side (closes the pair's PC end, or asks the
  // cable's device host to stop) and waits for the device process; its
  // exit code, 0xFFFFFFFF when none ran or it did not end in time.
  DWORD Stop(DWORD waitMs = 30000);
  // The device process, null before Start or after Stop.
  HANDLE Process() const { return process_; }
  Carrier Kind() const { return carrier_; }
  ce::UsbBridge* Bridge() { return carrier_ == Carrier::Frames ? &bridge_ : nullptr; }
  // The PC end of the socket pair that this process's USB addresses use
  // (linktest::UseTestCarrier), -1 on the cable.
  int CarrierFd() const { return carrier_ == Carrier::SocketPair ? fd_[0] : -1; }

 private:
  Carrier carrier_;
  int fd_[2] = {-1, -1};
  ce::UsbBridge bridge_;
  bool plugged_ = false;
  std::string stop_;
  HANDLE process_ = nullptr;
};

}  // namespace farhandtest
