/*
 * Wraps the POSIX socket calls and keeps no state: callers own the descriptors they pass in. The
 * blocking waits and both receives retry after a signal, so EINTR does not surface from them. A
 * packet seen by a wait may be taken by another thread before the receive; ReceivePacketNow then
 * returns kNoPacket and does not block.
 */
#include "testcarrier_sys.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace linkwire::carrier {

int DupSeqPacket(int fd) {
  int type = 0;
  socklen_t len = sizeof type;
  if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_SEQPACKET) return -1;
  // The minimum of 3 keeps the duplicate off the standard input, output and error numbers.
  return ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
}

int WaitReadable(int fd, int wakeFd) {
  pollfd p[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
  for (;;) {
    int r = ::poll(p, 2, -1);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    // The wake descriptor wins: 0 is returned even if fd is readable too.
    if (p[1].revents) return 0;
    return 1;
  }
}

int WaitReadableFor(int fd, int wakeFd, int waitMs) {
  pollfd p[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
  for (;;) {
    int r = ::poll(p, 2, waitMs);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0 || p[1].revents) return 0;
    return 1;
  }
}

int WaitAnyOf(const int fds[3]) {
  pollfd p[3] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}, {fds[2], POLLIN, 0}};
  for (;;) {
    int r = ::poll(p, 3, -1);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    int mask = 0;
    // With fds[0] and fds[2] ready the mask is 1 | 4 = 5.
    for (int i = 0; i < 3; ++i)
      if (p[i].revents) mask |= 1 << i;
    return mask;
  }
}

std::ptrdiff_t ReceivePacketNow(int fd, unsigned char* buf, std::size_t cap) {
  for (;;) {
    ssize_t n = ::recv(fd, buf, cap, MSG_TRUNC | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return kNoPacket;
    return n;
  }
}

std::ptrdiff_t ReceivePacket(int fd, unsigned char* buf, std::size_t cap) {
  for (;;) {
    ssize_t n = ::recv(fd, buf, cap, MSG_TRUNC);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

std::ptrdiff_t SendPacket(int fd, const unsigned char* data, std::size_t n) {
  // MSG_NOSIGNAL turns a closed peer into an error return; a plain send would raise SIGPIPE.
  return ::send(fd, data, n, MSG_NOSIGNAL);
}

bool HasPacket(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

void CloseDescriptor(int fd) {
  if (fd >= 0) ::close(fd);
}

}  // namespace linkwire::carrier
