// A program that carries the platform's objects itself, its own objects
// built first: a static constructor asks for the device root before the
// platform's own objects are built. Prints the root it got and the root
// main() sees; ends with 0 when they agree.
#include <cstdio>
#include <string>

#include "ce/files.h"

namespace {
const std::string g_early = ce::device_root();
}

int main() {
  const std::string later = ce::device_root();
  std::printf("%s\n%s\n", g_early.c_str(), later.c_str());
  return g_early == later ? 0 : 1;
}
