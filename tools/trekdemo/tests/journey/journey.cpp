#include "journey.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "broker_wire.h"
#include "ce/framebuffer.h"
#include "trekdemo/boot.h"
#include "trekdemo/nmea.h"
#include "trekdemo/town.h"

namespace journey {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kSliceMs = 100;
constexpr uint32_t kSliceIdleMs = 1500;  // host time a slice may take to settle
constexpr uint32_t kFixEveryMs = 1000;
constexpr uint32_t kBroadcast = 0xFFFF;
const std::vector<trekdemo::DriveFix>& DemoFixes() {
  static const std::vector<trekdemo::DriveFix> fixes = trekdemo::DemoDrive(600);
  return fixes;
}

bool Ok(const std::vector<std::string>& a) { return !a.empty() && a[0] == "ok"; }

std::string Slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

Journal Parse(const std::string& text) {
  Journal j;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("screen ")) {
      j.screens.push_back(line.substr(7));
    } else if (line.starts_with("focus ")) {
      j.focus = line.substr(6);
    } else if (line.starts_with("within ")) {
      j.within = line.substr(7);
    } else if (line.starts_with("text ")) {
      const size_t tab = line.find('\t'), tab2 = line.find('\t', tab + 1);
      if (tab == std::string::npos || tab2 == std::string::npos) continue;
      Text t;
      std::istringstream box(line.substr(5, tab - 5));
      box >> t.left >> t.top >> t.right >> t.bottom;
      t.control = line.substr(tab + 1, tab2 - tab - 1);
      t.text = line.substr(tab2 + 1);
      j.texts.push_back(std::move(t));
    } else if (line.starts_with("drawn ")) {
      // whole line, frame, control, the glyphs the font lacks, text
      std::vector<std::string> fields;
      std::istringstream rest(line.substr(6));
      for (std::string field; std::getline(rest, field, '\t');) fields.push_back(field);
      if (fields.size() < 5) continue;
      Drawn d;
      std::istringstream(fields[0]) >> d.whole.left >> d.whole.top >> d.whole.right >>
          d.whole.bottom;
      std::istringstream(fields[1]) >> d.left >> d.top >> d.right >> d.bottom;
      d.whole.control = fields[2];
      d.whole.text = fields[4];
      for (size_t i = 5; i < fields.size(); ++i) d.whole.text += "\t" + fields[i];
      j.drawn.push_back(std::move(d));
    } else if (line.starts_with("string ") && line.ends_with(" missing")) {
      j.missing.push_back(std::atoi(line.c_str() + 7));
    }
  }
  return j;
}

// A process's parent and start time from /proc (its start tells it from a
// later process given the same id); start empty when it is gone (an ended
// process no one has waited for yet is gone too).
bool ProcStat(int pid, int* parent, std::string* start) {
  const std::string stat = Slurp("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');  // the name may hold blanks
  if (close == std::string::npos) return false;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  // state, then the parent (4th field); the start is the 22nd.
  for (int i = 3; i <= 22 && fields >> field; ++i) {
    if (i == 3 && (field == "Z" || field == "X")) return false;
    if (i == 4) *parent = std::atoi(field.c_str());
    if (i == 22) *start = field;
  }
  return !start->empty();
}

std::string StartOf(int pid) {
  int parent = 0;
  std::string start;
  ProcStat(pid, &parent, &start);
  return start;
}

// The processes whose parent is `pid`, each with its start.
std::vector<std::pair<int, std::string>> ChildrenOf(int pid) {
  std::vector<std::pair<int, std::string>> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    int parent = 0;
    std::string start;
    if (ProcStat(std::atoi(name.c_str()), &parent, &start) && parent == pid)
      out.emplace_back(std::atoi(name.c_str()), start);
  }
  return out;
}

// Whether no thread of process `pid` can run: each sleeps in a wait (a
// process gone has none).
bool Asleep(int pid) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    const std::string stat = Slurp(e.path() / "stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) continue;  // the thread ended
    const char state = stat[close + 2];
    if (state != 'S' && state != 'Z' && state != 'X') return false;
  }
  return true;
}

// The last `n` lines of `text`.
std::string LastLines(const std::string& text, size_t n) {
  size_t at = text.size();
  if (at && text[at - 1] == '\n') --at;
  for (size_t i = 0; i < n && at != std::string::npos && at > 0; ++i) at = text.rfind('\n', at - 1);
  return at == std::string::npos || at == 0 ? text : text.substr(at + 1);
}

