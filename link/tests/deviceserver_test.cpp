// A serial device server over the cable bridge with three local programs:
// messages between programs and to the device (frames stuffed), device
// sentences to every program, attribute sentences taken when asked for;
// and the stuffing writer's pieces.
#include <gtest/gtest.h>
#include <link/deviceserver.h>
#include <link/stream.h>

#include <ce/bytes.h>
#include <ce/serial.h>
#include <ce/usbbridge.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Tests the stuffing writer alone, then a serial device server between one cable and three
// connected programs. The test thread plays the device by reading and writing the far end of the
// cable, while each Program collects what its OnMessage is handed in a list guarded by a mutex.
// WaitFor blocks on that list until it holds a given total, so counts run from the start of the
// test. The bridge and port mappings must be in place before the ports are opened, and all three
// programs must be counted as peers before the first message goes out.
class Program : public ovnCStream {
 public:
  Program() : ovnCStream(-1) {}
  // Shutdown runs while the mutex, condition variable and list still exist. After this body they
  // are destroyed, and a virtual call would no longer reach this OnMessage.
  ~Program() override { Shutdown(); }
  void OnMessage(const ovnCMessage* m) override {
    std::lock_guard<std::mutex> g(lock);
    // The explicit length keeps zero bytes in binary frames, and the copy does not depend on how
    // long the message lives.
    got.emplace_back(reinterpret_cast<const char*>(m->GetData()), m->GetLength());
    cv.notify_all();
  }
  std::vector<std::string> WaitFor(size_t n) {
    std::unique_lock<std::mutex> g(lock);
    // Gives up after five seconds and returns whatever has arrived, so callers check the size
    // before indexing.
    cv.wait_for(g, std::chrono::seconds(5), [&] { return got.size() >= n; });
    return got;
  }
  std::mutex lock;
  std::condition_variable cv;
  std::vector<std::string> got;
};

class DeviceServerStream : public ovnCStream {
 public:
  DeviceServerStream() : ovnCStream(-1) {}
  ~DeviceServerStream() override { Shutdown(); }
  // Null when the current endpoint is of another kind, which is why the test asserts on it after
  // Open.
  ovnCDeviceServer* Server() { return dynamic_cast<ovnCDeviceServer*>(GetEndpoint()); }
};

// Records what the device end of the cable receives.
std::string ReadDevice(HANDLE device, size_t want) {
  std::string all;
  char buf[4096];
  // A read that times out succeeds with zero bytes, so the loop needs its own bound of 50 tries.
  // The result can be longer than want, because a read takes up to a full buffer.
  for (int i = 0; i < 50 && all.size() < want; ++i) {
    DWORD n = 0;
    if (!ReadFile(device, buf, sizeof buf, &n, nullptr)) break;
    all.append(buf, n);
  }
  return all;
}

// Counts the writes a device client would make.
class Recorder : public ovnCStreamIO {
 public:
  int Write(const unsigned char* data, DWORD length, int, DWORD) override {
    writes.emplace_back(data, data + length);
    return static_cast<int>(length);
  }
  std::vector<Bytes> writes;
};

}  // namespace

TEST(DeviceServer, StuffedFramesInStagingPieces) {
  Recorder r;
  // The outer FE and FF stay as they are. Inside, FD becomes FD 00, FE becomes FD 01 and FF
  // becomes FD 02, so three of the seven bytes double and ten go out.
  const Bytes frame = {0xFE, 0x01, 0xFD, 0xFE, 0xFF, 0x02, 0xFF};
  EXPECT_EQ(10, linkwire::WriteStuffed(r, frame.data(), 7, true, linkwire::kSerialStaging, 0, 20));
  ASSERT_EQ(1u, r.writes.size());
  EXPECT_EQ((Bytes{0xFE, 0x01, 0xFD, 0x00, 0xFD, 0x01, 0xFD, 0x02, 0x02, 0xFF}), r.writes[0]);
  r.writes.clear();
  EXPECT_EQ(7, linkwire::WriteStuffed(r, frame.data(), 7, false, linkwire::kSerialStaging, 0, 20))
      << "text goes unchanged";
  EXPECT_EQ(frame, r.writes[0]);

  r.writes.clear();
  // Worst case for growth: all 29998 inner bytes double, giving 59998 with the two ends. At 12288
  // bytes a write that takes at least five writes.
  Bytes big(30000, 0xFF);
  big.front() = 0xFE;
  const int n =
      linkwire::WriteStuffed(r, big.data(), static_cast<DWORD>(big.size()), true, 12288, 0, 20);
  EXPECT_EQ(2 + 2 * 29998, n);
  ASSERT_GE(r.writes.size(), 5u);
  Bytes joined;
  for (const auto& w : r.writes) {
    EXPECT_LE(w.size(), 12288u);
    joined.insert(joined.end(), w.begin(), w.end());
  }
  EXPECT_EQ(0xFE, joined.front());
  EXPECT_EQ(0xFF, joined.back());
  EXPECT_EQ(static_cast<size_t>(n), joined.size());
}

