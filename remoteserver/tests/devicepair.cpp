#include "devicepair.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace farhandtest {

bool MakeDevicePair(int fd[2]) {
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fd) != 0) return false;
  return ::fcntl(fd[1], F_SETFD, 0) == 0;
}

void CloseEnd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace farhandtest
