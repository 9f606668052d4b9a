// POSIX side of the sockets stand-in (see winsock_host.h).
#include "winsock_host.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace ce::host {

// The protocol argument is ignored and TCP is always asked for. SOCK_CLOEXEC keeps the descriptor
// from leaking into programs this process starts.
int tcp_socket(int) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd >= 0) {
    // Lets a restarted server bind its port again while old connections to it are still in
    // TIME_WAIT.
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  }
  return fd;
}

int bind4(int fd, uint32_t addr, uint16_t port) {
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_port = port;
  in.sin_addr.s_addr = addr;
  return ::bind(fd, reinterpret_cast<sockaddr*>(&in), sizeof(in));
}

int listen(int fd, int backlog) { return ::listen(fd, backlog); }

// A signal arriving during the wait restarts the call. The outputs are written only when a
// connection was accepted.
int accept4(int fd, uint32_t* addr, uint16_t* port) {
  sockaddr_in in{};
  socklen_t len = sizeof(in);
  int r;
  do {
    r = ::accept4(fd, reinterpret_cast<sockaddr*>(&in), &len, SOCK_CLOEXEC);
  } while (r < 0 && errno == EINTR);
  if (r >= 0) {
    *addr = in.sin_addr.s_addr;
    *port = in.sin_port;
  }
  return r;
}

int connect4(int fd, uint32_t addr, uint16_t port) {
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_port = port;
  in.sin_addr.s_addr = addr;
  int r;
  do {
    r = ::connect(fd, reinterpret_cast<sockaddr*>(&in), sizeof(in));
  } while (r < 0 && errno == EINTR);
  return r;
}

// MSG_NOSIGNAL makes a send to a closed connection fail with EPIPE; otherwise SIGPIPE would by
// default end the process. The result may be less than length, so the caller has to send the rest.
int send(int fd, const char* data, int length, int flags) {
  ssize_t r;
  do {
    r = ::send(fd, data, static_cast<size_t>(length), flags | MSG_NOSIGNAL);
  } while (r < 0 && errno == EINTR);
  return static_cast<int>(r);
}

int recv(int fd, char* data, int length, int flags) {
  ssize_t r;
  do {
    r = ::recv(fd, data, static_cast<size_t>(length), flags);
  } while (r < 0 && errno == EINTR);
  return static_cast<int>(r);
}

int shutdown(int fd, int how) {
  int h = how == 0 ? SHUT_RD : how == 1 ? SHUT_WR : SHUT_RDWR;
  return ::shutdown(fd, h);
}

// Not retried on EINTR: Linux releases the descriptor even then, and a second close could hit one
// that another thread has just opened.
int close(int fd) { return ::close(fd); }

int set_nonblocking(int fd, bool on) {
  // The current flags are read first so that only O_NONBLOCK changes and the others survive.
  int fl = ::fcntl(fd, F_GETFL);
  if (fl < 0) return -1;
  return ::fcntl(fd, F_SETFL, on ? (fl | O_NONBLOCK) : (fl & ~O_NONBLOCK));
}

bool resolve4(const char* name, uint32_t* addr) {
  addrinfo hints{};
  // Asking for IPv4 only is what makes the cast to sockaddr_in below valid. The first address
  // found is used, and *addr stays as it was on failure.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (::getaddrinfo(name, nullptr, &hints, &res) != 0 || !res) return false;
  *addr = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr.s_addr;
  ::freeaddrinfo(res);
  return true;
}

// Translates the calling thread's errno, so it must be called before another library call
// overwrites it. Values outside the list all become 10022.
int last_wsa_error() {
  switch (errno) {
    case EWOULDBLOCK: return 10035;
    case ECONNREFUSED: return 10061;
    case ECONNRESET: return 10054;
    case EADDRINUSE: return 10048;
    case ENOTCONN: return 10057;
    case EBADF:
    case ENOTSOCK: return 10038;
    case ETIMEDOUT: return 10060;
    case EPIPE: return 10058;
    default: return 10022;
  }
}

// Non-blocking, so that clearing an event that was never set returns at once instead of waiting
// for a write.
int make_eventfd() { return ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

void eventfd_set(int fd) {
  uint64_t one = 1;
  [[maybe_unused]] ssize_t r = ::write(fd, &one, sizeof(one));
}

// One read returns the whole counter and sets it to zero, so three sets are undone by a single
// clear.
void eventfd_clear(int fd) {
  uint64_t v;
  [[maybe_unused]] ssize_t r = ::read(fd, &v, sizeof(v));
}

int poll_readable(int fd, int wakeFd, int timeoutMs) {
  pollfd p[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
  for (;;) {
    // With no wake descriptor only the first entry is passed to poll.
    int r = ::poll(p, wakeFd >= 0 ? 2 : 1, timeoutMs);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) return 0;
    // Tested before the socket, so a wake wins when both are ready and the caller gets 0 although
    // data is waiting.
    if (wakeFd >= 0 && (p[1].revents & POLLIN)) return 0;
    if (p[0].revents & POLLNVAL) return -1;
    return 1;  // readable, hung up or in error: the next recv tells which
  }
}

bool host_name(char* buffer, int size) {
  if (!buffer || size <= 0) return false;
  if (::gethostname(buffer, static_cast<size_t>(size)) != 0) return false;
  // POSIX leaves open whether a name that had to be cut is terminated.
  buffer[size - 1] = 0;
  return true;
}

// Returns the port in host order, unlike the ports bind4 and accept4 handle. 0 stands for a
// failure and also for a socket that has no port yet.
uint16_t local_port(int fd) {
  sockaddr_in in{};
  socklen_t len = sizeof(in);
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&in), &len) != 0) return 0;
  return ntohs(in.sin_port);
}

}  // namespace ce::host
