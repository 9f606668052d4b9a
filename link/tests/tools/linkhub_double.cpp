// A stand-in for the data manager process, for tests on 127.0.0.1. It
// listens on the port given by "-port N" (else the LINKHUB_PORT setting,
// else 7004), serves the devices given by "-device name,address" (each
// once), answers the control sentences of the link API object, and opens a
// TCP server on a free port for each SERVER,CREATE. Test-only sentences:
// "$POVN,DATA,MANAGER,TEST,DROP,n" and "...,TEST,BACK,n" make it send
// DISCONNECTION,n and RECONNECTION,n. Before a COUNT reply it sends the
// unsolicited "$POVN,DATA,MANAGER,HELLO". It exits when its last control
// client leaves, or after 60 s without any.
#include <link/commapi.h>
#include <link/stream.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Device {
  std::string name, address;
};

std::vector<Device> g_devices;
std::mutex g_mutex;
std::map<unsigned, std::unique_ptr<ovnCStream>> g_servers;
std::atomic<int> g_clients{0};
std::atomic<bool> g_had_client{false};

void Reply(ovnCStream* to, const std::string& text) {
  to->SendText(text.c_str(), static_cast<DWORD>(text.size()));
}

bool Starts(const std::string& s, const char* p, std::string& rest) {
  size_t n = std::strlen(p);
  if (s.compare(0, n, p) != 0) return false;
  rest = s.substr(n);
  while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r')) rest.pop_back();
  return true;
}

class ControlPeer : public ovnCStream {
 public:
  ControlPeer() : ovnCStream(-1) {
    ++g_clients;
    g_had_client = true;
  }
  ~ControlPeer() override {
    Shutdown();
    --g_clients;
  }
  void OnMessage(const ovnCMessage* m) override {
    std::string text(reinterpret_cast<const char*>(m->GetData()), m->GetLength());
    std::string rest;
    std::lock_guard lk(g_mutex);
    if (Starts(text, "$POVN,DATA,MANAGER,SERVER,CREATE,", rest)) {
      auto server = std::make_unique<ovnCStream>(-1);
      if (server->Open("/dev/server/0") != 0) {
        Reply(this, "$POVN,DATA,MANAGER,SOCKET_ID,1,0,none\r\n");
        return;
      }
      auto* endpoint = dynamic_cast<ovnCServer*>(server->GetEndpoint());
      unsigned port = endpoint ? endpoint->GetPort() : 0;
      g_servers[port] = std::move(server);
      Reply(this, "$POVN,DATA,MANAGER,SOCKET_ID,0," + std::to_string(port) + "," + rest + "\r\n");
    } else if (Starts(text, "$POVN,DATA,MANAGER,SERVER,DELETE,", rest)) {
      unsigned port = static_cast<unsigned>(std::atoi(rest.c_str()));
      bool known = g_servers.erase(port) > 0;
      Reply(this, std::string("$POVN,DATA,MANAGER,SERVER,STATUS,") + (known ? "0" : "1") + "\r\n");
    } else if (Starts(text, "$POVN,DATA,MANAGER,COUNT", rest)) {
      Reply(this, "$POVN,DATA,MANAGER,HELLO\r\n");
      Reply(this, "$POVN,DATA,MANAGER,COUNT," + std::to_string(g_devices.size()) + "\r\n");
    } else if (Starts(text, "$POVN,DATA,MANAGER,QUERY", rest)) {
      for (size_t i = 0; i < g_devices.size(); ++i)
        Reply(this, "$POVN,DATA,MANAGER," + std::to_string(g_devices.size()) + "," +
                        std::to_string(i + 1) + "," + g_devices[i].name + "," +
                        g_devices[i].address + "\r\n");
    } else if (Starts(text, "$POVN,DATA,MANAGER,TEST,DROP,", rest)) {
      Reply(this, "$POVN,DATA,MANAGER,DISCONNECTION," + rest + "\r\n");
    } else if (Starts(text, "$POVN,DATA,MANAGER,TEST,BACK,", rest)) {
      Reply(this, "$POVN,DATA,MANAGER,RECONNECTION," + rest + "\r\n");
    }
  }
};

class Control : public ovnCStream {
 public:
  Control() : ovnCStream(linkwire::kDataManagerNumber) {}
  ovnCStream* CreatePeerStream() override { return new ControlPeer; }
};

}  // namespace

int main(int argc, char** argv) {
  unsigned port = linkwire::DataManagerPort();
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-port") == 0 && i + 1 < argc) {
      port = static_cast<unsigned>(std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "-device") == 0 && i + 1 < argc) {
      std::string d = argv[++i];
      size_t comma = d.find(',');
      if (comma != std::string::npos)
        g_devices.push_back({d.substr(0, comma), d.substr(comma + 1)});
    }
  }
  auto control = std::make_unique<Control>();
  char address[64];
  std::snprintf(address, sizeof address, "/dev/server/%u", port);
  if (control->Open(address) != 0) {
    std::fprintf(stderr, "Linkhub double: cannot listen on %u\n", port);
    return 1;
  }
  for (int idle = 0;; ++idle) {
    Sleep(50);
    if (g_had_client && g_clients.load() == 0) break;
    if (!g_had_client && idle > 1200) break;
  }
  control.reset();
  std::lock_guard lk(g_mutex);
  g_servers.clear();
  return 0;
}
