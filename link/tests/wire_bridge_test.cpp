// The serial wire and the framed protocol over the USB bridge, both ends in
// this process on their own threads: the handshake, messages both ways,
// damage on the cable, and unplugging.
#include <gtest/gtest.h>
#include <link/framing.h>
#include <link/protocol.h>
#include <link/wire.h>

#include <ce/serial.h>
#include <ce/usbbridge.h>

#include <atomic>
#include <chrono>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A fixed seed yields the same bytes on every run, so a failing payload can be reproduced.
Bytes RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

class WireOverBridge : public ::testing::Test {
 protected:
  // A failed ASSERT here leaves SetUp early; gtest then skips the test body but still runs
  // TearDown, so the handles start as INVALID_HANDLE_VALUE and are checked there.
  void SetUp() override {
    ASSERT_TRUE(bridge_.Start());
    ce::serial_map_port(u"COM5:", bridge_.DevicePath());
    ce::serial_map_port(u"COM9:", bridge_.PcPath());
    device_ = Open(u"COM5:");
    pc_ = Open(u"COM9:");
    ASSERT_NE(INVALID_HANDLE_VALUE, device_);
    ASSERT_NE(INVALID_HANDLE_VALUE, pc_);
    deviceWire_ = std::make_unique<ovnCSerialWire>(device_);
    pcWire_ = std::make_unique<ovnCSerialWire>(pc_);
  }
  void TearDown() override {
    // The wires go before the handles they were built on, so neither wire outlives its handle.
    deviceWire_.reset();
    pcWire_.reset();
    for (HANDLE h : {device_, pc_})
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    ce::serial_map_port(u"COM5:", "");
    ce::serial_map_port(u"COM9:", "");
  }
  static HANDLE Open(const char16_t* name) {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  }
  // The device initiates, the PC responds; both report.
  void Handshake() {
    // Connect blocks until the other end answers, so it runs on its own thread while this one
    // responds. If an ASSERT below returns early, the future's destructor still waits for Connect
    // to end.
    auto device = std::async(std::launch::async, [this] { return deviceWire_->Connect(); });
    bool responded = false;
    // One failed try proves nothing, as the device thread may not have begun its sync yet.
    for (int i = 0; i < 5 && !responded; ++i) responded = linkwire::RespondToSync(*pcWire_);
    ASSERT_TRUE(responded);
    ASSERT_EQ(std::future_status::ready, device.wait_for(std::chrono::seconds(30)));
    ASSERT_TRUE(device.get());
    ASSERT_TRUE(deviceWire_->IsConnected());
    deviceWire_->SetReadTimeout(500);
    pcWire_->SetReadTimeout(500);
  }
  // One message from one side to the other.
  static bool Carry(ovnCWire& from, ovnCWire& to, const Bytes& message, DWORD frameSize,
                    Bytes& got) {
    // Both protocol objects are new for each message, so no state of theirs carries over to the
    // next; only the sender is told the frame size.
    ovnCProtocol sender(&from, frameSize), receiver(&to);
    receiver.SetIdleRounds(3);
    got.assign(200000, 0);
    DWORD n = 0;
    // The receiver must run alongside Send, because it returns accept bytes while frames are still
    // going out.
    auto rx =
        std::async(std::launch::async, [&] { return receiver.Receive(got.data(), 200000, &n); });
    DWORD sent = 0;
    const bool ok = sender.Send(message.data(), static_cast<DWORD>(message.size()), &sent);
    // get() joins the receiver's work; n and got belong to that thread until then, so neither may
    // be touched earlier.
    const bool received = rx.get();
    // A failed receive leaves got empty, so zero filling or a partial message is not taken for
    // data.
    got.resize(received ? n : 0);
    return ok && received;
  }
  ce::UsbBridge bridge_;
  HANDLE device_ = INVALID_HANDLE_VALUE, pc_ = INVALID_HANDLE_VALUE;
  std::unique_ptr<ovnCSerialWire> deviceWire_, pcWire_;
};

TEST_F(WireOverBridge, HandshakeThenMessagesBothWays) {
  Handshake();
  Bytes got;
  const Bytes request = RandomBytes(3000, 1);
  ASSERT_TRUE(Carry(*pcWire_, *deviceWire_, request, ovnCProtocol::kSmallFrame, got));
  EXPECT_EQ(request, got);
  // 70000 is more than 65535, so a length cut to 16 bits would show up as a mismatch.
  const Bytes reply = RandomBytes(70000, 2);
  ASSERT_TRUE(Carry(*deviceWire_, *pcWire_, reply, ovnCProtocol::kMaxFrame, got));
  EXPECT_EQ(reply, got);
}

