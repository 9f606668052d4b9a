// Serial ports over a pty pair (the test holds the master side, the port
// opens the slave), over a replay file and through the TREK_COMn setting.
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "ce/error.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/serial.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

class SerialPty : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[128] = {};
    ASSERT_EQ(0, openpty(&master_, &slave_, name, nullptr, nullptr));
    // The port opens the slave by its name; our slave fd only keeps the pair up.
    ce::serial_map_port(u"COM3:", name);
  }
  void TearDown() override {
    if (port_ != INVALID_HANDLE_VALUE) CloseHandle(port_);
    ce::serial_map_port(u"COM3:", "");
    ::close(master_);
    ::close(slave_);
  }
  HANDLE Open(const char16_t* name = u"COM3:") {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  }
  void SendFromReceiver(const std::string& s) {
    ASSERT_EQ(static_cast<ssize_t>(s.size()), ::write(master_, s.data(), s.size()));
  }
  void SetTimeouts(DWORD interval, DWORD mult, DWORD constant) {
    COMMTIMEOUTS t{interval, mult, constant, 0, 0};
    ASSERT_TRUE(SetCommTimeouts(port_, &t));
  }
  int master_ = -1, slave_ = -1;
  HANDLE port_ = INVALID_HANDLE_VALUE;
};

