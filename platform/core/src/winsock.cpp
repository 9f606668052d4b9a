// Windows Sockets calls over the host's BSD sockets. The POSIX calls are
// reached through winsock_host.cpp, because the host headers declare the
// same names with other types.
#include "ce/winsock.h"

#include "ce/error.h"
#include "ce/kernel.h"
#include "winsock_host.h"

#include <atomic>
#include <cstring>
#include <string>

namespace {

// Startups not yet matched by a cleanup, for the whole process. It is atomic because any thread
// may start up or clean up.
std::atomic<int> g_startups{0};
// Each thread has its own last error. It is written on failure only, so a successful call leaves
// the earlier code standing and the value means something only after a call has reported failure.
thread_local int t_wsa_error = 0;

int fail(int code) {
  t_wsa_error = code;
  return SOCKET_ERROR;
}

// Reads the host's errno, so it has to run straight after the host call, before anything else can
// change errno. Results of zero or more pass through unchanged, which is how send and recv hand
// back their byte counts.
int check(int rc) {
  if (rc < 0) return fail(ce::host::last_wsa_error());
  return rc;
}

}  // namespace

int WSAStartup(WORD versionRequested, LPWSADATA data) {
  BYTE major = static_cast<BYTE>(versionRequested & 0xFF);
  BYTE minor = static_cast<BYTE>(versionRequested >> 8);
  if (major < 1 || (major == 1 && minor < 1)) return WSAVERNOTSUPPORTED;
  // The major number is in the low byte. A request for 1.1 is granted 0x0101, one for 2.2 or 3.0
  // is granted 0x0202, and the next line lowers the grant for 2.0 to 0x0002, the version asked
  // for.
  WORD granted = major >= 2 ? static_cast<WORD>(0x0202) : static_cast<WORD>(0x0101);
  if (major == 2 && minor < 2) granted = versionRequested;
  if (data) {
    std::memset(data, 0, sizeof(*data));
    data->wVersion = granted;
    data->wHighVersion = 0x0202;
    std::strcpy(data->szDescription, "Sockets over BSD");
    std::strcpy(data->szSystemStatus, "Running");
    data->iMaxSockets = 1024;
  }
  // A refused version has returned before this point, so it needs no matching WSACleanup.
  ++g_startups;
  return 0;
}

int WSACleanup() {
  int n = g_startups.load();
  // A failed exchange reloads n, so the test against zero is repeated on the current count. Two
  // threads cleaning up after one startup therefore take the count from 1 to 0 once, and the other
  // one gets WSANOTINITIALISED.
  while (n > 0 && !g_startups.compare_exchange_weak(n, n - 1)) {
  }
  if (n <= 0) return fail(WSANOTINITIALISED);
  return 0;
}

int WSAGetLastError() { return t_wsa_error; }

SOCKET socket(int af, int type, int protocol) {
  if (af != AF_INET || type != SOCK_STREAM) {
    t_wsa_error = WSAEINVAL;
    return INVALID_SOCKET;
  }
  int fd = ce::host::tcp_socket(protocol);
  if (fd < 0) {
    t_wsa_error = ce::host::last_wsa_error();
    return INVALID_SOCKET;
  }
  return static_cast<SOCKET>(fd);
}

// The upper bound keeps the later casts to int from turning a large handle into a negative
// descriptor.
static bool valid(SOCKET s) { return s != INVALID_SOCKET && s < 0x7FFFFFFF; }

int bind(SOCKET s, const sockaddr* name, int nameLength) {
  if (!valid(s) || !name || nameLength < static_cast<int>(sizeof(sockaddr_in)))
    return fail(WSAEINVAL);
  const auto* in = reinterpret_cast<const sockaddr_in*>(name);
  return check(ce::host::bind4(static_cast<int>(s), in->sin_addr.s_addr, in->sin_port));
}

int listen(SOCKET s, int backlog) {
  if (!valid(s)) return fail(WSAENOTSOCK);
  return check(ce::host::listen(static_cast<int>(s), backlog));
}

SOCKET accept(SOCKET s, sockaddr* addr, int* addrLength) {
  if (!valid(s)) {
    t_wsa_error = WSAENOTSOCK;
    return INVALID_SOCKET;
  }
  uint32_t a = 0;
  uint16_t p = 0;
  int fd = ce::host::accept4(static_cast<int>(s), &a, &p);
  if (fd < 0) {
    t_wsa_error = ce::host::last_wsa_error();
    return INVALID_SOCKET;
  }
  // A missing or too small address buffer does not fail the call: the connection is returned all
  // the same, and the buffer and its length stay untouched. Port and address are already in
  // network order and are copied as they are.
  if (addr && addrLength && *addrLength >= static_cast<int>(sizeof(sockaddr_in))) {
    auto* in = reinterpret_cast<sockaddr_in*>(addr);
    std::memset(in, 0, sizeof(*in));
    in->sin_family = AF_INET;
    in->sin_port = p;
    in->sin_addr.s_addr = a;
    *addrLength = sizeof(sockaddr_in);
  }
  return static_cast<SOCKET>(fd);
}

