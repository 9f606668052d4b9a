// A module the USB queue tests have the device launch: writes its
// arguments and its process id to the file named by its first argument,
// then waits to be ended (at most a minute).
#include <unistd.h>

#include <fstream>

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  {
    std::ofstream out(argv[1]);
    for (int i = 2; i < argc; ++i) out << argv[i] << (i + 1 < argc ? " " : "");
    out << "\n" << ::getpid() << "\n";
  }
  for (int i = 0; i < 600; ++i) ::usleep(100000);
  return 0;
}
