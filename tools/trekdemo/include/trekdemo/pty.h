// A pseudo-terminal whose slave side a device program opens as its
// receiver port; the demo writes the receiver's sentences to the master.
#pragma once

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace trekdemo {

class Pty {
 public:
  ~Pty() {
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
  }
  bool Open() {
    termios raw{};
    cfmakeraw(&raw);
    char name[128] = {};
    if (openpty(&master, &slave, name, &raw, nullptr) != 0) return false;
    path = name;
    return true;
  }
  bool Write(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(master, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  int master = -1, slave = -1;
  std::string path;
};

}  // namespace trekdemo
