// Camera.ini and the card storage of the camera.
#include <cstring>

#include "camapp/camstate.h"
#include "ce/error.h"
#include "ce/files.h"
#include "media/sys.h"
#include "media/sysprofile.h"

namespace camapp {
namespace {

constexpr const WCHAR* kPhotoFolder = u"\\SDMMC\\My Pictures\\";
constexpr const WCHAR* kVideoFolder = u"\\SDMMC\\My Video\\";
constexpr const WCHAR* kExtensions[3] = {u".jpg", u".mp4", u".3gp"};

// Kilobytes taken by one photo, by resolution and then by the column PhotosFit picks for the
// quality.
constexpr uint32_t kPhotoKb[4][3] = {{15, 40, 350}, {30, 70, 600}, {60, 95, 800}, {90, 140, 1200}};
// Bytes per second of video, by resolution and then by file format.
constexpr uint32_t kVideoRate[2][2] = {{21504, 4750}, {31744, 5300}};

struct Item {
  const WCHAR* section;
  const WCHAR* key;
  size_t offset;
  bool string;
  int32_t number;
  const WCHAR* text;
  // Items with false here are read from the file but not written back.
  bool saved;
};

// The key names both the ini entry and the CameraState member, so renaming a member also changes
// which entry is looked up in existing files.
#define CAM_INT(sec, key, def, saved) \
  Item { sec, u## #key, offsetof(CameraState, key), false, def, nullptr, saved }
#define CAM_STR(sec, key, def) \
  Item { sec, u## #key, offsetof(CameraState, key), true, 0, def, true }

const Item kItems[] = {
    CAM_INT(u"CAMERA_PARAM", CameraStorage, 0, true),
    CAM_INT(u"CAMERA_PARAM", CameraZoom, 1, true),
    CAM_INT(u"PHOTO_PARAM", PhotoQuality, 70, true),
    CAM_INT(u"PHOTO_PARAM", PhotoResolution, 3, true),
    CAM_STR(u"PHOTO_PARAM", PhotoFilePrefix, u"Image_"),
    CAM_INT(u"PHOTO_PARAM", PhotoFileIndex, 0, true),
    CAM_INT(u"VIDEO_PARAM", VideoFileFormat, 0, true),
    CAM_INT(u"VIDEO_PARAM", VideoResolution, 1, true),
    CAM_INT(u"VIDEO_PARAM", VideoFPS, 15, true),
    CAM_INT(u"VIDEO_PARAM", VideoDisplay, 0, true),
    CAM_STR(u"VIDEO_PARAM", VideoFilePrefix, u"Video_"),
    CAM_INT(u"VIDEO_PARAM", VideoFileIndex, 0, true),
    CAM_INT(u"MEMORY_PARAM", Photo_memory, 0, false),
    CAM_INT(u"MEMORY_PARAM", Video_memory, 0, false),
};

// A prefix is glued to a folder: nothing in it may leave that folder.
bool SafePrefix(const WCHAR* p) {
  for (const WCHAR* c = p; *c; ++c) {
    if (*c == u'\\' || *c == u'/' || *c == u':') return false;
    // One dot alone passes. Reading c[1] stays inside the string because c[0] is not the
    // terminator.
    if (c[0] == u'.' && c[1] == u'.') return false;
  }
  return true;
}

struct StorageList {
  // A count other than zero also means that StorageListInit has run.
  uint32_t count;
  int32_t current;
  WCHAR* names[2];
  CameraState* state;
  WCHAR first[520];
};
StorageList g_storage;

bool FileExists(const WCHAR* path) {
  const DWORD a = GetFileAttributesW(path);
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsDirectory(const WCHAR* path) {
  const DWORD a = GetFileAttributesW(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

// Each item falls back to its own default when the file cannot be opened or the entry cannot be
// read, so the listed fields are set either way.
void LoadCameraSettings(CameraState* state) {
  if (!state) return;
  SysProfile* store = SysProfileOpen(kCameraIniPath);
  auto* base = reinterpret_cast<uint8_t*>(state);
  for (const Item& it : kItems) {
    void* field = base + it.offset;
    SysProfileItem item{it.section, it.key, field,
                        it.string ? kSysProfileString : kSysProfileInteger, it.string ? 64 : 4};
    if (it.string) {
      // The 32 characters match the 64 bytes given as the item size. Reading into a local buffer
      // keeps a rejected prefix out of the state.
      WCHAR text[32] = {};
      item.value = text;
      if (store && SysProfileRead(store, &item) && SafePrefix(text))
        SysWcsCopy(static_cast<WCHAR*>(field), text);
      else
        SysWcsCopy(static_cast<WCHAR*>(field), it.text);
    } else if (!store || !SysProfileRead(store, &item)) {
      std::memcpy(field, &it.number, 4);
    }
  }
  SysProfileClose(store);
}

void SaveCameraSettings(CameraState* state) {
  if (!state) return;
  SysProfile* store = SysProfileOpen(kCameraIniPath);
  if (!store) return;
  auto* base = reinterpret_cast<uint8_t*>(state);
  for (const Item& it : kItems) {
    if (!it.saved) continue;
    SysProfileItem item{it.section, it.key, base + it.offset,
                        it.string ? kSysProfileString : kSysProfileInteger, it.string ? 64 : 4};
    SysProfileWrite(store, &item);
  }
  SysProfileClose(store);
}

int32_t StorageListInit(CameraState* state) {
  // Once set up, the list keeps its first state until StorageListRelease, whatever is passed here.
  if (g_storage.count) return 1;
  if (!state) return 0;
  SysWcsCopy(g_storage.first, u"Phone");
  g_storage.names[g_storage.count++] = g_storage.first;
  // Borrowed, not copied: MakeFileName advances the counters through this pointer, so the state
  // must outlive the list.
  g_storage.state = state;
  return 1;
}

void StorageListRelease() {
  // Starts at 1 because names[0] points at the buffer inside g_storage, which was not allocated.
  for (uint32_t i = 1; i < g_storage.count && i < 2; ++i) SysMemFree(nullptr, g_storage.names[i]);
  g_storage.count = 0;
  g_storage.current = 0;
  g_storage.names[0] = g_storage.names[1] = nullptr;
  g_storage.state = nullptr;
}

uint32_t StorageCount() { return g_storage.count; }

// The caller's buffer needs at least 20 characters: 19 for the photo folder, the longer of the
// two, and the terminator.
int32_t StorageFolder(WCHAR* out, int32_t video) {
  if (!out) return 0;
  SysWcsCopy(out, video ? kVideoFolder : kPhotoFolder);
  return 1;
}

// Failure is reported as 0 bytes, which PhotosFit and VideoSecondsFit turn into "nothing fits".
uint64_t FreeBytes() {
  WCHAR folder[260];
  StorageFolder(folder, 0);
  ULARGE_INTEGER free{}, total{}, all{};
  if (!GetDiskFreeSpaceExW(folder, &free, &total, &all)) {
    // The folder may not be made yet: the card's root says the same.
    if (!GetDiskFreeSpaceExW(u"\\SDMMC", &free, &total, &all)) return 0;
  }
  return free.QuadPart;
}

// Returns 1 only for a write-protected card. Any other failure, such as a missing folder, gives 0
// just like a successful write.
int32_t CardWriteTest(const WCHAR* folder) {
  WCHAR path[300];
  SysSwprintf(path, 300, u"%s\\%s", folder, u"testreadonly.test");
  HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
    DeleteFileW(path);
    return 0;
  }
  return GetLastError() == 19 ? 1 : 0;  // ERROR_WRITE_PROTECT
}

// Makes one level only, so the parent must exist; EnsureFolder walks the levels from the top.
int32_t MakeFolder(const WCHAR* path) {
  if (!path || !*path) return 0;
  if (IsDirectory(path)) return 1;
  return CreateDirectoryW(path, nullptr) ? 1 : 0;
}

int32_t EnsureFolder(const WCHAR* path) {
  if (!path || !*path) return 0;
  if (IsDirectory(path)) return 1;
  WCHAR buffer[260] = {};
  SysWcsNCopy(buffer, path, 259);
  const WCHAR* first = SysWcsChr(buffer + 1, u'\\');
  if (!first) return 0;
  int32_t result = 0;
  for (WCHAR* p = SysWcsChr(const_cast<WCHAR*>(first) + 1, u'\\'); p; p = SysWcsChr(p + 1, u'\\')) {
    *p = 0;
    result = MakeFolder(buffer);
    *p = u'\\';
  }
  return result;
}

uint32_t PhotosFit(int32_t resolution, int32_t quality) {
  if (resolution < 0 || resolution > 3) return 0;
  // Quality 70 takes the middle column and 100 the last; any other value, such as 50, takes the
  // first.
  const int column = quality == 70 ? 1 : quality == 100 ? 2 : 0;
  const uint64_t s = kPhotoKb[resolution][column];
  const uint64_t free = FreeBytes();
  // Asking for three photos plus 300 KB keeps the subtraction below from wrapping and makes the
  // result at least 1.
  if (free <= (3 * s + 300) * 1024) return 0;
  // Two photos and 300 KB are held back. With 10485760 bytes free, resolution 3 and quality 70, s
  // is 140: 9891840 bytes remain, which gives 69 photos.
  const uint64_t n = ((free - 2048 * s - 307200) / s) / 1024;
  return n > 0x7FFFFFFFu ? 0x7FFFFFFFu : uint32_t(n);
}

uint32_t VideoSecondsFit(int32_t resolution, int32_t format) {
  if (resolution < 0 || resolution > 1 || format < 0 || format > 1) return 0;
  const uint64_t r = kVideoRate[resolution][format];
  const uint64_t free = FreeBytes();
  if (free <= 61 * r + 307200) return 0;
  // A minute of video and 300 KB are held back. With 10485760 bytes free and a rate of 31744,
  // 8273920 bytes remain, which gives 260 seconds.
  const uint64_t n = (free - 60 * r - 307200) / r;
  return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(n);
}

// Type indexes kExtensions: 0 is a photo, 1 and 2 are videos. The caller's buffer should hold 300
// characters, the size of the candidate copied into it.
int32_t MakeFileName(const WCHAR* prefix, WCHAR* out, int32_t type) {
  if (!out || !prefix || type < 0 || type > 2) return 0;
  WCHAR folder[260];
  StorageFolder(folder, type != 0);
  if (!EnsureFolder(folder)) return 0;
  WCHAR name[260] = {};
  SysSwprintf(name, 260, u"%s%s", folder, prefix);
  uint32_t n = 0;
  // The counter moves only after the folder is known to exist, so a missing card uses up no
  // number. Without a state the number stays 0.
  if (CameraState* s = g_storage.state) {
    int32_t& counter = type == 0 ? s->PhotoFileIndex : s->VideoFileIndex;
    // Counted as a 32-bit word: a stored value at the top (or below 0) goes
    // on without overflowing, and the name keeps its five digits.
    n = uint32_t(counter) + 1u;
    counter = int32_t(n);
  }
  // Only the name wraps, not the counter: 99999 becomes 100000 in the state and 00000 in the name.
  const int32_t number = int32_t(n % 100000u);
  WCHAR stem[300];
  SysSwprintf(stem, 300, u"%s%.5d", name, number);
  WCHAR candidate[300];
  SysSwprintf(candidate, 300, u"%s%s", stem, kExtensions[type]);
  // A taken name gets a suffix: if Image_00042.jpg exists, Image_00042(1).jpg is tried next, then
  // (2), until one is free.
  for (int32_t k = 1; FileExists(candidate); ++k)
    SysSwprintf(candidate, 300, u"%s(%d)%s", stem, k, kExtensions[type]);
  SysWcsCopy(out, candidate);
  return 1;
}

}  // namespace camapp
