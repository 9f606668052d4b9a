// PluginRegistryComponent: the classes of plug-in libraries, described by
// registry subkeys named after their class ids, listed for the manager's
// enumeration and loaded on demand.
#include <cstring>
#include <string>

#include "ce/debug.h"
#include "ce/module.h"
#include "ce/process.h"
#include "ce/registry.h"
#include "ce/wstr.h"
#include "media/component.h"

namespace {

// Builds a component object whose methods are reached by index through a table stored in the
// object itself. PluginRegistryCreate allocates and fills it, Init opens the registry key that the
// reading methods use, and Uninit frees the object, so it must be the last call. An enumeration
// runs EnumBegin, EnumNext until it fails, then EnumEnd, with GetClassInfo filling in the records.
// LoadClass checks the path stored for a class, loads the library and lets it register its classes
// with the manager; Uninit releases the handles kept.
constexpr int32_t kPathChars = 260;
constexpr DWORD kSubkeyNameChars = 32;
constexpr int32_t kEntryCount = 9;

struct PluginRegistry {
  // First member, so a pointer to the object is also a pointer to its header.
  SysComponent header;
  HKEY key;
  SysRecordArray* libraries;  // HMODULE
  SysPool pool;
  SysEntry table[kEntryCount];
};

PluginRegistry* self(void* o) { return static_cast<PluginRegistry*>(o); }

bool read_dword(HKEY key, const WCHAR* name, uint32_t* out) {
  DWORD type = 0, size = sizeof(uint32_t);
  return RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(out), &size) ==
             ERROR_SUCCESS &&
         size == sizeof(uint32_t);
}

HKEY open_class_key(PluginRegistry* r, uint32_t classId) {
  WCHAR name[16];
  // Eight digits with leading zeros: class 0x1234 is looked up as "00001234". The caller closes
  // the returned key.
  ce_swprintf(name, 16, u"%08X", classId);
  HKEY sub = nullptr;
  if (RegOpenKeyExW(r->key, name, 0, KEY_READ, &sub) != ERROR_SUCCESS) return nullptr;
  return sub;
}

// Device paths with their separators unified, compared without case.
std::u16string folded(const WCHAR* path) {
  std::u16string s(path);
  for (auto& c : s) c = c == u'/' ? u'\\' : ce_towlower(c);
  return s;
}

// A plug-in may come from the system folder or the program's own folder
// (a bare name is looked up in the system folder); anything else could be
// a library a linked PC wrote into the registry.
bool trusted_library_path(const WCHAR* path) {
  const std::u16string p = folded(path);
  // The folder tests compare only the start of the text, so ".." is refused first;
  // "\Windows\..\HDD\x.dll" would otherwise match the system folder.
  if (p.empty() || p.find(u"..") != std::u16string::npos || p.find(u':') != std::u16string::npos)
    return false;
  if (p.find(u'\\') == std::u16string::npos) return true;
  auto under = [&p](const std::u16string& folder) {
    return !folder.empty() && p.size() > folder.size() && p.compare(0, folder.size(), folder) == 0;
  };
  if (under(u"\\windows\\")) return true;
  WCHAR program[kPathChars] = {};
  if (GetModuleFileNameW(nullptr, program, kPathChars) == 0) return false;
  std::u16string folder = folded(program);
  const size_t cut = folder.find_last_of(u'\\');
  if (cut == std::u16string::npos) return false;
  // The backslash is kept so that a folder "\apps\player\" does not match "\apps\player2\x.dll".
  folder.resize(cut + 1);
  // A program in the root would give "\", which starts every absolute path here, so that folder
  // does not count.
  return folder != u"\\" && under(folder);
}

int32_t Init(void* o, const void* keyPath) {
  PluginRegistry* r = self(o);
  if (!r) return kSysBadArg;
  const WCHAR* path = keyPath ? static_cast<const WCHAR*>(keyPath) : PLUGIN_REGISTRY_DEFAULT_KEY;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &r->key) != ERROR_SUCCESS) {
    // With a null key EnumNext, GetClassInfo and LoadClass answer kSysBadArg, and Uninit has
    // nothing to close.
    r->key = nullptr;
    return kSysFail;
  }
  return SysRecordArrayCreate(sizeof(HMODULE), r->pool, &r->libraries);
}

int32_t Uninit(void* o) {
  PluginRegistry* r = self(o);
  if (!r) return kSysBadArg;
  if (r->key) RegCloseKey(r->key);
  if (r->libraries) {
    for (int32_t i = 0; i < SysRecordArrayCount(r->libraries); ++i) {
      void* e = nullptr;
      SysRecordArrayGet(r->libraries, i, &e);
      // One release for each handle LoadClass kept. Library code may be gone afterwards, so
      // objects made from its classes must be finished with by then.
      FreeLibrary(*static_cast<HMODULE*>(e));
    }
    SysRecordArrayDestroy(r->libraries);
  }
  SysMemFree(r->pool, r);
  return kSysOk;
}

int32_t GetClassId(void*, uint32_t* id) {
  if (!id) return kSysBadArg;
  *id = kClassPluginRegistry;
  return kSysOk;
}

int32_t GetVersion(void*, int32_t* major, int32_t* minor, int32_t* build, WCHAR* text,
                   int32_t capacity) {
  if (major) *major = 1;
  if (minor) *minor = 0;
  if (build) *build = 0;
  if (text && capacity > 0) {
    const std::u16string date = u"05072006";
    // One place is held back for the terminator: a capacity of 5 gives four characters and a zero.
    const size_t n = std::min<size_t>(date.size(), static_cast<size_t>(capacity - 1));
    std::copy(date.begin(), date.begin() + n, text);
    text[n] = 0;
  }
  return kSysOk;
}