// The running broker, ended with the test program when a signal ends it
// (a timeout, Ctrl-C): the broker then ends its programs.
volatile sig_atomic_t g_broker = 0;

void EndBrokerAndDie(int sig) {
  if (g_broker > 0) ::kill(g_broker, SIGTERM);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void WatchSignals() {
  static const bool watched = [] {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::signal(sig, EndBrokerAndDie);
    return true;
  }();
  (void)watched;
}

}  // namespace

const Text* Journal::Find(const std::string& text, bool part) const {
  for (const Text& t : texts)
    if (part ? t.text.find(text) != std::string::npos : t.text == text) return &t;
  return nullptr;
}

std::string Journal::Dump() const {
  std::string out;
  for (const std::string& s : screens) out += "screen " + s + "\n";
  out += "focus " + within + "\n";
  for (const Text& t : texts)
    out += std::to_string(t.left) + "," + std::to_string(t.top) + "-" + std::to_string(t.right) +
           "," + std::to_string(t.bottom) + " " + t.control + " \"" + t.text + "\"\n";
  return out;
}

Device::~Device() { Shutdown(); }

bool Device::Boot(const std::string& name, std::string* error, const BootOptions& o, bool keepOut) {
  const char* bin = std::getenv("TREK_SYSTEM_DIR");
  if (!bin) {
    *error = "TREK_SYSTEM_DIR is not set (run through ctest)";
    return false;
  }
  std::error_code ec;
  bin_ = fs::absolute(bin, ec).string();
  out_ = (fs::path(bin_).parent_path() / "journeys" / name).string();
  if (!keepOut) fs::remove_all(out_, ec);
  fs::create_directories(out_, ec);
  // Log() reads this device's output only, not a boot's before it.
  log_from_ = fs::exists(out_ + "/device.log", ec) ? fs::file_size(out_ + "/device.log", ec) : 0;
  if (ec) log_from_ = 0;
  env_ = o.env;
  std::string folder = (fs::temp_directory_path(ec) / "journey-XXXXXX").string();
  if (!::mkdtemp(folder.data())) {
    *error = "no folder for the device";
    return false;
  }
  folder_ = folder;
  root_ = folder_ + "/device";
  socket_ = folder_ + "/sock";
  journals_ = folder_ + "/journal";
  fs::create_directories(journals_, ec);
  if (!trekdemo::InstallBootDevice(root_, bin_, error, o.factory)) return false;
  if (o.prepare && !o.prepare(root_, error)) return false;
  drive_ = o.drive;
  return Start(error);
}

bool Device::Reboot(std::string* error) {
  StopBroker();
  return Start(error);
}

