// The storage manager over the device root: the disk and the card folder.
#include "ce/storemgr.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "ce/error.h"
#include "ce/files.h"
#include "ce/wstr.h"
#include "internal.h"

using ce::detail::Kind;
using ce::detail::KObject;

namespace {

// A store's position in kStores is its index everywhere below: it selects the entries in g_sizes
// and g_dismounted and is kept in each handle's object. Index 0 is the internal disk, which
// several functions treat specially.
struct StoreDef {
  const char16_t* device;
  const char16_t* name;
  const char16_t* folder;
  DWORD type;
};

// The unit's one internal store is a flash disk: the disk bits for what
// counts the internal disk, the flash bit for what shows the internal
// memory's space.
constexpr StoreDef kStores[] = {
    {u"DSK1:", u"Hard Disk", u"\\HDD",
     STORAGE_DEVICE_TYPE_PCIIDE | STORAGE_DEVICE_TYPE_ATA | STORAGE_DEVICE_TYPE_ATAPI |
         STORAGE_DEVICE_TYPE_FLASH},
    {u"DSK2:", u"SD Memory Card", u"\\SDMMC", STORAGE_DEVICE_TYPE_REMOVABLE_DRIVE},
};
constexpr size_t kStoreCount = sizeof kStores / sizeof kStores[0];
constexpr DWORD kSectorBytes = 512;

struct Size {
  uint64_t sectors = 0;  // 0: measured
  uint32_t bytesPerSector = 0;
  uint64_t freeSectors = 0;
};

// Guards both arrays below. It isn't recursive, so code that holds it must not call size_of,
// mounted or set_mounted.
std::mutex g_lock;
Size g_sizes[kStoreCount];
// Stored inverted, so the zero-initialised array starts with each store mounted.
bool g_dismounted[kStoreCount];

// Store objects: an open store, a partition, or a search over either.
struct StoreObj : KObject {
  enum What { Store, Partition, StoreSearch, PartitionSearch };
  StoreObj(What w, size_t i) : KObject(Kind::Other), what(w), index(i) {}
  What what;
  // The store the object stands for; in a store search, the next one to look at.
  size_t index;
  bool done = false;  // partition searches: the one partition was given
};

// The kind must match too, so a partition handle is refused where a store handle is needed,
// although both are StoreObj.
std::shared_ptr<StoreObj> object_of(HANDLE h, StoreObj::What what) {
  auto o = std::dynamic_pointer_cast<StoreObj>(ce::detail::lookup(h));
  if (!o || o->what != what) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return o;
}

HANDLE new_object(StoreObj::What what, size_t index) {
  return ce::detail::add_handle(std::make_shared<StoreObj>(what, index));
}

bool host_folder(size_t index, std::string& host) {
  return ce::resolve_device_path(kStores[index].folder, host);
}

// The disk is always there; the card while its folder exists.
bool present(size_t index) {
  if (index >= kStoreCount) return false;
  if (index == 0) return true;
  std::string host;
  std::error_code ec;
  return host_folder(index, host) && std::filesystem::is_directory(host, ec);
}

// A store's capacity in MB from its setting (TREK_DISK_MB for the internal
// disk, TREK_CARD_MB for the card); 0 when unset or not a whole positive
// number (the store is then measured from the host).
uint64_t configured_mb(size_t index) {
  const char* v = std::getenv(index == 0 ? "TREK_DISK_MB" : "TREK_CARD_MB");
  if (!v || !*v) return 0;
  char* end = nullptr;
  errno = 0;
  const unsigned long long mb = std::strtoull(v, &end, 10);
  // strtoull takes a minus sign and wraps the value, so the sign is tested separately; text left
  // over, as in 100x, also voids the setting. The upper limit keeps the later shift to bytes at
  // 2^52 or less, far from overflow.
  if (errno != 0 || *end != 0 || *v == '-' || mb == 0 || mb > (1ull << 32)) return 0;
  return mb;
}

// A configured disk holds what its folder's files take of its capacity,
// and never more free room than the host has left.
bool configured_size(size_t index, Size& s) {
  const uint64_t mb = index < kStoreCount ? configured_mb(index) : 0;
  if (mb == 0) return false;
  std::string host;
  host_folder(index, host);
  uint64_t used = 0;
  std::error_code ec;
  namespace fs = std::filesystem;
  // A folder that can't be opened gives an end iterator and counts as empty, and an error on the
  // way ends the walk with what was summed so far.
  for (auto it = fs::recursive_directory_iterator(
           host, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code fileEc;
    if (!it->is_regular_file(fileEc)) continue;
    const uint64_t bytes = it->file_size(fileEc);
    // A file whose size can't be read, perhaps because it was just deleted, is left out of the
    // sum.
    if (!fileEc) used += bytes;
  }
  const uint64_t capacity = mb << 20;
  // Files may exceed the set capacity, and the unsigned subtraction would then wrap to a huge free
  // size. With 100 MB set and 40 MB used, the store has 204800 sectors and 122880 free, if the
  // host has that much left.
  uint64_t freeBytes = used < capacity ? capacity - used : 0;
  struct statvfs sv {};
  if (::statvfs(ce::device_root().c_str(), &sv) == 0)
    freeBytes = std::min<uint64_t>(freeBytes, static_cast<uint64_t>(sv.f_bavail) * sv.f_frsize);
  s.bytesPerSector = kSectorBytes;
  s.sectors = capacity / kSectorBytes;
  s.freeSectors = freeBytes / kSectorBytes;
  return true;
}

// A size from set_store_size wins, then the environment setting, then a measurement of the host.
// The lock is released before the slower steps, which read the file system.
Size size_of(size_t index) {
  {
    std::lock_guard lk(g_lock);
    if (g_sizes[index].sectors != 0) return g_sizes[index];
  }
  if (Size configured; configured_size(index, configured)) return configured;
  std::string host;
  // The disk counts as present even before its folder exists, so the device root is measured
  // instead.
  if (index == 0)
    host = ce::device_root();
  else
    host_folder(index, host);
  Size s;
  s.bytesPerSector = kSectorBytes;
  struct statvfs sv {};
  if (::statvfs(host.c_str(), &sv) == 0) {
    // Host blocks are converted to 512-byte sectors: 1000 blocks of 4096 bytes give 8000. If
    // statvfs fails, both counts stay 0.
    s.sectors = static_cast<uint64_t>(sv.f_blocks) * sv.f_frsize / kSectorBytes;
    s.freeSectors = static_cast<uint64_t>(sv.f_bavail) * sv.f_frsize / kSectorBytes;
  }
  return s;
}

bool mounted(size_t index) {
  std::lock_guard lk(g_lock);
  return !g_dismounted[index];
}

// The flag belongs to the store, not to a handle: DismountStore and DismountPartition clear the
// same one, and MountPartition sets it again for both.
void set_mounted(size_t index, bool on) {
  std::lock_guard lk(g_lock);
  g_dismounted[index] = !on;
}

// Cuts text that is too long and always ends it with a zero; capacity must be at least 1, or the
// subtraction wraps.
void copy_text(WCHAR* to, size_t capacity, const char16_t* from) {
  std::u16string t(from);
  t.resize(std::min(t.size(), capacity - 1));
  std::copy(t.begin(), t.end(), to);
  to[t.size()] = 0;
}

bool fill_store(size_t index, PSTOREINFO info) {
  // The caller must set cbSize first; a mismatch fails before anything is written.
  if (!info || info->cbSize != sizeof(STOREINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const StoreDef& d = kStores[index];
  const Size s = size_of(index);
  *info = STOREINFO{};
  info->cbSize = sizeof(STOREINFO);
  copy_text(info->szDeviceName, DEVICENAMESIZE, d.device);
  copy_text(info->szStoreName, STORENAMESIZE, d.name);
  info->dwDeviceClass = STORAGE_DEVICE_CLASS_BLOCK;
  info->dwDeviceType = d.type;
  info->sdi.cbSize = sizeof(STORAGEDEVICEINFO);
  info->sdi.dwDeviceClass = STORAGE_DEVICE_CLASS_BLOCK;
  info->sdi.dwDeviceType = d.type;
  info->sdi.dwDeviceFlags = STORAGE_DEVICE_FLAG_READWRITE;
  info->dwDeviceFlags = STORAGE_DEVICE_FLAG_READWRITE;
  info->snNumSectors = s.sectors;
  info->dwBytesPerSector = s.bytesPerSector;
  info->snFreeSectors = s.freeSectors;
  info->dwPartitionCount = 1;
  info->dwMountCount = mounted(index) ? 1 : 0;
  return true;
}

bool fill_partition(size_t index, PPARTINFO info) {
  if (!info || info->cbSize != sizeof(PARTINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  *info = PARTINFO{};
  info->cbSize = sizeof(PARTINFO);
  copy_text(info->szPartitionName, PARTITIONNAMESIZE, u"Part00");
  // The single partition spans the whole store, so it reports the same sector count.
  info->snNumSectors = size_of(index).sectors;
  info->dwAttributes = mounted(index) ? PARTITION_ATTRIBUTE_MOUNTED : 0;
  info->bPartType = 0x0B;  // FAT32
  copy_text(info->szFileSys, FILESYSNAMESIZE, u"FATFS");
  copy_text(info->szVolumeName, VOLUMENAMESIZE, kStores[index].folder);
  return true;
}

// A gone card fails the calls on handles opened while it was in.
std::shared_ptr<StoreObj> live_object(HANDLE h, StoreObj::What what) {
  auto o = object_of(h, what);
  if (o && !present(o->index)) {
    SetLastError(ERROR_DEVICE_NOT_CONNECTED);
    return nullptr;
  }
  return o;
}

// Mounts or dismounts the volume of a store or partition handle.
BOOL mount_through(HANDLE h, StoreObj::What what, bool on) {
  auto o = live_object(h, what);
  if (!o) return FALSE;
  set_mounted(o->index, on);
  return TRUE;
}

}  // namespace

HANDLE OpenStore(LPCWSTR deviceName) {
  if (!deviceName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::u16string name(deviceName);
  const std::u16string prefix = u"\\StoreMgr\\";
  // The prefix is optional and its case is ignored: \StoreMgr\DSK1: and dsk1: open the same store.
  if (name.size() >= prefix.size() && _wcsnicmp(name.c_str(), prefix.c_str(), prefix.size()) == 0)
    name.erase(0, prefix.size());
  for (size_t i = 0; i < kStoreCount; ++i)
    if (_wcsicmp(name.c_str(), kStores[i].device) == 0 && present(i))
      return new_object(StoreObj::Store, i);
  SetLastError(ERROR_DEVICE_NOT_CONNECTED);
  return INVALID_HANDLE_VALUE;
}

BOOL GetStoreInfo(HANDLE store, PSTOREINFO info) {
  auto o = live_object(store, StoreObj::Store);
  return o && fill_store(o->index, info);
}

BOOL DismountStore(HANDLE store) { return mount_through(store, StoreObj::Store, false); }

// The disk is always present, so it is the first result without a test, and the search goes on
// from index 1.
HANDLE FindFirstStore(PSTOREINFO info) {
  if (!fill_store(0, info)) return INVALID_HANDLE_VALUE;
  return new_object(StoreObj::StoreSearch, 1);
}

BOOL FindNextStore(HANDLE search, PSTOREINFO info) {
  auto o = object_of(search, StoreObj::StoreSearch);
  if (!o) return FALSE;
  while (o->index < kStoreCount && !present(o->index)) ++o->index;
  // With the card out, the skip above moves the index to 2, the store count. The search then stays
  // at its end, even if the card is put in later.
  if (o->index >= kStoreCount) {
    SetLastError(ERROR_NO_MORE_ITEMS);
    return FALSE;
  }
  if (!fill_store(o->index, info)) return FALSE;
  // Advanced only after the fill succeeds, so a call refused for a wrong cbSize can be repeated
  // without losing a store.
  ++o->index;
  return TRUE;
}

// The kind is checked first, so a handle that isn't a store search is refused and stays open.
BOOL FindCloseStore(HANDLE search) {
  return object_of(search, StoreObj::StoreSearch) && CloseHandle(search);
}

HANDLE OpenPartition(HANDLE store, LPCWSTR partitionName) {
  auto o = live_object(store, StoreObj::Store);
  if (!o) return INVALID_HANDLE_VALUE;
  if (!partitionName || _wcsicmp(partitionName, u"Part00") != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  return new_object(StoreObj::Partition, o->index);
}

BOOL MountPartition(HANDLE partition) {
  return mount_through(partition, StoreObj::Partition, true);
}

BOOL DismountPartition(HANDLE partition) {
  return mount_through(partition, StoreObj::Partition, false);
}

BOOL GetPartitionInfo(HANDLE partition, PPARTINFO info) {
  auto o = live_object(partition, StoreObj::Partition);
  return o && fill_partition(o->index, info);
}

HANDLE FindFirstPartition(HANDLE store, PPARTINFO info) {
  auto o = live_object(store, StoreObj::Store);
  if (!o || !fill_partition(o->index, info)) return INVALID_HANDLE_VALUE;
  auto search = std::make_shared<StoreObj>(StoreObj::PartitionSearch, o->index);
  search->done = true;
  return ce::detail::add_handle(search);
}

BOOL FindNextPartition(HANDLE search, PPARTINFO) {
  if (!object_of(search, StoreObj::PartitionSearch)) return FALSE;
  // FindFirstPartition has already given the only one, so a valid search ends here at once.
  SetLastError(ERROR_NO_MORE_ITEMS);  // one partition per store
  return FALSE;
}

BOOL FindClosePartition(HANDLE search) {
  return object_of(search, StoreObj::PartitionSearch) && CloseHandle(search);
}

// Returns an error code, not a BOOL. The volume must be dismounted first, and formatting leaves it
// so until MountPartition is called. Only the folder's contents are deleted: the folder stays,
// because the card counts as present only while it exists.
DWORD FormatVolume(HANDLE partition, PDISK_INFO, PFORMAT_OPTIONS, PFN_PROGRESS, PFN_MESSAGE) {
  auto o = live_object(partition, StoreObj::Partition);
  if (!o) return GetLastError();
  if (mounted(o->index)) return ERROR_SHARING_VIOLATION;
  std::string host;
  if (!host_folder(o->index, host)) return GetLastError();
  std::error_code ec;
  if (!std::filesystem::is_directory(host, ec)) return ERROR_SUCCESS;  // nothing on the disk yet
  // remove_all never follows links: a link inside goes, not what it names.
  for (auto it = std::filesystem::directory_iterator(host, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::filesystem::remove_all(it->path(), ec);
    if (ec) return ERROR_ACCESS_DENIED;
  }
  return ec ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
}

// Finds the store whose folder holds the path and gives its space in bytes. Returns false, with
// both outputs untouched, when no store matches or the matching one has neither a set nor a
// configured size; the host isn't measured here.
bool ce::detail::store_space_for(const std::string& hostPath, uint64_t* freeBytes,
                                 uint64_t* totalBytes) {
  for (size_t i = 0; i < kStoreCount; ++i) {
    std::string folder;
    if (!host_folder(i, folder)) continue;
    // The match must end at a step: a folder /root/SDMMC holds /root/SDMMC/a but not /root/SDMMC2.
    if (hostPath.compare(0, folder.size(), folder) != 0 ||
        (hostPath.size() > folder.size() && hostPath[folder.size()] != '/'))
      continue;
    Size s;
    {
      std::lock_guard lk(g_lock);
      s = g_sizes[i];
    }
    if (s.sectors == 0 && !configured_size(i, s)) return false;
    *freeBytes = s.freeSectors * s.bytesPerSector;
    *totalBytes = s.sectors * s.bytesPerSector;
    return true;
  }
  return false;
}

namespace ce {

// Overrides the size of the named store for this process; a sector count of 0 brings back the
// configured or measured size. A null or unknown name changes nothing.
void set_store_size(LPCWSTR deviceName, uint64_t sectors, uint32_t bytesPerSector,
                    uint64_t freeSectors) {
  for (size_t i = 0; i < kStoreCount; ++i)
    if (deviceName && _wcsicmp(deviceName, kStores[i].device) == 0) {
      std::lock_guard lk(g_lock);
      g_sizes[i] = Size{sectors, bytesPerSector, freeSectors};
    }
}

}  // namespace ce
