// The wizard killed (SIGKILL, with its device process) at random points of
// a unit's update, 25 times, and 10 times more (or until three landed
// there) while it replaces a file of the unit's software: afterwards the
// unit's user folder holds a whole store with the user's data, the unit's
// own files beside it (its settings, its active track), and its
// software file is the old one or the new one, whole, or either shows a
// switch cut between its two renames that the next run completes; the
// next run then updates the unit with its data once and leaves nothing of
// its own behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ce/files.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "storesnapshot.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;

class UpliftKilled : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "uplift_killXXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    saved_ = ce::device_root();
  }
  void TearDown() override {
    ce::set_device_root(saved_);
    std::error_code ec;
    // A failed case's units and child log are kept for a person to look
    // at, among the build's snapshots rather than in the temporary folder.
    if (HasFailure()) {
      const fs::path kept = fs::path(UPLIFT_SNAPSHOT_DIR) / "uplift" / "killed";
      fs::remove_all(kept, ec);
      fs::create_directories(kept.parent_path(), ec);
      fs::copy(dir_, kept, fs::copy_options::recursive, ec);
      std::cerr << "the killed runs' folder is kept in " << kept << "\n";
    }
    fs::remove_all(dir_, ec);
  }
  static void Put(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  // The package: the English texts, the handler double, the user tables'
  // layout and a file; its items replace the unit's user folder.
  void WritePackage() {
    const fs::path pkg = dir_ / "pc" / "Pkg";
    fs::create_directories(pkg / "LNG");
    for (const char* name : {"En.dll", "En_Lic.rtf"})
      fs::copy_file(fs::path(UPLIFT_PACKAGE_DIR) / "LNG" / name, pkg / "LNG" / name,
                    fs::copy_options::overwrite_existing);
    fs::copy_file(UPLIFT_FWHANDLER, pkg / "handler.dll", fs::copy_options::overwrite_existing);
    Put(pkg / "README.txt", NewSoftware());
    Put(pkg / "ovnFWUpd.xml",
        "<ovnFWUpdate target-model=\"0140\" device-handler=\"handler.dll\">"
        "<ovnFWUpdateDirectory target-path=\"\\HDD\\USER\" source-path=\"HDD\\USER\\\"/>"
        "<ovnFWUpdateFile file=\"README.txt\" target-path=\"\\HDD\\APP\" source-path=\"\"/>"
        "</ovnFWUpdate>");
  }
  // A fresh unit from the template and the package's user folder as
  // shipped (the layout only).
  void Fresh() {
    std::error_code ec;
    fs::remove_all(Unit(), ec);
    fs::copy(dir_ / "template", Unit(), fs::copy_options::recursive);
    const fs::path user = dir_ / "pc" / "Pkg" / "HDD";
    fs::remove_all(user, ec);
    ASSERT_TRUE(uplift_test::WriteUserLayout((user / "USER").string(), "uds.bin"));
  }
  fs::path Unit() const { return dir_ / "unit"; }
  // The unit's software file before and after the update: large enough
  // that a kill lands in its copy.
  static std::string OldSoftware() { return "old software" + std::string(64 << 10, 'o'); }
  static std::string NewSoftware() { return "new software" + std::string(192 << 10, 'n'); }
  fs::path Software() const { return Unit() / "HDD" / "APP" / "README.txt"; }
  std::string SoftwareText() const {
    std::ifstream in(Software(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool FileStaged() const { return fs::exists(Software().string() + ".new"); }
  bool FileSwitchCut() const {
    return fs::exists(Software().string() + ".old") && !fs::exists(Software());
  }
  // The unit's store as text, read from its folder.
  std::string UnitStore() {
    ce::set_device_root(Unit().string());
    return uplift_test::LocalStoreText(u"\\HDD\\USER\\");
  }
  // Starts the update in a process group of its own.
  pid_t Spawn() {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setpgid(0, 0);
      const std::string log = (dir_ / "child.log").string();
      if (FILE* f = std::freopen(log.c_str(), "a", stdout)) (void)f;
      if (FILE* f = std::freopen(log.c_str(), "a", stderr)) (void)f;
      ::execl(UPLIFT_UPDATE_CHILD, UPLIFT_UPDATE_CHILD, Unit().c_str(), (dir_ / "pc").c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (pid > 0) ::setpgid(pid, pid);
    return pid;
  }
  // Waits at most `limit` for the child's exit code; -1 (and the group
  // killed) past it.
  static int Reap(pid_t pid, std::chrono::seconds limit) {
    const auto end = Clock::now() + limit;
    int status = 0;
    while (Clock::now() < end) {
      if (::waitpid(pid, &status, WNOHANG) == pid)
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(-pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
  }
  // Whether a process of group `group` still runs. A killed device process
  // is an orphan the system reaps in its own time: as a zombie it holds no
  // file of the unit any more.
  static bool GroupRuns(pid_t group) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
      std::ifstream in(e.path() / "stat");
      std::string line;
      if (!std::getline(in, line)) continue;
      // pid (comm) state ppid pgrp ...: the name may hold spaces.
      const size_t close = line.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(line.substr(close + 1));
      char state = 0;
      int64_t parent = 0, pgrp = 0;
      if (rest >> state >> parent >> pgrp && pgrp == group && state != 'Z' && state != 'X')
        return true;
    }
    return false;
  }
  // Kills the wizard and its device process and waits until none runs.
  static void KillGroup(pid_t pid) {
    ::kill(-pid, SIGKILL);
    Reap(pid, std::chrono::seconds(30));
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (GroupRuns(pid) && Clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The unit's own files of its user folder, which no package brings.
  static constexpr const char* kOwnFiles[] = {"Settings.dat", "ACTIVTRK.TRK"};
  static std::string OwnText(const char* name) {
    return std::string(name) + std::string(4096, 'u');
  }
  bool OwnFilesKept() const {
    for (const char* name : kOwnFiles) {
      std::ifstream in(Unit() / "HDD" / "USER" / name, std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      if (s.str() != OwnText(name)) return false;
    }
    return true;
  }
  bool Staged() const { return fs::exists(Unit() / "HDD" / "USER.new"); }
  bool SwitchCut() const {
    return fs::exists(Unit() / "HDD" / "USER.old") &&
           (fs::exists(Unit() / "HDD" / "USER.new") || !fs::exists(Unit() / "HDD" / "USER"));
  }

  fs::path dir_;
  std::string saved_;
};

TEST_F(UpliftKilled, AnUpdateKilledAtRandomPointsLeavesTheUnitWithItsData) {
  // The unit: model 0140, its store written by its own user-data layer.
  const fs::path unit = dir_ / "template";
  ASSERT_TRUE(uplift_test::WriteUserLayout((unit / "HDD" / "USER").string(), "uds.bin"));
  if (!uplift_test::DeviceLayerWrites(unit.string()))
    GTEST_SKIP() << "the device's user-data layer is not built";
  Put(unit / "HDD" / "APP" / "Unit.xml", "<Unit><SerialNumber>01401234</SerialNumber></Unit>");
  Put(unit / "HDD" / "APP" / "README.txt", OldSoftware());
  for (const char* name : kOwnFiles) Put(unit / "HDD" / "USER" / name, OwnText(name));
  WritePackage();
  Fresh();
  const std::string data = UnitStore();
  ASSERT_NE(data.find("waypoint"), std::string::npos) << data;

  // One whole update, timed: the run, and the folder's switch within it.
  // The staged files live for milliseconds: a loaded machine can run the
  // watcher past one, so a run that saw neither of them goes again.
  Clock::time_point start{}, staged{}, switched{}, fileStaged{}, fileSwitched{};
  microseconds span{};
  for (int run = 0; run < 5; ++run) {
    if (run > 0) Fresh();
    start = Clock::now();
    staged = switched = fileStaged = fileSwitched = Clock::time_point{};
    const pid_t whole = Spawn();
    ASSERT_GT(whole, 0);
    int status = -1;
    while (Clock::now() - start < std::chrono::seconds(120)) {
      if (staged == Clock::time_point{} && Staged()) staged = Clock::now();
      if (staged != Clock::time_point{} && switched == Clock::time_point{} && !Staged())
        switched = Clock::now();
      if (fileStaged == Clock::time_point{} && FileStaged()) fileStaged = Clock::now();
      if (fileStaged != Clock::time_point{} && fileSwitched == Clock::time_point{} && !FileStaged())
        fileSwitched = Clock::now();
      int raw = 0;
      if (::waitpid(whole, &raw, WNOHANG) == whole) {
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128;
        break;
      }
      std::this_thread::sleep_for(microseconds(200));
    }
    ASSERT_EQ(0, status) << "the uncut update failed";
    span = std::chrono::duration_cast<microseconds>(Clock::now() - start);
    ASSERT_EQ(data, UnitStore());
    ASSERT_TRUE(OwnFilesKept());
    ASSERT_TRUE(SoftwareText() == NewSoftware());
    if (staged != Clock::time_point{} && fileStaged != Clock::time_point{}) break;
  }
  ASSERT_NE(staged, Clock::time_point{}) << "the folder was never staged";
  ASSERT_NE(fileStaged, Clock::time_point{}) << "the software file was never staged";
  if (switched == Clock::time_point{}) switched = staged + std::chrono::milliseconds(5);
  if (fileSwitched == Clock::time_point{}) fileSwitched = fileStaged + std::chrono::milliseconds(5);
  const int64_t stage = std::chrono::duration_cast<microseconds>(switched - staged).count() + 1;
  const int64_t fileStage =
      std::chrono::duration_cast<microseconds>(fileSwitched - fileStaged).count() + 1;

  std::mt19937 random(137);
  int cutInStage = 0, cutSwitches = 0, cutInFile = 0;
  // Kills aimed at a short step can miss it on a loaded machine: aimed
  // trials go on (up to 60 in all) until three landed in each.
  for (int trial = 0; trial < 60; ++trial) {
    if (trial >= 35 && cutInFile >= 3 && cutInStage >= 3) break;
    SCOPED_TRACE("trial " + std::to_string(trial));
    Fresh();
    const pid_t pid = Spawn();
    ASSERT_GT(pid, 0);
    const bool atFile = trial >= 25 && (trial < 35 || cutInFile < 3);
    if (atFile) {
      // While the software file is copied beside the old one: early, as
      // the copy's pace changes with the machine's load.
      const auto end = Clock::now() + std::chrono::seconds(60);
      while (!FileStaged() && Clock::now() < end) std::this_thread::sleep_for(microseconds(20));
      // Past the first ten aimed trials without three landings, the kill
      // follows the staged file at once: under load a random pause can
      // outlast the whole copy every time.
      const int64_t most = trial >= 35 ? 0 : fileStage / 5;
      std::this_thread::sleep_for(
          microseconds(std::uniform_int_distribution<int64_t>(0, most)(random)));
    } else if (trial < 25 && trial % 2 == 0) {
      // Anywhere in the run.
      std::this_thread::sleep_for(
          microseconds(std::uniform_int_distribution<int64_t>(0, span.count())(random)));
    } else {
      // While the unit's folder is replaced: early in its staging, which
      // runs faster or slower with the machine's load.
      const auto end = Clock::now() + std::chrono::seconds(60);
      while (!Staged() && Clock::now() < end) std::this_thread::sleep_for(microseconds(20));
      const int64_t most = trial >= 35 ? 0 : stage / 3;
      std::this_thread::sleep_for(
          microseconds(std::uniform_int_distribution<int64_t>(0, most)(random)));
    }
    KillGroup(pid);
    if (atFile && (FileStaged() || FileSwitchCut())) ++cutInFile;
    // The software file is the old one or the new one, whole, or a cut
    // switch between them.
    if (!FileSwitchCut()) {
      const std::string software = SoftwareText();
      EXPECT_TRUE(software == OldSoftware() || software == NewSoftware())
          << "the software file holds " << software.size() << " bytes";
    }
    if (Staged() || SwitchCut()) ++cutInStage;
    // Old or new, the unit's folder holds its data, or a cut switch that
    // the next run completes.
    if (SwitchCut()) {
      ++cutSwitches;
    } else {
      EXPECT_EQ(data, UnitStore());
      EXPECT_TRUE(OwnFilesKept());
    }
    // The next run updates the unit with its data, once.
    ASSERT_EQ(0, Reap(Spawn(), std::chrono::seconds(120))) << "the rerun failed";
    EXPECT_EQ(data, UnitStore());
    EXPECT_TRUE(OwnFilesKept());
    EXPECT_FALSE(fs::exists(Unit() / "HDD" / "USER.new"));
    EXPECT_FALSE(fs::exists(Unit() / "HDD" / "USER.old"));
    EXPECT_TRUE(SoftwareText() == NewSoftware());
    EXPECT_FALSE(FileStaged());
    EXPECT_FALSE(fs::exists(Software().string() + ".old"));
    for (const auto& e : fs::directory_iterator(Unit())) {
      const std::string name = e.path().filename().string();
      EXPECT_FALSE(name.starts_with("FW") && name.ends_with(".tmp")) << name;
    }
  }
  RecordProperty("cut_in_stage", cutInStage);
  RecordProperty("cut_switches", cutSwitches);
  RecordProperty("cut_in_file", cutInFile);
  // The kills aimed at the folder's and the file's replacement landed there.
  EXPECT_GE(cutInStage, 3);
  EXPECT_GE(cutInFile, 3);
}

}  // namespace
