#include "oracle.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace oracle {

bool Have(const std::string& tool) {
  std::string cmd = "command -v " + tool + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

std::vector<std::string> Run(const std::string& command, const std::vector<std::string>& input) {
  char path[] = "/tmp/coords-oracle-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return {};
  close(fd);
  {
    std::ofstream f(path);
    for (const auto& l : input) f << l << "\n";
  }
  std::string full = "(" + command + ") < " + path;
  std::vector<std::string> out;
  if (FILE* p = popen(full.c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, p)) {
      std::string s(buf);
      while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
      out.push_back(s);
    }
    if (pclose(p) != 0) out.clear();
  }
  unlink(path);
  return out;
}

std::vector<std::vector<std::string>> RunMany(const std::vector<std::string>& commands,
                                              const std::vector<std::string>& input,
                                              size_t parallel) {
  std::vector<std::vector<std::string>> results(commands.size());
  char path[] = "/tmp/coords-oracle-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return results;
  close(fd);
  {
    std::ofstream f(path);
    for (const auto& l : input) f << l << "\n";
  }
  for (size_t first = 0; first < commands.size(); first += parallel) {
    size_t last = std::min(commands.size(), first + parallel);
    std::vector<FILE*> pipes;
    for (size_t i = first; i < last; ++i)
      pipes.push_back(popen(("(" + commands[i] + ") < " + path).c_str(), "r"));
    for (size_t i = first; i < last; ++i) {
      FILE* p = pipes[i - first];
      if (!p) continue;
      char buf[512];
      while (fgets(buf, sizeof buf, p)) {
        std::string s(buf);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        results[i].push_back(s);
      }
      if (pclose(p) != 0) results[i].clear();
    }
  }
  unlink(path);
  return results;
}

std::vector<double> Numbers(const std::string& line) {
  std::istringstream in(line);
  std::vector<double> v;
  std::string tok;
  while (in >> tok) {
    char* end = nullptr;
    double d = std::strtod(tok.c_str(), &end);
    if (end && *end == 0) v.push_back(d);
  }
  return v;
}

}  // namespace oracle
