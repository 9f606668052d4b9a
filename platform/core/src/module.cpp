// Module loader over dlopen. Handles are slots of our own table (values
// 0x4D000000 + 4 * slot, apart from kernel handles), each holding one dlopen
// handle and a reference count, so FreeLibrary really unloads the library.
#include <dirent.h>
#include <sys/stat.h>
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "ce/debug.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/module.h"
#include "ce/msgqueue.h"
#include "ce/time.h"
#include "ce/utf.h"
#include "ce/wstr.h"

// The running program's own table, when it defines one (bound at link time,
// so the program need not export its symbols).
extern "C" const CeStringTable ce_string_table __attribute__((weak));

namespace {

constexpr uintptr_t kHandleBase = 0x4D000000;

// A slot is free when refs is 0. FreeLibrary resets the whole entry at that point, so no old path
// or name remains in it.
struct Module {
  // Null for the alias, so callers have to test alias before they hand this to dlsym or dlclose.
  void* dl = nullptr;
  uint32_t refs = 0;
  bool program = false;
  bool alias = false;     // "coredll.dll": the platform's export table only
  std::string path;       // host file, empty for the program
  std::u16string lookup;  // lower-case base name it was loaded as
};

struct Loader {
  // Guards all the fields below. It is not recursive: SearchDirs, ProgramHandle and AliasHandle
  // take it themselves and must be called without it.
  std::mutex lock;
  // The index is part of the handle, so entries are reused but never erased; erasing one would
  // shift the handles of those behind it.
  std::vector<Module> slots;
  std::string systemDir;  // set_system_dir override
  bool systemDirThenWindows = false;
};

Loader& loader() {
  static Loader* l = new Loader;  // outlives static destructors that unload
  return *l;
}

std::u16string Lower(std::u16string s) {
  for (auto& c : s) c = ce_towlower(c);
  return s;
}

std::string LowerAscii(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string ProgramDir() {
  char buf[PATH_MAX];
  // readlink writes no terminator, so the string is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return ".";
  std::string exe(buf, static_cast<size_t>(n));
  const size_t slash = exe.rfind('/');
  return slash == std::string::npos ? "." : exe.substr(0, slash);
}

// Folders in the order they are searched: the override alone or with the device's Windows folder,
// else the environment's folder alone, else the program's folder, Windows and ../bin. Every path
// returns at least one entry, which system_dir relies on when it takes the front.
std::vector<std::string> SearchDirs() {
  // The device's own system folder, whatever folder the program runs from.
  const auto withWindows = [](const std::string& dir) {
    std::vector<std::string> dirs{dir};
    std::string windows;
    if (ce::resolve_device_path(u"\\Windows", windows) && windows != dir) dirs.push_back(windows);
    return dirs;
  };
  std::string own;
  bool thenWindows = false;
  {
    // Copies the settings and lets go of the lock before any path is resolved.
    std::lock_guard<std::mutex> g(loader().lock);
    own = loader().systemDir;
    thenWindows = loader().systemDirThenWindows;
  }
  if (!own.empty()) return thenWindows ? withWindows(own) : std::vector<std::string>{own};
  if (const char* env = std::getenv("TREK_SYSTEM_DIR"); env && *env) return {env};
  const std::string dir = ProgramDir();
  std::vector<std::string> dirs = withWindows(dir);
  dirs.push_back(dir + "/../bin");
  return dirs;
}

// The device's loader names what it could not find on the debug port.
void ReportMissing(const std::u16string& name) {
  NKDbgPrintfW(u"LoadLibrary: module %s not found\r\n", name.c_str());
  SetLastError(ERROR_MOD_NOT_FOUND);
}

// The entry of `dir` whose name equals one of `wanted` without regard to
// case, trying the wanted names in order.
std::string FindInDir(const std::string& dir, const std::vector<std::string>& wanted) {
  // A folder that cannot be opened gives the same empty result as one without a match, so callers
  // simply go on to the next.
  DIR* d = opendir(dir.c_str());
  if (!d) return {};
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) names.emplace_back(e->d_name);
  closedir(d);
  // The wanted names form the outer loop, so their order decides which file wins, not the order in
  // which the folder lists its entries.
  for (const std::string& w : wanted) {
    const std::string lw = LowerAscii(w);
    for (const std::string& n : names)
      if (LowerAscii(n) == lw) return dir + "/" + n;
  }
  return {};
}

// Device code asks for names such as "gps.dll"; this yields "gps.dll", "gps.so" and "libgps.so",
// in that order. A dot in first place does not count as the start of an extension.
std::vector<std::string> Candidates(const std::string& base) {
  std::string stem = base;
  const size_t dot = base.rfind('.');
  if (dot != std::string::npos && dot > 0) stem = base.substr(0, dot);
  return {base, stem + ".so", "lib" + stem + ".so"};
}

// What the platform layer exports under its library names. Only these
// answer through the alias: the program's other symbols (the C library's
// among them) are no exports of the device's system library.
struct PlatformExport {
  const char* name;
  FARPROC address;
};

template <typename F>
FARPROC Export(F* f) {
  return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(f));
}

