// File hooks: dispatch between real files and members of mounted images,
// the real-path registry and the path helpers.
#include "kx/fileservice.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ce/codepage.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "kx/imagepath.h"
#include "kx/vfs.h"

namespace {

constexpr size_t kPart = 255;

struct PathTable {
  std::mutex mutex;
  std::vector<std::string> paths;
  std::map<std::string, int32_t> index;
};
PathTable& table() {
  static PathTable t;
  return t;
}

// Where a path is served: in an image or on the real file system.
struct Where {
  bool inImage = false;
  bool valid = true;  // false: a part did not fit its buffer
  char image[kxImagePartSize];
  char inner[kxMemberPartSize];
  const char* real = nullptr;  // the path the real file system sees
};

Where classify(const char* path) {
  Where w;
  w.image[0] = w.inner[0] = 0;
  if (!path) {
    w.valid = false;
    return w;
  }
  const bool prefixed = ImagePath::HasPrefix(path);
  if (!prefixed) {
    w.real = path;
    return w;
  }
  int32_t r = ImagePath::SplitEx(path, w.image, sizeof(w.image), w.inner, sizeof(w.inner));
  if (r == ImagePath::kTooLong) {
    w.valid = false;
    return w;
  }
  if (prefixed && w.image[0] && CVFileSystem::Instance()->GetImageCount() > 0) {
    w.inImage = true;
    return w;
  }
  w.real = prefixed ? w.inner : path;
  return w;
}

HANDLE openReal(const char* path) {
  if (!path || !*path || std::strlen(path) > kxMaxPath) return INVALID_HANDLE_VALUE;
  std::u16string wide = ce::from_ansi(path);
  return CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

kxFileHandle_t realHandle(HANDLE h) {
  if (h == INVALID_HANDLE_VALUE) return {-1, kxFileKindNone};
  return {static_cast<int32_t>(ce::h32(h)), kxFileKindReal};
}

kxFileHandle_t hookOpen(const char* path) {
  Where w = classify(path);
  if (!w.valid) return {-1, kxFileKindNone};
  if (w.inImage) {
    CVFileSystem* fs = CVFileSystem::Instance();
    int32_t h = fs->OpenByName(w.inner, fs->FindImage(w.image));
    return h == -1 ? kxFileHandle_t{-1, kxFileKindNone} : kxFileHandle_t{h, kxFileKindImage};
  }
  return realHandle(openReal(w.real));
}

int32_t hookClose(int32_t handle, int32_t kind) {
  if (kind == kxFileKindImage) return CVFileSystem::Instance()->Close(handle) ? 1 : 0;
  if (kind == kxFileKindReal)
    return CloseHandle(ce::from_h32(static_cast<uint32_t>(handle))) ? 1 : 0;
  return 0;
}

int32_t hookSeek(int32_t handle, int32_t kind, int32_t offset, int32_t origin) {
  if (kind == kxFileKindImage) return CVFileSystem::Instance()->Seek(handle, offset, origin);
  if (kind == kxFileKindReal) {
    if (origin < 0 || origin > 2) return -1;
    DWORD r = SetFilePointer(ce::from_h32(static_cast<uint32_t>(handle)), offset, nullptr,
                             static_cast<DWORD>(origin));
    return static_cast<int32_t>(r);
  }
  return -1;
}

int32_t hookRead(int32_t handle, int32_t kind, void* buffer, uint32_t count) {
  if (!buffer) return -1;
  if (kind == kxFileKindImage) return CVFileSystem::Instance()->Read(handle, buffer, count);
  if (kind == kxFileKindReal) {
    if (count > 0x7FFFFFFFu) return -1;
    DWORD got = 0;
    if (!ReadFile(ce::from_h32(static_cast<uint32_t>(handle)), buffer, count, &got, nullptr) ||
        got != count)
      return -1;
    return static_cast<int32_t>(got);
  }
  return -1;
}

int32_t hookIsValidPath(const char* path) {
  Where w = classify(path);
  if (!w.valid) return 0;
  if (w.inImage) {
    CVFileSystem* fs = CVFileSystem::Instance();
    return fs->IsValidName(w.inner, fs->FindImage(w.image)) ? 1 : 0;
  }
  size_t n = std::strlen(w.real);
  return n > 0 && n <= kxMaxPath ? 1 : 0;
}

int32_t hookExists(const char* path) {
  if (!hookIsValidPath(path)) return 0;
  Where w = classify(path);
  if (w.inImage) {
    CVFileSystem* fs = CVFileSystem::Instance();
    return fs->Exists(w.inner, fs->FindImage(w.image)) ? 1 : 0;
  }
  // The whole path is tested: cutting it would test another file.
  std::u16string wide = ce::from_ansi(w.real);
  return kxAccessW(wide.c_str(), 0) == 0 ? 1 : 0;
}

int32_t findFrom(const char* name, kxFindData_t* find, bool first) {
  if (!name || !find) return 0;
  CVFileSystem* fs = CVFileSystem::Instance();
  if (fs->GetImageCount() == 0 || !CVFSImageHandler::ValidName(name)) return 0;
  kxVfsFindRecord rec;
  bool hit;
  if (first) {
    hit = fs->FindFirst(name, rec);
  } else {
    rec.position = find->position;
    hit = fs->FindNext(name, rec);
  }
  if (!hit) return 0;
  if (!ImagePath::Build(rec.GetImageName(), name, find->path, sizeof(find->path))) return 0;
  find->position = rec.position;
  return 1;
}

int32_t hookFindFirst(const char* name, kxFindData_t* find) { return findFrom(name, find, true); }
int32_t hookFindNext(const char* name, kxFindData_t* find) { return findFrom(name, find, false); }

// Per-thread result buffers: several threads open files at once.
thread_local char t_result[kxInImagePathSize];

const char* pathPart(const char* path, bool directory) {
  Where w = classify(path);
  if (!w.valid) return nullptr;
  const char* p = w.inImage ? w.inner : w.real;
  std::u16string wide = ce::from_ansi(p);
  if (wide.size() > kxMaxPath) wide.resize(kxMaxPath);
  WCHAR drive[kPart + 1], dir[kPart + 1], name[kPart + 1], ext[kPart + 1];
  kxSplitPathW(wide.c_str(), drive, dir, name, ext);
  WCHAR joined[4 * (kPart + 1) + 4];
  if (directory)
    kxMakePathW(joined, drive, dir, nullptr, nullptr);
  else
    kxMakePathW(joined, nullptr, nullptr, name, ext);
  std::string narrow = ce::to_ansi(joined);
  if (w.inImage && directory) {
    if (!ImagePath::Build(w.image, narrow.c_str(), t_result, sizeof(t_result))) return nullptr;
    return t_result;
  }
  if (narrow.size() >= sizeof(t_result)) return nullptr;
  std::memcpy(t_result, narrow.c_str(), narrow.size() + 1);
  return t_result;
}

const char* hookGetDirectory(const char* path) { return pathPart(path, true); }
const char* hookGetFileName(const char* path) { return pathPart(path, false); }

const char* hookJoinPath(const char* directory, const char* name) {
  // Names come from map files: they must stay inside the directory.
  if (!directory || !kxIsContainedName(name)) return nullptr;
  char image[kxImagePartSize], inner[kxMemberPartSize];
  int32_t r = ImagePath::SplitEx(directory, image, sizeof(image), inner, sizeof(inner));
  if (r == ImagePath::kTooLong) return nullptr;
  size_t dl = std::strlen(directory), nl = std::strlen(name);
  if (r != ImagePath::kInImage && (dl == 0 || dl > kxMaxPath)) return nullptr;
  if (dl + nl + 1 > sizeof(t_result)) return nullptr;
  std::memcpy(t_result, directory, dl);
  std::memcpy(t_result + dl, name, nl + 1);
  return t_result;
}

int32_t hookGetFileId(const char* path) {
  Where w = classify(path);
  if (!w.valid) return kxNoSuchFile;
  if (w.inImage) {
    CVFileSystem* fs = CVFileSystem::Instance();
    return fs->GetFileId(w.inner, fs->FindImage(w.image));
  }
  if (!*w.real) return kxNoSuchFile;
  int32_t index = kxCPathTable::Register(w.real);
  if (index < 0) return kxNoSuchFile;
  return static_cast<int32_t>(static_cast<uint32_t>(index) | 0x80000000u);
}

kxFileHandle_t hookOpenById(int32_t id) {
  if (id == kxNoSuchFile) return {-1, kxFileKindNone};
  if (!(static_cast<uint32_t>(id) & 0x80000000u)) {
    int32_t h = CVFileSystem::Instance()->OpenById(id);
    return h == -1 ? kxFileHandle_t{-1, kxFileKindNone} : kxFileHandle_t{h, kxFileKindImage};
  }
  char path[kxMaxPath + 1];
  if (!kxCPathTable::Lookup(id & 0x7FFFFFFF, path, sizeof(path))) return {-1, kxFileKindNone};
  return realHandle(openReal(path));
}

int32_t hookGetPathById(int32_t id, char* out) {
  if (!out) return 0;
  out[0] = 0;
  if (id == kxNoSuchFile) return 0;
  if (static_cast<uint32_t>(id) & 0x80000000u)
    return kxCPathTable::Lookup(id & 0x7FFFFFFF, out, kxMaxPathById) ? 1 : 0;
  CVFileSystem* fs = CVFileSystem::Instance();
  kxCString image;
  char member[kxMemberPartSize];
  bool ok = fs->GetImageNameForId(id, image) && fs->GetMemberName(id, member, sizeof(member)) &&
            ImagePath::Build(image.c_str(), member, out, kxMaxPathById);
  image.ReleaseCrt();
  if (!ok) out[0] = 0;
  return ok ? 1 : 0;
}

}  // namespace

void kxGetEngineFileHooks(kxFileHooks_t* h) {
  if (!h) return;
  h->Open = hookOpen;
  h->Close = hookClose;
  h->Seek = hookSeek;
  h->Read = hookRead;
  h->Exists = hookExists;
  h->FindFirst = hookFindFirst;
  h->FindNext = hookFindNext;
  h->IsValidPath = hookIsValidPath;
  h->GetDirectory = hookGetDirectory;
  h->GetFileName = hookGetFileName;
  h->JoinPath = hookJoinPath;
  h->GetFileId = hookGetFileId;
  h->OpenById = hookOpenById;
  h->GetPathById = hookGetPathById;
}

kxCFileService::kxCFileService() { kxCPathTable::Clear(); }
kxCFileService::~kxCFileService() { kxCPathTable::Clear(); }
int32_t kxCFileService::GetHooks(kxFileHooks_t* hooks) {
  kxGetEngineFileHooks(hooks);
  return 1;
}

int32_t kxCPathTable::Register(const char* path) {
  if (!path) return -1;
  PathTable& t = table();
  std::lock_guard<std::mutex> g(t.mutex);
  auto it = t.index.find(path);
  if (it != t.index.end()) return it->second;
  if (t.paths.size() >= 0x7FFFFFFEu) return -1;
  t.paths.emplace_back(path);
  int32_t i = static_cast<int32_t>(t.paths.size() - 1);
  t.index.emplace(t.paths.back(), i);
  return i;
}

bool kxCPathTable::Lookup(int32_t index, char* out, uint32_t size) {
  PathTable& t = table();
  std::lock_guard<std::mutex> g(t.mutex);
  if (index < 0 || static_cast<size_t>(index) >= t.paths.size()) return false;
  const std::string& p = t.paths[static_cast<size_t>(index)];
  if (p.size() + 1 > size) return false;
  std::memcpy(out, p.c_str(), p.size() + 1);
  return true;
}

void kxCPathTable::Clear() {
  PathTable& t = table();
  std::lock_guard<std::mutex> g(t.mutex);
  t.index.clear();
  t.paths.clear();
}

int32_t kxCPathTable::Count() {
  PathTable& t = table();
  std::lock_guard<std::mutex> g(t.mutex);
  return static_cast<int32_t>(t.paths.size());
}

namespace {
void copyCut(WCHAR* out, const WCHAR* from, size_t n) {
  if (!out) return;
  if (n > kPart) n = kPart;
  for (size_t i = 0; i < n; ++i) out[i] = from[i];
  out[n] = 0;
}
size_t wlen(const WCHAR* s) {
  size_t n = 0;
  while (s && s[n]) ++n;
  return n;
}
}  // namespace

void kxSplitPathW(const WCHAR* path, WCHAR* drive, WCHAR* directory, WCHAR* name,
                  WCHAR* extension) {
  if (drive) drive[0] = 0;
  if (directory) directory[0] = 0;
  if (name) name[0] = 0;
  if (extension) extension[0] = 0;
  if (!path) return;
  const WCHAR* p = path;
  if (p[0] && p[1] == u':') {
    copyCut(drive, p, 2);
    p += 2;
  }
  size_t n = wlen(p);
  size_t dirEnd = 0;  // one past the last separator
  for (size_t i = 0; i < n; ++i)
    if (p[i] == u'\\' || p[i] == u'/') dirEnd = i + 1;
  copyCut(directory, p, dirEnd);
  size_t dot = n;
  for (size_t i = n; i > dirEnd; --i)
    if (p[i - 1] == u'.') {
      dot = i - 1;
      break;
    }
  copyCut(name, p + dirEnd, dot - dirEnd);
  copyCut(extension, p + dot, n - dot);
}

void kxMakePathW(WCHAR* out, const WCHAR* drive, const WCHAR* directory, const WCHAR* name,
                 const WCHAR* extension) {
  if (!out) return;
  size_t at = 0;
  auto add = [&](const WCHAR* s) {
    for (size_t i = 0; s && s[i]; ++i) out[at++] = s[i];
  };
  if (drive && drive[0]) {
    out[at++] = drive[0];
    out[at++] = u':';
  }
  if (directory && directory[0]) {
    add(directory);
    if (out[at - 1] != u'\\' && out[at - 1] != u'/') out[at++] = u'\\';
  }
  add(name);
  if (extension && extension[0]) {
    if (extension[0] != u'.') out[at++] = u'.';
    add(extension);
  }
  out[at] = 0;
}

char* kxCopyPath(char* out, const char* path, uint32_t capacity) {
  if (!path || !*path) return nullptr;
  size_t n = std::strlen(path);
  if (!out) {
    if (n + 1 > kxMaxPath) return nullptr;
    out = static_cast<char*>(std::malloc(kxMaxPath));
    if (!out) return nullptr;
  } else if (n + 1 > capacity) {
    return nullptr;
  }
  std::memcpy(out, path, n + 1);
  return out;
}

int32_t kxAccessW(const WCHAR* path, int32_t mode) {
  if (!path) return -1;
  DWORD a = GetFileAttributesW(path);
  if (a == INVALID_FILE_ATTRIBUTES) return -1;
  if ((mode & 2) && (a & FILE_ATTRIBUTE_READONLY)) return -1;
  return 0;
}

bool kxIsContainedName(const char* name) {
  if (!name || !*name) return false;
  if (name[0] == '\\' || name[0] == '/') return false;
  if (std::strchr(name, ':')) return false;
  const char* p = name;
  while (*p) {
    const char* e = p;
    while (*e && *e != '\\' && *e != '/' && *e != '|') ++e;
    if (e - p == 2 && p[0] == '.' && p[1] == '.') return false;
    p = *e ? e + 1 : e;
  }
  return true;
}

const kxFileHooks_t& kxActiveFileHooks() {
  if (const kxFileHooks_t* h = FileHooks::Get()) return *h;
  static kxFileHooks_t engine = [] {
    kxFileHooks_t h{};
    kxGetEngineFileHooks(&h);
    return h;
  }();
  return engine;
}
