// Two serial ports joined by the USB bridge: bytes, carrier, plugging and
// the packet filter, seen through the ports' comm calls.
#include "ce/usbbridge.h"

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ce/error.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/serial.h"
#include "ce/usbmessages.h"

namespace {

class Bridge : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bridge_.Start());
    ce::serial_map_port(u"COM5:", bridge_.DevicePath());
    ce::serial_map_port(u"COM9:", bridge_.PcPath());
  }
  void TearDown() override {
    for (HANDLE h : {device_, pc_})
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    ce::serial_map_port(u"COM5:", "");
    ce::serial_map_port(u"COM9:", "");
  }
  static HANDLE Open(const char16_t* name) {
    HANDLE h =
        CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      COMMTIMEOUTS t{MAXDWORD, MAXDWORD, 2000, 0, 0};
      SetCommTimeouts(h, &t);
    }
    return h;
  }
  static bool Carrier(HANDLE h) {
    DWORD s = 0;
    return GetCommModemStatus(h, &s) && (s & MS_RLSD_ON);
  }
  // Polls (bounded) until the port's carrier reads as wanted.
  static bool WaitCarrier(HANDLE h, bool want) {
    for (int i = 0; i < 300; ++i) {
      if (Carrier(h) == want) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  static std::string ReadSome(HANDLE h, DWORD cap = 256) {
    std::string out(cap, '\0');
    DWORD got = 0;
    if (!ReadFile(h, out.data(), cap, &got, nullptr)) return "<fail>";
    out.resize(got);
    return out;
  }
  ce::UsbBridge bridge_;
  HANDLE device_ = INVALID_HANDLE_VALUE, pc_ = INVALID_HANDLE_VALUE;
};

TEST_F(Bridge, FolderIsPrivate) {
  struct stat st {};
  const std::string folder = bridge_.DevicePath().substr(0, bridge_.DevicePath().rfind('/'));
  ASSERT_EQ(0, ::stat(folder.c_str(), &st));
  EXPECT_EQ(0700u, st.st_mode & 0777u);
}

TEST_F(Bridge, CarrierFollowsThePcEndAndThePlug) {
  device_ = Open(u"COM5:");
  ASSERT_NE(INVALID_HANDLE_VALUE, device_);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(Carrier(device_)) << "no PC end yet";
  pc_ = Open(u"COM9:");
  ASSERT_NE(INVALID_HANDLE_VALUE, pc_);
  EXPECT_TRUE(WaitCarrier(device_, true));
  EXPECT_TRUE(WaitCarrier(pc_, true));

  bridge_.Unplug();
  EXPECT_TRUE(WaitCarrier(device_, false));
  EXPECT_TRUE(WaitCarrier(pc_, false));
  bridge_.Plug();
  EXPECT_TRUE(WaitCarrier(device_, true));

  CloseHandle(pc_);
  pc_ = INVALID_HANDLE_VALUE;
  EXPECT_TRUE(WaitCarrier(device_, false)) << "the PC closing its end drops the device's carrier";
}

TEST_F(Bridge, QuickCloseAndReopenOfThePcEndIsADropForTheDevice) {
  // The PC's close and its new open reach a busy bridge in one round (as
  // under load): the device must still see its carrier go and come back,
  // or it keeps a link the PC has left. The filter keeps the bridge busy
  // with a packet from the device while the PC closes and reopens.
  std::mutex m;
  std::condition_variable cv;
  bool inFilter = false, release = false;
  bridge_.SetFilter([&](ce::UsbBridge::Direction, std::string&) {
    std::unique_lock<std::mutex> g(m);
    inFilter = true;
    cv.notify_all();
    cv.wait_for(g, std::chrono::seconds(5), [&] { return release; });
    inFilter = false;
    release = false;
    return true;
  });
  device_ = Open(u"COM5:");
  ASSERT_NE(INVALID_HANDLE_VALUE, device_);
  pc_ = Open(u"COM9:");
  ASSERT_TRUE(WaitCarrier(device_, true));
  int missed = 0;
  for (int round = 0; round < 10; ++round) {
    const uint32_t before = ce::serial_carrier_changes(device_);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(device_, "x", 1, &n, nullptr));
    {
      std::unique_lock<std::mutex> g(m);
      ASSERT_TRUE(cv.wait_for(g, std::chrono::seconds(5), [&] { return inFilter; }));
    }
    CloseHandle(pc_);
    pc_ = Open(u"COM9:");
    ASSERT_NE(INVALID_HANDLE_VALUE, pc_);
    {
      std::lock_guard<std::mutex> g(m);
      release = true;
    }
    cv.notify_all();
    // Let the bridge take both (bounded), then look at the count.
    bool seen = false;
    for (int i = 0; i < 100 && !seen; ++i) {
      seen = ce::serial_carrier_changes(device_) >= before + 2;
      if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!seen) ++missed;
    ASSERT_TRUE(WaitCarrier(device_, true)) << round;
  }
  EXPECT_EQ(0, missed) << "rounds of 10 where the device saw no drop";
  bridge_.SetFilter(nullptr);
}

