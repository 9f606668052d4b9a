// The broker: owns what the programs of one device share. Private to
// platform/hostlink; the daemon (cehostd) and the in-process host wrap it.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <deque>
#include <atomic>
#include <map>
#include <set>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ce/devicewide.h"
#include "ce/kernel.h"
#include "window_table.h"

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
  // The device screen's RGB565 pixels, shared with every program.
  int screen_fd() const { return screen_fd_; }
  uint16_t* screen() const { return screen_; }
  ce::dev::Table* table() const { return table_; }
  // The host path of the receiver's port "COM1:" the GPS feed writes.
  const std::string& gps_port() const { return pty_path_; }
  // Starts the boot list (once per session).
  void start_session();
  // Ends every program the broker started and waits for each.
  void end_session();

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
  std::vector<std::string> screen_request(const std::vector<std::string>& r);
  std::vector<std::string> window_request(int slot, const std::vector<std::string>& r);
  // Messages between programs and the device's input (broker_input.cpp).
  std::vector<std::string> message_request(int slot, const std::vector<std::string>& r);
  std::vector<std::string> input_request(int slot, const std::vector<std::string>& r);
  std::vector<std::string> pen(int action, int32_t x, int32_t y);
  std::vector<std::string> key(uint32_t vk, bool down, bool repeat);
  std::vector<std::string> wait_idle(uint32_t ms, int except);
  // Every thread of every program but `except` asleep, on a virtual clock.
  bool device_asleep(int except);
  void post_card(bool in);
  // Under wm_: queues an item for the program in `slot`.
  void push(int slot, std::vector<std::string> item);
  // Under wm_: the program that serves the window (its table entry, else
  // the handle's range), -1 for none; -2 for a window of the host.
  int route(uint32_t hwnd);
  // Under wm_: tells programs other than `except` which windows have areas to repaint.
  void notify_paints(int except);
  // Under wm_: a registered message number, the same for every program.
  uint32_t atom(const std::string& name);
  // A program that ended: its windows and what it held in the broker go,
  // then the device table tells its end (`code`) to every waiter.
  void release_program(int slot, DWORD code);
  void notify_power(DWORD type);
  void reboot(const std::string& reason);
  void settle_countdown(uint64_t now);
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
  // The platform's key lock (its control code beside "PWR1:"'s).
  uint32_t platform_locked_ = 0;
  // "UPD0:"'s power-off countdown: on, period (s), restarts, and what was
  // left of it at the last change (host or virtual clock).
  bool upd_on_ = false;
  uint32_t upd_period_ = 0, upd_restarts_ = 0;
  uint64_t upd_left_ms_ = 0, upd_mark_ms_ = 0;
  uint32_t upd_power_offs_ = 0;
  // The last firmware update request: code, first and second image path.
  std::vector<std::string> upd_image_;
  // Watchdog starts (count, last handle and flags) and file system power
  // notices (count, last flags).
  uint32_t watchdog_starts_ = 0, fs_power_count_ = 0;
  std::pair<std::string, std::string> watchdog_last_{"0", "0"};
  std::string fs_power_last_ = "0";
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
  // The feed is writing lines with no real pause between them; the host
  // time (ms) of the oldest byte the device has not read.
  std::atomic<bool> gps_burst_{false};
  std::atomic<int64_t> gps_oldest_ms_{0};
  // Receiver bytes the device has not read yet, while it reads them.
  bool gps_unread();
  std::atomic<int> gps_unread_seen_{0};
  std::atomic<int64_t> gps_read_ms_{0};  // host time the unread bytes last went down
  int log_fd_ = -1;
  // The device's top-level windows, shared by every program.
  std::mutex wm_;
  int screen_fd_ = -1;
  uint16_t* screen_ = nullptr;
  WindowTable windows_;
  // What waits for each program's message pump (slot -> items).
  std::map<int, std::deque<std::vector<std::string>>> inbox_;
  std::condition_variable inbox_cv_;
  struct PendingSend {
    int from;
    std::string from_id;  // the sender's own number for it
    int to;
  };
  std::map<uint64_t, PendingSend> sends_;
  uint64_t next_send_ = 1;
  std::map<std::u16string, uint32_t> atoms_;
  uint32_t next_atom_ = 0xC000;
  struct HotKey {
    uint32_t hwnd;
    uint32_t id, mods, vk;
    int slot;
  };
  std::vector<HotKey> hotkeys_;
  int pen_slot_ = -1;     // the program holding the pen from down to up
  uint32_t capture_ = 0;  // a window that took the pen with SetCapture
  // The answer a script gave for the next message box, and the boxes open
  // now (window -> program), woken when an answer comes.
  uint32_t box_answer_ = 0;
  std::map<uint32_t, int> boxes_;
  uint32_t pen_hwnd_ = 0;
  std::map<uint64_t, std::pair<size_t, bool>> idle_answers_;  // token -> answers, all idle
  uint64_t next_idle_ = 1;
};

}  // namespace ce::hostlink
