#include "ce/usbbridge.h"

#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "ce/cable.h"

namespace ce {

namespace {

int Listen(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return -1;
  path.copy(addr.sun_path, path.size());
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

struct UsbBridge::Impl {
  struct End {
    int listen = -1;
    int fd = -1;
    int carrierSent = -1;  // last carrier told to the end; -1 none yet
    std::string path;
  };
  Form form = Form::Bytes;
  std::string folder;
  End ends[2];  // 0 device, 1 pc
  bool plugged = true;
  Filter filter;
  mutable std::mutex m;
  std::atomic<bool> stop{false};
  std::thread thread;

  // Both ends see carrier while plugged and the PC's end is open; the
  // PC's DTR then changes nothing (an open end counts as raised). In the
  // message form the device's end must be open too.
  bool CarrierFor(int) const {
    return plugged && ends[1].fd >= 0 && (form == Form::Bytes || ends[0].fd >= 0);
  }

  // Tells each open end its carrier when it changed. Under m.
  void UpdateLines() {
    for (int side = 0; side < 2; ++side) {
      End& e = ends[side];
      if (e.fd < 0) continue;
      const int on = CarrierFor(side) ? 1 : 0;
      if (on == e.carrierSent) continue;
      const uint8_t packet[2] = {cable::kLinesIn, on ? cable::kLineCarrier : uint8_t{0}};
      ::send(e.fd, packet, sizeof packet, MSG_NOSIGNAL);
      e.carrierSent = on;
    }
  }

  void CloseEnd(End& e) {
    if (e.fd >= 0) ::close(e.fd);
    e.fd = -1;
    e.carrierSent = -1;
  }

  // Sends a whole packet, waiting while the far end's queue is full; gives
  // up on a closed end or after 10 s.
  static void SendAll(int fd, const uint8_t* data, size_t n) {
    for (int slices = 0; slices < 1000; ++slices) {
      ssize_t r = ::send(fd, data, n, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (r >= 0) return;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return;
      pollfd f{fd, POLLOUT, 0};
      ::poll(&f, 1, 10);
    }
  }

  void Run() {
    std::vector<uint8_t> buf(
        (cable::kMaxPacket > kUsbMaxMessage ? cable::kMaxPacket : kUsbMaxMessage) + 2);
    while (!stop.load()) {
      pollfd fds[4];
      int n = 0;
      {
        std::lock_guard<std::mutex> g(m);
        for (auto& e : ends) {
          fds[n++] = pollfd{e.listen, POLLIN, 0};
          fds[n++] = pollfd{e.fd, POLLIN, 0};  // -1 is skipped by poll
        }
      }
      if (::poll(fds, 4, 20) <= 0) continue;
      std::lock_guard<std::mutex> g(m);
      for (int side = 0; side < 2; ++side) {
        End& e = ends[side];
        if (fds[side * 2].revents & POLLIN) {
          int fd = ::accept4(e.listen, nullptr, nullptr, SOCK_CLOEXEC);
          if (fd >= 0) {
            // A new opener replaces the old one. The far end sees the old
            // one go first: a close and reopen that reach a busy bridge in
            // one round are still a drop there.
            if (e.fd >= 0) {
              CloseEnd(e);
              UpdateLines();
            }
            e.fd = fd;
          }
        }
        if (e.fd < 0 || e.fd != fds[side * 2 + 1].fd || !fds[side * 2 + 1].revents) continue;
        ssize_t got = ::recv(e.fd, buf.data(), buf.size(), MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (got <= 0) {
          CloseEnd(e);
          continue;
        }
        if (static_cast<size_t>(got) >= buf.size()) continue;  // longer than any message
        if (buf[0] == cable::kData) {
          End& other = ends[1 - side];
          if (!plugged || other.fd < 0) continue;
          std::string bytes(reinterpret_cast<const char*>(buf.data() + 1),
                            static_cast<size_t>(got - 1));
          const Direction dir = side == 0 ? Direction::ToPc : Direction::ToDevice;
          if (filter && !filter(dir, bytes)) continue;
          std::vector<uint8_t> out(1, cable::kData);
          out.insert(out.end(), bytes.begin(), bytes.end());
          SendAll(other.fd, out.data(), out.size());
        }
      }
      UpdateLines();
    }
  }
};

UsbBridge::UsbBridge(Form form) : m_p(std::make_unique<Impl>()) { m_p->form = form; }

UsbBridge::~UsbBridge() { Stop(); }

bool UsbBridge::Start() {
  if (m_p->thread.joinable()) return true;
  std::string templ = "/tmp/trek-usbbridge-XXXXXX";
  if (!::mkdtemp(templ.data())) return false;  // mkdtemp makes it 0700
  m_p->folder = templ;
  m_p->ends[0].path = templ + "/device";
  m_p->ends[1].path = templ + "/pc";
  for (auto& e : m_p->ends) {
    e.listen = Listen(e.path);
    if (e.listen < 0) {
      Stop();
      return false;
    }
  }
  m_p->stop = false;
  m_p->thread = std::thread([this] { m_p->Run(); });
  return true;
}

void UsbBridge::Stop() {
  m_p->stop = true;
  if (m_p->thread.joinable()) m_p->thread.join();
  std::lock_guard<std::mutex> g(m_p->m);
  for (auto& e : m_p->ends) {
    m_p->CloseEnd(e);
    if (e.listen >= 0) ::close(e.listen);
    e.listen = -1;
    if (!e.path.empty()) ::unlink(e.path.c_str());
  }
  if (!m_p->folder.empty()) ::rmdir(m_p->folder.c_str());
  m_p->folder.clear();
}

const std::string& UsbBridge::DevicePath() const { return m_p->ends[0].path; }
const std::string& UsbBridge::PcPath() const { return m_p->ends[1].path; }

void UsbBridge::Plug() {
  std::lock_guard<std::mutex> g(m_p->m);
  m_p->plugged = true;
  m_p->UpdateLines();
}

void UsbBridge::Unplug() {
  std::lock_guard<std::mutex> g(m_p->m);
  m_p->plugged = false;
  m_p->UpdateLines();
}

bool UsbBridge::IsPlugged() const {
  std::lock_guard<std::mutex> g(m_p->m);
  return m_p->plugged;
}

bool UsbBridge::BothOpen() const {
  std::lock_guard<std::mutex> g(m_p->m);
  return m_p->ends[0].fd >= 0 && m_p->ends[1].fd >= 0;
}

bool UsbBridge::DeviceOpen() const {
  std::lock_guard<std::mutex> g(m_p->m);
  return m_p->ends[0].fd >= 0;
}

void UsbBridge::SetFilter(Filter filter) {
  std::lock_guard<std::mutex> g(m_p->m);
  m_p->filter = std::move(filter);
}

}  // namespace ce
