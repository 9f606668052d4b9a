// The Windows Sockets subset the device link uses (both the PC's 2.2 and the
// device's 1.1 are served by the same calls), over BSD sockets. A SOCKET is
// the host descriptor. Only IPv4 stream sockets are offered.
//
// Departure from Windows: there is no select()/fd_set here (the host's
// <sys/select.h> owns those names). A thread that waits on a socket uses
// ce::wait_readable with a ce::SocketWaker, so that whoever closes the
// endpoint can wake the thread and join it instead of killing it.
#pragma once

#include "ce/types.h"

typedef UINT_PTR SOCKET;
#define INVALID_SOCKET (~static_cast<SOCKET>(0))
#define SOCKET_ERROR (-1)

#define AF_INET 2
#define SOCK_STREAM 1
#define IPPROTO_TCP 6
#define INADDR_ANY 0x00000000u
#define INADDR_LOOPBACK 0x7F000001u
#define INADDR_NONE 0xFFFFFFFFu
#define SD_RECEIVE 0
#define SD_SEND 1
#define SD_BOTH 2
#define FIONBIO 0x8004667Eu
#define SOMAXCONN 0x7FFFFFFF

#define WSAEWOULDBLOCK 10035
#define WSAEINVAL 10022
#define WSAENOTSOCK 10038
#define WSAECONNREFUSED 10061
#define WSAHOST_NOT_FOUND 11001
#define WSANOTINITIALISED 10093
#define WSAVERNOTSUPPORTED 10092

struct WSADATA {
  WORD wVersion;
  WORD wHighVersion;
  char szDescription[257];
  char szSystemStatus[129];
  uint16_t iMaxSockets;
  uint16_t iMaxUdpDg;
  char* lpVendorInfo;
};
typedef WSADATA* LPWSADATA;

struct in_addr {
  uint32_t s_addr;  // network order
};

struct sockaddr {
  uint16_t sa_family;
  char sa_data[14];
};

struct sockaddr_in {
  int16_t sin_family;
  uint16_t sin_port;  // network order
  in_addr sin_addr;
  char sin_zero[8];
};
typedef sockaddr SOCKADDR;
typedef sockaddr_in SOCKADDR_IN;

struct hostent {
  char* h_name;
  char** h_aliases;
  int16_t h_addrtype;
  int16_t h_length;
  char** h_addr_list;
};

// Grants versions 1.1 to 2.2 (the highest asked for); counts calls like
// Windows so that each WSAStartup needs one WSACleanup.
int WSAStartup(WORD versionRequested, LPWSADATA data);
int WSACleanup();
int WSAGetLastError();

SOCKET socket(int af, int type, int protocol);
int bind(SOCKET s, const sockaddr* name, int nameLength);
int listen(SOCKET s, int backlog);
SOCKET accept(SOCKET s, sockaddr* addr, int* addrLength);
int connect(SOCKET s, const sockaddr* name, int nameLength);
// Never raises SIGPIPE: a send on a connection the peer closed fails.
int send(SOCKET s, const char* buffer, int length, int flags);
int recv(SOCKET s, char* buffer, int length, int flags);
int shutdown(SOCKET s, int how);
int closesocket(SOCKET s);
int ioctlsocket(SOCKET s, LONG command, ULONG* argument);
// Per-thread result, as on Windows; IPv4 addresses only.
hostent* gethostbyname(const char* name);
uint16_t htons(uint16_t v);
uint16_t ntohs(uint16_t v);
uint32_t htonl(uint32_t v);
uint32_t ntohl(uint32_t v);
// Dotted quad to a network-order address; INADDR_NONE when not one.
uint32_t inet_addr(const char* text);

namespace ce {

// A wake-up object for threads that wait on sockets (an eventfd).
class SocketWaker {
 public:
  SocketWaker();
  ~SocketWaker();
  SocketWaker(const SocketWaker&) = delete;
  SocketWaker& operator=(const SocketWaker&) = delete;
  // Wakes every present and future wait until Reset.
  void Wake();
  void Reset();
  bool IsWoken() const;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Waits until the socket is readable (1), the waker is woken (0), the time
// runs out (0; INFINITE waits for ever) or the wait fails (-1). Real time:
// socket waits do not follow the virtual clock.
int wait_readable(SOCKET s, const SocketWaker* waker, DWORD milliseconds);

// The local host's name (for a client given no host); false when unknown.
bool local_host_name(char* buffer, int size);

// The port a bound socket listens on (host order), 0 on failure.
uint16_t socket_local_port(SOCKET s);

}  // namespace ce
