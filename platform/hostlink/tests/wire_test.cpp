// The broker socket's frame reader against frames a peer could send: the
// limits hold on what arrives, before anything is allocated for it.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "broker_wire.h"
#include "ce/bytes.h"

namespace {

using ce::hostlink::kMaxFrameBytes;
using ce::hostlink::kMaxFrameStrings;
using ce::hostlink::recv_frame;

// A frame whose header claims `lengths`, followed by `dataBytes` bytes of
// string data (possibly fewer than the lengths add up to).
std::vector<uint8_t> RawFrame(uint32_t count, const std::vector<uint32_t>& lengths) {
  std::vector<uint8_t> out;
  ce::append_le32(out, count);
  for (uint32_t len : lengths) {
    ce::append_le32(out, len);
    out.insert(out.end(), len, 'x');
  }
  return out;
}

struct FrameCase {
  const char* what;
  uint32_t count;
  std::vector<uint32_t> lengths;
  bool accepted;
};

TEST(BrokerWire, FrameLimitsHoldOnTheTotalAsOnEachString) {
  const uint32_t half = kMaxFrameBytes / 2;
  const FrameCase cases[] = {
      {"two strings filling the limit", 2, {half, half}, true},
      {"two strings each under the limit, together one past it", 2, {half, half + 1}, false},
      {"three strings each well under, together past", 3, {half - 8, half - 8, 64}, false},
      {"one string past the limit", 1, {kMaxFrameBytes + 1}, false},
      {"the most strings a frame may hold", kMaxFrameStrings,
       std::vector<uint32_t>(kMaxFrameStrings, 1), true},
      {"one string more than a frame may hold", kMaxFrameStrings + 1, {}, false},
      {"an empty frame", 0, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    const std::vector<uint8_t> bytes = RawFrame(c.count, c.lengths);
    // The peer writes everything it claims; a reader that stops early leaves
    // the rest unread, and closing its end ends the writer.
    std::thread writer([&] {
      size_t done = 0;
      while (done < bytes.size()) {
        ssize_t n = ::send(sv[1], bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      ::shutdown(sv[1], SHUT_WR);
    });
    std::vector<std::string> parts;
    const bool ok = recv_frame(sv[0], parts);
    ::close(sv[0]);
    writer.join();
    ::close(sv[1]);
    EXPECT_EQ(ok, c.accepted);
    if (c.accepted) {
      ASSERT_EQ(parts.size(), c.lengths.size());
      for (size_t i = 0; i < parts.size(); ++i) EXPECT_EQ(parts[i].size(), c.lengths[i]);
    } else {
      // Nothing past the limit was taken in.
      uint64_t held = 0;
      for (const auto& p : parts) held += p.size();
      EXPECT_LE(held, kMaxFrameBytes);
    }
  }
}

TEST(BrokerWire, AFrameCutShortIsRefused) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  std::vector<uint8_t> bytes = RawFrame(2, {5, 5});
  bytes.resize(bytes.size() - 3);
  ASSERT_EQ(::write(sv[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(sv[1]);
  std::vector<std::string> parts;
  EXPECT_FALSE(recv_frame(sv[0], parts));
  ::close(sv[0]);
}

}  // namespace
