// The unit's queries over the platform's version resources.
#include <ce/files.h>
#include <ce/sysinfo.h>
#include <ce/version.h>

#include <vector>

#include "shell/memoryinfo.h"
#include "shell/storagevolume.h"
#include "shell/unitdocument.h"
#include "shell/unitinfo.h"

namespace {

// The texts named of the block's 0x0409/1200 table; false without a block.
bool ReadStrings(const std::u16string& path, const std::vector<const char16_t*>& names,
                 std::vector<std::u16string>& out) {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  if (size == 0) return false;
  std::vector<uint8_t> block(size);
  if (!GetFileVersionInfoW(path.c_str(), handle, size, block.data())) return false;
  out.assign(names.size(), u"");
  // Each text bounded by the block: one without its zero, or binary, stops
  // at the block's end.
  for (size_t i = 0; i < names.size(); ++i) {
    const std::u16string query = std::u16string(u"\\StringFileInfo\\040904b0\\") + names[i];
    ce::version_text(block.data(), block.size(), query.c_str(), out[i]);
  }
  return true;
}

// The installed programs' folder.
std::u16string AppPath(const std::u16string& file) { return u"/HDD/APP/\\" + file; }

// The file's creation time, as the file system keeps it.
bool FileCreated(const std::u16string& path, SYSTEMTIME& made) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  FILETIME created{};
  const bool ok =
      GetFileTime(f, &created, nullptr, nullptr) && FileTimeToSystemTime(&created, &made);
  CloseHandle(f);
  return ok;
}

// The card's volume as the storage manager names it; empty without a card.
std::u16string CardVolume() {
  StorageVolumeService storage;
  return RemovableVolumeName(storage);
}

}  // namespace

// A HAL query's text answer in a zeroed buffer; the platform version counts
// only when the call answers exactly 1.
static bool HalText(DWORD code, size_t units, std::u16string& out) {
  std::vector<WCHAR> buffer(128, 0);
  DWORD returned = 0;
  if (KernelIoControl(code, nullptr, 0, buffer.data(), static_cast<DWORD>(units * 2), &returned) !=
      1)
    return false;
  buffer[units < buffer.size() ? units : buffer.size() - 1] = 0;
  out = buffer.data();
  return true;
}

UnitPlatform DeviceUnitPlatform() {
  UnitPlatform p;
  p.serial = [](std::u16string& s) { return HalText(IOCTL_HAL_SERIAL_NUMBER, 32, s); };
  p.platformVersion = [](std::u16string& s) { return HalText(IOCTL_HAL_PLATFORM_VERSION, 16, s); };
  // The card's total from its volume; the RAM from the memory division.
  p.memory = [](uint64_t& card, uint64_t& ram) {
    MemoryFigures figures(CardVolume());
    card = figures.GetCardTotalBytes();
    ram = figures.GetTotalMemoryBytes();
    return true;
  };
  p.productVersion = [](const std::u16string& file, std::u16string& version) {
    std::vector<std::u16string> texts;
    if (!ReadStrings(AppPath(file), {u"ProductVersion"}, texts)) return false;
    // A block without the value still counts as version information; the
    // text then stays as it was.
    if (!texts[0].empty()) version = texts[0];
    return true;
  };
  p.created = [](const std::u16string& file, SYSTEMTIME& made) {
    return FileCreated(AppPath(file), made);
  };
  return p;
}

UnitVersionReader DeviceVersionReader() {
  return [](const std::u16string& path, UnitVersionInfo& info) {
    std::vector<std::u16string> texts;
    if (!ReadStrings(path, {u"FileDescription", u"FileVersion", u"PrivateBuild"}, texts))
      return false;
    info = {texts[0], texts[1], texts[2]};
    return true;
  };
}

UnitLiveFacts DeviceLiveFacts(const std::u16string& serial) {
  MemoryFigures figures(CardVolume());
  UnitLiveFacts facts;
  facts.serial = serial;
  facts.cardSizeMB = WideBytesToMegabytes(figures.GetCardTotalBytes());
  facts.programRamMB = BytesToMegabytes(figures.GetTotalMemoryBytes());
  // The internal disk's stores, summed as the storage service does.
  StorageVolumeService storage;
  StorageServiceRef ref(&storage);
  facts.diskSizeMB = WideBytesToMegabytes(ref.GetTotalBytesOfType(ref.GetInternalDiskTypes()));
  return facts;
}
