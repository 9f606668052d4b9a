// The daemon's listening socket and connection loop.
#pragma once

#include <sys/types.h>

#include <string>

#include "broker.h"

namespace ce::hostlink {

// Where the daemon listens: the socket's folder and the socket, with what
// of them the daemon made (only that is removed at the end).
struct SocketPlace {
  std::string path, folder;
  bool made_folder = false;
  int fd = -1;
  dev_t dev = 0;
  ino_t ino = 0;
};
// Listens at `path` (empty: a new 0700 folder under TMPDIR or "/tmp"). A
// missing folder is made 0700; an existing one is used as it is, never
// changed (the socket itself is open to this user only); a path that
// exists is refused, whatever it is. False with the reason in *why.
bool open_socket(const std::string& path, SocketPlace& place, std::string* why);
// Closes the socket and removes the socket and the folder open_socket
// made, when they are still the ones it made.
void close_socket(SocketPlace& place);
// Accepts and serves connections until the socket is closed.
void serve(Broker& broker, int listenFd);

}  // namespace ce::hostlink
