// Run-time libraries of the local back end: the storage engine, bound by its
// 26 export names, and the storage plug-ins, found only in a table of known
// plug-ins (never by a caller's path). Both go through the platform's
// library loader, which searches the system folder.
// The engine's registered folder (registry value
// "CLSID\{1397D36A-D960-4a1a-A02B-D7496833C953}\InprocServer32") is not read
// yet: there is no registry stand-in on the PC side; the plain names are used.
#include <map>
#include <string>

#include <ce/module.h>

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

// Plug-in libraries known by name.
const char16_t* const kKnownLibraries[] = {
    u"Stowvol",
};

}  // namespace

bool BindEngine(UdaBackendTable* table) {
    HMODULE module = LoadLibraryW(u"SQLCESE30.DLL");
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
    for (const char16_t* known : kKnownLibraries) {
        if (library != known) continue;
        // Stays loaded until the process ends, as activated plug-ins do.
        HMODULE module = LoadLibraryW((library + u".dll").c_str());
        if (!module) return nullptr;
        return reinterpret_cast<PluggableStorageEntryFn>(GetProcAddress(module, "PluggableStorageEntry"));
    }
    return nullptr;
}

}  // namespace lodeaccess

extern "C" BOOL UdaRegisterKnownPlugin(LPCWSTR library, PluggableStorageEntryFn entry) {
    if (!library || !entry) return FALSE;
    lodeaccess::Builtins()[library] = entry;
    return TRUE;
}
