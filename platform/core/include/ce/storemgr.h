// The storage manager: stores (physical devices) and their partitions (the
// mounted volumes), and the FAT utility's format. Two stores exist: the
// internal disk "DSK1:" (device root folder "\HDD", always there) and the
// memory card "DSK2:" (folder "\SDMMC", there while that folder exists).
// Each has one partition "Part00". Sizes are measured from the host folder
// unless a test set them. Handles are closed with CloseHandle, searches
// with FindCloseStore / FindClosePartition.
#pragma once

#include <cstdint>

#include "ce/time.h"
#include "ce/types.h"

#define DEVICENAMESIZE 8
#define STORENAMESIZE 32
#define PARTITIONNAMESIZE 32
#define FILESYSNAMESIZE 32
#define VOLUMENAMESIZE 64
#define PROFILENAMESIZE 32

#define STORAGE_DEVICE_CLASS_BLOCK 0x1u
#define STORAGE_DEVICE_TYPE_PCIIDE 0x1u
#define STORAGE_DEVICE_TYPE_FLASH 0x2u
#define STORAGE_DEVICE_TYPE_ATA 0x4u
#define STORAGE_DEVICE_TYPE_ATAPI 0x10u
#define STORAGE_DEVICE_TYPE_REMOVABLE_DRIVE 0x40000000u
#define STORAGE_DEVICE_FLAG_READWRITE 0x1u
#define PARTITION_ATTRIBUTE_MOUNTED 0x10u

typedef uint64_t SECTORNUM;

typedef struct {
  DWORD cbSize;
  WCHAR szProfile[PROFILENAMESIZE];
  DWORD dwDeviceClass;
  DWORD dwDeviceType;
  DWORD dwDeviceFlags;
} STORAGEDEVICEINFO;

typedef struct {
  DWORD cbSize;  // set to sizeof(STOREINFO) before each call
  WCHAR szDeviceName[DEVICENAMESIZE];
  WCHAR szStoreName[STORENAMESIZE];
  DWORD dwDeviceClass;
  DWORD dwDeviceType;
  STORAGEDEVICEINFO sdi;
  DWORD dwDeviceFlags;
  SECTORNUM snNumSectors;
  DWORD dwBytesPerSector;
  SECTORNUM snFreeSectors;
  SECTORNUM snBiggestPartCreatable;
  FILETIME ftCreated;
  FILETIME ftLastModified;
  DWORD dwAttributes;
  DWORD dwPartitionCount;
  DWORD dwMountCount;
} STOREINFO, *PSTOREINFO;

typedef struct {
  DWORD cbSize;  // set to sizeof(PARTINFO) before each call
  WCHAR szPartitionName[PARTITIONNAMESIZE];
  SECTORNUM snNumSectors;
  FILETIME ftCreated;
  FILETIME ftLastModified;
  DWORD dwAttributes;
  BYTE bPartType;
  WCHAR szFileSys[FILESYSNAMESIZE];
  WCHAR szVolumeName[VOLUMENAMESIZE];
} PARTINFO, *PPARTINFO;

static_assert(sizeof(STOREINFO) == 240, "store record layout");
static_assert(sizeof(PARTINFO) == 296, "partition record layout");

// "\StoreMgr\" may lead the device name.
HANDLE OpenStore(LPCWSTR deviceName);
BOOL GetStoreInfo(HANDLE store, PSTOREINFO info);
BOOL DismountStore(HANDLE store);
HANDLE FindFirstStore(PSTOREINFO info);
BOOL FindNextStore(HANDLE search, PSTOREINFO info);
BOOL FindCloseStore(HANDLE search);

HANDLE OpenPartition(HANDLE store, LPCWSTR partitionName);
BOOL MountPartition(HANDLE partition);
BOOL DismountPartition(HANDLE partition);
BOOL GetPartitionInfo(HANDLE partition, PPARTINFO info);
HANDLE FindFirstPartition(HANDLE store, PPARTINFO info);
BOOL FindNextPartition(HANDLE search, PPARTINFO info);
BOOL FindClosePartition(HANDLE search);

// The FAT utility. Options, progress and messages are not used here.
typedef struct _DISK_INFO DISK_INFO, *PDISK_INFO;
typedef struct _FORMAT_OPTIONS FORMAT_OPTIONS, *PFORMAT_OPTIONS;
typedef void (*PFN_PROGRESS)(DWORD percent);
typedef BOOL (*PFN_MESSAGE)(LPCWSTR message, LPCWSTR caption, BOOL yesNo);

// Empties the partition's folder (the folder itself stays). The partition
// must be dismounted: a mounted one answers ERROR_SHARING_VIOLATION.
// ERROR_SUCCESS, or an error code.
DWORD FormatVolume(HANDLE partition, PDISK_INFO disk, PFORMAT_OPTIONS options,
                   PFN_PROGRESS progress, PFN_MESSAGE message);

namespace ce {

// Test seam: a store's size instead of its host folder's figures ("DSK1:"
// or "DSK2:"); sectors 0 measures again. GetDiskFreeSpaceExW of a path in
// the store's folder answers these figures too. Unset, the internal disk
// has the capacity TREK_DISK_MB gives in MB (free: what the files under
// "\HDD" leave of it) and the card the capacity TREK_CARD_MB gives (free:
// what the files under "\SDMMC" leave), else the host's figures.
void set_store_size(LPCWSTR deviceName, uint64_t sectors, uint32_t bytesPerSector,
                    uint64_t freeSectors);

}  // namespace ce
