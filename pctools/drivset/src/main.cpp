// The program Drivset: started by the wizard with the device's hardware
// identifier and, optionally, the INF file. It has no window; its exit
// status is the number of devices it looked at (the host keeps 8 bits).
#include <ce/pcpaths.h>
#include <ce/utf.h>

#include "drivset/drivset.h"

int main(int argc, char** argv) {
  ce::enable_pc_registry();
  // The arguments as the starter gave them: no command line is split.
  std::vector<std::u16string> args;
  for (int i = 1; i < argc; ++i) args.push_back(ce::from_utf8(argv[i]));
  return drivset::Run(args);
}
