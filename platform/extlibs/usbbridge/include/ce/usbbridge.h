// The USB cable between a device process and a PC process: a thread that
// listens on two Unix sockets in a private folder (mode 0700), "device" and
// "pc", and carries bytes and modem lines between the two ends in the
// packet form of ce/cable.h. A serial port mapped to either socket path
// (ce::serial_map_port) is that end of the cable.
//
// Byte form. Lines: the device sees carrier while the cable is plugged and
// the PC has its end open (or its DTR raised); the PC sees carrier while the
// cable is plugged and its end is open. Bytes pass only while plugged and
// both ends are open; others are dropped, as on a cable nobody listens to.
//
// Message form (a device reached through its USB function driver): each
// data packet is one message of up to kUsbMaxMessage bytes and reaches the
// far end whole (ce/usbmessages.h are the ends); both ends see carrier
// while the cable is plugged and both ends are open, as the PC sees the
// device's function only while its driver is up.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ce {

// Largest message of the message form: a 64 KB transfer and its head.
constexpr uint32_t kUsbMaxMessage = 65536 + 64;

class UsbBridge {
 public:
  enum class Form { Bytes, Messages };
  enum class Direction { ToDevice, ToPc };
  // Sees each data packet before it passes; false drops it. Runs on the
  // bridge's thread.
  using Filter = std::function<bool(Direction, std::string& bytes)>;

  explicit UsbBridge(Form form = Form::Bytes);
  ~UsbBridge();
  UsbBridge(const UsbBridge&) = delete;
  UsbBridge& operator=(const UsbBridge&) = delete;

  // Makes the folder, listens and starts the thread, plugged; false on failure.
  bool Start();
  // Ends the thread, closes both ends and removes the folder.
  void Stop();

  const std::string& DevicePath() const;
  const std::string& PcPath() const;

  void Plug();
  void Unplug();
  bool IsPlugged() const;
  // True once both ends are open.
  bool BothOpen() const;
  // True while the device's end is open.
  bool DeviceOpen() const;
  void SetFilter(Filter filter);

 private:
  struct Impl;
  std::unique_ptr<Impl> m_p;
};

}  // namespace ce
