// cehostd: the broker daemon of one emulated device.
//   cehostd --root DIR [--boot LIST] [--socket PATH] [--virtual-clock] [--log FILE]
// LIST is a comma-separated list of programs (device paths, or names in
// "\Windows") started in order at each session start; none is restarted
// when it ends. Without --socket the socket is made in a new 0700 folder
// under the temporary folder; --socket PATH makes PATH's folder (0700)
// when it is missing, uses an existing one as it is and refuses a PATH
// that exists. The socket is open to this user only; at the end only what
// the broker made is removed. The first line written is "CEHOST=<socket>".
// TREK_DISPLAY=sdl shows the screen in a window at twice its size (mouse as
// the pen, keys as the device's); closing it ends the session. Runs until
// SIGTERM, SIGINT or SIGHUP, then ends every program of the device, which
// also end by themselves should the daemon go another way.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "broker.h"
#include "ce/devicewide.h"
#include "broker_server.h"
#include "daemon_display.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: cehostd --root DIR [--boot LIST] [--socket PATH] [--virtual-clock] "
               "[--log FILE]\n");
  return 2;
}

std::vector<std::string> split_list(const std::string& s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i <= s.size()) {
    size_t j = s.find(',', i);
    if (j == std::string::npos) j = s.size();
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  ce::hostlink::BrokerOptions o;
  o.daemon = true;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (a == "--virtual-clock") {
      o.virtual_clock = true;
    } else if ((a == "--root" || a == "--boot" || a == "--socket" || a == "--log") &&
               (v = value())) {
      if (a == "--root") o.root = v;
      if (a == "--boot") o.boot = split_list(v);
      if (a == "--socket") o.socket = v;
      if (a == "--log") o.log = v;
    } else {
      return usage();
    }
  }
  struct stat st {};
  if (o.root.empty() || ::stat(o.root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    std::fprintf(stderr, "cehostd: the device root must be a folder\n");
    return usage();
  }
  char resolved[4096];
  if (::realpath(o.root.c_str(), resolved)) o.root = resolved;
  // Made before the device table, so a refused socket starts nothing.
  ce::hostlink::SocketPlace place;
  std::string why;
  if (!ce::hostlink::open_socket(o.socket, place, &why)) {
    std::fprintf(stderr, "cehostd: socket: %s\n", why.c_str());
    return 1;
  }
  o.socket = place.path;
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);  // its terminal closed
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  // Never destroyed: connection threads may still be in a request at the end.
  auto& broker = *new ce::hostlink::Broker(o);
  if (!broker.table()) {
    std::fprintf(stderr, "cehostd: cannot make the device table\n");
    ce::hostlink::close_socket(place);
    return 1;
  }
  ce::dev::attach(broker.table(), ce::dev::kProcSlots, nullptr);
  if (!ce::hostlink::start_display(broker, broker.screen(), &why)) {
    std::fprintf(stderr, "cehostd: %s\n", why.c_str());
    ce::hostlink::close_socket(place);
    return 1;
  }
  std::printf("CEHOST=%s\n", o.socket.c_str());
  std::fflush(stdout);
  std::thread(ce::hostlink::serve, std::ref(broker), place.fd).detach();
  broker.start_session();
  int sig = 0;
  sigwait(&set, &sig);
  ce::hostlink::close_socket(place);
  broker.end_session();
  std::fflush(nullptr);
  std::_Exit(0);
}