int32_t EnumBegin(void* o, void** cursor) {
  PluginRegistry* r = self(o);
  if (!r || !cursor) return kSysBadArg;
  // The cursor is the index of the next subkey, so separate enumerations do not disturb one
  // another. EnumEnd gives it back to the pool.
  auto* c = static_cast<uint32_t*>(SysMemAlloc(r->pool, sizeof(uint32_t)));
  if (!c) return kSysNoMemory;
  *c = 0;
  *cursor = c;
  return kSysOk;
}

int32_t GetClassInfo(void* o, uint32_t classId, ComponentClassInfo* info) {
  PluginRegistry* r = self(o);
  if (!r || !info || !r->key) return kSysBadArg;
  HKEY sub = open_class_key(r, classId);
  if (!sub) return kSysFail;
  info->classId = classId;
  // Reading stops at the first value that fails, so `info` may be partly filled on failure.
  const bool ok = read_dword(sub, u"MAIN_TYPE", &info->mainType) &&
                  read_dword(sub, u"SUB_TYPE", &info->subType) &&
                  read_dword(sub, u"PRIORITY", &info->priority);
  RegCloseKey(sub);
  return ok ? kSysOk : kSysFail;
}

int32_t EnumNext(void* o, void* cursor, ComponentClassInfo* info) {
  PluginRegistry* r = self(o);
  if (!r || !cursor || !info || !r->key) return kSysBadArg;
  auto* index = static_cast<uint32_t*>(cursor);
  for (;;) {
    WCHAR name[kSubkeyNameChars];
    // Set again on each pass because the call replaces the capacity with the length of the name.
    DWORD chars = kSubkeyNameChars;
    const LONG rc =
        RegEnumKeyExW(r->key, (*index)++, name, &chars, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) return kSysFail;
    if (rc != ERROR_SUCCESS) continue;  // a name too long for a class id
    WCHAR* end = nullptr;
    const uint32_t id = ce_wcstoul(name, &end, 16);
    // The whole name must be hexadecimal: "notanid" yields no digits and "90zz" leaves characters
    // over.
    if (end == name || *end) continue;
    if (GetClassInfo(o, id, info) == kSysOk) return kSysOk;
  }
}

int32_t EnumEnd(void* o, void* cursor) {
  PluginRegistry* r = self(o);
  if (!r) return kSysBadArg;
  SysMemFree(r->pool, cursor);
  return kSysOk;
}

int32_t LoadClass(void* o, uint32_t classId) {
  PluginRegistry* r = self(o);
  if (!r || !r->key) return kSysBadArg;
  auto* path = static_cast<WCHAR*>(SysMemAlloc(r->pool, kPathChars * sizeof(WCHAR)));
  if (!path) return kSysNoMemory;
  // Stays the answer when the path is missing, not a string or too long, when its folder is
  // refused, and when the load or the export lookup fails.
  int32_t rc = kSysFail;
  HKEY sub = open_class_key(r, classId);
  if (!sub) {
    rc = kSysNotAvailable;
  } else {
    DWORD type = 0, size = kPathChars * sizeof(WCHAR);
    const bool read = RegQueryValueExW(sub, u"path", nullptr, &type, reinterpret_cast<BYTE*>(path),
                                       &size) == ERROR_SUCCESS &&
                      type == REG_SZ;
    RegCloseKey(sub);
    if (read) {
      // Registry strings can be stored without a terminator, so the last place is forced to zero.
      path[kPathChars - 1] = 0;
      if (!trusted_library_path(path)) {
        NKDbgPrintfW(u"plug-in %08X: library \"%s\" is outside the system folder, not loaded\r\n",
                     classId, path);
      } else if (HMODULE lib = LoadLibraryW(path)) {
        auto registerAll = reinterpret_cast<QxbRegisterComponentsFn>(
            GetProcAddress(lib, QXB_REGISTER_COMPONENTS_EXPORT));
        if (!registerAll) {
          FreeLibrary(lib);
        } else if ((rc = SysRecordArrayAppend(r->libraries, &lib, nullptr)) != kSysOk) {
          // Without a place in the list Uninit could not release the library, so it is let go
          // before it registers anything.
          FreeLibrary(lib);
        } else {
          rc = registerAll(r->header.manager);  // stays loaded whatever it answers
        }
      }
    }
  }
  SysMemFree(r->pool, path);
  return rc;
}

template <class Fn>
SysEntry entry(Fn f) {
  // The table has one function type, so a caller must cast an entry back to its real type before
  // calling it.
  return reinterpret_cast<SysEntry>(f);
}

}  // namespace

int32_t PluginRegistryCreate(SysCompMgr* manager, void** object) {
  if (!manager || !object) return kSysBadArg;
  SysPool pool = SysCompMgrPool(manager);
  auto* r = static_cast<PluginRegistry*>(SysMemAlloc(pool, sizeof(PluginRegistry)));
  if (!r) return kSysNoMemory;
  // Zeroing provides the null key and list that let Uninit run without a successful Init.
  std::memset(r, 0, sizeof *r);
  // The positions are the interface: callers fetch entries by number, such as 3 for GetVersion and
  // 8 for LoadClass, so the order must not change.
  r->table[0] = entry(Init);
  r->table[1] = entry(Uninit);
  r->table[2] = entry(GetClassId);
  r->table[3] = entry(GetVersion);
  r->table[4] = entry(EnumBegin);
  r->table[5] = entry(EnumNext);
  r->table[6] = entry(EnumEnd);
  r->table[7] = entry(GetClassInfo);
  r->table[8] = entry(LoadClass);
  r->header.entries = r->table;
  r->header.manager = manager;
  r->pool = pool;
  *object = r;
  return kSysOk;
}
