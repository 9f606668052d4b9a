// The link API object in direct mode (shared streams, owners, the data-only
// write) and in managed mode against the Linkhub double on a free port:
// the socket-number reply, device count and query, DISCONNECTION and
// RECONNECTION of the last handle, events held during a managed wait, and
// the start of the data manager when it is not running.
#include <ce/clock.h>
#include <ce/process.h>
#include <ce/utf.h>
#include <ce/winsock.h>
#include <gtest/gtest.h>
#include <link/commapi.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

uint16_t FreePort() {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&in), sizeof in);
  uint16_t port = ce::socket_local_port(s);
  closesocket(s);
  return port;
}

struct Received {
  std::string text;
  DWORD countAtDelivery;
  BYTE sender;
};

class Api : public ovnCCommAPI {
 public:
  explicit Api(unsigned char side = 0) : ovnCCommAPI(side) {}
  void OnReceive(const ovnCMessage* m) override {
    std::lock_guard lk(mutex);
    got.push_back({std::string(reinterpret_cast<const char*>(m->GetData()), m->GetLength()),
                   GetConnectionCount(), m->GetSender()});
    cv.notify_all();
  }
  void OnDisconnect() override {
    std::lock_guard lk(mutex);
    ++disconnects;
    cv.notify_all();
  }
  void OnReconnect() override {
    std::lock_guard lk(mutex);
    ++reconnects;
    cv.notify_all();
  }
  void OnStateEvent() override {}
  template <class Pred>
  bool WaitFor(Pred p, int ms = 5000) {
    std::unique_lock lk(mutex);
    return cv.wait_for(lk, std::chrono::milliseconds(ms), p);
  }
  bool Saw(const std::string& text) {
    for (auto& r : got)
      if (r.text == text) return true;
    return false;
  }
  void Control(const std::string& text) {
    GetDataManagerLink()->SendText(text.c_str(), static_cast<DWORD>(text.size()));
  }
  using ovnCCommAPI::GetDataManagerLink;
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<Received> got;
  int disconnects = 0, reconnects = 0;
};

class EchoServer : public ovnCStream {
 public:
  EchoServer() : ovnCStream(-1) {}
  uint16_t Port() { return dynamic_cast<ovnCServer*>(GetEndpoint())->GetPort(); }
};

// An open endpoint that keeps what is written to it.
class Capture : public ovnCStreamIO {
 public:
  int Write(const unsigned char* d, DWORD n, int, DWORD) override {
    written.insert(written.end(), d, d + n);
    return static_cast<int>(n);
  }
  bool IsOpen() const override { return true; }
  int Close() override { return 0; }
  std::vector<unsigned char> written;
};

class Hub {
 public:
  explicit Hub(const std::vector<std::string>& devices) : port_(FreePort()) {
    std::string line = "Linkhub.exe -port " + std::to_string(port_);
    for (auto& d : devices) line += " -device " + d;
    std::u16string wide = ce::from_utf8(line);
    started_ = CreateProcessW(nullptr, wide.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              nullptr, &pi_);
    linkwire::SetDataManagerPort(port_);
  }
  ~Hub() {
    linkwire::SetDataManagerPort(0);
    if (!started_) return;
    if (WaitForSingleObject(pi_.hProcess, 5000) != WAIT_OBJECT_0) TerminateProcess(pi_.hProcess, 1);
    CloseHandle(pi_.hThread);
    CloseHandle(pi_.hProcess);
  }
  // Connects the object once the double listens (bounded).
  bool Attach(Api& api) {
    if (!started_) return false;
    for (int i = 0; i < 250; ++i) {
      if (api.Initialize("127.0.0.1") == 0) return true;
      Sleep(20);
    }
    return false;
  }

 private:
  uint16_t port_;
  PROCESS_INFORMATION pi_{};
  bool started_ = false;
};

}  // namespace

TEST(ovnCCommAPI, OneStringOpenedTwiceSharesAStreamUntilTheSecondClose) {
  EchoServer server;
  ASSERT_EQ(server.Open("/dev/server/0"), 0);
  const std::string name = std::to_string(server.Port());
  Api api;
  LONG status = 99;
  DWORD h1 = api.OpenConnection(name.c_str(), &status);
  ASSERT_NE(h1, 0u);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(h1, static_cast<DWORD>(server.Port()) + 1);  // above the requested number
  DWORD h2 = api.OpenConnection(name.c_str(), &status);
  EXPECT_EQ(h2, h1);
  auto& reg = ovnCStreamRegistry::Get();
  ovnCStream* s = reg.OpenByName(name.c_str());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetOpenCount(), 2u);
  EXPECT_STREQ(s->GetAddress(), ("/dev/client/localhost/" + name).c_str());
  api.CloseConnection();
  EXPECT_EQ(reg.OpenByName(name.c_str()), s);
  EXPECT_EQ(api.GetHandle(), h1);
  api.CloseConnection();
  EXPECT_EQ(reg.OpenByName(name.c_str()), nullptr);
  EXPECT_EQ(api.GetHandle(), 0u);
  EXPECT_EQ(api.disconnects, 2);  // each close reports directly
}

