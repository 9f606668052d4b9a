// The device build's framed protocol closes its frames at 4091 bytes
// whatever frame size it was given.
#include <gtest/gtest.h>
#include <link/framing.h>
#include <link/protocol.h>

#include <random>
#include <vector>

namespace {

// Takes every frame and answers each end byte with an acceptance.
class AcceptingWire : public ovnCWire {
 public:
  BOOL Configure(DWORD, DWORD, DWORD, DWORD) override { return 1; }
  BOOL SetReadTimeout(DWORD) override { return 1; }
  DWORD Write(const void* data, DWORD length, DWORD* written) override {
    const auto* b = static_cast<const uint8_t*>(data);
    for (DWORD i = 0; i < length; ++i) {
      ++current;
      if (b[i] == linkwire::kFrameMore || b[i] == linkwire::kFrameLast) {
        frames.push_back(current);
        current = 0;
        ++answers;
      }
    }
    if (written) *written = length;
    return 0;
  }
  DWORD Read(DWORD, void* buffer, DWORD, DWORD* got) override {
    if (!answers) return ERROR_TIMEOUT;
    --answers;
    *static_cast<uint8_t*>(buffer) = linkwire::kFrameAccepted;
    *got = 1;
    return 0;
  }
  BOOL Purge() override { return 1; }
  BOOL SetDtr(bool) override { return 1; }
  BOOL Connect(DWORD) override { return 1; }
  std::vector<size_t> frames;
  size_t current = 0;
  int answers = 0;
};

}  // namespace

TEST(DeviceProtocol, FramesCloseAt4091Bytes) {
  AcceptingWire wire;
  ovnCProtocol p(&wire, ovnCProtocol::kMaxFrame);
  std::mt19937 rng(3);
  std::vector<uint8_t> msg(20000);
  for (auto& x : msg) x = static_cast<uint8_t>(rng());
  DWORD sent = 0;
  ASSERT_TRUE(p.Send(msg.data(), static_cast<DWORD>(msg.size()), &sent));
  ASSERT_GE(wire.frames.size(), 5u);
  for (size_t n : wire.frames) EXPECT_LE(n, 4091u + 6u);  // an escaped byte, the check, the end
}
