// The storage volume service over the platform's storage manager.
#include "shell/storagevolume.h"

#include <ce/files.h>
#include <ce/kernel.h>

#include <algorithm>

namespace {

// Turns both failure values, null and INVALID_HANDLE_VALUE, into an empty pointer, so callers have
// one test to make. Otherwise the last owner to let go closes the handle with the given function.
SharedHandle Hold(HANDLE h, BOOL (*close)(HANDLE)) {
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return nullptr;
  return SharedHandle(h, [close](void* p) { close(p); });
}

STOREINFO EmptyStoreRecord() {
  STOREINFO si{};
  // The platform reads the record's size from cbSize, so it must be set before the record is
  // passed in.
  si.cbSize = sizeof si;
  return si;
}

PARTINFO EmptyPartitionRecord() {
  PARTINFO pi{};
  pi.cbSize = sizeof pi;
  return pi;
}

// The store opened by its device name, the name cut to fit.
SharedHandle OpenStoreOf(StoreInfo* store) {
  std::u16string name = std::u16string(u"\\StoreMgr\\") + store->GetDeviceName();
  if (name.size() > 255) name.resize(255);
  return Hold(OpenStore(name.c_str()), CloseHandle);
}

// Uses the store handle that the partition object carries, so that handle must still be open.
SharedHandle OpenPartitionOf(PartitionInfo* partition) {
  return Hold(OpenPartition(partition->GetStoreHandle(), partition->GetPartitionName()),
              CloseHandle);
}

// Keeps the partition open just for the length of the call. A null partition or a failed open
// gives FALSE without making the call.
template <typename Call>
BOOL OnOpenPartition(PartitionInfo* partition, Call call) {
  if (!partition) return FALSE;
  SharedHandle h = OpenPartitionOf(partition);
  return h ? call(h.get()) : FALSE;
}

}  // namespace

// One common bit between type and mask is enough. The product has 32 bits, so it fits sizes below
// 4 GiB; 1,000,000 sectors of 512 bytes give 512,000,000.
uint32_t StoreInfo::GetSizeIfType(DWORD mask) {
  if ((GetDeviceType() & mask) == 0) return 0;
  return static_cast<uint32_t>(GetSectorCount()) * GetBytesPerSector();
}

void PartitionInfo::Refresh() {
  SharedHandle h = OpenPartitionOf(this);
  if (!h) return;
  // Read into a separate record, so a failed query leaves the old info_ intact.
  PARTINFO pi = EmptyPartitionRecord();
  if (GetPartitionInfo(h.get(), &pi)) info_ = pi;
}

// Null starts the walk; any other store is deleted by the step that follows it. A loop run to its
// end frees every store, but one left early must delete the store it holds.
StoreInfo* StorageVolumeService::NextStore(StoreInfo* previous) {
  return previous ? NextStoreAfter(previous) : FirstStore();
}

StoreInfo* StorageVolumeService::FirstStore() {
  STOREINFO si = EmptyStoreRecord();
  SharedHandle search = Hold(FindFirstStore(&si), FindCloseStore);
  return search ? new StoreInfo(si, search) : nullptr;
}

StoreInfo* StorageVolumeService::NextStoreAfter(StoreInfo* previous) {
  if (!previous) return nullptr;
  // Taken before the delete: the old store may be the last owner, and its end would close the
  // search.
  SharedHandle search = previous->SharedSearch();
  delete previous;
  STOREINFO si = EmptyStoreRecord();
  if (!search || !FindNextStore(search.get(), &si)) return nullptr;
  return new StoreInfo(si, search);
}

// The store still belongs to the caller. The new partition shares the open store and the search
// handle, so both stay open as long as it needs them.
PartitionInfo* StorageVolumeService::FirstPartition(StoreInfo* store) {
  if (!store) return nullptr;
  SharedHandle h = OpenStoreOf(store);
  if (!h) return nullptr;
  PARTINFO pi = EmptyPartitionRecord();
  SharedHandle search = Hold(FindFirstPartition(h.get(), &pi), FindClosePartition);
  return search ? new PartitionInfo(pi, h, search) : nullptr;
}

// Unlike NextStoreAfter, this does not delete the previous partition; the caller frees it. The new
// one shares its handles, so the two may be freed in either order.
PartitionInfo* StorageVolumeService::NextPartition(PartitionInfo* previous) {
  if (!previous || !previous->SharedSearch()) return nullptr;
  PARTINFO pi = EmptyPartitionRecord();
  if (!FindNextPartition(previous->GetSearchHandle(), &pi)) return nullptr;
  return new PartitionInfo(pi, previous->SharedStore(), previous->SharedSearch());
}

