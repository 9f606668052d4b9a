// The process entry of a device program: main() starts the display back end
// and, when TREK_UI_SCRIPT names a script, its runner on the virtual clock
// (switched on once the program's start has reached its first wait for
// input), then calls the program's WinMain with the wide command line.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "ce/clock.h"
#include "ce/displaybackend.h"
#include "ce/kernel.h"
#include "ce/module.h"
#include "ce/uiscript.h"
#include "ce/windowinput.h"
#include "ce/utf.h"
#include "ce/winuser.h"

namespace {

// How long a program may take from its first window to its first wait for
// input under a script.
constexpr uint32_t kStartLimitMs = 60000;

// The whole file, without the stream library's start-up on the way.
bool read_file(const char* path, std::string* out) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out->append(buf, n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

std::u16string command_line(int argc, char** argv) {
  std::u16string line;
  for (int i = 1; i < argc; ++i) {
    std::u16string arg = ce::from_utf8(argv[i]);
    if (i > 1) line += u' ';
    if (arg.find(u' ') != std::u16string::npos)
      line += u'"' + arg + u'"';
    else
      line += arg;
  }
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  if (!ce::display_start(&ce::window_input(), &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::thread runner;
  std::atomic<bool> script_failed{false};
  const char* script = std::getenv("TREK_UI_SCRIPT");
  if (script && *script) {
    std::string body;
    if (!read_file(script, &body)) {
      std::fprintf(stderr, "TREK_UI_SCRIPT: cannot read %s\n", script);
      return 1;
    }
    runner = std::thread([&script_failed, body = std::move(body)] {
      // Read while the program starts; a script that does not parse is
      // reported where a failing one is, after the start.
      std::string parse_error;
      const std::shared_ptr<const ce::UiScript> parsed = ce::parse_ui_script(body, &parse_error);
      // The program's first window, then its start on the host's clock up to
      // its first wait for input: a start that sleeps or waits out a time
      // would never end on a clock only the script moves. The script's time
      // begins there; its windows close after it.
      for (int i = 0; i < 1000 && ce::top_level_windows().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));  // host time
      const bool started = ce::wait_ui_idle(kStartLimitMs);
      ce::virtual_clock_enable(ce::clock_now_ms());
      std::string why;
      if (!started) {
        std::fprintf(stderr, "TREK_UI_SCRIPT: the program did not wait for input within %u s\n",
                     unsigned(kStartLimitMs / 1000));
        script_failed = true;
      } else if (!parsed) {
        std::fprintf(stderr, "TREK_UI_SCRIPT: %s\n", parse_error.c_str());
        script_failed = true;
      } else if (!ce::run_ui_script(*parsed, &why)) {
        std::fprintf(stderr, "TREK_UI_SCRIPT: %s\n", why.c_str());
        script_failed = true;
      }
      // The program shuts down on the host's clock: its threads' timed
      // waits end although no script moves the clock any more.
      ce::virtual_clock_disable();
      ce::input_close();
    });
  }
  std::u16string line = command_line(argc, argv);
  int rc = WinMain(GetModuleHandleW(nullptr), nullptr, line.data(), SW_SHOW);
  if (runner.joinable()) runner.join();
  ce::display_stop();
  return script_failed ? 2 : rc;
}
