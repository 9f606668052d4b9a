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

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "ce/framebuffer.h"
#include "device.h"

extern "C" char** environ;
namespace fs = std::filesystem;

namespace {

using device_test::Device;

TEST(Cehostd, SocketFolderIsPrivateAndParentStepsAreRefused) {
  Device d(false);
  ASSERT_FALSE(d.ctl({"ps"}).empty());
  // The socket's folder is closed to other users.
  EXPECT_EQ(fs::status(d.root().parent_path() / "s").permissions() & fs::perms::all,
            fs::perms::owner_all);
  EXPECT_TRUE(d.ctl({"start", "\\Windows\\..\\..\\child.exe"}) ==
              (std::vector<std::string>{"err", "87"}));
}

// cehostd with --socket PATH: found running it by hand, it set an existing
// folder (/tmp, the current folder) to 0700 and deleted whatever PATH named.
class SocketDaemon {
 public:
  SocketDaemon(const fs::path& root, const std::string& socket) {
    const std::string bin = device_test::bin_dir() + "/cehostd";
    out_ = root.parent_path() / "daemon.out";
    pid_ = device_test::spawn_daemon({bin, "--root", root.string(), "--socket", socket},
                                     out_.string());
    if (pid_ == 0) pid_ = -1;
  }
  ~SocketDaemon() { stop(); }
  // Bounded: the socket line written, or the daemon ended (-1 then).
  bool listening() {
    for (int i = 0; i < 1000; ++i) {
      if (output().find("CEHOST=") != std::string::npos) return true;
      if (ended()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  bool ended() {
    int st = 0;
    if (pid_ > 0 && ::waitpid(pid_, &st, WNOHANG) == pid_) {
      pid_ = -1;
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    return pid_ < 0;
  }
  int stop() {
    if (pid_ > 0) ::kill(pid_, SIGTERM);
    for (int i = 0; i < 2000 && !ended(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (pid_ > 0) ::kill(pid_, SIGKILL), ::waitpid(pid_, nullptr, 0), pid_ = -1;
    return status_;
  }
  std::string output() const {
    std::ifstream f(out_);
    std::stringstream t;
    t << f.rdbuf();
    return t.str();
  }

 private:
  fs::path out_;
  pid_t pid_ = -1;
  int status_ = -1;
};

TEST(Cehostd, SocketGetsItsOwnFolderOrLeavesWhatExistsAsItIs) {
  const fs::path dir =
      fs::temp_directory_path() / ("hostlink-socket-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "root");
  fs::create_directories(dir / "open");
  fs::permissions(dir / "open", fs::perms::all | fs::perms::sticky_bit);
  const auto mode = [](const fs::path& p) { return fs::symlink_status(p).permissions(); };
  {
    SCOPED_TRACE("a missing folder is made closed and removed at the end");
    SocketDaemon d(dir / "root", (dir / "own" / "sock").string());
    ASSERT_TRUE(d.listening()) << d.output();
    EXPECT_EQ(mode(dir / "own") & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(d.stop(), 0);
    EXPECT_FALSE(fs::exists(dir / "own"));
  }
  {
    SCOPED_TRACE("an existing shared folder keeps its mode; the socket is the user's");
    SocketDaemon d(dir / "root", (dir / "open" / "sock").string());
    ASSERT_TRUE(d.listening()) << d.output();
    EXPECT_EQ(mode(dir / "open"), fs::perms::all | fs::perms::sticky_bit);
    EXPECT_EQ(fs::symlink_status(dir / "open" / "sock").type(), fs::file_type::socket);
    EXPECT_EQ(mode(dir / "open" / "sock") & (fs::perms::group_all | fs::perms::others_all),
              fs::perms::none);
    EXPECT_EQ(d.stop(), 0);
    EXPECT_TRUE(fs::exists(dir / "open"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "open" / "sock")));
  }
  {
    SCOPED_TRACE("a path that exists is refused and kept");
    { std::ofstream(dir / "open" / "notes.txt") << "keep me"; }
    SocketDaemon d(dir / "root", (dir / "open" / "notes.txt").string());
    EXPECT_FALSE(d.listening());
    EXPECT_EQ(d.stop(), 1);
    EXPECT_NE(d.output().find("exists"), std::string::npos) << d.output();
    std::ifstream f(dir / "open" / "notes.txt");
    std::string text;
    std::getline(f, text);
    EXPECT_EQ(text, "keep me");
  }
  fs::remove_all(dir);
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

// The backlight level and the speaker volume one program sets are what the
// next program and cectl read; before, the defaults.
TEST(Cehostd, BacklightAndVolumeAreTheDevicesAndCectlReadsThem) {
  Device d(false);
  EXPECT_EQ(d.ctl({"backlight"}), (std::vector<std::string>{"ok", "100"}));
  EXPECT_EQ(d.ctl({"volume"}), (std::vector<std::string>{"ok", "0xFFFFFFFF"}));
  EXPECT_EQ(d.exit_code(d.start("levels-get")), 5);
  EXPECT_EQ(d.exit_code(d.start("levels-set")), 0) << d.output();
  EXPECT_EQ(d.exit_code(d.start("levels-get")), 0) << d.output();
  EXPECT_EQ(d.ctl({"backlight"}), (std::vector<std::string>{"ok", "37"}));
  EXPECT_EQ(d.ctl({"volume"}), (std::vector<std::string>{"ok", "0x80004000"}));
  EXPECT_EQ(d.cectl({"backlight"}), 0);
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
  // Found by a program that ran on after asking: the call does not return.
  EXPECT_EQ(d.output().find("came back"), std::string::npos) << d.output();
  auto r = d.ctl({"reboots"});
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[1], "1");
  EXPECT_NE(r[2].find("KernelIoControl"), std::string::npos) << r[2];
  EXPECT_NE(r[2].find("\\Windows\\child.exe"), std::string::npos) << r[2];
  EXPECT_EQ(d.exit_code(d.start("regread")), 0);
}

// Found through the shell's requests, which carry the caller's process id:
// under the broker it was the host's pid, not the device's.
TEST(Cehostd, ProcessIdIsTheOneTheDeviceGave) {
  Device d(false);
  EXPECT_EQ(d.exit_code(d.start("ids")), 0) << d.output();
}

// Found with a window created without WS_VISIBLE: no other program could
// find it by name until it was shown.
TEST(Cehostd, AnotherProgramFindsATopLevelWindowNeverShown) {
  Device d(false);
  const std::string hidden = d.start("hidden");
  ASSERT_TRUE(d.said("hidden ready")) << d.output();
  EXPECT_EQ(d.exit_code(d.start("find-hidden")), 0) << d.output();
  EXPECT_TRUE(d.said("hidden window of " + hidden)) << d.output();
  ASSERT_EQ(d.ctl({"terminate", hidden, "0"})[0], "ok");
}

// A host process is gone, or a zombie no one has reaped yet.
bool host_process_gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const size_t paren = line.rfind(')');
  return paren != std::string::npos && line.size() > paren + 2 && line[paren + 2] == 'Z';
}

bool ends_within(pid_t pid, int ms) {
  for (int i = 0; i < ms / 10; ++i) {
    if (host_process_gone(pid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return host_process_gone(pid);
}

// The host pid the last "lifetime" child said, and its display setting.
pid_t lifetime_pid(Device& d, std::string* display) {
  std::istringstream out(d.output());
  std::vector<std::string> seen;
  for (std::string line; std::getline(out, line);)
    if (line.starts_with("child: pid ")) seen.push_back(line);
  if (seen.empty()) return 0;
  std::istringstream w(seen.back());
  std::string child, pidWord, displayWord;
  pid_t pid = 0;
  w >> child >> pidWord >> pid >> displayWord >> *display;
  return pid;
}

// Found with scripts/run.sh ended by a signal: the daemon's programs kept
// its blocked signals, so SIGTERM did not end them, and a daemon that went
// without ending them (SIGKILL, a crash) left them running for ever; each
// had also opened a window of its own from the daemon's display setting.
TEST(Cehostd, ProgramsTakeSignalsEndWithTheDaemonAndShowNoDisplay) {
  ::setenv("TREK_DISPLAY", "headless", 1);
  Device d(false);
  ::unsetenv("TREK_DISPLAY");
  std::string display;
  const std::string first = d.start("lifetime");
  ASSERT_TRUE(d.said("child: pid ")) << d.output();
  const pid_t signalled = lifetime_pid(d, &display);
  ASSERT_GT(signalled, 0);
  EXPECT_EQ(display, "none");
  ::kill(signalled, SIGTERM);
  EXPECT_EQ(d.exit_code(first), 128 + SIGTERM) << d.output();

  const std::string second = d.start("lifetime");
  pid_t left = 0;
  for (int i = 0; i < 2000 && (left == 0 || left == signalled); ++i) {
    left = lifetime_pid(d, &display);
    if (left == 0 || left == signalled) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_GT(left, 0);
  ASSERT_NE(left, signalled);
  ASSERT_TRUE(d.running(second));
  d.signal_daemon(SIGKILL);
  EXPECT_TRUE(d.daemon_ended(10000));
  EXPECT_TRUE(ends_within(left, 10000)) << "the program outlived its daemon";
  if (!host_process_gone(left)) ::kill(left, SIGKILL);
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

// A card put in with a mounting time fails every program's card paths
// with the given error until the device clock has passed it.
TEST(Cehostd, ACardMountsForTheTimeGivenFailingItsPaths) {
  Device d(true);
  ASSERT_EQ(d.ctl({"card", "out"})[0], "ok");
  EXPECT_EQ(d.ctl({"card", "in", "3000", "1"})[0], "err");  // not a mounting error
  ASSERT_EQ(d.ctl({"card", "in", "3000", "4318"})[0], "ok");
  EXPECT_EQ(d.exit_code(d.start("cardmount")), 2);
  ASSERT_EQ(d.ctl({"clock", "advance", "2999"})[0], "ok");
  EXPECT_EQ(d.exit_code(d.start("cardmount")), 2);
  ASSERT_EQ(d.ctl({"clock", "advance", "1"})[0], "ok");
  EXPECT_EQ(d.exit_code(d.start("cardmount")), 0);
  ASSERT_EQ(d.ctl({"card", "out"})[0], "ok");
  ASSERT_EQ(d.ctl({"card", "in", "500"})[0], "ok");
  EXPECT_EQ(d.exit_code(d.start("cardmount")), 1);
  ASSERT_EQ(d.ctl({"card", "out"})[0], "ok");  // taking it out ends the mounting
  ASSERT_EQ(d.ctl({"card", "in"})[0], "ok");
  EXPECT_EQ(d.exit_code(d.start("cardmount")), 0);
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

// Window A (the host's, full screen) under window B of another program:
// B is found from outside with its process, takes the pen over A, and once
// its program ends it leaves the table, A repaints B's area only, and calls
// on B fail as on any dead window.
TEST(Cehostd, WindowOfAnotherProgramCoversAndLeavesWithItsProgram) {
  Device d(false);
  auto a = d.ctl({"win_create", "Shell", "Hubdeck", "0", "0", "240", "320", "1", "0", "7"});
  ASSERT_EQ(a.size(), 2u);
  const std::string A = a[1];
  EXPECT_EQ(std::stoul(A) % 2, 0u);
  const std::string child = d.start("window");
  ASSERT_FALSE(child.empty());
  ASSERT_TRUE(d.said("window "));
  auto b = d.ctl({"win_find", "Pane", "B"});
  ASSERT_EQ(b.size(), 3u);
  const std::string B = b[1];
  EXPECT_EQ(b[2], child);
  EXPECT_EQ(d.ctl({"win_find", "Shell", "Hubdeck"})[1], A);
  EXPECT_EQ(d.ctl({"win_at", "120", "150"})[1], B);
  EXPECT_EQ(d.ctl({"win_at", "120", "10"})[1], A);
  EXPECT_EQ(d.ctl({"win_region", A}), (std::vector<std::string>{"ok", "0 0 240 23"}));
  // B's pixels, painted by its program into the shared screen, reach the
  // broker's snapshot.
  EXPECT_EQ(d.ctl({"pixel", "120", "150"}), (std::vector<std::string>{"ok", "0xF800"}));
  EXPECT_EQ(d.ctl({"pixel", "120", "10"}), (std::vector<std::string>{"ok", "0x0000"}));
  EXPECT_EQ(d.ctl({"pixel", "240", "0"}), (std::vector<std::string>{"err", "87"}));
  const std::string png = (d.root().parent_path() / "snap.png").string();
  ASSERT_EQ(d.ctl({"snap", png}), (std::vector<std::string>{"ok"}));
  std::vector<uint16_t> px;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(ce::read_png_565(png, &px, &w, &h));
  ASSERT_EQ(w * h, 240 * 320);
  EXPECT_EQ(px[150 * 240 + 120], 0xF800);
  EXPECT_EQ(px[10 * 240 + 120], 0);
  d.ctl({"win_paints", A});

  EXPECT_TRUE(d.ctl({"terminate", child, "9"}).size() == 1);
  ASSERT_EQ(d.exit_code(child), 9);
  EXPECT_EQ(d.ctl({"win_find", "Pane", "B"}), (std::vector<std::string>{"err", "2"}));
  EXPECT_EQ(d.ctl({"win_info", B}), (std::vector<std::string>{"err", "1400"}));
  EXPECT_EQ(d.ctl({"win_paints", A}), (std::vector<std::string>{"ok", "0 23 240 320"}));
  EXPECT_EQ(d.ctl({"win_list"}), (std::vector<std::string>{"ok", A}));
}

// Another program raises B: alone, or with the window B owns ("B | 1"),
// over a window that covered both; B becomes the foreground window.
TEST(Cehostd, RaisingAnotherProgramsWindowBringsItsOwnedWindowsWhenAsked) {
  Device d(false);
  const std::string A =
      d.ctl({"win_create", "Shell", "Hubdeck", "0", "0", "240", "320", "1", "0", "7"})[1];
  ASSERT_FALSE(d.start("window").empty());
  ASSERT_TRUE(d.said("window "));
  const std::string B = d.ctl({"win_find", "Pane", "B"})[1];
  const std::string O = d.ctl({"win_create", "Dlg", "", "20", "100", "200", "100", "1", B, "7"})[1];
  const std::string C =
      d.ctl({"win_create", "Cover", "", "0", "0", "240", "320", "1", "0", "7"})[1];
  using L = std::vector<std::string>;
  ASSERT_EQ(d.ctl({"win_list"}), (L{"ok", C, O, B, A}));
  EXPECT_EQ(d.exit_code(d.start("raise 0")), 0);
  EXPECT_EQ(d.ctl({"win_list"}), (L{"ok", B, C, O, A}));
  EXPECT_EQ(d.ctl({"win_foreground"}), (L{"ok", B}));
  EXPECT_EQ(d.exit_code(d.start("raise 1")), 0);
  EXPECT_EQ(d.ctl({"win_list"}), (L{"ok", O, B, C, A}));
  EXPECT_EQ(d.ctl({"win_foreground"}), (L{"ok", B}));
}

// A program's GDI draws into the shared screen clipped by the broker's z-order:
// the part of its window under another program's top-most window stays as it was.
TEST(Cehostd, GdiOfOneProgramIsClippedByAnotherProgramsWindow) {
  Device d(false);
  ASSERT_EQ(d.ctl({"win_create", "Bar", "", "0", "100", "240", "100", "3", "0", "1"}).size(), 2u);
  auto shell = d.ctl({"win_create", "Shell", "Hubdeck", "0", "0", "240", "320", "0", "0", "77"});
  ASSERT_EQ(shell.size(), 2u);
  ASSERT_FALSE(d.start("paint").empty());
  ASSERT_TRUE(d.said("painted"));
  // FindWindowW and GetWindowThreadProcessId in the program see the host's
  // window (the host is no device program: process 0).
  EXPECT_NE(d.output().find("shell " + shell[1] + " 77 0"), std::string::npos) << d.output();
  // It raised the host's window and hid it again: a hidden window takes no
  // keys, so the foreground went back to the program's own window.
  EXPECT_EQ(d.ctl({"win_info", shell[1]})[6], "0");
  auto b = d.ctl({"win_find", "Pane", "B"});
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(d.ctl({"win_foreground"}), (std::vector<std::string>{"ok", b[1]}));
  EXPECT_EQ(d.ctl({"win_region", b[1]}),
            (std::vector<std::string>{"ok", "0 23 240 100", "0 200 240 320"}));
  EXPECT_EQ(d.ctl({"pixel", "120", "50"}), (std::vector<std::string>{"ok", "0xF800"}));
  EXPECT_EQ(d.ctl({"pixel", "120", "150"}), (std::vector<std::string>{"ok", "0x0000"}));
  EXPECT_EQ(d.ctl({"pixel", "120", "250"}), (std::vector<std::string>{"ok", "0xF800"}));
  EXPECT_EQ(d.ctl({"pixel", "120", "10"}), (std::vector<std::string>{"ok", "0x0000"}));
}

namespace {

// The handle a program printed after "child: NAME ".
std::string printed(Device& d, const std::string& name) {
  if (!d.said("child: " + name + " ")) return "";
  const std::string out = d.output();
  const size_t at = out.find("child: " + name + " ") + name.size() + 8;
  return out.substr(at, out.find('\n', at) - at);
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Waits (bounded) until the programs said `what` n times.
bool said_times(Device& d, const std::string& what, size_t n) {
  for (int i = 0; i < 2000; ++i) {
    if (count(d.output(), what) >= n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

}  // namespace

// A program that waits for another's end (the shell watching an application
// die in front) finds the dead program's window gone, not still in front:
// the broker releases the windows before it tells the end. Each round is a
// fresh race between the broker ending B's program and the watcher's asking.
TEST(Cehostd, AProgramsWindowIsGoneByTheTimeItsEndIsSeen) {
  Device d(false);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    const std::string child = d.start("window");
    ASSERT_FALSE(child.empty());
    std::vector<std::string> b;
    for (int i = 0; i < 2000 && (b.size() != 3 || b[2] != child); ++i) {
      b = d.ctl({"win_find", "Pane", "B"});
      if (b.size() != 3 || b[2] != child) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(b.size(), 3u);
    ASSERT_EQ(b[2], child);
    ASSERT_EQ(d.ctl({"win_raise", b[1]})[0], "ok");
    ASSERT_EQ(d.ctl({"win_foreground"}), (std::vector<std::string>{"ok", b[1]}));
    const size_t watching = count(d.output(), "child: watching");
    const std::string watcher = d.start("endwatch " + child + " " + b[1]);
    ASSERT_FALSE(watcher.empty());
    ASSERT_TRUE(said_times(d, "child: watching", watching + 1));
    ASSERT_EQ(d.ctl({"terminate", child, "9"})[0], "ok");
    EXPECT_EQ(d.exit_code(watcher), 0) << "2: no end seen, 3: the window still there, 4: in front";
    EXPECT_EQ(d.exit_code(child), 9);
  }
}

// A window thread polling the clock in Sleep is idle while every thread of
// the device sleeps (only the clock can end its poll), and busy while
// another thread computes: that thread's result may end the poll.
TEST(Cehostd, APollingSleepIsIdleOnlyWhileTheWholeDeviceSleeps) {
  Device d(true);
  d.start("poller");
  const std::string p = printed(d, "poller");
  ASSERT_FALSE(p.empty()) << d.output();
  ASSERT_EQ(d.ctl({"wait-idle", "5000"})[0], "ok") << d.output();
  struct Case {
    const char* legend;
    const char* worker;
    const char* idle;
  } cases[] = {{"nothing else runs", "0", "ok"}, {"a worker computes", "1", "err"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    const size_t before = count(d.output(), "child: polled");
    // WM_USER
    ASSERT_EQ(d.ctl({"msg_post", p, "1024", c.worker, "0"})[0], "ok");
    ASSERT_EQ(d.ctl({"clock", "advance", "100"})[0], "ok");
    EXPECT_EQ(d.ctl({"wait-idle", "1500"})[0], c.idle) << d.output();
    EXPECT_EQ(count(d.output(), "child: polled"), before);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(d.ctl({"clock", "advance", "100"})[0], "ok");
    EXPECT_EQ(d.ctl({"wait-idle", "5000"})[0], "ok") << d.output();
    EXPECT_TRUE(said_times(d, "child: polled", before + 1)) << d.output();
  }
}

// A third program talks to B: WM_COPYDATA copied intact, a send answered
// while B sends back, registered numbers equal, a broadcast reaching every
// program, 1400 at once for a handle nobody has, SetWindowPos of B done by
// B's program; then WM_QUIT from yet another program ends B's loop and A
// repaints what B covered.
TEST(CehostdMessages, ProgramsPostSendAndBroadcastToEachOthersWindows) {
  Device d(false);
  const std::string a = d.start("screen");
  const std::string A = printed(d, "screen");
  const std::string b = d.start("pane");
  const std::string B = printed(d, "pane");
  ASSERT_FALSE(B.empty()) << d.output();
  // One handle range per program: B's number is its window everywhere.
  EXPECT_GE(std::stoul(B), 0x01000000u);
  EXPECT_EQ(std::stoul(B) % 2, 0u);
  EXPECT_EQ(d.ctl({"win_find", "Pane", "B"}), (std::vector<std::string>{"ok", B, b}));
  const std::string caller = d.start("caller");
  EXPECT_EQ(d.exit_code(caller), 0) << d.output();
  // The receiver learns the sending program from the platform.
  EXPECT_TRUE(d.said("child: copydata from " + caller)) << d.output();
  EXPECT_TRUE(d.said("child: shell " + A + " pid " + a)) << d.output();
  EXPECT_TRUE(d.said("child: note 11"));
  EXPECT_TRUE(d.said("child: screen note 11"));
  ASSERT_EQ(d.ctl({"wait-idle"}), (std::vector<std::string>{"ok"})) << d.output();
  EXPECT_EQ(d.ctl({"win_info", B})[5], "0 100 240 200");
  EXPECT_EQ(d.ctl({"pixel", "120", "150"})[1], "0xF800");
  EXPECT_EQ(d.ctl({"pixel", "120", "50"})[1], "0x001F");

  // A text pointer that names nothing in B's program is never followed
  // there, sent or posted: B lives on with its title.
  ASSERT_EQ(d.ctl({"msg_send", "1", B, "12", "0", "0x12345678"})[0], "ok");
  ASSERT_EQ(d.ctl({"msg_post", B, "12", "0", "0x12345678"})[0], "ok");
  ASSERT_EQ(d.ctl({"msg_post", B, "13", "8", "0x12345678"})[0], "ok");  // WM_GETTEXT
  ASSERT_EQ(d.ctl({"wait-idle"})[0], "ok");
  EXPECT_TRUE(d.running(b));
  EXPECT_EQ(d.ctl({"win_find", "Pane", "B"}), (std::vector<std::string>{"ok", B, b}));

  EXPECT_EQ(d.exit_code(d.start("quit-pane")), 0);
  EXPECT_EQ(d.exit_code(b), 0) << d.output();
  EXPECT_TRUE(d.said("child: quit"));
  EXPECT_TRUE(d.said("child: painted 100 200")) << d.output();
  ASSERT_EQ(d.ctl({"wait-idle"})[0], "ok");
  EXPECT_EQ(d.ctl({"pixel", "120", "150"})[1], "0x001F");
  EXPECT_EQ(d.ctl({"win_list"}), (std::vector<std::string>{"ok", A}));
}

// Input a program took in and has not handled keeps wait-idle from
// answering, so the device clock does not move on past it; so does work
// due on the device clock, from its time until it is marked done or a
// device second late. A program ended with its marks holds nobody.
TEST(CehostdMessages, WaitIdleWaitsForInputAProgramIsStillHandling) {
  Device d(true);
  const std::string busy = d.start("busy");
  ASSERT_TRUE(d.said("child: busy")) << d.output();
  // Idle only where the program's marks lapsed, which it tells.
  const bool idle = d.ctl({"wait-idle", "300"})[0] != "err";
  EXPECT_TRUE(!idle || d.said("child: held up")) << d.output();
  ASSERT_EQ(d.ctl({"terminate", busy, "5"})[0], "ok");
  EXPECT_EQ(d.exit_code(busy), 5);
  EXPECT_EQ(d.ctl({"wait-idle", "500"})[0], "ok") << "the ended program's mark stayed";

  const std::string due = d.start("due");
  ASSERT_TRUE(d.said("child: due")) << d.output();
  struct Step {
    const char* advance;
    const char* idle;  // wait-idle's answer after it
  };
  for (const Step& s : {Step{"0", "ok"}, Step{"499", "ok"}, Step{"1", "err"}, Step{"999", "err"},
                        Step{"1", "ok"}}) {
    SCOPED_TRACE(s.advance);
    ASSERT_EQ(d.ctl({"clock", "advance", s.advance})[0], "ok");
    EXPECT_EQ(d.ctl({"wait-idle", "300"})[0], s.idle);
  }
  ASSERT_EQ(d.ctl({"terminate", due, "5"})[0], "ok");
  EXPECT_EQ(d.exit_code(due), 5);
}

// A thread the clock's step wakes, and one it wakes in turn, keep
// wait-idle from answering until each is back in a wait, though their work
// takes host time and their program has no window to ask.
TEST(CehostdMessages, WaitIdleWaitsForTheWorkAClockStepSetGoing) {
  Device d(true);
  d.start("sleep-work");
  ASSERT_TRUE(d.said("child: sleeping")) << d.output();
  ASSERT_EQ(d.ctl({"clock", "waiters", "1"})[0], "ok");
  ASSERT_EQ(d.ctl({"clock", "advance", "499"})[0], "ok");
  ASSERT_EQ(d.ctl({"wait-idle", "3000"})[0], "ok");
  EXPECT_FALSE(fs::exists(d.root() / "Windows" / "woken-1"));
  ASSERT_EQ(d.ctl({"clock", "advance", "1"})[0], "ok");
  ASSERT_EQ(d.ctl({"wait-idle", "3000"})[0], "ok");
  EXPECT_TRUE(fs::exists(d.root() / "Windows" / "woken-1"));
  EXPECT_TRUE(fs::exists(d.root() / "Windows" / "woken-2"));
}

// Another program's post to a window the moment it is known goes into its
// program's ring, the way later posts go: none overtakes another.
TEST(CehostdMessages, AWindowIsKnownOnlyOnceItsProgramReadsItsRing) {
  Device d(false);
  EXPECT_EQ(d.exit_code(d.start("ring-first")), 0)
      << "2: another first window, 3: the post went around the ring\n"
      << d.output();
}

// A burst of posts larger than B's ring all reach B in order (those past
// the ring's room through the broker), the last one painting B green.
TEST(CehostdMessages, BurstOfPostsReachesTheOtherProgramBeforeWaitIdle) {
  Device d(false);
  ASSERT_FALSE(d.start("pane").empty());
  ASSERT_FALSE(printed(d, "pane").empty());
  ASSERT_EQ(d.ctl({"wait-idle"})[0], "ok");
  EXPECT_EQ(d.exit_code(d.start("flood")), 0) << d.output();
  ASSERT_EQ(d.ctl({"wait-idle", "10000"})[0], "ok") << d.output();
  EXPECT_EQ(d.ctl({"pixel", "120", "150"}), (std::vector<std::string>{"ok", "0x07E0"}));
  EXPECT_TRUE(d.said("child: flooded in order")) << d.output();
}

// B over a full-screen A: the pen reaches B in its client coordinates,
// keys the front window, the snapshot after wait-idle shows B over A, and
// hiding B from outside has A repaint exactly B's rectangle.
TEST(CehostdMessages, PenKeysSnapshotAndRepaintAcrossPrograms) {
  Device d(false);
  ASSERT_FALSE(d.start("screen").empty());
  ASSERT_FALSE(printed(d, "screen").empty());
  ASSERT_FALSE(d.start("pane").empty());
  const std::string B = printed(d, "pane");
  ASSERT_EQ(d.ctl({"tap", "120", "150"})[0], "ok");
  EXPECT_TRUE(d.said("child: tap 120 127")) << d.output();
  ASSERT_EQ(d.ctl({"key", "0x41"})[0], "ok");
  EXPECT_TRUE(d.said("child: key 65")) << d.output();
  ASSERT_EQ(d.ctl({"wait-idle", "5000"})[0], "ok");
  const std::string png = (d.root().parent_path() / "x.png").string();
  ASSERT_EQ(d.ctl({"snap", png})[0], "ok");
  std::vector<uint16_t> px;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(ce::read_png_565(png, &px, &w, &h));
  ASSERT_EQ(w * h, 240 * 320);
  // The whole picture: A's strip above, B below.
  const auto strip = px.begin() + 23 * 240;
  EXPECT_EQ(std::count(px.begin(), strip, uint16_t{0x001F}), 23 * 240);
  EXPECT_EQ(std::count(strip, px.end(), uint16_t{0xF800}), 297 * 240);
  // B takes the pen with SetCapture: a tap over A reaches B until released.
  ASSERT_EQ(d.ctl({"key", "0x43"})[0], "ok");
  ASSERT_TRUE(d.said("child: key 67"));
  ASSERT_EQ(d.ctl({"wait-idle"})[0], "ok");
  ASSERT_EQ(d.ctl({"tap", "120", "10"})[0], "ok");
  EXPECT_TRUE(d.said("child: tap 120 -13")) << d.output();
  ASSERT_EQ(d.ctl({"key", "0x52"})[0], "ok");
  ASSERT_EQ(d.ctl({"wait-idle"})[0], "ok");
  ASSERT_EQ(d.ctl({"tap", "120", "11"})[0], "ok");
  ASSERT_EQ(d.ctl({"wait-idle"})[0], "ok");
  EXPECT_EQ(d.output().find("child: tap 120 -12"), std::string::npos);
  const size_t before = count(d.output(), "child: painted 23 320");
  ASSERT_EQ(d.ctl({"win_show", B, "0"})[0], "ok");
  EXPECT_TRUE(said_times(d, "child: painted 23 320", before + 1)) << d.output();
  ASSERT_EQ(d.ctl({"wait-idle"})[0], "ok");
  EXPECT_EQ(d.ctl({"pixel", "120", "150"})[1], "0x001F");
  EXPECT_EQ(d.ctl({"pixel", "0", "22"})[1], "0x001F");
}

// Hot key 240 registered with MOD_KEYUP: a hold gives the press and its
// repeats, then one release; another program sees the key down meanwhile.
TEST(CehostdMessages, HotKeyHoldRepeatsAndReleasesWhileKeyStateIsShared) {
  Device d(true);
  ASSERT_FALSE(d.start("pane").empty());
  ASSERT_FALSE(printed(d, "pane").empty());
  const std::string watcher = d.start("keywatch");
  ASSERT_TRUE(d.said("child: watching keys"));
  ASSERT_EQ(d.ctl({"key", "0xF0", "down"})[0], "ok");
  EXPECT_TRUE(d.said("child: key down seen"));
  ASSERT_EQ(d.ctl({"key", "0xF0", "up"})[0], "ok");
  EXPECT_EQ(d.exit_code(watcher), 0);
  EXPECT_TRUE(d.said("child: hotkey 240 presses 1 released")) << d.output();
  // 2000 ms on the device clock: the press, repeats from 500 ms every 100 ms;
  // a program polling the key every 100 ms meanwhile sees it down at each
  // step (500 ms, then 15 of 100 ms) and up after the release.
  ASSERT_FALSE(d.start("keypoll").empty());
  ASSERT_TRUE(d.said("child: polling"));
  ASSERT_EQ(d.ctl({"key", "0xF0", "hold", "2000"})[0], "ok");
  EXPECT_TRUE(d.said("child: hotkey 240 presses 17 released")) << d.output();
  ASSERT_EQ(d.ctl({"clock", "advance", "100"})[0], "ok");
  EXPECT_TRUE(d.said("child: polled down 16")) << d.output();
  // The hot key never reached the window as a key.
  EXPECT_EQ(d.output().find("child: key 240"), std::string::npos);
  EXPECT_EQ(d.ctl({"key", "0x100"})[0], "err");
}

// A sender killed while B serves its send: B's reply is dropped and nothing
// stays pending. A receiver killed under a send: the sender gets 1400.
TEST(CehostdMessages, SendsEndWithTheProgramsAtEitherEnd) {
  Device d(false);
  const std::string b = d.start("pane");
  ASSERT_FALSE(printed(d, "pane").empty());
  const std::string s1 = d.start("slow-sender");
  ASSERT_TRUE(said_times(d, "child: slow\n", 1));
  ASSERT_EQ(d.ctl({"terminate", s1, "9"})[0], "ok");
  ASSERT_EQ(d.exit_code(s1), 9);
  EXPECT_EQ(d.exit_code(d.start("release")), 0);
  EXPECT_TRUE(d.said("child: slow done 0"));
  EXPECT_EQ(d.ctl({"wait-idle"})[0], "ok") << d.output();
  const std::string s2 = d.start("slow-sender");
  ASSERT_TRUE(said_times(d, "child: slow\n", 2));
  ASSERT_EQ(d.ctl({"terminate", b, "9"})[0], "ok");
  EXPECT_EQ(d.exit_code(s2), 14) << d.output();
}

TEST(CehostdMessages, CardChangesAreToldToEveryWindow) {
  Device d(false);
  ASSERT_FALSE(d.start("pane").empty());
  ASSERT_FALSE(printed(d, "pane").empty());
  ASSERT_EQ(d.ctl({"card", "out"})[0], "ok");
  EXPECT_TRUE(d.said("child: card 0x503"));
  EXPECT_TRUE(d.said("child: card remove"));
  EXPECT_TRUE(d.said("child: card change 0x8004"));  // WM_DEVICECHANGE, removal complete
  ASSERT_EQ(d.ctl({"card", "in"})[0], "ok");
  EXPECT_TRUE(d.said("child: card 0x502"));
  EXPECT_TRUE(d.said("child: card insert"));
  EXPECT_TRUE(d.said("child: card change 0x8000"));  // arrival
  // No change, no message.
  ASSERT_EQ(d.ctl({"card", "in"})[0], "ok");
  ASSERT_EQ(d.ctl({"wait-idle"})[0], "ok");
  EXPECT_EQ(count(d.output(), "child: card 0x502"), 1u);
}

// cectl plays a script of the input runner's language against the device;
// a script that does not parse runs nothing.
TEST(CehostdMessages, CectlScriptTapsChecksPixelsAndSnaps) {
  Device d(false);
  ASSERT_FALSE(d.start("screen").empty());
  ASSERT_FALSE(printed(d, "screen").empty());
  ASSERT_FALSE(d.start("pane").empty());
  ASSERT_FALSE(printed(d, "pane").empty());
  const fs::path dir = d.root().parent_path();
  const fs::path script = dir / "s.txt";
  std::ofstream(script) << "# B over A\ntap 120 150; idle\nexpect-pixel 120 150 #FF0000\n"
                           "expect-pixel 120 10 0x001F\nkey down 0x41; key up 0x41\n"
                           "drag 10 30 100 200 4\nidle\nsnap shot\n";
  ::setenv("TREK_SNAPSHOT_DIR", (dir / "snaps").c_str(), 1);
  EXPECT_EQ(d.cectl({"script", script.string()}), 0) << d.output();
  EXPECT_TRUE(fs::exists(dir / "snaps" / "shot.png"));
  EXPECT_TRUE(d.said("child: tap 120 127"));
  EXPECT_TRUE(d.said("child: key 65"));
  EXPECT_TRUE(d.said("child: tap 10 7"));
  // A failing check names its line.
  std::ofstream(script) << "expect-pixel 120 150 #0000FF\n";
  EXPECT_EQ(d.cectl({"script", script.string()}), 1);
  // Nothing of a script that does not parse runs.
  std::ofstream(script) << "tap 1 30\nbogus 1\n";
  EXPECT_EQ(d.cectl({"script", script.string()}), 2);
  ASSERT_EQ(d.ctl({"wait-idle"})[0], "ok");
  EXPECT_EQ(d.output().find("child: tap 1 7"), std::string::npos);
  ::unsetenv("TREK_SNAPSHOT_DIR");
}

// The display setting sizes the shared screen: a program filling the screen
// GetSystemMetrics gives reaches its far corner, and snapshots are as wide.
TEST(CehostdMessages, ScreenFollowsTheDisplaySetting) {
  ::setenv("TREK_SCREEN", "320x240", 1);
  Device d(false);
  ::unsetenv("TREK_SCREEN");
  ASSERT_FALSE(d.start("wide").empty());
  ASSERT_FALSE(printed(d, "wide").empty()) << d.output();
  ASSERT_EQ(d.ctl({"wait-idle"})[0], "ok") << d.output();
  EXPECT_EQ(d.ctl({"pixel", "319", "239"}), (std::vector<std::string>{"ok", "0x001F"}));
  EXPECT_EQ(d.ctl({"pixel", "0", "0"}), (std::vector<std::string>{"ok", "0x001F"}));
  EXPECT_EQ(d.ctl({"pixel", "100", "240"})[0], "err");
  EXPECT_EQ(d.ctl({"pixel", "320", "0"})[0], "err");
  const fs::path png = d.root().parent_path() / "wide.png";
  ASSERT_EQ(d.ctl({"snap", png.string()})[0], "ok");
  std::vector<uint16_t> px;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(ce::read_png_565(png.string(), &px, &w, &h));
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  EXPECT_EQ(std::count(px.begin(), px.end(), uint16_t{0x001F}), 320 * 240);
}

// A script's answer reaches the program whose box is open (woken in its own
// loop), or the next box any program asks; one answer serves one box.
TEST(CehostdMessages, CectlScriptAnswersAnotherProgramsMessageBox) {
  Device d(false);
  ASSERT_FALSE(d.start("asker").empty());
  const std::string w = printed(d, "asker open");
  ASSERT_FALSE(w.empty()) << d.output();
  ASSERT_EQ(d.ctl({"wait-idle"})[0], "ok") << d.output();
  EXPECT_EQ(d.output().find("child: asker box"), std::string::npos);  // the drawn box waits
  const fs::path script = d.root().parent_path() / "answer.txt";
  std::ofstream(script) << "answer no\n";
  EXPECT_EQ(d.cectl({"script", script.string()}), 0) << d.output();
  EXPECT_TRUE(d.said("child: asker box 7")) << d.output();
  // Given before the box (1029 asks one): the next one takes it, the one
  // after gets its default.
  std::ofstream(script) << "answer cancel; idle\n";
  EXPECT_EQ(d.cectl({"script", script.string()}), 0) << d.output();
  ASSERT_EQ(d.ctl({"msg_post", w, "1029", "0", "0"})[0], "ok");
  EXPECT_TRUE(d.said("child: asker box 2")) << d.output();
  ASSERT_EQ(d.ctl({"msg_post", w, "1029", "0", "0"})[0], "ok");
  EXPECT_TRUE(d.said("child: asker box 1")) << d.output();
  // An answer that names no button runs nothing.
  std::ofstream(script) << "answer maybe\n";
  EXPECT_EQ(d.cectl({"script", script.string()}), 2);
}
