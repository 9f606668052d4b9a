#include "seqpair.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace remotetest {

bool MakeSeqPacketPair(int fd[2]) { return ::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fd) == 0; }

std::vector<unsigned char> ReceiveWithin(int fd, int waitMs) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, waitMs) != 1) return {};
  std::vector<unsigned char> b(0x20000);
  ssize_t n = ::recv(fd, b.data(), b.size(), 0);
  b.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return b;
}

bool SendPacket(int fd, const std::vector<unsigned char>& data) {
  return ::send(fd, data.data(), data.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(data.size());
}

void CloseFd(int fd) {
  if (fd >= 0) ::close(fd);
}

}  // namespace remotetest
