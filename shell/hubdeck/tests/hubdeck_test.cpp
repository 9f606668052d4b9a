// The shell as the device's program under the broker daemon: HubdeckV over
// a device root with "Unit.xml" and "Startup.xml" brings its GUI kit up,
// whose main screen starts the probe application in a slot at its first
// tick; the shell answers its requests, frees the slot when it ends and
// starts it again at "SHRestartApp". Every wait is bounded.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ce/bytes.h"
#include "device.h"

namespace {

namespace fs = std::filesystem;
using device_test::Device;

void Write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// The shell and the probe ("\Windows\Slotprobe", application 140) on the
// device, with the unit's further applications and the start-up list.
void Install(Device& d, const std::string& moreApplications, const std::string& startup) {
  const fs::path win = d.root() / "Windows";
  fs::copy_file(device_test::bin_dir() + "/HubdeckV", win / "HubdeckV.exe");
  fs::copy_file(device_test::bin_dir() + "/HubdeckV.pgf", win / "HubdeckV.pgf");
  fs::create_directories(win / "Slotprobe");
  fs::create_directories(d.root() / "hdd" / "APP");
  fs::create_directories(d.root() / "hdd" / "Sys" / "USBTrans");
  fs::copy_file(device_test::bin_dir() + "/shell_slotprobe", win / "Slotprobe" / "slotprobe.exe");
  Write(win / "Unit.xml",
        "<?xml version=\"1.0\"?><TolvanexGPS><ModelName>Ranger</ModelName>"
        "<Application ID=\"140\"><FileName>slotprobe.exe</FileName>"
        "<Path>\\Windows\\Slotprobe</Path></Application>" +
            moreApplications + "</TolvanexGPS>");
  Write(win / "Hubdeck" / "Startup.xml", "<Shell>" + startup + "</Shell>");
}

class ShellDevice : public ::testing::Test {
 protected:
  ShellDevice() {
    // The USB function controller offers a serial and a network client.
    Write(d_.root() / "Windows" / "Registry.seed",
          "TrekRegistry 1\n[HKEY_LOCAL_MACHINE\\Drivers\\USB\\FunctionDrivers\\Serial_Class]\n"
          "[HKEY_LOCAL_MACHINE\\Drivers\\USB\\FunctionDrivers\\RNDIS]\n[End]\n");
    Install(d_,
            "<Application ID=\"141\"><FileName>gone.exe</FileName><Path>\\..\\x</Path>"
            "</Application>",
            "<Application ID=\"141\"/><Application ID=\"140\"/>");
  }

  // Lines of `ps` naming the program.
  std::vector<std::string> Processes(const std::string& name) {
    std::vector<std::string> found;
    for (const auto& line : d_.ctl({"ps"}))
      if (line.find(name) != std::string::npos) found.push_back(line);
    return found;
  }

