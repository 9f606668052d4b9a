// Host socket calls of the test carrier, kept in their own source: the
// host's socket headers and the platform's Winsock subset cannot meet in
// one translation unit.
#pragma once

#include <cstddef>

namespace linkwire::carrier {
// A close-on-exec duplicate of a SOCK_SEQPACKET descriptor, else -1.
int DupSeqPacket(int fd);
// 1 readable, 0 woken by wakeFd, -1 failure; no time-out.
int WaitReadable(int fd, int wakeFd);
// As WaitReadable, giving up (0) after waitMs of real time.
int WaitReadableFor(int fd, int wakeFd, int waitMs);
// Waits for any of three descriptors (no limit): a mask of those readable
// (bit i for fds[i]), -1 when the wait fails.
int WaitAnyOf(const int fds[3]);
// One packet: its full length (larger than cap when truncated), 0 at
// end, -1 on failure.
std::ptrdiff_t ReceivePacket(int fd, unsigned char* buf, std::size_t cap);
// As ReceivePacket without waiting: kNoPacket when none is there.
constexpr std::ptrdiff_t kNoPacket = -2;
std::ptrdiff_t ReceivePacketNow(int fd, unsigned char* buf, std::size_t cap);
std::ptrdiff_t SendPacket(int fd, const unsigned char* data, std::size_t n);
void CloseDescriptor(int fd);
// A packet waits to be read (a look without waiting).
bool HasPacket(int fd);
}  // namespace linkwire::carrier
