// The broker daemon with real programs: each test starts cehostd over a
// device root in a temporary folder, with the test program installed as
// "\Windows\child.exe", and scripts it the way cectl does. Every wait is
// bounded; the programs report by exit code (0 or the failed check's number).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "broker_wire.h"

extern "C" char** environ;
namespace fs = std::filesystem;

namespace {

std::string bin_dir() {
  const char* d = std::getenv("TREK_SYSTEM_DIR");
  return d ? d : "../bin";
}

class Device {
 public:
  explicit Device(bool virtualClock, const std::string& boot = "") {
    dir_ = fs::temp_directory_path() /
           ("hostlink-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "root" / "Windows");
    fs::create_directories(dir_ / "root" / "SDMMC");
    fs::copy_file(bin_dir() + "/hostlink_child", dir_ / "root" / "Windows" / "child.exe");
    socket_ = (dir_ / "s" / "sock").string();
    std::string root = (dir_ / "root").string(), out = (dir_ / "out").string();
    std::vector<std::string> args = {bin_dir() + "/cehostd", "--root", root, "--socket", socket_};
    if (virtualClock) args.push_back("--virtual-clock");
    if (!boot.empty()) {
      args.push_back("--boot");
      args.push_back(boot);
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    for (int i = 0; i < 500 && ctl({"ps"}).empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~Device() {
    ::kill(pid_, SIGTERM);
    int st;
    ::waitpid(pid_, &st, 0);
    fs::remove_all(dir_);
  }

  std::vector<std::string> ctl(std::vector<std::string> words) {
    std::vector<std::string> answer;
    int fd = ce::hostlink::connect_unix(socket_);
    if (fd < 0) return answer;
    if (ce::hostlink::send_frame(fd, words)) ce::hostlink::recv_frame(fd, answer);
    ::close(fd);
    return answer;
  }

  // Starts the child with a role; its process id.
  std::string start(const std::string& role) {
    auto a = ctl({"start", "\\Windows\\child.exe", role});
    return a.size() == 2 && a[0] == "ok" ? a[1] : "";
  }

  // The exit code once the program ended (bounded), or -1.
  int exit_code(const std::string& id, int ms = 20000) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08lX", std::stoul(id));
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      for (const auto& line : ctl({"ps"})) {
        std::istringstream in(line);
        std::string pid, state;
        int code = -1;
        in >> pid >> state >> code;
        if (pid == hex && state == "exited") return code;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
  }

  bool running(const std::string& id) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08lX", std::stoul(id));
    for (const auto& line : ctl({"ps"}))
      if (line.starts_with(std::string(hex) + " running")) return true;
    return false;
  }

  // Waits (bounded) for a line of the programs' output.
  bool said(const std::string& text) {
    for (int i = 0; i < 2000; ++i) {
      std::ifstream f(dir_ / "out");
      std::stringstream s;
      s << f.rdbuf();
      if (s.str().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  std::string output() {
    std::ifstream f(dir_ / "out");
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

  fs::path root() const { return dir_ / "root"; }

 private:
  static inline int counter_ = 0;
  fs::path dir_;
  std::string socket_;
  pid_t pid_ = 0;
};

TEST(Cehostd, SocketFolderIsPrivateAndParentStepsAreRefused) {
  Device d(false);
  ASSERT_FALSE(d.ctl({"ps"}).empty());
  // The socket's folder is closed to other users.
  EXPECT_EQ(fs::status(d.root().parent_path() / "s").permissions() & fs::perms::all,
            fs::perms::owner_all);
  EXPECT_TRUE(d.ctl({"start", "\\Windows\\..\\..\\child.exe"}) ==
              (std::vector<std::string>{"err", "87"}));
}

// Start by device path (259, then the exit code), OpenProcess and
// TerminateProcess on the id, ".." refused with 87, a suspended primary
// thread, a killed mutex holder, GetModuleFileNameW.
TEST(Cehostd, ParentStartsWaitsTerminatesAndSuspendsChildren) {
  Device d(false);
  std::string id = d.start("parent");
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(d.exit_code(id), 0) << d.output();
}

TEST(Cehostd, QuickRoundTripsBetweenProgramsLoseNoWakeUp) {
  Device d(false);
  EXPECT_EQ(d.exit_code(d.start("pingpong"), 60000), 0) << d.output();
}

TEST(Cehostd, BootListStartsInOrderAtEachSessionAndRestartsNone) {
  Device d(false, "child.exe,\\Windows\\child.exe");
  // Both ended at once (no role: 99) and stay ended.
  EXPECT_EQ(d.exit_code("1073741825"), 99);
  EXPECT_EQ(d.exit_code("1073741826"), 99);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(d.ctl({"ps"}).size(), 3u);
  // A reboot starts the list again, as new processes.
  d.exit_code(d.start("reboot"));
  EXPECT_EQ(d.exit_code("1073741828"), 99);
  EXPECT_EQ(d.exit_code("1073741829"), 99);
}

TEST(Cehostd, AutoResetEventSetInOneProgramWakesExactlyOneWaiterInAnother) {
  Device d(false);
  std::string id = d.start("restart-pair");
  EXPECT_EQ(d.exit_code(id), 0) << d.output();
}

TEST(Cehostd, ChildSleepEndsAtClockAdvanceWithoutRealWait) {
  Device d(true);
  std::string id = d.start("sleeper");
  ASSERT_TRUE(d.said("child: sleeping"));
  ASSERT_EQ(d.ctl({"clock", "waiters", "1"})[0], "ok");
  auto begun = std::chrono::steady_clock::now();
  EXPECT_TRUE(d.running(id));
  ASSERT_EQ(d.ctl({"clock", "advance", "7999"})[0], "ok");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(d.running(id));
  ASSERT_EQ(d.ctl({"clock", "advance", "1"})[0], "ok");
  EXPECT_EQ(d.exit_code(id), 8);
  EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(5));
}

TEST(Cehostd, ClockAdvanceNeedsTheVirtualClock) {
  Device d(false);
  EXPECT_EQ(d.ctl({"clock", "advance", "10"})[0], "err");
}

TEST(Cehostd, RegistryValueWrittenByOneProgramIsReadByAnother) {
  Device d(false);
  EXPECT_EQ(d.exit_code(d.start("regwrite")), 0) << d.output();
  EXPECT_EQ(d.exit_code(d.start("regread")), 0) << d.output();
}

TEST(Cehostd, RegistryChangeReachesAProgramHoldingTheKeyOpen) {
  Device d(false);
  ASSERT_EQ(d.exit_code(d.start("regwrite")), 0);
  std::string watcher = d.start("regwatch");
  ASSERT_TRUE(d.said("child: watching"));
  EXPECT_EQ(d.exit_code(d.start("regwrite2")), 0);
  EXPECT_EQ(d.exit_code(watcher), 0) << d.output();
}

TEST(Cehostd, QueueCarriesA64KMessageBetweenPrograms) {
  Device d(false);
  std::string reader = d.start("qread");
  ASSERT_TRUE(d.said("child: big ready"));
  EXPECT_EQ(d.exit_code(d.start("qwrite")), 0) << d.output();
  EXPECT_EQ(d.exit_code(reader), 0) << d.output();
}

TEST(Cehostd, LanguageLocaleTimeFormatAndDaylightAreTheDevices) {
  Device d(false);
  EXPECT_EQ(d.exit_code(d.start("locale-get")), 1);  // still the default language
  EXPECT_EQ(d.exit_code(d.start("locale-set")), 0);
  EXPECT_EQ(d.exit_code(d.start("locale-get")), 0);
}

TEST(Cehostd, TimerTicksFollowTheDeviceClock) {
  Device d(true);
  std::string id = d.start("timer");
  ASSERT_TRUE(d.said("child: timer set"));
  ASSERT_EQ(d.ctl({"clock", "advance", "2999"})[0], "ok");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(d.running(id));
  ASSERT_EQ(d.ctl({"clock", "advance", "1"})[0], "ok");
  EXPECT_EQ(d.exit_code(id), 3);
}

TEST(Cehostd, BatteryAndPowerSourceReachEveryProgramAndItsQueue) {
  Device d(false);
  std::string q = d.start("powerq");
  ASSERT_TRUE(d.said("child: queue ready"));
  ASSERT_EQ(d.ctl({"battery", "5"})[0], "ok");
  ASSERT_EQ(d.ctl({"ac", "off"})[0], "ok");
  EXPECT_EQ(d.exit_code(d.start("battery")), 5);
  EXPECT_EQ(d.exit_code(d.start("battery")), 5);
  EXPECT_EQ(d.ctl({"battery", "101"})[0], "err");
  // Suspend blocks its caller only; resume releases it and queues type 2.
  std::string s = d.start("suspend");
  ASSERT_TRUE(d.said("child: suspending"));
  EXPECT_EQ(d.exit_code(d.start("exit 3")), 3);
  EXPECT_TRUE(d.running(s));
  ASSERT_EQ(d.ctl({"resume"})[0], "ok");
  EXPECT_EQ(d.exit_code(s), 2);
  EXPECT_EQ(d.exit_code(q), 0) << d.output();
}

TEST(Cehostd, RebootRequestIsCountedWithItsReasonAndKeepsTheHive) {
  Device d(false);
  EXPECT_EQ(d.exit_code(d.start("regwrite")), 0);
  EXPECT_EQ(d.ctl({"reboots"}), (std::vector<std::string>{"ok", "0", ""}));
  std::string id = d.start("reboot");
  EXPECT_EQ(d.exit_code(id), 137);
  auto r = d.ctl({"reboots"});
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[1], "1");
  EXPECT_NE(r[2].find("KernelIoControl"), std::string::npos) << r[2];
  EXPECT_NE(r[2].find("\\Windows\\child.exe"), std::string::npos) << r[2];
  EXPECT_EQ(d.exit_code(d.start("regread")), 0);
}

TEST(Cehostd, CardOutAndInTogglesAllThreeAliases) {
  Device d(false);
  EXPECT_EQ(d.exit_code(d.start("card")), 7);
  ASSERT_EQ(d.ctl({"card", "out"})[0], "ok");
  EXPECT_EQ(d.exit_code(d.start("card")), 0);
  EXPECT_EQ(d.ctl({"card", "state"})[1], "out");
  ASSERT_EQ(d.ctl({"card", "in"})[0], "ok");
  EXPECT_EQ(d.exit_code(d.start("card")), 7);
}

TEST(Cehostd, GpsCaptureReachesAProgramReadingCom1) {
  const char* src = std::getenv("TREK_SOURCE_DIR");
  fs::path capture = fs::path(src ? src : "../..") / "../../shared/data/nmea/tn200.log";
  if (!fs::exists(capture)) capture = "/work/shared/data/nmea/tn200.log";
  if (!fs::exists(capture)) GTEST_SKIP() << "no receiver capture";
  Device d(false);
  std::string id = d.start("com1");
  ASSERT_TRUE(d.said("child: port open"));
  ASSERT_EQ(d.ctl({"gps", fs::absolute(capture).string(), "--speed", "50"})[0], "ok");
  EXPECT_EQ(d.exit_code(id), 0) << d.output();
  EXPECT_EQ(d.ctl({"gps", "stop"})[0], "ok");
}

}  // namespace
