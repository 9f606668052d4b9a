// The host socket calls behind ce/winsock.h, in a header free of host types.
// Addresses and ports are in network order; results follow POSIX (-1 on
// failure, last_wsa_error() then gives the Windows code).
#pragma once

#include <cstdint>

namespace ce::host {

int tcp_socket(int protocol);
int bind4(int fd, uint32_t addr, uint16_t port);
int listen(int fd, int backlog);
int accept4(int fd, uint32_t* addr, uint16_t* port);
int connect4(int fd, uint32_t addr, uint16_t port);
int send(int fd, const char* data, int length, int flags);
int recv(int fd, char* data, int length, int flags);
int shutdown(int fd, int how);
int close(int fd);
int set_nonblocking(int fd, bool on);
bool resolve4(const char* name, uint32_t* addr);
int last_wsa_error();
int make_eventfd();
void eventfd_set(int fd);
void eventfd_clear(int fd);
// 1 when fd is readable, 0 when wakeFd is readable or on time-out, -1 on error.
int poll_readable(int fd, int wakeFd, int timeoutMs);
bool host_name(char* buffer, int size);
uint16_t local_port(int fd);

}  // namespace ce::host
