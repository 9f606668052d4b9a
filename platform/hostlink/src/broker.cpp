// The broker's requests: processes (start by device path, terminate, reap
// and release what a dead program held), the device clock, the power model
// with its notification queues, suspend and reboot, "PWR1:", the card
// switch, the GPS feed through a pty, and the queues held for programs.
#include "broker.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>

#include "ce/cardmount.h"
#include "ce/bytes.h"
#include "ce/clock.h"
#include "ce/error.h"
#include "ce/files.h"
#include "ce/framebuffer.h"
#include "ce/msgqueue.h"
#include "ce/process.h"
#include "ce/sysinfo.h"
#include "ce/utf.h"
#include "broker_fields.h"
#include "gps_feed.h"

extern char** environ;

namespace ce::hostlink {
namespace {

using Answer = std::vector<std::string>;

// The shared screen follows the display setting (ce::screen_width()).
size_t screen_bytes() { return size_t(ce::screen_width()) * size_t(ce::screen_height()) * 2; }
constexpr DWORD kInvalidWindow = 1400;  // ERROR_INVALID_WINDOW_HANDLE
// A clock step of at most ten years.
constexpr uint64_t kMaxAdvanceMs = 10ull * 366 * 24 * 3600 * 1000;

Answer ok() { return {"ok"}; }
Answer err(DWORD code) { return {"err", std::to_string(code)}; }

bool executable(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

// Battery flag from the level and the power source.
BYTE battery_flag(int percent, bool ac) {
  BYTE f = percent <= 5 ? 4 : percent <= 25 ? 2 : 1;
  if (ac && percent < 100) f |= 8;
  return f;
}

}  // namespace

Broker::Broker(BrokerOptions options) : opt_(std::move(options)) {
  if (!opt_.root.empty()) ce::set_device_root(opt_.root);
  if (!opt_.log.empty())
    log_fd_ = ::open(opt_.log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (!opt_.daemon) return;
  memfd_ = ::memfd_create("cehost-device", MFD_CLOEXEC);
  if (memfd_ < 0 || ::ftruncate(memfd_, sizeof(ce::dev::Table)) != 0) return;
  void* p = ::mmap(nullptr, sizeof(ce::dev::Table), PROT_READ | PROT_WRITE, MAP_SHARED, memfd_, 0);
  if (p == MAP_FAILED) return;
  table_ = static_cast<ce::dev::Table*>(p);
  ce::dev::init_table(table_);
  table_->clock_virtual = opt_.virtual_clock ? 1 : 0;
  screen_fd_ = ::memfd_create("cehost-screen", MFD_CLOEXEC);
  if (screen_fd_ >= 0 && ::ftruncate(screen_fd_, off_t(screen_bytes())) == 0) {
    void* s = ::mmap(nullptr, screen_bytes(), PROT_READ | PROT_WRITE, MAP_SHARED, screen_fd_, 0);
    if (s != MAP_FAILED) screen_ = static_cast<uint16_t*>(s);
  }
  // The receiver's port "COM1:" is a pty whose far end the GPS feed writes.
  pty_master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pty_master_ >= 0 && ::grantpt(pty_master_) == 0 && ::unlockpt(pty_master_) == 0) {
    pty_path_ = ::ptsname(pty_master_);
    // Held open so the line keeps its raw settings and writes never fail.
    pty_slave_ = ::open(pty_path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    if (pty_slave_ >= 0 && ::tcgetattr(pty_slave_, &tio) == 0) {
      ::cfmakeraw(&tio);
      ::tcsetattr(pty_slave_, TCSANOW, &tio);
    }
    ::fcntl(pty_master_, F_SETFL, ::fcntl(pty_master_, F_GETFL) | O_NONBLOCK);
  }
}

Broker::~Broker() {
  end_session();
  if (pty_slave_ >= 0) ::close(pty_slave_);
  if (pty_master_ >= 0) ::close(pty_master_);
  if (log_fd_ >= 0) ::close(log_fd_);
  // The shared table and screen go with the broker that made them.
  if (screen_) ::munmap(screen_, screen_bytes());
  if (screen_fd_ >= 0) ::close(screen_fd_);
  if (table_) ::munmap(table_, sizeof(ce::dev::Table));
  if (memfd_ >= 0) ::close(memfd_);
}

void Broker::end_session() {
  {
    std::lock_guard lk(m_);
    gps_stop_ = true;
  }
  cv_.notify_all();
  if (gps_.joinable()) gps_.join();
  std::set<pid_t> children;
  {
    std::lock_guard lk(m_);
    children = spawned_;
  }
  for (pid_t p : children) ::kill(p, SIGKILL);
  std::vector<std::thread> reapers;
  {
    std::lock_guard lk(m_);
    reapers.swap(reapers_);
  }
  for (auto& t : reapers)
    if (t.joinable()) t.join();
}

void Broker::log(int slot, const std::vector<std::string>& r) {
  if (log_fd_ < 0 || r.empty()) return;
  std::string line = std::to_string(slot) + " " + r[0];
  for (size_t i = 1; i < r.size() && i < 4; ++i)
    line += " " + (r[i].size() > 64 ? r[i].substr(0, 64) + "..." : r[i]);
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 0x20) c = '.';
  line += "\n";
  if (::write(log_fd_, line.data(), line.size()) < 0) {
  }
}

int Broker::slot_of_pid(pid_t pid) {
  if (!table_) return -1;
  ce::dev::Lock lk(table_);
  for (uint32_t i = 0; i < ce::dev::kProcSlots; ++i)
    if (table_->procs[i].state == ce::dev::kProcRunning && table_->procs[i].pid == pid)
      return static_cast<int>(i);
  return -1;
}

std::string Broker::caller_path(int slot) {
  if (!table_ || slot < 0) return "the host";
  ce::dev::Lock lk(table_);
  return ce::to_utf8(table_->procs[slot].path);
}

void Broker::start_session() {
  for (const auto& b : opt_.boot) spawn(-1, b, b, 0);
}

int Broker::take_slot(const std::u16string& devicePath, DWORD flags, uint32_t& id) {
  ce::dev::Lock lk(table_);
  int slot = -1;
  for (uint32_t i = 0; i < ce::dev::kProcSlots && slot < 0; ++i)
    if (table_->procs[i].state == ce::dev::kProcFree) slot = static_cast<int>(i);
  // Else the exited process that has waited longest (lowest id) gives way.
  for (uint32_t k = 0;
       k < ce::dev::kProcSlots && !(slot >= 0 && table_->procs[slot].state == ce::dev::kProcFree);
       ++k)
    if (table_->procs[k].state == ce::dev::kProcExited &&
        (slot < 0 || table_->procs[k].id < table_->procs[slot].id))
      slot = static_cast<int>(k);
  if (slot < 0) return -1;
  id = ce::dev::kProcessIdTag | (table_->next_proc++ & 0x0FFFFFFFu);
  ce::dev::Proc& p = table_->procs[slot];
  std::memset(static_cast<void*>(&p), 0, sizeof p);
  p.id = id;
  p.state = ce::dev::kProcRunning;
  p.exit_code = STILL_ACTIVE;
  p.suspend = (flags & CREATE_SUSPENDED) ? 1 : 0;
  std::memcpy(p.path, devicePath.c_str(), 2 * (devicePath.size() + 1));
  return slot;
}

std::vector<std::string> Broker::hello(pid_t peer, const std::string& id, const std::string& path) {
  if (!table_) return err(ERROR_NOT_SUPPORTED);
  if (id.empty()) {
    std::u16string p = ce::from_utf8(path.empty() ? std::string("\\Windows\\host.exe") : path);
    if (p.size() >= ce::dev::kPathChars) return err(ERROR_FILENAME_EXCED_RANGE);
    uint32_t pid32 = 0;
    int slot = take_slot(p, 0, pid32);
    if (slot < 0) return err(ERROR_NOT_ENOUGH_MEMORY);
    {
      ce::dev::Lock lk(table_);
      table_->procs[slot].pid = peer;
    }
    std::thread([this, slot, peer] { watch_joined(slot, peer); }).detach();
    return {"ok", std::to_string(slot)};
  }
  uint32_t given = 0;
  try {
    given = word(id);
  } catch (const BadField& e) {
    return {"err", std::to_string(ERROR_INVALID_PARAMETER), e.what()};
  }
  // The spawner records the pid just after the program starts, so a quick
  // program may say hello first: give it a moment.
  for (int tries = 0; tries < 1000; ++tries) {
    {
      ce::dev::Lock lk(table_);
      int s = ce::dev::find_process(table_, given);
      if (s < 0) return err(ERROR_INVALID_PARAMETER);
      if (table_->procs[s].pid == peer) return {"ok", std::to_string(s)};
      if (table_->procs[s].pid != 0) return err(ERROR_ACCESS_DENIED);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return err(ERROR_ACCESS_DENIED);
}

// A joined program is no child of the broker: its end is seen through a
// process descriptor.
void Broker::watch_joined(int slot, pid_t pid) {
  int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd >= 0) {
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
    ::close(fd);
  }
  release_program(slot, 0);
  cv_.notify_all();
}

std::vector<std::string> Broker::spawn(int, const std::string& program, const std::string& line,
                                       DWORD flags) {
  if (!table_) return err(ERROR_NOT_SUPPORTED);
  std::string device = program;
  if (device.find_first_of("/\\") == std::string::npos) device = "\\Windows\\" + device;
  {
    // A ".." step never reaches the resolver.
    std::string p = device;
    for (char& c : p)
      if (c == '\\') c = '/';
    if (p == ".." || p.starts_with("../") || p.ends_with("/..") ||
        p.find("/../") != std::string::npos)
      return err(ERROR_INVALID_PARAMETER);
  }
  std::string host;
  bool found = ce::resolve_device_path(device.c_str(), host) && executable(host);
  if (!found && !device.ends_with(".exe") && !device.ends_with(".EXE")) {
    found = ce::resolve_device_path((device + ".exe").c_str(), host) && executable(host);
    if (found) device += ".exe";
  }
  if (!found) return err(ERROR_FILE_NOT_FOUND);
  std::u16string devicePath = ce::from_utf8(device);
  if (devicePath.size() >= ce::dev::kPathChars) return err(ERROR_FILENAME_EXCED_RANGE);

  uint32_t id = 0;
  int slot = take_slot(devicePath, flags, id);
  if (slot < 0) return err(ERROR_NOT_ENOUGH_MEMORY);
  // The line may start with the program's own name, or hold its arguments only.
  std::vector<std::string> args = ce::split_command_line(line);
  auto base = [](std::string p) {
    p = p.substr(p.find_last_of("/\\") + 1);
    for (char& ch : p) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (p.ends_with(".exe")) p.resize(p.size() - 4);
    return p;
  };
  if (args.empty() || base(args.front()) != base(program)) args.insert(args.begin(), program);
  args.front() = host;
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    // The daemon alone shows the screen: a program that took its display
    // setting would open a window of its own over the device's.
    if (v.starts_with("CEHOST=") || v.starts_with("CE_PROCESS_ID=") ||
        v.starts_with("DEVICE_ROOT=") || v.starts_with("TREK_COM1=") ||
        v.starts_with("TREK_DISPLAY="))
      continue;
    env.push_back(v);
  }
  env.push_back("CEHOST=" + opt_.socket);
  env.push_back("CE_PROCESS_ID=" + std::to_string(id));
  env.push_back("DEVICE_ROOT=" + ce::device_root());
  if (!pty_path_.empty()) env.push_back("TREK_COM1=" + pty_path_);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // The daemon blocks the signals that end it, for its own wait; its
  // programs do not inherit that, so a signal sent to one of them ends it.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, host.c_str(), nullptr, &attr, argv.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  if (spawned != 0) {
    ce::dev::Lock lk(table_);
    table_->procs[slot].state = ce::dev::kProcFree;
    return err(ERROR_FILE_NOT_FOUND);
  }
  {
    ce::dev::Lock lk(table_);
    table_->procs[slot].pid = pid;
  }
  std::lock_guard lk(m_);
  spawned_.insert(pid);
  reapers_.emplace_back([this, slot, pid] { reap(slot, pid); });
  return {"ok", std::to_string(id)};
}

// A program ended, however: its exit code is kept and what it held shared
// is released, so no waiter in another program hangs on it.
void Broker::reap(int slot, pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  DWORD code = WIFEXITED(status) ? static_cast<DWORD>(WEXITSTATUS(status))
                                 : static_cast<DWORD>(128 + WTERMSIG(status));
  std::vector<HANDLE> ends;
  {
    std::lock_guard lk(m_);
    spawned_.erase(pid);
    auto k = kill_codes_.find(slot);
    if (k != kill_codes_.end()) {
      code = k->second;
      kill_codes_.erase(k);
    }
    for (auto it = queues_.begin(); it != queues_.end();) {
      if (it->second.first == slot) {
        ends.push_back(it->second.second);
        it = queues_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (HANDLE h : ends) CloseMsgQueue(h);
  release_program(slot, code);
  cv_.notify_all();
}

// A countdown that ran out while on has powered the device off: counted
// with "PWR1:"'s power-offs; the driver comes back off, its period whole.
void Broker::settle_countdown(uint64_t now) {
  if (!upd_on_ || upd_period_ == 0) return;
  if (now - upd_mark_ms_ < upd_left_ms_) return;
  upd_on_ = false;
  upd_left_ms_ = uint64_t{upd_period_} * 1000;
  upd_mark_ms_ = now;
  ++pwr_offs_;
  ++upd_power_offs_;
}

void Broker::reboot(const std::string& reason) {
  {
    std::lock_guard lk(m_);
    ++reboots_;
    reboot_reason_ = reason;
    if (!table_ || rebooting_) return;
    rebooting_ = true;
  }
  // The session restarts on its own thread: the caller is one of the
  // programs that end.
  std::thread([this] {
    std::set<pid_t> pids;
    {
      std::lock_guard lk(m_);
      pids = spawned_;
    }
    for (pid_t p : pids) ::kill(p, SIGKILL);
    std::unique_lock lk(m_);
    cv_.wait_for(lk, std::chrono::seconds(10), [&] { return spawned_.empty(); });
    {
      ce::dev::Lock tl(table_);
      for (auto& o : table_->objs) std::memset(static_cast<void*>(&o), 0, sizeof o);
      ce::dev::init_app_slots(&table_->app_slots);
      ce::dev::bump(table_);
    }
    notify_.clear();
    rebooting_ = false;
    lk.unlock();
    start_session();
  }).detach();
}

void Broker::notify_power(DWORD type) {
  std::vector<std::u16string> names;
  std::vector<uint8_t> record(12);
  ce::put_le32(record.data(), type);
  if (type == PBT_POWERINFOCHANGE) {
    POWER_BROADCAST_POWER_INFO info{};
    {
      std::lock_guard lk(m_);
      info.bACLineStatus = ac_ ? 1 : 0;
      info.bBatteryFlag = battery_flag(battery_, ac_);
      info.bBatteryLifePercent = static_cast<BYTE>(battery_);
    }
    info.dwNumLevels = 0;
    info.dwBatteryLifeTime = info.dwBatteryFullLifeTime = 0xFFFFFFFFu;
    info.dwBackupBatteryLifeTime = info.dwBackupBatteryFullLifeTime = 0xFFFFFFFFu;
    info.bBackupBatteryFlag = 128;
    info.bBackupBatteryLifePercent = 255;
    ce::put_le32(record.data() + 8, sizeof info);
    const auto* b = reinterpret_cast<const uint8_t*>(&info);
    record.insert(record.end(), b, b + sizeof info);
  }
  {
    std::lock_guard lk(m_);
    for (auto& [id, n] : notify_)
      if (n.second & type) names.push_back(n.first);
  }
  for (const auto& name : names) {
    MSGQUEUEOPTIONS o{sizeof o, 0, 0, static_cast<DWORD>(record.size()), FALSE};
    HANDLE w = CreateMsgQueue(name.c_str(), &o);
    if (!w) continue;
    WriteMsgQueue(w, record.data(), static_cast<DWORD>(record.size()), 0, 0);
    CloseMsgQueue(w);
  }
}

std::vector<std::string> Broker::power_request(int slot, const std::vector<std::string>& r) {
  const std::string& c = r[0];
  if (c == "power") {
    std::lock_guard lk(m_);
    return {"ok", std::to_string(ac_ ? 1 : 0), std::to_string(battery_flag(battery_, ac_)),
            std::to_string(battery_)};
  }
  if (c == "battery" && r.size() == 2) {
    const int v = static_cast<int>(number(r[1], 100));
    {
      std::lock_guard lk(m_);
      battery_ = v;
    }
    notify_power(PBT_POWERINFOCHANGE);
    return ok();
  }
  if (c == "ac" && r.size() == 2 && (r[1] == "on" || r[1] == "off")) {
    {
      std::lock_guard lk(m_);
      ac_ = r[1] == "on";
    }
    notify_power(PBT_POWERINFOCHANGE);
    return ok();
  }
  if (c == "power_notify" && r.size() == 3) {
    std::lock_guard lk(m_);
    uint32_t id = next_notify_++;
    notify_[id] = {ce::from_utf8(r[1]), word(r[2])};
    return {"ok", std::to_string(id)};
  }
  if (c == "power_stop" && r.size() == 2) {
    std::lock_guard lk(m_);
    return notify_.erase(word(r[1])) ? ok() : err(ERROR_INVALID_HANDLE);
  }
  if (c == "suspend") {
    // Only the caller waits; every other program runs on.
    std::unique_lock lk(m_);
    uint64_t seen = resumes_;
    cv_.wait(lk, [&] { return resumes_ != seen; });
    return ok();
  }
  if (c == "resume") {
    {
      std::lock_guard lk(m_);
      ++resumes_;
    }
    cv_.notify_all();
    notify_power(PBT_RESUME);
    return ok();
  }
  if (c == "reboot") {
    reboot((r.size() > 1 ? r[1] : std::string("reboot")) + " from " + caller_path(slot));
    // A program the broker started ends with the session: it is told so and
    // waits for its end rather than running on.
    pid_t pid = 0;
    if (table_ && slot >= 0) {
      ce::dev::Lock lk(table_);
      pid = table_->procs[slot].pid;
    }
    std::lock_guard lk(m_);
    return pid > 0 && spawned_.count(pid) ? Answer{"ok", "ends"} : ok();
  }
  if (c == "reboots") {
    std::lock_guard lk(m_);
    return {"ok", std::to_string(reboots_), reboot_reason_};
  }
  if (c == "pwr1") {
    std::lock_guard lk(m_);
    settle_countdown(ce::clock_now_ms());
    if (r.size() == 3) {
      const uint32_t code = word(r[1]);
      const uint32_t v = word(r[2]);
      if (code == 0x42FD4u)
        pwr_switch_ = v & 0xFF;
      else if (code == 0x42FE0u)
        pwr_locked_ = v == 0 ? 1 : 0;
      else if (code == 0x42FE4u)
        ++pwr_offs_;
      else
        return err(ERROR_INVALID_PARAMETER);
      return ok();
    }
    return {"ok", std::to_string(pwr_switch_), std::to_string(pwr_locked_),
            std::to_string(pwr_offs_)};
  }
  if (c == "upd0") {
    std::lock_guard lk(m_);
    const uint64_t now = ce::clock_now_ms();
    settle_countdown(now);
    // What is left of the countdown now: it runs only while on.
    const uint64_t ran = upd_on_ ? now - upd_mark_ms_ : 0;
    const uint64_t left = upd_left_ms_ > ran ? upd_left_ms_ - ran : 0;
    if (r.size() == 3) {
      const uint32_t code = word(r[1]);
      const uint32_t value = word(r[2]);
      if (code == 0xF23A38CCu) {
        upd_period_ = value;
        upd_left_ms_ = uint64_t{upd_period_} * 1000;
      } else if (code == 0xF23A38DCu) {
        upd_left_ms_ = uint64_t{upd_period_} * 1000;
        ++upd_restarts_;
      } else if (code == 0xF23A38C4u || code == 0xF23A38C8u) {
        upd_left_ms_ = left;
        upd_on_ = code == 0xF23A38C4u;
      } else {
        return err(ERROR_INVALID_PARAMETER);
      }
      upd_mark_ms_ = now;
      return ok();
    }
    return {"ok",
            upd_on_ ? "1" : "0",
            std::to_string(upd_period_),
            std::to_string(upd_restarts_),
            std::to_string(left),
            std::to_string(upd_power_offs_)};
  }
  // A firmware update request the driver took: written at the next restart.
  if (c == "upd0_image") {
    std::lock_guard lk(m_);
    if (r.size() == 4) {
      upd_image_ = {r[1], r[2], r[3]};
      return ok();
    }
    if (upd_image_.empty()) return {"ok", "0", "", ""};
    return {"ok", upd_image_[0], upd_image_[1], upd_image_[2]};
  }
  if (c == "watchdog") {
    std::lock_guard lk(m_);
    if (r.size() == 3) {
      ++watchdog_starts_;
      watchdog_last_ = {r[1], r[2]};
      return ok();
    }
    return {"ok", std::to_string(watchdog_starts_), watchdog_last_.first, watchdog_last_.second};
  }
  if (c == "fs_power") {
    std::lock_guard lk(m_);
    if (r.size() == 2) {
      ++fs_power_count_;
      fs_power_last_ = r[1];
      return ok();
    }
    return {"ok", std::to_string(fs_power_count_), fs_power_last_};
  }
  if (c == "keylock") {
    std::lock_guard lk(m_);
    if (r.size() == 2) {
      platform_locked_ = word(r[1]) == 0 ? 1 : 0;
      return ok();
    }
    return {"ok", std::to_string(platform_locked_)};
  }
  return err(ERROR_INVALID_FUNCTION);
}

std::vector<std::string> Broker::queue_request(int slot, const std::vector<std::string>& r) {
  const std::string& c = r[0];
  if (c == "mq_open" && r.size() == 6) {
    MSGQUEUEOPTIONS o{sizeof o, word(r[4]), word(r[2]), word(r[3]), r[5] == "1" ? TRUE : FALSE};
    std::u16string name = ce::from_utf8(r[1]);
    HANDLE h = CreateMsgQueue(name.c_str(), &o);
    if (!h) return err(GetLastError());
    std::lock_guard lk(m_);
    uint32_t id = next_queue_++;
    queues_[id] = {slot, h};
    return {"ok", std::to_string(id)};
  }
  HANDLE h = nullptr;
  const uint32_t id = r.size() > 1 ? word(r[1]) : 0;
  {
    std::lock_guard lk(m_);
    auto it = queues_.find(id);
    if (it == queues_.end() || it->second.first != slot) return err(ERROR_INVALID_HANDLE);
    h = it->second.second;
    if (c == "mq_close") queues_.erase(it);
  }
  if (c == "mq_close") {
    CloseMsgQueue(h);
    return ok();
  }
  if (c == "mq_read" && r.size() == 4) {
    std::string buf(static_cast<size_t>(std::min<uint64_t>(word(r[2]), 1u << 20)), '\0');
    DWORD got = 0, flags = 0;
    if (!ReadMsgQueue(h, buf.data(), static_cast<DWORD>(buf.size()), &got, word(r[3]), &flags))
      return err(GetLastError());
    buf.resize(got);
    return {"ok", buf, std::to_string(flags)};
  }
  if (c == "mq_write" && r.size() == 5) {
    if (!WriteMsgQueue(h, const_cast<char*>(r[2].data()), static_cast<DWORD>(r[2].size()),
                       word(r[3]), word(r[4])))
      return err(GetLastError());
    return ok();
  }
  return err(ERROR_INVALID_FUNCTION);
}

std::vector<std::string> Broker::clock_request(const std::vector<std::string>& r) {
  if (!table_) return err(ERROR_NOT_SUPPORTED);
  if (r.size() == 3 && r[1] == "advance") {
    if (!table_->clock_virtual.load()) return err(ERROR_NOT_SUPPORTED);
    ce::dev::Lock lk(table_);
    ce::dev::clock_stepped(table_);
    table_->clock_ms.fetch_add(number(r[2], kMaxAdvanceMs));
    ce::dev::bump(table_);
    return ok();
  }
  if (r.size() == 2 && r[1] == "now") return {"ok", std::to_string(ce::clock_now_ms())};
  if (r.size() == 3 && r[1] == "waiters") {
    // Bounded: a program that never reaches its wait must not hang a script.
    const uint32_t n = word(r[2]);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (table_->timed_waiters.load() < n) {
      if (std::chrono::steady_clock::now() > until) return err(ERROR_TIMEOUT);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return ok();
  }
  return err(ERROR_INVALID_FUNCTION);
}

// The card is "\SDMMC" (also "\SDMMC Card" and "\Storage Card"); taken out,
// its folder waits beside the root.
std::vector<std::string> Broker::card_request(const std::vector<std::string>& r) {
  const std::string in = ce::device_root() + "/SDMMC";
  const std::string out = ce::device_root() + "/.SDMMC-out";
  struct stat st {};
  const bool present = ::stat(in.c_str(), &st) == 0;
  if (r.size() == 2 && r[1] == "state") return {"ok", present ? "in" : "out"};
  // "ro" write-protects the card until "rw" or until it is taken out.
  if (r.size() == 2 && (r[1] == "ro" || r[1] == "rw")) {
    ce::set_card_read_only(r[1] == "ro");
    return ok();
  }
  // "full" fails every write of data to the card's files until "room" or
  // until it is taken out.
  if (r.size() == 2 && (r[1] == "full" || r[1] == "room")) {
    ce::set_card_full(r[1] == "full");
    return ok();
  }
  // A change is told to every top-level window.
  if (r.size() == 2 && r[1] == "out") {
    ce::set_card_mounting(0);
    ce::set_card_read_only(false);
    ce::set_card_full(false);
    if (!present) return ok();
    if (::rename(in.c_str(), out.c_str()) != 0) return err(ERROR_ACCESS_DENIED);
    post_card(false);
    return ok();
  }
  // "in MS [ERROR]": the card mounts for MS ms first, its paths failing
  // meanwhile with ERROR (4319 device not available, or 4318).
  if ((r.size() >= 2 && r.size() <= 4) && r[1] == "in") {
    const uint32_t mount = r.size() >= 3 ? word(r[2]) : 0;
    const DWORD error = r.size() == 4 ? word(r[3]) : ERROR_DEVICE_NOT_AVAILABLE;
    if (error != ERROR_DEVICE_NOT_AVAILABLE && error != ERROR_MEDIA_NOT_AVAILABLE)
      return err(ERROR_INVALID_PARAMETER);
    if (present) return ok();
    if (::rename(out.c_str(), in.c_str()) != 0 && ::mkdir(in.c_str(), 0755) != 0)
      return err(ERROR_ACCESS_DENIED);
    ce::set_card_mounting(mount, error);
    post_card(true);
    return ok();
  }
  return err(ERROR_INVALID_FUNCTION);
}

// Feeds a capture into the far end of "COM1:", one fix (from one RMC
// sentence to the next) per second divided by the speed; with --loop again
// and again, each pass's times moved on by the capture's span.
namespace {
int64_t host_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

std::vector<std::string> Broker::gps_request(const std::vector<std::string>& r) {
  if (pty_master_ < 0) return err(ERROR_NOT_SUPPORTED);
  {
    std::lock_guard lk(m_);
    gps_stop_ = true;
  }
  cv_.notify_all();
  if (gps_.joinable()) gps_.join();
  if (r.size() == 2 && r[1] == "stop") return ok();
  if (r.size() < 2) return err(ERROR_INVALID_PARAMETER);
  // gps FILE [--speed N] [--loop]
  double speed = 1;
  bool loop = false;
  for (size_t i = 2; i < r.size(); ++i) {
    if (r[i] == "--speed" && i + 1 < r.size())
      speed = feed_speed(r[++i]);
    else if (r[i] == "--loop")
      loop = true;
    else
      return err(ERROR_INVALID_PARAMETER);
  }
  auto lines = std::make_shared<std::vector<std::string>>();
  {
    std::ifstream f(r[1]);
    if (!f) return err(ERROR_FILE_NOT_FOUND);
    for (std::string line; std::getline(f, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.starts_with("$")) lines->push_back(line + "\r\n");
    }
  }
  {
    std::lock_guard lk(m_);
    gps_stop_ = false;
  }
  const auto step = std::chrono::microseconds(static_cast<int64_t>(1e6 / speed));
  // A feed whose epochs follow each other within a few milliseconds (a
  // single fix at a high speed) is one burst: the device takes it whole at
  // the device time it was sent.
  const bool burst = step <= std::chrono::milliseconds(5) && !loop;
  gps_burst_ = burst;
  // Looped, each pass goes on from the last in time.
  const int64_t span = loop ? nmea_capture_span(*lines) : 0;
  // A looped capture without fixes to pace it waits a step between passes.
  bool paced = false;
  for (const auto& line : *lines) paced = paced || line.compare(3, 3, "RMC") == 0;
  gps_ = std::thread([this, lines, step, loop, span, paced] {
    bool first = true, stopped = false;
    for (int64_t pass = 0; !stopped && (pass == 0 || loop) && !lines->empty(); ++pass) {
      if (pass > 0 && !paced) {
        std::unique_lock lk(m_);
        if (cv_.wait_for(lk, step, [&] { return gps_stop_; })) break;
      }
      for (const auto& sentence : *lines) {
        const std::string line = pass == 0 ? sentence : nmea_shifted(sentence, pass * span);
        if (line.compare(3, 3, "RMC") == 0 && !first) {
          std::unique_lock lk(m_);
          if (cv_.wait_for(lk, step, [&] { return gps_stop_; })) {
            stopped = true;
            break;
          }
        }
        first = false;
        {
          std::lock_guard lk(m_);
          if (gps_stop_) {
            stopped = true;
            break;
          }
        }
        // The oldest byte the device has not read was written now.
        int unread = 0;
        if (pty_slave_ >= 0 && ::ioctl(pty_slave_, FIONREAD, &unread) == 0 && unread == 0)
          gps_oldest_ms_ = host_ms();
        // A full line (no reader) drops the sentence, as a serial line would.
        if (::write(pty_master_, line.data(), line.size()) < 0) {
        }
      }
    }
    gps_burst_ = false;
  });
  return ok();
}

bool Broker::gps_unread() {
  if (gps_burst_) return true;
  int unread = 0;
  if (pty_slave_ < 0 || ::ioctl(pty_slave_, FIONREAD, &unread) != 0) return false;
  const int64_t now = host_ms();
  if (unread < gps_unread_seen_.exchange(unread) || unread == 0) gps_read_ms_ = now;
  // Bytes that lie unread for a while have no reader (the port closed, the
  // reader parked): they hold nobody.
  constexpr int64_t kNoReaderMs = 500;
  return unread > 0 && now - std::max<int64_t>(gps_read_ms_, gps_oldest_ms_) < kNoReaderMs;
}

// Snapshots by host path (cectl makes it absolute) and single pixels.
std::vector<std::string> Broker::screen_request(const std::vector<std::string>& r) {
  if (!screen_) return err(ERROR_NOT_SUPPORTED);
  if (r[0] == "snap" && r.size() == 2) {
    std::vector<uint16_t> copy(screen_, screen_ + screen_bytes() / 2);
    return ce::write_png_565(r[1], copy.data(), ce::screen_width(), ce::screen_height())
               ? ok()
               : err(ERROR_ACCESS_DENIED);
  }
  if (r[0] == "pixel" && r.size() == 3) {
    const int32_t x = coordinate(r[1]);
    const int32_t y = coordinate(r[2]);
    if (x < 0 || y < 0 || x >= ce::screen_width() || y >= ce::screen_height())
      return err(ERROR_INVALID_PARAMETER);
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%04X",
                  screen_[size_t(y) * size_t(ce::screen_width()) + size_t(x)]);
    return {"ok", hex};
  }
  return err(ERROR_INVALID_FUNCTION);
}

namespace {

std::string box_text(const Box& b) {
  return std::to_string(b.left) + " " + std::to_string(b.top) + " " + std::to_string(b.right) +
         " " + std::to_string(b.bottom);
}

Answer boxes(const std::vector<Box>& list) {
  Answer a{"ok"};
  for (const Box& b : list) a.push_back(box_text(b));
  return a;
}

}  // namespace

// Window requests; a handle with its low bit set means "with its owned
// windows" where that matters, and is the same window otherwise.
std::vector<std::string> Broker::window_request(int slot, const std::vector<std::string>& r) {
  const std::string& c = r[0];
  std::lock_guard lk(wm_);
  if (c == "win_create" && (r.size() == 10 || r.size() == 11)) {
    TopWindow w;
    w.slot = slot;
    if (table_ && slot >= 0) {
      ce::dev::Lock tl(table_);
      w.process = table_->procs[slot].id;
    }
    w.thread = word(r[9]);
    w.cls = ce::from_utf8(r[1]);
    w.title = ce::from_utf8(r[2]);
    if (w.cls.empty()) return err(ERROR_INVALID_PARAMETER);
    w.box = checked_box(coordinate(r[3]), coordinate(r[4]), coordinate(r[5]), coordinate(r[6]),
                        "win_create");
    const uint32_t flags = word(r[7]);
    w.visible = flags & 1;
    w.topmost = flags & 2;
    w.tool = flags & 4;
    w.owner = word(r[8]) & ~1u;
    if (w.owner && !windows_.find(w.owner)) return err(kInvalidWindow);
    // A program names its windows from its own range of handles.
    if (r.size() == 11) {
      const uint32_t h = word(r[10]);
      if (slot >= 0 && ce::dev::window_slot(h) == slot) w.hwnd = h;
    }
    return {"ok", std::to_string(windows_.create(std::move(w)))};
  }
  if (c == "win_find" && r.size() == 3) {
    const TopWindow* w = windows_.find(ce::from_utf8(r[1]), ce::from_utf8(r[2]));
    if (!w) return err(ERROR_FILE_NOT_FOUND);
    return {"ok", std::to_string(w->hwnd), std::to_string(w->process)};
  }
  if (c == "win_list") {
    Answer a{"ok"};
    for (uint32_t h : windows_.z_order()) a.push_back(std::to_string(h));
    return a;
  }
  if (c == "win_foreground") return {"ok", std::to_string(windows_.foreground())};
  if (c == "win_at" && r.size() == 3)
    return {"ok", std::to_string(windows_.at(coordinate(r[1]), coordinate(r[2])))};
  if (r.size() < 2) return err(ERROR_INVALID_PARAMETER);
  const uint32_t given = word(r[1]);
  const uint32_t hwnd = given & ~1u;
  const TopWindow* w = windows_.find(hwnd);
  if (!w) return err(kInvalidWindow);
  if (c == "win_info") {
    return {"ok",
            std::to_string(w->process),
            std::to_string(w->thread),
            ce::to_utf8(w->cls),
            ce::to_utf8(w->title),
            box_text(w->box),
            w->visible ? "1" : "0",
            std::to_string(w->owner)};
  }
  if (c == "win_destroy") {
    // Only its own program ends a window (the host may end any).
    if (slot >= 0 && w->slot != slot) return err(ERROR_ACCESS_DENIED);
    windows_.destroy(hwnd);
    return ok();
  }
  if (c == "win_show" && r.size() == 3) {
    // Another program's window: its own program learns it too.
    if (w->slot >= 0 && w->slot != slot) push(w->slot, {"show", std::to_string(hwnd), r[2]});
    windows_.show(hwnd, word(r[2]) != 0);
    return ok();
  }
  if (c == "win_title" && r.size() == 3) {
    if (slot >= 0 && w->slot != slot) return err(ERROR_ACCESS_DENIED);
    windows_.set_title(hwnd, ce::from_utf8(r[2]));
    return ok();
  }
  if (c == "win_pos" && r.size() == 6) {
    windows_.move(hwnd, checked_box(coordinate(r[2]), coordinate(r[3]), coordinate(r[4]),
                                    coordinate(r[5]), "win_pos"));
    return ok();
  }
  if (c == "win_raise") {
    windows_.raise(hwnd, (given & 1u) != 0);
    return ok();
  }
  if (c == "win_top") {
    windows_.bring_to_top(hwnd);
    return ok();
  }
  if (c == "win_region") return boxes(windows_.visible_region(hwnd));
  if (c == "win_paints") return boxes(windows_.take_paints(hwnd));
  return err(ERROR_INVALID_FUNCTION);
}

std::vector<std::string> Broker::handle(int slot, const std::vector<std::string>& r) {
  if (r.empty()) return err(ERROR_INVALID_PARAMETER);
  log(slot, r);
  const std::string& c = r[0];
  try {
    if (c == "spawn" && r.size() == 4) {
      if (slot < 0 && table_) return err(ERROR_ACCESS_DENIED);
      return spawn(slot, r[1], r[2], word(r[3]));
    }
    if (c == "start" && r.size() >= 2) {  // cectl start PATH [ARGS...]
      std::string line = r[1];
      for (size_t i = 2; i < r.size(); ++i) line += " \"" + r[i] + "\"";
      return spawn(-1, r[1], line, 0);
    }
    if (c == "terminate" && r.size() == 3) {
      if (!table_) return err(ERROR_INVALID_HANDLE);
      pid_t pid = 0;
      int s;
      {
        ce::dev::Lock lk(table_);
        s = ce::dev::find_process(table_, word(r[1]));
        if (s < 0) return err(ERROR_INVALID_HANDLE);
        if (table_->procs[s].state != ce::dev::kProcRunning) return ok();
        pid = table_->procs[s].pid;
      }
      {
        std::lock_guard lk(m_);
        kill_codes_[s] = word(r[2]);
      }
      ::kill(pid, SIGKILL);
      return ok();
    }
    if (c == "ps") {
      Answer a{"ok"};
      if (!table_) return a;
      ce::dev::Lock lk(table_);
      for (auto& p : table_->procs) {
        if (p.state == ce::dev::kProcFree) continue;
        char head[64];
        std::snprintf(head, sizeof head, "0x%08X %s %u ", p.id,
                      p.state == ce::dev::kProcRunning ? "running" : "exited", p.exit_code);
        a.push_back(head + ce::to_utf8(p.path));
      }
      return a;
    }
    // Levels of drivers that live in one program, as every program sees them.
    if ((c == "backlight" || c == "volume") && r.size() == 1) {
      if (!table_) return err(ERROR_NOT_SUPPORTED);
      ce::dev::Lock lk(table_);
      char text[16];
      if (c == "backlight")
        std::snprintf(text, sizeof text, "%u", table_->backlight_level);
      else
        std::snprintf(text, sizeof text, "0x%08X", table_->wave_volume);
      return {"ok", text};
    }
    if (c.starts_with("win_")) {
      auto a = window_request(slot, r);
      std::lock_guard lk(wm_);
      notify_paints(slot);
      return a;
    }
    if (c.starts_with("msg_") || c.starts_with("hotkey_") || c == "pen_capture" || c == "answer")
      return message_request(slot, r);
    if (c == "pen" || c == "tap" || c == "drag" || c == "key" || c == "wait-idle")
      return input_request(slot, r);
    if (c == "snap" || c == "pixel") return screen_request(r);
    if (c == "clock") return clock_request(r);
    if (c == "card") return card_request(r);
    if (c == "gps") return gps_request(r);
    if (c.starts_with("mq_")) return queue_request(slot, r);
    return power_request(slot, r);
  } catch (const BadField& e) {
    return {"err", std::to_string(ERROR_INVALID_PARAMETER), e.what()};
  } catch (const std::exception&) {
    return err(ERROR_INVALID_PARAMETER);
  }
}

}  // namespace ce::hostlink
