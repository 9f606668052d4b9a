// The serial port endpoint over the cable bridge: chunked queued writes,
// received characters waking the owner, reads that never wait, and the
// port settings it applies.
#include <gtest/gtest.h>
#include <link/serialendpoint.h>

#include <ce/clock.h>
#include <ce/serial.h>
#include <ce/usbbridge.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Every batch is appended under m, because the test body polls Got() while OnDataReady may be
// running on another thread. Got() hands out a copy, so the caller never looks at the string while
// it grows.
class Collecting : public ovnCStreamIOSerial {
 public:
  void OnDataReady() override {
    unsigned char buf[4096];
    // The read goes to a local buffer before the lock is taken, so Got() is never held up by it.
    // One call takes at most 4096 bytes, and a count of 0 appends nothing.
    DWORD n = Read(buf, sizeof buf);
    std::lock_guard<std::mutex> g(m);
    got.append(reinterpret_cast<char*>(buf), n);
  }
  std::string Got() {
    std::lock_guard<std::mutex> g(m);
    return got;
  }
  std::mutex m;
  std::string got;
};

// Fills in only the kind and the port name; the other fields keep what ovnSStreamSettings starts
// with. snprintf cuts a name that is too long and still terminates it. The name goes in without
// the colon that the port mappings carry: "COM3" here, "COM3:" there.
ovnSStreamSettings SerialSettings(const char* port) {
  ovnSStreamSettings s;
  s.SetKind(kStreamSerial);
  std::snprintf(s.szDeviceName, sizeof s.szDeviceName, "%s", port);
  return s;
}

}  // namespace

