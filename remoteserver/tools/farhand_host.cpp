// The device process of two-process tests: loads FarhandCE by name as the
// toolbar driver does, connects it over the test carrier and serves until
// the PC end goes away (or for at most ten minutes).
//   farhand_host <carrier descriptor> <device root>
// or connects it by name over a real carrier (a cable on a serial port)
// and serves until the stop file appears (or for at most ten minutes):
//   farhand_host cable <device root> <connection> <stop file>
// or, for a USB queue, first starts the double of the USB function driver
// on the message-form cable's device end and connects as "KSDQUE":
//   farhand_host queue <device root> <cable's device end> <stop file>
#include <ce/files.h>
#include <ce/module.h>
#include <ce/uppfunction.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "farhand/farhandce.h"
#include "link/test/testcarrier.h"

namespace {

int ServeCable(char** argv, const char* connection) {
  ce::set_device_root(argv[2]);
  HMODULE module = LoadLibraryW(u"FarhandCE.dll");
  if (!module) return 2;
  auto connect = reinterpret_cast<FarhandConnectFn>(GetProcAddress(module, "Connect"));
  auto disconnect = reinterpret_cast<FarhandDisconnectFn>(GetProcAddress(module, "Disconnect"));
  if (!connect || !disconnect) return 3;
  LONG status = -1;
  if (!connect(connection, &status) || status != 0) return 4;
  for (int i = 0; i < 6000 && ::access(argv[4], F_OK) != 0; ++i) ::usleep(100000);
  disconnect();
  return 0;
}

int ServeQueue(char** argv) {
  ce::set_device_root(argv[2]);
  ce::UppFunctionDriver driver;
  if (!driver.Start(argv[3])) return 5;
  const int rc = ServeCable(argv, "KSDQUE");
  driver.Stop();
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 5 && std::string(argv[1]) == "cable") return ServeCable(argv, argv[3]);
  if (argc >= 5 && std::string(argv[1]) == "queue") return ServeQueue(argv);
  if (argc < 3) return 1;
  ce::set_device_root(argv[2]);
  const int fd = std::atoi(argv[1]);
  linktest::UseTestCarrier(fd);
  HMODULE module = LoadLibraryW(u"FarhandCE.dll");
  if (!module) return 2;
  auto connect = reinterpret_cast<FarhandConnectFn>(GetProcAddress(module, "Connect"));
  auto disconnect = reinterpret_cast<FarhandDisconnectFn>(GetProcAddress(module, "Disconnect"));
  if (!connect || !disconnect) return 3;
  LONG status = -1;
  if (!connect("WCEUSBSH", &status) || status != 0) return 4;
  std::puts("ready");
  std::fflush(stdout);
  // The carrier's own copy of the descriptor hangs up with the PC end.
  for (int i = 0; i < 6000; ++i) {
    pollfd p{fd, 0, 0};
    if (::poll(&p, 1, 100) > 0 && (p.revents & (POLLHUP | POLLERR))) break;
  }
  disconnect();
  return 0;
}
