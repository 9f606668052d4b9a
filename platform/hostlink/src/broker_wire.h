// Frames of the broker socket: a 32-bit count of strings, then each string
// as a 32-bit length and its bytes (little-endian). One frame may carry one
// file descriptor (SCM_RIGHTS) beside its bytes.
#pragma once

#include <string>
#include <vector>

namespace ce::hostlink {

constexpr uint32_t kMaxFrameStrings = 64;
constexpr uint32_t kMaxFrameBytes = 1u << 20;

// A connected or a listening Unix socket at `path`; -1 on failure (errno
// set). Listening makes a new socket file, open to this user only, and
// fails on any path that exists.
int connect_unix(const std::string& path);
int listen_unix(const std::string& path);

bool send_frame(int fd, const std::vector<std::string>& parts, int passFd = -1);
// False at end of stream or on a malformed frame. A passed descriptor lands
// in *gotFd (else -1) when gotFd is given, and is closed otherwise.
bool recv_frame(int fd, std::vector<std::string>& parts, int* gotFd = nullptr);

}  // namespace ce::hostlink
