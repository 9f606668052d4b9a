// The booted device's lifetime: a signal to the boot, or a broker that
// goes, ends the tour at once and every program of the device with it.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "trekdemo/boot.h"

namespace {

namespace fs = std::filesystem;

struct RootRemoved {
  fs::path path;
  ~RootRemoved() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

struct HostProcess {
  pid_t pid;
  pid_t parent;
  std::string exe;
};

// The running processes (zombies left out) with their programs' files.
std::vector<HostProcess> Processes() {
  std::vector<HostProcess> out;
  std::error_code ec;
  for (auto it = fs::directory_iterator("/proc", ec); !ec && it != fs::end(it); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code e;
    const fs::path exe = fs::read_symlink(it->path() / "exe", e);
    if (e) continue;
    std::ifstream stat(it->path() / "stat");
    std::string line;
    std::getline(stat, line);
    const size_t paren = line.rfind(')');
    if (paren == std::string::npos || line.size() < paren + 4 || line[paren + 2] == 'Z') continue;
    std::istringstream rest(line.substr(paren + 4));
    pid_t parent = 0;
    rest >> parent;
    out.push_back({pid_t(std::stol(name)), parent, exe.string()});
  }
  return out;
}

// The device's programs running from its root.
std::vector<HostProcess> DevicePrograms(const fs::path& root) {
  std::vector<HostProcess> out;
  for (const HostProcess& p : Processes())
    if (p.exe.starts_with(root.string() + "/")) out.push_back(p);
  return out;
}

bool Runs(const fs::path& root, const std::string& program) {
  for (const HostProcess& p : DevicePrograms(root))
    if (p.exe.ends_with("/" + program)) return true;
  return false;
}

// Until no program of the device runs; `ms` is a guard only (a loaded host
// takes long to end programs under the sanitizers).
bool AllEnded(const fs::path& root, int ms) {
  for (int i = 0; i < ms / 20; ++i) {
    if (DevicePrograms(root).empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return DevicePrograms(root).empty();
}

class BootLifetime : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bin = std::getenv("TREK_SYSTEM_DIR");
    ASSERT_NE(bin, nullptr) << "run through ctest";
    bin_ = fs::weakly_canonical(fs::absolute(bin));
    root_.path = fs::weakly_canonical(fs::temp_directory_path()) /
                 ("trekboot_life_" + std::to_string(::getpid()));
    fs::remove_all(root_.path);
    out_ = fs::temp_directory_path() / ("trekboot_life_out_" + std::to_string(::getpid()));
    fs::remove_all(out_);
  }
  void TearDown() override {
    // Nothing of a failed case keeps running.
    for (const HostProcess& p : DevicePrograms(root_.path)) ::kill(p.pid, SIGKILL);
    std::error_code ec;
    fs::remove_all(out_, ec);
  }
  // Boots with a tour that waits ten minutes once Trekmoor is in front;
  // `end` runs on a thread of its own once the shell and Trekmoor run.
  // The boot's exit status; its words in *said.
  int32_t BootAndEnd(const std::function<void()>& end, std::string* said,
                     std::chrono::steady_clock::duration* took) {
    trekdemo::BootOptions o;
    o.bin = bin_.string();
    o.device = root_.path.string();
    o.out = out_.string();
    o.tour = "await-front Trekmoor.exe 120000\nwait 600000\n";
    std::atomic<bool> booted{false}, over{false};
    std::thread ender([&] {
      for (int i = 0; i < 6000 && !over; ++i) {
        if (Runs(root_.path, "HubdeckV.exe") && Runs(root_.path, "Trekmoor.exe")) {
          booted = true;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      if (booted) end();
    });
    std::ostringstream words, errors;
    const auto start = std::chrono::steady_clock::now();
    const int32_t rc = trekdemo::RunBoot(o, words, errors);
    *took = std::chrono::steady_clock::now() - start;
    over = true;
    ender.join();
    *said = words.str() + errors.str();
    EXPECT_TRUE(booted) << *said;
    return rc;
  }
  fs::path bin_, out_;
  RootRemoved root_;
};

// Found ending scripts/run.sh with SIGTERM: the programs of the device ran
// on for minutes after it.
TEST_F(BootLifetime, ASignalEndsTheBootAndEveryProgramOfTheDevice) {
  std::string said;
  std::chrono::steady_clock::duration took{};
  const int32_t rc = BootAndEnd([] { ::kill(::getpid(), SIGTERM); }, &said, &took);
  EXPECT_EQ(rc, 128 + SIGTERM) << said;
  EXPECT_NE(said.find("ended by signal 15"), std::string::npos) << said;
  EXPECT_LT(took, std::chrono::minutes(5)) << "the tour waited out its ten minutes";
  EXPECT_TRUE(AllEnded(root_.path, 60000)) << DevicePrograms(root_.path).size() << " left";
}

// Found with a --script run whose broker had gone: the tour waited out its
// script and the programs ran on without a device.
TEST_F(BootLifetime, ABrokerThatGoesEndsTheTourAndItsPrograms) {
  std::string said;
  std::chrono::steady_clock::duration took{};
  const fs::path broker = bin_ / "cehostd";
  const int32_t rc = BootAndEnd(
      [&] {
        for (const HostProcess& p : Processes())
          if (p.parent == ::getpid() && p.exe == broker.string()) ::kill(p.pid, SIGKILL);
      },
      &said, &took);
  EXPECT_EQ(rc, 1) << said;
  EXPECT_NE(said.find("broker ended before the tour did"), std::string::npos) << said;
  EXPECT_LT(took, std::chrono::minutes(5)) << "the tour waited out its ten minutes";
  EXPECT_TRUE(AllEnded(root_.path, 60000)) << DevicePrograms(root_.path).size() << " left";
}

}  // namespace