TEST(ovnCStreamIOSerial, ChunkedWritesAndWakingReads) {
  ce::UsbBridge bridge;
  ASSERT_TRUE(bridge.Start());
  std::mutex m;
  std::vector<size_t> toDevice;
  // Only the sizes of packets going to the device are noted, under m, since the filter runs while
  // the test body polls the same vector.
  bridge.SetFilter([&](ce::UsbBridge::Direction d, std::string& bytes) {
    if (d == ce::UsbBridge::Direction::ToDevice) {
      std::lock_guard<std::mutex> g(m);
      toDevice.push_back(bytes.size());
    }
    return true;
  });
  // The two names are the two ends of one bridge: the endpoint under test opens COM3, and the test
  // itself plays the device through a plain handle on COM5.
  ce::serial_map_port(u"COM3:", bridge.PcPath());
  ce::serial_map_port(u"COM5:", bridge.DevicePath());
  HANDLE device =
      CreateFileW(u"COM5:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, device);

  Collecting pc;
  ASSERT_EQ(0, pc.Open(SerialSettings("COM3")));
  unsigned char buf[16];
  EXPECT_EQ(0u, pc.Read(buf, sizeof buf)) << "nothing received: back at once";

  const std::string text(25000, 'x');
  // Write accepts all 25000 bytes in one call, but they leave as 10000 + 10000 + 5000, and the
  // sizes are seen only once the packets pass the bridge.
  EXPECT_EQ(25000, pc.Write(reinterpret_cast<const unsigned char*>(text.data()), 25000, 0, 0));
  // Waits at most about 3 seconds (300 rounds of 10 ms) and stops at the third packet. The lock is
  // given up before each sleep, so the filter can add its entry.
  for (int i = 0; i < 300; ++i) {
    {
      std::lock_guard<std::mutex> g(m);
      if (toDevice.size() >= 3) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  {
    std::lock_guard<std::mutex> g(m);
    // Comparing the whole vector checks the order of the chunks as well as their sizes.
    EXPECT_EQ((std::vector<size_t>{10000, 10000, 5000}), toDevice);
  }

  DWORD n = 0;
  // 17 is the 15 visible characters plus CR and LF. The test never calls Read for these bytes;
  // they can reach Got() only through OnDataReady.
  ASSERT_TRUE(WriteFile(device, "$GPTXT,hello*00\r\n", 17, &n, nullptr));
  for (int i = 0; i < 300 && pc.Got().size() < 17; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ("$GPTXT,hello*00\r\n", pc.Got());
  pc.Close();
  CloseHandle(device);
  ce::serial_map_port(u"COM3:", "");
  ce::serial_map_port(u"COM5:", "");
}

TEST(ovnCStreamIOSerial, QueuedChunksOlderThanTenSecondsAreDropped) {
  ce::UsbBridge bridge;
  ASSERT_TRUE(bridge.Start());
  // The bridge holds the first packet until released: the port's socket
  // fills and the writer thread stays inside WriteFile, so chunks queue up.
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  bridge.SetFilter([&](ce::UsbBridge::Direction d, std::string&) {
    if (d == ce::UsbBridge::Direction::ToDevice) {
      std::unique_lock<std::mutex> g(m);
      // The predicate lets packets after the release pass at once, even if the notify came before
      // the wait began. The limit of 20 seconds keeps the filter from waiting for ever when an
      // assertion ends the test before release is set.
      cv.wait_for(g, std::chrono::seconds(20), [&] { return release; });
    }
    return true;
  });
  ce::serial_map_port(u"COM3:", bridge.PcPath());
  ce::serial_map_port(u"COM5:", bridge.DevicePath());
  HANDLE device =
      CreateFileW(u"COM5:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, device);
  // Declared outside the inner block so that it outlives pc. The test moves this clock by hand, so
  // chunks grow old without a real wait of ten seconds.
  ce::VirtualClockScope clock(5000);
  {
    ovnCStreamIOSerial pc;
    ASSERT_EQ(0, pc.Open(SerialSettings("COM3")));
    // Sixty full chunks of 10000 bytes, meant to be more than the held-up port takes in, so that
    // some are left in the queue.
    const std::vector<unsigned char> bulk(60 * 10000, 'x');
    ASSERT_EQ(600000, pc.Write(bulk.data(), static_cast<DWORD>(bulk.size()), 0, 0));
    // Wait until the writer is stuck: the pending count stops moving.
    int stuck = pc.GetPendingCount(), same = 0;
    // The writer counts as stuck after 20 equal readings in a row, about 200 ms without movement;
    // one changed reading starts the count again. The loop gives up after 500 rounds, about 5
    // seconds.
    for (int i = 0; i < 500 && same < 20; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      const int now = pc.GetPendingCount();
      same = now == stuck ? same + 1 : 0;
      stuck = now;
    }
    ASSERT_GT(stuck, 0) << "the writer never blocked";
    ASSERT_EQ(0, stuck % 10000) << "whole chunks wait";

    const unsigned char line[] = "$PGRMO,,3*75\r\n";
    // The terminating zero is not sent, so n is 14.
    const int n = static_cast<int>(sizeof line - 1);
    // Ten seconds on: still within the limit, nothing goes.
    ce::virtual_clock_advance(10000);
    // The bulk chunks are now exactly 10000 ms old and must stay, so the limit itself does not
    // count as too old.
    ASSERT_EQ(n, pc.Write(line, n, 0, 0));
    EXPECT_EQ(stuck + n, pc.GetPendingCount());
    // Past ten seconds: every chunk queued at the start goes, the new ones stay.
    ce::virtual_clock_advance(1000);
    // The bulk chunks are now 11000 ms old and go, while the first line is only 1000 ms old. What
    // stays is the two lines, 2 * 14 = 28 bytes.
    ASSERT_EQ(n, pc.Write(line, n, 0, 0));
    EXPECT_EQ(2 * n, pc.GetPendingCount());

    // The device end goes first, so the held packets fail fast and the
    // writer gets out of WriteFile.
    CloseHandle(device);
    {
      std::lock_guard<std::mutex> g(m);
      release = true;
    }
    cv.notify_all();
    pc.Close();
  }
  // Stopped while m, cv and release still exist: the filter uses them by reference, and being
  // declared after bridge they are destroyed before it.
  bridge.Stop();
  ce::serial_map_port(u"COM3:", "");
  ce::serial_map_port(u"COM5:", "");
}

TEST(ovnCStreamIOSerial, PortSettingsFollowTheAddress) {
  ce::serial_standin_add_port(u"COM4:");
  // Each row pairs the letters and number put into the settings with the DCB values expected from
  // them. Flow 'H' turns on CTS output control and the RTS handshake; 'N' leaves CTS off and RTS
  // simply enabled.
  struct Case {
    char parity, flow;
    double stop;
    BYTE wantParity, wantStop;
    DWORD wantCts, wantRts;
  } cases[] = {
      {'E', 'H', 1.0, EVENPARITY, ONESTOPBIT, 1, RTS_CONTROL_HANDSHAKE},
      {'N', 'N', 2.0, NOPARITY, TWOSTOPBITS, 0, RTS_CONTROL_ENABLE},
      {'S', 'N', 1.5, SPACEPARITY, ONE5STOPBITS, 0, RTS_CONTROL_ENABLE},
  };
  for (const auto& c : cases) {
    ovnSStreamSettings s = SerialSettings("COM4");
    s.dwBaud = 38400;
    s.cParity = c.parity;
    s.cFlow = c.flow;
    s.dStopBits = c.stop;
    ovnCStreamIOSerial port;
    ASSERT_EQ(0, port.Open(s));
    // The record is fetched while the port is still open, so it shows the settings that Open
    // applied.
    ce::SerialStandInPort rec{};
    ASSERT_TRUE(ce::serial_standin_get(u"COM4:", rec));
    EXPECT_EQ(38400u, rec.dcb.BaudRate);
    EXPECT_EQ(c.wantParity, rec.dcb.Parity) << c.parity;
    EXPECT_EQ(c.wantStop, rec.dcb.StopBits) << c.stop;
    EXPECT_EQ(c.wantCts, rec.dcb.fOutxCtsFlow) << c.flow;
    EXPECT_EQ(c.wantRts, rec.dcb.fRtsControl) << c.flow;
    EXPECT_EQ(2048, rec.dcb.XonLim);
    port.Close();
  }
  ovnCStreamIOSerial missing;
  // COM8 was neither added nor mapped by this test, so Open must fail, and the error text must
  // name the port asked for.
  EXPECT_EQ(-1, missing.Open(SerialSettings("COM8")));
  EXPECT_NE(nullptr, std::strstr(missing.GetLastErrorText(), "name 'COM8'"));
  ce::serial_standin_remove_all();
}
