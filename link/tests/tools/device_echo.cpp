// The device end of the cross-build test, built on LinkwireCE: serves
// /dev/server/<port> on 127.0.0.1 and answers every message from a peer
// with "$PDAS,UNIT,<n>\r\n" as the unit (sender 1), n being the length of
// what it got; exits after its first peer leaves (or after 30 s).
#include <link/stream.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::atomic<int> g_peers{0};
std::atomic<bool> g_seen{false};

class Peer : public ovnCStream {
 public:
  Peer() : ovnCStream(-1) {
    ++g_peers;
    g_seen = true;
  }
  ~Peer() override {
    Shutdown();
    --g_peers;
  }
  void OnMessage(const ovnCMessage* m) override {
    std::string reply = "$PDAS,UNIT," + std::to_string(m->GetLength()) + "\r\n";
    ovnCMessage r(ovnCMessage::kValid, ovnCMessage::kNMEA, 1);
    r.Set(reply.data(), static_cast<DWORD>(reply.size()));
    WriteMessage(&r);
  }
};

class Server : public ovnCStream {
 public:
  Server() : ovnCStream(-1) {}
  ovnCStream* CreatePeerStream() override { return new Peer; }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  Server server;
  std::string address = std::string("/dev/server/") + argv[1];
  if (server.Open(address.c_str()) != 0) return 2;
  for (int i = 0; i < 600; ++i) {
    Sleep(50);
    if (g_seen && g_peers.load() == 0) break;
  }
  server.Close();
  return 0;
}
