// The input runner: parses the whole script first, then plays it command by
// command into the window layer's input, moving the virtual clock for waits.
#include "ce/uiscript.h"

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "ce/clock.h"
#include "ce/kernel.h"
#include "ce/screenhost.h"
#include "ce/settledsleep.h"
#include "ce/winuser.h"

namespace ce {

namespace {

// Host-clock bound on every wait for the windows to settle: a map drawn
// under the sanitizers on a loaded host can take more than ten seconds.
constexpr uint32_t kIdleWaitMs = 30000;
// Processor time after which idle windows beside a thread that never sleeps
// count as settled.
constexpr int64_t kBusyThreadGraceMs = 1000;

struct Command {
  int line = 0;
  std::string verb;
  std::vector<int64_t> n;
  std::string text;
};

bool number(const std::string& s, int64_t* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  long long v = std::strtoll(s.c_str(), &end, 0);
  if (*end) return false;
  *out = v;
  return true;
}

bool plain_name(const std::string& s) {
  if (s.empty() || s[0] == '.' || s.size() > 100) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.'))
      return false;
  return true;
}

bool parse_colour(const std::string& s, uint16_t* out) {
  if (s.size() == 7 && s[0] == '#') {
    char* end = nullptr;
    unsigned long v = std::strtoul(s.c_str() + 1, &end, 16);
    if (*end) return false;
    *out = rgb_to_565((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    return true;
  }
  int64_t v;
  if (!number(s, &v) || v < 0 || v > 0xFFFF) return false;
  *out = uint16_t(v);
  return true;
}

// Checks one statement; the numbers it needs go to c.n.
std::string parse(const std::vector<std::string>& w, Command* c) {
  c->verb = w[0];
  std::vector<std::string> args(w.begin() + 1, w.end());
  auto nums = [&](size_t from, size_t min, size_t max) -> std::string {
    if (args.size() < from + min || args.size() > from + max) return "wrong number of arguments";
    for (size_t i = from; i < args.size(); ++i) {
      int64_t v;
      if (!number(args[i], &v)) return "not a number: " + args[i];
      c->n.push_back(v);
    }
    return "";
  };
  const std::string& v = c->verb;
  if (v == "pen") {
    if (args.empty() || (args[0] != "down" && args[0] != "move" && args[0] != "up"))
      return "pen needs down, move or up";
    c->text = args[0];
    return nums(1, 2, 2);
  }
  if (v == "tap") return nums(0, 2, 2);
  if (v == "drag") return nums(0, 4, 5);
  if (v == "key") {
    if (!args.empty() && (args[0] == "down" || args[0] == "up")) {
      c->text = args[0];
      return nums(1, 1, 1);
    }
    return nums(0, 1, 1);
  }
  if (v == "hold") return nums(0, 2, 2);
  if (v == "wait") return nums(0, 1, 1);
  if (v == "idle") return nums(0, 0, 0);
  if (v == "snap") {
    if (args.size() != 1 || !plain_name(args[0])) return "snap needs a plain file name";
    c->text = args[0];
    return "";
  }
  if (v == "expect-pixel") {
    if (args.size() != 3) return "wrong number of arguments";
    uint16_t colour;
    if (!parse_colour(args[2], &colour)) return "bad colour: " + args[2];
    c->text = args[2];
    args.pop_back();
    std::string e = nums(0, 2, 2);
    c->n.push_back(colour);
    return e;
  }
  if (v == "answer") {
    if (args.size() != 1) return "wrong number of arguments";
    static const std::pair<const char*, int> kNames[] = {
        {"ok", IDOK}, {"cancel", IDCANCEL}, {"yes", IDYES}, {"no", IDNO}};
    for (const auto& [name, id] : kNames)
      if (args[0] == name) {
        c->n.push_back(id);
        return "";
      }
    return nums(0, 1, 1);
  }
  return "unknown command \"" + v + "\"";
}

std::string hex565(uint16_t p) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%04X", p);
  return buf;
}

// Whether every thread of this program but the caller sleeps in a wait
// (none runnable, none in disk I/O): nothing but the clock can then end a
// window thread's Sleep or timed wait. Otherwise `busy` gets the processor
// time each thread still at work has taken, in clock ticks.
bool others_asleep(std::map<uint32_t, uint64_t>* busy = nullptr) {
  const std::string self = std::to_string(::syscall(SYS_gettid));
  DIR* d = ::opendir("/proc/self/task");
  if (!d) return false;
  bool asleep = true;
  while (const dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.' || self == e->d_name) continue;
    std::ifstream in(std::string("/proc/self/task/") + e->d_name + "/stat");
    std::string line;
    if (!std::getline(in, line)) continue;  // the thread ended
    // tid (name) state ...: the name may hold spaces and parentheses.
    const size_t close = line.rfind(')');
    const char state =
        close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '?';
    // A thread spinning on a clock that stands can do no more than a
    // sleeping one.
    const uint32_t tid = uint32_t(std::strtoul(e->d_name, nullptr, 10));
    if (state != 'S' && state != 'Z' && state != 'X' && !thread_settled(tid)) {
      asleep = false;
      if (!busy) break;
      // state ppid pgrp session tty tpgid flags minflt cminflt majflt
      // cmajflt utime stime
      std::istringstream fields(line.substr(close + 2));
      std::string skip;
      for (int i = 0; i < 11 && fields >> skip;) ++i;
      uint64_t user = 0, system = 0;
      fields >> user >> system;
      (*busy)[tid] = user + system;
    }
  }
  ::closedir(d);
  return asleep;
}

bool settle(std::string* why) {
  if (!virtual_clock_active()) {
    if (wait_ui_idle(kIdleWaitMs)) return true;
  } else {
    // On the virtual clock a window thread may sleep until the clock
    // moves (a settle delay in Sleep): once every other thread sleeps too,
    // it counts as idle and the clock can be moved on to wake it.
    // Idle windows are not enough: a thread that owns none (the kit's
    // engine, a worker) may be runnable with a message still to post, and
    // on a starved machine it runs only after the clock has moved on. Such
    // a thread that never sleeps leaves idle windows as all that can be
    // asked, once it took a second of the processor beside them: counted
    // in its own time, not the host's, which a starved thread barely gets.
    static const uint64_t kGraceTicks =
        uint64_t(std::max(1L, ::sysconf(_SC_CLK_TCK))) * kBusyThreadGraceMs / 1000;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kIdleWaitMs);
    std::map<uint32_t, uint64_t> first_seen, busy;
    while (std::chrono::steady_clock::now() < until) {
      if (wait_ui_idle(20)) {
        busy.clear();
        // The windows again after the threads: one that posted and ended
        // while they were looked at left its message queued.
        if (others_asleep(&busy) && wait_ui_idle(0)) return true;
        for (const auto& [tid, ticks] : busy) {
          // (a thread id taken again by a new thread starts its count anew)
          uint64_t& since = first_seen.emplace(tid, ticks).first->second;
          since = std::min(since, ticks);
          if (ticks - since >= kGraceTicks) return true;
        }
        ::usleep(500);
        continue;
      }
      first_seen.clear();
      if (others_asleep() && wait_ui_idle(20, true)) return true;
    }
  }
  *why = "the windows did not settle within 30 s";
  return false;
}

// Moves the clock on by ms, stopping at each window timer due on the way so
// that every period brings its WM_TIMER.
bool pass_time(uint64_t ms, std::string* why) {
  if (!virtual_clock_active()) {
    Sleep(DWORD(ms));
    return settle(why);
  }
  uint64_t target = clock_now_ms() + ms;
  for (;;) {
    if (!settle(why)) return false;
    uint64_t now = clock_now_ms();
    if (now >= target) return true;
    uint64_t step_to = target, due;
    if (next_timer_due(&due) && due > now && due < target) step_to = due;
    virtual_clock_advance(step_to - now);
  }
}

bool run(const Command& c, std::string* why) {
  const auto& n = c.n;
  auto xy = [&](size_t i) { return std::make_pair(int32_t(n[i]), int32_t(n[i + 1])); };
  if (c.verb == "pen") {
    Pen p = c.text == "down" ? Pen::kDown : c.text == "up" ? Pen::kUp : Pen::kMove;
    input_pen(p, xy(0).first, xy(0).second);
  } else if (c.verb == "tap") {
    input_pen(Pen::kDown, xy(0).first, xy(0).second);
    input_pen(Pen::kUp, xy(0).first, xy(0).second);
  } else if (c.verb == "drag") {
    int64_t steps = n.size() > 4 ? std::max<int64_t>(1, n[4]) : 8;
    input_pen(Pen::kDown, int32_t(n[0]), int32_t(n[1]));
    for (int64_t i = 1; i <= steps; ++i)
      input_pen(Pen::kMove, int32_t(n[0] + (n[2] - n[0]) * i / steps),
                int32_t(n[1] + (n[3] - n[1]) * i / steps));
    input_pen(Pen::kUp, int32_t(n[2]), int32_t(n[3]));
  } else if (c.verb == "key") {
    if (c.text != "up") input_key(UINT(n[0]), true);
    if (c.text != "down") input_key(UINT(n[0]), false);
  } else if (c.verb == "hold") {
    input_key(UINT(n[0]), true);
    if (!pass_time(uint64_t(std::max<int64_t>(0, n[1])), why)) return false;
    input_key(UINT(n[0]), false);
  } else if (c.verb == "wait") {
    return pass_time(uint64_t(std::max<int64_t>(0, n[0])), why);
  } else if (c.verb == "idle") {
    return settle(why);
  } else if (c.verb == "snap") {
    if (!settle(why)) return false;
    auto pixels = screen_host().frame_buffer().copy();
    std::string path = snapshot_dir() + "/" + c.text + ".png";
    if (!write_png_565(path, pixels.data(), screen_width(), screen_height())) {
      *why = "cannot write " + path;
      return false;
    }
  } else if (c.verb == "expect-pixel") {
    if (!settle(why)) return false;
    if (n[0] < 0 || n[1] < 0 || n[0] >= screen_width() || n[1] >= screen_height()) {
      *why = "expect-pixel: the point is off the screen";
      return false;
    }
    uint16_t got = screen_host().frame_buffer().pixel(int32_t(n[0]), int32_t(n[1]));
    if (got != uint16_t(n[2])) {
      *why = "expect-pixel " + std::to_string(n[0]) + " " + std::to_string(n[1]) + ": found " +
             hex565(got) + ", expected " + hex565(uint16_t(n[2])) + " (" + c.text + ")";
      return false;
    }
  } else if (c.verb == "answer") {
    set_message_box_answer(int(n[0]));
  }
  return true;
}

}  // namespace

std::string snapshot_dir() {
  const char* dir = std::getenv("TREK_SNAPSHOT_DIR");
  return dir && *dir ? dir : "build/snapshots";
}

struct UiScript {
  std::vector<Command> commands;
};

std::shared_ptr<const UiScript> parse_ui_script(const std::string& text, std::string* error) {
  auto script = std::make_shared<UiScript>();
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    std::istringstream statements(line);
    std::string statement;
    while (std::getline(statements, statement, ';')) {
      std::istringstream words(statement);
      std::vector<std::string> w;
      for (std::string word; words >> word;) w.push_back(word);
      if (w.empty()) continue;
      if (w[0][0] == '#') break;  // a comment runs to the end of the line
      Command c;
      c.line = number;
      std::string why = parse(w, &c);
      if (!why.empty()) {
        if (error) *error = "line " + std::to_string(number) + ": " + why;
        return nullptr;
      }
      script->commands.push_back(std::move(c));
    }
  }
  return script;
}

bool run_ui_script(const UiScript& script, std::string* error) {
  for (const auto& c : script.commands) {
    std::string why;
    if (!run(c, &why)) {
      if (error) *error = "line " + std::to_string(c.line) + ": " + why;
      return false;
    }
  }
  return true;
}

bool run_ui_script(const std::string& text, std::string* error) {
  const std::shared_ptr<const UiScript> script = parse_ui_script(text, error);
  return script != nullptr && run_ui_script(*script, error);
}

}  // namespace ce
