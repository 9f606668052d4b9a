#include "testcarrier.h"

#include <ce/winsock.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>

#include "link/stream.h"
#include "testcarrier_sys.h"

namespace {

class TestCarrier : public ovnCStreamIO {
 public:
  explicit TestCarrier(int fd) : m_iFd(fd), m_Message(linkwire::kMessageMaxData) {
    SetFramed(false);
  }
  ~TestCarrier() override { Close(); }

  void Start() {
    m_Thread = std::thread([this] { Run(); });
  }
  int Close() override {
    m_Waker.Wake();
    if (m_Thread.joinable() && m_Thread.get_id() != std::this_thread::get_id()) m_Thread.join();
    std::lock_guard lk(m_Mutex);
    linkwire::carrier::CloseDescriptor(m_iFd);
    m_iFd = -1;
    return 0;
  }
  DWORD Read(unsigned char* out, DWORD size) override { return m_Message.Read(out, size); }
  // Direct mode writes a message's data only: one packet each.
  int Write(const unsigned char* data, DWORD length, int, DWORD) override {
    std::lock_guard lk(m_Mutex);
    if (m_iFd < 0) return -1;
    auto w = linkwire::carrier::SendPacket(m_iFd, data, length);
    return w == static_cast<std::ptrdiff_t>(length) ? static_cast<int>(length) : -1;
  }
  // Packets not yet handed to the owner, counting one in delivery.
  int GetPendingCount() override {
    std::lock_guard lk(m_Mutex);
    return (m_bDelivering ? 1 : 0) + (m_iFd >= 0 && linkwire::carrier::HasPacket(m_iFd) ? 1 : 0);
  }
  bool IsOpen() const override { return m_iFd >= 0 && !m_bLost; }
  bool IsClient() const override { return true; }

 private:
  void Run() {
    auto* buf = static_cast<unsigned char*>(std::malloc(linkwire::kMessageMaxData + 1));
    if (!buf) return;
    for (;;) {
      if (linkwire::carrier::WaitReadable(m_iFd, m_Waker.fd()) <= 0) break;
      // Raised while the packet still sits in the socket: no gap for a
      // pending look to miss it.
      m_bDelivering = true;
      auto got = linkwire::carrier::ReceivePacket(m_iFd, buf, linkwire::kMessageMaxData + 1);
      if (got <= 0) {
        m_bDelivering = false;
        m_bLost = true;
        OnConnectionLost();
        break;
      }
      // A packet larger than a message's data is dropped whole.
      if (got > static_cast<std::ptrdiff_t>(linkwire::kMessageMaxData)) {
        m_bDelivering = false;
        continue;
      }
      m_Message.Empty();
      m_Message.Write(buf, static_cast<DWORD>(got));
      OnDataReady();
      m_bDelivering = false;
    }
    std::free(buf);
  }

  int m_iFd;
  std::atomic<bool> m_bLost{false};
  std::atomic<bool> m_bDelivering{false};
  ovnCBuffer m_Message;
  ce::SocketWaker m_Waker;
  std::mutex m_Mutex;
  std::thread m_Thread;
};

}  // namespace

namespace linkwire {

int TestCarrierDescriptor() {
  const char* v = std::getenv("LINK_USB_TEST_FD");
  if (!v || !*v) return -1;
  int fd = 0;
  for (; *v; ++v) {
    if (*v < '0' || *v > '9' || fd > 65535) return -1;
    fd = fd * 10 + (*v - '0');
  }
  return fd;
}

ovnCStreamIO* OpenTestCarrier(int fd) {
  int own = carrier::DupSeqPacket(fd);
  if (own < 0) return nullptr;
  auto* c = new (std::nothrow) TestCarrier(own);
  if (!c) {
    carrier::CloseDescriptor(own);
    return nullptr;
  }
  return c;
}

void StartTestCarrier(ovnCStreamIO* e) { static_cast<TestCarrier*>(e)->Start(); }

}  // namespace linkwire