  // The probe's screen requests show the shell's screens until they are
  // left: Escape whenever the shell is in front, until `done` was said
  // `times` times.
  bool LeaveScreensUntil(const std::string& done, size_t times = 1) {
    auto count = [&] {
      const std::string out = d_.output();
      size_t n = 0;
      for (size_t at = out.find(done); at != std::string::npos; at = out.find(done, at + 1)) ++n;
      return n;
    };
    for (int i = 0; i < 2000 && count() < times; ++i) {
      const auto shell = d_.ctl({"win_find", "Shell", "Hubdeck"});
      const auto front = d_.ctl({"win_foreground"});
      if (shell.size() >= 2 && front.size() >= 2 && front[1] == shell[1] && i % 20 == 0)
        d_.ctl({"key", "27"});
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return count() >= times;
  }

  Device d_{false};
};

TEST_F(ShellDevice, StartsTheListInSlotsAnswersRequestsAndRestartsTheApplication) {
  // On battery: on external power in USB mode 0 the list waits for a restart.
  ASSERT_EQ(d_.ctl({"ac", "off"})[0], "ok");
  ASSERT_EQ(d_.ctl({"start", "\\Windows\\HubdeckV.exe"})[0], "ok");
  ASSERT_TRUE(d_.said("HubdeckV: running")) << d_.output();
  EXPECT_TRUE(d_.said("HubdeckV: USB clients 1")) << d_.output();
  // Its start rewrote "Unit.xml" with the serial number's check digit and
  // wrote the identity file the PC companion reads.
  auto read = [](const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream text;
    text << f.rdbuf();
    return text.str();
  };
  const std::string unit = read(d_.root() / "Windows" / "Unit.xml");
  EXPECT_EQ(unit.rfind("<?xml version='1.0' encoding='windows-1252'?>\r\n", 0), 0u) << unit;
  EXPECT_NE(unit.find("<SerialNumber>0001234567895</SerialNumber>"), std::string::npos) << unit;
  EXPECT_NE(unit.find("<Application ID=\"140\">"), std::string::npos) << unit;
  EXPECT_FALSE(fs::exists(d_.root() / "Windows" / "UnitOut.xml"));
  const std::string id = read(d_.root() / "hdd" / "Sys" / "USBTrans" / "Unit_ID.dat");
  EXPECT_EQ(id.rfind("Model name=Ranger\r\n", 0), 0u) << id;
  EXPECT_NE(id.find("\r\nSerial number=0001234567895\r\n"), std::string::npos) << id;
  // The probe starts in the first slot (the application outside the root
  // is refused and takes none) and all its requests are answered.
  ASSERT_TRUE(d_.said("slotprobe: slot 0 run 1")) << d_.output();
  ASSERT_TRUE(LeaveScreensUntil("slotprobe: answered")) << d_.output();
  // Its calibration request ran the touch calibration, whose text the
  // shell keeps in its data file.
  EXPECT_TRUE(d_.said("HubdeckV: touch calibrated")) << d_.output();
  std::ifstream data(d_.root() / "Windows" / "Hubdeck" / "Hubdeck.dat", std::ios::binary);
  std::stringstream bytes;
  bytes << data.rdbuf();
  std::string wide;
  for (char c : std::string("512,512 112,112")) wide += std::string{c, '\0'};
  EXPECT_NE(bytes.str().find(wide), std::string::npos);
  // Its hidden-menu request laid the menu's items over the option buttons:
  // with the shell in front, a tap on the last ("Calibrate") calibrates.
  const auto shell = d_.ctl({"win_find", "Shell", "Hubdeck"});
  ASSERT_GE(shell.size(), 2u);
  ASSERT_EQ(d_.ctl({"win_show", shell[1], "1"})[0], "ok");
  ASSERT_EQ(d_.ctl({"win_raise", shell[1]})[0], "ok");
  const std::string snaps = device_test::bin_dir() + "/../shell";
  fs::create_directories(snaps);
  // Until the kit has drawn the list: a row's frame and its white inside.
  auto pixel = [&](int x, int y) {
    const auto p = d_.ctl({"pixel", std::to_string(x), std::to_string(y)});
    return p.size() == 2 ? p[1] : "";
  };
  for (int i = 0; i < 1000 && !(pixel(1, 67) == "0x0000" && pixel(120, 80) == "0xFFFF"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(pixel(120, 80), "0xFFFF");
  EXPECT_EQ(d_.ctl({"snap", snaps + "/hidden_menu.png"})[0], "ok");
  ASSERT_EQ(d_.ctl({"tap", "120", "269"})[0], "ok");
  auto calibrations = [&] {
    const std::string all = d_.output();
    size_t n = 0;
    for (size_t at = all.find("touch calibrated"); at != std::string::npos;
         at = all.find("touch calibrated", at + 1))
      ++n;
    return n;
  };
  for (int i = 0; i < 1000 && calibrations() < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(calibrations(), 2u) << d_.output();
  // A first start: the summary file says the factory settings were read.
  std::ifstream summary(d_.root() / "hdd" / "APP" / "ovnsyssettings.dat", std::ios::binary);
  char first[4] = {};
  ASSERT_TRUE(summary.read(first, 4)) << "no summary file";
  EXPECT_EQ(std::string(first, 4), std::string("\x04\0\0\0", 4));
  // The shell is the first process, the probe the second: it ended well.
  ASSERT_EQ(Processes("slotprobe.exe").size(), 1u);
  EXPECT_EQ(d_.exit_code(std::to_string(0x40000002u)), 0) << d_.output();
  // Once it ended its slot is free again: the restart starts it in slot 0.
  ASSERT_EQ(d_.ctl({"start", "\\Windows\\Slotprobe\\slotprobe.exe", "restart"})[0], "ok");
  ASSERT_TRUE(d_.said("slotprobe: slot 0 run 2")) << d_.output();
  EXPECT_TRUE(LeaveScreensUntil("slotprobe: answered", 2)) << d_.output();
  EXPECT_EQ(d_.exit_code(std::to_string(0x40000004u)), 0) << d_.output();
  // The shell's own window is on the device.
  EXPECT_EQ(d_.ctl({"win_find", "Shell", "Hubdeck"})[0], "ok");
  EXPECT_EQ(Processes("HubdeckV.exe").size(), 1u);
  EXPECT_NE(Processes("HubdeckV.exe")[0].find(" running "), std::string::npos);
}

TEST_F(ShellDevice, WithoutTheToolbarDriverTheShellRunsWithoutAToolbar) {
  ASSERT_EQ(d_.ctl({"ac", "off"})[0], "ok");
  ASSERT_EQ(d_.ctl({"start", "\\Windows\\HubdeckV.exe"})[0], "ok");
  ASSERT_TRUE(d_.said("HubdeckV: running")) << d_.output();
  EXPECT_TRUE(d_.said("HubdeckV: no toolbar")) << d_.output();
  EXPECT_TRUE(LeaveScreensUntil("slotprobe: answered")) << d_.output();
}

// The device's drivers served by the device host, named for the device's
// programs before the daemon starts.
class DeviceHostSetting {
 public:
  DeviceHostSetting() {
    ::setenv("TREK_DEVICEHOST", "1", 1);
    ::setenv("TREK_DRIVER_DIR", QUICKBAR_DRIVER_DIR, 1);
  }
  ~DeviceHostSetting() {
    ::unsetenv("TREK_DEVICEHOST");
    ::unsetenv("TREK_DRIVER_DIR");
  }
};

class ShellToolbar : public ::testing::Test {
 protected:
  DeviceHostSetting host_;
  Device d_{false};
};

TEST_F(ShellToolbar, OpensTheToolbarAtStartAndALanguageRequestChangesTheFontsOnTheGuiThread) {
  Install(d_, "", "<Application ID=\"140\" Parameters=\"greek\"/>");
  fs::copy_file(device_test::bin_dir() + "/devicehost", d_.root() / "Windows" / "devicehost.exe");
  ASSERT_EQ(d_.ctl({"ac", "off"})[0], "ok");
  ASSERT_EQ(d_.ctl({"start", "\\Windows\\devicehost.exe"})[0], "ok");
  ASSERT_EQ(d_.ctl({"start", "\\Windows\\HubdeckV.exe"})[0], "ok");
  // The driver is registered with the device host and told link mode 0
  // before the loop runs.
  ASSERT_TRUE(d_.said("HubdeckV: running")) << d_.output();
  const std::string out = d_.output();
  EXPECT_NE(out.find("HubdeckV: toolbar link mode 0"), std::string::npos) << out;
  EXPECT_LT(out.find("HubdeckV: toolbar link mode 0"), out.find("HubdeckV: running")) << out;
  EXPECT_EQ(out.find("no toolbar"), std::string::npos) << out;
  // The application's language request is answered on the dispatcher's
  // thread; the fonts change on the GUI thread, through the window.
  EXPECT_TRUE(d_.said("HubdeckV: fonts greek")) << d_.output();
  // The probe, the third program after the device host and the shell.
  EXPECT_EQ(d_.exit_code(std::to_string(0x40000003u)), 0) << d_.output();
}

// The programs' text journals in a folder of the test's own, set before
// the broker starts: the programs take it from the broker's environment.
class JournalFolder {
 public:
  JournalFolder()
      : path_(fs::temp_directory_path() / ("hubdeck-journal-" + std::to_string(::getpid()) + "-" +
                                           std::to_string(counter_++))) {
    fs::remove_all(path_);
    fs::create_directories(path_);
    ::setenv("TREK_TEXT_JOURNAL", path_.c_str(), 1);
  }
  ~JournalFolder() {
    ::unsetenv("TREK_TEXT_JOURNAL");
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  static inline int counter_ = 0;
};

// The shell under the virtual clock with the probe showing a window
// ("window", or "hang": it stops answering at the suspend notice).
class ShellPower : public ::testing::Test {
 protected:
  void Start(const std::string& mode) {
    Install(d_, "", "<Application ID=\"140\" Parameters=\"" + mode + "\"/>");
    ASSERT_EQ(d_.ctl({"ac", "off"})[0], "ok");
    ASSERT_EQ(d_.ctl({"start", "\\Windows\\HubdeckV.exe"})[0], "ok");
    ASSERT_TRUE(d_.said("HubdeckV: running")) << d_.output();
    // The start-up list comes 600 ms after the loop.
    ASSERT_TRUE(SaidWhileTicking("slotprobe: window")) << d_.output();
  }
  // Moves the device's clock 100 ms at a time (its threads' timed waits
  // run on), each step waiting for the programs to have handled what came
  // due in it (bounded): the ticks they print are those their timers came
  // due at, and a slow host moves no timer past what they did.
  void Tick(int steps = 1) {
    for (int i = 0; i < steps; ++i) {
      d_.ctl({"clock", "advance", "100"});
      d_.ctl({"wait-idle", "2000"});
    }
  }
  // Ticks until the text was said; bounded.
  bool SaidWhileTicking(const std::string& text) {
    for (int i = 0; i < 400; ++i) {
      if (d_.output().find(text) != std::string::npos) return true;
      Tick();
    }
    return false;
  }
  // Posts the registered suspend request to the shell's window.
  void AskSuspend() {
    const auto id = d_.ctl({"msg_register", "BRENLO_SUSPEND"});
    const auto shell = d_.ctl({"win_find", "Shell", "Hubdeck"});
    ASSERT_GE(id.size(), 2u);
    ASSERT_GE(shell.size(), 2u);
    ASSERT_EQ(d_.ctl({"msg_post", shell[1], id[1], "0", "0"})[0], "ok");
  }
  std::string Checkpoint() {
    std::ifstream in(d_.root() / "hdd" / "ovnCheckPoint.txt", std::ios::binary);
    if (!in) return "<none>";
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  // Whether the checkpoint appears within `ms` of host time.
  bool CheckpointWritten(int ms = 10000) {
    for (int i = 0; i < ms / 5; ++i) {
      if (Checkpoint() != "<none>") return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  std::string Reboots() { return d_.ctl({"reboots"})[1]; }
  // The shell's kit journal now, one "control<TAB>text" line per text it
  // shows (and "screen TYPE#ID" lines, top first); empty when it wrote
  // none in time.
  std::vector<std::string> ShellTexts() {
    if (journalMessage_.empty()) {
      const auto id = d_.ctl({"msg_register", "TrekTextJournal"});
      if (id.size() < 2) return {};
      journalMessage_ = id[1];
    }
    const fs::path file = journal_.path() / "HubdeckV.exe.txt";
    std::error_code ec;
    fs::remove(file, ec);
    if (d_.ctl({"msg_post", "65535", journalMessage_, "0", "0"}).empty()) return {};
    for (int i = 0; i < 200 && !fs::exists(file, ec); ++i)
      if (d_.ctl({"wait-idle", "100"}).empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with("screen ")) out.push_back(line);
      const size_t tab = line.find('\t');
      if (line.starts_with("text ") && tab != std::string::npos)
        out.push_back(line.substr(tab + 1));
    }
    return out;
  }
  // Whether the shell shows `text` drawn by a control of type `control`
  // ("" any).
  static bool HasText(const std::vector<std::string>& texts, const std::string& text,
                      const std::string& control = "") {
    for (const std::string& t : texts) {
      const size_t tab = t.find('\t');
      if (tab == std::string::npos || t.substr(tab + 1) != text) continue;
      if (control.empty() || t.starts_with(control + "#")) return true;
    }
    return false;
  }
  static std::string Lines(const std::vector<std::string>& texts) {
    std::string all;
    for (const std::string& t : texts) all += t + "\n";
    return all;
  }

  JournalFolder journal_;  // before the device: its broker takes the setting
  Device d_{true};
  std::string journalMessage_;
};

TEST_F(ShellPower, SuspendTellsTheApplicationWritesTheCheckpointAndSleepsUntilResume) {
  Start("window");
  // The main screen's first tick started the applications and hid the
  // shell's window.
  const auto shell = d_.ctl({"win_find", "Shell", "Hubdeck"});
  ASSERT_GE(shell.size(), 2u);
  const auto info = d_.ctl({"win_info", shell[1]});
  ASSERT_GE(info.size(), 7u);
  EXPECT_EQ(info[6], "0");
  // The power controller's start switched the power-off countdown on and
  // restarted it.
  auto upd = d_.ctl({"upd0"});
  ASSERT_EQ(upd.size(), 6u);
  EXPECT_EQ(upd[1], "1");
  EXPECT_EQ(upd[3], "1");
  AskSuspend();
  ASSERT_TRUE(d_.said("slotprobe: notice 10")) << d_.output();
  ASSERT_TRUE(CheckpointWritten()) << d_.output();
  EXPECT_EQ(Checkpoint(), "Suspend checkpoint written.");
  // On battery the device sleeps: no reboot, the shell blocked until resume.
  EXPECT_EQ(Reboots(), "0");
  EXPECT_EQ(d_.output().find("HubdeckV: resumed"), std::string::npos);
  // Asleep, the countdown is off and was restarted once more.
  EXPECT_EQ(d_.ctl({"upd0"})[1], "0");
  EXPECT_EQ(d_.ctl({"upd0"})[3], "2");
  ASSERT_EQ(d_.ctl({"resume"})[0], "ok");
  ASSERT_TRUE(d_.said("HubdeckV: resumed")) << d_.output();
  EXPECT_EQ(d_.ctl({"upd0"})[1], "1");
  // The next poll passes the resume on to every window.
  EXPECT_TRUE(SaidWhileTicking("slotprobe: notice 11")) << d_.output();
}

// The timers belong to the navigation application's profile, which sends
// them at each of its starts; the setters act only on a change, so the
// shell's start clears them and a period equal to the stored one still
// reaches the power-off driver.
TEST_F(ShellPower, ThePowerOffTimerSentAtTheApplicationsStartReachesTheDriverThoughStored) {
  // The data file of an earlier start: the factory marker (7) and a
  // five-minute power-off timer (11).
  std::string data;
  for (const auto& [id, value] : {std::pair<uint32_t, uint32_t>{7, 0}, {11, 300000}}) {
    uint8_t record[12];
    ce::put_le32(record, id);
    ce::put_le32(record + 4, 4);
    ce::put_le32(record + 8, value);
    data.append(reinterpret_cast<const char*>(record), sizeof record);
  }
  Install(d_, "", "<Application ID=\"140\" Parameters=\"timers\"/>");
  Write(d_.root() / "Windows" / "Hubdeck" / "Hubdeck.dat", data);
  ASSERT_EQ(d_.ctl({"ac", "off"})[0], "ok");
  ASSERT_EQ(d_.ctl({"start", "\\Windows\\HubdeckV.exe"})[0], "ok");
  ASSERT_TRUE(d_.said("HubdeckV: running")) << d_.output();
  ASSERT_TRUE(SaidWhileTicking("slotprobe: timers 0")) << d_.output();
  const auto upd = d_.ctl({"upd0"});
  ASSERT_EQ(upd.size(), 6u);
  EXPECT_EQ(upd[2], "300") << d_.output();
}

TEST_F(ShellPower, HungApplicationIsCutAfterEightSecondsAndExternalPowerReboots) {
  Start("hang");
  // Plugged in while connected to the PC (USB mode 0): a suspend reboots.
  ASSERT_EQ(d_.ctl({"ac", "on"})[0], "ok");
  ASSERT_EQ(d_.ctl({"clock", "advance", "200"})[0], "ok");
  // The shell reads the power change on its window's timer, which waits for
  // an empty queue: the suspend request goes once that tick has run.
  ASSERT_EQ(d_.ctl({"wait-idle", "10000"})[0], "ok");
  AskSuspend();
  ASSERT_TRUE(d_.said("slotprobe: notice 10")) << d_.output();
  // The shell's bounded wait for the notice begins just after the probe
  // got it: a moment for it to start before the clock moves (a late start
  // would only move the cut later).
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(d_.ctl({"clock", "advance", "7900"})[0], "ok");
  EXPECT_FALSE(CheckpointWritten(200));
  ASSERT_EQ(d_.ctl({"clock", "advance", "200"})[0], "ok");
  // A wait that began late under load ends as late: a few more steps.
  for (int i = 0; i < 20 && !CheckpointWritten(100); ++i)
    ASSERT_EQ(d_.ctl({"clock", "advance", "100"})[0], "ok");
  ASSERT_TRUE(CheckpointWritten()) << d_.output();
  // The reboot follows on the shell's thread; the clock keeps moving in case
  // that thread waits on it.
  for (int i = 0; i < 400 && Reboots() == "0"; ++i) {
    if (i % 20 == 19) {
      ASSERT_EQ(d_.ctl({"clock", "advance", "100"})[0], "ok");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  EXPECT_EQ(Reboots(), "1");
}

// The probe as the navigation application (133) in front of the shell,
// whose window is hidden after the main screen's first tick.
class ShellKeys : public ShellPower {
 protected:
  void StartAsNavigation(const std::string& mode = "window") {
    const fs::path win = d_.root() / "Windows";
    Install(d_, "", "<Application ID=\"133\" Parameters=\"" + mode + "\"/>");
    Write(win / "Unit.xml",
          "<?xml version=\"1.0\"?><TolvanexGPS><ModelName>Ranger</ModelName>"
          "<Application ID=\"133\"><FileName>slotprobe.exe</FileName>"
          "<Path>\\Windows\\Slotprobe</Path></Application></TolvanexGPS>");
    // Four backlight levels to step through.
    Write(win / "Hubdeck" / "brightness.dat", "Dimming=10,40\r\nNoDimming=25,50,75,100\r\n");
    ASSERT_EQ(d_.ctl({"ac", "off"})[0], "ok");
    ASSERT_EQ(d_.ctl({"start", "\\Windows\\HubdeckV.exe"})[0], "ok");
    ASSERT_TRUE(d_.said("HubdeckV: running")) << d_.output();
    ASSERT_TRUE(SaidWhileTicking("slotprobe: window")) << d_.output();
    const auto shell = d_.ctl({"win_find", "Shell", "Hubdeck"});
    ASSERT_GE(shell.size(), 2u);
    shell_ = shell[1];
  }
  size_t Count(const std::string& text) {
    size_t n = 0;
    const std::string all = d_.output();
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
    return n;
  }
  std::string shell_;
};

TEST_F(ShellKeys, HeldEnterInTheShellSendsTheNavigationApplicationOneHeldKeyNotice) {
  StartAsNavigation();
  // The shell in front, as while one of its screens shows.
  ASSERT_EQ(d_.ctl({"win_show", shell_, "1"})[0], "ok");
  ASSERT_EQ(d_.ctl({"win_raise", shell_})[0], "ok");
  for (int i = 0; i < 5; ++i) ASSERT_EQ(d_.ctl({"key", "13", "down"})[0], "ok");
  ASSERT_EQ(d_.ctl({"key", "13", "up"})[0], "ok");
  ASSERT_TRUE(SaidWhileTicking("slotprobe: notice 13")) << d_.output();
  for (int i = 0; i < 5; ++i) d_.ctl({"clock", "advance", "100"});
  EXPECT_EQ(Count("slotprobe: notice 13"), 1u) << d_.output();
}

// A pixel of the named image in the shell's pack ("HubdeckV.pgf": a count,
// then 84-byte entries of name, pixel offset, depth, height and width).
std::string PackPixel(const std::string& image, int x, int y) {
  std::ifstream in(device_test::bin_dir() + "/HubdeckV.pgf", std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  const std::string pack = all.str();
  const auto* bytes = reinterpret_cast<const uint8_t*>(pack.data());
  auto le32 = [&](size_t at) { return at + 4 <= pack.size() ? ce::get_le32(bytes + at) : 0u; };
  for (uint32_t i = 0; i < le32(0); ++i) {
    const size_t entry = 4 + 84 * size_t{i};
    if (entry + 84 > pack.size()) break;
    if (std::string(pack.c_str() + entry) != image) continue;
    const size_t at = le32(entry + 64) + 2 * (size_t(y) * (le32(entry + 76) & 0xFFFF) + x);
    if (at + 2 > pack.size()) break;
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%04X", ce::get_le16(bytes + at));
    return hex;
  }
  return "<none>";
}

TEST_F(ShellKeys, TheShellInFrontShowsItsOptionButtonsAndATapOnCalibrateCalibrates) {
  StartAsNavigation();
  ASSERT_EQ(d_.ctl({"win_show", shell_, "1"})[0], "ok");
  ASSERT_EQ(d_.ctl({"win_raise", shell_})[0], "ok");
  for (int i = 0; i < 5; ++i) d_.ctl({"clock", "advance", "100"});
  const std::string snaps = device_test::bin_dir() + "/../shell";
  fs::create_directories(snaps);
  EXPECT_EQ(d_.ctl({"snap", snaps + "/options_menu.png"})[0], "ok");
  // The four buttons wear the pack's face, right of their texts.
  for (int top : {67, 107, 147, 187}) {
    SCOPED_TRACE(top);
    const auto pixel = d_.ctl({"pixel", "225", std::to_string(top + 20)});
    ASSERT_EQ(pixel.size(), 2u);
    EXPECT_EQ(pixel[1], PackPixel("b_Button5.bmp", 225, 20));
  }
  // A tap on "Calibrate" runs the touch calibration.
  ASSERT_EQ(d_.ctl({"tap", "120", "207"})[0], "ok");
  EXPECT_TRUE(SaidWhileTicking("HubdeckV: touch calibrated")) << d_.output();
}

TEST_F(ShellKeys, PowerHotKeyReleaseStepsTheBacklightAndALongHoldTogglesThePowerSwitch) {
  StartAsNavigation();
  const std::string before = d_.ctl({"backlight"})[1];
  // Hot key 240 reaches the shell whichever window is in front.
  ASSERT_EQ(d_.ctl({"key", "240", "down"})[0], "ok");
  ASSERT_EQ(d_.ctl({"key", "240", "up"})[0], "ok");
  std::string after = before;
  for (int i = 0; i < 200 && after == before; ++i) {
    d_.ctl({"clock", "advance", "100"});
    after = d_.ctl({"backlight"})[1];
  }
  EXPECT_NE(after, before) << d_.output();
  for (int i = 0; i < 20; ++i) ASSERT_EQ(d_.ctl({"key", "240", "down"})[0], "ok");
  std::string power = d_.ctl({"pwr1"})[1];
  for (int i = 0; i < 200 && power == "0"; ++i) {
    d_.ctl({"clock", "advance", "100"});
    power = d_.ctl({"pwr1"})[1];
  }
  EXPECT_EQ(power, "1");
  // Its release after the toggle does not step the backlight.
  ASSERT_EQ(d_.ctl({"key", "240", "up"})[0], "ok");
  for (int i = 0; i < 5; ++i) d_.ctl({"clock", "advance", "100"});
  EXPECT_EQ(d_.ctl({"backlight"})[1], after);
}

TEST_F(ShellKeys, LowBatteryWarnsOverTheNavigationApplicationAndEscapeSuspends) {
  StartAsNavigation();
  ASSERT_EQ(d_.ctl({"battery", "5"})[0], "ok");
  ASSERT_TRUE(SaidWhileTicking("HubdeckV: warning sound")) << d_.output();
  // The warning is in front of the navigation application.
  for (int i = 0; i < 5; ++i) d_.ctl({"clock", "advance", "100"});
  EXPECT_EQ(d_.ctl({"win_foreground"})[1], shell_);
  const std::string snaps = device_test::bin_dir() + "/../shell";
  fs::create_directories(snaps);
  EXPECT_EQ(d_.ctl({"snap", snaps + "/low_battery.png"})[0], "ok");
  // A second message while it shows does nothing.
  ASSERT_EQ(d_.ctl({"battery", "4"})[0], "ok");
  for (int i = 0; i < 3; ++i) d_.ctl({"clock", "advance", "100"});
  // Escape answers 0: the device suspends.
  ASSERT_EQ(d_.ctl({"key", "27"})[0], "ok");
  ASSERT_TRUE(SaidWhileTicking("slotprobe: notice 10")) << d_.output();
  ASSERT_TRUE(CheckpointWritten()) << d_.output();
  // One warning up to the suspend: the second message did nothing. (On a
  // loaded host that message can reach the shell only after the warning
  // closed, and with the battery still low it rightly warns again then.)
  EXPECT_EQ(Count("HubdeckV: warning sound"), 1u) << d_.output();
  // Asleep until resumed (the shell is in its suspend call by then).
  for (int i = 0; i < 20; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    d_.ctl({"clock", "advance", "10"});
  }
  ASSERT_EQ(d_.ctl({"resume"})[0], "ok");
  ASSERT_TRUE(d_.said("HubdeckV: resumed")) << d_.output();
}

TEST_F(ShellKeys, HeldEnterClosesTheWarningThenForwardsTheKeyWithoutSuspending) {
  StartAsNavigation();
  ASSERT_EQ(d_.ctl({"battery", "5"})[0], "ok");
  ASSERT_TRUE(SaidWhileTicking("HubdeckV: warning sound")) << d_.output();
  for (int i = 0; i < 3; ++i) d_.ctl({"clock", "advance", "100"});
  for (int i = 0; i < 5; ++i) ASSERT_EQ(d_.ctl({"key", "13", "down"})[0], "ok");
  ASSERT_EQ(d_.ctl({"key", "13", "up"})[0], "ok");
  ASSERT_TRUE(SaidWhileTicking("slotprobe: notice 13")) << d_.output();
  EXPECT_EQ(Count("slotprobe: notice 13"), 1u) << d_.output();
  EXPECT_EQ(d_.output().find("HubdeckV: suspend"), std::string::npos) << d_.output();
}

TEST_F(ShellKeys, PowerKeyCountsDownOverTheApplicationThenEndsItAndPowersOff) {
  StartAsNavigation();
  // Past the power key's quiet time after the start.
  for (int i = 0; i < 32; ++i) d_.ctl({"clock", "advance", "100"});
  ASSERT_EQ(d_.ctl({"msg_post", shell_, std::to_string(0x46A), "0", "0"})[0], "ok");
  for (int i = 0; i < 20; ++i) {
    d_.ctl({"clock", "advance", "100"});
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(d_.ctl({"win_foreground"})[1], shell_);
  const std::string snaps = device_test::bin_dir() + "/../shell";
  fs::create_directories(snaps);
  EXPECT_EQ(d_.ctl({"snap", snaps + "/shutdown_device.png"})[0], "ok");
  EXPECT_EQ(d_.output().find("HubdeckV: power off"), std::string::npos) << d_.output();
  ASSERT_TRUE(SaidWhileTicking("HubdeckV: power off")) << d_.output();
  // The application was asked to end first.
  const std::string out = d_.output();
  EXPECT_LT(out.find("slotprobe: close notice"), out.find("HubdeckV: power off")) << out;
}

TEST_F(ShellKeys, TheCableAsksForTheModeAndConnectToPcEndsTheApplicationForThePcScreen) {
  StartAsNavigation();
  ASSERT_EQ(d_.ctl({"ac", "on"})[0], "ok");
  for (int i = 0; i < 20; ++i) {
    d_.ctl({"clock", "advance", "100"});
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(d_.ctl({"win_foreground"})[1], shell_);
  const std::string snaps = device_test::bin_dir() + "/../shell";
  fs::create_directories(snaps);
  EXPECT_EQ(d_.ctl({"snap", snaps + "/connection_detected_device.png"})[0], "ok");
  // "Connect to PC": the application is asked to end, and link mode 3.
  ASSERT_EQ(d_.ctl({"tap", "120", "140"})[0], "ok");
  ASSERT_TRUE(SaidWhileTicking("HubdeckV: link mode 3")) << d_.output();
  EXPECT_TRUE(SaidWhileTicking("slotprobe: close notice")) << d_.output();
  for (int i = 0; i < 5; ++i) d_.ctl({"clock", "advance", "100"});
  EXPECT_EQ(d_.ctl({"snap", snaps + "/pc_connection_device.png"})[0], "ok");
}

TEST_F(ShellKeys, TheNavigationApplicationsAboutCrossesToTheShellsAboutAndVersionScreens) {
  StartAsNavigation("about");
  ASSERT_TRUE(SaidWhileTicking("slotprobe: about asked 0")) << d_.output();
  auto pixel = [&](int x, int y) {
    const auto p = d_.ctl({"pixel", std::to_string(x), std::to_string(y)});
    return p.size() == 2 ? p[1] : "";
  };
  // Until the about menu shows in front: its Version button's face.
  const std::string face = PackPixel("b_Button8.bmp", 10, 20);
  auto until = [&](const std::function<bool()>& done) {
    for (int i = 0; i < 100 && !done(); ++i) {
      d_.ctl({"clock", "advance", "100"});
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  };
  ASSERT_TRUE(until([&] {
    return d_.ctl({"win_foreground"})[1] == shell_ && pixel(15, 120) == face;
  })) << d_.output();
  const std::string snaps = device_test::bin_dir() + "/../shell";
  fs::create_directories(snaps);
  EXPECT_EQ(d_.ctl({"snap", snaps + "/about_device.png"})[0], "ok");
  // Version: its rows lie where the buttons were.
  ASSERT_EQ(d_.ctl({"tap", "120", "128"})[0], "ok");
  EXPECT_TRUE(until([&] { return pixel(15, 120) != face; })) << d_.output();
  EXPECT_EQ(d_.ctl({"snap", snaps + "/version_device.png"})[0], "ok");
  // Escape goes back to the about menu, a second one back to the
  // application, whose request is then complete. The keys are back on the
  // Version button, which shows so with its lit face; the others do not.
  ASSERT_EQ(d_.ctl({"key", "27"})[0], "ok");
  const std::string lit = PackPixel("b_Button8_h.bmp", 10, 20);
  ASSERT_NE(lit, face);
  EXPECT_TRUE(until([&] { return pixel(15, 120) == lit; })) << d_.output();
  EXPECT_EQ(pixel(15, 180), face);  // Copyright Info
  EXPECT_EQ(d_.ctl({"snap", snaps + "/about_again_device.png"})[0], "ok");
  EXPECT_EQ(d_.output().find("slotprobe: about done"), std::string::npos);
  ASSERT_EQ(d_.ctl({"key", "27"})[0], "ok");
  ASSERT_TRUE(SaidWhileTicking("slotprobe: about done 0")) << d_.output();
  const auto probe = d_.ctl({"win_find", "Slotprobe", "Slotprobe"});
  ASSERT_GE(probe.size(), 2u);
  EXPECT_TRUE(until([&] { return d_.ctl({"win_foreground"})[1] == probe[1]; })) << d_.output();
}

TEST_F(ShellKeys, AnOwnersPhoneTypedOnTheShellsKeyboardIsKeptInTheDataFile) {
  StartAsNavigation("about");
  ASSERT_TRUE(SaidWhileTicking("slotprobe: about asked 0")) << d_.output();
  auto settle = [&] { Tick(4); };
  auto tap = [&](int x, int y) {
    ASSERT_EQ(d_.ctl({"tap", std::to_string(x), std::to_string(y)})[0], "ok");
  };
  auto pixel = [&](int x, int y) {
    const auto p = d_.ctl({"pixel", std::to_string(x), std::to_string(y)});
    return p.size() == 2 ? p[1] : "";
  };
  auto until = [&](const std::function<bool()>& done) {
    for (int i = 0; i < 100 && !done(); ++i) settle();
    return done();
  };
  // Each tap waits for the screen it is meant for, and each key for the
  // text it typed, as the shell's journal gives them (bounded, the clock
  // moving): a tap that came before its screen would land on the one below.
  auto shows = [&](const std::string& text, const std::string& control = "") {
    return until([&] { return HasText(ShellTexts(), text, control); });
  };
  // The about menu by its Version button's face.
  const std::string face = PackPixel("b_Button8.bmp", 10, 20);
  ASSERT_TRUE(until([&] {
    return d_.ctl({"win_foreground"})[1] == shell_ && pixel(15, 120) == face;
  })) << d_.output();
  tap(120, 248);  // Owner
  ASSERT_TRUE(shows("Phone:")) << Lines(ShellTexts());
  tap(120, 219);  // the phone's entry
  ASSERT_TRUE(shows("Enter Phone")) << Lines(ShellTexts());
  // The text page's cells: columns 29 pixels apart from x 14, rows at
  // y 115, 158, 201 and 245 (numbers: 1-8; 9, 0, ..., "+"; "(", ")", "-").
  const int col[8] = {14, 43, 72, 101, 130, 159, 188, 217};
  const int row[4] = {115, 158, 201, 245};
  tap(col[3], row[3]);  // "123": the numbers, the key now reads "ABC"
  ASSERT_TRUE(shows("ABC")) << Lines(ShellTexts());
  struct Key {
    int c, r;
  };
  const Key phone[] = {{7, 1}, {0, 0}, {0, 2}, {4, 0}, {4, 0}, {4, 0}, {1, 2}, {0, 0},
                       {1, 0}, {2, 0}, {2, 2}, {3, 0}, {4, 0}, {5, 0}, {6, 0}};
  const std::string number = "+1(555)123-4567";
  for (size_t i = 0; i < std::size(phone); ++i) {
    tap(col[phone[i].c], row[phone[i].r]);
    ASSERT_TRUE(shows(number.substr(0, i + 1), "PegPrompt")) << Lines(ShellTexts());
  }
  const std::string snaps = device_test::bin_dir() + "/../shell";
  fs::create_directories(snaps);
  EXPECT_EQ(d_.ctl({"snap", snaps + "/text_entry_device.png"})[0], "ok");
  tap(60, 297);  // OK: the owner screen with the number
  ASSERT_TRUE(until([&] {
    const auto t = ShellTexts();
    return !HasText(t, "Enter Phone") && HasText(t, number);
  })) << Lines(ShellTexts());
  EXPECT_EQ(d_.ctl({"snap", snaps + "/owner_device.png"})[0], "ok");
  ASSERT_EQ(d_.ctl({"key", "27"})[0], "ok");  // the owner screen, saved
  ASSERT_TRUE(until([&] {
    const auto t = ShellTexts();
    return !HasText(t, "Phone:") && pixel(15, 120) == face;
  })) << Lines(ShellTexts());
  ASSERT_EQ(d_.ctl({"key", "27"})[0], "ok");  // the about menu
  ASSERT_TRUE(SaidWhileTicking("slotprobe: about done 0")) << d_.output();
  std::ifstream data(d_.root() / "Windows" / "Hubdeck" / "Hubdeck.dat", std::ios::binary);
  std::stringstream bytes;
  bytes << data.rdbuf();
  std::string wide;
  for (char c : std::string("+1(555)123-4567")) wide += std::string{c, '\0'};
  // Setting 3: id, length (15 characters and the zero), the text.
  EXPECT_NE(bytes.str().find(std::string("\x03\0\0\0\x20\0\0\0", 8) + wide), std::string::npos);
}

TEST_F(ShellKeys, ClearMemoryAfterItsQuestionEndsTheApplicationEmptiesTheUserFolderAndRestarts) {
  StartAsNavigation();
  const fs::path user = d_.root() / "hdd" / "USER";
  Write(user / "track.dat", "points");
  Write(user / "uds.bin", "store");
  Write(user / "Photos" / "a.jpg", "jpeg");
  auto settle = [&] { Tick(4); };
  ASSERT_EQ(d_.ctl({"win_show", shell_, "1"})[0], "ok");
  ASSERT_EQ(d_.ctl({"win_raise", shell_})[0], "ok");
  settle();
  ASSERT_EQ(d_.ctl({"tap", "120", "87"})[0], "ok");  // Memory
  settle();
  const std::string snaps = device_test::bin_dir() + "/../shell";
  fs::create_directories(snaps);
  EXPECT_EQ(d_.ctl({"snap", snaps + "/memory_menu_device.png"})[0], "ok");
  ASSERT_EQ(d_.ctl({"tap", "120", "158"})[0], "ok");  // Clear Memory
  settle();
  EXPECT_EQ(d_.ctl({"snap", snaps + "/clear_memory_question.png"})[0], "ok");
  ASSERT_EQ(d_.ctl({"tap", "166", "266"})[0], "ok");  // OK
  ASSERT_TRUE(SaidWhileTicking("HubdeckV: memory cleared")) << d_.output();
  EXPECT_TRUE(d_.said("slotprobe: close notice")) << d_.output();
  EXPECT_FALSE(fs::exists(user / "track.dat"));
  EXPECT_FALSE(fs::exists(user / "Photos"));
  EXPECT_TRUE(fs::exists(user / "uds.bin"));
  // The restart hands the navigation application "/ClearMemory" once.
  // (in whichever slot is free by then: the ended one's may still be held)
  EXPECT_TRUE(SaidWhileTicking("slotprobe: slot ")) << d_.output();
}

TEST_F(ShellKeys, ClearMemoryWithAnApplicationThatNeverEndsKeepsTheRequestAndRestarts) {
  StartAsNavigation("stay");
  const fs::path user = d_.root() / "hdd" / "USER";
  Write(user / "track.dat", "points");
  auto step = [&](int n) {
    for (int i = 0; i < n; ++i) {
      d_.ctl({"clock", "advance", "100"});
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  };
  // Each tap lands on the screen the last one opened: the programs have
  // handled it (a bounded wait) before the next.
  auto settle = [&] {
    step(4);
    d_.ctl({"wait-idle", "3000"});
  };
  ASSERT_EQ(d_.ctl({"win_show", shell_, "1"})[0], "ok");
  ASSERT_EQ(d_.ctl({"win_raise", shell_})[0], "ok");
  settle();
  ASSERT_EQ(d_.ctl({"tap", "120", "87"})[0], "ok");  // Memory
  settle();
  ASSERT_EQ(d_.ctl({"tap", "120", "158"})[0], "ok");  // Clear Memory
  settle();
  ASSERT_EQ(d_.ctl({"tap", "166", "266"})[0], "ok");  // OK
  // The busy frames turn in the middle while the shell waits.
  step(5);
  const std::string snaps = device_test::bin_dir() + "/../shell";
  fs::create_directories(snaps);
  EXPECT_EQ(d_.ctl({"snap", snaps + "/clear_memory_busy.png"})[0], "ok");
  EXPECT_EQ(d_.ctl({"reboots"})[1], "0");
  // Ten seconds without an end: the request is kept (setting 56 = 1) and
  // the device restarts, the user data untouched.
  for (int i = 0; i < 300 && d_.ctl({"reboots"})[1] == "0"; ++i) step(1);
  EXPECT_EQ(d_.ctl({"reboots"})[1], "1") << d_.output();
  EXPECT_TRUE(fs::exists(user / "track.dat"));
  std::ifstream data(d_.root() / "Windows" / "Hubdeck" / "Hubdeck.dat", std::ios::binary);
  std::stringstream bytes;
  bytes << data.rdbuf();
  EXPECT_NE(bytes.str().find(std::string("\x38\0\0\0\x04\0\0\0\x01\0\0\0", 12)), std::string::npos);
}

TEST_F(ShellKeys, RestoreFactorySettingsRereadsTheFactoryFileAndRestartsTheApplication) {
  StartAsNavigation();
  const fs::path settings = d_.root() / "hdd" / "APP" / "Trekmoor" / "Settings.dat";
  Write(settings, "navigation settings");
  auto settle = [&] { Tick(4); };
  ASSERT_EQ(d_.ctl({"win_show", shell_, "1"})[0], "ok");
  ASSERT_EQ(d_.ctl({"win_raise", shell_})[0], "ok");
  settle();
  ASSERT_EQ(d_.ctl({"tap", "120", "87"})[0], "ok");  // Memory
  settle();
  ASSERT_EQ(d_.ctl({"tap", "120", "218"})[0], "ok");  // Restore Factory Settings
  settle();
  ASSERT_EQ(d_.ctl({"tap", "166", "266"})[0], "ok");  // OK
  ASSERT_TRUE(SaidWhileTicking("HubdeckV: factory settings restored")) << d_.output();
  EXPECT_FALSE(fs::exists(settings));
  // On battery the applications start again.
  auto windows = [&] {
    const std::string out = d_.output();
    size_t n = 0;
    for (size_t at = out.find("slotprobe: window"); at != std::string::npos;
         at = out.find("slotprobe: window", at + 1))
      ++n;
    return n;
  };
  for (int i = 0; i < 100 && windows() < 2; ++i) settle();
  EXPECT_EQ(windows(), 2u) << d_.output();
}

// The media application's window is waited for by its own word that it
// is up, not for a fixed time, and each step waits until the device has
// handled what it was sent (a cold start under load takes longer than
// any fixed wait that a warm one needs).
TEST_F(ShellKeys, FormatSdCardEmptiesTheCardAndTellsTheMediaApplication) {
  Write(d_.root() / "SDMMC" / "Music" / "a.mp3", "tune");
  Write(d_.root() / "SDMMC" / "Maps" / "b.img", "map");
  StartAsNavigation();
  // Until the device has done it: the clock ticks and each tick's messages
  // are handled; the host's minute only stops a device that never does.
  auto until = [&](const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      d_.ctl({"clock", "advance", "100"});
      d_.ctl({"wait-idle", "2000"});
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  };
  const size_t windows = Count("slotprobe: window");
  ASSERT_EQ(d_.ctl({"start", "\\Windows\\Slotprobe\\slotprobe.exe", "sonapix"})[0], "ok");
  ASSERT_TRUE(until([&] {
    return Count("slotprobe: window") > windows &&
           d_.ctl({"win_find", "Slotprobe", "Sonapix"})[0] == "ok";
  })) << d_.output();
  auto settle = [&] { Tick(4); };
  ASSERT_EQ(d_.ctl({"win_show", shell_, "1"})[0], "ok");
  ASSERT_EQ(d_.ctl({"win_raise", shell_})[0], "ok");
  settle();
  ASSERT_EQ(d_.ctl({"tap", "120", "87"})[0], "ok");  // Memory
  settle();
  const std::string snaps = device_test::bin_dir() + "/../shell";
  fs::create_directories(snaps);
  EXPECT_EQ(d_.ctl({"snap", snaps + "/memory_menu_card_device.png"})[0], "ok");
  ASSERT_EQ(d_.ctl({"tap", "120", "278"})[0], "ok");  // Format SD Card
  settle();
  ASSERT_EQ(d_.ctl({"tap", "166", "266"})[0], "ok");  // OK
  ASSERT_TRUE(until([&] { return Count("HubdeckV: card formatted") > 0; })) << d_.output();
  EXPECT_TRUE(until([&] { return Count("slotprobe: card formatted notice") > 0; })) << d_.output();
  EXPECT_FALSE(fs::exists(d_.root() / "SDMMC" / "Music"));
  EXPECT_FALSE(fs::exists(d_.root() / "SDMMC" / "Maps" / "b.img"));
}

TEST_F(ShellKeys, TheKeypadTestTakesTheTenKeysInTurnAndEndsAfterReturn) {
  StartAsNavigation("diagnostics");
  auto settle = [&](int n = 3) { Tick(n); };
  for (int i = 0; i < 50 && d_.ctl({"win_foreground"})[1] != shell_; ++i) settle(1);
  ASSERT_EQ(d_.ctl({"win_foreground"})[1], shell_);
  settle();
  auto pixel = [&](int x, int y) {
    const auto p = d_.ctl({"pixel", std::to_string(x), std::to_string(y)});
    return p.size() == 2 ? p[1] : "";
  };
  // The diagnostics menu's Keypad Test button, then the keypad screen.
  const std::string menu = pixel(15, 200);
  ASSERT_EQ(d_.ctl({"tap", "120", "218"})[0], "ok");
  settle();
  const std::string snaps = device_test::bin_dir() + "/../shell";
  fs::create_directories(snaps);
  EXPECT_EQ(d_.ctl({"snap", snaps + "/keypad_test_device.png"})[0], "ok");
  const std::string keypad = pixel(15, 200);
  ASSERT_NE(keypad, menu);
  // A wrong key first, then up, left, right, down, Enter, zoom in and
  // out, Goto, Menu: the screen stays until Return (which ends it only at
  // the last step: a key that did not arrive would leave it open).
  for (const char* vk :
       {"0x28", "0x26", "0x25", "0x27", "0x28", "0x0D", "0x6B", "0x6D", "0xEB", "0x12"}) {
    SCOPED_TRACE(vk);
    ASSERT_EQ(d_.ctl({"key", vk})[0], "ok");
    settle(1);
    EXPECT_EQ(pixel(15, 200), keypad);
  }
  // Back on the menu, the keys are on the Keypad Test button again: its lit
  // face, where the menu first showed its normal one.
  ASSERT_EQ(d_.ctl({"key", "27"})[0], "ok");
  settle();
  EXPECT_EQ(menu, PackPixel("b_Button8.bmp", 10, 10));
  EXPECT_EQ(pixel(15, 200), PackPixel("b_Button8_h.bmp", 10, 10)) << d_.output();
  EXPECT_EQ(pixel(15, 140), PackPixel("b_Button8.bmp", 10, 10));  // Video Test
}

// The ticks of the shell's lines "HubdeckV: <what> at <tick>".
std::vector<uint32_t> TicksOf(const std::string& output, const std::string& what) {
  std::vector<uint32_t> ticks;
  std::istringstream lines(output);
  const std::string head = "HubdeckV: " + what + " at ";
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with(head))
      ticks.push_back(static_cast<uint32_t>(std::stoul(line.substr(head.size()))));
  return ticks;
}

TEST_F(ShellKeys, DiagnosticsRunTheAudioVideoAndTouchTestsOnTheDeviceClock) {
  StartAsNavigation("diagnostics");
  // The steps' ticks are checked: each 100 ms waits for the shell to have
  // handled the timers due in it.
  auto settle = [&](int n = 4) { Tick(n); };
  for (int i = 0; i < 50 && d_.ctl({"win_foreground"})[1] != shell_; ++i) settle(1);
  ASSERT_EQ(d_.ctl({"win_foreground"})[1], shell_);
  settle();
  const std::string snaps = device_test::bin_dir() + "/../shell";
  fs::create_directories(snaps);
  EXPECT_EQ(d_.ctl({"snap", snaps + "/diagnostics_device.png"})[0], "ok");
  // Audio: four steps a second apart, then OK puts the stored volume back.
  ASSERT_EQ(d_.ctl({"tap", "120", "98"})[0], "ok");
  settle(50);
  const std::string out = d_.output();
  for (int percent : {25, 50, 75, 100})
    ASSERT_EQ(TicksOf(out, "volume " + std::to_string(percent)).size(), 1u) << out;
  const uint32_t first = TicksOf(out, "volume 25")[0];
  for (int step : {1, 2, 3}) {
    SCOPED_TRACE(step);
    const uint32_t at = TicksOf(out, "volume " + std::to_string(25 * (step + 1)))[0];
    EXPECT_GE(at - first, 1000u * step - 100);
    EXPECT_LE(at - first, 1000u * step + 100);
  }
  ASSERT_EQ(d_.ctl({"tap", "118", "224"})[0], "ok");
  ASSERT_TRUE(SaidWhileTicking("HubdeckV: stored volume")) << d_.output();
  // Video: five levels, then it closes itself with the stored level.
  settle();
  ASSERT_EQ(d_.ctl({"tap", "120", "158"})[0], "ok");
  ASSERT_TRUE(SaidWhileTicking("HubdeckV: stored backlight")) << d_.output();
  const std::string video = d_.output();
  const auto lit = TicksOf(video, "backlight 20"), full = TicksOf(video, "backlight 100");
  ASSERT_EQ(lit.size(), 1u);
  ASSERT_EQ(full.size(), 1u);
  EXPECT_GE(full[0] - lit[0], 3900u);
  EXPECT_LE(full[0] - lit[0], 4100u);
  // Touch: the calibration's text kept as setting 8; the menu stays.
  settle();
  ASSERT_EQ(d_.ctl({"tap", "120", "278"})[0], "ok");
  ASSERT_TRUE(SaidWhileTicking("HubdeckV: touch calibrated")) << d_.output();
  std::ifstream data(d_.root() / "Windows" / "Hubdeck" / "Hubdeck.dat", std::ios::binary);
  std::stringstream bytes;
  bytes << data.rdbuf();
  std::string wide;
  for (char c : std::string("512,512 112,112")) wide += std::string{c, '\0'};
  EXPECT_NE(bytes.str().find(std::string("\x08\0\0\0", 4)), std::string::npos);
  EXPECT_NE(bytes.str().find(wide), std::string::npos);
  settle();
  ASSERT_EQ(d_.ctl({"key", "27"})[0], "ok");
  // The probe hears of the menu's end through the shell's slot: each step
  // waits for the device to settle, not for a host-time slice.
  EXPECT_TRUE(SaidWhileTicking("slotprobe: diagnostics done 0")) << d_.output();
}

TEST_F(ShellKeys, KeyLockTimerShowsTheNoticeAndThePowerEventUnlocks) {
  // A key-lock time of one second from the factory settings of the first
  // start.
  Write(d_.root() / "Windows" / "Hubdeck" / "Factory.xml",
        "<?xml version=\"1.0\"?><Settings><TouchScreenLock>1000</TouchScreenLock></Settings>");
  StartAsNavigation();
  // A key anywhere is activity: the timer starts from the setting.
  ASSERT_EQ(d_.ctl({"key", "38", "down"})[0], "ok");
  for (int i = 0; i < 3; ++i) {
    d_.ctl({"clock", "advance", "100"});
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(d_.ctl({"key", "38", "up"})[0], "ok");
  // The driver's lock and the platform's key lock are set one after the
  // other: both are waited for (and, below, both cleared).
  std::string locked = "0", keylock = "0";
  for (int i = 0; i < 100 && (locked == "0" || keylock == "0"); ++i) {
    d_.ctl({"clock", "advance", "100"});
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    locked = d_.ctl({"pwr1"})[2];
    keylock = d_.ctl({"keylock"})[1];
  }
  ASSERT_EQ(locked, "1") << d_.output();
  EXPECT_EQ(keylock, "1");
  // The notice shows over the navigation application.
  ASSERT_TRUE(SaidWhileTicking("HubdeckV: keys locked")) << d_.output();
  for (int i = 0; i < 5; ++i) d_.ctl({"clock", "advance", "100"});
  EXPECT_EQ(d_.ctl({"win_foreground"})[1], shell_);
  const std::string snaps = device_test::bin_dir() + "/../shell";
  fs::create_directories(snaps);
  EXPECT_EQ(d_.ctl({"snap", snaps + "/keys_locked.png"})[0], "ok");
  // The power driver's event unlocks and closes it.
  ASSERT_EQ(d_.ctl({"msg_post", shell_, std::to_string(0x530), "0", "0"})[0], "ok");
  for (int i = 0; i < 100 && (locked == "1" || keylock == "1"); ++i) {
    d_.ctl({"clock", "advance", "100"});
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    locked = d_.ctl({"pwr1"})[2];
    keylock = d_.ctl({"keylock"})[1];
  }
  EXPECT_EQ(locked, "0") << d_.output();
  EXPECT_EQ(keylock, "0");
  EXPECT_TRUE(SaidWhileTicking("HubdeckV: keys unlocked")) << d_.output();
}

TEST_F(ShellKeys, TheBacklightTimerDimsOnlyWhileNoPcCableIsAttached) {
  // A one-second backlight timer dimming to a quarter, in USB mode "Connect
  // to PC" (the mode in which the cable counts as the PC's).
  Write(d_.root() / "Windows" / "Hubdeck" / "Factory.xml",
        "<?xml version=\"1.0\"?><Settings><BackLightTimer>1000</BackLightTimer>"
        "<BackLightLevel>25</BackLightLevel><BrightnessLevelDayMode>100"
        "</BrightnessLevelDayMode><USBMode>0</USBMode></Settings>");
  StartAsNavigation();
  // The cable's notice restarts the timer; attached, it never dims.
  ASSERT_EQ(d_.ctl({"msg_post", shell_, std::to_string(0x504), "0", "1"})[0], "ok");
  // Handled before the level is read: the restart also undims it.
  for (int i = 0; i < 5; ++i) {
    d_.ctl({"clock", "advance", "100"});
    d_.ctl({"wait-idle", "2000"});
  }
  const std::string lit = d_.ctl({"backlight"})[1];
  for (int i = 0; i < 30; ++i) {
    d_.ctl({"clock", "advance", "100"});
    d_.ctl({"wait-idle", "2000"});
  }
  EXPECT_EQ(d_.ctl({"backlight"})[1], lit) << d_.output();
  // Detached, the restarted timer dims it.
  ASSERT_EQ(d_.ctl({"msg_post", shell_, std::to_string(0x505), "0", "1"})[0], "ok");
  std::string now = lit;
  for (int i = 0; i < 100 && now == lit; ++i) {
    d_.ctl({"clock", "advance", "100"});
    d_.ctl({"wait-idle", "2000"});
    now = d_.ctl({"backlight"})[1];
  }
  EXPECT_NE(now, lit) << d_.output();
}

// The process manager closing every application, across processes on the
// virtual clock: the probe as application 140 and as the media application
// 134, which in "stay" mode never ends.
struct Closing {
  const char* name;
  const char* mediaMode;
  bool allEnd;
};
void PrintTo(const Closing& c, std::ostream* os) { *os << c.name; }

class ShellClosing : public ::testing::TestWithParam<Closing> {
 protected:
  // The ticks said after `prefix` + what, in the order said.
  std::vector<uint32_t> Ticks(const std::string& prefix, const std::string& what) {
    std::vector<uint32_t> ticks;
    std::istringstream lines(d_.output());
    const std::string head = prefix + ": " + what + " at ";
    for (std::string line; std::getline(lines, line);)
      if (line.starts_with(head))
        ticks.push_back(static_cast<uint32_t>(std::stoul(line.substr(head.size()))));
    return ticks;
  }
  Device d_{true};
};

TEST_P(ShellClosing, EachWindowGetsTheClosingMessagesAndTheWaitEndsWithinTenSeconds) {
  const Closing& c = GetParam();
  Install(d_, "", "");
  fs::copy_file(device_test::bin_dir() + "/shell_closer", d_.root() / "Windows" / "closer.exe");
  ASSERT_EQ(d_.ctl({"start", "\\Windows\\closer.exe", c.mediaMode})[0], "ok");
  ASSERT_TRUE(d_.said("closer: closing at")) << d_.output();
  // The clock moves 100 ms at a time until the wait ended, each step
  // handled by the programs before the next (the ticks are checked); bounded.
  for (int i = 0; i < 400 && d_.output().find("closer: ended") == std::string::npos; ++i) {
    d_.ctl({"clock", "advance", "100"});
    d_.ctl({"wait-idle", "2000"});
  }
  const auto closing = Ticks("closer", "closing");
  std::vector<uint32_t> ended = Ticks("closer", std::string("ended ") + (c.allEnd ? "1" : "0"));
  ASSERT_EQ(closing.size(), 1u) << d_.output();
  ASSERT_EQ(ended.size(), 1u) << d_.output();
  if (c.allEnd) {
    // Before the ten seconds are up. The probes end in host time (their
    // exit is no wait the clock's steps can see), so on a busy host their
    // end comes some steps after the 500 ms pause, not at a fixed tick.
    EXPECT_LT(ended[0] - closing[0], 10000u);
    // Both windows had the notice, WM_CLOSE and WM_QUIT, and ended.
    for (const char* what : {"close notice", "close", "quit"})
      EXPECT_EQ(Ticks("slotprobe", what).size(), 2u) << what << "\n" << d_.output();
    return;
  }
  // The media application's 500 ms pause, then ten seconds of waiting.
  EXPECT_GE(ended[0] - closing[0], 10500u);
  EXPECT_EQ(Ticks("slotprobe stay", "close notice").size(), 1u) << d_.output();
  EXPECT_EQ(Ticks("slotprobe stay", "close").size(), 1u) << d_.output();
  const auto quits = Ticks("slotprobe stay", "quit");
  ASSERT_EQ(quits.size(), 2u) << d_.output();
  // A second WM_QUIT 500 ms later (each said when the probe got to it).
  EXPECT_GE(quits[1] - quits[0], 400u);
  EXPECT_LE(quits[1] - quits[0], 600u);
  // The other one ended at its close.
  EXPECT_EQ(Ticks("slotprobe", "quit").size(), 1u) << d_.output();
}

INSTANTIATE_TEST_SUITE_P(Closings, ShellClosing,
                         ::testing::Values(Closing{"AllEnd", "window", true},
                                           Closing{"OneNeverEnds", "stay", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