TEST_F(Bridge, CarrierChangeWakesAWaiter) {
  device_ = Open(u"COM5:");
  pc_ = Open(u"COM9:");
  ASSERT_TRUE(WaitCarrier(device_, true));
  ASSERT_TRUE(SetCommMask(device_, EV_RLSD));
  std::thread t([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    bridge_.Unplug();
  });
  DWORD ev = 0;
  for (int i = 0; i < 5 && !(ev & EV_RLSD); ++i) ASSERT_TRUE(WaitCommEvent(device_, &ev, nullptr));
  t.join();
  EXPECT_TRUE(ev & EV_RLSD);
  EXPECT_FALSE(Carrier(device_));
}

TEST_F(Bridge, BytesPassBothWaysAndAFilterCanDropOrChangeThem) {
  device_ = Open(u"COM5:");
  pc_ = Open(u"COM9:");
  ASSERT_TRUE(WaitCarrier(device_, true));
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(pc_, "hello", 5, &n, nullptr));
  EXPECT_EQ("hello", ReadSome(device_));
  ASSERT_TRUE(WriteFile(device_, "back", 4, &n, nullptr));
  EXPECT_EQ("back", ReadSome(pc_));

  bridge_.SetFilter([](ce::UsbBridge::Direction d, std::string& bytes) {
    if (d == ce::UsbBridge::Direction::ToPc) return false;
    bytes[0] ^= 0x20;
    return true;
  });
  ASSERT_TRUE(WriteFile(device_, "lost", 4, &n, nullptr));
  ASSERT_TRUE(WriteFile(pc_, "flip", 4, &n, nullptr));
  EXPECT_EQ("Flip", ReadSome(device_));
  COMMTIMEOUTS t{MAXDWORD, MAXDWORD, 100, 0, 0};
  SetCommTimeouts(pc_, &t);
  EXPECT_EQ("", ReadSome(pc_));
}

TEST_F(Bridge, ReadEndsEarlyWhenTheCarrierGoes) {
  device_ = Open(u"COM5:");
  pc_ = Open(u"COM9:");
  ASSERT_TRUE(WaitCarrier(device_, true));
  COMMTIMEOUTS t{MAXDWORD, MAXDWORD, 20000, 0, 0};
  SetCommTimeouts(device_, &t);
  std::thread unplug([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    bridge_.Unplug();
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ("", ReadSome(device_));
  unplug.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// The message form: whole messages up to the largest each way, carrier
// only while plugged with both ends open, and a reader told when the
// cable goes.
TEST(BridgeMessages, WholeMessagesPassAndUnpluggingEndsTheLink) {
  ce::UsbBridge bridge(ce::UsbBridge::Form::Messages);
  ASSERT_TRUE(bridge.Start());
  ce::UsbMessageEnd device, pc;
  ASSERT_TRUE(device.Open(bridge.DevicePath()));
  EXPECT_FALSE(device.WaitCarrier(100)) << "no carrier before the PC opens its end";
  ASSERT_TRUE(pc.Open(bridge.PcPath()));
  ASSERT_TRUE(pc.WaitCarrier(5000));
  ASSERT_TRUE(device.WaitCarrier(5000));

  std::vector<uint8_t> big(ce::kUsbMaxMessage), small{1, 2, 3};
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 13);
  ASSERT_EQ(0u, pc.Write(big.data(), static_cast<DWORD>(big.size())));
  ASSERT_EQ(0u, pc.Write(small.data(), 3));
  ASSERT_EQ(0u, pc.Write(nullptr, 0));  // a zero-length message is one too
  std::vector<uint8_t> in(ce::kUsbMaxMessage + 10);
  DWORD got = 0;
  ASSERT_EQ(0u, device.Read(in.data(), static_cast<DWORD>(in.size()), &got, 5000));
  ASSERT_EQ(big.size(), got);
  EXPECT_TRUE(std::equal(big.begin(), big.end(), in.begin()));
  ASSERT_EQ(0u, device.Read(in.data(), 2, &got, 5000));
  EXPECT_EQ(2u, got) << "cut to the capacity";
  ASSERT_EQ(0u, device.Read(in.data(), static_cast<DWORD>(in.size()), &got, 5000));
  EXPECT_EQ(0u, got);
  ASSERT_EQ(0u, device.Read(in.data(), static_cast<DWORD>(in.size()), &got, 50));
  EXPECT_EQ(0u, got) << "nothing more within the wait";
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER),
            pc.Write(big.data(), ce::kUsbMaxMessage + 1));

  ASSERT_EQ(0u, device.Write(small.data(), 3));
  ASSERT_EQ(0u, pc.Read(in.data(), static_cast<DWORD>(in.size()), &got, 5000));
  EXPECT_EQ(3u, got);

  std::thread unplug([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    bridge.Unplug();
  });
  EXPECT_EQ(static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED),
            pc.Read(in.data(), static_cast<DWORD>(in.size()), &got, 10000));
  unplug.join();
  EXPECT_EQ(static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED), pc.Write(small.data(), 3));

  // Cancel ends a reader that waits without limit.
  bridge.Plug();
  EXPECT_EQ(static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED),
            device.Read(in.data(), static_cast<DWORD>(in.size()), &got, 0))
      << "the device learns of the drop it was not reading through";
  ASSERT_TRUE(device.WaitCarrier(5000));
  std::thread cancel([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    device.Cancel();
  });
  EXPECT_EQ(static_cast<DWORD>(ERROR_OPERATION_ABORTED),
            device.Read(in.data(), static_cast<DWORD>(in.size()), &got, INFINITE));
  cancel.join();
  bridge.Stop();
}

}  // namespace
