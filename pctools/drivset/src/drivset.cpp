// Drivset's steps: versions of the INF's and the installed driver, then per
// device leave, install the best driver the system has, or update from the
// INF.
#include "drivset/drivset.h"

#include <ce/cfgmgr.h>
#include <ce/newdev.h>
#include <ce/pcpaths.h>
#include <ce/process.h>
#include <ce/version.h>
#include <ce/winsvc.h>
#include <ce/winuser.h>
#include <ce/wstr.h>

#include <vector>

namespace drivset {

namespace {

constexpr DWORD kFileTypeDriver = 3;

void ShowUsage() {
  WCHAR path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  path[MAX_PATH - 1] = 0;
  std::u16string file(path, ce_wcsnlen(path, MAX_PATH));
  file = file.substr(file.find_last_of(u"\\/") + 1);
  const size_t dot = file.rfind(u'.');
  const std::u16string caption = dot == std::u16string::npos ? file : file.substr(0, dot);
  // Put together, not formatted: the file name is no format.
  const std::u16string text = u"Usage: " + file + u" HardwareID [FullDriverPath]";
  MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_ICONINFORMATION);
}

// The folder part of a path, with its separator ("" when none).
std::u16string FolderOf(const std::u16string& path) {
  const size_t cut = path.find_last_of(u"\\/");
  return cut == std::u16string::npos ? std::u16string() : path.substr(0, cut + 1);
}

bool UpdateFromInf(HDEVINFO set, PSP_DEVINFO_DATA device, const std::u16string& inf) {
  WCHAR id[512] = {};
  if (!SetupDiGetDeviceInstanceIdW(set, device, id, 512, nullptr)) return false;
  std::u16string hardware(id, ce_wcsnlen(id, 512));
  const size_t cut = hardware.rfind(u'\\');
  if (cut == std::u16string::npos || cut == 0) return false;
  hardware.resize(cut);
  return UpdateDriverForPlugAndPlayDevicesW(nullptr, hardware.c_str(), inf.c_str(),
                                            INSTALLFLAG_FORCE, nullptr) != FALSE;
}

bool InstallBest(HDEVINFO set, PSP_DEVINFO_DATA device) {
  SP_DRVINFO_DATA_W driver{};
  driver.cbSize = sizeof driver;
  if (!SetupDiGetSelectedDriverW(set, device, &driver)) {
    if (GetLastError() != ERROR_NO_DRIVER_SELECTED) return false;
    if (!SetupDiBuildDriverInfoList(set, device, SPDIT_COMPATDRIVER) ||
        !SetupDiSelectBestCompatDrv(set, device))
      return false;
  }
  return SetupDiCallClassInstaller(DIF_INSTALLDEVICE, set, device) != FALSE;
}

void HandleDevice(HDEVINFO set, PSP_DEVINFO_DATA device, const std::u16string& inf,
                  uint64_t infVersion) {
  DWORD status = 0, problem = 0;
  const bool loaded = CM_Get_DevNode_Status(&status, &problem, device->DevInst, 0) == CR_SUCCESS &&
                      (status & DN_DRIVER_LOADED);
  if (loaded) {
    if (inf.empty()) return;
    const uint64_t installed = InstalledDriverVersion(set, device);
    if (installed && installed >= infVersion) return;
    UpdateFromInf(set, device, inf);
    return;
  }
  if (inf.empty()) {
    InstallBest(set, device);
    return;
  }
  SP_DRVINFO_DATA_W best{};
  best.cbSize = sizeof best;
  if (SetupDiBuildDriverInfoList(set, device, SPDIT_COMPATDRIVER) &&
      SetupDiSelectBestCompatDrv(set, device) && SetupDiGetSelectedDriverW(set, device, &best) &&
      best.DriverVersion >= infVersion && SetupDiCallClassInstaller(DIF_INSTALLDEVICE, set, device))
    return;
  UpdateFromInf(set, device, inf);
}

}  // namespace

