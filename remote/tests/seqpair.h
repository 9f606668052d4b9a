// Host socket calls of the tests (apart from the platform's Winsock subset).
#pragma once

#include <vector>

namespace remotetest {
bool MakeSeqPacketPair(int fd[2]);
// One packet, or empty when none came within waitMs.
std::vector<unsigned char> ReceiveWithin(int fd, int waitMs);
bool SendPacket(int fd, const std::vector<unsigned char>& data);
void CloseFd(int fd);
}  // namespace remotetest