bool Device::Start(std::string* error) {
  const std::string log = out_ + "/device.log";
  ::setenv("TREK_SNAPSHOT_DIR", out_.c_str(), 1);
  ::setenv("TREK_TEXT_JOURNAL", journals_.c_str(), 1);
  ::unsetenv("TREK_DISPLAY");
  // The device's own settings for the broker and its programs only: the
  // test program's environment is as it was after the start.
  std::vector<std::pair<std::string, std::optional<std::string>>> before;
  for (const auto& [key, value] : env_) {
    const char* was = std::getenv(key.c_str());
    before.emplace_back(key, was ? std::optional<std::string>(was) : std::nullopt);
    ::setenv(key.c_str(), value.c_str(), 1);
  }
  WatchSignals();
  broker_ = trekdemo::StartBroker(bin_, root_, socket_, log, true);
  g_broker = broker_ > 0 ? broker_ : 0;
  for (auto it = before.rbegin(); it != before.rend(); ++it) {
    if (it->second)
      ::setenv(it->first.c_str(), it->second->c_str(), 1);
    else
      ::unsetenv(it->first.c_str());
  }
  if (broker_ < 0) {
    *error = "cannot start " + bin_ + "/cehostd";
    return false;
  }
  // A guard only: a loaded machine may take long to start the broker.
  const auto by = Clock::now() + std::chrono::seconds(60);
  while (!Ok(Ask({"ps"}))) {
    if (Clock::now() > by) {
      *error = "the broker did not come up (see " + log + ")";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // 80 % on battery: on external power the shell waits for a PC.
  if (!AskOk({"battery", "80"}) || !AskOk({"ac", "off"}) ||
      !AskOk({"start", "\\Windows\\devicehost.exe"}) ||
      !AskOk({"start", "\\Windows\\HubdeckV.exe"})) {
    *error = "the broker refused the boot's requests";
    return false;
  }
  auto registered = Ask({"msg_register", "TrekTextJournal"});
  if (registered.size() == 2) journal_message_ = static_cast<uint32_t>(std::stoul(registered[1]));
  // Trekmoor up, in front and showing its first screen. While the programs
  // start, the broker's wait for idle sees only the threads that own a
  // window: a kit thread that loads its screens, or a program still before
  // its first window, does not hold the clock, and the device time the
  // boot may take would pass in a fraction of a second under load. So each
  // slice of the boot also waits until every thread of the device sleeps.
  booting_ = true;
  const auto began = Clock::now();
  const bool up = WaitFor([&] { return TrekmoorInFront() && !Texts().screens.empty(); }, 60000);
  booting_ = false;
  if (!up) {
    const long long host =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began).count();
    *error = std::string(Up() ? "Trekmoor did not come to the front" : "the broker is gone") +
             " after " + std::to_string(host) + " ms (" + (gone_.empty() ? "" : gone_ + "; ") +
             "see " + log + "); the log ends:\n" + LastLines(Log(), 12);
    if (Up()) Keep("boot");
    KeepFailedBoot();
    return false;
  }
  return true;
}

void Device::KeepFailedBoot() {
  // Beside the suite's folder, which the next boot of the suite empties:
  // a rerun keeps what the failed boot left.
  std::error_code ec;
  const fs::path kept = fs::path(out_).parent_path() / "failed-boots" /
                        (fs::path(out_).filename().string() + "-" + std::to_string(::getpid()) +
                         "-" + std::to_string(++failed_boots_));
  fs::create_directories(kept, ec);
  std::ofstream(kept / "device.log") << Log();
  for (const auto& e : fs::directory_iterator(out_, ec))
    if (e.path().filename().string().starts_with(std::to_string(kept_) + "_boot"))
      fs::copy_file(e.path(), kept / e.path().filename(), fs::copy_options::overwrite_existing, ec);
}

bool Device::BrokerAlive() {
  if (broker_ <= 0) return false;
  int st = 0;
  if (::waitpid(broker_, &st, WNOHANG) != broker_) return true;
  gone_ = WIFEXITED(st)     ? "the broker exited with " + std::to_string(WEXITSTATUS(st))
          : WIFSIGNALED(st) ? "the broker died of signal " + std::to_string(WTERMSIG(st))
                            : "the broker ended";
  broker_ = -1;
  g_broker = 0;
  return false;
}

void Device::Shutdown() {
  StopBroker();
  std::error_code ec;
  if (!folder_.empty()) fs::remove_all(folder_, ec);
  folder_.clear();
}

void Device::StopBroker() {
  if (ask_fd_ >= 0) ::close(ask_fd_);
  ask_fd_ = -1;
  if (broker_ > 0) {
    // The broker ends its programs as it ends; those it could not (it was
    // killed) are ended here, each by its id and start, once it is gone.
    const std::vector<std::pair<int, std::string>> programs = ChildrenOf(broker_);
    ::kill(broker_, SIGTERM);
    int st = 0;
    const auto by = Clock::now() + std::chrono::seconds(20);
    while (::waitpid(broker_, &st, WNOHANG) == 0) {
      if (Clock::now() > by) {
        ::kill(broker_, SIGKILL);
        ::waitpid(broker_, &st, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    broker_ = -1;
    g_broker = 0;
    const auto gone = Clock::now() + std::chrono::seconds(10);
    for (const auto& [pid, start] : programs) {
      if (StartOf(pid) == start) ::kill(pid, SIGKILL);
      while (StartOf(pid) == start && Clock::now() < gone)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
}

std::vector<std::string> Device::Ask(const std::vector<std::string>& words) {
  // One connection for all the requests to a broker: it serves every
  // connection on a thread of its own, which cost more than most requests.
  std::vector<std::string> answer;
  if (ask_fd_ < 0) ask_fd_ = ce::hostlink::connect_unix(socket_);
  if (ask_fd_ < 0) return answer;
  if (!ce::hostlink::send_frame(ask_fd_, words) || !ce::hostlink::recv_frame(ask_fd_, answer)) {
    answer.clear();
    ::close(ask_fd_);
    ask_fd_ = -1;
  }
  return answer;
}

bool Device::AskOk(const std::vector<std::string>& words) { return Ok(Ask(words)); }

bool Device::Settle() {
  // A busy program (a map drawing under the sanitizers) only slows a step.
  WaitIdle(kSliceIdleMs);
  if (booting_) {
    const auto by = Clock::now() + std::chrono::milliseconds(kSliceIdleMs);
    while (!DeviceAsleep() && Clock::now() < by)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return Up();
}

bool Device::DeviceAsleep() {
  if (broker_ <= 0) return true;
  for (const auto& [pid, start] : ChildrenOf(broker_))
    if (!Asleep(pid)) return false;
  return true;
}

bool Device::Tap(int32_t x, int32_t y) {
  return AskOk({"tap", std::to_string(x), std::to_string(y)}) && Settle();
}

bool Device::Drag(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t steps) {
  return AskOk({"drag", std::to_string(x1), std::to_string(y1), std::to_string(x2),
                std::to_string(y2), std::to_string(steps)}) &&
         Settle();
}

bool Device::Press(uint32_t vk) { return AskOk({"key", std::to_string(vk)}) && Settle(); }

bool Device::Hold(uint32_t vk, uint32_t ms) {
  // The hold passes device time with no sentence on the port: while
  // driving, a fix before and after keeps the receiver from going silent.
  if (drive_) {
    since_fix_ms_ = 0;
    NextFix();
  }
  const bool held = AskOk({"key", std::to_string(vk), "hold", std::to_string(ms)});
  since_fix_ms_ += ms;
  if (held && drive_ && since_fix_ms_ >= kFixEveryMs) {
    since_fix_ms_ = 0;
    NextFix();
  }
  return held && Settle();
}

bool Device::Type(const std::string& keys) {
  for (char c : keys) {
    const char up = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    if (!((up >= '0' && up <= '9') || (up >= 'A' && up <= 'Z'))) return false;
    if (!Press(static_cast<uint32_t>(up))) return false;
  }
  return true;
}

bool Device::Wait(uint32_t ms) {
  for (uint32_t passed = 0; passed < ms; passed += kSliceMs) {
    const uint32_t step = std::min(kSliceMs, ms - passed);
    if (!Advance(step)) return false;
    since_fix_ms_ += step;
    if (drive_ && since_fix_ms_ >= kFixEveryMs) {
      since_fix_ms_ = 0;
      NextFix();
    }
    Settle();
  }
  return Up();
}

bool Device::Advance(uint32_t ms) {
  // A refused step is asked again while the broker lives (a connection
  // that broke is made anew); only a broker that is gone ends the wait,
  // the host-time bound a guard against one that never serves.
  const auto by = Clock::now() + std::chrono::seconds(30);
  for (;;) {
    const std::vector<std::string> a = Ask({"clock", "advance", std::to_string(ms)});
    if (Ok(a)) return true;
    if (!BrokerAlive()) return false;
    if (Clock::now() > by) {
      std::fprintf(stderr, "the broker refused a clock advance: %s\n",
                   a.empty() ? "no answer" : (a[0] + (a.size() > 1 ? " " + a[1] : "")).c_str());
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool Device::WaitIdle(uint32_t ms) { return AskOk({"wait-idle", std::to_string(ms)}); }

bool Device::WaitFor(const std::function<bool()>& seen, uint32_t ms) {
  // The device time bounds the wait (each slice settles, bounded). The host
  // time is a guard against a device that stops serving: under load a
  // slice may take seconds, so it is not what ends a wait that progresses.
  const auto by = Clock::now() +
                  std::chrono::milliseconds(std::max<uint64_t>(200000, 20000 + 4 * uint64_t(ms)));
  for (uint32_t waited = 0;; waited += 500) {
    if (seen()) return true;
    if (waited >= ms || Clock::now() > by || !Wait(500)) return false;
  }
}

bool Device::NextFix() {
  if (standing_) {
    // The drive's clock goes on: each fix a second after the last.
    const bool sent = FixAt(stand_lat_, stand_lon_);
    ++fix_;
    return sent;
  }
  const auto& fixes = DemoFixes();
  const trekdemo::DriveFix& f = fixes[fix_++ % fixes.size()];
  const std::string path = folder_ + "/fix.nmea";
  std::ofstream(path, std::ios::trunc) << trekdemo::NmeaEpoch(f);
  return AskOk({"gps", path, "--speed", "1000"});
}

bool Device::FixAt(double lat, double lon, double knots, double course) {
  trekdemo::DriveFix f = DemoFixes()[fix_ % DemoFixes().size()];
  f.at.lat = lat;
  f.at.lon = lon;
  f.speed = knots * 1852.0 / 3600.0;
  f.course = course;
  const std::string path = folder_ + "/fix.nmea";
  std::ofstream(path, std::ios::trunc) << trekdemo::NmeaEpoch(f);
  return AskOk({"gps", path, "--speed", "1000"}) && Settle();
}

bool Device::Gps(const std::string& capture, double speed) {
  return AskOk({"gps", fs::absolute(capture).string(), "--speed", std::to_string(speed)});
}

bool Device::Sensor(const std::vector<std::string>& words) {
  std::vector<std::string> r{"sensor"};
  r.insert(r.end(), words.begin(), words.end());
  return AskOk(r) && Settle();
}

bool Device::Card(bool in) { return AskOk({"card", in ? "in" : "out"}) && Settle(); }

bool Device::Battery(int percent) {
  return AskOk({"battery", std::to_string(percent)}) && Settle();
}

bool Device::Ac(bool on) { return AskOk({"ac", on ? "on" : "off"}) && Settle(); }

bool Device::Resume() { return AskOk({"resume"}) && Settle(); }

uint32_t Device::Foreground() {
  auto a = Ask({"win_foreground"});
  return a.size() == 2 && a[0] == "ok" ? static_cast<uint32_t>(std::stoul(a[1])) : 0;
}

std::string Device::WindowClass(uint32_t hwnd) {
  auto a = Ask({"win_info", std::to_string(hwnd)});
  return a.size() > 3 && a[0] == "ok" ? a[3] : "";
}

std::string Device::WindowProgram(uint32_t hwnd) {
  auto info = Ask({"win_info", std::to_string(hwnd)});
  if (info.size() < 2 || info[0] != "ok") return "";
  char id[16];
  std::snprintf(id, sizeof id, "0x%08X", static_cast<uint32_t>(std::stoul(info[1])));
  for (const std::string& line : Ask({"ps"}))
    if (line.starts_with(id)) return line.substr(line.rfind(' ') + 1);
  return "";
}

bool Device::TrekmoorInFront() {
  const uint32_t fg = Foreground();
  return fg && WindowProgram(fg).ends_with("Trekmoor.exe");
}

bool Device::MediaInFront() {
  const uint32_t fg = Foreground();
  return fg && WindowProgram(fg).ends_with("Sonapix.exe");
}

bool Device::TapText(const std::string& text, const std::string& control,
                     const std::string& program) {
  const Journal j = Texts(program);
  for (const Text& t : j.texts)
    if (t.text == text && t.control.rfind(control, 0) == 0)
      return Tap((t.left + t.right) / 2, (t.top + t.bottom) / 2);
  std::fprintf(stderr, "no \"%s\" in %s of %s:\n%s\n", text.c_str(), control.c_str(),
               program.c_str(), j.Dump().c_str());
  return false;
}

bool Device::OpenMedia() {
  Hold(kMenu, 2500);
  if (!WaitFor([&] { return Texts().Has("View"); }, 3000) || !TapText("View")) return false;
  if (!WaitFor([&] { return Texts().Has("Media"); }, 3000) || !TapText("Media")) return false;
  return WaitFor([&] { return MediaInFront(); }, 3000);
}

Journal Device::Texts(const std::string& program) {
  const fs::path file = fs::path(journals_) / (program + ".txt");
  std::error_code ec;
  fs::remove(file, ec);
  if (!journal_message_ ||
      !AskOk({"msg_post", std::to_string(kBroadcast), std::to_string(journal_message_), "0", "0"}))
    return {};
  // The programs write on their GUI threads: idle again means written.
  // Idle without it, the program is in a wait only the clock ends (a busy
  // wait on the tick count, a synchronous sound): it writes once the clock
  // moves, which a look does not do. The host time is a guard only: under
  // load a redraw may take seconds.
  const auto by = Clock::now() + std::chrono::seconds(60);
  int idle_unwritten = 0;
  while (!fs::exists(file, ec) && Clock::now() < by) {
    const bool idle = WaitIdle(1000);
    if (fs::exists(file, ec)) break;
    if (idle && ++idle_unwritten == 3) return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  Journal j = Parse(Slurp(file));
  if (program == "Trekmoor.exe") missing_.insert(j.missing.begin(), j.missing.end());
  return j;
}

std::string Device::RawJournal(const std::string& program) const {
  return Slurp(fs::path(journals_) / (program + ".txt"));
}

uint16_t Device::Pixel(int32_t x, int32_t y) {
  auto a = Ask({"pixel", std::to_string(x), std::to_string(y)});
  return a.size() == 2 && a[0] == "ok" ? static_cast<uint16_t>(std::stoul(a[1], nullptr, 0)) : 0;
}

std::vector<uint16_t> Device::Screen() {
  const std::string path = folder_ + "/screen.png";
  std::vector<uint16_t> pixels;
  int32_t w = 0, h = 0;
  if (!AskOk({"snap", path}) || !ce::read_png_565(path, &pixels, &w, &h) ||
      w != ce::screen_width() || h != ce::screen_height())
    pixels.clear();
  std::error_code ec;
  fs::remove(path, ec);
  return pixels;
}

std::vector<uint16_t> Device::Area(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                   int32_t step) {
  const std::vector<uint16_t> screen = Screen();
  const int32_t w = ce::screen_width(), h = ce::screen_height();
  std::vector<uint16_t> px;
  for (int32_t y = top; y < bottom; y += step)
    for (int32_t x = left; x < right; x += step)
      px.push_back(screen.empty() || x < 0 || y < 0 || x >= w || y >= h
                       ? 0
                       : screen[size_t(y) * size_t(w) + size_t(x)]);
  return px;
}

std::string Device::Snap(const std::string& name) {
  const std::string path = out_ + "/" + name + ".png";
  return AskOk({"snap", path}) ? path : "";
}

std::string Device::HostPath(const std::string& devicePath) const {
  std::string p = devicePath;
  for (char& c : p)
    if (c == '\\') c = '/';
  if (!p.starts_with("/")) p = "/" + p;
  return root_ + p;
}

std::string Device::Log() const {
  const std::string all = Slurp(out_ + "/device.log");
  return log_from_ < all.size() ? all.substr(log_from_) : std::string();
}

void Device::Keep(const std::string& what) {
  const std::string name = std::to_string(++kept_) + "_" + what;
  Snap(name);
  std::vector<std::string> programs = {"Trekmoor.exe", "HubdeckV.exe"};
  // The media application's, when the device carries it.
  std::error_code ec;
  if (fs::exists(HostPath("\\HDD\\App\\Sonapix\\Sonapix.exe"), ec))
    programs.push_back("Sonapix.exe");
  for (const std::string& program : programs) {
    const Journal j = Texts(program);
    std::ofstream(out_ + "/" + name + "." + program + ".journal") << j.Dump();
  }
  std::ofstream(out_ + "/" + name + ".windows")
      << "foreground " << Foreground() << " " << WindowClass(Foreground()) << " "
      << WindowProgram(Foreground()) << "\n";
}

bool Device::OnMap() {
  const Journal j = Texts();
  return j.screens.size() == 1 && j.screens.front() == kMapScreen;
}

bool Device::BackToMap() {
  for (int i = 0; i < 8; ++i) {
    if (TrekmoorInFront() && OnMap()) return true;
    Press(kEscape);
    Wait(300);
  }
  return TrekmoorInFront() && OnMap();
}

namespace {

struct SharedDevice {
  std::unique_ptr<Device> device;
  std::string name;
  std::set<std::string> booted;  // suites booted in this run: their output stays
};

SharedDevice& TheShared() {
  static SharedDevice shared;
  return shared;
}

}  // namespace

Device* Shared(const std::string& name, std::string* error, const BootOptions& o, bool fresh) {
  SharedDevice& s = TheShared();
  // A device whose broker no longer answers is no use to the next journey.
  if (s.device && (fresh || s.name != name || !s.device->AskOk({"ps"}))) EndShared();
  if (!s.device) {
    auto d = std::make_unique<Device>();
    std::string failed;
    const bool again = !s.booted.insert(name).second;
    if (!d->Boot(name, &failed, o, again)) {
      // What it started goes with it; the next journey tries again.
      *error = failed.empty() ? "the device did not boot" : failed;
      return nullptr;
    }
    s.device = std::move(d);
    s.name = name;
  }
  return s.device.get();
}

void EndShared() {
  SharedDevice& s = TheShared();
  s.device.reset();
  s.name.clear();
}

}  // namespace journey