int connect(SOCKET s, const sockaddr* name, int nameLength) {
  if (!valid(s) || !name || nameLength < static_cast<int>(sizeof(sockaddr_in)))
    return fail(WSAEINVAL);
  const auto* in = reinterpret_cast<const sockaddr_in*>(name);
  return check(ce::host::connect4(static_cast<int>(s), in->sin_addr.s_addr, in->sin_port));
}

int send(SOCKET s, const char* buffer, int length, int flags) {
  if (!valid(s)) return fail(WSAENOTSOCK);
  if (length < 0 || (!buffer && length > 0)) return fail(WSAEINVAL);
  return check(ce::host::send(static_cast<int>(s), buffer, length, flags));
}

int recv(SOCKET s, char* buffer, int length, int flags) {
  if (!valid(s)) return fail(WSAENOTSOCK);
  if (length < 0 || (!buffer && length > 0)) return fail(WSAEINVAL);
  return check(ce::host::recv(static_cast<int>(s), buffer, length, flags));
}

int shutdown(SOCKET s, int how) {
  if (!valid(s)) return fail(WSAENOTSOCK);
  return check(ce::host::shutdown(static_cast<int>(s), how));
}

int closesocket(SOCKET s) {
  if (!valid(s)) return fail(WSAENOTSOCK);
  return check(ce::host::close(static_cast<int>(s)));
}

int ioctlsocket(SOCKET s, LONG command, ULONG* argument) {
  if (!valid(s) || !argument) return fail(WSAEINVAL);
  if (static_cast<uint32_t>(command) != FIONBIO) return fail(WSAEINVAL);
  return check(ce::host::set_nonblocking(static_cast<int>(s), *argument != 0));
}

hostent* gethostbyname(const char* name) {
  struct Result {
    hostent h{};
    std::string name;
    uint32_t addr = 0;
    char* list[2] = {nullptr, nullptr};
    char* aliases[1] = {nullptr};
  };
  // One result per thread, reused by each call: the next successful lookup on the same thread
  // overwrites what an earlier pointer shows. The caller must not free it.
  thread_local Result r;
  if (!name || !ce::host::resolve4(name, &r.addr)) {
    t_wsa_error = WSAHOST_NOT_FOUND;
    return nullptr;
  }
  r.name = name;
  // The list holds one address and a closing null, and points into r itself, so r must not be
  // copied or moved.
  r.list[0] = reinterpret_cast<char*>(&r.addr);
  r.h.h_name = r.name.data();
  r.h.h_aliases = r.aliases;
  r.h.h_addrtype = AF_INET;
  r.h.h_length = 4;
  r.h.h_addr_list = r.list;
  return &r.h;
}

// Swaps unconditionally, which gives network order on a little-endian host. Swapping twice
// restores the value, so ntohs can reuse it.
uint16_t htons(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
uint16_t ntohs(uint16_t v) { return htons(v); }
uint32_t htonl(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}
uint32_t ntohl(uint32_t v) { return htonl(v); }

uint32_t inet_addr(const char* text) {
  if (!text) return INADDR_NONE;
  uint32_t parts[4];
  int n = 0;
  const char* p = text;
  while (n < 4) {
    if (*p < '0' || *p > '9') return INADDR_NONE;
    uint32_t v = 0;
    int digits = 0;
    // Stopping after four digits keeps v far from overflow; a fifth digit is then refused by the
    // check after the loop.
    while (*p >= '0' && *p <= '9' && digits < 4) {
      v = v * 10 + static_cast<uint32_t>(*p++ - '0');
      ++digits;
    }
    if (v > 255 || (*p >= '0' && *p <= '9')) return INADDR_NONE;
    parts[n++] = v;
    if (n < 4) {
      if (*p != '.') return INADDR_NONE;
      ++p;
    }
  }
  if (*p) return INADDR_NONE;
  return htonl((parts[0] << 24) | (parts[1] << 16) | (parts[2] << 8) | parts[3]);
}

namespace ce {

SocketWaker::SocketWaker() : fd_(host::make_eventfd()) {}
SocketWaker::~SocketWaker() {
  if (fd_ >= 0) host::close(fd_);
}
// The wake stays set until Reset, however many times it is given, so a wait that starts after Wake
// still sees it.
void SocketWaker::Wake() { host::eventfd_set(fd_); }
void SocketWaker::Reset() { host::eventfd_clear(fd_); }
bool SocketWaker::IsWoken() const { return host::poll_readable(fd_, -1, 0) == 1; }

// Returns 1 when the socket has something to report, 0 on time-out or when the waker is set, and
// -1 on error. Without a waker only the socket and the time-out can end the wait.
int wait_readable(SOCKET s, const SocketWaker* waker, DWORD milliseconds) {
  if (!valid(s)) return -1;
  int timeout = milliseconds == INFINITE ? -1 : static_cast<int>(milliseconds);
  return host::poll_readable(static_cast<int>(s), waker ? waker->fd() : -1, timeout);
}

bool local_host_name(char* buffer, int size) { return host::host_name(buffer, size); }

uint16_t socket_local_port(SOCKET s) {
  if (!valid(s)) return 0;
  return host::local_port(static_cast<int>(s));
}

}  // namespace ce
