// A program of the device host's tests: registers or opens "SHL0:" and
// prints what it saw, one line per step.
#include <ce/bytes.h>
#include <ce/deviceio.h>
#include <ce/kernel.h>
#include <ce/registry.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

HANDLE OpenBar() {
  return CreateFileW(u"SHL0:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

// The first half of the test: it must run before Look in another process, which searches for the
// record added here. Exit code 1 means the device did not open.
int Register() {
  HANDLE service = RegisterService(u"SHL", 0, u"Quickbar.dll", 0);
  std::printf("registered %d\n", service ? 1 : 0);
  HANDLE bar = OpenBar();
  if (bar == INVALID_HANDLE_VALUE) return 1;
  // The window comes up on the driver's thread: wait for it.
  uint32_t window = 0;
  // At most 200 tries with 20 ms between them, so about four seconds; after that "window 0" is
  // printed and the run goes on.
  for (int i = 0; i < 200 && !window; ++i) {
    DeviceIoControl(bar, 0x1200002C, nullptr, 0, &window, 4, nullptr, nullptr);
    if (!window) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::printf("window %d\n", window ? 1 : 0);
  std::vector<uint8_t> record(628, 0);
  // The first word, 7, is the id that Look asks for, and the second, 33, is what it prints as x
  // after reading the record back.
  ce::put_le16(record.data(), 7);
  ce::put_le16(record.data() + 2, 33);
  ce::put_le16(record.data() + 4, 21);
  record[6] = 2;
  // Stays 0 when the request writes no id.
  uint16_t id = 0;
  DWORD n = 0;
  const BOOL added = DeviceIoControl(bar, 0x1200000C, record.data(), 628, &id, 2, &n, nullptr);
  std::printf("added %d id %d\n", added, id);
  std::fflush(stdout);
  CloseHandle(bar);
  return 0;
}

int Look() {
  HANDLE bar = OpenBar();
  if (bar == INVALID_HANDLE_VALUE) {
    std::printf("open failed %u\n", GetLastError());
    return 1;
  }
  std::vector<uint8_t> out(628, 0);
  const uint16_t id = 7;
  DWORD n = 0;
  const BOOL found =
      DeviceIoControl(bar, 0x12000024, const_cast<uint16_t*>(&id), 2, out.data(), 628, &n, nullptr);
  std::printf("found %d x %d bytes %u\n", found, ce::get_le16(out.data() + 2), n);
  // A blocking wait on one thread leaves the others answered, and each
  // thread keeps its own last error.
  std::thread waiter([bar] {
    // The wait lasts up to 1500 ms. The main thread sleeps 100 ms so that this request is already
    // under way, then times its own. If the host answered one at a time, that request would take
    // about 1400 ms, far over the 500 ms limit for "fast 1".
    const uint32_t ms = 1500;
    SetLastError(0);
    const BOOL up = DeviceIoControl(bar, 0x12000054, const_cast<uint32_t*>(&ms), 4, nullptr, 0,
                                    nullptr, nullptr);
    std::printf("link wait %d\n", up);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto start = std::chrono::steady_clock::now();
  uint32_t areas = 0;
  DeviceIoControl(bar, 0x12000008, nullptr, 0, &areas, 4, &n, nullptr);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
  std::printf("areas %u fast %d\n", areas, ms < 500 ? 1 : 0);
  SetLastError(0);
  const BOOL bad = DeviceIoControl(bar, 0x12000006, nullptr, 0, nullptr, 0, nullptr, nullptr);
  std::printf("bad %d error %u\n", bad, GetLastError());
  // The waiter still uses the handle, so it must end before CloseHandle; a thread object destroyed
  // unjoined would also end the program.
  waiter.join();
  const char nmea[] = "$GPGGA\r\n";
  // Starts at 99 so that a printed 0 shows the call really stored a count.
  DWORD written = 99;
  // Eight bytes are the text without its terminating zero.
  WriteFile(bar, nmea, 8, &written, nullptr);
  std::printf("nmea written %u\n", written);
  std::fflush(stdout);
  CloseHandle(bar);
  return 0;
}

// The toolbar driver's "Mode": written as a linked PC writes it, or read.
int Mode(bool write) {
  HKEY key = nullptr;
  DWORD d = 0;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Tolvanex\\Quickbar", 0, nullptr, 0, 0,
                      nullptr, &key, &d) != ERROR_SUCCESS)
    return 1;
  // v holds the value to write; a read replaces it, or leaves 99 when the value cannot be read.
  DWORD v = 1, type = 0, size = 4;
  if (write)
    RegSetValueExW(key, u"Mode", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
  else if (RegQueryValueExW(key, u"Mode", nullptr, &type, reinterpret_cast<BYTE*>(&v), &size) != 0)
    v = 99;
  RegCloseKey(key);
  std::printf("probe: Mode %u\n", v);
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string role = argc > 1 ? argv[1] : "";
  if (role == "register") return Register();
  if (role == "look") return Look();
  if (role == "mode1") return Mode(true);
  if (role == "mode") return Mode(false);
  // An unknown role gives 2, apart from the 1 of a failed step.
  return 2;
}
