// The PC's USB endpoint over the USB bridge: finding the device by its
// interface class, the handshake with a device thread that initiates it,
// one answer per write, unplugging; and the path helpers.
#include <gtest/gtest.h>
#include <link/usbendpoint.h>

#include <ce/serial.h>
#include <ce/setupapi.h>
#include <ce/usbbridge.h>
#include <ce/utf.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// Counts the answers handed to the stream.
class Counting : public ovnCStreamIOUSB {
 public:
  void OnDataReady() override { ++ready; }
  std::atomic<int> ready{0};
};

}  // namespace

TEST(ovnCStreamIOUSB, PathHelpers) {
  struct Case {
    const char* path;
    const char* model;
  } models[] = {
      {"\\\\?\\usb#vid_1234&pid_5678#0a1f2#{44c998dd-64ec-48bb-bebf-039e7c6c6e11}", "0a1f"},
      {"\\\\?\\usb#vid_1234&pid_5678#12#{x}", "0000"},
      {"\\\\?\\usb#vid_1234", "0000"},
  };
  for (const auto& c : models) {
    char m[5];
    ovnCStreamIOUSB::ModelOf(c.path, m);
    EXPECT_STREQ(c.model, m) << c.path;
  }
  ::setenv("LINK_MAKER_VID", "1A2B", 1);
  ::setenv("LINK_MAKER_PID", "0c0d", 1);
  EXPECT_EQ(1024u, ovnCStreamIOUSB::FrameSizeFor("\\\\?\\usb#vid_1a2b&pid_0C0D#1#{g}"));
  EXPECT_EQ(1024u, ovnCStreamIOUSB::FrameSizeFor("\\\\?\\usb#vid_9999&pid_1a2b&mi_00#1#{g}"));
  EXPECT_EQ(16384u, ovnCStreamIOUSB::FrameSizeFor("\\\\?\\usb#vid_0c0d&pid_9999#1#{g}"));
  ::unsetenv("LINK_MAKER_VID");
  ::unsetenv("LINK_MAKER_PID");
  EXPECT_EQ(16384u, ovnCStreamIOUSB::FrameSizeFor("\\\\?\\usb#vid_1a2b&pid_0c0d#1#{g}"));
}

TEST(ovnCStreamIOUSB, NoDeviceOpensNothing) {
  char path[256];
  EXPECT_FALSE(ovnCStreamIOUSB::FindDevicePath(path, sizeof path, false));
  ovnCStreamIOUSB usb;
  ovnSStreamSettings s;
  s.SetKind(kStreamUsbDevice);
  s.lUsbSubtype = kUsbKsd;
  EXPECT_EQ(-1, usb.Open(s));
  s.lUsbSubtype = kUsbWceUsbSh;
  EXPECT_EQ(-1, usb.Open(s)) << "subtype 2 is refused";
  EXPECT_FALSE(usb.IsOpen());
}

TEST(ovnCStreamIOUSB, HandshakeThenOneAnswerPerWriteUntilUnplugged) {
  ce::UsbBridge bridge;
  ASSERT_TRUE(bridge.Start());
  const std::u16string path = ce::usb_plug(GUID_CLASS_KSD, 0x1234, 0x5678, bridge.PcPath());
  ce::serial_map_port(u"COM5:", bridge.DevicePath());
  char found[256];
  ASSERT_TRUE(ovnCStreamIOUSB::FindDevicePath(found, sizeof found, true));
  EXPECT_EQ(ce::to_utf8(path), found);

  // The device: initiates the handshake, then answers each message with
  // its reverse.
  std::atomic<bool> stop{false};
  std::thread device([&] {
    HANDLE h =
        CreateFileW(u"COM5:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    {
      ovnCSerialWire wire(h);
      ovnCProtocol protocol(&wire);
      std::vector<unsigned char> buf(200000);
      while (!stop) {
        if (!wire.Connect()) break;
        DWORD n = 0;
        if (!protocol.Receive(buf.data(), 200000, &n)) break;
        std::reverse(buf.begin(), buf.begin() + n);
        DWORD sent = 0;
        protocol.Send(buf.data(), n, &sent);
      }
    }
    CloseHandle(h);
  });

  Counting usb;
  ovnSStreamSettings s;
  s.SetKind(kStreamUsbDevice);
  s.lUsbSubtype = kUsbKsd;
  ASSERT_EQ(0, usb.Open(s));
  ASSERT_TRUE(usb.IsOpen());
  const std::string hello = "hello device";
  EXPECT_EQ(static_cast<int>(hello.size()),
            usb.Write(reinterpret_cast<const unsigned char*>(hello.data()),
                      static_cast<DWORD>(hello.size()), 0, 0));
  EXPECT_EQ(1, usb.ready.load());
  unsigned char out[4];
  EXPECT_EQ(hello.size(), usb.Read(out, sizeof out)) << "the full length, whatever the capacity";
  EXPECT_EQ(0, std::memcmp(out, "eciv", 4));

  stop = true;
  bridge.Unplug();
  EXPECT_EQ(0, usb.Write(reinterpret_cast<const unsigned char*>("x"), 1, 0, 0));
  usb.Close();
  device.join();
  ce::usb_unplug(bridge.PcPath());
  ce::serial_map_port(u"COM5:", "");
}
