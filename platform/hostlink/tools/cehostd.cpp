// cehostd: the broker daemon of one emulated device.
//   cehostd --root DIR [--boot LIST] [--socket PATH] [--virtual-clock] [--log FILE]
// LIST is a comma-separated list of programs (device paths, or names in
// "\Windows") started in order at each session start; none is restarted
// when it ends. Without --socket the socket is made in a new 0700 folder
// under the temporary folder. The first line written is "CEHOST=<socket>".
// TREK_DISPLAY=sdl shows the screen in a window at twice its size (mouse as
// the pen, keys as the device's); closing it ends the session. Runs until
// SIGTERM or SIGINT, then ends every program of the device.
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
  std::string folder;
  if (o.socket.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/cehost-XXXXXX";
    if (!::mkdtemp(tmpl.data())) {
      std::perror("cehostd: mkdtemp");
      return 1;
    }
    folder = tmpl;
    o.socket = folder + "/socket";
  } else {
    folder = o.socket.substr(0, o.socket.find_last_of('/') + 1);
    if (folder.empty()) folder = ".";
    ::mkdir(folder.c_str(), 0700);
  }
  // Only the device's user may reach the socket.
  if (::chmod(folder.c_str(), 0700) != 0) {
    std::perror("cehostd: socket folder");
    return 1;
  }
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  // Never destroyed: connection threads may still be in a request at the end.
  auto& broker = *new ce::hostlink::Broker(o);
  if (!broker.table()) {
    std::fprintf(stderr, "cehostd: cannot make the device table\n");
    return 1;
  }
  ce::dev::attach(broker.table(), ce::dev::kProcSlots, nullptr);
  int fd = ce::hostlink::listen_on(o.socket);
  if (fd < 0) {
    std::perror("cehostd: socket");
    return 1;
  }
  std::string why;
  if (!ce::hostlink::start_display(broker, broker.screen(), &why)) {
    std::fprintf(stderr, "cehostd: %s\n", why.c_str());
    return 1;
  }
  std::printf("CEHOST=%s\n", o.socket.c_str());
  std::fflush(stdout);
  std::thread(ce::hostlink::serve, std::ref(broker), fd).detach();
  broker.start_session();
  int sig = 0;
  sigwait(&set, &sig);
  ::close(fd);
  ::unlink(o.socket.c_str());
  broker.end_session();
  std::fflush(nullptr);
  std::_Exit(0);
}
