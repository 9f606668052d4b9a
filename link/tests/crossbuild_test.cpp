// The PC build and the device build of the link in two processes: a
// message written by a LinkwireWin32 stream reaches a LinkwireCE server,
// whose answer comes back with the unit's sender byte.
#include <ce/process.h>
#include <ce/utf.h>
#include <ce/winsock.h>
#include <gtest/gtest.h>
#include <link/stream.h>

#include <condition_variable>
#include <mutex>
#include <string>

namespace {

class Client : public ovnCStream {
 public:
  Client() : ovnCStream(-1) {}
  // Shuts the stream down while the mutex, condition variable and text still exist; the base
  // destructor runs only after they are gone.
  ~Client() override { Shutdown(); }
  void OnMessage(const ovnCMessage* m) override {
    std::lock_guard lk(mutex);
    text.assign(reinterpret_cast<const char*>(m->GetData()), m->GetLength());
    sender = m->GetSender();
    format = m->GetFormat();
    cv.notify_all();
  }
  std::mutex mutex;
  std::condition_variable cv;
  std::string text;
  BYTE sender = 0;
  // Starts at a value the test does not expect, so the later 0 must have come from a message.
  LONG format = -1;
};

}  // namespace

TEST(CrossBuild, PcStreamTalksToADeviceBuildServer) {
  SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, which is read back and released for the server
  // process.
  bind(probe, reinterpret_cast<sockaddr*>(&in), sizeof in);
  const std::string port = std::to_string(ce::socket_local_port(probe));
  closesocket(probe);
  std::u16string line = ce::from_utf8("link_device_echo " + port);
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             nullptr, &pi));
  {
    Client c;
    const std::string address = "/dev/client/127.0.0.1/" + port;
    int rc = -1;
    // The server may not be listening yet, so the open is retried, sleeping 20 ms up to 250 times,
    // about 5 seconds.
    for (int i = 0; i < 250 && rc != 0; ++i) {
      rc = c.Open(address.c_str());
      if (rc != 0) Sleep(20);
    }
    ASSERT_EQ(rc, 0);
    ovnCMessage m(ovnCMessage::kValid, ovnCMessage::kBinary, 0);
    // The length is given because the data holds a zero byte.
    m.Set("\xFE\x00\x01", 3);
    ASSERT_EQ(c.WriteMessage(&m), 0);
    std::unique_lock lk(c.mutex);
    // The predicate also covers an answer that arrived before the wait began. lk is declared after
    // c, so it unlocks before the client is destroyed.
    ASSERT_TRUE(c.cv.wait_for(lk, std::chrono::seconds(10), [&] { return !c.text.empty(); }));
    EXPECT_EQ(c.text, "$PDAS,UNIT,3\r\n");
    EXPECT_EQ(c.sender, 1);
    EXPECT_EQ(c.format, 0);
  }
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
  DWORD code = 99;
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, 0u);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}
