// Serial ports over a pty pair (the test holds the master side, the port
// opens the slave), over a replay file and through the TREK_COMn setting,
// and replay files paced by the line speed or their time stamps.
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

#include "ce/clock.h"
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
  // COM3 opened with '\n' as its event character, watching for bytes and it.
  void OpenWatchingLineEnds() {
    port_ = Open();
    ASSERT_NE(INVALID_HANDLE_VALUE, port_);
    DCB dcb{};
    ASSERT_TRUE(GetCommState(port_, &dcb));
    dcb.EvtChar = '\n';
    ASSERT_TRUE(SetCommState(port_, &dcb));
    ASSERT_TRUE(SetCommMask(port_, EV_RXCHAR | EV_RXFLAG));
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
  OpenWatchingLineEnds();
  if (HasFatalFailure()) return;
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
  OpenWatchingLineEnds();
  if (HasFatalFailure()) return;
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

// Replay files paced by TREK_COMn_PACE, on the virtual clock.
class SerialPacedReplay : public ::testing::Test {
 protected:
  void TearDown() override {
    if (port_ != INVALID_HANDLE_VALUE) CloseHandle(port_);
    std::filesystem::remove(path_);
  }
  void Open(const std::string& bytes, const char* pace) {
    path_ = (std::filesystem::temp_directory_path() /
             ("serial_paced_" + std::to_string(getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                .string();
    { std::ofstream(path_, std::ios::binary) << bytes; }
    ::setenv("TREK_COM7", path_.c_str(), 1);
    ::setenv("TREK_COM7_PACE", pace, 1);
    port_ = CreateFileW(u"COM7:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ::unsetenv("TREK_COM7");
    ::unsetenv("TREK_COM7_PACE");
    ASSERT_NE(INVALID_HANDLE_VALUE, port_);
  }
  void SetLine(DWORD baud, BYTE parity, BYTE stop) {
    DCB d{};
    ASSERT_TRUE(GetCommState(port_, &d));
    d.BaudRate = baud;
    d.ByteSize = 8;
    d.Parity = parity;
    d.StopBits = stop;
    ASSERT_TRUE(SetCommState(port_, &d));
  }
  // Everything the port has by now, without waiting.
  std::string ReadNow() {
    COMMTIMEOUTS to{MAXDWORD, 0, 0, 0, 0};
    EXPECT_TRUE(SetCommTimeouts(port_, &to));
    std::string all;
    char buf[256];
    DWORD got = 0;
    do {
      EXPECT_TRUE(ReadFile(port_, buf, sizeof buf, &got, nullptr));
      all.append(buf, got);
    } while (got);
    return all;
  }

  ce::VirtualClockScope clock_;
  std::string path_;
  HANDLE port_ = INVALID_HANDLE_VALUE;
};

TEST_F(SerialPacedReplay, BaudPacingFollowsSpeedAndFraming) {
  struct {
    DWORD baud;
    BYTE parity, stop;
    uint64_t ms;
    size_t bytes;
  } cases[] = {
      {4800, NOPARITY, ONESTOPBIT, 1000, 480},     // 10 bits a byte
      {9600, EVENPARITY, ONESTOPBIT, 1100, 960},   // 11
      {4800, NOPARITY, TWOSTOPBITS, 1100, 480},    // 11
      {4800, NOPARITY, ONE5STOPBITS, 2100, 960},   // 10.5
      {115200, NOPARITY, ONESTOPBIT, 1000, 4000},  // the whole file, no more
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.baud << " " << int(c.parity) << " " << int(c.stop));
    Open(std::string(4000, 'x'), "baud");
    SetLine(c.baud, c.parity, c.stop);
    EXPECT_EQ(0u, ReadNow().size());
    ce::virtual_clock_advance(c.ms / 2);
    size_t got = ReadNow().size();
    ce::virtual_clock_advance(c.ms - c.ms / 2);
    got += ReadNow().size();
    EXPECT_EQ(c.bytes, got);
    CloseHandle(port_);
    port_ = INVALID_HANDLE_VALUE;
  }
}

TEST_F(SerialPacedReplay, NewSpeedCountsFromWhenItIsSet) {
  Open(std::string(4000, 'x'), "baud");
  SetLine(4800, NOPARITY, ONESTOPBIT);
  ce::virtual_clock_advance(500);
  SetLine(9600, NOPARITY, ONESTOPBIT);  // the 500 ms so far went at 4800
  ce::virtual_clock_advance(500);
  EXPECT_EQ(240u + 480u, ReadNow().size());
}

TEST_F(SerialPacedReplay, TimeStampsReleaseLineByLine) {
  const std::string lines[] = {
      "$GPGSV,3,1,12*70\r\n",                            // before the first stamp: at open
      "$GPGGA,235958.00,4807.038,N,01131.000,E*47\r\n",  // first stamp: at open
      "$GPGSA,A,3,04,05*6D\r\n",                         // no stamp: with the line before
      "$GPRMC,235957.00,A*12\r\n",                       // earlier than the first stamp: at open
      "$GPRMC,235958.50,A,4807.038,N*12\r\n",            // 500 ms
      "$GPGGA,235959.5,4807.038,N*2B\r\n",               // 1500
      "$GPGLL,4916.45,N,12311.12,W,000000.00,A*2D\r\n",  // past midnight: 2000
      "$GPZDA,000001,02,01,2027*5C\r\n",                 // 3000
      "$PSRF151,120000,x*3E\r\n",                        // another type: no stamp
      "$GPGGA,000000.90,4807.038,N*2B\r\n",              // a little early: after the lines ahead
  };
  std::string file;
  for (const auto& l : lines) file += l;
  Open(file, "time");
  struct {
    uint64_t at;
    size_t lines;
  } steps[] = {{0, 4}, {499, 4}, {500, 5}, {1499, 5}, {1500, 6}, {2000, 7}, {2999, 7}, {3000, 10}};
  std::string got;
  uint64_t now = 0;
  for (const auto& s : steps) {
    ce::virtual_clock_advance(s.at - now);
    now = s.at;
    got += ReadNow();
    std::string want;
    for (size_t i = 0; i < s.lines; ++i) want += lines[i];
    EXPECT_EQ(want, got) << "at " << s.at << " ms";
  }
}

TEST_F(SerialPacedReplay, UnstampedFileUnderTimeGoesAtLineSpeed) {
  Open(std::string(2000, '\xa0'), "time");  // binary: no NMEA stamps
  SetLine(4800, NOPARITY, ONESTOPBIT);
  EXPECT_EQ(0u, ReadNow().size());
  ce::virtual_clock_advance(1000);
  EXPECT_EQ(480u, ReadNow().size());
}

TEST_F(SerialPacedReplay, ReadWaitsForBytesStillToCome) {
  const std::string first = "$GPGGA,120000,1*00\r\n", second = "$GPGGA,120001,2*00\r\n";
  Open(first + second, "time");
  COMMTIMEOUTS to{0, 0, 60000, 0, 0};
  ASSERT_TRUE(SetCommTimeouts(port_, &to));
  std::string got;
  std::thread reader([&] {
    char buf[64];
    DWORD n = 0;
    EXPECT_TRUE(
        ReadFile(port_, buf, static_cast<DWORD>(first.size() + second.size()), &n, nullptr));
    got.assign(buf, n);
  });
  // Give the reader time to take the first line; it must then wait, not
  // return with half of what it asked for.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ce::virtual_clock_advance(1000);
  reader.join();
  EXPECT_EQ(first + second, got);
}