// Takes the text from the identifier itself, so a name and its address cannot drift apart.
#define CE_EXPORT(fn) \
  { #fn, Export(&fn) }
const PlatformExport kPlatformExports[] = {
    CE_EXPORT(CloseHandle),
    CE_EXPORT(CreateEventW),
    CE_EXPORT(OpenEventW),
    CE_EXPORT(EventModify),
    CE_EXPORT(SetEvent),
    CE_EXPORT(ResetEvent),
    CE_EXPORT(PulseEvent),
    CE_EXPORT(CreateMutexW),
    CE_EXPORT(ReleaseMutex),
    CE_EXPORT(CreateSemaphoreW),
    CE_EXPORT(ReleaseSemaphore),
    CE_EXPORT(WaitForSingleObject),
    CE_EXPORT(WaitForMultipleObjects),
    CE_EXPORT(CreateThread),
    CE_EXPORT(GetCurrentThreadId),
    CE_EXPORT(GetCurrentProcessId),
    CE_EXPORT(Sleep),
    CE_EXPORT(GetLastError),
    CE_EXPORT(SetLastError),
    CE_EXPORT(LocalAlloc),
    CE_EXPORT(LocalFree),
    CE_EXPORT(HeapAlloc),
    CE_EXPORT(HeapFree),
    CE_EXPORT(GetProcessHeap),
    CE_EXPORT(CreateFileW),
    CE_EXPORT(ReadFile),
    CE_EXPORT(WriteFile),
    CE_EXPORT(SetFilePointer),
    CE_EXPORT(GetFileSize),
    CE_EXPORT(SetEndOfFile),
    CE_EXPORT(FlushFileBuffers),
    CE_EXPORT(CopyFileW),
    CE_EXPORT(DeleteFileW),
    CE_EXPORT(MoveFileW),
    CE_EXPORT(CreateDirectoryW),
    CE_EXPORT(RemoveDirectoryW),
    CE_EXPORT(GetFileAttributesW),
    CE_EXPORT(SetFileAttributesW),
    CE_EXPORT(FindFirstFileW),
    CE_EXPORT(FindNextFileW),
    CE_EXPORT(FindClose),
    CE_EXPORT(GetTickCount),
    CE_EXPORT(GetSystemTime),
    CE_EXPORT(GetLocalTime),
    CE_EXPORT(SetLocalTime),
    CE_EXPORT(SystemTimeToFileTime),
    CE_EXPORT(FileTimeToSystemTime),
    CE_EXPORT(GetTimeZoneInformation),
    CE_EXPORT(CreateMsgQueue),
    CE_EXPORT(ReadMsgQueue),
    CE_EXPORT(WriteMsgQueue),
    CE_EXPORT(CloseMsgQueue),
    CE_EXPORT(LoadLibraryW),
    CE_EXPORT(FreeLibrary),
    CE_EXPORT(GetProcAddress),
    CE_EXPORT(GetModuleHandleW),
};
#undef CE_EXPORT

// True when `address` lies in the library that `dl` opened, not in one of
// the libraries it depends on (which dlsym searches too).
bool DefinedIn(void* dl, void* address) {
  // Compares the file name the loader keeps for dl with that of the library holding the address.
  // If either lookup fails, the answer is false and the symbol counts as foreign.
  link_map* lm = nullptr;
  Dl_info info{};
  return dlinfo(dl, RTLD_DI_LINKMAP, &lm) == 0 && lm && dladdr(address, &info) && info.dli_fname &&
         std::strcmp(info.dli_fname, lm->l_name) == 0;
}

bool IsAlias(const std::u16string& lowerBase) {
  return lowerBase == u"coredll.dll" || lowerBase == u"coredll" || lowerBase == u"kernel32" ||
         lowerBase == u"kernel32.dll";
}

// Call with the loader lock held, and use the result only while holding it: a later load may grow
// the vector and move its entries. Values below the base, off the step of 4, past the end or
// naming a free slot give null. 0x4D00000C, for example, is slot 3.
Module* FromHandle(HMODULE h) {
  const auto v = reinterpret_cast<uintptr_t>(h);
  if (v < kHandleBase || (v - kHandleBase) % 4 != 0) return nullptr;
  const size_t slot = (v - kHandleBase) / 4;
  auto& slots = loader().slots;
  if (slot >= slots.size() || slots[slot].refs == 0) return nullptr;
  return &slots[slot];
}

HMODULE ToHandle(size_t slot) { return reinterpret_cast<HMODULE>(kHandleBase + 4 * slot); }

// Under the loader lock: the slot for dl (refs += 1), reusing a slot that
// holds the same library.
HMODULE Register(void* dl, bool program, const std::string& path, const std::u16string& lookup) {
  auto& slots = loader().slots;
  // dlopen returns the same pointer for a library that is already open, so comparing dl finds
  // repeated loads even under another name. The path and lookup name of the first load are kept.
  for (size_t i = 0; i < slots.size(); ++i) {
    if (slots[i].refs && slots[i].dl == dl) {
      ++slots[i].refs;  // matched by the extra dlopen reference
      return ToHandle(i);
    }
  }
  // Takes the first free slot and grows the table only if there is none.
  size_t slot = slots.size();
  for (size_t i = 0; i < slots.size(); ++i)
    if (!slots[i].refs) {
      slot = i;
      break;
    }
  if (slot == slots.size()) slots.emplace_back();
  slots[slot] = Module{dl, 1, program, false, path, lookup};
  return ToHandle(slot);
}

// Opens the program once and then hands out the same slot without raising refs, so asking for this
// handle adds no reference.
HMODULE ProgramHandle() {
  std::lock_guard<std::mutex> g(loader().lock);
  auto& slots = loader().slots;
  for (size_t i = 0; i < slots.size(); ++i)
    if (slots[i].refs && slots[i].program) return ToHandle(i);
  void* dl = dlopen(nullptr, RTLD_NOW);
  return Register(dl, true, {}, u"");
}

// The one handle that all platform aliases share; it is never unloaded.
HMODULE AliasHandle() {
  std::lock_guard<std::mutex> g(loader().lock);
  auto& slots = loader().slots;
  for (size_t i = 0; i < slots.size(); ++i)
    if (slots[i].refs && slots[i].alias) return ToHandle(i);
  size_t slot = slots.size();
  for (size_t i = 0; i < slots.size(); ++i)
    if (!slots[i].refs) {
      slot = i;
      break;
    }
  if (slot == slots.size()) slots.emplace_back();
  // refs of 1 marks the slot as taken. FreeLibrary returns before lowering it, so the slot is not
  // given to another module.
  slots[slot] = Module{nullptr, 1, false, true, {}, u"coredll.dll"};
  return ToHandle(slot);
}

std::u16string BaseName(const std::u16string& name) {
  const size_t cut = name.find_last_of(u"\\/");
  return cut == std::u16string::npos ? name : name.substr(cut + 1);
}

}  // namespace

