// cectl: scripts the device broker named by CEHOST (or --socket PATH).
// Its words are the broker's requests (ce/hostlink.h); the answer's values
// are printed one per line. Exit status 0 on "ok", 1 with the error code
// on stderr otherwise, 2 on bad use.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "broker_wire.h"

int main(int argc, char** argv) {
  std::string socket = std::getenv("CEHOST") ? std::getenv("CEHOST") : "";
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--socket") == 0 && i + 1 < argc) {
      socket = argv[++i];
      continue;
    }
    words.push_back(argv[i]);
  }
  if (words.empty() || socket.empty()) {
    std::fprintf(stderr,
                 "usage: cectl [--socket PATH] clock advance MS | clock now | battery N | ac on|off"
                 " | resume | reboots | card in|out|state | gps FILE [--speed N] | gps stop | ps"
                 " | start PATH | pwr1\n");
    return 2;
  }
  // The broker reads a capture by host path: make it absolute here.
  if (words[0] == "gps" && words.size() >= 2 && words[1] != "stop") {
    char full[4096];
    if (!::realpath(words[1].c_str(), full)) {
      std::fprintf(stderr, "cectl: %s: no such file\n", words[1].c_str());
      return 1;
    }
    words[1] = full;
  }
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
    std::fprintf(stderr, "cectl: error %s\n", answer.size() > 1 ? answer[1].c_str() : "?");
    return 1;
  }
  for (size_t i = 1; i < answer.size(); ++i) std::printf("%s\n", answer[i].c_str());
  return 0;
}
