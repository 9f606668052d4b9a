// layoutc OUTPUT.cpp FUNCTION FILE...: compiles layout text files into the
// source of FUNCTION, which fills the program's layout tables. The output
// is replaced only when every file compiles.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "layoutc.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: layoutc OUTPUT.cpp FUNCTION FILE...\n");
    return 2;
  }
  std::vector<LayoutText> files;
  for (int i = 3; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "%s: cannot be read\n", argv[i]);
      return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    files.push_back({argv[i], text.str()});
  }
  std::string cpp, error;
  if (!CompileLayouts(files, argv[2], &cpp, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const std::string temp = std::string(argv[1]) + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << cpp;
    if (!out.flush()) {
      std::fprintf(stderr, "%s: cannot be written\n", temp.c_str());
      return 1;
    }
  }
  if (std::rename(temp.c_str(), argv[1]) != 0) {
    std::fprintf(stderr, "%s: cannot be replaced\n", argv[1]);
    return 1;
  }
  return 0;
}
