// trekdemo: the engine end to end over the demo town (see runner.h).
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "trekdemo/runner.h"

int main(int argc, char** argv) {
  // The engine's debug port would bury the tool's lines; TREK_DEBUG_PORT=1
  // brings it back.
  setenv("TREK_DEBUG_PORT", "0", 0);
  std::vector<std::string> args(argv + 1, argv + argc);
  return trekdemo::Main(args, std::cout, std::cerr);
}
