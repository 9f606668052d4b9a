// The broker's requests as outside programs and cectl send them: every
// numeric field is checked for range before use, so no request ends the
// device; a refused field is answered "err", 87 and the reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "broker.h"
#include "broker_fields.h"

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