BOOL StorageVolumeService::DismountStore(StoreInfo* store) {
  if (!store) return FALSE;
  SharedHandle h = OpenStoreOf(store);
  // The leading :: selects the platform's function; without it the name would mean this member.
  return h ? ::DismountStore(h.get()) : FALSE;
}

BOOL StorageVolumeService::FormatFirstPartition(StoreInfo* store) {
  std::unique_ptr<PartitionInfo> partition(FirstPartition(store));
  return partition ? FormatPartition(partition.get()) : FALSE;
}

BOOL StorageVolumeService::MountPartition(PartitionInfo* partition) {
  return OnOpenPartition(partition, [](HANDLE h) { return ::MountPartition(h); });
}

BOOL StorageVolumeService::DismountPartition(PartitionInfo* partition) {
  return OnOpenPartition(partition, [](HANDLE h) { return ::DismountPartition(h); });
}

// The volume is dismounted before the format and mounted again after it, all on one open handle.
// The result is that of the final mount.
BOOL StorageVolumeService::FormatPartition(PartitionInfo* partition) {
  return OnOpenPartition(partition, [](HANDLE h) {
    ::DismountPartition(h);
    FormatVolume(h, nullptr, nullptr, nullptr, nullptr);
    return ::MountPartition(h);
  });
}

// The destination needs room for VOLUMENAMESIZE characters. The first removable store with a
// partition decides: if its volume has no name, the result is FALSE and later stores are not
// tried.
BOOL StorageVolumeService::GetRemovableVolumeName(WCHAR* destination) {
  if (!destination) return FALSE;
  for (StoreInfo* store = NextStore(nullptr); store; store = NextStore(store)) {
    if (!(store->GetDeviceType() & STORAGE_DEVICE_TYPE_REMOVABLE_DRIVE)) continue;
    std::unique_ptr<PartitionInfo> partition(FirstPartition(store));
    if (!partition) continue;
    // The walk ends here, so NextStore will not free this store. The partition has its own shared
    // handles and outlives it.
    delete store;
    const WCHAR* name = partition->GetVolumeName();
    const size_t length =
        std::min<size_t>(std::char_traits<char16_t>::length(name), VOLUMENAMESIZE - 1);
    std::copy(name, name + length, destination);
    destination[length] = 0;
    return length != 0;
  }
  return FALSE;
}

// Reports on the first flash store that has a partition. Either pointer may be null, and without
// such a store neither target is written.
BOOL StorageVolumeService::GetFlashSpace(uint64_t* total, uint64_t* free) {
  for (StoreInfo* store = NextStore(nullptr); store; store = NextStore(store)) {
    if (!(store->GetDeviceType() & STORAGE_DEVICE_TYPE_FLASH)) continue;
    std::unique_ptr<PartitionInfo> partition(FirstPartition(store));
    if (!partition) continue;
    delete store;
    ULARGE_INTEGER available{}, all{}, allFree{};
    const BOOL ok = GetDiskFreeSpaceExW(partition->GetVolumeName(), &available, &all, &allFree);
    if (total) *total = all.QuadPart;
    // Takes the volume's whole free space, not the amount available to the caller.
    if (free) *free = allFree.QuadPart;
    return ok;
  }
  return FALSE;
}

uint32_t StorageServiceRef::GetTotalSizeOfType(DWORD mask) {
  uint32_t sum = 0;
  for (StoreInfo* store = NextStore(nullptr); store; store = NextStore(store))
    sum += store->GetSizeIfType(mask);
  return sum;
}

// Adds up in 64 bits. A store counts once, however many bits of the mask it matches.
uint64_t StorageServiceRef::GetTotalBytesOfType(DWORD mask) {
  uint64_t sum = 0;
  for (StoreInfo* store = NextStore(nullptr); store; store = NextStore(store))
    if (store->GetDeviceType() & mask) sum += store->GetSectorCount() * store->GetBytesPerSector();
  return sum;
}

// No card and a card without a volume name both give an empty text.
std::u16string RemovableVolumeName(StorageVolumeServiceBase& service) {
  WCHAR name[VOLUMENAMESIZE] = {};
  return service.GetRemovableVolumeName(name) ? std::u16string(name) : std::u16string();
}
