// The device's own carriers: its USB endpoint over the toolbar driver's
// "SHL0:" (the PC end answering the handshake over the USB bridge) and
// over its USB function driver's queues (the test plays the driver).
#include <gtest/gtest.h>

#include "cetest/ownprocess.h"

#include <cstdio>
#include <cstdlib>
#include <link/protocol.h>
#include <link/usbendpoint.h>
#include <link/wire.h>

#include <ce/bytes.h>
#include <ce/deviceio.h>
#include <ce/files.h>
#include <ce/msgqueue.h>
#include <ce/serial.h>
#include <ce/usbbridge.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Answers every message with its reverse, from the reader thread.
class Reversing : public ovnCStreamIOUSB {
 public:
  ~Reversing() override { Close(); }
  void OnDataReady() override {
    std::vector<unsigned char> buf(kResponseCapacity);
    const DWORD n = Read(buf.data(), kResponseCapacity);
    if (n == 0) return;
    std::reverse(buf.begin(), buf.begin() + n);
    Write(buf.data(), n, 0, 0);
    std::lock_guard<std::mutex> g(m);
    ++answered;
    cv.notify_all();
  }
  void OnStateEvent() override {
    std::lock_guard<std::mutex> g(m);
    ++states;
    cv.notify_all();
  }
  std::mutex m;
  std::condition_variable cv;
  int answered = 0;
  int states = 0;
};

std::string Exchange(ovnCProtocol& pc, const std::string& text) {
  DWORD n = 0;
  if (!pc.Send(text.data(), static_cast<DWORD>(text.size()), &n)) return "<send failed>";
  std::vector<char> buf(70000);
  if (!pc.Receive(buf.data(), static_cast<DWORD>(buf.size()), &n)) return "<receive failed>";
  return std::string(buf.data(), n);
}

// The toolbar driver as the shell loads it, switched to the PC link on
// "COM5:" (link mode 3).
bool StartToolbarDriver() {
  static bool registered = [] {
    std::error_code ec;
    std::filesystem::create_directories(ce::device_root() + "/Windows", ec);
    std::filesystem::copy_file(QUICKBAR_LIBRARY, ce::device_root() + "/Windows/Quickbar.dll",
                               std::filesystem::copy_options::overwrite_existing, ec);
    HANDLE service = RegisterService(u"SHL", 0, u"\\Windows\\Quickbar.dll", 0);
    if (!service) return false;
    CloseHandle(service);
    return true;
  }();
  if (!registered) return false;
  HANDLE bar =
      CreateFileW(u"SHL0:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (bar == INVALID_HANDLE_VALUE) return false;
  DWORD mode = 3;
  const BOOL ok = DeviceIoControl(bar, 0x12000030, &mode, 4, nullptr, 0, nullptr, nullptr);
  CloseHandle(bar);
  return ok;
}

}  // namespace

