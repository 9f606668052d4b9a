// The storage volumes the shell knows: stores (the disk, the flash, the
// memory card) and their partitions, over the platform's storage manager.
// Every object handed out belongs to the caller, except that NextStoreAfter
// deletes the one it is given. Platform failures show as null or 0.
// Main thread only.
#pragma once

#include <ce/storemgr.h>

#include <cstdint>
#include <memory>
#include <string>

// A platform handle closed when its last holder goes: every object of one
// enumeration shares its search handle, every partition its store's.
using SharedHandle = std::shared_ptr<void>;

class StoreInfoBase {
 public:
  virtual ~StoreInfoBase() = default;
  virtual const WCHAR* GetDeviceName() { return nullptr; }
  virtual const WCHAR* GetStoreName() { return nullptr; }
  virtual DWORD GetDeviceType() { return 0; }
  virtual DWORD GetDeviceFlags() { return 0; }
  virtual uint64_t GetSectorCount() { return 0; }
  virtual DWORD GetBytesPerSector() { return 0; }
  virtual uint64_t GetFreeSectors() { return 0; }
  virtual uint32_t GetSizeIfType(DWORD) { return 0; }
};

class StoreInfo : public StoreInfoBase {
 public:
  StoreInfo(const STOREINFO& info, SharedHandle search) : info_(info), search_(std::move(search)) {}
  const WCHAR* GetDeviceName() override { return info_.szDeviceName; }
  const WCHAR* GetStoreName() override { return info_.szStoreName; }
  DWORD GetDeviceType() override { return info_.dwDeviceType; }
  DWORD GetDeviceFlags() override { return info_.dwDeviceFlags; }
  uint64_t GetSectorCount() override { return info_.snNumSectors; }
  DWORD GetBytesPerSector() override { return info_.dwBytesPerSector; }
  uint64_t GetFreeSectors() override { return info_.snFreeSectors; }
  // The size in bytes when the type has a bit of the mask; it wraps at
  // 4 GiB, as the callers that show it expect.
  uint32_t GetSizeIfType(DWORD mask) override;
  HANDLE GetSearchHandle() const { return search_.get(); }
  const SharedHandle& SharedSearch() const { return search_; }

 private:
  STOREINFO info_;
  SharedHandle search_;
};

class PartitionInfoBase {
 public:
  virtual ~PartitionInfoBase() = default;
  virtual const WCHAR* GetPartitionName() { return nullptr; }
  virtual const WCHAR* GetVolumeName() { return nullptr; }
  virtual const WCHAR* GetFileSystemName() { return nullptr; }
  virtual uint64_t GetSectorCount() { return 0; }
  virtual DWORD GetAttributes() { return 0; }
  virtual BYTE GetPartitionType() { return 0; }
  virtual void SetInfo(const PARTINFO&) {}
  virtual void Refresh() {}
  virtual DWORD IsMounted() { return 0; }
};

class PartitionInfo : public PartitionInfoBase {
 public:
  PartitionInfo(const PARTINFO& info, SharedHandle store, SharedHandle search)
      : info_(info), store_(std::move(store)), search_(std::move(search)) {}
  const WCHAR* GetPartitionName() override { return info_.szPartitionName; }
  const WCHAR* GetVolumeName() override { return info_.szVolumeName; }
  const WCHAR* GetFileSystemName() override { return info_.szFileSys; }
  uint64_t GetSectorCount() override { return info_.snNumSectors; }
  DWORD GetAttributes() override { return info_.dwAttributes; }
  BYTE GetPartitionType() override { return info_.bPartType; }
  void SetInfo(const PARTINFO& info) override { info_ = info; }
  void Refresh() override;
  DWORD IsMounted() override { return info_.dwAttributes & PARTITION_ATTRIBUTE_MOUNTED; }
  virtual HANDLE GetSearchHandle() { return search_.get(); }
  virtual HANDLE GetStoreHandle() { return store_.get(); }
  const SharedHandle& SharedStore() const { return store_; }
  const SharedHandle& SharedSearch() const { return search_; }

 private:
  PARTINFO info_;
  SharedHandle store_;
  SharedHandle search_;
};

