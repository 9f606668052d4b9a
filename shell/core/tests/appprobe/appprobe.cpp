// A stand-in application for the shell's process tests: "/exit N" ends at
// once with code N, anything else runs until it is ended.
#include <unistd.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc > 2 && std::strcmp(argv[1], "/exit") == 0) return std::atoi(argv[2]);
  for (;;) pause();
}
