#include "ce/usbmessages.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "ce/cable.h"
#include "ce/kernel.h"
#include "ce/usbbridge.h"

namespace ce {

namespace {

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

UsbMessageEnd::~UsbMessageEnd() { Close(); }

bool UsbMessageEnd::Open(const std::string& hostPath) {
  Close();
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (hostPath.empty() || hostPath.size() >= sizeof addr.sun_path) return false;
  hostPath.copy(addr.sun_path, hostPath.size());
  m_Fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  m_Wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  m_bCancelled = false;
  m_bCarrier = false;
  if (m_Fd < 0 || m_Wake < 0 ||
      ::connect(m_Fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    Close();
    return false;
  }
  return true;
}

bool UsbMessageEnd::WaitCarrier(DWORD waitMs) {
  if (m_Fd < 0) return false;
  const bool forever = waitMs == INFINITE;
  const auto end = Clock::now() + std::chrono::milliseconds(forever ? 0 : waitMs);
  // Messages cannot come without carrier: only line changes are taken.
  while (!m_bCarrier.load()) {
    if (m_bCancelled.load()) return false;
    pollfd p[2] = {{m_Fd, POLLIN, 0}, {m_Wake, POLLIN, 0}};
    const int r = ::poll(p, 2, forever ? -1 : MsLeft(end));
    if (r < 0 && errno != EINTR) return false;
    if (m_bCancelled.load()) return false;
    if (r > 0 && p[0].revents) {
      DWORD got = 0;
      uint8_t none[1];
      if (Take(none, 0, &got) < 0) return false;
      continue;
    }
    if (!forever && MsLeft(end) == 0) return m_bCarrier.load();
  }
  return true;
}

void UsbMessageEnd::Close() {
  if (m_Fd >= 0) ::close(m_Fd);
  if (m_Wake >= 0) ::close(m_Wake);
  m_Fd = m_Wake = -1;
  m_bCarrier = false;
}

void UsbMessageEnd::Cancel() {
  m_bCancelled = true;
  if (m_Wake >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t r = ::write(m_Wake, &one, sizeof one);
  }
}

DWORD UsbMessageEnd::Write(const void* data, DWORD length) {
  if (m_Fd < 0 || !m_bCarrier.load()) return ERROR_DEVICE_NOT_CONNECTED;
  if (length > kUsbMaxMessage || (length && !data)) return ERROR_INVALID_PARAMETER;
  std::vector<uint8_t> packet(length + 1);
  packet[0] = cable::kData;
  if (length) std::memcpy(packet.data() + 1, data, length);
  for (;;) {
    const ssize_t r = ::send(m_Fd, packet.data(), packet.size(), MSG_NOSIGNAL);
    if (r >= 0) return 0;
    if (errno != EINTR) break;
  }
  m_bCarrier = false;
  return ERROR_DEVICE_NOT_CONNECTED;
}

int UsbMessageEnd::Take(void* buffer, DWORD capacity, DWORD* got) {
  static thread_local std::vector<uint8_t> packet(kUsbMaxMessage + 2);
  const ssize_t n = ::recv(m_Fd, packet.data(), packet.size(), MSG_DONTWAIT);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
  if (n <= 0) {
    m_bCarrier = false;
    return -1;
  }
  if (packet[0] == cable::kLinesIn && n >= 2) {
    m_bCarrier = (packet[1] & cable::kLineCarrier) != 0;
    return 0;
  }
  if (packet[0] != cable::kData) return 0;
  const DWORD length = static_cast<DWORD>(n - 1);
  const DWORD copy = length < capacity ? length : capacity;
  if (copy) std::memcpy(buffer, packet.data() + 1, copy);
  *got = copy;
  return 1;
}

DWORD UsbMessageEnd::Read(void* buffer, DWORD capacity, DWORD* got, DWORD waitMs) {
  *got = 0;
  if (m_Fd < 0) return ERROR_DEVICE_NOT_CONNECTED;
  const bool forever = waitMs == INFINITE;
  const auto end = Clock::now() + std::chrono::milliseconds(forever ? 0 : waitMs);
  for (;;) {
    if (m_bCancelled.load()) return ERROR_OPERATION_ABORTED;
    if (!m_bCarrier.load()) return ERROR_DEVICE_NOT_CONNECTED;
    pollfd p[2] = {{m_Fd, POLLIN, 0}, {m_Wake, POLLIN, 0}};
    const int r = ::poll(p, 2, forever ? -1 : MsLeft(end));
    if (r < 0 && errno != EINTR) return ERROR_DEVICE_NOT_CONNECTED;
    if (m_bCancelled.load()) return ERROR_OPERATION_ABORTED;
    if (r > 0 && p[0].revents) {
      const int t = Take(buffer, capacity, got);
      if (t > 0) return 0;
      if (t < 0) return ERROR_DEVICE_NOT_CONNECTED;
      continue;
    }
    if (!forever && MsLeft(end) == 0) return 0;
  }
}

}  // namespace ce
