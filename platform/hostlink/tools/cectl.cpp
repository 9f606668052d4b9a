// cectl: scripts the device broker named by CEHOST (or --socket PATH).
// Its words are the broker's requests (ce/hostlink.h); the answer's values
// are printed one per line. Exit status 0 on "ok", 1 with the error code
// on stderr otherwise, 2 on bad use. `script FILE` plays a file in the
// input runner's language (pen, tap, drag, key, hold, wait, idle, snap,
// expect-pixel, answer) against the whole device.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "broker_wire.h"

namespace {

// One request; the answer, or empty when the broker is not there.
std::vector<std::string> ask(const std::string& socket, const std::vector<std::string>& words) {
  // Each call opens its own connection and closes it after one exchange, so nothing is carried
  // over between script steps on a socket.
  std::vector<std::string> answer;
  int fd = ce::hostlink::connect_unix(socket);
  if (fd < 0) return answer;
  // A failed send or a reply cut short is cleared to empty, the same result as no connection, so a
  // caller tests for empty before it reads the first word.
  if (!ce::hostlink::send_frame(fd, words) || !ce::hostlink::recv_frame(fd, answer)) answer.clear();
  ::close(fd);
  return answer;
}

// Relative paths are resolved against the folder cectl runs in, because the broker is another
// process and may have a different one. If getcwd fails, the path goes back unchanged.
std::string absolute(const std::string& path) {
  if (path.starts_with("/")) return path;
  char here[4096];
  return ::getcwd(here, sizeof here) ? std::string(here) + "/" + path : path;
}

// A colour as #RRGGBB (compared in 5-6-5) or a 5-6-5 number.
bool colour565(const std::string& text, unsigned long* out) {
  char* end = nullptr;
  // Each channel keeps its top bits: #FF8040 gives 0xF800 for red, 0x0400 for green and 0x0008 for
  // blue, together 0xFC08.
  if (text.size() == 7 && text[0] == '#') {
    const unsigned long rgb = std::strtoul(text.c_str() + 1, &end, 16);
    if (*end) return false;
    *out = ((rgb >> 8) & 0xF800) | ((rgb >> 5) & 0x07E0) | ((rgb >> 3) & 0x001F);
    return true;
  }
  *out = std::strtoul(text.c_str(), &end, 0);
  // Base 0 takes decimal as well as 0x notation, so 31 and 0x1F are the same colour. Trailing
  // characters and values above 16 bits are refused.
  return !text.empty() && !*end && *out <= 0xFFFF;
}

// A message box answer: ok, cancel, yes, no or a button number.
std::string box_answer(const std::string& word) {
  static const std::pair<const char*, int> kNames[] = {
      {"ok", 1}, {"cancel", 2}, {"yes", 6}, {"no", 7}};
  for (const auto& [name, id] : kNames)
    if (word == name) return std::to_string(id);
  char* end = nullptr;
  const unsigned long n = std::strtoul(word.c_str(), &end, 0);
  // A number is checked but handed on as typed. Zero, trailing characters and values above 0xFFFF
  // give the empty string, which both callers treat as a refusal.
  return !word.empty() && !*end && n > 0 && n <= 0xFFFF ? word : "";
}

// One script command, already translated into broker words. The line number is kept for error
// messages raised while the steps run, and the compare flag is separate because 0 (black) is a
// valid expected colour.
struct Step {
  int line;
  std::vector<std::string> request;
  unsigned long expect = 0;  // expect-pixel's colour
  bool compare = false;
};

// Parses the whole script first: one that does not parse runs nothing.
bool parse_script(const std::string& text, std::vector<Step>* steps, std::string* error) {
  std::istringstream lines(text);
  std::string line;
  const char* dir = std::getenv("TREK_SNAPSHOT_DIR");
  // An unset and an empty variable both select the default folder. With the variable at /out,
  // "snap home" asks for /out/home.png.
  const std::string snaps = dir && *dir ? dir : "build/snapshots";
  // Blank and comment lines are counted too, so a reported number matches the line in the script
  // file.
  for (int n = 1; std::getline(lines, line); ++n) {
    std::istringstream commands(line);
    for (std::string command; std::getline(commands, command, ';');) {
      std::istringstream in(command);
      std::vector<std::string> w;
      for (std::string word; in >> word;) w.push_back(word);
      // Leaving the inner loop drops the rest of the line, so a semicolon inside a comment does
      // not start a command: "# a; tap 1 2" runs nothing.
      if (w.empty() || w[0].starts_with("#")) break;
      Step st{n, {}};
      const std::string& c = w[0];
      if (c == "pen" && w.size() == 4 && (w[1] == "down" || w[1] == "move" || w[1] == "up"))
        st.request = w;
      else if ((c == "tap" && w.size() == 3) || (c == "drag" && (w.size() == 5 || w.size() == 6)))
        st.request = w;
      else if (c == "key" && w.size() == 2)
        st.request = w;
      else if (c == "key" && w.size() == 3 && (w[1] == "down" || w[1] == "up"))
        st.request = {"key", w[2], w[1]};
      else if (c == "hold" && w.size() == 3)
        st.request = {"key", w[1], "hold", w[2]};
      else if (c == "wait" && w.size() == 2)
        st.request = {"clock", "advance", w[1]};
      else if (c == "answer" && w.size() == 2 && !box_answer(w[1]).empty())
        st.request = {"answer", box_answer(w[1])};
      else if (c == "idle" && w.size() == 1)
        st.request = {"wait-idle"};
      else if (c == "snap" && w.size() == 2)
        st.request = {"snap", absolute(snaps + "/" + w[1] + ".png")};
      else if (c == "expect-pixel" && w.size() == 4 && colour565(w[3], &st.expect)) {
        // The broker is only asked for the pixel; the expected colour stays in the step and is
        // compared in run_script.
        st.request = {"pixel", w[1], w[2]};
        st.compare = true;
      } else {
        *error = "line " + std::to_string(n) + ": cannot run \"" + command + "\"";
        // Steps parsed before the bad command are still in the vector, so the caller must discard
        // it on false.
        return false;
      }
      steps->push_back(std::move(st));
    }
  }
  return true;
}

// Returns the process exit status: 2 for a script that does not parse, 1 for an unreadable file or
// a failed step. Steps run in order and stop at the first failure; what earlier steps did to the
// device is not undone.
int run_script(const std::string& socket, const std::string& path) {
  std::ifstream f(path);
  if (!f) {
    std::fprintf(stderr, "cectl: %s: no such file\n", path.c_str());
    return 1;
  }
  std::stringstream text;
  text << f.rdbuf();
  std::vector<Step> steps;
  std::string error;
  if (!parse_script(text.str(), &steps, &error)) {
    std::fprintf(stderr, "cectl: %s\n", error.c_str());
    return 2;
  }
  for (const Step& st : steps) {
    if (st.request[0] == "snap") {
      std::error_code ec;
      // The error_code overload keeps a failure from throwing; the snap request is sent either
      // way.
      std::filesystem::create_directories(std::filesystem::path(st.request[1]).parent_path(), ec);
    }
    auto a = ask(socket, st.request);
    if (a.empty() || a[0] != "ok") {
      std::fprintf(stderr, "cectl: line %d: error %s\n", st.line,
                   a.size() > 1 ? a[1].c_str() : "(no broker)");
      return 1;
    }
    // Both sides are compared as numbers, so a reply of 63488 matches an expected 0xF800. A reply
    // without a value counts as a mismatch.
    if (st.compare && (a.size() < 2 || std::strtoul(a[1].c_str(), nullptr, 0) != st.expect)) {
      std::fprintf(stderr, "cectl: line %d: pixel is %s, not 0x%04lX\n", st.line,
                   a.size() > 1 ? a[1].c_str() : "?", st.expect);
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string socket = std::getenv("CEHOST") ? std::getenv("CEHOST") : "";
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    // The option is recognised at any position and replaces the value of CEHOST; the other
    // arguments keep their order as the request.
    if (std::strcmp(argv[i], "--socket") == 0 && i + 1 < argc) {
      socket = argv[++i];
      continue;
    }
    words.push_back(argv[i]);
  }
  if (words.empty() || socket.empty()) {
    std::fprintf(stderr,
                 "usage: cectl [--socket PATH] clock advance MS | clock now | battery N | ac on|off"
                 " | resume | reboots | card in|out|state|ro|rw|full|room | gps FILE [--speed N] | "
                 "gps stop | ps"
                 " | start PATH | pwr1 | upd0 | upd0_image | watchdog | fs_power | keylock | "
                 "backlight | volume | win_list | win_foreground | win_top HWND | win_find "
                 "CLASS TITLE | "
                 "win_at X Y | snap PNG | "
                 "pixel X Y | expect-pixel X Y RGB565 | tap X Y | drag X1 Y1 X2 Y2 [STEPS] | "
                 "pen down|move|up X Y | key VK [down|up|hold MS] | wait-idle [MS] | "
                 "answer ok|cancel|yes|no|N | script FILE | ...\n");
    return 2;
  }
  if (words[0] == "script") {
    if (words.size() != 2) return 2;
    return run_script(socket, words[1]);
  }
  // The broker reads a capture by host path: make it absolute here.
  if (words[0] == "gps" && words.size() >= 2 && words[1] != "stop") {
    // Options are checked before the broker is contacted. The word after --speed is skipped here
    // without being examined.
    for (size_t i = 2; i < words.size(); ++i) {
      if (words[i] == "--speed" && i + 1 < words.size()) {
        ++i;
      } else if (words[i] != "--loop") {
        std::fprintf(stderr, "cectl: gps FILE [--speed N] [--loop], not %s\n", words[i].c_str());
        return 2;
      }
    }
    char full[4096];
    // Besides making the path absolute, realpath fails for a file that does not exist, so a
    // mistyped name ends here.
    if (!::realpath(words[1].c_str(), full)) {
      std::fprintf(stderr, "cectl: %s: no such file\n", words[1].c_str());
      return 1;
    }
    words[1] = full;
  }
  // A snapshot's name is taken from here.
  if (words[0] == "snap" && words.size() == 2 && !words[1].starts_with("/")) {
    char here[4096];
    if (::getcwd(here, sizeof here)) words[1] = std::string(here) + "/" + words[1];
  }
  if (words[0] == "answer" && words.size() == 2) {
    words[1] = box_answer(words[1]);
    if (words[1].empty()) return 2;
  }
  // expect-pixel X Y RGB565: the pixel, compared here.
  std::string expected;
  if (words[0] == "expect-pixel" && words.size() == 4) {
    expected = words[3];
    // The braced list copies both coordinates before the assignment replaces the vector they come
    // from.
    words = {"pixel", words[1], words[2]};
  }
  // The exchange is written out instead of calling ask, whose empty result could not tell an
  // absent broker from one that hung up.
  int fd = ce::hostlink::connect_unix(socket);
  if (fd < 0) {
    std::fprintf(stderr, "cectl: no broker at %s\n", socket.c_str());
    return 1;
  }
  std::vector<std::string> answer;
  if (!ce::hostlink::send_frame(fd, words) || !ce::hostlink::recv_frame(fd, answer) ||
      answer.empty()) {
    std::fprintf(stderr, "cectl: the broker hung up\n");
    return 1;
  }
  if (answer[0] != "ok") {
    std::fprintf(stderr, "cectl: error %s%s%s\n", answer.size() > 1 ? answer[1].c_str() : "?",
                 answer.size() > 2 ? ": " : "", answer.size() > 2 ? answer[2].c_str() : "");
    return 1;
  }
  if (!expected.empty()) {
    const unsigned long want = std::strtoul(expected.c_str(), nullptr, 0);
    const unsigned long got = answer.size() > 1 ? std::strtoul(answer[1].c_str(), nullptr, 0) : 0;
    // The size test is needed because a missing value reads as 0 and would otherwise match an
    // expected black.
    if (answer.size() < 2 || want != got) {
      std::fprintf(stderr, "cectl: pixel is %s, not %s\n",
                   answer.size() > 1 ? answer[1].c_str() : "?", expected.c_str());
      return 1;
    }
    return 0;
  }
  // Starts at 1 because the first word is the "ok" status; an answer with no values prints nothing
  // and still exits with 0.
  for (size_t i = 1; i < answer.size(); ++i) std::printf("%s\n", answer[i].c_str());
  return 0;
}
