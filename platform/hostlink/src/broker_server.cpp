// The daemon's socket: a Unix socket only its user may connect to;
// one thread per connection; a program's requests are answered for the
// process slot of the peer's host process id (SO_PEERCRED), so no program
// can speak for another.
#include "broker_server.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "broker_wire.h"

namespace ce::hostlink {

bool open_socket(const std::string& path, SocketPlace& place, std::string* why) {
  place = SocketPlace{};
  if (path.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    // mkdtemp writes the chosen name over the X's in place, so tmpl holds the real folder
    // afterwards.
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/cehost-XXXXXX";
    if (!::mkdtemp(tmpl.data())) {
      *why = tmpl + ": " + std::strerror(errno);
      return false;
    }
    place.folder = tmpl;
    place.made_folder = true;
    place.path = place.folder + "/socket";
  } else {
    place.path = path;
    const size_t slash = path.find_last_of('/');
    // "sock" gives ".", "/sock" gives "/" and "/run/ce/sock" gives "/run/ce".
    place.folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat st {};
    // lstat does not follow links, so even a dangling symbolic link counts as an existing path.
    if (::lstat(path.c_str(), &st) == 0) {
      *why = path + " exists; the broker makes its own socket and removes nothing it did not make";
      return false;
    }
    if (::lstat(place.folder.c_str(), &st) != 0) {
      // mkdir makes the last folder of the path alone; its parent must be there already.
      if (::mkdir(place.folder.c_str(), 0700) != 0) {
        *why = place.folder + ": " + std::strerror(errno);
        return false;
      }
      place.made_folder = true;
    } else if (!S_ISDIR(st.st_mode)) {
      *why = place.folder + " is no folder";
      return false;
    }
  }
  place.fd = listen_unix(place.path);
  struct stat st {};
  if (place.fd < 0 || ::lstat(place.path.c_str(), &st) != 0) {
    *why = place.path + ": " + std::strerror(errno);
    // The reason is already in *why, since close and rmdir may change errno.
    if (place.fd >= 0) ::close(place.fd);
    place.fd = -1;
    if (place.made_folder) ::rmdir(place.folder.c_str());
    return false;
  }
  // Device and inode identify the socket file, so close_socket can tell it from another file put
  // at the same path later.
  place.dev = st.st_dev;
  place.ino = st.st_ino;
  return true;
}

void close_socket(SocketPlace& place) {
  if (place.fd >= 0) ::close(place.fd);
  place.fd = -1;
  struct stat st {};
  if (::lstat(place.path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_dev == place.dev &&
      st.st_ino == place.ino)
    ::unlink(place.path.c_str());
  // rmdir fails on a folder that is not empty, so files others left there keep it in place.
  if (place.made_folder) ::rmdir(place.folder.c_str());
}

void serve_connection(Broker& broker, int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  const pid_t peer = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 ? cred.pid : -1;
  std::vector<std::string> r;
  while (recv_frame(fd, r)) {
    // "hello" and "screen" are answered here rather than in Broker::handle because their replies
    // may carry a descriptor.
    if (!r.empty() && r[0] == "hello") {
      auto a = broker.hello(peer, r.size() > 1 ? r[1] : "", r.size() > 2 ? r[2] : "");
      if (!send_frame(fd, a, a[0] == "ok" ? broker.table_fd() : -1)) break;
      continue;
    }
    if (!r.empty() && r[0] == "screen") {
      const int sfd = broker.screen_fd();
      if (!send_frame(
              fd, sfd >= 0 ? std::vector<std::string>{"ok"} : std::vector<std::string>{"err", "50"},
              sfd))
        break;
      continue;
    }
    // The slot is looked up by process id for each request, not kept with the connection, so the
    // further connections a program opens need no hello of their own.
    if (!send_frame(fd, broker.handle(broker.slot_of_pid(peer), r))) break;
  }
  ::close(fd);
}

void serve(Broker& broker, int listenFd) {
  for (;;) {
    int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // These two errors concern one call or one caller; any other, such as EBADF once the
      // listening descriptor is closed, ends the loop.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    // The thread owns fd and closes it. It is detached and holds the broker by reference, so the
    // broker must outlive every connection.
    std::thread(serve_connection, std::ref(broker), fd).detach();
  }
}

}  // namespace ce::hostlink