namespace ce {

std::string system_dir() { return SearchDirs().front(); }

void set_system_dir(const std::string& hostFolder, bool thenDeviceWindows) {
  std::lock_guard<std::mutex> g(loader().lock);
  loader().systemDir = hostFolder;
  loader().systemDirThenWindows = thenDeviceWindows;
}

}  // namespace ce

HMODULE LoadLibraryExW(LPCWSTR name, HANDLE file, DWORD /*flags*/) {
  if (!name || !*name || file) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::u16string wide(name);
  const std::u16string base = BaseName(wide);
  const std::u16string lowerBase = Lower(base);
  // Decided on the base name before any search, so a full path ending in coredll.dll also gives
  // the alias, and no file on disk can stand in for it.
  if (IsAlias(lowerBase)) return AliasHandle();

  std::string path;
  // The sizes differ exactly when BaseName cut off a folder part.
  if (base.size() != wide.size()) {
    // A path: the device's folders live under the device root.
    std::string host;
    if (!ce::resolve_device_path(name, host)) {
      ReportMissing(wide);
      return nullptr;
    }
    const size_t slash = host.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : host.substr(0, slash);
    path = FindInDir(dir, Candidates(host.substr(slash == std::string::npos ? 0 : slash + 1)));
  } else {
    for (const std::string& dir : SearchDirs()) {
      // All candidates are tried in one folder before the next, so gps.so in the first folder wins
      // over gps.dll in the second.
      path = FindInDir(dir, Candidates(ce::to_utf8(base)));
      if (!path.empty()) break;
    }
  }
  if (path.empty()) {
    ReportMissing(wide);
    return nullptr;
  }
  // Done without the loader lock, because the library's initializers run inside dlopen and may
  // call back into this loader.
  void* dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!dl) {
    NKDbgPrintfW(u"LoadLibrary: module %s cannot load: %hs\r\n", wide.c_str(), dlerror());
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  std::lock_guard<std::mutex> g(loader().lock);
  return Register(dl, false, path, lowerBase);
}