TEST_F(SerialPty, LineSettingsBecomeTermios) {
  port_ = Open();
  ASSERT_NE(INVALID_HANDLE_VALUE, port_);
  struct Row {
    const char* legend;
    DWORD baud;
    BYTE size, parity, stop;
    speed_t speed;
    tcflag_t csize;
    bool parenb, parodd, cstopb;
  } rows[] = {
      {"9600 8N1", 9600, 8, NOPARITY, ONESTOPBIT, B9600, CS8, false, false, false},
      {"4800 7O2", 4800, 7, ODDPARITY, TWOSTOPBITS, B4800, CS7, true, true, true},
      {"115200 8E1", 115200, 8, EVENPARITY, ONESTOPBIT, B115200, CS8, true, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    DCB dcb{};
    ASSERT_TRUE(GetCommState(port_, &dcb));
    dcb.BaudRate = r.baud;
    dcb.ByteSize = r.size;
    dcb.Parity = r.parity;
    dcb.StopBits = r.stop;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    ASSERT_TRUE(SetCommState(port_, &dcb));
    termios t{};
    ASSERT_EQ(0, tcgetattr(slave_, &t));
    EXPECT_EQ(r.speed, cfgetospeed(&t));
    EXPECT_EQ(r.cstopb, (t.c_cflag & CSTOPB) != 0);
    EXPECT_EQ(0u, t.c_lflag & ICANON);  // raw: bytes pass as they come
    // A pty forces 8 bits without parity: the rest is checked on the mapping.
    t = termios{};
    ASSERT_TRUE(ce::serial_termios_from_dcb(dcb, t));
    EXPECT_EQ(r.csize, t.c_cflag & CSIZE);
    EXPECT_EQ(r.parenb, (t.c_cflag & PARENB) != 0);
    EXPECT_EQ(r.parodd, (t.c_cflag & PARODD) != 0);
    EXPECT_EQ(r.cstopb, (t.c_cflag & CSTOPB) != 0);
    EXPECT_EQ(0u, t.c_cflag & CRTSCTS);
    EXPECT_EQ(0u, t.c_iflag & (IXON | IXOFF));
    DCB back{};
    ASSERT_TRUE(GetCommState(port_, &back));
    EXPECT_EQ(r.baud, back.BaudRate);
  }
  DCB bad{};
  ASSERT_TRUE(GetCommState(port_, &bad));
  bad.BaudRate = 12345;
  SetLastError(0);
  EXPECT_FALSE(SetCommState(port_, &bad));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
  DCB kept{};
  ASSERT_TRUE(GetCommState(port_, &kept));
  EXPECT_EQ(115200u, kept.BaudRate);
}

TEST_F(SerialPty, OpenIsExclusiveUntilClosed) {
  port_ = Open();
  ASSERT_NE(INVALID_HANDLE_VALUE, port_);
  SetLastError(0);
  EXPECT_EQ(INVALID_HANDLE_VALUE, Open(u"com3:"));
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
  ASSERT_TRUE(CloseHandle(port_));
  port_ = Open();
  EXPECT_NE(INVALID_HANDLE_VALUE, port_);
  SetLastError(0);
  EXPECT_EQ(INVALID_HANDLE_VALUE, Open(u"COM9:"));  // neither mapped nor set
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
}

TEST_F(SerialPty, ReadsFollowTheTimeouts) {
  port_ = Open();
  ASSERT_NE(INVALID_HANDLE_VALUE, port_);
  SetTimeouts(50, 5, 100);
  SendFromReceiver("$GPGGA,1*00\r\n");
  char buf[100] = {};
  DWORD got = 0;
  auto t0 = Clock::now();
  ASSERT_TRUE(ReadFile(port_, buf, sizeof buf, &got, nullptr));
  EXPECT_EQ("$GPGGA,1*00\r\n", std::string(buf, got));
  EXPECT_LT(MsSince(t0), 500);  // ended by the 50 ms gap, not by the 600 ms total
  // Nothing sent: the total time-out ends the read with no bytes.
  SetTimeouts(0, 0, 100);
  t0 = Clock::now();
  ASSERT_TRUE(ReadFile(port_, buf, sizeof buf, &got, nullptr));
  EXPECT_EQ(0u, got);
  EXPECT_GE(MsSince(t0), 90);
  // Writes reach the receiver's side unchanged.
  DWORD sent = 0;
  ASSERT_TRUE(WriteFile(port_, "$PSRF103*00\r\n", 13, &sent, nullptr));
  EXPECT_EQ(13u, sent);
  char in[32] = {};
  ssize_t n = 0;
  for (int i = 0; i < 100 && n <= 0; ++i) {
    n = ::read(master_, in, sizeof in);
    if (n <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ("$PSRF103*00\r\n", std::string(in, n > 0 ? n : 0));
}

TEST_F(SerialPty, WaitCommEventReportsBytesAndTheEventCharacter) {
  port_ = Open();
  ASSERT_NE(INVALID_HANDLE_VALUE, port_);
  DCB dcb{};
  ASSERT_TRUE(GetCommState(port_, &dcb));
  dcb.EvtChar = '\n';
  ASSERT_TRUE(SetCommState(port_, &dcb));
  ASSERT_TRUE(SetCommMask(port_, EV_RXCHAR | EV_RXFLAG));
  SendFromReceiver("$GPGSA");
  DWORD ev = 0;
  ASSERT_TRUE(WaitCommEvent(port_, &ev, nullptr));
  EXPECT_EQ(EV_RXCHAR, ev);
  SendFromReceiver(",A\n");
  ASSERT_TRUE(WaitCommEvent(port_, &ev, nullptr));
  EXPECT_EQ(EV_RXCHAR | EV_RXFLAG, ev);
  // Bytes seen by the wait are still read afterwards.
  SetTimeouts(MAXDWORD, 0, 0);
  char buf[32] = {};
  DWORD got = 0;
  ASSERT_TRUE(ReadFile(port_, buf, sizeof buf, &got, nullptr));
  EXPECT_EQ("$GPGSA,A\n", std::string(buf, got));
  // RXCLEAR drops what was not read.
  SendFromReceiver("stale");
  ASSERT_TRUE(WaitCommEvent(port_, &ev, nullptr));
  ASSERT_TRUE(PurgeComm(port_, PURGE_RXABORT | PURGE_RXCLEAR));
  ASSERT_TRUE(ReadFile(port_, buf, sizeof buf, &got, nullptr));
  EXPECT_EQ(0u, got);
}

// A backlog read ahead by the wait and taken in reads of every size comes
// out whole and in order; an event character already read no longer counts.
TEST_F(SerialPty, ABacklogTakenInSmallReadsKeepsItsOrder) {
  port_ = Open();
  ASSERT_NE(INVALID_HANDLE_VALUE, port_);
  DCB dcb{};
  ASSERT_TRUE(GetCommState(port_, &dcb));
  dcb.EvtChar = '\n';
  ASSERT_TRUE(SetCommState(port_, &dcb));
  ASSERT_TRUE(SetCommMask(port_, EV_RXCHAR | EV_RXFLAG));
  std::string rest;
  for (int i = 0; i < 2000; ++i) rest.push_back(static_cast<char>('a' + (i * 7) % 26));
  SendFromReceiver("$A\n" + rest);
  DWORD ev = 0;
  ASSERT_TRUE(WaitCommEvent(port_, &ev, nullptr));
  EXPECT_EQ(EV_RXCHAR | EV_RXFLAG, ev);
  SetTimeouts(MAXDWORD, 0, 0);
  char buf[64] = {};
  DWORD got = 0;
  ASSERT_TRUE(ReadFile(port_, buf, 3, &got, nullptr));
  EXPECT_EQ("$A\n", std::string(buf, got));
  ASSERT_TRUE(WaitCommEvent(port_, &ev, nullptr));
  EXPECT_EQ(static_cast<DWORD>(EV_RXCHAR), ev);
  std::string all;
  const auto t0 = Clock::now();
  for (DWORD want = 1; all.size() < rest.size() && MsSince(t0) < 2000; want = want % 63 + 1) {
    ASSERT_TRUE(ReadFile(port_, buf, want, &got, nullptr));
    ASSERT_LE(got, want);
    all.append(buf, got);
  }
  EXPECT_EQ(rest, all);
  ASSERT_TRUE(ReadFile(port_, buf, sizeof buf, &got, nullptr));
  EXPECT_EQ(0u, got);
}

TEST_F(SerialPty, WaitCommEventIsBoundedAndWokenByANewMask) {
  port_ = Open();
  ASSERT_NE(INVALID_HANDLE_VALUE, port_);
  ASSERT_TRUE(SetCommMask(port_, EV_RXCHAR));
  DWORD ev = 123;
  auto t0 = Clock::now();
  ASSERT_TRUE(WaitCommEvent(port_, &ev, nullptr));  // nothing arrives
  EXPECT_EQ(0u, ev);
  EXPECT_GE(MsSince(t0), static_cast<int64_t>(ce::kCommWaitBoundMs) - 20);
  EXPECT_LT(MsSince(t0), static_cast<int64_t>(ce::kCommWaitBoundMs) + 2000);
  // A stopping thread changes the mask: the waiter returns at once.
  std::thread waiter([&] {
    DWORD e = 123;
    t0 = Clock::now();
    WaitCommEvent(port_, &e, nullptr);
    EXPECT_EQ(0u, e);
    EXPECT_LT(MsSince(t0), static_cast<int64_t>(ce::kCommWaitBoundMs) - 200);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(SetCommMask(port_, 0));
  waiter.join();
}

TEST(SerialReplay, FileNamedBySettingReplaysItsBytesAndTakesWrites) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("serial_replay_" + std::to_string(getpid())))
          .string();
  { std::ofstream(path, std::ios::binary) << "$GPRMC,1*00\r\n$GPGGA,2*00\r\n"; }
  ::setenv("TREK_COM6", path.c_str(), 1);
  HANDLE h =
      CreateFileW(u"COM6:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ::unsetenv("TREK_COM6");
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  ASSERT_TRUE(SetCommMask(h, EV_RXCHAR));
  DWORD ev = 0;
  ASSERT_TRUE(WaitCommEvent(h, &ev, nullptr));
  EXPECT_EQ(EV_RXCHAR, ev);
  std::string all;
  char buf[8];
  DWORD got = 0;
  do {
    ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &got, nullptr));
    all.append(buf, got);
  } while (got);
  EXPECT_EQ("$GPRMC,1*00\r\n$GPGGA,2*00\r\n", all);
  DWORD sent = 0;
  EXPECT_TRUE(WriteFile(h, "$PSRF*00\r\n", 10, &sent, nullptr));
  EXPECT_EQ(10u, sent);
  EXPECT_TRUE(CloseHandle(h));
  std::filesystem::remove(path);
}

}  // namespace
