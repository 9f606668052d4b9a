// The stand-ins the device link relies on: sockets on loopback with a waker
// that ends a blocked wait, and system-folder programs started with an
// argument vector and no shell.
#include <ce/module.h>
#include <ce/process.h>
#include <ce/winsock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The port field stays zero, so bind takes any free port and the real number is read back from the
// socket. The checks here don't stop the test; callers look at the port or the results themselves,
// and they close the returned socket.
SOCKET Listen(uint16_t& port) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&in), sizeof in), 0);
  EXPECT_EQ(listen(s, 5), 0);
  port = ce::socket_local_port(s);
  return s;
}

}  // namespace

TEST(Winsock, LoopbackConnectionCarriesBytesBothWays) {
  WSADATA data;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  EXPECT_EQ(data.wVersion, MAKEWORD(2, 2));
  uint16_t port = 0;
  SOCKET l = Listen(port);
  ASSERT_NE(port, 0);
  SOCKET c = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_port = htons(port);
  in.sin_addr.s_addr = inet_addr("127.0.0.1");
  // Connect finishes before accept is called on this same thread, because the listener's backlog
  // holds the new connection.
  ASSERT_EQ(connect(c, reinterpret_cast<sockaddr*>(&in), sizeof in), 0);
  SOCKET a = accept(l, nullptr, nullptr);
  ASSERT_NE(a, INVALID_SOCKET);
  ASSERT_EQ(send(c, "ping", 4, 0), 4);
  ASSERT_EQ(ce::wait_readable(a, nullptr, 5000), 1);
  char buf[8] = {};
  EXPECT_EQ(recv(a, buf, sizeof buf, 0), 4);
  EXPECT_STREQ(buf, "ping");
  closesocket(c);
  // A peer's close also makes the socket readable: the wait gives 1, and the read after it gives 0
  // bytes.
  ASSERT_EQ(ce::wait_readable(a, nullptr, 5000), 1);
  EXPECT_EQ(recv(a, buf, sizeof buf, 0), 0);  // orderly close
  // A send to a closed peer fails instead of raising a signal.
  int r = 0;
  // The first sends may still succeed, since the local stack takes the byte before the peer's
  // refusal comes back. The loop ends at the first failure, or after 50 tries.
  for (int i = 0; i < 50 && r >= 0; ++i) r = send(a, "x", 1, 0);
  EXPECT_EQ(r, SOCKET_ERROR);
  closesocket(a);
  closesocket(l);
  EXPECT_EQ(WSACleanup(), 0);
}

TEST(Winsock, WakerEndsAWaitOnAQuietSocket) {
  uint16_t port = 0;
  SOCKET l = Listen(port);
  ce::SocketWaker waker;
  std::atomic<int> result{-2};
  std::thread t([&] { result = ce::wait_readable(l, &waker, INFINITE); });
  // The wake may come before the thread has begun to wait. Both orders end the wait, because the
  // waker stays woken until Reset. The result 0 means woken, where a readable socket gives 1.
  waker.Wake();
  t.join();
  EXPECT_EQ(result.load(), 0);
  EXPECT_TRUE(waker.IsWoken());
  waker.Reset();
  EXPECT_FALSE(waker.IsWoken());
  closesocket(l);
}

TEST(Winsock, DottedAddressesAreStrict) {
  EXPECT_EQ(inet_addr("127.0.0.1"), htonl(0x7F000001));
  EXPECT_EQ(inet_addr("1.2.3.256"), INADDR_NONE);
  // The classic function reads three parts as a short form of an address; here exactly four are
  // required.
  EXPECT_EQ(inet_addr("1.2.3"), INADDR_NONE);
  EXPECT_EQ(inet_addr("1.2.3.4x"), INADDR_NONE);
  ASSERT_NE(gethostbyname("localhost"), nullptr);
}

class Processes : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep parallel runs apart.
    dir_ = fs::path(::testing::TempDir()) /
           ("proc_" + std::to_string(GetCurrentProcessId()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ce::set_system_dir(dir_.string());
  }
  void TearDown() override {
    // The setting is process-wide, so it is changed before its folder goes away.
    ce::set_system_dir("");
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

TEST_F(Processes, ArgumentsPassWithoutAShell) {
  if (!fs::exists("/bin/sh")) GTEST_SKIP() << "needs /bin/sh to stand for a program";
  fs::copy_file("/bin/sh", dir_ / "shx");
  fs::permissions(dir_ / "shx", fs::perms::owner_all);
  // The quoted part must arrive as one argument. Split at the space, the shell would run a bare
  // "exit" with 7 as its $0 and end with 0, not 7. The file is named "shx", so the ".exe" name
  // must also find a program without that suffix.
  std::u16string line = u"shx.exe -c \"exit 7\"";
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             nullptr, &pi));
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 7u);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

TEST_F(Processes, OnlySystemFolderProgramsStart) {
  std::u16string missing = u"Nothere.exe";
  PROCESS_INFORMATION pi{};
  EXPECT_FALSE(CreateProcessW(nullptr, missing.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              nullptr, &pi));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // A path is refused for its form, with another error than a missing name gets, even where the
  // file exists.
  std::u16string path = u"/bin/sh -c true";
  EXPECT_FALSE(CreateProcessW(nullptr, path.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              nullptr, &pi));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  std::u16string up = u"..\\sh";
  EXPECT_FALSE(CreateProcessW(nullptr, up.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              nullptr, &pi));
}