TEST(DeviceUsbEndpoint, OverTheToolbarDriverAcrossALinkDrop) {
  ce::UsbBridge bridge;
  ASSERT_TRUE(bridge.Start());
  ce::serial_map_port(u"COM5:", bridge.DevicePath());
  ce::serial_map_port(u"COM9:", bridge.PcPath());
  ASSERT_TRUE(StartToolbarDriver());

  Reversing device;
  ovnSStreamSettings s;
  s.SetKind(kStreamUsbDevice);
  s.lUsbSubtype = kUsbKsd;
  ASSERT_EQ(0, device.Open(s));

  // The PC end: the responder side of the handshake, then framed messages;
  // closed and at once opened again for a second link.
  for (int round = 0; round < 2; ++round) {
    HANDLE pc =
        CreateFileW(u"COM9:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(pc, INVALID_HANDLE_VALUE);
    {
      ovnCSerialWire wire(pc);
      ovnCProtocol protocol(&wire);
      protocol.SetIdleRounds(3);
      bool responded = false;  // as the PC's endpoint, up to five attempts
      for (int i = 0; i < 5 && !responded; ++i) responded = linkwire::RespondToSync(wire);
      ASSERT_TRUE(responded) << "round " << round;
      wire.Configure(115200, 2000, 4096, 4096);
      EXPECT_EQ(Exchange(protocol, "hello"), "olleh");
      const std::string big(20000, 'x');
      EXPECT_EQ(Exchange(protocol, big + "y"), "y" + big);
    }
    CloseHandle(pc);  // the link drops; the device's read waits for the next
  }
  {
    std::unique_lock<std::mutex> g(device.m);  // counted just after each answer went
    EXPECT_TRUE(
        device.cv.wait_for(g, std::chrono::seconds(5), [&] { return device.answered == 4; }));
  }
  device.Close();
  EXPECT_FALSE(device.IsOpen());
  ce::serial_map_port(u"COM5:", "");
  ce::serial_map_port(u"COM9:", "");
}

// Subtype 1: the endpoint's own serial wire opens the link as the
// initiator at its first read; the port keeps its settings.
TEST(DeviceUsbEndpoint, OverItsOwnSerialPortAsTheInitiator) {
  ce::UsbBridge bridge;
  ASSERT_TRUE(bridge.Start());
  ce::serial_map_port(u"COM6:", bridge.DevicePath());
  ce::serial_map_port(u"COM8:", bridge.PcPath());

  Reversing device;
  ovnSStreamSettings s;
  s.SetKind(kStreamUsbDevice);
  s.lUsbSubtype = kUsbSerial;
  std::snprintf(s.szDeviceName, sizeof s.szDeviceName, "COM6");
  ASSERT_EQ(0, device.Open(s));

  HANDLE pc =
      CreateFileW(u"COM8:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(pc, INVALID_HANDLE_VALUE);
  {
    ovnCSerialWire wire(pc);
    ovnCProtocol protocol(&wire);
    protocol.SetIdleRounds(3);
    bool responded = false;
    for (int i = 0; i < 5 && !responded; ++i) responded = linkwire::RespondToSync(wire);
    ASSERT_TRUE(responded);
    wire.Configure(115200, 2000, 4096, 4096);
    EXPECT_EQ(Exchange(protocol, "serial"), "laires");
    const std::string big(30000, 'q');
    EXPECT_EQ(Exchange(protocol, big + "!"), "!" + big);
  }
  device.Close();
  EXPECT_FALSE(device.IsOpen());
  CloseHandle(pc);
  ce::serial_map_port(u"COM6:", "");
  ce::serial_map_port(u"COM8:", "");
}

namespace {

void CarriersThatAreMissingOrUnknown() {
  ovnCStreamIOUSB usb;
  ovnSStreamSettings s;
  s.SetKind(kStreamUsbDevice);
  for (LONG subtype : {0, 5}) {
    s.lUsbSubtype = subtype;
    EXPECT_EQ(-1, usb.Open(s)) << subtype;
  }
  s.lUsbSubtype = kUsbWceUsbSh;  // the driver's line is not there
  EXPECT_EQ(-1, usb.Open(s));
  EXPECT_FALSE(usb.IsOpen());

  ovnCShlWire none(INVALID_HANDLE_VALUE);
  char b[4];
  DWORD n = 0;
  EXPECT_EQ(110u, none.Read(0, b, 4, &n));
  EXPECT_EQ(110u, none.Write(b, 4, &n));
  EXPECT_FALSE(none.Connect(0));
  EXPECT_FALSE(none.Purge());
}

}  // namespace

// The toolbar driver a case registers stays for the rest of its process, so
// the case that needs none runs in a process of its own.
TEST(DeviceUsbEndpoint, CarriersThatAreMissingOrUnknown) {
  cetest::InOwnProcess([&] { CarriersThatAreMissingOrUnknown(); });
}

TEST(DeviceUsbEndpoint, OverTheFunctionDriversQueues) {
  // The driver's ends of the two queues.
  MSGQUEUEOPTIONS o{sizeof(MSGQUEUEOPTIONS), MSGQUEUE_ALLOW_BROKEN, 2, 65536, FALSE};
  HANDLE toDevice = CreateMsgQueue(u"UppRlxIN", &o);
  o.bReadAccess = TRUE;
  HANDLE fromDevice = CreateMsgQueue(u"UppRlxOUT", &o);
  ASSERT_TRUE(toDevice && fromDevice);
  auto put = [&](uint32_t v1, const std::string& data, uint32_t stated) {
    std::vector<uint8_t> m(16 + data.size());
    ce::put_le32(m.data(), v1);
    ce::put_le32(m.data() + 4, v1 + 1);
    ce::put_le32(m.data() + 8, v1 + 2);
    ce::put_le32(m.data() + 12, stated);
    std::copy(data.begin(), data.end(), m.begin() + 16);
    return WriteMsgQueue(toDevice, m.data(), static_cast<DWORD>(m.size()), 1000, 0);
  };
  auto take = [&](uint32_t head[3]) {
    std::vector<uint8_t> m(65536);
    DWORD n = 0, flags = 0;
    if (!ReadMsgQueue(fromDevice, m.data(), 65536, &n, 5000, &flags) || n < 16)
      return std::string("<nothing>");
    for (int i = 0; i < 3; ++i) head[i] = ce::get_le32(m.data() + 4 * i);
    EXPECT_EQ(ce::get_le32(m.data() + 12), n - 16);
    return std::string(m.begin() + 16, m.begin() + n);
  };

  // The protocol alone: an empty message, a stated length beyond the bytes.
  {
    ovnCQueueWire wire;
    ASSERT_TRUE(wire.Connect());
    ovnCQueueProtocol p(&wire);
    char buf[64];
    DWORD n = 99;
    ASSERT_TRUE(put(1, "", 0));
    ASSERT_TRUE(p.Receive(buf, sizeof buf, &n));
    EXPECT_EQ(n, 0u);
    ASSERT_TRUE(put(1, "abc", 1000));
    ASSERT_TRUE(p.Receive(buf, sizeof buf, &n));
    EXPECT_EQ(std::string(buf, n), "abc");
    ASSERT_TRUE(put(1, "abcdef", 6));
    ASSERT_TRUE(p.Receive(buf, 2, &n));
    EXPECT_EQ(std::string(buf, n), "ab");
    std::string tooLong(65536 - 15, 'z');
    EXPECT_FALSE(p.Send(tooLong.data(), static_cast<DWORD>(tooLong.size()), &n));
  }

  Reversing device;
  ovnSStreamSettings s;
  s.SetKind(kStreamUsbDevice);
  s.lUsbSubtype = kUsbKsdQueue;
  ASSERT_EQ(0, device.Open(s));
  uint32_t head[3] = {};
  for (uint32_t v : {10u, 20u}) {
    ASSERT_TRUE(put(v, "queued message", 14));
    EXPECT_EQ(take(head), "egassem deueuq");
    EXPECT_EQ(head[0], v) << "the reply carries the values of the message it answers";
    EXPECT_EQ(head[1], v + 1);
    EXPECT_EQ(head[2], v + 2);
  }
  device.Close();
  CloseMsgQueue(toDevice);
  CloseMsgQueue(fromDevice);
}
