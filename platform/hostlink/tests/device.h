// A device for the broker tests: cehostd over a device root in a
// temporary folder, with the test program installed as "\Windows\child.exe",
// scripted the way cectl does. Every wait is bounded.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "broker_wire.h"

extern "C" char** environ;

namespace device_test {

namespace fs = std::filesystem;

std::string bin_dir() {
  const char* d = std::getenv("TREK_SYSTEM_DIR");
  return d ? d : "../bin";
}

// Starts cehostd with `args` (the program first), its output and errors
// in the file `out`; its host pid, or 0.
inline pid_t spawn_daemon(std::vector<std::string> args, const std::string& out) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = 0;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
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
    pid_ = spawn_daemon(args, out);
    for (int i = 0; i < 500 && ctl({"ps"}).empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~Device() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int st;
      ::waitpid(pid_, &st, 0);
    }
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

  // Whether the daemon ended by itself within `ms` (host clock).
  bool daemon_ended(int ms) {
    for (int i = 0; i < ms / 5; ++i) {
      int st = 0;
      if (::waitpid(pid_, &st, WNOHANG) == pid_) {
        pid_ = -1;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  // Sends the daemon a signal (SIGKILL: it ends without a word to its programs).
  void signal_daemon(int sig) {
    if (pid_ > 0) ::kill(pid_, sig);
  }

  // Runs cectl with the words; its exit status (bounded by the broker's own waits).
  int cectl(const std::vector<std::string>& words) {
    std::vector<std::string> args = {bin_dir() + "/cectl", "--socket", socket_};
    args.insert(args.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int st = 0;
    ::waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }

 private:
  static inline int counter_ = 0;
  fs::path dir_;
  std::string socket_;
  pid_t pid_ = 0;
};

}  // namespace device_test
