// The daemon's listening socket and connection loop.
#pragma once

#include <string>

#include "broker.h"

namespace ce::hostlink {

// A listening Unix socket at `path` (an old one there is replaced); -1 on failure.
int listen_on(const std::string& path);
// Accepts and serves connections until the socket is closed.
void serve(Broker& broker, int listenFd);

}  // namespace ce::hostlink
