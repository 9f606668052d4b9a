// Run-time libraries of the local back end: the storage engine, bound by its
// 26 export names, and the storage plug-ins, found only in a table of known
// plug-ins (never by a caller's path). Both go through the platform's
// library loader, which searches the system folder.
// The engine is looked for beside its registered COM server first. Only a
// registered folder under the device root, or in (or below) the system
// folder, is used: the value is outside input, so it never names an
// arbitrary host path.
#include <map>
#include <string>

#include <ce/module.h>
#include <ce/registry.h>
#include <ce/wstr.h>

#include "frame.h"

namespace lodeaccess {
namespace {

std::map<std::u16string, PluggableStorageEntryFn>& Builtins() {
  static std::map<std::u16string, PluggableStorageEntryFn> table;
  return table;
}

struct EngineExport {
  int entry;
  const char* name;
};
const EngineExport kEngineExports[] = {
    {1, "SqlCeMountDBVol"},
    {2, "SqlCeUnmountDBVol"},
    {3, "SqlCeFlushDBVol"},
    {4, "SqlCeCreateDatabase"},
    {7, "SqlCeGetDatabaseProps"},
    {8, "SqlCeSetDatabaseInfo"},
    {9, "SqlCeGetDBInformationByHandle"},
    {10, "SqlCeDeleteDatabase"},
    {12, "SqlCeFindFirstDatabase"},
    {13, "SqlCeFindNextDatabase"},
    {14, "SqlCeOpenDatabase"},
    {15, "SqlCeSeekDatabase"},
    {16, "SqlCeReadRecordProps"},
    {17, "SqlCeWriteRecordProps"},
    {18, "SqlCeDeleteRecord"},
    {19, "SqlCeOpenStream"},
    {20, "SqlCeStreamRead"},
    {21, "SqlCeStreamWrite"},
    {22, "SqlCeStreamSaveChanges"},
    {23, "SqlCeStreamSeek"},
    {24, "SqlCeStreamSetSize"},
    {25, "SqlCeOidGetInfo"},
    {26, "SqlCeCloseHandle"},
    {29, "SqlCeCreateSession"},
    {32, "SqlCeBeginTransaction"},
    {33, "SqlCeEndTransaction"},
};
static_assert(sizeof(kEngineExports) / sizeof(kEngineExports[0]) == 26);

// Plug-in libraries known by name.
const char16_t* const kKnownLibraries[] = {
    u"Stowvol",
};

const char16_t kEngineServerKey[] =
    u"CLSID\\{1397D36A-D960-4a1a-A02B-D7496833C953}\\InprocServer32";

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// The registered server's default value (at most 520 bytes); false when the
// key or the value cannot be read.
bool RegisteredServer(std::u16string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, kEngineServerKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  WCHAR buffer[261] = {};
  DWORD size = 520, type = REG_NONE;
  const LONG r =
      RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  if (r != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
  path.assign(buffer, ce_wcsnlen(buffer, size / sizeof(WCHAR)));
  return !path.empty();
}

// The engine beside the registered server: its drive and folder, base name
// SQLCESE30 and its extension. False when the path is refused (it is then
// treated as not registered); true with the module, or null when nothing
// loads there.
bool LoadRegisteredEngine(const std::u16string& server, HMODULE& module) {
  module = nullptr;
  std::u16string drive, rest = server;
  if (rest.size() >= 2 && rest[1] == u':') {
    const char16_t d = rest[0];
    if (!((d >= u'A' && d <= u'Z') || (d >= u'a' && d <= u'z'))) return false;
    drive = rest.substr(0, 2);
    rest = rest.substr(2);
  }
  const size_t cut = rest.find_last_of(u"\\/");
  const std::u16string dir = cut == std::u16string::npos ? u"" : rest.substr(0, cut + 1);
  const std::u16string file = cut == std::u16string::npos ? rest : rest.substr(cut + 1);
  const size_t dot = file.rfind(u'.');
  const std::u16string ext = dot == std::u16string::npos ? u"" : file.substr(dot);
  const std::u16string engine = dir + u"SQLCESE30" + ext;
  if (drive.size() + engine.size() > MAX_PATH) return false;
  if (dir.empty()) {
    if (!drive.empty()) return false;       // "C:x.dll" names no folder
    module = LoadLibraryW(engine.c_str());  // the system folder's search
    return true;
  }
  if (dir.size() >= 2 && IsSeparator(dir[0]) && IsSeparator(dir[1]))
    return false;  // a network path
  if (IsSeparator(dir[0])) {
    // Rooted, with or without its drive: a path under the device root,
    // where ".." stops at the root.
    module = LoadLibraryW(engine.c_str());
    return true;
  }
  if (!drive.empty()) return false;  // relative to a drive's current folder
  // Relative: below the system folder, never above it.
  module = ce::load_system_library(engine.c_str());
  return module != nullptr || GetLastError() == ERROR_MOD_NOT_FOUND;
}

}  // namespace

bool BindEngine(UdaBackendTable* table) {
  // A registry lookup failure is not an error: the plain names follow.
  std::u16string server;
  HMODULE module = nullptr;
  if (!RegisteredServer(server) || !LoadRegisteredEngine(server, module))
    module = LoadLibraryW(u"SQLCESE30.DLL");
  if (!module) module = LoadLibraryW(u"SQLCESE30.SYS.DLL");
  if (!module) return false;
  table->entry[0] = module;
  for (const auto& e : kEngineExports)
    table->entry[e.entry] = reinterpret_cast<void*>(GetProcAddress(module, e.name));
  return true;
}

void UnloadEngine(void* module) {
  if (module) FreeLibrary(static_cast<HMODULE>(module));
}

PluggableStorageEntryFn FindKnownPlugin(const std::u16string& library) {
  auto it = Builtins().find(library);
  if (it != Builtins().end()) return it->second;
  // Layouts name the library with or without ".dll", in any case.
  std::u16string base = library;
  if (base.size() > 4 && _wcsicmp(base.c_str() + base.size() - 4, u".dll") == 0)
    base.resize(base.size() - 4);
  for (const char16_t* known : kKnownLibraries) {
    if (_wcsicmp(base.c_str(), known) != 0) continue;
    // Stays loaded until the process ends, as activated plug-ins do.
    HMODULE module = LoadLibraryW((std::u16string(known) + u".dll").c_str());
    if (!module) return nullptr;
    return reinterpret_cast<PluggableStorageEntryFn>(
        GetProcAddress(module, "PluggableStorageEntry"));
  }
  return nullptr;
}

}  // namespace lodeaccess

extern "C" BOOL UdaRegisterKnownPlugin(LPCWSTR library, PluggableStorageEntryFn entry) {
  if (!library || !entry) return FALSE;
  lodeaccess::Builtins()[library] = entry;
  return TRUE;
}
