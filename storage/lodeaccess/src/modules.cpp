// Run-time libraries of the local back end: the storage engine, bound by its
// 26 export names, and the storage plug-ins, found only in a table of known
// plug-ins (never by a caller's path).
// TODO(platform): move to LoadLibraryW/GetProcAddress once ce/module.h and
// the registry stand-in land; the engine's registered folder then comes from
// "CLSID\{1397D36A-D960-4a1a-A02B-D7496833C953}\InprocServer32".
#include <dlfcn.h>

#include <map>
#include <string>

#include <ce/utf.h>

#include "frame.h"

namespace lodeaccess {
namespace {

std::string& EngineFolder() {
    static std::string folder;
    return folder;
}

std::map<std::u16string, PluggableStorageEntryFn>& Builtins() {
    static std::map<std::u16string, PluggableStorageEntryFn> table;
    return table;
}

struct EngineExport {
    int entry;
    const char* name;
};
const EngineExport kEngineExports[] = {
    {1, "SqlCeMountDBVol"},        {2, "SqlCeUnmountDBVol"},
    {3, "SqlCeFlushDBVol"},        {4, "SqlCeCreateDatabase"},
    {7, "SqlCeGetDatabaseProps"},  {8, "SqlCeSetDatabaseInfo"},
    {9, "SqlCeGetDBInformationByHandle"}, {10, "SqlCeDeleteDatabase"},
    {12, "SqlCeFindFirstDatabase"}, {13, "SqlCeFindNextDatabase"},
    {14, "SqlCeOpenDatabase"},     {15, "SqlCeSeekDatabase"},
    {16, "SqlCeReadRecordProps"},  {17, "SqlCeWriteRecordProps"},
    {18, "SqlCeDeleteRecord"},     {19, "SqlCeOpenStream"},
    {20, "SqlCeStreamRead"},       {21, "SqlCeStreamWrite"},
    {22, "SqlCeStreamSaveChanges"}, {23, "SqlCeStreamSeek"},
    {24, "SqlCeStreamSetSize"},    {25, "SqlCeOidGetInfo"},
    {26, "SqlCeCloseHandle"},      {29, "SqlCeCreateSession"},
    {32, "SqlCeBeginTransaction"}, {33, "SqlCeEndTransaction"},
};
static_assert(sizeof(kEngineExports) / sizeof(kEngineExports[0]) == 26);

void* OpenEngine(const char* base) {
    std::string path = EngineFolder().empty() ? base : EngineFolder() + "/" + base;
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

// Plug-in libraries known by name, loaded from the provider's own folder.
struct KnownLibrary {
    const char16_t* name;
    const char* file;
};
const KnownLibrary kKnownLibraries[] = {
    {u"Stowvol", "libStowvol.so"},
};

std::string OwnFolder() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&OwnFolder), &info) || !info.dli_fname) return ".";
    std::string path = info.dli_fname;
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

bool BindEngine(UdaBackendTable* table) {
    void* module = OpenEngine("SQLCESE30.DLL");
    if (!module) module = OpenEngine("SQLCESE30.SYS.DLL");
    if (!module) return false;
    table->entry[0] = module;
    for (const auto& e : kEngineExports) table->entry[e.entry] = dlsym(module, e.name);
    return true;
}

void UnloadEngine(void* module) {
    if (module) dlclose(module);
}

PluggableStorageEntryFn FindKnownPlugin(const std::u16string& library) {
    auto it = Builtins().find(library);
    if (it != Builtins().end()) return it->second;
    for (const auto& k : kKnownLibraries) {
        if (library != k.name) continue;
        // Stays loaded until the process ends, as activated plug-ins do.
        void* module = dlopen((OwnFolder() + "/" + k.file).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) return nullptr;
        return reinterpret_cast<PluggableStorageEntryFn>(dlsym(module, "PluggableStorageEntry"));
    }
    return nullptr;
}

}  // namespace lodeaccess

extern "C" BOOL UdaRegisterKnownPlugin(LPCWSTR library, PluggableStorageEntryFn entry) {
    if (!library || !entry) return FALSE;
    lodeaccess::Builtins()[library] = entry;
    return TRUE;
}

extern "C" void UdaSetEngineFolder(const char* folder) {
    lodeaccess::EngineFolder() = folder ? folder : "";
}