TEST(ovnCCommAPI, ASecondObjectBorrowsTheStreamAndGivesItBack) {
  EchoServer server;
  ASSERT_EQ(server.Open("/dev/server/0"), 0);
  const std::string name = std::to_string(server.Port());
  Api first, second;
  ASSERT_NE(first.OpenConnection(name.c_str()), 0u);
  auto* s = dynamic_cast<ovnCCommStream*>(ovnCStreamRegistry::Get().OpenByName(name.c_str()));
  ASSERT_NE(s, nullptr);
  ASSERT_NE(second.OpenConnection(name.c_str()), 0u);
  EXPECT_EQ(s->GetCommOwner(), &second);
  second.CloseConnection();
  EXPECT_EQ(s->GetCommOwner(), &first);
  first.CloseConnection();
}

TEST(ovnCCommAPI, DirectWriteSendsOnlyTheData) {
  auto* stream = new ovnCCommStream(5, nullptr);
  auto* capture = new Capture;
  stream->AttachEndpoint(capture);
  stream->SetName("USBKSD");
  ovnCStreamRegistry::Get().AddOpen(stream);
  Api api;
  ASSERT_EQ(api.OpenConnection("USBKSD"), 5u);
  ovnCMessage m(109, 1, 7);
  m.Set("\xFE\x01", 2);
  EXPECT_EQ(api.Write(&m), 0);
  EXPECT_EQ(capture->written, (std::vector<unsigned char>{0xFE, 0x01}));
  EXPECT_EQ(api.Write(nullptr), -1);
  api.CloseConnection();  // back to the count it had
  EXPECT_EQ(stream->GetOpenCount(), 1u);
  ovnCStreamRegistry::Get().RemoveOpen(stream);
  delete stream;
}

TEST(ovnCCommAPI, RefusedStringsAndFailedOpensLeaveItIdle) {
  Api api;
  LONG status = 0;
  EXPECT_EQ(api.OpenConnection("LPT1", &status), 0u);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(api.OpenConnection("COM3", &status), 0u);  // no serial settings
  EXPECT_EQ(status, -1);
  EXPECT_EQ(api.OpenConnection("BT1", &status), 0u);
  EXPECT_TRUE(api.IsAvailable());
  EXPECT_EQ(ovnCStreamRegistry::Get().OpenByName("BT1"), nullptr);
  EXPECT_EQ(api.GetConnectedDevicesCount(), 0u);  // direct mode
  EXPECT_EQ(api.GetStatus(), -1);
}

TEST(ovnCCommAPI, ManagedModeAgainstTheDataManager) {
  Hub hub({"Unit1,/dev/server/serial/2003/3/9600/8/1.0/E/0", "Unit2,/dev/server/USBSER/3001/1"});
  Api api;
  ASSERT_TRUE(hub.Attach(api));
  EXPECT_TRUE(api.IsRunning());
  LONG status = 99;
  DWORD h = api.OpenConnection("USBKSD", &status);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(api.GetHandleBis(), h);

  // Count and query; the list holds the devices in reverse order, and the
  // unsolicited sentence that came during the wait is delivered after it.
  EXPECT_EQ(api.GetConnectedDevicesCount(), 2u);
  ovnSConnectionSettings r{};
  api.GetConnectedDevices(0, &r);
  EXPECT_STREQ(r.szName, "Unit2");
  EXPECT_EQ(r.dwKind, 2u);
  EXPECT_STREQ(kxCAPIGetConnectionString(&r), "USBSER1");
  api.GetConnectedDevices(1, &r);
  EXPECT_STREQ(r.szName, "Unit1");
  EXPECT_EQ(r.dwFlags, 0x3Fu);
  EXPECT_STREQ(kxCAPIGetConnectionString(&r), "COM3/9600/8/1.0/E/N");
  ovnSConnectionSettings untouched{};
  untouched.szName[0] = 'Z';
  api.GetConnectedDevices(2, &untouched);
  EXPECT_EQ(untouched.szName[0], 'Z');
  ASSERT_TRUE(api.WaitFor([&] { return api.Saw("$POVN,DATA,MANAGER,HELLO\r\n"); }));
  {
    std::lock_guard lk(api.mutex);
    for (auto& g : api.got) {
      if (g.text == "$POVN,DATA,MANAGER,HELLO\r\n") {
        EXPECT_EQ(g.countAtDelivery, 2u);
      }
    }
  }

  // Losing and regaining the last handle; another handle is just a message.
  api.Control("$POVN,DATA,MANAGER,TEST,DROP," + std::to_string(h) + "\r\n");
  EXPECT_TRUE(api.WaitFor([&] { return api.disconnects == 1; }));
  api.Control("$POVN,DATA,MANAGER,TEST,BACK," + std::to_string(h) + "\r\n");
  EXPECT_TRUE(api.WaitFor([&] { return api.reconnects == 1; }));
  const std::string other = "$POVN,DATA,MANAGER,DISCONNECTION," + std::to_string(h + 1) + "\r\n";
  api.Control("$POVN,DATA,MANAGER,TEST,DROP," + std::to_string(h + 1) + "\r\n");
  EXPECT_TRUE(api.WaitFor([&] { return api.Saw(other); }));
  EXPECT_EQ(api.disconnects, 1);

  api.KillConnection();
  EXPECT_EQ(api.GetStatus(), 0);
  EXPECT_EQ(api.GetHandle(), 0u);
  EXPECT_TRUE(api.IsAvailable());
  api.Terminate();
  EXPECT_FALSE(api.IsRunning());
}

