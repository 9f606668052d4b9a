// Snapshots of the device's memory, processor, system version and zone,
// made fresh on request and deleted by the caller. The figures are read
// when a snapshot is made; the card figures at each call, from the card's
// volume (its name from the storage service, else "SDMMC Card").
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <ce/kernel.h>
#include <ce/sysinfo.h>
#include <ce/time.h>

// The 32-bit value in whole megabytes.
uint32_t BytesToMegabytes(uint32_t bytes);
// A 64-bit byte count in whole megabytes: cards and disks beyond 4 GiB
// keep their size instead of wrapping round (held at the 32-bit maximum).
uint32_t WideBytesToMegabytes(uint64_t bytes);

class MemoryFiguresBase {
 public:
  virtual ~MemoryFiguresBase() = default;
  virtual uint32_t GetTotalRam() { return 0; }
  virtual uint64_t GetCardTotalBytes() { return 0; }
  virtual uint32_t GetAvailableRam() { return 0; }
  virtual uint32_t GetFreeRam() { return 0; }
  virtual uint64_t GetCardFreeBytes() { return 0; }
  virtual uint32_t GetStoreBytes() { return 0; }
  uint32_t GetUsedRam() { return GetTotalRam() - GetFreeRam(); }
  uint64_t GetCardUsedBytes() { return GetCardTotalBytes() - GetCardFreeBytes(); }
  uint32_t GetAvailableRamBeyondStore() { return GetAvailableRam() - GetStoreBytes(); }
  virtual uint32_t GetStorePages() { return 0; }
  virtual uint32_t GetRamPages() { return 0; }
  virtual uint32_t GetPageSize() { return 0; }
  uint32_t GetTotalMemoryBytes() { return GetPageSize() * (GetStorePages() + GetRamPages()); }
};

class MemoryFigures : public MemoryFiguresBase {
 public:
  // `cardFolder` names the card's volume; empty: "\SDMMC Card".
  explicit MemoryFigures(std::u16string cardFolder);
  uint32_t GetTotalRam() override { return status_.dwTotalPhys; }
  uint64_t GetCardTotalBytes() override;
  uint32_t GetAvailableRam() override { return status_.dwAvailPhys; }
  uint32_t GetFreeRam() override { return status_.dwAvailPhys; }
  uint64_t GetCardFreeBytes() override;
  uint32_t GetStoreBytes() override { return storePages_ * pageSize_; }
  uint32_t GetStorePages() override { return storePages_; }
  uint32_t GetRamPages() override { return ramPages_; }
  uint32_t GetPageSize() override { return pageSize_; }

 private:
  MEMORYSTATUS status_{};
  DWORD storePages_ = 0, ramPages_ = 0, pageSize_ = 0;
  std::u16string cardFolder_;
};

// Processor architecture and level as one number (0 unknown).
int32_t ProcessorKind(uint16_t architecture, uint16_t level);
// The platform id (and minor version) as one number (0 unknown).
int32_t PlatformKind(uint32_t platformId, uint32_t minorVersion);

class MemoryInfoService {
 public:
  // The storage service's removable volume name; empty when there is none.
  explicit MemoryInfoService(std::function<std::u16string()> removableVolume = {})
      : removable_(std::move(removableVolume)) {}
  virtual ~MemoryInfoService() = default;
  std::unique_ptr<MemoryFigures> NewMemoryFigures();
  SYSTEM_INFO ProcessorInfo();
  OSVERSIONINFOW OsVersionInfo();
  TIME_ZONE_INFORMATION SystemTimeZoneInfo();
  DWORD SetMemoryDivision(DWORD storePages);

 private:
  std::function<std::u16string()> removable_;
};