class StorageVolumeServiceBase {
 public:
  virtual ~StorageVolumeServiceBase() = default;
  virtual StoreInfo* NextStore(StoreInfo*) { return nullptr; }
  virtual StoreInfo* FirstStore() { return nullptr; }
  virtual StoreInfo* NextStoreAfter(StoreInfo*) { return nullptr; }
  virtual DWORD GetDeviceNameLength() { return 0; }
  virtual DWORD GetStoreNameLength() { return 0; }
  virtual PartitionInfo* FirstPartition(StoreInfo*) { return nullptr; }
  virtual PartitionInfo* NextPartition(PartitionInfo*) { return nullptr; }
  virtual DWORD GetInternalDiskTypes() { return 0; }
  virtual DWORD GetVolumeNameLength() { return 0; }
  virtual DWORD GetPartitionNameLength() { return 0; }
  virtual DWORD GetFlashType() { return 0; }
  virtual DWORD GetRemovableType() { return 0; }
  virtual BOOL DismountStore(StoreInfo*) { return 0; }
  virtual BOOL FormatFirstPartition(StoreInfo*) { return 0; }
  virtual BOOL MountPartition(PartitionInfo*) { return 0; }
  virtual BOOL DismountPartition(PartitionInfo*) { return 0; }
  virtual BOOL FormatPartition(PartitionInfo*) { return 0; }
  virtual BOOL GetRemovableVolumeName(WCHAR*) { return 0; }
  virtual BOOL GetFlashSpace(uint64_t*, uint64_t*) { return 0; }
};

class StorageVolumeService : public StorageVolumeServiceBase {
 public:
  StoreInfo* NextStore(StoreInfo* previous) override;
  StoreInfo* FirstStore() override;
  StoreInfo* NextStoreAfter(StoreInfo* previous) override;
  DWORD GetDeviceNameLength() override { return DEVICENAMESIZE; }
  DWORD GetStoreNameLength() override { return STORENAMESIZE; }
  PartitionInfo* FirstPartition(StoreInfo* store) override;
  PartitionInfo* NextPartition(PartitionInfo* previous) override;
  DWORD GetInternalDiskTypes() override { return 0x15; }
  DWORD GetVolumeNameLength() override { return VOLUMENAMESIZE; }
  DWORD GetPartitionNameLength() override { return PARTITIONNAMESIZE; }
  DWORD GetFlashType() override { return STORAGE_DEVICE_TYPE_FLASH; }
  DWORD GetRemovableType() override { return STORAGE_DEVICE_TYPE_REMOVABLE_DRIVE; }
  BOOL DismountStore(StoreInfo* store) override;
  BOOL FormatFirstPartition(StoreInfo* store) override;
  BOOL MountPartition(PartitionInfo* partition) override;
  BOOL DismountPartition(PartitionInfo* partition) override;
  // Dismounts, formats and mounts again: the mount's result, whatever the
  // format answered.
  BOOL FormatPartition(PartitionInfo* partition) override;
  // `destination` holds VOLUMENAMESIZE characters; untouched when no card.
  BOOL GetRemovableVolumeName(WCHAR* destination) override;
  BOOL GetFlashSpace(uint64_t* total, uint64_t* free) override;
};

// What the shell's callers hold: forwards to the service.
class StorageServiceRef {
 public:
  explicit StorageServiceRef(StorageVolumeServiceBase* service) : service_(service) {}
  virtual ~StorageServiceRef() = default;
  virtual StoreInfo* NextStore(StoreInfo* previous) { return service_->NextStore(previous); }
  PartitionInfo* FirstPartition(StoreInfo* store) {
    return store ? service_->FirstPartition(store) : nullptr;
  }
  PartitionInfo* NextPartition(PartitionInfo* previous) {
    return previous ? service_->NextPartition(previous) : nullptr;
  }
  DWORD GetInternalDiskTypes() { return service_->GetInternalDiskTypes(); }
  DWORD GetVolumeNameLength() { return service_->GetVolumeNameLength(); }
  DWORD GetPartitionNameLength() { return service_->GetPartitionNameLength(); }
  DWORD GetFlashType() { return service_->GetFlashType(); }
  DWORD GetRemovableType() { return service_->GetRemovableType(); }
  BOOL DismountStore(StoreInfo* s) { return service_->DismountStore(s); }
  BOOL FormatFirstPartition(StoreInfo* s) { return service_->FormatFirstPartition(s); }
  BOOL MountPartition(PartitionInfo* p) { return service_->MountPartition(p); }
  BOOL DismountPartition(PartitionInfo* p) { return service_->DismountPartition(p); }
  BOOL FormatPartition(PartitionInfo* p) { return service_->FormatPartition(p); }
  BOOL GetRemovableVolumeName(WCHAR* d) { return service_->GetRemovableVolumeName(d); }
  BOOL GetFlashSpace(uint64_t* t, uint64_t* f) { return service_->GetFlashSpace(t, f); }
  // The sizes of the stores with a bit of the mask, summed in 32 bits.
  uint32_t GetTotalSizeOfType(DWORD mask);
  // The same sum in 64 bits, for sizes that must not wrap at 4 GiB.
  uint64_t GetTotalBytesOfType(DWORD mask);

 private:
  StorageVolumeServiceBase* service_;
};

// The memory card's folder ("\SDMMC"), empty without a card.
std::u16string RemovableVolumeName(StorageVolumeServiceBase& service);