// The PC may send its first frame at once after its ACK: the device keeps
// it (a purge there cost the first call a 20-second stall).
TEST_F(WireOverBridge, BytesRightAfterTheAckAreKept) {
  // Handshake() is not used here: it waits for Connect to finish, while this write has to follow
  // the ACK at once.
  auto device = std::async(std::launch::async, [this] { return deviceWire_->Connect(); });
  bool responded = false;
  for (int i = 0; i < 5 && !responded; ++i) responded = linkwire::RespondToSync(*pcWire_);
  ASSERT_TRUE(responded);
  DWORD n = 0;
  ASSERT_EQ(0u, pcWire_->Write("first frame", 11, &n));
  ASSERT_EQ(std::future_status::ready, device.wait_for(std::chrono::seconds(30)));
  ASSERT_TRUE(device.get());
  std::string got;
  char buf[32];
  // One Read may return only part of the 11 bytes, so the pieces are joined; an error ends the
  // loop and the comparison shows what arrived.
  while (got.size() < 11) {
    DWORD k = 0;
    if (deviceWire_->Read(2000, buf, sizeof buf, &k) != 0) break;
    got.append(buf, k);
  }
  EXPECT_EQ(got, "first frame");
}

TEST_F(WireOverBridge, ACableFlipIsRejectedAndALostAckDoesNotAbort) {
  Handshake();
  std::atomic<int> flips{0}, acks{0};
  bridge_.SetFilter([&](ce::UsbBridge::Direction d, std::string& bytes) {
    // The size test runs before flips++, so only large chunks are counted, and only the first of
    // them gets one bit inverted.
    if (d == ce::UsbBridge::Direction::ToDevice && bytes.size() > 200 && flips++ == 0)
      bytes[100] ^= 0x01;
    // The third single accept byte returns false; the first, second, fourth and later ones pass.
    if (d == ce::UsbBridge::Direction::ToPc && bytes.size() == 1 &&
        static_cast<uint8_t>(bytes[0]) == linkwire::kFrameAccepted && ++acks == 3)
      return false;
    return true;
  });
  Bytes got;
  const Bytes message = RandomBytes(5000, 3);
  ASSERT_TRUE(Carry(*pcWire_, *deviceWire_, message, ovnCProtocol::kSmallFrame, got));
  EXPECT_EQ(message, got);
  // These counts prove that the damage and the lost ACK really happened; an intact message alone
  // would also result from a filter that never matched.
  EXPECT_GE(flips.load(), 1);
  EXPECT_GE(acks.load(), 3);
}

TEST_F(WireOverBridge, UnplugFailsThePcAndDisconnectsTheDevice) {
  Handshake();
  bridge_.Unplug();
  Bytes buf(16);
  DWORD n = 0;
  EXPECT_EQ(static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED),
            pcWire_->Read(2000, buf.data(), 16, &n));
  // The device notices the loss on its own thread, so poll for up to 300 x 10 ms, about 3 seconds,
  // and stop as soon as it shows.
  for (int i = 0; i < 300 && deviceWire_->IsConnected(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(deviceWire_->IsConnected()) << "the device's watcher saw the carrier go";
  ovnCProtocol pc(pcWire_.get());
  DWORD sent = 0;
  EXPECT_FALSE(pc.Send(buf.data(), 16, &sent));
}

TEST_F(WireOverBridge, HandshakeWaitsForCarrierAndCanBeCancelled) {
  bridge_.Unplug();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  auto device = std::async(std::launch::async, [this] { return deviceWire_->Connect(); });
  // Still pending after 300 ms means Connect is waiting for carrier and has not failed at once.
  EXPECT_EQ(std::future_status::timeout, device.wait_for(std::chrono::milliseconds(300)));
  // Cancel has to come before the future goes out of scope, since its destructor would otherwise
  // wait on the blocked Connect.
  deviceWire_->Cancel();
  ASSERT_EQ(std::future_status::ready, device.wait_for(std::chrono::seconds(5)));
  EXPECT_FALSE(device.get());
}

}  // namespace
