#include "ce/sysinfo.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ce/error.h"
#include "ce/devicewide.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/msgqueue.h"
#include "ce/process.h"
#include "ce/utf.h"
#include "sha256.h"

namespace {

DWORD Clamp32(unsigned long long v) {
  return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(v);
}

bool CopyText(const char16_t* text, LPWSTR out, DWORD capacity) {
  size_t n = std::char_traits<char16_t>::length(text);
  if (!out || n + 1 > capacity) return false;
  std::memcpy(out, text, 2 * (n + 1));
  return true;
}

}  // namespace

BOOL GetStoreInformation(LPSTORE_INFORMATION info) {
  if (!info) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  struct statvfs sv;
  if (::statvfs(ce::device_root().c_str(), &sv) != 0) return SetLastError(ERROR_GEN_FAILURE), FALSE;
  info->dwStoreSize = Clamp32(static_cast<unsigned long long>(sv.f_blocks) * sv.f_frsize);
  info->dwFreeSize = Clamp32(static_cast<unsigned long long>(sv.f_bavail) * sv.f_frsize);
  return TRUE;
}

namespace {

// AC line status, battery flag and percent from the broker's power model.
void power_figures(BYTE& ac, BYTE& flag, BYTE& percent) {
  ac = 1;         // on external power
  flag = 128;     // no battery
  percent = 255;  // unknown
  std::vector<std::string> a;
  if (ce::dev::call({"power"}, a) && a[0] == "ok" && a.size() == 4) {
    ac = static_cast<BYTE>(std::stoul(a[1]));
    flag = static_cast<BYTE>(std::stoul(a[2]));
    percent = static_cast<BYTE>(std::stoul(a[3]));
  }
}

}  // namespace

BOOL GetSystemPowerStatusEx(PSYSTEM_POWER_STATUS_EX status, BOOL) {
  if (!status) return FALSE;
  *status = SYSTEM_POWER_STATUS_EX{};
  power_figures(status->ACLineStatus, status->BatteryFlag, status->BatteryLifePercent);
  status->BatteryLifeTime = 0xFFFFFFFFu;
  status->BatteryFullLifeTime = 0xFFFFFFFFu;
  status->BackupBatteryFlag = 128;
  status->BackupBatteryLifePercent = 255;
  status->BackupBatteryLifeTime = 0xFFFFFFFFu;
  status->BackupBatteryFullLifeTime = 0xFFFFFFFFu;
  return TRUE;
}

BOOL GetVersionExW(LPOSVERSIONINFOW info) {
  if (!info || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOW))
    return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  info->dwMajorVersion = 5;
  info->dwMinorVersion = 0;
  info->dwBuildNumber = 1;
  info->dwPlatformId = VER_PLATFORM_WIN32_CE;
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  return TRUE;
}

namespace {
std::atomic<DWORD> g_avail_phys_override{0};
}  // namespace

void ce::set_available_physical_memory(DWORD bytes) { g_avail_phys_override = bytes; }

void GlobalMemoryStatus(LPMEMORYSTATUS status) {
  if (!status) return;
  long pages = ::sysconf(_SC_PHYS_PAGES), avail = ::sysconf(_SC_AVPHYS_PAGES),
       size = ::sysconf(_SC_PAGESIZE);
  *status = MEMORYSTATUS{};
  status->dwLength = sizeof(MEMORYSTATUS);
  status->dwTotalPhys = Clamp32(static_cast<unsigned long long>(pages > 0 ? pages : 0) * size);
  status->dwAvailPhys = Clamp32(static_cast<unsigned long long>(avail > 0 ? avail : 0) * size);
  if (const DWORD set = g_avail_phys_override.load())
    status->dwAvailPhys = std::min(set, status->dwTotalPhys ? status->dwTotalPhys : set);
  if (status->dwTotalPhys)
    status->dwMemoryLoad =
        100 - static_cast<DWORD>(100ull * status->dwAvailPhys / status->dwTotalPhys);
  status->dwTotalVirtual = 0x02000000u;  // a device process slot: 32 MB
  status->dwAvailVirtual = 0x02000000u;
}

// The display setting TREK_SCREEN ("WIDTHxHEIGHT"), else the device's
// portrait 240 x 320.
int GetSystemMetrics(int index) {
  int w = 240, h = 320;
  if (const char* v = std::getenv("TREK_SCREEN")) {
    int a = 0, b = 0;
    char x = 0;
    if (std::sscanf(v, "%d%c%d", &a, &x, &b) == 3 && (x == 'x' || x == 'X') && a > 0 && b > 0 &&
        a <= 4096 && b <= 4096)
      w = a, h = b;
  }
  switch (index) {
    case SM_CXSCREEN: return w;
    case SM_CYSCREEN: return h;
    default: return 0;
  }
}

