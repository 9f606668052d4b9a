// The tests' USB carrier; see link/test/testcarrier.h.
#include "link/test/testcarrier.h"

#include <ce/winsock.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "link/stream.h"
#include "link/usbcarrier.h"
#include "testcarrier_sys.h"

namespace {

class TestCarrier : public ovnCStreamIO {
 public:
  explicit TestCarrier(int fd)
      : m_iFd(fd), m_Message(linkwire::kMessageMaxData), m_Packet(linkwire::kMessageMaxData + 1) {
    SetFramed(false);
  }
  ~TestCarrier() override { Close(); }

  void Start() {
    m_Thread = std::thread([this] { Run(); });
  }
  int Close() override {
    m_Waker.Wake();
    {
      std::lock_guard pk(m_ParkMutex);
      m_bClosing = true;
    }
    m_ParkCv.notify_all();
    if (m_Thread.joinable() && m_Thread.get_id() != std::this_thread::get_id()) m_Thread.join();
    std::lock_guard rd(m_ReadMutex);  // a pumping caller has left the descriptor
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
    // A lost link delivers nothing more: the socket's hang-up reads as a
    // packet there, and a caller draining late replies would wait it out.
    if (m_bLost) return 0;
    std::lock_guard lk(m_Mutex);
    // The socket first: a packet leaves it only after the delivery flag
    // rose, so one taken between the two looks is still counted.
    const bool queued = m_iFd >= 0 && linkwire::carrier::HasPacket(m_iFd);
    return (queued ? 1 : 0) + (m_bDelivering.load() ? 1 : 0);
  }
  bool IsOpen() const override { return m_iFd >= 0 && !m_bLost; }
  bool IsClient() const override { return true; }
  // The caller reads for itself; the reader thread stays off the socket
  // while calls keep coming (parked until kParkMs after the last pump), so
  // a reply wakes one thread here, not two.
  int Pump(DWORD waitMs) override {
    // A wait inside a delivery is left to the event: this thread delivers.
    if (m_Reader.load() == std::this_thread::get_id()) return -1;
    ++m_iPumpers;
    if (m_bPolling.load()) m_Nudge.Wake();
    int rc = -1;
    {
      std::lock_guard rd(m_ReadMutex);
      if (m_iFd >= 0 && !m_bLost) {
        const int r = linkwire::carrier::WaitReadableFor(
            m_iFd, m_Waker.fd(), waitMs > 0x7FFFFFFFu ? -1 : static_cast<int>(waitMs));
        rc = r < 0 ? -1 : r == 0 ? 0 : TakeOne() > 0 ? 1 : 0;
      }
    }
    m_LastPump = Clock::now().time_since_epoch().count();
    --m_iPumpers;
    return rc;
  }

 private:
  // Both the reader thread and a pumping caller wake when a packet comes;
  // whoever holds the read lock takes it, the other finds none.
  using Clock = std::chrono::steady_clock;
  static constexpr auto kParkMs = std::chrono::milliseconds(20);

  bool CallsComing() const {
    return m_iPumpers.load() > 0 ||
           Clock::now().time_since_epoch().count() - m_LastPump.load() <
               std::chrono::duration_cast<Clock::duration>(kParkMs).count();
  }

  void Run() {
    for (;;) {
      if (CallsComing()) {
        std::unique_lock pk(m_ParkMutex);
        m_ParkCv.wait_for(pk, kParkMs, [&] { return m_bClosing; });
        if (m_bClosing) break;
        continue;
      }
      m_Nudge.Reset();
      m_bPolling = true;
      // A caller that began pumping before the flag rose did not nudge.
      if (m_iPumpers.load() > 0) {
        m_bPolling = false;
        continue;
      }
      const int fds[3] = {m_iFd, m_Waker.fd(), m_Nudge.fd()};
      const int ready = linkwire::carrier::WaitAnyOf(fds);
      m_bPolling = false;
      if (ready < 0 || (ready & 2)) break;
      if (!(ready & 1)) continue;  // nudged: a caller reads now
      std::lock_guard rd(m_ReadMutex);
      if (TakeOne() < 0) break;
    }
  }

  // Under m_ReadMutex: delivers the packet waiting, if any. 1 delivered, 0
  // none or dropped, -1 the link is lost.
  int TakeOne() {
    if (m_bLost) return -1;
    // Raised while the packet still sits in the socket: no gap for a
    // pending look to miss it.
    m_bDelivering = true;
    auto got = linkwire::carrier::ReceivePacketNow(m_iFd, m_Packet.data(), m_Packet.size());
    if (got == linkwire::carrier::kNoPacket) {
      m_bDelivering = false;
      return 0;
    }
    if (got <= 0) {
      m_bDelivering = false;
      m_bLost = true;
      OnConnectionLost();
      return -1;
    }
    // A packet larger than a message's data is dropped whole.
    if (got > static_cast<std::ptrdiff_t>(linkwire::kMessageMaxData)) {
      m_bDelivering = false;
      return 0;
    }
    m_Message.Empty();
    m_Message.Write(m_Packet.data(), static_cast<DWORD>(got));
    m_Reader = std::this_thread::get_id();
    OnDataReady();
    m_Reader = std::thread::id{};
    m_bDelivering = false;
    return 1;
  }

  int m_iFd;
  std::atomic<bool> m_bLost{false};
  std::atomic<bool> m_bDelivering{false};
  ovnCBuffer m_Message;
  std::vector<unsigned char> m_Packet;
  ce::SocketWaker m_Waker;
  std::mutex m_Mutex;
  std::mutex m_ReadMutex;
  ce::SocketWaker m_Nudge;  // moves the reader thread off the socket
  std::atomic<int> m_iPumpers{0};
  std::atomic<bool> m_bPolling{false};
  std::atomic<Clock::rep> m_LastPump{0};
  std::mutex m_ParkMutex;
  std::condition_variable m_ParkCv;
  bool m_bClosing = false;
  std::atomic<std::thread::id> m_Reader{};  // the thread delivering now
  std::thread m_Thread;
};

}  // namespace

namespace {

class TestCarrierFactory : public linkwire::UsbCarrierFactory {
 public:
  std::atomic<int> fd{-1};
  ovnCStreamIO* Open() override {
    const int own = linkwire::carrier::DupSeqPacket(fd.load());
    if (own < 0) return nullptr;
    auto* c = new (std::nothrow) TestCarrier(own);
    if (!c) linkwire::carrier::CloseDescriptor(own);
    return c;
  }
  void Start(ovnCStreamIO* endpoint) override { static_cast<TestCarrier*>(endpoint)->Start(); }
};

TestCarrierFactory& Factory() {
  static auto* factory = new TestCarrierFactory;  // lives as long as any stream
  return *factory;
}

}  // namespace

void linktest::UseTestCarrier(int fd) {
  Factory().fd.store(fd);
  linkwire::SetUsbCarrierFactory(fd >= 0 ? &Factory() : nullptr);
}
