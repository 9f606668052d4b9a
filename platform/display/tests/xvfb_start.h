// Starts a private Xvfb on a display it picks itself (-displayfd), so tests
// running at once never race for the same display number.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace xvfb_test {

// The server's pid and its display (":N"), its socket ready; false (and no
// server left running) when it did not come up within ten seconds.
inline bool start_xvfb(const char* screen, pid_t* pid, std::string* display) {
  int fds[2];
  if (::pipe(fds) != 0) return false;
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return false;
  }
  if (child == 0) {
    ::close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  // The server writes its display number and a newline once it listens.
  std::string number;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char c[16];
    const ssize_t n = ::read(fds[0], c, sizeof c);
    if (n <= 0) break;
    number.append(c, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
  const std::string socket = "/tmp/.X11-unix/X" + number;
  if (number.empty() || !std::filesystem::exists(socket)) {
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
    return false;
  }
  *pid = child;
  *display = ":" + number;
  return true;
}

}  // namespace xvfb_test