TEST(ovnCCommAPI, ManagedWriteCarriesTheSideAndTheHeader) {
  Hub hub({});
  Api api(1);
  ASSERT_TRUE(hub.Attach(api));
  EchoServer device;
  ASSERT_EQ(device.Open("/dev/server/0"), 0);
  LONG status = 0;
  ASSERT_NE(api.OpenConnection(std::to_string(device.Port()).c_str(), &status), 0u);
  ovnCMessage m(109, 0, 255);
  m.Set("$X\r\n", 4);
  EXPECT_EQ(api.Write(&m), 0);
  EXPECT_EQ(m.GetSender(), 1);
  api.KillConnection();
}

TEST(ovnCCommAPI, StartsTheDataManagerWhenItIsNotRunning) {
  const uint16_t port = FreePort();
  linkwire::SetDataManagerPort(port);
  {
    Api api;
    EXPECT_EQ(api.Initialize("localhost"), 0);
    EXPECT_TRUE(api.IsRunning());
    EXPECT_EQ(api.GetConnectedDevicesCount(), 0u);
    api.Terminate();  // the double leaves with its last client
  }
  linkwire::SetDataManagerPort(FreePort());
  {
    Api api;
    EXPECT_NE(api.Initialize("127.0.0.1"), 0);  // no start for other hosts
    EXPECT_TRUE(api.IsRunning());               // the link stays until Terminate
  }
  linkwire::SetDataManagerPort(0);
}

TEST(ovnCTimePicker, TimesOutAcrossTheTickWrap) {
  ce::VirtualClockScope clock(0xFFFFFFFFull - 5);
  ovnCTimePicker t(10);
  EXPECT_FALSE(t.TimeOut());
  ce::virtual_clock_advance(9);
  EXPECT_FALSE(t.TimeOut());
  ce::virtual_clock_advance(1);
  EXPECT_TRUE(t.TimeOut());
  EXPECT_EQ(t.GetDuration(), 10u);
}

namespace {
// Drives the object's states as a remote call and a managed wait do.
class StateApi : public Api {
 public:
  using ovnCCommAPI::NotifyEvent;
  using ovnCCommAPI::SetState;
};
}  // namespace

// The Part held every event while not idle, so a remote call (state 1)
// never saw its reply; events are now held only in the managed waits.
TEST(ovnCCommAPI, EventsWaitOnlyForManagedReplies) {
  StateApi api;
  ovnCMessage m(109, 1, 1);
  m.Set("r1", 2);
  api.SetState(1);
  api.NotifyEvent(ovnCCommAPI::kEvReceive, 3, &m);
  EXPECT_EQ(api.got.size(), 1u);  // delivered during the call
  api.SetState(ovnCCommAPI::kWaitCount);
  m.Set("r2", 2);
  api.NotifyEvent(ovnCCommAPI::kEvReceive, 3, &m);
  api.NotifyEvent(ovnCCommAPI::kEvDisconnect, 3, nullptr);
  EXPECT_EQ(api.got.size(), 1u);
  EXPECT_EQ(api.disconnects, 0);
  LONG status = 0;
  EXPECT_EQ(api.OpenConnection("USBKSD", &status), 0u);  // busy: refused, back to idle
  EXPECT_EQ(status, -1);
  EXPECT_TRUE(api.IsAvailable());
  ASSERT_EQ(api.got.size(), 2u);  // released in order
  EXPECT_EQ(api.got[1].text, "r2");
  EXPECT_EQ(api.disconnects, 1);
}
