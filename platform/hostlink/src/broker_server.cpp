// The daemon's socket: a Unix socket in a folder only its user may enter;
// one thread per connection; a program's requests are answered for the
// process slot of the peer's host process id (SO_PEERCRED), so no program
// can speak for another.
#include "broker_server.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "broker_wire.h"

namespace ce::hostlink {

int listen_on(const std::string& path) { return listen_unix(path); }

void serve_connection(Broker& broker, int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  const pid_t peer = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 ? cred.pid : -1;
  std::vector<std::string> r;
  while (recv_frame(fd, r)) {
    if (!r.empty() && r[0] == "hello") {
      auto a = broker.hello(peer, r.size() > 1 ? r[1] : "", r.size() > 2 ? r[2] : "");
      if (!send_frame(fd, a, a[0] == "ok" ? broker.table_fd() : -1)) break;
      continue;
    }
    if (!send_frame(fd, broker.handle(broker.slot_of_pid(peer), r))) break;
  }
  ::close(fd);
}

void serve(Broker& broker, int listenFd) {
  for (;;) {
    int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    std::thread(serve_connection, std::ref(broker), fd).detach();
  }
}

}  // namespace ce::hostlink
