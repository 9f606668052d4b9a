// Memory, processor, version and zone snapshots.
#include "shell/memoryinfo.h"

#include <ce/files.h>
#include <ce/memdivision.h>

uint32_t BytesToMegabytes(uint32_t bytes) { return bytes / 1024 / 1024; }

uint32_t WideBytesToMegabytes(uint64_t bytes) {
  const uint64_t mb = bytes / 1024 / 1024;
  return mb > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(mb);
}

MemoryFigures::MemoryFigures(std::u16string cardFolder) : cardFolder_(std::move(cardFolder)) {
  status_.dwLength = sizeof status_;
  GlobalMemoryStatus(&status_);
  GetSystemMemoryDivision(&storePages_, &ramPages_, &pageSize_);
  if (cardFolder_.empty()) cardFolder_ = u"\\SDMMC Card";
}

uint64_t MemoryFigures::GetCardTotalBytes() {
  ULARGE_INTEGER free{}, total{}, totalFree{};
  GetDiskFreeSpaceExW(cardFolder_.c_str(), &free, &total, &totalFree);
  return total.QuadPart;
}

uint64_t MemoryFigures::GetCardFreeBytes() {
  ULARGE_INTEGER free{}, total{}, totalFree{};
  GetDiskFreeSpaceExW(cardFolder_.c_str(), &free, &total, &totalFree);
  return totalFree.QuadPart;
}

int32_t ProcessorKind(uint16_t architecture, uint16_t level) {
  switch (architecture) {
    case 0: return level == 4 ? 2 : level == 5 ? 3 : 1;
    case 1: return level == 3 ? 7 : level == 4 ? 8 : level == 5 ? 9 : 6;
    case 4: return level == 3 ? 11 : level == 4 ? 12 : 10;
    case 5: return level == 4 ? 5 : 4;
    default: return 0;
  }
}

int32_t PlatformKind(uint32_t platformId, uint32_t minorVersion) {
  switch (platformId) {
    case 0: return 1;
    case 1: return minorVersion != 0 ? 3 : 2;
    case 2: return 4;
    case 3: return 5;
    default: return 0;
  }
}

std::unique_ptr<MemoryFigures> MemoryInfoService::NewMemoryFigures() {
  return std::make_unique<MemoryFigures>(removable_ ? removable_() : std::u16string());
}

SYSTEM_INFO MemoryInfoService::ProcessorInfo() {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  return info;
}

OSVERSIONINFOW MemoryInfoService::OsVersionInfo() {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  GetVersionExW(&info);
  return info;
}

TIME_ZONE_INFORMATION MemoryInfoService::SystemTimeZoneInfo() {
  TIME_ZONE_INFORMATION tz{};
  GetTimeZoneInformation(&tz);
  return tz;
}

DWORD MemoryInfoService::SetMemoryDivision(DWORD storePages) {
  return SetSystemMemoryDivision(storePages);
}
