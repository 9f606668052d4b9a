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
// With FARHAND_QUICKBAR set the host also plays the toolbar driver's part of
// a software update: it makes "Software\Tolvanex\Quickbar" with "Mode" and
// "Progress" 0 and appends each new "Progress" to quickbar.log in the device
// root; "answer" writes 3 for a "Mode" of 1 (logging "Mode 3"), "ready"
// starts at 3, "silent" never answers.
#include <ce/deviceio.h>
#include <ce/files.h>
#include <ce/module.h>
#include <ce/registry.h>
#include <ce/uppfunction.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "farhand/farhandce.h"
#include "link/test/testcarrier.h"

namespace {

class QuickbarDouble {
 public:
  QuickbarDouble(const char* root) {
    const char* mode = std::getenv("FARHAND_QUICKBAR");
    if (!mode) return;
    const std::string kind = mode;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Tolvanex\\Quickbar", 0, nullptr, 0, 0,
                        nullptr, &key, nullptr) != 0)
      return;
    const DWORD start = kind == "ready" ? 3 : 0, zero = 0;
    RegSetValueExW(key, u"Mode", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&start), 4);
    RegSetValueExW(key, u"Progress", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), 4);
    log_ = std::string(root) + "/quickbar.log";
    thread_ = std::thread([this, key, answer = kind == "answer"] { Watch(key, answer); });
  }
  ~QuickbarDouble() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  static DWORD Read(HKEY key, const char16_t* name) {
    DWORD value = 0, size = 4;
    if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) != 0)
      return 0xFFFFFFFFu;
    return value;
  }
  void Watch(HKEY key, bool answer) {
    DWORD shown = 0;
    while (!stop_) {
      if (answer && Read(key, u"Mode") == 1) {
        const DWORD gone = 3;
        RegSetValueExW(key, u"Mode", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&gone), 4);
        std::ofstream(log_, std::ios::app) << "Mode 3\n";
      }
      const DWORD progress = Read(key, u"Progress");
      if (progress != shown && progress != 0xFFFFFFFFu) {
        std::ofstream(log_, std::ios::app) << "Progress " << progress << "\n";
        shown = progress;
      }
      ::usleep(5000);
    }
    RegCloseKey(key);
  }

  std::string log_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// With TREK_QUICKBAR naming the toolbar driver's library, the device's
// link stream "SHL0:" is that driver, registered as the shell registers it
// and switched to the PC link on "COM5:"; false when it would not start.
bool StartToolbarDriver(const std::string& root) {
  const char* library = std::getenv("TREK_QUICKBAR");
  if (!library || !*library) return true;
  std::error_code ec;
  std::filesystem::create_directories(root + "/Windows", ec);
  std::filesystem::copy_file(library, root + "/Windows/Quickbar.dll",
                             std::filesystem::copy_options::overwrite_existing, ec);
  HANDLE service = RegisterService(u"SHL", 0, u"\\Windows\\Quickbar.dll", 0);
  if (!service) return false;
  CloseHandle(service);
  HANDLE bar =
      CreateFileW(u"SHL0:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (bar == INVALID_HANDLE_VALUE) return false;
  DWORD mode = 3;
  const BOOL ok = DeviceIoControl(bar, 0x12000030, &mode, 4, nullptr, 0, nullptr, nullptr);
  CloseHandle(bar);
  return ok;
}

int ServeCable(char** argv, const char* connection) {
  ce::set_device_root(argv[2]);
  if (!StartToolbarDriver(argv[2])) return 6;
  HMODULE module = LoadLibraryW(u"FarhandCE.dll");
  if (!module) return 2;
  auto connect = reinterpret_cast<FarhandConnectFn>(GetProcAddress(module, "Connect"));
  auto disconnect = reinterpret_cast<FarhandDisconnectFn>(GetProcAddress(module, "Disconnect"));
  if (!connect || !disconnect) return 3;
  LONG status = -1;
  if (!connect(connection, &status) || status != 0) return 4;
  QuickbarDouble quickbar(argv[2]);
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
  QuickbarDouble quickbar(argv[2]);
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
