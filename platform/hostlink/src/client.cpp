// The program's side of the broker: connects to the daemon named by
// CEHOST while the library loads (before main), maps the device table it
// hands over and installs the broker call in platform/core. Without CEHOST
// the broker is made in process on first use. Calls from several threads
// each take a connection of their own, so a call that blocks (a suspend, a
// queue read) holds up no other thread.
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "broker.h"
#include "ce/devicewide.h"
#include "ce/framebuffer.h"
#include "ce/hostlink.h"
#include "ce/powerdriver.h"
#include "ce/updatedriver.h"
#include "broker_wire.h"
#include "screen_host.h"

namespace ce::hostlink {
namespace {

struct Client {
  std::mutex m;
  std::string socket;
  bool daemon = false;
  std::vector<int> pool;
  std::unique_ptr<Broker> local;
  uint16_t* screen = nullptr;  // the daemon's shared screen, once mapped
};

// Never destroyed: threads may still call at exit.
Client& C() {
  static auto* c = new Client;
  return *c;
}

int connect_to(const std::string& path) { return connect_unix(path); }

std::vector<std::string> remote_call(const std::vector<std::string>& r) {
  Client& c = C();
  int fd = -1;
  {
    std::lock_guard lk(c.m);
    if (!c.pool.empty()) {
      fd = c.pool.back();
      c.pool.pop_back();
    }
  }
  if (fd < 0) fd = connect_to(c.socket);
  if (fd < 0) return {};
  std::vector<std::string> a;
  if (!send_frame(fd, r) || !recv_frame(fd, a) || a.empty()) {
    ::close(fd);
    return {};
  }
  std::lock_guard lk(c.m);
  c.pool.push_back(fd);
  return a;
}

std::vector<std::string> local_call(const std::vector<std::string>& r) {
  Client& c = C();
  Broker* b;
  {
    std::lock_guard lk(c.m);
    if (!c.local) c.local = std::make_unique<Broker>(BrokerOptions{});
    b = c.local.get();
  }
  return b->handle(-1, r);
}

bool join(const std::string& socket, const std::string& id, const std::string& path) {
  int fd = connect_to(socket);
  if (fd < 0) return false;
  std::vector<std::string> a;
  int tableFd = -1;
  if (!send_frame(fd, {"hello", id, path}) || !recv_frame(fd, a, &tableFd) || a.size() != 2 ||
      a[0] != "ok" || tableFd < 0) {
    if (tableFd >= 0) ::close(tableFd);
    ::close(fd);
    return false;
  }
  void* p = ::mmap(nullptr, sizeof(ce::dev::Table), PROT_READ | PROT_WRITE, MAP_SHARED, tableFd, 0);
  ::close(tableFd);
  auto* t = static_cast<ce::dev::Table*>(p);
  if (p == MAP_FAILED || t->magic != ce::dev::kMagic || t->size != sizeof(ce::dev::Table)) {
    ::close(fd);
    return false;
  }
  Client& c = C();
  {
    std::lock_guard lk(c.m);
    c.socket = socket;
    c.daemon = true;
    c.pool.push_back(fd);
  }
  ce::dev::attach(t, static_cast<uint32_t>(std::stoul(a[1])), remote_call);
  return true;
}

// A program the daemon started ends with it: once the daemon has gone its
// end of this idle connection closes, and nothing of the device is left to
// serve the program (no screen shown, no keys, no broker calls).
void end_with_daemon(const std::string& socket) {
  int fd = connect_to(socket);
  for (int tries = 0; fd < 0 && errno == EINTR && tries < 5; ++tries) fd = connect_to(socket);
  if (fd < 0) {
    // Gone between the join and this call: the program would run on alone.
    std::fprintf(stderr, "hostlink: the device broker has gone; the program ends\n");
    std::_Exit(70);
  }
  std::thread([fd] {
    char buf[64];
    for (;;) {
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n > 0 || (n < 0 && errno == EINTR)) continue;  // the daemon sends nothing here
      break;
    }
    std::fprintf(stderr, "hostlink: the device broker has gone; the program ends\n");
    std::_Exit(70);
  }).detach();
}

__attribute__((constructor)) void connect_at_load() {
  ce::install_power_driver();
  ce::install_update_driver();
  const char* s = std::getenv("CEHOST");
  const char* id = std::getenv("CE_PROCESS_ID");
  if (s && *s) {
    if (!join(s, id ? id : "", "")) {
      std::fprintf(stderr, "hostlink: the device broker at %s does not answer\n", s);
      std::_Exit(70);
    }
    install_shared_screen();
    end_with_daemon(s);
    return;
  }
  ce::dev::attach(nullptr, 0, local_call);
}

}  // namespace

std::vector<std::string> control(const std::vector<std::string>& request) {
  auto call = ce::dev::broker();
  if (!call) return {"err", "50"};
  auto a = call(request);
  if (a.empty()) return {"err", "2250"};
  return a;
}

uint16_t* shared_screen() {
  Client& c = C();
  std::lock_guard lk(c.m);
  if (c.screen || !c.daemon) return c.screen;
  int fd = connect_to(c.socket);
  if (fd < 0) return nullptr;
  std::vector<std::string> a;
  int screenFd = -1;
  if (send_frame(fd, {"screen"}) && recv_frame(fd, a, &screenFd) && !a.empty() && a[0] == "ok" &&
      screenFd >= 0) {
    // A program whose display setting differs from the daemon's draws alone
    // rather than past the end of the shared pixels.
    const size_t bytes = size_t(ce::screen_width()) * size_t(ce::screen_height()) * 2;
    struct stat st {};
    if (::fstat(screenFd, &st) == 0 && size_t(st.st_size) == bytes) {
      void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, screenFd, 0);
      if (p != MAP_FAILED) c.screen = static_cast<uint16_t*>(p);
    }
  }
  if (screenFd >= 0) ::close(screenFd);
  ::close(fd);
  return c.screen;
}

bool under_daemon() {
  std::lock_guard lk(C().m);
  return C().daemon;
}

bool attach_to(const std::string& socket, const std::string& devicePath) {
  if (under_daemon()) return false;
  // A daemon just started may not listen yet: a few tries over 5 s.
  for (int i = 0; i < 500; ++i) {
    if (join(socket, "", devicePath)) {
      install_shared_screen();
      return true;
    }
    ::usleep(10000);
  }
  return false;
}

}  // namespace ce::hostlink