TEST(DeviceServer, ProgramsShareTheSerialDevice) {
  ce::UsbBridge bridge;
  ASSERT_TRUE(bridge.Start());
  ce::serial_map_port(u"COM3:", bridge.PcPath());
  ce::serial_map_port(u"COM5:", bridge.DevicePath());
  HANDLE device =
      CreateFileW(u"COM5:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, device);
  // With these values a Win32 read returns at once if bytes are waiting, and otherwise waits up to
  // 200 ms for the first one.
  COMMTIMEOUTS t{MAXDWORD, MAXDWORD, 200, 0, 0};
  SetCommTimeouts(device, &t);

  DeviceServerStream server;
  ASSERT_EQ(0, server.Open("/dev/server/serial/0/3/9600/8/1/N/N"));
  ASSERT_NE(nullptr, server.Server());
  const std::string at = "/dev/client/127.0.0.1/" + std::to_string(server.Server()->GetPort());
  Program a, b, c;
  for (Program* p : {&a, &b, &c}) ASSERT_EQ(0, p->Open(at.c_str()));
  // Waits at most 500 times 10 ms for the server to count all three. A message sent earlier could
  // miss a program that is not yet a peer.
  for (int i = 0; i < 500 && server.Server()->GetPeerCount() < 3; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(3, server.Server()->GetPeerCount());

  // A program's text and frame: the other two and the device.
  ovnCMessage text(ovnCMessage::kValid, ovnCMessage::kNMEA);
  text.Set("$PTXT,one\r\n", 11);
  ASSERT_EQ(0, a.WriteMessage(&text));
  const Bytes frame = {0xFE, 0x10, 0xFD, 0xFF, 0x20, 0xFF};
  ovnCMessage bin(ovnCMessage::kValid, ovnCMessage::kBinary);
  bin.Set(frame.data(), static_cast<DWORD>(frame.size()));
  ASSERT_EQ(0, a.WriteMessage(&bin));
  for (Program* p : {&b, &c}) {
    auto got = p->WaitFor(2);
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ("$PTXT,one\r\n", got[0]);
    EXPECT_EQ(std::string(frame.begin(), frame.end()), got[1]);
  }
  // Programs get the frame unstuffed, but the device gets it stuffed: eight bytes after the eleven
  // of text, hence the 19 to read.
  const Bytes stuffed = {0xFE, 0x10, 0xFD, 0x00, 0xFD, 0x02, 0x20, 0xFF};
  EXPECT_EQ("$PTXT,one\r\n" + std::string(stuffed.begin(), stuffed.end()), ReadDevice(device, 19));

  // Device sentences reach all three; an attribute sentence asked for is
  // taken once.
  server.m_dwAttributeRequest = 1;
  DWORD n = 0;
  const std::string attr = "$POVLN,DEVICE,ATTRIBUTES,5\r\n";
  ASSERT_TRUE(WriteFile(device, attr.data(), static_cast<DWORD>(attr.size()), &n, nullptr));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::string gga = "$GPGGA,1\r\n";
  ASSERT_TRUE(WriteFile(device, gga.data(), static_cast<DWORD>(gga.size()), &n, nullptr));
  ASSERT_TRUE(WriteFile(device, attr.data(), static_cast<DWORD>(attr.size()), &n, nullptr));
  for (Program* p : {&a, &b, &c}) {
    // Program a never got its own two messages back, so its list is still empty here, while b and
    // c already hold two entries.
    const size_t before = p == &a ? 0 : 2;
    auto got = p->WaitFor(before + 2);
    ASSERT_EQ(before + 2, got.size());
    // Had the first attribute sentence been forwarded too, it would stand here in front of this
    // one.
    EXPECT_EQ(gga, got[before]);
    EXPECT_EQ(attr, got[before + 1]) << "the second one is forwarded";
  }
  // The value comes from the sentence's last field. Taking it also cleared the request, so the
  // second attribute sentence went on to the programs.
  EXPECT_EQ(5u, server.m_dwAttributeValue);
  EXPECT_EQ(0u, server.m_dwAttributeRequest);

  for (Program* p : {&a, &b, &c}) p->Close();
  server.Close();
  CloseHandle(device);
  ce::serial_map_port(u"COM3:", "");
  ce::serial_map_port(u"COM5:", "");
}