uint64_t DriverVersionOfFile(const std::u16string& path) {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  if (size == 0) return 0;
  std::vector<uint8_t> block(size);
  if (!GetFileVersionInfoW(path.c_str(), handle, size, block.data())) return 0;
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), u"\\", &value, &length) || !value ||
      length < sizeof(VS_FIXEDFILEINFO))
    return 0;
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  if (fixed->dwFileType != kFileTypeDriver) return 0;
  return (static_cast<uint64_t>(fixed->dwFileVersionMS) << 32) | fixed->dwFileVersionLS;
}

uint64_t InfDriverVersion(const std::u16string& infPath) {
  HINF inf = SetupOpenInfFileW(infPath.c_str(), nullptr, INF_STYLE_WIN4, nullptr);
  if (inf == INVALID_HANDLE_VALUE) return 0;
  uint64_t version = 0;
  WCHAR section[LINE_LEN];
  INFCONTEXT line;
  if (SetupDiGetActualSectionToInstallW(inf, u"SourceDisksFiles", section, LINE_LEN, nullptr,
                                        nullptr) &&
      SetupFindFirstLineW(inf, section, nullptr, &line)) {
    const std::u16string folder = FolderOf(infPath);
    do {
      WCHAR file[256];
      WCHAR sub[MAX_PATH];
      if (!SetupGetStringFieldW(&line, 0, file, 256, nullptr)) continue;
      if (!SetupGetSourceFileLocationW(inf, &line, nullptr, nullptr, sub, MAX_PATH, nullptr))
        continue;
      std::u16string path = folder;
      if (sub[0]) path += std::u16string(sub) + u"\\";
      path += file;
      version = DriverVersionOfFile(path);
    } while (!version && SetupFindNextLine(&line, &line));
  }
  SetupCloseInfFile(inf);
  return version;
}

uint64_t InstalledDriverVersion(HDEVINFO set, PSP_DEVINFO_DATA device) {
  WCHAR service[260] = {};
  DWORD type = 0;
  if (!SetupDiGetDeviceRegistryPropertyW(set, device, SPDRP_SERVICE, &type,
                                         reinterpret_cast<BYTE*>(service), sizeof service - 2,
                                         nullptr))
    return 0;
  SC_HANDLE manager = OpenSCManagerW(nullptr, SERVICES_ACTIVE_DATABASEW, SC_MANAGER_CONNECT);
  if (!manager) return 0;
  uint64_t version = 0;
  if (SC_HANDLE s = OpenServiceW(manager, service, SERVICE_QUERY_CONFIG)) {
    alignas(QUERY_SERVICE_CONFIGW) BYTE buffer[8192];
    auto* config = reinterpret_cast<LPQUERY_SERVICE_CONFIGW>(buffer);
    DWORD needed = 0;
    if (QueryServiceConfigW(s, config, sizeof buffer, &needed) && config->lpBinaryPathName) {
      WCHAR windows[MAX_PATH] = {};
      const UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
      if (n > 0 && n < MAX_PATH) {
        const std::u16string binary(config->lpBinaryPathName);
        std::u16string path(windows, n);
        if (!binary.empty() && binary.front() != u'\\') path += u'\\';
        version = DriverVersionOfFile(path + binary);
      }
    }
    CloseServiceHandle(s);
  }
  CloseServiceHandle(manager);
  return version;
}

int Run(const std::vector<std::u16string>& args) {
  const std::u16string hardware =
      !args.empty() && args[0].size() < kMaxHardwareId ? args[0] : std::u16string();
  std::u16string inf =
      args.size() > 1 && args[1].size() < kMaxDriverPath ? args[1] : std::u16string();
  if (hardware.empty()) {
    ShowUsage();
    return kUsageExit;
  }
  HDEVINFO set =
      SetupDiGetClassDevsW(nullptr, hardware.c_str(), nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT);
  if (set == INVALID_HANDLE_VALUE) return -1;
  const uint64_t infVersion = inf.empty() ? 0 : InfDriverVersion(inf);
  if (!infVersion) inf.clear();
  int count = 0;
  for (DWORD i = 0;; ++i) {
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    if (!SetupDiEnumDeviceInfo(set, i, &device)) break;
    ++count;
    HandleDevice(set, &device, inf, infVersion);
  }
  SetupDiDestroyDeviceInfoList(set);
  return count;
}

}  // namespace drivset
