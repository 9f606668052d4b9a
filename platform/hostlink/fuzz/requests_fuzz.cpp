// libFuzzer target: bytes on the broker's socket. The input is written to
// one end of a socket pair and read back as frames, as the daemon reads a
// connection; each frame is handled by a fresh device broker over a
// device root of its own, with the virtual clock. Requests that start or
// end host programs, write host files by path, or wait on purpose
// (suspend, queue reads, waiting for waiters, joining) are left out; every
// other request must be answered "ok" or "err" with a code, never end the
// broker.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "broker.h"
#include "broker_wire.h"
#include "trek_fuzz_files.h"
#include "trek_fuzz_seeds.h"

namespace {

bool Allowed(const std::vector<std::string>& r) {
  if (r.empty()) return true;
  static const char* const kLeftOut[] = {"spawn", "start",   "terminate", "snap",  "suspend",
                                         "hello", "mq_read", "reboot",    "screen"};
  for (const char* c : kLeftOut)
    if (r[0] == c) return false;
  if (r[0] == "clock" && r.size() > 1 && r[1] == "waiters") return false;
  // A feed reads the file it names: only the one this target writes.
  if (r[0] == "gps" && r.size() > 1 && r[1] != "stop" && r[1] != trek_fuzz::DeviceRoot() + "/drive")
    return false;
  return true;
}

void Frame(std::vector<uint8_t>& out, const std::vector<std::string>& parts) {
  auto le32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  le32(static_cast<uint32_t>(parts.size()));
  for (const auto& p : parts) {
    le32(static_cast<uint32_t>(p.size()));
    out.insert(out.end(), p.begin(), p.end());
  }
}

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  const std::string drive = trek_fuzz::DeviceRoot() + "/drive";
  const std::vector<std::vector<std::string>> requests[] = {
      {{"win_create", "C", "T", "0", "0", "240", "320", "1", "0", "0"},
       {"win_list"},
       {"win_pos", "8388608", "2147483647", "0", "10", "10"},
       {"win_at", "5", "5"}},
      {{"drag", "0", "0", "2147483647", "-2147483648", "1000"}, {"tap", "1", "1"}},
      {{"gps", drive, "--speed", "nan"}, {"gps", drive, "--speed", "1e-320"}, {"gps", "stop"}},
      {{"battery", "50"}, {"ac", "off"}, {"power"}, {"pwr1", "0x42FD4", "3"}, {"pwr1"}},
      {{"key", "13", "hold", "900"}, {"key", "65"}, {"wait-idle", "10"}},
      {{"msg_register", "WM_X"},
       {"msg_post", "65535", "1024", "1", "2"},
       {"msg_setpos", "8388608", "-1", "1", "2", "3", "4", "64"}},
      {{"mq_open", "q", "4", "64", "0", "1"},
       {"mq_write", "1", "abc", "0", "0"},
       {"mq_close", "1"}},
      {{"card", "out"}, {"card", "in", "5", "4319"}, {"card", "state"}, {"clock", "advance", "10"}},
  };
  for (const auto& list : requests) {
    std::vector<uint8_t> bytes;
    for (const auto& r : list) Frame(bytes, r);
    seeds.add(bytes);
  }
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string root = [] {
    const std::string r = trek_fuzz::DeviceRoot("SDMMC");
    const char drive[] = "$GPRMC,1,A\r\n$GPGGA,1\r\n$GPRMC,2,A\r\n";
    trek_fuzz::WriteInput(r + "/drive", reinterpret_cast<const uint8_t*>(drive), sizeof drive - 1);
    return r;
  }();
  if (size > 65536) return 0;
  int fd[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd) != 0) std::abort();
  int buffer = 1 << 20;
  ::setsockopt(fd[0], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  ::setsockopt(fd[1], SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  size_t at = 0;
  while (at < size) {
    const ssize_t w = ::write(fd[0], data + at, size - at);
    if (w <= 0) break;
    at += static_cast<size_t>(w);
  }
  ::close(fd[0]);
  {
    ce::hostlink::BrokerOptions o;
    o.root = root;
    o.daemon = true;
    o.virtual_clock = true;
    ce::hostlink::Broker broker(o);
    std::vector<std::string> r;
    while (ce::hostlink::recv_frame(fd[1], r)) {
      if (!Allowed(r)) continue;
      const auto a = broker.handle(-1, r);
      if (a.empty() || (a[0] != "ok" && (a[0] != "err" || a.size() < 2))) std::abort();
    }
  }
  ::close(fd[1]);
  return 0;
}
