// The device host's wire: the program that plays the device manager for
// every program of an emulated device (platform/devices/devicehost). Each
// calling thread of a program keeps its own connection (SOCK_SEQPACKET) to
// the socket "devicehost" in the folder of the broker's socket, so a call
// runs on a host worker bound to that thread: last errors stay the
// caller's and a blocking read blocks only it. A request is one packet and
// its answer one packet; every field is little-endian u32, texts a u32
// count of UTF-16 units and the units, bytes a u32 count and the bytes.
//
//   request                                answer
//   kHas      family                        served (0/1)
//   kRegister prefix, dll, context          ok, last error
//   kOpen     name, access, share,          id (0: failed), last error
//             disposition, flags
//   kControl  id, code, out size, flags     ok, last error, returned,
//             (1 in, 2 out, 4 returned),    out bytes
//             in bytes
//   kRead     id, length                    ok, last error, bytes
//   kWrite    id, bytes                     ok, last error, done
//   kClose    id                            ok
//
// Programs use it only while the setting TREK_DEVICEHOST is 1 (the boot
// that starts the host sets it) and the broker's CEHOST names its socket.
#pragma once

#include <cstdint>
#include <string>

namespace ce::devicehost {

enum Op : uint32_t { kHas = 1, kRegister, kOpen, kControl, kRead, kWrite, kClose };

// The host's socket path, or "" when no host serves this device.
std::string socket_path();

// Packet building and reading; a reader past the end gives zeros and
// marks itself bad.
struct Packet {
  std::string bytes;
  void u32(uint32_t v);
  void text(const std::u16string& t);
  void data(const void* p, uint32_t n);
};

struct Reader {
  const std::string& bytes;
  size_t at = 0;
  bool bad = false;
  explicit Reader(const std::string& b) : bytes(b) {}
  uint32_t u32();
  std::u16string text();
  std::string data();
};

}  // namespace ce::devicehost