HMODULE LoadLibraryW(LPCWSTR name) { return LoadLibraryExW(name, nullptr, 0); }

// Loads a module by a path relative to the system folders. The path is split and checked first,
// then walked one folder at a time below each root, matching names without regard to case. The
// result is registered like that of LoadLibraryExW, but alias names get no special treatment.
HMODULE ce::load_system_library(LPCWSTR relativePath) {
  if (!relativePath || !*relativePath) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Components between '\' or '/'; nothing that could leave the folder.
  std::vector<std::string> parts;
  std::u16string cur;
  for (const WCHAR* p = relativePath;; ++p) {
    if (*p == u'\\' || *p == u'/' || *p == 0) {
      // An empty component is refused as well, which rules out a leading, doubled or trailing
      // separator.
      if (cur.empty() || cur == u"." || cur == u".." || cur.find(u':') != std::u16string::npos) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
      }
      parts.push_back(ce::to_utf8(cur));
      cur.clear();
      // The terminator ends the last component just as a separator would, so parts has at least
      // one entry after the loop.
      if (*p == 0) break;
    } else {
      cur += *p;
    }
  }
  std::string path;
  for (const std::string& root : SearchDirs()) {
    std::string dir = root;
    // Walks all components but the last, which names the module. For sub\gps.dll one folder is
    // looked up. A failed step empties dir, which ends the walk and moves on to the next root.
    for (size_t i = 0; i + 1 < parts.size() && !dir.empty(); ++i) {
      std::string found = FindInDir(dir, {parts[i]});
      struct stat st;
      // Only real folders: a link could lead anywhere.
      dir = !found.empty() && ::lstat(found.c_str(), &st) == 0 && S_ISDIR(st.st_mode)
                ? found
                : std::string();
    }
    if (!dir.empty()) path = FindInDir(dir, Candidates(parts.back()));
    if (!path.empty()) break;
  }
  if (path.empty()) {
    ReportMissing(relativePath);
    return nullptr;
  }
  void* dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!dl) {
    NKDbgPrintfW(u"LoadLibrary: module %s cannot load: %hs\r\n", relativePath, dlerror());
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  std::lock_guard<std::mutex> g(loader().lock);
  return Register(dl, false, path, Lower(ce::from_utf8(parts.back())));
}

BOOL FreeLibrary(HMODULE module) {
  void* dl = nullptr;
  {
    std::lock_guard<std::mutex> g(loader().lock);
    Module* m = FromHandle(module);
    if (!m) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    // The alias stands for the platform itself, which stays.
    if (m->alias) return TRUE;
    // Copied out because m may be cleared below and must not be used once the lock is released.
    dl = m->dl;
    --m->refs;
    if (m->refs == 0) *m = Module{};
  }
  // Each load made one dlopen reference; the last close unloads.
  dlclose(dl);
  return TRUE;
}

namespace {

// Created on first use and never destroyed, so exports can be added or looked up during static
// construction and destruction in other files.
std::mutex& added_lock() {
  static auto* m = new std::mutex;
  return *m;
}

std::vector<PlatformExport>& added_exports() {
  static auto* v = new std::vector<PlatformExport>;
  return *v;
}

// Searches in the order of adding, so the first of two entries with the same name wins.
FARPROC added_export(const char* name) {
  std::lock_guard<std::mutex> g(added_lock());
  for (const PlatformExport& e : added_exports())
    if (std::strcmp(e.name, name) == 0) return e.address;
  return nullptr;
}

}  // namespace

