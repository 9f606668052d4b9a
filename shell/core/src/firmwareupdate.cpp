#include "shell/firmwareupdate.h"

#include <ce/bytes.h>
#include <ce/debug.h>
#include <ce/deviceio.h>
#include <ce/files.h>
#include <ce/kernel.h>

#include <vector>

namespace {

constexpr uint32_t kImageSystem = 0xF23A2000u;
constexpr uint32_t kImageLoader = 0xF23A2004u;
constexpr uint32_t kImageBoth = 0xF23A2008u;
constexpr size_t kPathBytes = 504;
constexpr size_t kRequestBytes = 2 * kPathBytes + 12;

// The image's path as the file system names it, on the disk or else the
// card; empty when neither has it.
std::u16string Find(const char16_t* file) {
  struct Place {
    const char16_t* search;
    const char16_t* folder;
  } places[] = {{u"/HDD/", u"\\HDD\\"}, {u"/SDMMC Card/", u"\\SDMMC Card\\"}};
  for (const Place& p : places) {
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW((std::u16string(p.search) + file).c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) continue;
    FindClose(h);
    return std::u16string(p.folder) + found.cFileName;
  }
  return {};
}

void PutPath(uint8_t* field, const std::u16string& path) {
  // The field keeps its terminating zero.
  const size_t n = std::min(path.size(), kPathBytes / 2 - 1);
  for (size_t i = 0; i < n; ++i) ce::put_le16(field + 2 * i, path[i]);
}

}  // namespace

FirmwareRequest FindFirmwareImages() {
  FirmwareRequest r;
  r.first = Find(u"RV340_OS.BIN");
  if (!r.first.empty()) r.code = kImageSystem;
  const std::u16string loader = Find(u"RV340_BL.NB0");
  if (!loader.empty()) {
    r.second = loader;
    if (r.code == kImageSystem) {
      r.code = kImageBoth;
    } else {
      r.first = loader;
      r.code = kImageLoader;
    }
  }
  return r;
}

void CheckFirmwareUpdate(const std::function<void()>& reboot) {
  const FirmwareRequest r = FindFirmwareImages();
  if (r.code == 0) return;
  HANDLE h = CreateFileW(u"UPD0:", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE || h == nullptr) {
    NKDbgPrintfW(u"Error %d opening device '%s' \r\n", GetLastError(), u"UPD0:");
    return;
  }
  std::vector<uint8_t> request(kRequestBytes, 0);
  PutPath(request.data(), r.first);
  PutPath(request.data() + kPathBytes, r.second);
  const BOOL taken =
      DeviceIoControl(h, r.code, request.data(), kRequestBytes, nullptr, 0, nullptr, nullptr);
  CloseHandle(h);
  if (taken && reboot) reboot();
}
