// Host socket calls of the two-process tests (apart from the platform's
// Winsock subset).
#pragma once

namespace farhandtest {
// A packet socket pair whose second end alone survives into child
// processes; false on failure.
bool MakeDevicePair(int fd[2]);
void CloseEnd(int& fd);
}  // namespace farhandtest
