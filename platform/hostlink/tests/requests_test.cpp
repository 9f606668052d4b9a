// The broker's requests as outside programs and cectl send them: every
// numeric field is checked for range before use, so no request ends the
// device; a refused field is answered "err", 87 and the reason.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "broker.h"
#include "broker_fields.h"
#include "gps_feed.h"

namespace {

using Request = std::vector<std::string>;
namespace fs = std::filesystem;

struct BrokerRequests : ::testing::Test {
  void SetUp() override {
    capture =
        fs::temp_directory_path() / ("broker_requests_" + std::to_string(::getpid()) + ".nmea");
    std::ofstream f(capture);
    f << "$GPRMC,120000,A,5130.0000,N,00010.0000,W,0.0,0.0,010106,,*00\r\n"
         "$GPRMC,120001,A,5130.0000,N,00010.0000,W,0.0,0.0,010106,,*00\r\n";
  }
  void TearDown() override { fs::remove(capture); }
  std::vector<std::string> ask(Request r) { return broker.handle(-1, r); }

  ce::hostlink::Broker broker{ce::hostlink::BrokerOptions{"", "", true, false, {}, ""}};
  fs::path capture;
};

// Found by running cectl against the daemon: `gps FILE --speed nan` (or
// 1e-320) cast 1e6 / speed to an integer, and large win_create and drag
// coordinates overflowed an int; each ended the whole device.
TEST_F(BrokerRequests, FieldsOutOfRangeAreRefusedWithTheirReason) {
  ASSERT_NE(broker.table(), nullptr);
  const std::string file = capture.string();
  const std::string huge = "2147483647", beyond = "2147483648";
  struct Case {
    const char* legend;
    Request request;
  } cases[] = {
      {"speed nan", {"gps", file, "--speed", "nan"}},
      {"speed inf", {"gps", file, "--speed", "inf"}},
      {"speed denormal", {"gps", file, "--speed", "1e-320"}},
      {"speed zero", {"gps", file, "--speed", "0"}},
      {"speed negative", {"gps", file, "--speed", "-2"}},
      {"speed with garbage", {"gps", file, "--speed", "2x"}},
      {"speed empty", {"gps", file, "--speed", ""}},
      {"window past the edge", {"win_create", "C", "", huge, "0", "10", "10", "1", "0", "0"}},
      {"window too wide", {"win_create", "C", "", "0", "0", huge, "10", "1", "0", "0"}},
      {"window too tall", {"win_create", "C", "", "-5", "-2147483648", "1", huge, "1", "0", "0"}},
      {"coordinate beyond 32 bits", {"win_create", "C", "", beyond, "0", "1", "1", "1", "0", "0"}},
      {"negative size", {"win_create", "C", "", "0", "0", "-1", "1", "1", "0", "0"}},
      {"flags not a number", {"win_create", "C", "", "0", "0", "1", "1", "one", "0", "0"}},
      {"thread beyond 32 bits",
       {"win_create", "C", "", "0", "0", "1", "1", "1", "0", "4294967296"}},
      {"battery above 100", {"battery", "101"}},
      {"battery negative", {"battery", "-1"}},
      {"battery with garbage", {"battery", "50%"}},
      {"key beyond a byte", {"key", "256"}},
      {"key hold too long", {"key", "13", "hold", "600001"}},
      {"pixel far off", {"pixel", "99999999999", "0"}},
      {"post of a word", {"msg_post", "2", "x", "0", "0"}},
      {"drag with a bad step count", {"drag", "0", "0", "1", "1", "1.5"}},
      {"hot key id", {"hotkey_del", "2", "-3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    const auto a = ask(c.request);
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0], "err");
    EXPECT_EQ(a[1], "87");
    EXPECT_FALSE(a[2].empty());
  }
  // The device still answers.
  EXPECT_EQ(ask({"battery", "40"})[0], "ok");
}

TEST_F(BrokerRequests, FarCoordinatesThatFitAreServed) {
  const std::string file = capture.string();
  EXPECT_EQ(ask({"gps", file, "--speed", "0.5"})[0], "ok");
  EXPECT_EQ(ask({"gps", file, "--speed", "1e9"})[0], "ok");
  EXPECT_EQ(ask({"gps", "stop"})[0], "ok");
  // A drag between far corners steps between them without overflow.
  EXPECT_EQ(ask({"drag", "-2147483648", "-2147483648", "2147483647", "2147483647", "1000"})[0],
            "ok");
  auto a = ask({"win_create", "C", "T", "-1073741823", "0", "2147483646", "100", "1", "0", "0"});
  ASSERT_EQ(a[0], "ok");
  const std::string h = a[1];
  EXPECT_EQ(ask({"win_pos", h, "1073741822", "0", "1", "1"})[0], "ok");
  EXPECT_EQ(ask({"win_pos", h, "1073741822", "0", "2", "1"})[1], "87");
  // A host window placed by another program: its size kept, moved far.
  EXPECT_EQ(ask({"msg_setpos", h, "0", "-1073741823", "5", "0", "0", "1"})[0], "ok");
  EXPECT_EQ(ask({"msg_setpos", h, "0", "1073741823", "5", "0", "0", "1"})[1], "87");
  EXPECT_EQ(ask({"win_info", h})[5], "-1073741823 5 -1073741822 6");
}

// A looped capture goes on in time: each pass's times and dates follow the
// last pass's, across midnight and the year, with checksums that hold; it
// stops only when asked. Without --loop the capture plays once.
TEST_F(BrokerRequests, ALoopedCaptureGoesOnInTimeUntilStopped) {
  {
    std::ofstream f(capture);
    f << "$GPGGA,235958.00,5130.0000,N,00010.0000,W,1,08,0.9,43.0,M,47.0,M,,*00\r\n"
         "$GPRMC,235958.00,A,5130.0000,N,00010.0000,W,5.0,90.0,311226,,,A*00\r\n"
         "$GPGGA,235959.00,5130.0000,N,00010.0100,W,1,08,0.9,43.0,M,47.0,M,,*00\r\n"
         "$GPRMC,235959.00,A,5130.0000,N,00010.0100,W,5.0,90.0,311226,,,A*00\r\n";
  }
  const int port = ::open(broker.gps_port().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(port, 0) << broker.gps_port();
  // The RMC lines read within `ms`, at most `count`.
  std::string pending;
  const auto rmcs = [&](size_t count, int ms) {
    std::vector<std::string> out;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (out.size() < count && std::chrono::steady_clock::now() < end) {
      pollfd p{port, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      char buf[512];
      const ssize_t n = ::read(port, buf, sizeof buf);
      if (n > 0) pending.append(buf, static_cast<size_t>(n));
      for (size_t eol; (eol = pending.find('\n')) != std::string::npos;) {
        std::string line = pending.substr(0, eol + 1);
        pending.erase(0, eol + 1);
        if (line.compare(3, 3, "RMC") == 0 && out.size() < count) out.push_back(line);
      }
    }
    return out;
  };
  ASSERT_EQ(ask({"gps", capture.string(), "--speed", "50", "--loop"})[0], "ok");
  const std::vector<std::string> got = rmcs(6, 20000);
  ASSERT_EQ(got.size(), 6u);
  const char* const times[][2] = {{"235958.00", "311226"}, {"235959.00", "311226"},
                                  {"000000.00", "010127"}, {"000001.00", "010127"},
                                  {"000002.00", "010127"}, {"000003.00", "010127"}};
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(got[i]);
    EXPECT_EQ(got[i].substr(7, 9), times[i][0]);
    EXPECT_NE(got[i].find("," + std::string(times[i][1]) + ","), std::string::npos);
    if (i >= 2) {
      // The checksum of what is between '$' and '*'.
      const size_t star = got[i].find('*');
      unsigned sum = 0;
      for (size_t k = 1; k < star; ++k) sum ^= static_cast<unsigned char>(got[i][k]);
      EXPECT_EQ(std::stoul(got[i].substr(star + 1, 2), nullptr, 16), sum);
    }
  }
  ASSERT_EQ(ask({"gps", "stop"})[0], "ok");
  rmcs(100, 200);  // what was under way
  EXPECT_TRUE(rmcs(1, 300).empty()) << "the loop went on after the stop";
  // Once: its two fixes, then silence.
  ASSERT_EQ(ask({"gps", capture.string(), "--speed", "50"})[0], "ok");
  EXPECT_EQ(rmcs(2, 5000).size(), 2u);
  EXPECT_TRUE(rmcs(1, 500).empty());
  EXPECT_EQ(ask({"gps", capture.string(), "--loop", "--loop", "x"})[0], "err");
  // A capture without fixes to pace it goes round once a step, no faster.
  std::ofstream(capture, std::ios::trunc)
      << "$GPGGA,120000.00,5130.0000,N,00010.0000,W,1,08,0.9,43.0,M,47.0,M,,*00\r\n";
  ASSERT_EQ(ask({"gps", capture.string(), "--speed", "50", "--loop"})[0], "ok");
  size_t lines = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  while (std::chrono::steady_clock::now() < end) {
    char buf[4096];
    const ssize_t n = ::read(port, buf, sizeof buf);
    for (ssize_t i = 0; i < n; ++i) lines += buf[i] == '\n';
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(ask({"gps", "stop"})[0], "ok");
  EXPECT_GE(lines, 5u);
  EXPECT_LE(lines, 40u) << "a pass for every 20 ms";
  ::close(port);
}

// Sentences moved on in time: the UTC time's field of each kind, the date
// where the sentence carries one, fractions and other fields as they were.
TEST(GpsFeed, SentencesMoveOnInTimeFieldByField) {
  using ce::hostlink::nmea_shifted;
  const struct {
    const char* legend;
    const char* line;
    int64_t seconds;
    const char* moved;  // body between '$' and '*'
  } rows[] = {
      {"GGA", "$GPGGA,101500.25,5130.0,N,00010.0,W,1,08,0.9,43.0,M,47.0,M,,*5C\r\n", 600,
       "GPGGA,102500.25,5130.0,N,00010.0,W,1,08,0.9,43.0,M,47.0,M,,"},
      {"RMC over the end of February of a leap year",
       "$GPRMC,235930,A,5130.0,N,00010.0,W,0.0,0.0,280224,,*00\r\n", 60,
       "GPRMC,000030,A,5130.0,N,00010.0,W,0.0,0.0,290224,,"},
      {"RMC days on", "$GNRMC,120000.000,A,1,N,2,E,0,0,010526,,,A*00\r\n", 3 * 86400 + 1,
       "GNRMC,120001.000,A,1,N,2,E,0,0,040526,,,A"},
      {"GLL", "$GPGLL,5130.0,N,00010.0,W,235959,A,A*00\r\n", 2,
       "GPGLL,5130.0,N,00010.0,W,000001,A,A"},
      {"ZDA with its date", "$GPZDA,235959.00,31,12,2026,00,00*00\r\n", 1,
       "GPZDA,000000.00,01,01,2027,00,00"},
      {"GSV has no time", "$GPGSV,1,1,01,02,62,045,44*00\r\n", 600, "GPGSV,1,1,01,02,62,045,44"},
      {"an RMC without a date", "$GPRMC,235959,V,,,,,,,,,,N*00\r\n", 1,
       "GPRMC,000000,V,,,,,,,,,,N"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.legend);
    const std::string out = nmea_shifted(r.line, r.seconds);
    const size_t star = out.find('*');
    ASSERT_NE(star, std::string::npos) << out;
    EXPECT_EQ(out.substr(1, star - 1), r.moved);
    EXPECT_TRUE(out.ends_with("\r\n"));
  }
  // A line without a checksum keeps none; a line that is no sentence stays.
  EXPECT_EQ(nmea_shifted("$GPGGA,000000,1,N,2,E,1,08,,,,,,,\n", 1),
            "$GPGGA,000001,1,N,2,E,1,08,,,,,,,\n");
  EXPECT_EQ(nmea_shifted("noise,000000\n", 1), "noise,000000\n");
  // The span: first time to one step past the last, across midnight.
  EXPECT_EQ(ce::hostlink::nmea_capture_span({"$GPRMC,235958,A*00", "$GPGSA,A,3*00",
                                             "$GPRMC,235959,A*00", "$GPRMC,000000,A*00"}),
            3);
  EXPECT_EQ(ce::hostlink::nmea_capture_span({"$GPGSV,1,1,00*00"}), 0);
}

TEST(BrokerFields, NumbersAreReadWholeAndWithinTheirRange) {
  using ce::hostlink::BadField;
  EXPECT_EQ(ce::hostlink::number("0x10"), 16u);
  EXPECT_EQ(ce::hostlink::word("4294967295"), 0xFFFFFFFFu);
  EXPECT_EQ(ce::hostlink::coordinate("-2147483648"), INT32_MIN);
  EXPECT_DOUBLE_EQ(ce::hostlink::feed_speed("0.000001"), 1e-6);
  for (const char* bad : {"", " 1", "1 ", "+1", "-1", "0x", "1e3", "18446744073709551616"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(ce::hostlink::number(bad), BadField);
  }
  EXPECT_THROW(ce::hostlink::word("4294967296"), BadField);
  EXPECT_THROW(ce::hostlink::coordinate("2147483648"), BadField);
  EXPECT_THROW(ce::hostlink::feed_speed("0.0000009"), BadField);
  EXPECT_THROW(ce::hostlink::feed_speed(" 1"), BadField);
}

}  // namespace
