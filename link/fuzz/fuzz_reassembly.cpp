// libFuzzer target: a TCP peer's message reassembly. The bytes arrive on a
// loopback connection in chunks the input chooses; the server must deliver
// or drop, never read out of bounds or hang. Build by hand with the
// library and the platform:
//   clang++ -std=c++20 -g -fsanitize=fuzzer,address -I link/include -I link/src
//     -I platform/core/include -I platform/cedb/include -I platform/registry/include
//     link/fuzz/fuzz_reassembly.cpp link/src/*.cpp platform/core/src/*.cpp
//     platform/registry/src/*.cpp -ldl -lpthread
#include <ce/winsock.h>
#include <link/stream.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "link_seeds.h"
#include "trek_fuzz_seeds.h"

namespace {

// Input: chunks, each a length byte (1 + 64 x value bytes) and its bytes.
void WriteSeeds(trek_fuzz::Seeds& seeds) {
  using linkseeds::Bytes;
  using linkseeds::Join;
  using linkseeds::RawMessage;
  // One message in one chunk.
  seeds.add(Join({Bytes{1}, RawMessage("hello device")}));
  // A message split after one byte, then two messages in one chunk.
  const Bytes m = RawMessage(std::string(40, 'x'));
  seeds.add(
      Join({Bytes{0}, Bytes(m.begin(), m.begin() + 1), Bytes{1}, Bytes(m.begin() + 1, m.end())}));
  seeds.add(Join({Bytes{2}, RawMessage("a"), RawMessage(std::string(50, 'b'))}));
}

class Sink : public ovnCStream {
 public:
  Sink() : ovnCStream(-1) {}
  void OnMessage(const ovnCMessage* m) override {
    volatile unsigned char x = 0;
    for (DWORD i = 0; i < m->GetLength(); ++i) x ^= m->GetData()[i];
  }
};

class Server : public ovnCStream {
 public:
  Server() : ovnCStream(-1) {}
  ovnCStream* CreatePeerStream() override { return new Sink; }
};

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Server* server = [] {
    auto* s = new Server;
    s->Open("/dev/server/0");
    return s;
  }();
  auto* endpoint = dynamic_cast<ovnCServer*>(server->GetEndpoint());
  if (!endpoint) return 0;
  SOCKET c = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_port = htons(endpoint->GetPort());
  in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(c, reinterpret_cast<sockaddr*>(&in), sizeof in) == 0) {
    // The first byte of every chunk chooses the chunk's length.
    size_t at = 0;
    while (at < size) {
      size_t chunk = 1 + data[at] * 64u;
      ++at;
      if (chunk > size - at) chunk = size - at;
      if (chunk &&
          send(c, reinterpret_cast<const char*>(data + at), static_cast<int>(chunk), 0) < 0)
        break;
      at += chunk;
    }
  }
  closesocket(c);
  return 0;
}