DWORD GetTempPathW(DWORD capacity, LPWSTR buffer) {
  static const char16_t kTemp[] = u"\\Temp\\";
  const DWORD n = 6;
  if (!buffer || capacity < n + 1) return n + 1;
  std::memcpy(buffer, kTemp, sizeof kTemp);
  return n;
}

BOOL SHGetSpecialFolderPath(HWND, LPWSTR path, int folder, BOOL) {
  const char16_t* text = nullptr;
  switch (folder) {
    case CSIDL_PROGRAMS: text = u"\\Windows\\Programs"; break;
    case CSIDL_PERSONAL: text = u"\\My Documents"; break;
    case CSIDL_STARTUP: text = u"\\Windows\\StartUp"; break;
    case CSIDL_WINDOWS: text = u"\\Windows"; break;
    case CSIDL_PROGRAM_FILES: text = u"\\Program Files"; break;
    default: return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  }
  return CopyText(text, path, MAX_PATH) ? TRUE : FALSE;
}

namespace {

// The device password as the device keeps it: never the text, only a
// digest of a salt and the text, in the device's system folder.
//   offset size
//   0      4    "PWD1"
//   4      16   salt (random)
//   20     32   SHA-256 of the salt, then the password in UTF-8
constexpr const char16_t* kPasswordFile = u"\\Windows\\Password.dat";
constexpr size_t kSaltBytes = 16, kPasswordFileBytes = 4 + kSaltBytes + 32;

bool ReadPasswordRecord(std::vector<uint8_t>& record) {
  std::string host;
  if (!ce::resolve_device_path(ce::to_utf8(kPasswordFile).c_str(), host)) return false;
  std::FILE* f = std::fopen(host.c_str(), "rb");
  if (!f) return false;
  record.assign(kPasswordFileBytes + 1, 0);
  const size_t n = std::fread(record.data(), 1, record.size(), f);
  std::fclose(f);
  return n == kPasswordFileBytes && std::memcmp(record.data(), "PWD1", 4) == 0;
}

std::array<uint8_t, 32> PasswordDigest(const uint8_t* salt, const char16_t* password) {
  std::vector<uint8_t> input(salt, salt + kSaltBytes);
  const std::string text = ce::to_utf8(std::u16string(password ? password : u""));
  input.insert(input.end(), text.begin(), text.end());
  return ce::detail::sha256(input.data(), input.size());
}

// Compares all 32 bytes whatever the first difference.
bool SameDigest(const uint8_t* a, const uint8_t* b) {
  uint8_t diff = 0;
  for (size_t i = 0; i < 32; ++i) diff |= static_cast<uint8_t>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

BOOL GetPasswordActive() {
  std::vector<uint8_t> record;
  return ReadPasswordRecord(record) ? TRUE : FALSE;
}

BOOL CheckPassword(LPWSTR password) {
  std::vector<uint8_t> record;
  if (!password || !ReadPasswordRecord(record)) return FALSE;
  return SameDigest(PasswordDigest(record.data() + 4, password).data(), record.data() + 20) ? TRUE
                                                                                            : FALSE;
}

BOOL SetPassword(LPWSTR oldPassword, LPWSTR newPassword) {
  if (GetPasswordActive() && !CheckPassword(oldPassword)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (!newPassword || !*newPassword) {
    std::string host;
    if (ce::resolve_device_path(ce::to_utf8(kPasswordFile).c_str(), host)) ::unlink(host.c_str());
    return TRUE;
  }
  CreateDirectoryW(u"\\Windows", nullptr);
  std::vector<uint8_t> record(kPasswordFileBytes);
  std::memcpy(record.data(), "PWD1", 4);
  if (::getentropy(record.data() + 4, kSaltBytes) != 0) {
    SetLastError(ERROR_GEN_FAILURE);
    return FALSE;
  }
  const auto digest = PasswordDigest(record.data() + 4, newPassword);
  std::memcpy(record.data() + 20, digest.data(), digest.size());
  return ce::write_file_atomic(kPasswordFile, record.data(), record.size());
}

DWORD GetSystemPowerStatusEx2(PSYSTEM_POWER_STATUS_EX2 status, DWORD length, BOOL) {
  if (!status || length < sizeof(SYSTEM_POWER_STATUS_EX2)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The extended record begins with the plain one.
  static_assert(offsetof(SYSTEM_POWER_STATUS_EX2, BatteryVoltage) ==
                sizeof(SYSTEM_POWER_STATUS_EX));
  SYSTEM_POWER_STATUS_EX plain;
  GetSystemPowerStatusEx(&plain, TRUE);
  *status = SYSTEM_POWER_STATUS_EX2{};
  std::memcpy(static_cast<void*>(status), &plain, sizeof plain);
  return sizeof(SYSTEM_POWER_STATUS_EX2);
}

HANDLE RequestPowerNotifications(HANDLE queue, DWORD flags) {
  std::u16string name = ce::msgqueue_name(queue);
  std::vector<std::string> a;
  if (name.empty() ||
      !ce::dev::call({"power_notify", ce::to_utf8(name), std::to_string(flags)}, a) ||
      a[0] != "ok" || a.size() < 2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return ce::from_h32(static_cast<uint32_t>(std::stoul(a[1])));
}

DWORD StopPowerNotifications(HANDLE notifications) {
  std::vector<std::string> a;
  if (!ce::dev::call({"power_stop", std::to_string(ce::h32(notifications))}, a) || a[0] != "ok")
    return ERROR_INVALID_HANDLE;
  return ERROR_SUCCESS;
}

DWORD SetSystemPowerState(LPCWSTR, DWORD stateFlags, DWORD) {
  std::vector<std::string> a;
  const char* what = (stateFlags & POWER_STATE_SUSPEND) ? "suspend"
                     : (stateFlags & POWER_STATE_RESET) ? "reboot"
                                                        : nullptr;
  if (!what) return ERROR_SUCCESS;
  if (!ce::dev::call({what, "SetSystemPowerState"}, a)) return ERROR_NOT_SUPPORTED;
  return a[0] == "ok" ? ERROR_SUCCESS : ERROR_GEN_FAILURE;
}

BOOL KernelIoControl(DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                     LPDWORD returned) {
  if (returned) *returned = 0;
  if (code == IOCTL_HAL_KEY_LOCK) {
    uint32_t value = 0;
    if (!in || inSize < 4) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    std::memcpy(&value, in, 4);
    std::vector<std::string> a;
    if (!ce::dev::call({"keylock", std::to_string(value)}, a) || a[0] != "ok") {
      SetLastError(ERROR_NOT_SUPPORTED);
      return FALSE;
    }
    if (out && outSize >= 4) {
      std::memcpy(out, &value, 4);
      if (returned) *returned = 4;
    }
    return TRUE;
  }
  if (code == IOCTL_HAL_SERIAL_NUMBER || code == IOCTL_HAL_PLATFORM_VERSION) {
    const char* serial = std::getenv("TREK_DEVICE_SERIAL");
    const std::string text = code == IOCTL_HAL_PLATFORM_VERSION
                                 ? std::string("5.00")
                                 : std::string(serial && *serial ? serial : "000123456789");
    const DWORD bytes = static_cast<DWORD>((text.size() + 1) * 2);
    if (!out || outSize < bytes) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    auto* units = static_cast<WCHAR*>(out);
    for (size_t i = 0; i < text.size(); ++i) units[i] = static_cast<unsigned char>(text[i]);
    units[text.size()] = 0;
    if (returned) *returned = bytes;
    return TRUE;
  }
  if (code != IOCTL_HAL_REBOOT) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  std::vector<std::string> a;
  if (!ce::dev::call({"reboot", "KernelIoControl IOCTL_HAL_REBOOT"}, a) || a[0] != "ok") {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  // The broker ends this program with the session: it does not come back.
  if (a.size() > 1 && a[1] == "ends")
    for (;;) ::pause();
  return TRUE;
}

BOOL KernelLibIoControl(HANDLE lib, DWORD code, LPVOID in, DWORD inSize, LPVOID, DWORD outSize,
                        LPDWORD returned) {
  if (returned) *returned = 0;
  if (ce::h32(lib) != KLIB_KERNEL_CORE || code != IOCTL_KLIB_WATCHDOG ||
      outSize != WDOG_REQUEST_START)
    return SetLastError(ERROR_NOT_SUPPORTED), FALSE;
  if (!in || inSize < 24) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  uint32_t words[6];
  std::memcpy(words, in, sizeof words);
  if (words[0] == 0) return SetLastError(ERROR_INVALID_HANDLE), FALSE;
  std::vector<std::string> a;
  if (!ce::dev::call({"watchdog", std::to_string(words[0]), std::to_string(words[5])}, a) ||
      a[0] != "ok")
    return SetLastError(ERROR_NOT_SUPPORTED), FALSE;
  return TRUE;
}

void FileSystemPowerFunction(DWORD flags) {
  if (flags == FSNOTIFY_POWER_OFF) {
    // Only the file system that holds the device root.
    const int fd = ::open(ce::device_root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      ::syncfs(fd);
      ::close(fd);
    }
  }
  std::vector<std::string> a;
  ce::dev::call({"fs_power", std::to_string(flags)}, a);
}