// Keeps the name pointer, not a copy of the text, so the string must stay valid for the rest of
// the process.
void ce::add_platform_export(const char* name, FARPROC address) {
  std::lock_guard<std::mutex> g(added_lock());
  added_exports().push_back(PlatformExport{name, address});
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  void* dl = nullptr;
  bool alias = false, program = false;
  {
    std::lock_guard<std::mutex> g(loader().lock);
    Module* m = FromHandle(module);
    if (!m) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    dl = m->dl;
    alias = m->alias;
    program = m->program;
  }
  if (alias) {
    // Values below 0x10000 are ordinals, not pointers, and must not reach strcmp. The alias has no
    // ordinals, so these end as not found. The built-in table is searched first, which means an
    // added export cannot replace one of its entries.
    if (reinterpret_cast<uintptr_t>(name) >= 0x10000)
      for (const PlatformExport& e : kPlatformExports)
        if (std::strcmp(e.name, name) == 0) return e.address;
    if (reinterpret_cast<uintptr_t>(name) >= 0x10000)
      if (FARPROC f = added_export(name)) return f;
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  std::string symbol;
  if (reinterpret_cast<uintptr_t>(name) < 0x10000) {
    // A library offers an ordinal by defining a symbol of this form: ordinal 5 is looked up as
    // ce_ordinal_5.
    symbol = "ce_ordinal_" + std::to_string(reinterpret_cast<uintptr_t>(name));
  } else {
    symbol = name;
  }
  void* p = dlsym(dl, symbol.c_str());
  // A library exports only what it defines itself.
  if (p && !program && !DefinedIn(dl, p)) p = nullptr;
  if (!p) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(p);
}

FARPROC GetProcAddressW(HMODULE module, LPCWSTR name) {
  // An ordinal is passed on unchanged; converting it would read from it as if it were an address.
  if (reinterpret_cast<uintptr_t>(name) < 0x10000)
    return GetProcAddress(module, reinterpret_cast<LPCSTR>(name));
  const std::string narrow = ce::to_utf8(name);
  return GetProcAddress(module, narrow.c_str());
}

// Finds a module that is already loaded, without loading it or adding a reference, so the caller
// owes no FreeLibrary. Any folder part is ignored and case does not matter.
HMODULE GetModuleHandleW(LPCWSTR name) {
  if (!name) return ProgramHandle();
  const std::u16string lowerBase = Lower(BaseName(name));
  if (IsAlias(lowerBase)) return AliasHandle();
  std::lock_guard<std::mutex> g(loader().lock);
  auto& slots = loader().slots;
  for (size_t i = 0; i < slots.size(); ++i) {
    // The program is reached through a null name only; its slot has an empty lookup name.
    if (!slots[i].refs || slots[i].program) continue;
    const std::u16string& have = slots[i].lookup;
    // "Gps" finds "gps.dll" as the device's loader adds the extension.
    if (have == lowerBase || have == lowerBase + u".dll") return ToHandle(i);
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

int32_t LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int32_t bufferMax) {
  // Has to happen before the lock is taken below, since ProgramHandle takes the same lock.
  if (!instance) instance = ProgramHandle();
  void* dl = nullptr;
  bool program = false;
  {
    std::lock_guard<std::mutex> g(loader().lock);
    Module* m = FromHandle(instance);
    if (!m) {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
    dl = m->dl;
    program = m->program;
    if (m->alias) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return 0;
    }
  }
  auto* table = static_cast<const CeStringTable*>(dlsym(dl, "ce_string_table"));
  // dlsym also searches the module's dependencies; only its own table counts.
  if (table && !program && !DefinedIn(dl, const_cast<CeStringTable*>(table))) table = nullptr;
  // The weak symbol has a null address when the program defines no table, so its address is tested
  // before use.
  if (!table && program && &ce_string_table) table = &ce_string_table;
  const WCHAR* text = nullptr;
  if (table) {
    for (UINT i = 0; i < table->count; ++i)
      if (table->entries[i].id == id) {
        text = table->entries[i].text;
        break;
      }
  }
  if (!text) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  const int32_t length = static_cast<int32_t>(ce_wcslen(text));
  if (!buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A size of 0 asks for the text itself: buffer receives a pointer to it, so it must have room
  // for a pointer. The text stays in the module's table and is gone once the module is unloaded.
  if (bufferMax == 0) {
    *reinterpret_cast<LPCWSTR*>(buffer) = text;
    return length;
  }
  if (bufferMax < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Cuts the text to leave room for the terminator: 10 characters into a buffer of 5 copies 4 and
  // returns 4. With a buffer of 1 the result is an empty string and 0.
  const int32_t n = length < bufferMax - 1 ? length : bufferMax - 1;
  std::memcpy(buffer, text, static_cast<size_t>(n) * sizeof(WCHAR));
  buffer[n] = 0;
  return n;
}
