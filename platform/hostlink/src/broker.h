// The broker: owns what the programs of one device share. Private to
// platform/hostlink; the daemon (cehostd) and the in-process host wrap it.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <map>
#include <set>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ce/devicewide.h"
#include "ce/kernel.h"

namespace ce::hostlink {

struct BrokerOptions {
  std::string root;     // device root (host folder)
  std::string socket;   // the daemon's socket, passed to programs; empty in process
  bool daemon = false;  // spawns programs and keeps the device table
  bool virtual_clock = false;
  std::vector<std::string> boot;  // programs started in order at each session start
  std::string log;                // crossing log file; empty: none
};

class Broker {
 public:
  explicit Broker(BrokerOptions options);
  ~Broker();
  Broker(const Broker&) = delete;
  Broker& operator=(const Broker&) = delete;

  // One request from the program in process slot `slot` (-1: not a device
  // program, e.g. cectl or the in-process host). May block (suspend, reads).
  std::vector<std::string> handle(int slot, const std::vector<std::string>& request);
  // A program says hello: one the broker started (its process id), or one
  // started outside that joins (no id; its device path names it). Answers
  // "ok" and the program's process slot.
  std::vector<std::string> hello(pid_t peer, const std::string& id, const std::string& path);
  // The slot of a host process id, or -1.
  int slot_of_pid(pid_t pid);
  int table_fd() const { return memfd_; }
  ce::dev::Table* table() const { return table_; }
  // Starts the boot list (once per session).
  void start_session();

 private:
  std::vector<std::string> spawn(int parent, const std::string& program, const std::string& line,
                                 DWORD flags);
  void reap(int slot, pid_t pid);
  void watch_joined(int slot, pid_t pid);
  int take_slot(const std::u16string& path, DWORD flags, uint32_t& id);
  std::vector<std::string> power_request(int slot, const std::vector<std::string>& r);
  std::vector<std::string> queue_request(int slot, const std::vector<std::string>& r);
  std::vector<std::string> clock_request(const std::vector<std::string>& r);
  std::vector<std::string> card_request(const std::vector<std::string>& r);
  std::vector<std::string> gps_request(const std::vector<std::string>& r);
  void notify_power(DWORD type);
  void reboot(const std::string& reason);
  void log(int slot, const std::vector<std::string>& r);
  std::string caller_path(int slot);

  BrokerOptions opt_;
  int memfd_ = -1;
  ce::dev::Table* table_ = nullptr;
  std::mutex m_;
  std::condition_variable cv_;
  // Power model.
  int battery_ = 100;
  bool ac_ = true;
  uint64_t resumes_ = 0;
  std::map<uint32_t, std::pair<std::u16string, DWORD>> notify_;
  uint32_t next_notify_ = 0x7E000001u;
  // "PWR1:" state.
  uint32_t pwr_switch_ = 0, pwr_locked_ = 0, pwr_offs_ = 0;
  // Reboots of the session.
  int reboots_ = 0;
  std::string reboot_reason_;
  bool rebooting_ = false;
  // Queue ends held for programs: id -> (slot, handle).
  std::map<uint32_t, std::pair<int, HANDLE>> queues_;
  uint32_t next_queue_ = 1;
  std::map<int, uint32_t> kill_codes_;  // slot -> code given to TerminateProcess
  std::vector<std::thread> reapers_;
  std::set<pid_t> spawned_;  // programs the broker started (joined ones are not its to end)
  // GPS feed into the receiver's port.
  int pty_master_ = -1, pty_slave_ = -1;
  std::string pty_path_;
  std::thread gps_;
  bool gps_stop_ = false;
  int log_fd_ = -1;
};

}  // namespace ce::hostlink
