// A private Xvfb server for tests that show a window, and the small shell
// helpers they use to find and drive it (xdotool). Included after gtest:
// Xlib's macros (None, Bool, Status) would break its headers.
#pragma once

#include <X11/Xlib.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "xvfb_start.h"

namespace xvfb_test {

bool on_path(const char* tool) {
  std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  return out;
}

// Why an SDL2 test under Xvfb cannot run here, or empty.
inline std::string missing(bool sdlBuilt) {
  if (!sdlBuilt) return "this build has no SDL2 (libsdl2-dev)";
  if (!on_path("Xvfb")) return "xvfb is not installed (Xvfb not on PATH)";
  if (!on_path("xdotool")) return "xdotool is not installed";
  return "";
}

// The X id of the first window with the name, waiting (bounded) for it;
// empty when none came.
inline std::string find_window(const std::string& name) {
  std::string id;
  for (int i = 0; i < 100 && id.empty(); ++i) {
    id = run("xdotool search --name '" + name + "' 2>/dev/null | head -1");
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
    if (id.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return id;
}

// What a window manager sends when the user closes the window.
inline void ask_to_close(Display* d, Window win) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = win;
  ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, win, False, NoEventMask, &ev);
  XFlush(d);
}

class Xvfb {
 public:
  bool start() { return start_xvfb("800x800x24", &pid_, &display_); }
  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }
  ~Xvfb() { stop(); }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace xvfb_test
