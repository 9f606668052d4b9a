/*
 * Turns lists of strings into length-prefixed frames on a Unix stream socket and back, and makes
 * the sockets at both ends. A stream keeps no message borders, so both directions loop until the
 * exact number of bytes has moved, and a receiver learns from each length how much to read next.
 * The functions share no state; two threads writing to one socket could mix their frames, so a
 * connection carries one request and its reply at a time. After a failed send or receive the
 * position in the stream is unknown, and the connection can only be closed.
 */
#include "broker_wire.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ce/bytes.h"

namespace ce::hostlink {
namespace {

bool write_all(int fd, const char* p, size_t n, int passFd) {
  while (n > 0) {
    iovec iov{const_cast<char*>(p), n};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    if (passFd >= 0) {
      msg.msg_control = control;
      msg.msg_controllen = sizeof control;
      cmsghdr* c = CMSG_FIRSTHDR(&msg);
      c->cmsg_level = SOL_SOCKET;
      c->cmsg_type = SCM_RIGHTS;
      c->cmsg_len = CMSG_LEN(sizeof(int));
      std::memcpy(CMSG_DATA(c), &passFd, sizeof(int));
    }
    // With MSG_NOSIGNAL a peer that has gone gives an error here instead of a SIGPIPE that would
    // end the process.
    ssize_t w = ::sendmsg(fd, &msg, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    // The descriptor went with the first bytes sent; a second round after a short write must not
    // send it again.
    passFd = -1;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool read_all(int fd, char* p, size_t n, int* gotFd) {
  while (n > 0) {
    iovec iov{p, n};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t r = ::recvmsg(fd, &msg, MSG_CMSG_CLOEXEC);
    if (r < 0 && errno == EINTR) continue;
    // Zero is the end of the stream, which fails the read even in the middle of a frame.
    if (r <= 0) return false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
      int got;
      std::memcpy(&got, CMSG_DATA(c), sizeof(int));
      // The first descriptor is kept, which relies on recv_frame having set *gotFd to -1; later
      // ones are closed so that they don't leak.
      if (gotFd && *gotFd < 0) {
        *gotFd = got;
      } else {
        ::close(got);
      }
    }
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

int unix_socket(const std::string& path, sockaddr_un& a) {
  a = sockaddr_un{};
  if (path.size() >= sizeof a.sun_path) return -1;
  a.sun_family = AF_UNIX;
  std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
  return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

}  // namespace

int connect_unix(const std::string& path) {
  sockaddr_un a;
  int fd = unix_socket(path, a);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int listen_unix(const std::string& path) {
  sockaddr_un a;
  int fd = unix_socket(path, a);
  if (fd < 0) return -1;
  // Nobody connects before listen(), so the socket is closed to other users
  // before anyone can reach it.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  if (::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 64) != 0) {
    // unlink and close may change errno, which open_socket reports to the user.
    const int e = errno;
    ::unlink(path.c_str());
    ::close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

// {"ok"} becomes ten bytes: 01 00 00 00, 02 00 00 00, then "ok".
bool send_frame(int fd, const std::vector<std::string>& parts, int passFd) {
  std::vector<uint8_t> out;
  ce::append_le32(out, static_cast<uint32_t>(parts.size()));
  for (const auto& s : parts) {
    ce::append_le32(out, static_cast<uint32_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
  }
  return write_all(fd, reinterpret_cast<const char*>(out.data()), out.size(), passFd);
}

// A descriptor may arrive before a later read fails, so a caller that passes gotFd must check it
// on false too, and close it.
bool recv_frame(int fd, std::vector<std::string>& parts, int* gotFd) {
  if (gotFd) *gotFd = -1;
  parts.clear();
  uint8_t head[4];
  if (!read_all(fd, reinterpret_cast<char*>(head), 4, gotFd)) return false;
  uint32_t count = ce::get_le32(head);
  if (count > kMaxFrameStrings) return false;
  uint64_t total = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (!read_all(fd, reinterpret_cast<char*>(head), 4, gotFd)) return false;
    uint32_t len = ce::get_le32(head);
    // The sum is 64 bits wide so it cannot wrap, and it is checked before the string is allocated,
    // so a huge length costs no memory. The limit covers the strings' bytes, not their length
    // words.
    total += len;
    if (total > kMaxFrameBytes) return false;
    std::string s(len, '\0');
    if (len && !read_all(fd, s.data(), len, gotFd)) return false;
    parts.push_back(std::move(s));
  }
  return true;
}

}  // namespace ce::hostlink
